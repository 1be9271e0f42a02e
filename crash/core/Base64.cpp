#include "crash/core/Base64.h"

#include <cstdint>

namespace qm::crash {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0; // "=" and stray characters count as zero bits
}
} // namespace

size_t Base64EncodedLength(size_t n) { return (n + 2) / 3 * 4; }

size_t Base64DecodedLength(const char* text, size_t length) {
    if (length == 0 || length % 4 != 0) return 0;
    size_t n = length / 4 * 3;
    if (text[length - 2] == '=') n -= 2;
    else if (text[length - 1] == '=') n -= 1;
    return n;
}

size_t Base64EncodeBuffer(const void* source, size_t length, char* dest) {
    const auto* p = static_cast<const uint8_t*>(source);
    size_t o = 0;
    for (size_t i = 0; i < length; i += 3) {
        uint32_t v = uint32_t(p[i]) << 16;
        if (i + 1 < length) v |= uint32_t(p[i + 1]) << 8;
        if (i + 2 < length) v |= p[i + 2];
        dest[o++] = kAlphabet[(v >> 18) & 63];
        dest[o++] = kAlphabet[(v >> 12) & 63];
        dest[o++] = i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=';
        dest[o++] = i + 2 < length ? kAlphabet[v & 63] : '=';
    }
    return o;
}

size_t Base64DecodeBuffer(const char* source, size_t length, void* dest) {
    if (length % 4 != 0) return 0;
    size_t total = Base64DecodedLength(source, length);
    auto* out = static_cast<uint8_t*>(dest);
    size_t o = 0;
    for (size_t i = 0; i < length; i += 4) {
        uint32_t v = uint32_t(value(source[i])) << 18 | uint32_t(value(source[i + 1])) << 12 |
                     uint32_t(value(source[i + 2])) << 6 | uint32_t(value(source[i + 3]));
        for (int k = 0; k < 3 && o < total; ++k) out[o++] = uint8_t(v >> (16 - 8 * k));
    }
    return o;
}

std::string Base64Encode(std::string_view s) {
    std::string out(Base64EncodedLength(s.size()), '\0');
    Base64EncodeBuffer(s.data(), s.size(), out.data());
    return out;
}

std::string Base64Decode(std::string_view s) {
    std::string out(Base64DecodedLength(s.data(), s.size()), '\0');
    out.resize(Base64DecodeBuffer(s.data(), s.size(), out.data()));
    return out;
}

} // namespace qm::crash
