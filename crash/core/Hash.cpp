/*
 * Computes the component's checksums, MD5 digests and a 64-bit block cipher. The CRC-32 table is
 * filled once on first use under std::call_once, while the CRC-16 table is built at compile time.
 * Md5 is a streaming accumulator: update buffers input and hashes each full 64-byte block, finish
 * pads, appends the bit length and writes the digest, and the MD5 helpers wrap it for one-shot
 * use. BlockCipher takes its key from a password's MD5 digest and decrypts buffers in CBC form,
 * keeping the chaining block in the object while a call runs.
 */
#include "crash/core/Hash.h"

#include <cstring>
#include <mutex>

namespace qm::crash {

namespace {

// Returns the shared 256-entry table of the reflected CRC-32, filling it the first time; call_once
// keeps racing first callers from filling it twice.
const uint32_t* crc32Table() {
    static uint32_t table[256];
    static std::once_flag built;
    std::call_once(built, [] {
        // Polynomial from its bit positions; position p sets bit 31 - p (reflected form).
        static const int positions[] = {0, 1, 2, 4, 5, 7, 8, 10, 11, 12, 16, 22, 23, 26};
        uint32_t poly = 0;
        for (int p : positions) poly |= 1u << (31 - p);
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Reflected step: shift right and XOR in the polynomial whenever the bit shifted out
            // was set.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (poly ^ (c >> 1)) : (c >> 1);
            table[n] = c;
        }
    });
    return table;
}

struct Crc16Table {
    uint16_t t[256];
    // Constexpr, so kCrc16 is complete before any code runs: MSB-first steps with polynomial
    // 0x1021, one entry per possible top byte.
    constexpr Crc16Table() : t{} {
        for (int n = 0; n < 256; ++n) {
            uint16_t c = static_cast<uint16_t>(n << 8);
            for (int k = 0; k < 8; ++k) c = static_cast<uint16_t>((c & 0x8000) ? ((c << 1) ^ 0x1021) : (c << 1));
            t[n] = c;
        }
    }
};
constexpr Crc16Table kCrc16;

// RFC 1321.
struct Md5 {
    uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;
    uint64_t length = 0;
    uint8_t buffer[64]{};
    size_t used = 0;

    static uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

    // Hashes one 64-byte block read as sixteen little-endian words: four rounds of 16 steps, each
    // with its own mixing function and word order, then added into a–d.
    void block(const uint8_t* p) {
        static const uint32_t K[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        static const int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        uint32_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = uint32_t(p[i * 4]) | uint32_t(p[i * 4 + 1]) << 8 | uint32_t(p[i * 4 + 2]) << 16 |
                   uint32_t(p[i * 4 + 3]) << 24;
        uint32_t A = a, B = b, C = c, D = d;
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (B & C) | (~B & D);
                g = i;
            } else if (i < 32) {
                f = (D & B) | (~D & C);
                // Second-round word order, e.g. step 17 uses word (85 + 1) % 16 = 6.
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = B ^ C ^ D;
                g = (3 * i + 5) % 16;
            } else {
                f = C ^ (B | ~D);
                g = (7 * i) % 16;
            }
            uint32_t t = D;
            D = C;
            C = B;
            B = B + rotl(A + f + K[i] + m[g], S[i]);
            A = t;
        }
        a += A;
        b += B;
        c += C;
        d += D;
    }

    // Copies input into the 64-byte buffer and hashes it each time it fills, so any split of the
    // input yields the same digest.
    void update(const uint8_t* p, size_t n) {
        length += n;
        while (n) {
            size_t take = std::min(n, sizeof buffer - used);
            std::memcpy(buffer + used, p, take);
            used += take;
            p += take;
            n -= take;
            if (used == 64) {
                block(buffer);
                used = 0;
            }
        }
    }

    void finish(MD5Digest& out) {
        // Taken before padding, because the update calls below also add to length.
        uint64_t bits = length * 8;
        static const uint8_t pad[64] = {0x80};
        // Pads to 56 bytes mod 64 so that the 8 length bytes close a block: used 10 takes 46 pad
        // bytes (one block), used 60 takes 60 bytes (two blocks).
        size_t padLen = used < 56 ? 56 - used : 120 - used;
        update(pad, padLen);
        uint8_t len[8];
        for (int i = 0; i < 8; ++i) len[i] = uint8_t(bits >> (8 * i));
        update(len, 8);
        const uint32_t words[4] = {a, b, c, d};
        // Each state word is written low byte first.
        for (int i = 0; i < 16; ++i) out[i] = uint8_t(words[i / 4] >> (8 * (i % 4)));
    }
};

uint32_t readBE(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void writeBE(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

constexpr uint32_t kDelta = 0x9E3779B9u;

} // namespace

uint32_t CRC32(const void* data, size_t size) {
    // A null pointer yields 0 whatever size is.
    if (!data) return 0;
    const uint32_t* table = crc32Table();
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    // LSB-first table step; the register starts at all ones and is inverted on return.
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint16_t CRC16(std::string_view data) {
    uint16_t crc = 0;
    // MSB-first: the top byte of the register, XORed with the input byte, picks the entry.
    for (unsigned char ch : data) crc = static_cast<uint16_t>(kCrc16.t[(ch ^ (crc >> 8)) & 0xFF] ^ (crc << 8));
    return crc;
}

void MD5Buffer(MD5Digest& digest, const void* data, size_t size) {
    Md5 m;
    // An empty input skips update, so data is never read and the digest is that of zero bytes.
    if (size) m.update(static_cast<const uint8_t*>(data), size);
    m.finish(digest);
}

MD5Digest MD5Of(std::string_view data) {
    MD5Digest d;
    MD5Buffer(d, data.data(), data.size());
    return d;
}

std::string MD5Hex(std::string_view data) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : MD5Of(data)) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

void XorBuffer(void* data, const void* key, size_t size) {
    auto* d = static_cast<uint8_t*>(data);
    const auto* k = static_cast<const uint8_t*>(key);
    // key must hold at least size bytes.
    for (size_t i = 0; i < size; ++i) d[i] ^= k[i];
}

uint32_t SwapBytes32(uint32_t v) { return __builtin_bswap32(v); }

void BlockCipher::SetCipherPassword(std::string_view password) {
    MD5Digest d = MD5Of(password);
    // The digest's four 4-byte groups are read big-endian into the key words.
    for (int i = 0; i < 4; ++i) key_[i] = readBE(d.data() + 4 * i);
}

void BlockCipher::EncipherBlock(const uint8_t source[8], uint8_t dest[8]) const {
    // Thirty-two rounds, each adding kDelta to sum and updating y with key words 0–1, then z with
    // key words 2–3.
    uint32_t y = readBE(source), z = readBE(source + 4), sum = 0;
    for (int r = 0; r < 32; ++r) {
        sum += kDelta;
        y += (z << 4) + (z ^ key_[0]) + ((z >> 5) ^ sum) + key_[1];
        z += (y << 4) + (y ^ key_[2]) + ((y >> 5) ^ sum) + key_[3];
    }
    writeBE(dest, y);
    writeBE(dest + 4, z);
}

void BlockCipher::DecipherBlock(const uint8_t source[8], uint8_t dest[8]) const {
    // 0xC6EF3720 is 32 × kDelta mod 2^32, the sum after enciphering; the rounds run backwards,
    // undoing z before y.
    uint32_t y = readBE(source), z = readBE(source + 4), sum = 0xC6EF3720u;
    for (int r = 0; r < 32; ++r) {
        z -= (y << 4) + (y ^ key_[2]) + ((y >> 5) ^ sum) + key_[3];
        y -= (z << 4) + (z ^ key_[0]) + ((z >> 5) ^ sum) + key_[1];
        sum -= kDelta;
    }
    writeBE(dest, y);
    writeBE(dest + 4, z);
}

void BlockCipher::DecryptBuffer(const uint8_t* source, uint8_t* dest, size_t size) {
    // Each call starts from an all-ones chaining block, so separate buffers decrypt independently.
    std::memset(chain_, 0xFF, sizeof chain_);
    size_t pos = 0;
    for (; pos + 8 <= size; pos += 8) {
        uint8_t cipher[8];
        std::memmove(dest + pos, source + pos, 8);
        // The ciphertext is saved before the block is deciphered in place, because it becomes the
        // next chaining block.
        std::memcpy(cipher, dest + pos, 8);
        DecipherBlock(dest + pos, dest + pos);
        XorBuffer(dest + pos, chain_, 8);
        std::memcpy(chain_, cipher, 8);
    }
    // Tail shorter than 8 bytes: for size 20, two blocks end at pos 16 and the last 4 bytes are
    // XORed with the enciphered chaining block.
    if (pos < size) {
        size_t n = size - pos;
        EncipherBlock(chain_, chain_);
        std::memmove(dest + pos, source + pos, n);
        XorBuffer(dest + pos, chain_, n);
    }
}

} // namespace qm::crash
