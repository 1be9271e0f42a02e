#include "platform/core/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace qm {
namespace {

// 0x80..0x9F of code page 1252; 0 marks the five undefined bytes (read as C1 controls).
constexpr char16_t Cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t Cp1252ToUnit(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F && Cp1252High[b - 0x80]) return Cp1252High[b - 0x80];
    return b;
}

// An iconv descriptor; they are not thread-safe, so each user keeps its own (per thread or per call).
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of [in, in + inLen) as possible into out; returns errno (0 when all done).
    int Convert(const char*& in, size_t& inLen, char*& out, size_t& outLen) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd_, const_cast<char**>(&in), &inLen, &out, &outLen);
        return r == static_cast<size_t>(-1) ? errno : 0;
    }

    // Converts a whole piece, appending to out; the errno of the first failure (0: all converted).
    // in is advanced to where the conversion stopped.
    int Append(std::string_view& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        const char* src = in.data();
        size_t left = in.size();
        char buf[256];
        int err = 0;
        while (left) {
            char* dst = buf;
            size_t room = sizeof buf;
            const size_t r = iconv(cd_, const_cast<char**>(&src), &left, &dst, &room);
            out.append(buf, static_cast<size_t>(dst - buf));
            if (r == static_cast<size_t>(-1) && errno != E2BIG) {
                err = errno;
                break;
            }
        }
        in.remove_prefix(in.size() - left);
        if (err) return err;
        char* dst = buf;
        size_t room = sizeof buf;
        iconv(cd_, nullptr, nullptr, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        return 0;
    }

private:
    iconv_t cd_;
};

struct GbkCodecs {
    Converter toGbk{"GBK", "UTF-32LE"};
    Converter toGb18030{"GB18030", "UTF-32LE"};
    Converter fromGbk{"UTF-32LE", "GBK"};
    Converter fromGb18030{"UTF-32LE", "GB18030"};
};

GbkCodecs& gbkCodecs() {
    thread_local GbkCodecs c;
    return c;
}

struct PairTables {
    std::vector<char16_t> decode = std::vector<char16_t>(126 * 191, 0);
    std::vector<uint16_t> encode = std::vector<uint16_t>(0x10000, 0);
};

// The tables read from the converters once.
PairTables BuildPairTables() {
    PairTables t;
    Converter from("UTF-32LE", "GBK");
    Converter to("GBK", "UTF-32LE");
    if (!from.ok() || !to.ok()) return t;
    std::vector<char> pairs;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            pairs.push_back(static_cast<char>(lead));
            pairs.push_back(static_cast<char>(trail));
        }
    const size_t count = pairs.size() / 2;
    std::vector<char32_t> chars(count);
    // Converted in runs; a pair the converter refuses is skipped (and stays 0).
    size_t next = 0;
    while (next < count) {
        const char* in = pairs.data() + next * 2;
        size_t inLen = (count - next) * 2;
        char* o = reinterpret_cast<char*>(chars.data() + next);
        size_t oLen = (count - next) * 4;
        const char* const inStart = in;
        char* const oStart = o;
        const int err = from.Convert(in, inLen, o, oLen);
        const size_t done = static_cast<size_t>(in - inStart) / 2;
        if ((in - inStart) % 2 != 0 || static_cast<size_t>(o - oStart) != done * 4) return PairTables{};
        for (size_t k = next; k < next + done; ++k) {
            const char32_t ch = chars[k];
            const unsigned lead = static_cast<unsigned char>(pairs[k * 2]),
                           trail = static_cast<unsigned char>(pairs[k * 2 + 1]);
            if (ch >= 0x80 && ch < 0x10000 && !IsSurrogate(ch) && ch != 0xFEFF)
                t.decode[GbkPairIndex(lead, trail)] = static_cast<char16_t>(ch);
        }
        next += done + (err == 0 ? 0 : 1);
        if (err == 0) break;
    }
    // Encoding: each character as the converter writes it, checked in one run.
    std::vector<char32_t> candidates;
    for (char16_t ch : t.decode)
        if (ch != 0 && t.encode[ch] == 0) {
            t.encode[ch] = 1;
            candidates.push_back(ch);
        }
    std::fill(t.encode.begin(), t.encode.end(), 0);
    std::vector<unsigned char> bytes(candidates.size() * 2);
    size_t at = 0;
    while (at < candidates.size()) {
        const char* in = reinterpret_cast<const char*>(candidates.data() + at);
        size_t inLen = (candidates.size() - at) * 4;
        char* o = reinterpret_cast<char*>(bytes.data() + at * 2);
        size_t oLen = (candidates.size() - at) * 2;
        const char* const inStart = in;
        char* const oStart = o;
        const int err = to.Convert(in, inLen, o, oLen);
        const size_t done = static_cast<size_t>(in - inStart) / 4;
        if (static_cast<size_t>(o - oStart) != done * 2) {
            // Some character took other than two bytes: no encoding table.
            std::fill(t.encode.begin(), t.encode.end(), 0);
            return t;
        }
        for (size_t k = at; k < at + done; ++k)
            if (bytes[k * 2] >= 0x81 && bytes[k * 2] <= 0xFE)
                t.encode[candidates[k]] = static_cast<uint16_t>(bytes[k * 2] << 8 | bytes[k * 2 + 1]);
        at += done + (err == 0 ? 0 : 1);
        if (err == 0) break;
    }
    return t;
}

const PairTables& Tables() {
    static const PairTables t = BuildPairTables();
    return t;
}

// False when the converter is missing; bytes it cannot read become U+FFFD and the rest goes on.
bool IconvToUtf8(std::string_view s, const char* from, std::string& out) {
    Converter cd("UTF-8", from);
    if (!cd.ok()) return false;
    out.clear();
    std::string buf(s.size() * 4 + 16, '\0');
    const char* ip = s.data();
    size_t il = s.size();
    while (il > 0) {
        char* op = buf.data();
        size_t ol = buf.size();
        const int err = cd.Convert(ip, il, op, ol);
        out.append(buf.data(), static_cast<size_t>(op - buf.data()));
        if (err == 0) break;
        if (err == E2BIG) continue;
        // An invalid or cut-off sequence: one byte is replaced and skipped.
        AppendUtf8(out, kReplacementChar);
        ++ip;
        --il;
    }
    return true;
}

// The valid code points of a UTF-8 text, with -1 for each invalid sequence (as long as its lead
// byte claims).
std::u32string Utf8ToUtf32Marked(std::string_view utf8, bool& invalid) {
    std::u32string out;
    out.reserve(utf8.size());
    invalid = false;
    for (size_t i = 0; i < utf8.size();) {
        const size_t at = i;
        const char32_t c = DecodeUtf8(utf8, i);
        if (c == kReplacementChar && i - at == 1) {
            invalid = true;
            out.push_back(static_cast<char32_t>(-1));
            i = at + std::min(Utf8SequenceLength(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

char32_t DecodeUtf8(std::string_view s, size_t& i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    int n;
    char32_t c, min;
    if ((b & 0xE0) == 0xC0) {
        n = 1, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 2, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 3, c = b & 0x07, min = 0x10000;
    } else {
        ++i;
        return kReplacementChar;
    }
    if (i + n >= s.size()) {
        ++i;
        return kReplacementChar;
    }
    for (int k = 1; k <= n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) {
            ++i;
            return kReplacementChar;
        }
        c = (c << 6) | (t & 0x3F);
    }
    if (c < min || c > 0x10FFFF || IsSurrogate(c)) {
        ++i;
        return kReplacementChar;
    }
    i += n + 1;
    return c;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    // Never more units than bytes (four bytes make at most a pair, a bad byte one unit): written in
    // place, ASCII without decoding, as formulas read long cell texts again and again.
    std::u16string out(utf8.size(), u'\0');
    size_t o = 0;
    for (size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            out[o++] = static_cast<char16_t>(utf8[i++]);
            continue;
        }
        char32_t c = DecodeUtf8(utf8, i);
        if (c >= 0x10000) {
            c -= 0x10000;
            out[o++] = static_cast<char16_t>(0xD800 + (c >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out[o++] = static_cast<char16_t>(c);
        }
    }
    out.resize(o);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            c = CombineSurrogates(c, text[i + 1]);
            ++i;
        } else if (IsSurrogate(c)) {
            c = kReplacementChar;
        }
        AppendUtf8(out, c);
    }
    return out;
}

size_t Utf16Length(std::string_view utf8) {
    size_t n = 0;
    for (size_t i = 0; i < utf8.size();) n += DecodeUtf8(utf8, i) >= 0x10000 ? 2 : 1;
    return n;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) AppendUtf8(out, Cp1252ToUnit(static_cast<unsigned char>(ch)));
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = DecodeUtf8(utf8, i);
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        char ch = '?';
        for (int k = 0; k < 32; ++k) {
            const char16_t u = Cp1252High[k] ? Cp1252High[k] : static_cast<char16_t>(0x80 + k);
            if (u == c) {
                ch = static_cast<char>(0x80 + k);
                break;
            }
        }
        out += ch;
    }
    return out;
}

const char* CodePageName(unsigned codePage) {
    switch (codePage) {
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "GBK";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 10000: return "MACINTOSH";
    default: return nullptr;
    }
}

std::string CodePageToUtf8(std::string_view bytes, unsigned codePage) {
    if (codePage == 65001) return Utf16ToUtf8(Utf8ToUtf16(bytes)); // validated
    if (const char* name = CodePageName(codePage)) {
        std::string out;
        if (IconvToUtf8(bytes, name, out)) return out;
    }
    return Cp1252ToUtf8(bytes);
}

std::string Utf8ToCodePage(std::string_view utf8, unsigned codePage) {
    if (codePage == 65001) return std::string(utf8);
    if (codePage == 936) {
        bool invalid = false;
        const std::u32string chars = Utf8ToUtf32Marked(utf8, invalid);
        if (!invalid) return EncodeGbk(chars);
        // Runs of characters, '?' for each broken sequence.
        std::string out;
        size_t start = 0;
        for (size_t k = 0; k <= chars.size(); ++k) {
            if (k < chars.size() && chars[k] != static_cast<char32_t>(-1)) continue;
            out += EncodeGbk(std::u32string_view(chars).substr(start, k - start));
            if (k < chars.size()) out += '?';
            start = k + 1;
        }
        return out;
    }
    const std::string name = "CP" + std::to_string(codePage);
    Converter main(name.c_str(), "UTF-8");
    if (!main.ok()) return std::string(utf8);
    std::string out;
    std::string_view rest = utf8;
    if (main.Append(rest, out) == 0) return out;
    // Character by character: what the code page lacks becomes '?'.
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::min(Utf8SequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        std::string_view ch = utf8.substr(i, n);
        std::string piece;
        out += main.Append(ch, piece) == 0 ? piece : std::string("?");
        i += n;
    }
    return out;
}

bool Utf8ToCodePageTranslit(std::string_view utf8, unsigned codePage, std::string& out) {
    const char* name = CodePageName(codePage);
    if (!name) return false;
    Converter cd((std::string(name) + "//TRANSLIT").c_str(), "UTF-8");
    if (!cd.ok()) return false;
    out.clear();
    std::string_view rest = utf8;
    while (!rest.empty()) {
        const int err = cd.Append(rest, out);
        if (err == 0) break;
        if (err != EILSEQ && err != EINVAL) break;
        // A character the code page lacks becomes '?'; the rest is still converted.
        const size_t n = std::min(Utf8SequenceLength(static_cast<unsigned char>(rest[0])), rest.size());
        rest.remove_prefix(n);
        out += '?';
    }
    return true;
}

bool Utf8ToCodePageExact(std::string_view utf8, unsigned codePage, std::string& out) {
    const char* name = CodePageName(codePage);
    if (!name) return false;
    out.clear();
    std::string_view rest = utf8;
    if (codePage == 936) { // the common case keeps its converter
        thread_local Converter gbk("GBK", "UTF-8");
        return gbk.ok() && gbk.Append(rest, out) == 0;
    }
    Converter cd(name, "UTF-8");
    return cd.ok() && cd.Append(rest, out) == 0;
}

const uint16_t* GbkEncodeTable() { return Tables().encode.data(); }
const char16_t* GbkDecodeTable() { return Tables().decode.data(); }

std::string EncodeGbk(std::u32string_view text) {
    if (text.empty()) return {};
    GbkCodecs& c = gbkCodecs();
    // Lone surrogates are no characters: they are written as U+FFFD.
    std::u32string chars(text);
    for (char32_t& ch : chars)
        if (IsSurrogate(ch)) ch = kReplacementChar;
    std::string out(chars.size() * 4 + 16, '\0');
    const char* in = reinterpret_cast<const char*>(chars.data());
    size_t inLen = chars.size() * 4;
    char* o = out.data();
    size_t oLen = out.size();
    while (inLen > 0) {
        // Characters beyond the BMP have no GBK form; their GB18030 four-byte sequence is a plain
        // function of the code point. They are encoded here because glibc's converters silently
        // drop some of them (the tag characters U+E0000..U+E007F) instead of reporting them.
        char32_t first;
        std::memcpy(&first, in, 4);
        if (first >= 0x10000) {
            uint32_t linear = std::min<uint32_t>(first, 0x10FFFF) - 0x10000;
            o[3] = static_cast<char>(0x30 + linear % 10);
            linear /= 10;
            o[2] = static_cast<char>(0x81 + linear % 126);
            linear /= 126;
            o[1] = static_cast<char>(0x30 + linear % 10);
            linear /= 10;
            o[0] = static_cast<char>(0x90 + linear);
            o += 4;
            oLen -= 4;
            in += 4;
            inLen -= 4;
            continue;
        }
        // Convert up to the next character beyond the BMP.
        size_t runLen = 0;
        for (char32_t next; runLen < inLen && (std::memcpy(&next, in + runLen, 4), next < 0x10000);) runLen += 4;
        size_t runLeft = runLen;
        if (c.toGbk.ok()) c.toGbk.Convert(in, runLeft, o, oLen); // stops at a character GBK lacks
        inLen -= runLen - runLeft;
        if (runLeft == 0) continue;
        // A character GBK lacks: its GB18030 sequence (four bytes at most).
        const char* one = in;
        size_t oneLen = 4;
        const int err2 = c.toGb18030.ok() ? c.toGb18030.Convert(one, oneLen, o, oLen) : EILSEQ;
        if (err2 != 0) {
            *o++ = '?'; // a few private-use code points have no sequence in glibc's GB18030
            --oLen;
        }
        in += 4;
        inLen -= 4;
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

std::u32string DecodeGbk(std::string_view bytes) {
    if (bytes.empty()) return {};
    GbkCodecs& c = gbkCodecs();
    std::u32string buf(bytes.size() + 4, U'\0');
    const char* in = bytes.data();
    size_t inLen = bytes.size();
    char* o = reinterpret_cast<char*>(buf.data());
    size_t oLen = buf.size() * 4;
    while (inLen > 0) {
        const int err = c.fromGbk.ok() ? c.fromGbk.Convert(in, inLen, o, oLen) : EILSEQ;
        if (err == 0) break;
        // Not a GBK sequence here: a GB18030 two- or four-byte sequence (one character), or an
        // invalid byte.
        bool taken = false;
        for (size_t n : {size_t(2), size_t(4)}) {
            if (inLen < n || !c.fromGb18030.ok()) break;
            const char* seq = in;
            size_t seqLen = n;
            char* o2 = o;
            size_t o2Len = oLen;
            if (c.fromGb18030.Convert(seq, seqLen, o2, o2Len) == 0 && o2 - o == 4) {
                in += n;
                inLen -= n;
                o = o2;
                oLen = o2Len;
                taken = true;
                break;
            }
        }
        if (taken) continue;
        std::memcpy(o, &kReplacementChar, 4);
        o += 4;
        oLen -= 4;
        ++in;
        --inLen;
    }
    buf.resize(static_cast<size_t>(reinterpret_cast<char32_t*>(o) - buf.data()));
    return buf;
}

std::string Utf8ToGbk(std::string_view utf8) {
    std::u32string chars;
    chars.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) chars.push_back(DecodeUtf8(utf8, i));
    return EncodeGbk(chars);
}

std::string GbkToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    for (char32_t c : DecodeGbk(bytes)) AppendUtf8(out, c);
    return out;
}

} // namespace qm
