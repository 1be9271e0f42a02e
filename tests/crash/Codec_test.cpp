/*
 * Tests the crash unit's codecs against fixed expected values: CRC-32, CRC-16 and MD5 checksums,
 * byte swap and XOR helpers, a password-keyed block cipher with chained buffer decryption, Base64
 * coding and its length functions, and zlib compression round trips. Each test stands alone. The
 * cipher tests build their own ciphertext with the block routine, so the buffer decryption is
 * checked against an independent encryption.
 */
#include "crash/core/Base64.h"
#include "crash/core/Hash.h"
#include "crash/core/Zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

using namespace qm::crash;

TEST(Hashes, KnownVectors) {
    EXPECT_EQ(CRC32("123456789"), 0xCBF43926u);
    // A null buffer with a nonzero length is expected to give the same 0 as empty input.
    EXPECT_EQ(CRC32(nullptr, 5), 0u);
    EXPECT_EQ(CRC32("", 0), 0u);
    EXPECT_EQ(CRC16("123456789"), 0x31C3);
    EXPECT_EQ(CRC16(""), 0);
    EXPECT_EQ(MD5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    // Lengths around the padding boundary (55, 56, 64 bytes) against zlib's CRC as a
    // cross-check of the buffer handling.
    for (size_t n : {55u, 56u, 63u, 64u, 65u, 1000u}) {
        std::string s(n, 'q');
        EXPECT_EQ(CRC32(s), crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(n))) << n;
    }
    // 56 bytes plus the 0x80 pad byte and the 8-byte length come to 65, so MD5 needs a second
    // block here.
    EXPECT_EQ(MD5Hex(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
    uint8_t d[3] = {1, 2, 3}, k[3] = {1, 0, 0xFF};
    XorBuffer(d, k, 3);
    EXPECT_EQ(d[0], 0);
    // Worked: 1 ^ 1 = 0, and 3 ^ 0xFF = 0xFC.
    EXPECT_EQ(d[2], 0xFC);
}

TEST(Cipher, KeyFromPasswordAndBlockRoundTrip) {
    BlockCipher c;
    c.SetCipherPassword("abc");
    // MD5("abc") = 90015098 3cd24fb0 d6963f7d 28e17f72, read as big-endian words.
    EXPECT_EQ(c.key()[0], 0x90015098u);
    EXPECT_EQ(c.key()[3], 0x28e17f72u);
    const uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t enc[8], dec[8];
    c.EncipherBlock(plain, enc);
    EXPECT_NE(0, std::memcmp(enc, plain, 8));
    c.DecipherBlock(enc, dec);
    EXPECT_EQ(0, std::memcmp(dec, plain, 8));
}

TEST(Cipher, DecryptBufferChainsWholeBlocksAndPartialTail) {
    BlockCipher c;
    c.SetCipherPassword("pw");
    // Build ciphertext for 8 + 3 bytes by running CBC encryption with the block routine.
    const uint8_t plain[11] = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    uint8_t cipher[11];
    uint8_t chain[8];
    // The chain starts as all 0xFF, the starting value DecryptBuffer expects; the three-byte case
    // below confirms it.
    std::memset(chain, 0xFF, 8);
    uint8_t x[8];
    for (int i = 0; i < 8; ++i) x[i] = plain[i] ^ chain[i];
    c.EncipherBlock(x, cipher);
    std::memcpy(chain, cipher, 8);
    // The partial tail is XORed with the encipherment of the last whole ciphertext block, not the
    // block itself.
    c.EncipherBlock(chain, chain);
    for (int i = 0; i < 3; ++i) cipher[8 + i] = plain[8 + i] ^ chain[i];

    uint8_t out[11];
    c.DecryptBuffer(cipher, out, 11);
    EXPECT_EQ(0, std::memcmp(out, plain, 11));
    // In place gives the same.
    c.DecryptBuffer(cipher, cipher, 11);
    EXPECT_EQ(0, std::memcmp(cipher, plain, 11));

    // Three bytes alone: only the partial step (encipher all-ones, XOR).
    uint8_t ones[8];
    std::memset(ones, 0xFF, 8);
    c.EncipherBlock(ones, ones);
    const uint8_t three[3] = {0, 0, 0};
    uint8_t o3[3];
    // With no whole block, the chain is still the all-ones start, so zero input yields the first 3
    // bytes of E(all-ones).
    c.DecryptBuffer(three, o3, 3);
    EXPECT_EQ(0, std::memcmp(o3, ones, 3));
}

TEST(Base64, Table) {
    struct Row {
        std::string plain, coded;
    };
    for (const Row& r : std::vector<Row>{{"", ""},
                                         {"a", "YQ=="},
                                         {"ab", "YWI="},
                                         {"abc", "YWJj"},
                                         {"abcd", "YWJjZA=="},
                                         {std::string("\0\xff\x10", 3), "AP8Q"}}) {
        EXPECT_EQ(Base64Encode(r.plain), r.coded);
        EXPECT_EQ(Base64Decode(r.coded), r.plain);
        EXPECT_EQ(Base64EncodedLength(r.plain.size()), r.coded.size());
        EXPECT_EQ(Base64DecodedLength(r.coded.data(), r.coded.size()), r.plain.size());
    }
    // A length that is not a multiple of 4 is rejected with empty output, not partly decoded.
    EXPECT_EQ(Base64Decode("YWJ"), "");
    EXPECT_EQ(Base64DecodedLength("YWJ", 3), 0u);
}

TEST(Inflate, GrowsBufferAndRejectsTruncatedOrCorrupt) {
    std::string big(100000, 'x');
    std::string z = CompressBuffer(big);
    ASSERT_LT(z.size(), 1000u); // the output is far beyond the first buffer
    EXPECT_EQ(DecompressBuffer(z), big);
    EXPECT_THROW(DecompressBuffer(z.substr(0, z.size() / 2)), EZLibError);
    std::string bad = z;
    // Flipping bits inside the compressed stream must be detected, not silently decoded.
    bad[5] = static_cast<char>(bad[5] ^ 0x55);
    EXPECT_THROW(DecompressBuffer(bad), EZLibError);
    EXPECT_THROW(DecompressBuffer(std::string_view()), EZLibError);
    EXPECT_EQ(DecompressBuffer(CompressBuffer("")), "");
    // A limit of 99999, one below the true output size, throws, while 100000 succeeds.
    EXPECT_THROW(DecompressBuffer(z, 99999), EZLibError);
    EXPECT_EQ(DecompressBuffer(z, 100000).size(), 100000u);
}
