#include "spreadsheet/formats/biff/XLSDecrypt.h"

#include "spreadsheet/Spreadsheet.h"
#include "spreadsheet/formats/cfb/CompoundFile.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <functional>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xls_decrypt_test {

namespace {

std::string Hex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

TXLSBlob BlobOf(const std::vector<uint8_t>& bytes) {
    TXLSBlob b(uint32_t(bytes.size()));
    b.SetDataLength(uint32_t(bytes.size()));
    if (!bytes.empty()) std::memcpy(b.GetBuff(), bytes.data(), bytes.size());
    return b;
}

void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, uint16_t(x));
    Put16(v, uint16_t(x >> 16));
}

std::vector<uint8_t> Utf16(std::u16string_view s) {
    std::vector<uint8_t> v;
    for (char16_t c : s) Put16(v, c);
    return v;
}

// An encrypting counterpart written from the published key derivation, independent of the
// decrypter's block bookkeeping: the key of a block, and FILEPASS bodies for both RC4 forms.
struct Rc4Writer {
    bool CryptoAPI = false;
    int KeyBits = 128;
    std::u16string Password;
    uint8_t Salt[16];
    std::array<uint8_t, 20> Base{};

    Rc4Writer(std::u16string pw, bool cryptoApi, int keyBits = 128)
        : CryptoAPI(cryptoApi), KeyBits(keyBits), Password(std::move(pw)) {
        for (int i = 0; i < 16; ++i) Salt[i] = uint8_t(0x30 + 7 * i);
        auto p = Utf16(Password);
        if (CryptoAPI) {
            std::vector<uint8_t> in(Salt, Salt + 16);
            in.insert(in.end(), p.begin(), p.end());
            Base = Sha1(in);
        } else {
            auto h0 = TMD5Hash::Hash(p.data(), p.size());
            TMD5Hash h1;
            for (int i = 0; i < 16; ++i) {
                h1.Update(h0.data(), 5);
                h1.Update(Salt, 16);
            }
            auto d = h1.Final();
            std::copy(d.begin(), d.end(), Base.begin());
        }
    }
    static std::array<uint8_t, 20> Sha1(const std::vector<uint8_t>& in);

    TRC4 KeyFor(uint32_t block) const {
        uint8_t key[16] = {};
        std::vector<uint8_t> in(Base.begin(), Base.begin() + (CryptoAPI ? 20 : 5));
        Put32(in, block);
        if (CryptoAPI) {
            auto h = Sha1(in);
            std::memcpy(key, h.data(), KeyBits == 40 ? 5 : 16);
        } else {
            auto h = TMD5Hash::Hash(in.data(), in.size());
            std::memcpy(key, h.data(), 16);
        }
        TRC4 r;
        r.SetKey(key, 16);
        return r;
    }
    // The key stream byte for every position of a stream of the given size.
    std::vector<uint8_t> KeyStream(size_t size) const {
        std::vector<uint8_t> ks((size + 1023) / 1024 * 1024, 0);
        for (size_t b = 0; b < ks.size() / 1024; ++b) KeyFor(uint32_t(b)).Crypt(ks.data() + b * 1024, 1024);
        ks.resize(size);
        return ks;
    }
    std::vector<uint8_t> FilePass() const {
        uint8_t verifier[16];
        for (int i = 0; i < 16; ++i) verifier[i] = uint8_t(0xC0 + i);
        std::vector<uint8_t> hash;
        if (CryptoAPI) {
            auto h = Sha1(std::vector<uint8_t>(verifier, verifier + 16));
            hash.assign(h.begin(), h.end());
        } else {
            auto h = TMD5Hash::Hash(verifier, 16);
            hash.assign(h.begin(), h.end());
        }
        TRC4 r = KeyFor(0);
        r.Crypt(verifier, 16);
        r.Crypt(hash.data(), hash.size());
        std::vector<uint8_t> b;
        Put16(b, 1);
        if (!CryptoAPI) {
            Put16(b, 1);
            Put16(b, 1);
            b.insert(b.end(), Salt, Salt + 16);
            b.insert(b.end(), verifier, verifier + 16);
            b.insert(b.end(), hash.begin(), hash.end());
            return b;
        }
        Put16(b, 4);
        Put16(b, 2);
        Put32(b, 4);
        std::vector<uint8_t> header;
        for (uint32_t x : {4u, 0u, 0x6801u, 0x8004u, uint32_t(KeyBits), 1u, 0u, 0u}) Put32(header, x);
        Put16(header, 0);
        Put32(b, uint32_t(header.size()));
        b.insert(b.end(), header.begin(), header.end());
        Put32(b, 16);
        b.insert(b.end(), Salt, Salt + 16);
        b.insert(b.end(), verifier, verifier + 16);
        Put32(b, 20);
        b.insert(b.end(), hash.begin(), hash.end());
        return b;
    }
};

} // namespace

std::array<uint8_t, 20> Rc4Writer::Sha1(const std::vector<uint8_t>& in) {
    std::array<uint8_t, 20> out{};
    unsigned int n = 0;
    EVP_Digest(in.data(), in.size(), out.data(), &n, EVP_sha1(), nullptr);
    return out;
}

TEST(XLSDecrypt, DigestAndCipherVectors) {
    auto md5 = [](std::string_view s) {
        auto d = TMD5Hash::Hash(s.data(), s.size());
        return Hex(d.data(), 16);
    };
    EXPECT_EQ(md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    TMD5Hash h; // the incremental form gives the same digest
    h.Update("message ", 8);
    h.Update("digest", 6);
    auto d = h.Final();
    EXPECT_EQ(Hex(d.data(), 16), "f96b697d7cb7938d525a2f31aaf161d0");

    TRC4 r;
    r.SetKey(reinterpret_cast<const uint8_t*>("Key"), 3);
    uint8_t text[] = "Plaintext";
    r.Crypt(text, 4); // the state carries over between calls
    r.Crypt(text + 4, 5);
    EXPECT_EQ(Hex(text, 9), "bbf316e8d940af0ad3");
}

TEST(XLSDecrypt, XorVerifierAndArray) {
    const struct {
        const char* pw;
        uint16_t verifier;
    } cases[] = {{"abcdefghij", 0xFEF1}, {"abc", 0xCC1A}, {"secret", 0xDAA7}, {"", 0xCE4B}};
    for (auto& c : cases) EXPECT_EQ(TXLSDecrypterXOR::PasswordVerifier(c.pw), c.verifier) << c.pw;
    auto a = TXLSDecrypterXOR::MakeXorArray("abc", 0x1234);
    EXPECT_EQ(Hex(a.data(), 16), "55c15da62fb73ab72faed2482a74d0b6");

    // Both FILEPASS forms: BIFF5 (4 bytes: key, verifier) and BIFF8 (type 0, key, verifier).
    for (bool biff5 : {true, false}) {
        std::vector<uint8_t> fp;
        if (!biff5) Put16(fp, 0);
        Put16(fp, 0x1234);
        Put16(fp, 0xCC1A);
        TXLSDecrypterXOR x;
        EXPECT_EQ(x.Verify(BlobOf(fp), u"abd"), -1005);
        ASSERT_EQ(x.Verify(BlobOf(fp), u"abc"), 1);
        EXPECT_EQ(x.XorArray(), a);
        // Decrypting: rotate left 3, then XOR with the array from (position + count) mod 16.
        x.Skip(10);
        uint8_t data[3] = {0x01, 0x80, 0xFF};
        x.DecryptBytes(data, 3);
        EXPECT_EQ(data[0], uint8_t(0x08 ^ a[13]));
        EXPECT_EQ(data[1], uint8_t(0x04 ^ a[14]));
        EXPECT_EQ(data[2], uint8_t(0xFF ^ a[15]));
    }
}

// Decrypting in pieces of any size, with skips between them, gives the key stream of the block
// each byte lies in, also for pieces that cross one or more 1024-byte boundaries.
TEST(XLSDecrypt, Rc4RekeysAtEveryBlockBoundary) {
    for (auto [cryptoApi, bits] : {std::pair{false, 128}, {true, 40}, {true, 128}}) {
        Rc4Writer w(u"pass word", cryptoApi, bits);
        const auto ks = w.KeyStream(5000);
        TXLSDecrypterRC4 d;
        ASSERT_EQ(d.Verify(BlobOf(w.FilePass()), u"pass word"), 1);
        EXPECT_EQ(d.IsCryptoAPI(), cryptoApi);
        uint32_t pos = 0;
        // (skip, decrypt) pairs: inside a block, ending on a boundary, crossing one, crossing two.
        for (auto [skip, count] : {std::pair{100u, 20u}, {4u, 900u}, {0u, 30u}, {4u, 50u}, {1000u, 2200u}, {3u, 1u}}) {
            d.Skip(skip);
            pos += skip;
            std::vector<uint8_t> data(count, 0);
            d.DecryptBytes(data.data(), count);
            for (uint32_t k = 0; k < count; ++k)
                ASSERT_EQ(data[k], ks[pos + k]) << "at " << pos + k << " cryptoapi " << cryptoApi << " " << bits;
            pos += count;
        }
        // A skip that lands exactly on a boundary, then a skip across several blocks.
        d.Skip(4096 - pos);
        d.Skip(700);
        uint8_t b = 0;
        d.DecryptBytes(&b, 1);
        EXPECT_EQ(b, ks[4796]);
    }
}

TEST(XLSDecrypt, SetupResultCodes) {
    Rc4Writer secret(u"secret", false);
    Rc4Writer api(u"secret", true);
    const std::u16string p31(31, u'x'), p32(32, u'x');
    std::vector<uint8_t> type2 = secret.FilePass();
    type2[0] = 2;
    std::vector<uint8_t> version99 = secret.FilePass();
    version99[2] = 9;
    std::vector<uint8_t> apiShort = api.FilePass();
    apiShort.resize(apiShort.size() - 1);
    std::vector<uint8_t> xor2 = {0, 0};
    const struct {
        std::vector<uint8_t> fp;
        std::u16string pw;
        int result;
    } cases[] = {
        {{1}, u"", -1001},
        {xor2, u"secret", -1001},        // an XOR body shorter than 4 bytes
        {apiShort, u"secret", -1001},    // the verifier hash cut short
        {type2, u"secret", -1002},       //
        {version99, u"secret", -1002},   // no wrong-password answer for a method not known
        {secret.FilePass(), u"", -1003}, // the default password does not fit, none given
        {secret.FilePass(), u"wrong", -1005},
        {secret.FilePass(), p32, -1004}, // refused before any hashing
        {secret.FilePass(), p31, -1005},
        {secret.FilePass(), u"secret", 1},
        {api.FilePass(), u"wrong", -1005},
        {api.FilePass(), u"secret", 1},
        {Rc4Writer(p31, false).FilePass(), p31, 1},
        {Rc4Writer(u"AmberQuillstone", false).FilePass(), u"", 1}, // the default password
        {Rc4Writer(u"AmberQuillstone", true).FilePass(), u"wrong", 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        TXLSReadStream rs(cases[i].pw);
        EXPECT_EQ(rs.SetupDecryption(BlobOf(cases[i].fp)), cases[i].result) << "case " << i;
        EXPECT_EQ(rs.IsDecrypting(), cases[i].result == 1) << "case " << i;
        EXPECT_EQ(rs.ErrorText().empty(), cases[i].result == 1) << "case " << i;
    }
    TXLSReadStream wrong(u"wrong");
    wrong.SetupDecryption(BlobOf(secret.FilePass()));
    EXPECT_EQ(wrong.ErrorText(), "密码不正确");

    // The default password is a setting: cleared, a file protected with it needs the password.
    const std::u16string old = qm::xls::GetDefaultOpenPassword();
    qm::xls::SetDefaultOpenPassword(u"");
    TXLSReadStream rs;
    EXPECT_EQ(rs.SetupDecryption(BlobOf(Rc4Writer(u"AmberQuillstone", false).FilePass())), -1003);
    qm::xls::SetDefaultOpenPassword(old);
    EXPECT_EQ(rs.SetupDecryption(BlobOf(Rc4Writer(u"AmberQuillstone", false).FilePass())), 1);
}

namespace {
void Rec(std::vector<uint8_t>& s, uint16_t id, const std::vector<uint8_t>& body) {
    Put16(s, id);
    Put16(s, uint16_t(body.size()));
    s.insert(s.end(), body.begin(), body.end());
}
std::vector<uint8_t> Filled(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 13);
    return v;
}
} // namespace

// A protected workbook stream: the record after FILEPASS is an ordinary one (decrypted even
// though the reader read it before setting up), later bodies cross block boundaries, sheet BOFs
// and INTERFACEHDR stay plain, BOUNDSHEET keeps its stream position plain.
TEST(XLSDecrypt, RecordStreamDecryptsEveryBodyAfterFilePass) {
    for (bool cryptoApi : {false, true}) {
        Rc4Writer w(u"secret", cryptoApi);
        std::vector<uint8_t> plain;
        std::vector<std::pair<size_t, size_t>> encrypted; // ranges of the stream
        auto add = [&](uint16_t id, std::vector<uint8_t> body, size_t plainHead) {
            const size_t at = plain.size() + 4;
            Rec(plain, id, body);
            if (body.size() > plainHead) encrypted.push_back({at + plainHead, body.size() - plainHead});
        };
        Rec(plain, 0x0809, Filled(16, 1));
        Rec(plain, 0x002F, w.FilePass());
        add(0x0042, {0xE4, 0x04}, 0); // CODEPAGE right after FILEPASS
        add(0x00E1, {0xB0, 0x04}, 2);
        add(0x0085, Filled(12, 7), 4);
        add(0x00FC, Filled(1500, 3), 0); // crosses 1024
        add(0x0809, Filled(16, 2), 16);
        add(0x0203, Filled(2100, 9), 0); // crosses two boundaries
        add(0x000A, {}, 0);
        std::vector<uint8_t> stored = plain;
        const auto ks = w.KeyStream(stored.size());
        for (auto [at, n] : encrypted)
            for (size_t k = at; k < at + n; ++k) stored[k] ^= ks[k];

        qm::CompoundFile cf;
        cf.root().createStream("Workbook")->append(stored.data(), stored.size());
        std::vector<uint8_t> file;
        ASSERT_TRUE(cf.toBytes(file));
        TXLSReadStream rs(u"secret");
        ASSERT_EQ(rs.OpenFromBytes(file), 1);
        // The reader's order: a record is dispatched after the next one was read.
        std::vector<std::vector<uint8_t>> bodies;
        std::unique_ptr<TXLSBlob> filePass;
        uint16_t id, len;
        while (rs.ReadHeader(id, len) == 1) {
            std::unique_ptr<TXLSBlob> body;
            ASSERT_EQ(rs.ReadBody(len, body), 1);
            bodies.push_back(body ? body->Data() : std::vector<uint8_t>());
            if (filePass) {
                EXPECT_EQ(rs.SetupDecryption(*filePass), 1);
                filePass.reset();
            }
            if (id == 0x002F) filePass = std::move(body);
        }
        EXPECT_TRUE(rs.IsDecrypting());
        size_t at = 0;
        for (size_t i = 0; i < bodies.size(); ++i) {
            const size_t n = size_t(plain[at + 2] | plain[at + 3] << 8);
            EXPECT_EQ(bodies[i], std::vector<uint8_t>(plain.begin() + long(at) + 4, plain.begin() + long(at + 4 + n)))
                << "record " << i << " cryptoapi " << cryptoApi;
            at += 4 + n;
        }
    }
}

// The fixtures of tests/spreadsheet/data/xlscrypt: set-up results for the right, a wrong and no
// password (a file protected with the default password opens without one).
TEST(XLSDecrypt, ProtectedFixtures) {
    const struct {
        const char* file;
        std::u16string pw;
        int result;
    } cases[] = {
        {"lo_rc4.xls", u"secret", 1},          {"lo_rc4.xls", u"", -1003},
        {"lo_rc4.xls", u"Secret", -1005},      {"lo_default.xls", u"", 1},
        {"cryptoapi40.xls", u"secret", 1},     {"cryptoapi128.xls", u"", -1003},
        {"cryptoapi128.xls", u"wrong", -1005}, {"xor.xls", u"secret", 1},
        {"xor.xls", u"secreT", -1005},
    };
    for (const auto& c : cases) {
        TXLSReadStream rs(c.pw);
        ASSERT_EQ(rs.Open(qmtest::DataFile("xlscrypt") / c.file), 1) << c.file;
        uint16_t id, len;
        int setup = 0;
        while (setup == 0 && rs.ReadHeader(id, len) == 1) {
            std::unique_ptr<TXLSBlob> body;
            ASSERT_EQ(rs.ReadBody(len, body), 1);
            if (id == 0x002F) setup = rs.SetupDecryption(*body);
        }
        EXPECT_EQ(setup, c.result) << c.file;
        EXPECT_EQ(rs.IsDecrypting(), c.result == 1) << c.file;
    }
}

namespace {

// Every sheet's name and every cell's shown text, in order.
std::vector<std::string> CellTexts(TXLSWorkbook& book) {
    std::vector<std::string> out;
    for (int i = 1; i <= book.GetWorksheets().GetCount(); ++i) {
        IXLSWorksheet* s = book.GetWorksheets().RawItem(i);
        out.push_back(s->GetName());
        XLSArea a;
        if (!s->GetUsedArea(a)) continue;
        for (int32_t r = a.Row1; r <= a.Row2; ++r)
            for (int32_t c = a.Column1; c <= a.Column2; ++c) out.push_back(qm::xls::ShownText(s->GetCellValue(r, c)));
    }
    return out;
}

bool NamesPassword(const std::vector<std::string>& losses) {
    for (const std::string& l : losses)
        if (l.find("打开密码") != std::string::npos) return true;
    return false;
}

} // namespace

// A workbook opened with its password (the user's or a default one, in each method the reader
// takes) is saved as .xls encrypted again with it: without it the file does not open, with it the
// cells are those saved. A sheet of 90,000 numbers makes the stream pass the save's scratch pieces
// and many key blocks. Every other format names the password it leaves off, before writing; a
// plain workbook names it nowhere.
TEST(XLSDecrypt, AFileOpenedWithItsPasswordIsSavedEncryptedWithIt) {
    qmtest::TempDir dir;
    const struct {
        const char* file;
        const char* password;
        bool large;
    } cases[] = {
        {"lo_rc4.xls", "secret", true},        {"lo_default.xls", "", false}, {"cryptoapi40.xls", "secret", false},
        {"cryptoapi128.xls", "secret", false}, {"xor.xls", "secret", true},   {"plain.xls", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const bool plain = std::string(c.file) == "plain.xls";
        qm::xls::OpenedWorkbook opened =
            qm::xls::OpenWorkbook((qmtest::DataFile("xlscrypt") / c.file).string(), c.password);
        ASSERT_TRUE(opened.Book) << opened.Reason;
        TXLSWorkbook& book = *opened.Book;
        if (c.large) {
            const std::shared_ptr<IXLSWorksheet> s = book.GetWorksheets().Add();
            for (int32_t r = 0; r < 30000; ++r)
                for (int32_t col = 0; col < 3; ++col) s->SetCellValue(r, col, r * 1.000001 + col);
        }
        const std::vector<std::string> cells = CellTexts(book);
        const std::string xls = (dir.path() / "again.xls").string();
        const qm::xls::SavedWorkbook saved = qm::xls::SaveWorkbook(book, xls, false);
        ASSERT_TRUE(saved.Ok) << saved.Error;
        EXPECT_FALSE(NamesPassword(saved.Losses));
        if (*c.password) {
            EXPECT_EQ(qm::xls::OpenWorkbook(xls).Failure, qm::xls::OpenFailure::NoPassword);
            EXPECT_EQ(qm::xls::OpenWorkbook(xls, "Secret").Failure, qm::xls::OpenFailure::WrongPassword);
        }
        qm::xls::OpenedWorkbook again = qm::xls::OpenWorkbook(xls, c.password);
        ASSERT_TRUE(again.Book) << again.Reason;
        EXPECT_EQ(again.Book->GetOpenEncryption().FilePass.empty(), plain);
        EXPECT_TRUE(CellTexts(*again.Book) == cells);
        if (c.large) continue;

        for (const auto& [format, ext] :
             {std::pair{xlsFormatXLSX, "xlsx"}, std::pair{xlsFormatBIFF5, "xls"}, std::pair{xlsFormatCSV, "csv"},
              std::pair{xlsFormatHTML, "html"}, std::pair{xlsFormatRTF, "rtf"}}) {
            SCOPED_TRACE(ext);
            ASSERT_EQ(book.SaveAsFormat((dir.path() / (std::string("other.") + ext)).string(), format), xlsOk);
            EXPECT_EQ(NamesPassword(book.GetSaveLosses()), !plain);
        }
    }
}

} // namespace xls_decrypt_test
