/*
 * Re-encrypts a BIFF workbook stream on save with the method the read file used. Start looks at
 * the FILEPASS body that was read: a XOR body is checked against the password and kept with its
 * own key, while an RC4 body gets 32 fresh random bytes and is rebuilt by Prepare. Feed must then
 * get the whole stream in order from position 0. It splits the bytes into 4-byte record headers
 * and bodies, and Body encrypts each body except the parts left plain. CanEncryptAgain runs Start
 * on a throwaway encrypter.
 */
#include "spreadsheet/formats/biff/XLSStreamEncrypt.h"

#include "spreadsheet/formats/biff/XLSDecrypt.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formats/biff/XLSRecordStream.h"
#include "spreadsheet/model/XLSBlob.h"

#include <sys/random.h>

#include <cerrno>

#include <algorithm>

namespace qm::xls {

namespace {
// Little-endian word at the offset, or 0 when fewer than 2 bytes remain; {1, 0, ...} at 0 gives 1.
uint16_t StreamEncryptWord(const std::vector<uint8_t>& b, size_t at) {
    return at + 2 <= b.size() ? uint16_t(b[at] | b[at + 1] << 8) : 0;
}
} // namespace

XLSStreamEncrypter::XLSStreamEncrypter() = default;
XLSStreamEncrypter::~XLSStreamEncrypter() = default;

bool XLSStreamEncrypter::Start(const std::vector<uint8_t>& ReadFilePass, std::u16string_view Password) {
    FRc4.reset();
    FXor.reset();
    FFilePass.clear();
    // A BIFF5 body (4 bytes, no type word) is the XOR method: BIFF8 writes it with its type.
    if (ReadFilePass.size() == 4 || (ReadFilePass.size() >= 6 && StreamEncryptWord(ReadFilePass, 0) == 0)) {
        // The written body is a zero type word plus 4 key bytes, copied from offset 0 of a 4-byte
        // body or offset 2 of a longer one.
        FFilePass = {0, 0};
        const size_t from = ReadFilePass.size() == 4 ? 0 : 2;
        FFilePass.insert(FFilePass.end(), ReadFilePass.begin() + long(from), ReadFilePass.begin() + long(from + 4));
        TXLSBlob body(static_cast<uint32_t>(FFilePass.size()));
        std::copy(FFilePass.begin(), FFilePass.end(), body.GetBuff());
        body.SetDataLength(static_cast<uint32_t>(FFilePass.size()));
        auto x = std::make_unique<TXLSDecrypterXOR>();
        if (x->Verify(body, Password) != xlsDecryptOk) return false;
        FXor = std::move(x);
        return true;
    }
    // Only type 1 (RC4) is rewritten; any other type or a body shorter than 6 bytes can't be
    // re-encrypted.
    if (ReadFilePass.size() < 6 || StreamEncryptWord(ReadFilePass, 0) != 1) return false;
    // The same method and header as read; a new salt and verifier, so the key stream is not the
    // one the original file was encrypted with.
    uint8_t fresh[32];
    // getrandom may return fewer bytes than asked, so it loops until all 32 are in; EINTR retries,
    // and an error or a zero return gives up.
    for (size_t got = 0; got < sizeof fresh;) {
        const ssize_t n = ::getrandom(fresh + got, sizeof fresh - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += size_t(n);
    }
    TXLSBlob body(static_cast<uint32_t>(ReadFilePass.size()));
    std::copy(ReadFilePass.begin(), ReadFilePass.end(), body.GetBuff());
    body.SetDataLength(static_cast<uint32_t>(ReadFilePass.size()));
    auto r = std::make_unique<TXLSDecrypterRC4>();
    if (r->Prepare(body, Password, fresh, fresh + 16) != xlsDecryptOk) return false;
    // Copied after Prepare, so the FILEPASS written holds what Prepare left in the blob.
    FFilePass.assign(body.GetBuff(), body.GetBuff() + body.GetDataLength());
    FRc4 = std::move(r);
    return true;
}

void XLSStreamEncrypter::Body(uint8_t* Data, uint32_t Count) {
    // The first 4 bytes of BOUNDSHEET (the sheet's stream position) stay plain.
    uint32_t plain = XLSRecordBodyIsPlain(FId) ? Count : 0;
    // BOUNDSHEET split across pieces: with FDone 2 and Count 5, plain is 2, so only 3 bytes are
    // encrypted.
    if (FId == rtBOUNDSHEET && FDone < 4) plain = std::min<uint32_t>(Count, 4 - FDone);
    if (FRc4) {
        // Plain bytes still advance the RC4 key stream so it stays in step with the stream
        // position.
        if (plain) FRc4->Skip(plain);
        if (Count > plain) FRc4->DecryptBytes(Data + plain, Count - plain);
    } else if (FXor && Count > plain) {
        // The XOR key offset is (FBodyStart + FLength + FDone + plain) mod 16; a body at 20 with
        // length 8 and nothing done gives 12.
        FXor->EncryptBytes(Data + plain, Count - plain, uint32_t((FBodyStart + FLength + FDone + plain) % 16));
    }
}

void XLSStreamEncrypter::Feed(uint8_t* Data, size_t Count) {
    while (Count > 0) {
        uint32_t n;
        // A header can arrive split over calls, so its bytes gather in FHead until all 4 are
        // there.
        if (FHeadHave < 4) {
            n = static_cast<uint32_t>(std::min<size_t>(Count, 4 - FHeadHave));
            std::copy(Data, Data + n, FHead + FHeadHave);
            FHeadHave += n;
            if (FRc4) FRc4->Skip(n); // headers are never encrypted
            if (FHeadHave == 4) {
                FId = uint16_t(FHead[0] | FHead[1] << 8);
                FLength = uint32_t(FHead[2] | FHead[3] << 8);
                FDone = 0;
                // FPosition is not yet advanced by n here, so the body starts at FPosition + n.
                FBodyStart = FPosition + n;
                // A zero-length record has no body, so the next byte is already the next header.
                if (FLength == 0) FHeadHave = 0;
            }
        } else {
            // A piece never runs past the current body; the rest of Count goes around the loop as
            // the next header.
            n = static_cast<uint32_t>(std::min<size_t>(Count, FLength - FDone));
            Body(Data, n);
            FDone += n;
            if (FDone == FLength) FHeadHave = 0;
        }
        Data += n;
        Count -= n;
        FPosition += n;
    }
}

bool CanEncryptAgain(const std::vector<uint8_t>& ReadFilePass, std::u16string_view Password) {
    XLSStreamEncrypter e;
    return e.Start(ReadFilePass, Password);
}

} // namespace qm::xls
