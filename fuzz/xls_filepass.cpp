// Fuzzes the decryption set-up and the decrypting record stream. The first byte picks the
// password; the rest is read once as a FILEPASS body and once as the records of a bare workbook
// stream after a BOF (a FILEPASS among them switches decryption on).
#include "spreadsheet/formats/biff/XLSDecrypt.h"
#include "spreadsheet/model/XLSBlob.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 200000) return 0;
    const std::u16string passwords[] = {u"", u"secret", std::u16string(32, u'x'), u"AmberQuillstone"};
    const std::u16string& password = passwords[data[0] % 4];
    ++data;
    --size;

    {
        TXLSReadStream rs(password);
        TXLSBlob body{std::uint32_t(size)};
        body.SetDataLength(std::uint32_t(size));
        if (size) std::memcpy(body.GetBuff(), data, size);
        const int r = rs.SetupDecryption(body);
        if (r != 1 && (r < -1005 || r > -1001)) __builtin_trap();
        if ((r == 1) != rs.IsDecrypting()) __builtin_trap();
    }

    // BOF (BIFF8 workbook globals), then the input as records.
    std::vector<std::uint8_t> stream = {0x09, 0x08, 0x10, 0x00, 0x00, 0x06, 0x05, 0x00};
    stream.resize(20, 0);
    stream.insert(stream.end(), data, data + size);
    TXLSReadStream rs(password);
    if (rs.OpenFromBytes(std::move(stream)) != 1) return 0;
    std::uint16_t id = 0, len = 0;
    std::unique_ptr<TXLSBlob> filePass;
    while (rs.ReadHeader(id, len) == 1) {
        std::unique_ptr<TXLSBlob> body;
        if (rs.ReadBody(len, body) != 1) break;
        if (body && body->GetDataLength() != len) __builtin_trap();
        if (filePass) {
            if (rs.SetupDecryption(*filePass) != 1) break;
            filePass.reset();
        }
        if (id == 0x002F && body) filePass = std::move(body);
    }
    return 0;
}
