// Encryption of a BIFF8 workbook stream on save, with the method and password a read file was
// opened with: the RC4 method (either key derivation) with a new salt and verifier, or the XOR
// method with the file's own key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class TXLSDecrypterRC4;
class TXLSDecrypterXOR;

namespace qm::xls {

class XLSStreamEncrypter {
public:
    XLSStreamEncrypter();
    ~XLSStreamEncrypter();
    XLSStreamEncrypter(const XLSStreamEncrypter&) = delete;
    XLSStreamEncrypter& operator=(const XLSStreamEncrypter&) = delete;

    // Sets up from the FILEPASS body as read and the password that opened it; false when the
    // body's method can't be written as BIFF8 or the password doesn't fit it.
    bool Start(const std::vector<uint8_t>& ReadFilePass, std::u16string_view Password);
    // The FILEPASS body to write right after the globals' BOF.
    const std::vector<uint8_t>& FilePass() const { return FFilePass; }
    // Encrypts the stream's bytes in place, given in stream order from position 0 in pieces of any
    // size: every record body but those the format leaves plain and a sheet's stream position in
    // BOUNDSHEET.
    void Feed(uint8_t* Data, size_t Count);

private:
    void Body(uint8_t* Data, uint32_t Count);

    std::unique_ptr<TXLSDecrypterRC4> FRc4;
    std::unique_ptr<TXLSDecrypterXOR> FXor;
    std::vector<uint8_t> FFilePass;
    uint64_t FPosition = 0;
    uint8_t FHead[4] = {};
    uint32_t FHeadHave = 0;
    uint16_t FId = 0;
    uint32_t FLength = 0, FDone = 0; // the current body's size and bytes passed
    uint64_t FBodyStart = 0;
};

// Whether an .xls save keeps the open password of a workbook read with this FILEPASS body.
bool CanEncryptAgain(const std::vector<uint8_t>& ReadFilePass, std::u16string_view Password);

} // namespace qm::xls
