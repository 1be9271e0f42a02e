// Bounded little-endian reading of a record body: every read checks what is left, and a failed
// read leaves the reader failed, so a parser checks once at the end of a step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qm::xls {

class BodyReader {
public:
    BodyReader(const uint8_t* data, size_t size) : P(data), N(data ? size : 0) {}
    bool Ok() const { return Good; }
    size_t Pos() const { return At; }
    size_t Left() const { return Good ? N - At : 0; }
    const uint8_t* Here() const { return P + At; }
    bool Has(size_t n) {
        if (!Good || N - At < n) Good = false;
        return Good;
    }
    bool Skip(size_t n) {
        if (!Has(n)) return false;
        At += n;
        return true;
    }
    bool Seek(size_t pos) {
        if (!Good || pos > N) return Good = false;
        At = pos;
        return true;
    }
    uint8_t U8() { return Has(1) ? P[At++] : 0; }
    uint16_t U16() {
        if (!Has(2)) return 0;
        const uint16_t v = static_cast<uint16_t>(P[At] | (P[At + 1] << 8));
        At += 2;
        return v;
    }
    uint32_t U32() {
        const uint32_t lo = U16();
        return lo | (static_cast<uint32_t>(U16()) << 16);
    }
    double F64() {
        if (!Has(8)) return 0;
        double d;
        std::memcpy(&d, P + At, 8);
        At += 8;
        return d;
    }
    // count UTF-16 units.
    std::u16string Utf16(size_t count) {
        std::u16string s;
        if (count > N) Good = false;
        if (!Has(count * 2)) return s;
        s.resize(count);
        for (size_t i = 0; i < count; ++i) s[i] = static_cast<char16_t>(P[At + 2 * i] | (P[At + 2 * i + 1] << 8));
        At += count * 2;
        return s;
    }
    // count 8-bit characters, each taken as the UTF-16 unit of the same value.
    std::u16string Latin1(size_t count) {
        std::u16string s;
        if (!Has(count)) return s;
        s.assign(P + At, P + At + count);
        At += count;
        return s;
    }
    // A BIFF8 string body without its count: option byte, then 8-bit or UTF-16 characters.
    std::u16string Biff8Chars(size_t count) {
        const uint8_t opt = U8();
        return (opt & 1) ? Utf16(count) : Latin1(count);
    }

private:
    const uint8_t* P;
    size_t N;
    size_t At = 0;
    bool Good = true;
};

} // namespace qm::xls
