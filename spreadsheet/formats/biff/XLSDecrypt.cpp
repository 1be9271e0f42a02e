#include "spreadsheet/formats/biff/XLSDecrypt.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <openssl/evp.h>

#include "spreadsheet/formats/biff/XLSRecordFields.h"
#include "spreadsheet/model/XLSBlob.h"

namespace {

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t DWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutDWord(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> Utf16Le(std::u16string_view s) {
    std::vector<uint8_t> out;
    out.reserve(s.size() * 2);
    for (char16_t c : s) {
        out.push_back(uint8_t(c & 0xFF));
        out.push_back(uint8_t(c >> 8));
    }
    return out;
}

std::array<uint8_t, 20> Sha1(const uint8_t* a, size_t na, const uint8_t* b, size_t nb) {
    std::array<uint8_t, 20> out{};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned int len = 0;
    if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) != 1 || EVP_DigestUpdate(ctx, a, na) != 1 ||
        EVP_DigestUpdate(ctx, b, nb) != 1 || EVP_DigestFinal_ex(ctx, out.data(), &len) != 1)
        out.fill(0);
    EVP_MD_CTX_free(ctx);
    return out;
}

uint8_t RotL(uint8_t v, int n) { return uint8_t((v << n) | (v >> (8 - n))); }

// The 8-bit form of a password for the XOR method: the low byte of each character, or its high
// byte when the low one is zero.
std::string PasswordBytes(std::u16string_view Password) {
    std::string out;
    for (char16_t c : Password) out += char((c & 0xFF) ? (c & 0xFF) : (c >> 8));
    return out;
}

constexpr std::u16string_view kFormatDefaultPassword = u"VelvetSweatshop";

std::mutex gDefaultPasswordLock;
std::u16string gDefaultPassword = u"AmberQuillstone";

} // namespace

// ---------------------------------------------------------------------------------------------

namespace qm::xls {
void SetDefaultOpenPassword(std::u16string Password) {
    std::lock_guard lock(gDefaultPasswordLock);
    gDefaultPassword = std::move(Password);
}
std::u16string GetDefaultOpenPassword() {
    std::lock_guard lock(gDefaultPasswordLock);
    return gDefaultPassword;
}
} // namespace qm::xls

// ---------------------------------------------------------------------------------------------
// TMD5Hash

struct TMD5Hash::Ctx {
    EVP_MD_CTX* Md = EVP_MD_CTX_new();
    ~Ctx() { EVP_MD_CTX_free(Md); }
};

TMD5Hash::TMD5Hash() : C(std::make_unique<Ctx>()) {
    if (!C->Md) throw std::bad_alloc();
    Init();
}

TMD5Hash::~TMD5Hash() = default;

void TMD5Hash::Init() { EVP_DigestInit_ex(C->Md, EVP_md5(), nullptr); }

void TMD5Hash::Update(const void* Data, size_t Count) {
    if (Count) EVP_DigestUpdate(C->Md, Data, Count);
}

TMD5Hash::Digest TMD5Hash::Final() {
    Digest d{};
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(C->Md, d.data(), &len) != 1 || len != d.size()) d.fill(0);
    Init();
    return d;
}

TMD5Hash::Digest TMD5Hash::Hash(const void* Data, size_t Count) {
    TMD5Hash h;
    h.Update(Data, Count);
    return h.Final();
}

// ---------------------------------------------------------------------------------------------
// TRC4

void TRC4::SetKey(const uint8_t* Key, size_t Length) {
    for (int k = 0; k < 256; ++k) S[k] = uint8_t(k);
    uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
        j = uint8_t(j + S[k] + (Length ? Key[k % Length] : 0));
        std::swap(S[k], S[j]);
    }
    I = J = 0;
}

void TRC4::Crypt(uint8_t* Data, size_t Count) {
    for (size_t k = 0; k < Count; ++k) {
        I = uint8_t(I + 1);
        J = uint8_t(J + S[I]);
        std::swap(S[I], S[J]);
        const uint8_t ks = S[uint8_t(S[I] + S[J])];
        if (Data) Data[k] ^= ks;
    }
}

void TRC4::Discard(size_t Count) { Crypt(nullptr, Count); }

// ---------------------------------------------------------------------------------------------
// TXLSDecrypterRC4

int TXLSDecrypterRC4::Derive(const TXLSBlob& FilePass, std::u16string_view Password, VerifierPlace& At) {
    const uint32_t n = FilePass.GetDataLength();
    const uint8_t* b = FilePass.GetBuff();
    if (n < 6 || !b) return xlsDecryptShortFilePass;
    const uint16_t major = Word(b + 2), minor = Word(b + 4);

    if (major == 1 && minor == 1) {
        if (Password.size() > 31) return xlsDecryptPasswordTooLong;
        if (n < 54) return xlsDecryptShortFilePass;
        At = {6, 22, 38, 16};
        const std::vector<uint8_t> pw = Utf16Le(Password);
        const TMD5Hash::Digest h0 = TMD5Hash::Hash(pw.data(), pw.size());
        TMD5Hash h1;
        for (int k = 0; k < 16; ++k) {
            h1.Update(h0.data(), 5);
            h1.Update(b + At.Salt, 16);
        }
        const TMD5Hash::Digest d = h1.Final();
        std::copy(d.begin(), d.end(), BaseHash.begin());
        CryptoAPI = false;
    } else if (major >= 2 && major <= 4 && minor == 2) {
        // Flags, header size, header (flags, size extra, algorithm, hash algorithm, key size ...),
        // then the verifier: salt size, salt, verifier, hash size, verifier hash.
        if (n < 14) return xlsDecryptShortFilePass;
        const uint32_t headerSize = DWord(b + 10);
        if (headerSize < 20 || headerSize > n) return xlsDecryptShortFilePass;
        const uint64_t verifierAt = 14ull + headerSize;
        if (verifierAt + 4 + 16 + 16 + 4 + 20 > n) return xlsDecryptShortFilePass;
        const uint8_t* h = b + 14;
        const uint32_t algId = DWord(h + 8), algHash = DWord(h + 12), keyBits = DWord(h + 16);
        const uint8_t* v = b + verifierAt;
        const uint32_t saltSize = DWord(v), hashSize = DWord(v + 36);
        if ((algId != 0 && algId != qm::xls::cryptoAlgRc4) || (algHash != 0 && algHash != qm::xls::cryptoAlgSha1) ||
            saltSize != 16 || hashSize != 20)
            return xlsDecryptUnknownMethod;
        if (keyBits != 0 && keyBits != 40 && keyBits != 128) return xlsDecryptUnknownMethod;
        if (Password.size() > 255) return xlsDecryptPasswordTooLong;
        const uint32_t at = uint32_t(verifierAt);
        At = {at + 4, at + 20, at + 40, 20};
        const std::vector<uint8_t> pw = Utf16Le(Password);
        BaseHash = Sha1(b + At.Salt, 16, pw.data(), pw.size());
        KeyBytes = keyBits == 128 ? 16 : 5;
        CryptoAPI = true;
    } else {
        return xlsDecryptUnknownMethod;
    }
    return xlsDecryptOk;
}

namespace {
// The verifier's hash: MD5 for the RC4 method, SHA-1 for CryptoAPI (HashSize bytes).
std::array<uint8_t, 20> VerifierHash(const uint8_t* Verifier, uint32_t HashSize) {
    std::array<uint8_t, 20> out{};
    if (HashSize == 20) return Sha1(Verifier, 16, nullptr, 0);
    const TMD5Hash::Digest d = TMD5Hash::Hash(Verifier, 16);
    std::copy(d.begin(), d.end(), out.begin());
    return out;
}
} // namespace

int TXLSDecrypterRC4::Verify(const TXLSBlob& FilePass, std::u16string_view Password) {
    VerifierPlace at;
    if (const int r = Derive(FilePass, Password, at); r != xlsDecryptOk) return r;
    const uint8_t* b = FilePass.GetBuff();
    Rekey(0);
    uint8_t verifier[16], hash[20];
    std::memcpy(verifier, b + at.Verifier, 16);
    std::memcpy(hash, b + at.Hash, at.HashSize);
    Rc4.Crypt(verifier, 16);
    Rc4.Crypt(hash, at.HashSize);
    const std::array<uint8_t, 20> check = VerifierHash(verifier, at.HashSize);
    if (std::memcmp(check.data(), hash, at.HashSize) != 0) return xlsDecryptWrongPassword;
    Block = -1;
    Position = 0;
    return xlsDecryptOk;
}

int TXLSDecrypterRC4::Prepare(TXLSBlob& FilePass, std::u16string_view Password, const uint8_t* Salt,
                              const uint8_t* Verifier) {
    VerifierPlace at;
    if (const int r = Derive(FilePass, Password, at); r != xlsDecryptOk) return r;
    uint8_t* b = FilePass.GetBuff();
    std::memcpy(b + at.Salt, Salt, 16);
    if (const int r = Derive(FilePass, Password, at); r != xlsDecryptOk) return r;
    const std::array<uint8_t, 20> hash = VerifierHash(Verifier, at.HashSize);
    std::memcpy(b + at.Verifier, Verifier, 16);
    std::memcpy(b + at.Hash, hash.data(), at.HashSize);
    Rekey(0);
    Rc4.Crypt(b + at.Verifier, 16);
    Rc4.Crypt(b + at.Hash, at.HashSize);
    Block = -1;
    Position = 0;
    return xlsDecryptOk;
}

void TXLSDecrypterRC4::Rekey(uint32_t ABlock) {
    uint8_t key[16] = {};
    uint8_t block[4];
    PutDWord(block, ABlock);
    if (CryptoAPI) {
        const std::array<uint8_t, 20> h = Sha1(BaseHash.data(), 20, block, 4);
        std::memcpy(key, h.data(), KeyBytes); // a 40-bit key is padded with zeros to 16 bytes
    } else {
        uint8_t in[9];
        std::memcpy(in, BaseHash.data(), 5);
        std::memcpy(in + 5, block, 4);
        const TMD5Hash::Digest h = TMD5Hash::Hash(in, 9);
        std::memcpy(key, h.data(), 16);
    }
    Rc4.SetKey(key, 16);
    Block = ABlock;
}

void TXLSDecrypterRC4::Skip(uint32_t Count) {
    if (Count == 0) return;
    const uint64_t end = uint64_t(Position) + Count;
    const int64_t target = int64_t(end / 1024);
    if (target != Block) {
        Rekey(uint32_t(target));
        Rc4.Discard(size_t(end % 1024));
    } else {
        Rc4.Discard(Count);
    }
    Position = uint32_t(end);
}

void TXLSDecrypterRC4::DecryptBytes(uint8_t* Data, uint32_t Count) {
    // A stream that starts decrypting mid-block (Block still -1) is positioned first.
    if (Block != int64_t(Position / 1024)) {
        Rekey(Position / 1024);
        Rc4.Discard(Position % 1024);
    }
    while (Count > 0) {
        const uint32_t inBlock = std::min<uint32_t>(Count, 1024 - Position % 1024);
        Rc4.Crypt(Data, inBlock);
        Data += inBlock;
        Count -= inBlock;
        Position += inBlock;
        if (Position % 1024 == 0) Rekey(Position / 1024);
    }
}

void TXLSDecrypterRC4::Decrypt(TXLSBlob& Blob, uint32_t Count) {
    Count = std::min(Count, Blob.GetDataLength());
    if (Count) DecryptBytes(Blob.GetBuff(), Count);
}

// ---------------------------------------------------------------------------------------------
// TXLSDecrypterXOR

uint16_t TXLSDecrypterXOR::PasswordVerifier(std::string_view Password) {
    uint32_t v = 0;
    for (size_t i = 0; i < Password.size(); ++i) {
        uint32_t c = uint32_t(uint8_t(Password[i])) << ((i + 1) % 32);
        v ^= (c & qm::xls::xorVerifierLow15) | ((c & qm::xls::xorVerifierCarry) >> 15);
    }
    return uint16_t(v ^ Password.size() ^ qm::xls::xorVerifierKey);
}

std::array<uint8_t, 16> TXLSDecrypterXOR::MakeXorArray(std::string_view Password, uint16_t Key) {
    static constexpr uint8_t kPad[15] = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                         0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};
    std::array<uint8_t, 16> a{};
    const size_t n = std::min<size_t>(Password.size(), 16);
    for (size_t i = 0; i < 16; ++i) a[i] = i < n ? uint8_t(Password[i]) : kPad[i - n];
    for (size_t i = 0; i < 16; ++i) a[i] = RotL(uint8_t(a[i] ^ (i % 2 ? Key >> 8 : Key & 0xFF)), 2);
    return a;
}

int TXLSDecrypterXOR::Verify(const TXLSBlob& FilePass, std::u16string_view Password) {
    const uint32_t n = FilePass.GetDataLength();
    const uint8_t* b = FilePass.GetBuff();
    if (n < 4 || !b || (n != 4 && n < 6)) return xlsDecryptShortFilePass;
    const uint8_t* kv = n == 4 ? b : b + 2;
    const uint16_t key = Word(kv), stored = Word(kv + 2);
    const std::string pw = PasswordBytes(Password);
    if (PasswordVerifier(pw) != stored) return xlsDecryptWrongPassword;
    Array = MakeXorArray(pw, key);
    Position = 0;
    return xlsDecryptOk;
}

void TXLSDecrypterXOR::DecryptBytes(uint8_t* Data, uint32_t Count) {
    uint32_t index = (Position + Count) % 16;
    for (uint32_t k = 0; k < Count; ++k) {
        Data[k] = uint8_t(RotL(Data[k], 3) ^ Array[index]);
        index = (index + 1) % 16;
    }
    Position += Count;
}

void TXLSDecrypterXOR::EncryptBytes(uint8_t* Data, uint32_t Count, uint32_t Index) {
    for (uint32_t k = 0; k < Count; ++k) {
        const uint8_t v = uint8_t(Data[k] ^ Array[Index % 16]);
        Data[k] = uint8_t((v >> 3) | (v << 5));
        ++Index;
    }
}

void TXLSDecrypterXOR::Decrypt(TXLSBlob& Blob, uint32_t Count) {
    Count = std::min(Count, Blob.GetDataLength());
    if (Count) DecryptBytes(Blob.GetBuff(), Count);
}

// ---------------------------------------------------------------------------------------------

int TXLSReadStream::SetupDecryption(const TXLSBlob& FilePass) {
    // The stream set up decryption itself when it read this FILEPASS body (so that the record a
    // reader reads ahead is already decrypted); the reader's call then just gets that result.
    if (FilePassResult != 0 && FilePass.GetDataLength() == FilePassBody.size() &&
        (FilePassBody.empty() || std::memcmp(FilePass.GetBuff(), FilePassBody.data(), FilePassBody.size()) == 0)) {
        const int r = FilePassResult;
        FilePassResult = 0;
        FilePassBody.clear();
        return r;
    }
    FilePassResult = 0;
    FilePassBody.clear();
    return SetupDecryptionAt(FilePass);
}

namespace {
// What the user is told when a protected workbook does not open.
const char* DecryptionErrorText(int code) {
    switch (code) {
    case xlsDecryptShortFilePass: return "文件的加密信息不完整，文件可能已损坏";
    case xlsDecryptUnknownMethod: return "不支持此文件使用的加密方式";
    case xlsDecryptNoPassword: return "文件有密码保护，请输入打开密码";
    case xlsDecryptPasswordTooLong: return "密码太长";
    case xlsDecryptWrongPassword: return "密码不正确";
    default: return "";
    }
}
} // namespace

int TXLSReadStream::SetupDecryptionAt(const TXLSBlob& FilePass) {
    const int r = VerifyAndStart(FilePass);
    if (r != xlsDecryptOk) Error = DecryptionErrorText(r);
    return r;
}

int TXLSReadStream::VerifyAndStart(const TXLSBlob& FilePass) {
    StopDecryption();
    const uint32_t n = FilePass.GetDataLength();
    if (n < 2 || !FilePass.GetBuff()) return xlsDecryptShortFilePass;
    const uint16_t type = uint16_t(FilePass.GetBuff()[0] | (FilePass.GetBuff()[1] << 8));
    std::unique_ptr<TXLSDecrypter> d;
    if (type != 0 && n != 4) {
        if (type != 1) return xlsDecryptUnknownMethod;
        d = std::make_unique<TXLSDecrypterRC4>();
    } else {
        d = std::make_unique<TXLSDecrypterXOR>();
    }
    OpeningPassword = qm::xls::GetDefaultOpenPassword();
    int r = d->Verify(FilePass, OpeningPassword);
    // An unknown method or a damaged record is not a password question.
    if (r == xlsDecryptShortFilePass || r == xlsDecryptUnknownMethod) return r;
    // Writers encrypt a workbook whose structure is protected under the format's published
    // default password, and readers open it without asking.
    if (r != xlsDecryptOk) {
        OpeningPassword = kFormatDefaultPassword;
        r = d->Verify(FilePass, kFormatDefaultPassword);
    }
    if (r != xlsDecryptOk) {
        OpeningPassword.clear();
        if (Password.empty()) return xlsDecryptNoPassword;
        r = d->Verify(FilePass, Password);
        if (r != xlsDecryptOk) return r;
        OpeningPassword = Password;
    }
    StartDecryption(std::move(d));
    return xlsDecryptOk;
}
