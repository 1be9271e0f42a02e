#pragma once
// Checksums, MD5 and the component's 64-bit block cipher (a TEA-family variant).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::crash {

// Standard reflected CRC-32 (as zlib); 0 for a null pointer.
uint32_t CRC32(const void* data, size_t size);
inline uint32_t CRC32(std::string_view s) { return CRC32(s.data(), s.size()); }
// MSB-first CRC with polynomial 0x1021, initial 0, no final XOR (XMODEM).
uint16_t CRC16(std::string_view data);

using MD5Digest = std::array<uint8_t, 16>;
void MD5Buffer(MD5Digest& digest, const void* data, size_t size);
MD5Digest MD5Of(std::string_view data);
std::string MD5Hex(std::string_view data);

// Each byte of data XORed in place with the key byte at the same position.
void XorBuffer(void* data, const void* key, size_t size);
uint32_t SwapBytes32(uint32_t value);

// Key and chaining block of the cipher. The original keeps them process-wide; an object lets
// two loaders run at once.
class BlockCipher {
public:
    // Key = the MD5 digest of the password read as four big-endian words.
    void SetCipherPassword(std::string_view password);
    void SetKey(const std::array<uint32_t, 4>& key) { key_ = key; }
    const std::array<uint32_t, 4>& key() const { return key_; }
    void EncipherBlock(const uint8_t source[8], uint8_t dest[8]) const;
    void DecipherBlock(const uint8_t source[8], uint8_t dest[8]) const;
    // CBC decryption with an all-ones initial block; a partial last block is XORed with the
    // enciphered chaining block. Source and dest may be the same.
    void DecryptBuffer(const uint8_t* source, uint8_t* dest, size_t size);

private:
    std::array<uint32_t, 4> key_{};
    uint8_t chain_[8]{};
};

} // namespace qm::crash
