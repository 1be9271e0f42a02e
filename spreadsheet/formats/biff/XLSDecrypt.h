#pragma once
// Decryption of password-protected BIFF workbooks: the RC4 method (MD5-derived keys, or the
// CryptoAPI form with SHA-1-derived keys of 40 or 128 bits) and the older XOR obfuscation.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/formats/biff/XLSRecordStream.h"

class TXLSBlob;

// Result codes of the decryption set-up.
enum : int {
    xlsDecryptOk = 1,
    xlsDecryptShortFilePass = -1001,
    xlsDecryptUnknownMethod = -1002,
    xlsDecryptNoPassword = -1003,
    xlsDecryptPasswordTooLong = -1004,
    xlsDecryptWrongPassword = -1005,
};

// MD5 (RFC 1321) through libcrypto.
class TMD5Hash {
public:
    using Digest = std::array<uint8_t, 16>;
    TMD5Hash();
    ~TMD5Hash();
    TMD5Hash(const TMD5Hash&) = delete;
    TMD5Hash& operator=(const TMD5Hash&) = delete;

    void Init();
    void Update(const void* Data, size_t Count);
    Digest Final();
    static Digest Hash(const void* Data, size_t Count);

private:
    struct Ctx;
    std::unique_ptr<Ctx> C;
};

// RC4 key stream; the two state indexes carry over between calls.
class TRC4 {
public:
    void SetKey(const uint8_t* Key, size_t Length);
    void Crypt(uint8_t* Data, size_t Count);
    void Discard(size_t Count);

private:
    std::array<uint8_t, 256> S{};
    uint8_t I = 0, J = 0;
};

// RC4 of the binary documents, re-keyed for every 1024-byte block of the workbook stream (block
// numbers count headers and unencrypted bodies too). The FILEPASS version decides the key
// derivation: 1.1 uses MD5 of the password and salt; 2.2, 3.2 and 4.2 (CryptoAPI) use SHA-1 and
// a key of 40 or 128 bits.
class TXLSDecrypterRC4 : public TXLSDecrypter {
public:
    int Verify(const TXLSBlob& FilePass, std::u16string_view Password) override;
    void Skip(uint32_t Count) override;
    void Decrypt(TXLSBlob& Blob, uint32_t Count) override;
    // The same on raw bytes (the tests and the decryption of a part of a body use it).
    void DecryptBytes(uint8_t* Data, uint32_t Count);
    bool IsCryptoAPI() const { return CryptoAPI; }
    // For a save: puts a new salt and verifier (16 bytes each) into a FILEPASS body of this
    // method, with the verifier and its hash encrypted under the password, and leaves the key
    // stream at the start of the workbook stream. DecryptBytes then encrypts (RC4 is its own
    // inverse). A result code as Verify's.
    int Prepare(TXLSBlob& FilePass, std::u16string_view Password, const uint8_t* Salt, const uint8_t* Verifier);

private:
    // Where the salt, verifier and verifier hash lie in a FILEPASS body.
    struct VerifierPlace {
        uint32_t Salt = 0, Verifier = 0, Hash = 0, HashSize = 16;
    };
    // The base hash of the password and the body's salt, and the places; a result code.
    int Derive(const TXLSBlob& FilePass, std::u16string_view Password, VerifierPlace& At);
    void Rekey(uint32_t Block);

    uint32_t Position = 0;
    int64_t Block = -1;
    bool CryptoAPI = false;
    std::array<uint8_t, 20> BaseHash{}; // H1 (MD5, first 5 bytes used) or H0 (SHA-1)
    uint32_t KeyBytes = 16;             // CryptoAPI: 5 (40-bit key, zero-padded to 16) or 16
    TRC4 Rc4;
};

// XOR obfuscation (method 1).
class TXLSDecrypterXOR : public TXLSDecrypter {
public:
    int Verify(const TXLSBlob& FilePass, std::u16string_view Password) override;
    void Skip(uint32_t Count) override { Position += Count; }
    void Decrypt(TXLSBlob& Blob, uint32_t Count) override;
    void DecryptBytes(uint8_t* Data, uint32_t Count);
    // The inverse of DecryptBytes for the bytes of a body whose first byte takes array entry Index
    // (the body's stream position plus its size).
    void EncryptBytes(uint8_t* Data, uint32_t Count, uint32_t Index);
    const std::array<uint8_t, 16>& XorArray() const { return Array; }

    // The 16-bit password verifier of 8-bit password bytes.
    static uint16_t PasswordVerifier(std::string_view Password);
    // The 16-byte array for a password and key.
    static std::array<uint8_t, 16> MakeXorArray(std::string_view Password, uint16_t Key);

private:
    uint32_t Position = 0;
    std::array<uint8_t, 16> Array{};
};

namespace qm::xls {
// The password tried before the user's one when a protected workbook is opened. It opens files
// that were protected with this same fixed password so that they open without a prompt; it is a
// setting rather than a constant in the decryption code so that a build or an installation can
// change or clear it, and it is never shown or logged. The default keeps the value files were
// made with.
void SetDefaultOpenPassword(std::u16string Password);
std::u16string GetDefaultOpenPassword();
} // namespace qm::xls
