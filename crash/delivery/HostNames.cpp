/*
 * Converts host names with letters beyond ASCII to the form DNS takes. The ideographic and
 * full-width stops become ".", each label is decoded from UTF-8 and, when it holds any code point
 * of 128 or above, lower-cased in its ASCII letters and written as "xn--" plus its punycode. A
 * name that is all ASCII comes back unchanged, and any label that fails to decode or encode makes
 * the whole result empty.
 */
#include "crash/delivery/HostNames.h"

#include <cstdint>
#include <vector>

namespace qm::crash {

namespace {

// The code points of UTF-8 text; false for bytes that are no UTF-8.
bool decodeUtf8(const std::string& text, std::vector<uint32_t>& out) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // more is the count of continuation bytes the lead byte announces, 0 to 3; any other lead
        // byte fails the decode.
        int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || i + static_cast<size_t>(more) >= text.size() + (more == 0 ? 1 : 0)) return false;
        // The lead byte's payload: 0x3F >> more keeps 5, 4 or 3 bits. Worked: C3 A9 has more = 1,
        // cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        uint32_t cp = more == 0 ? c : c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        out.push_back(cp);
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

// Values 0..25 map to 'a'..'z' and 26..35 to '0'..'9'; 27 gives '1'.
char digit(uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// Bias adaptation with the bootstring parameters base 36, tmin 1, tmax 26, skew 38 and damp 700;
// the loop divides delta until it is at most 455.
uint32_t adapt(uint32_t delta, uint32_t points, bool first) {
    delta = first ? delta / 700 : delta / 2;
    delta += delta / points;
    uint32_t k = 0;
    while (delta > ((36 - 1) * 26) / 2) {
        delta /= 36 - 1;
        k += 36;
    }
    return k + (36 * delta) / (delta + 38);
}

// The punycode of a label's code points (the bootstring of RFC 3492).
bool punycode(const std::vector<uint32_t>& input, std::string& out) {
    uint32_t n = 128, delta = 0, bias = 72;
    size_t handled = 0;
    for (uint32_t cp : input)
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            ++handled;
        }
    const size_t basic = handled;
    // The delimiter follows the copied ASCII code points only when there are any, so a label with
    // none starts straight with digits.
    if (basic > 0) out += '-';
    while (handled < input.size()) {
        uint32_t m = UINT32_MAX;
        for (uint32_t cp : input)
            if (cp >= n && cp < m) m = cp;
        // This check and the one on ++delta return false instead of letting the unsigned delta
        // wrap.
        if ((m - n) > (UINT32_MAX - delta) / (handled + 1)) return false;
        delta += (m - n) * static_cast<uint32_t>(handled + 1);
        n = m;
        for (uint32_t cp : input) {
            if (cp < n && ++delta == 0) return false;
            if (cp != n) continue;
            uint32_t q = delta;
            for (uint32_t k = 36;; k += 36) {
                // The threshold is clamped to 1..26 around the current bias; the first digit below
                // it ends the number.
                const uint32_t t = k <= bias ? 1 : k >= bias + 26 ? 26 : k - bias;
                if (q < t) break;
                out += digit(t + (q - t) % (36 - t));
                q = (q - t) / (36 - t);
            }
            out += digit(q);
            bias = adapt(delta, static_cast<uint32_t>(handled + 1), handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return true;
}

} // namespace

std::string AsciiHostName(const std::string& given) {
    bool ascii = true;
    for (unsigned char c : given)
        if (c >= 0x80) ascii = false;
    if (ascii) return given;
    // The ideographic and full-width full stops separate labels as "." does.
    std::string host = given;
    for (const char* stop : {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"})
        for (size_t at = host.find(stop); at != std::string::npos; at = host.find(stop, at + 1))
            host.replace(at, 3, ".");
    std::string out;
    size_t start = 0;
    // The "<=" together with the break lets a trailing dot yield an empty last label, so "票据.cn."
    // keeps its final stop.
    while (start <= host.size()) {
        size_t dot = host.find('.', start);
        if (dot == std::string::npos) dot = host.size();
        std::string label = host.substr(start, dot - start);
        std::vector<uint32_t> points;
        if (!decodeUtf8(label, points)) return {};
        bool wide = false;
        for (uint32_t cp : points)
            if (cp >= 0x80) wide = true;
        if (wide) {
            // Only labels with non-ASCII code points are lower-cased; ASCII labels keep their
            // case.
            for (uint32_t& cp : points)
                if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
            std::string encoded;
            if (!punycode(points, encoded)) return {};
            label = "xn--" + encoded;
        }
        out += label;
        if (dot == host.size()) break;
        out += '.';
        start = dot + 1;
    }
    return out;
}

std::string AsciiMailAddress(const std::string& address) {
    // The last "@" splits the address, so only the part after it is converted; a failed conversion
    // returns the address as given.
    const size_t at = address.rfind('@');
    if (at == std::string::npos) return address;
    const std::string host = AsciiHostName(address.substr(at + 1));
    return host.empty() ? address : address.substr(0, at + 1) + host;
}

} // namespace qm::crash
