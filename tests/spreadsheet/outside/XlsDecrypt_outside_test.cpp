// Protected .xls files made by LibreOffice (RC4) and by make_crypt.py (RC4 CryptoAPI, XOR; see
// tests/spreadsheet/data/xlscrypt): every record body we decrypt equals msoffcrypto-tool's
// decryption, whose cells xlrd reads as those of the plain workbook.
#include "spreadsheet/formats/biff/XLSDecrypt.h"

#include "spreadsheet/Spreadsheet.h"
#include "spreadsheet/formats/cfb/CompoundFile.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xls_decrypt_outside_test {

namespace {

using qmtest::Reader;

struct Record {
    uint16_t id = 0;
    std::vector<uint8_t> body;
};

// msoffcrypto-tool decrypts the file; its workbook stream is written to argv[4]; xlrd must read
// the decrypted file's sheets and cells as those of the plain workbook.
const char* kDecryptScript = R"PY(
import sys, msoffcrypto, olefile, xlrd
src, password, plain, out_stream, out_file = sys.argv[1:6]
with open(src, "rb") as f:
    of = msoffcrypto.OfficeFile(f)
    of.load_key(password=password)
    with open(out_file, "wb") as o:
        of.decrypt(o)
with olefile.OleFileIO(out_file) as ole:
    open(out_stream, "wb").write(ole.openstream("Workbook").read())
def cells(p):
    b = xlrd.open_workbook(p)
    return [(s.name, [s.row_values(r) for r in range(s.nrows)]) for s in b.sheets()]
assert cells(out_file) == cells(plain), "cells differ"
print("ok")
)PY";

std::vector<Record> Parse(const std::vector<uint8_t>& s) {
    std::vector<Record> out;
    size_t p = 0;
    while (p + 4 <= s.size()) {
        Record r;
        r.id = uint16_t(s[p] | s[p + 1] << 8);
        const size_t n = size_t(s[p + 2] | s[p + 3] << 8);
        r.body.assign(s.begin() + long(p + 4), s.begin() + long(std::min(s.size(), p + 4 + n)));
        out.push_back(std::move(r));
        p += 4 + n;
    }
    return out;
}

// Our reading, in the workbook reader's order: FILEPASS is set up after the next record was read.
std::vector<Record> ReadOurs(const std::filesystem::path& file, std::u16string password, int& setup) {
    std::vector<Record> out;
    TXLSReadStream rs(std::move(password));
    setup = 0;
    if (rs.Open(file) != 1) return out;
    std::unique_ptr<TXLSBlob> filePass;
    uint16_t id, len;
    while (rs.ReadHeader(id, len) == 1) {
        std::unique_ptr<TXLSBlob> body;
        if (rs.ReadBody(len, body) != 1) break;
        out.push_back({id, body ? body->Data() : std::vector<uint8_t>()});
        if (filePass) {
            setup = rs.SetupDecryption(*filePass);
            filePass.reset();
            if (setup != 1) break;
        }
        if (id == 0x002F) filePass = std::move(body);
    }
    return out;
}

std::filesystem::path Fixture(const char* name) { return qmtest::DataFile("xlscrypt") / name; }

std::vector<uint8_t> WorkbookStream(const std::filesystem::path& file) {
    qm::CompoundFile cf;
    if (!cf.loadFile(file)) return {};
    const qm::CompoundEntry* s = cf.root().openStream(u"Workbook");
    return s ? s->data() : std::vector<uint8_t>();
}

} // namespace

TEST(XlsDecryptOutside, RecordsEqualMsoffcryptoDecryption) {
    QM_NEED_READERS(Reader::Python, Reader::Olefile, Reader::Xlrd, Reader::Msoffcrypto);
    qmtest::TempDir dir;
    const struct {
        const char* file;
        const char* password; // for msoffcrypto
        std::u16string ours;  // for us: the default password is not given
    } cases[] = {
        {"lo_rc4.xls", "secret", u"secret"},
        {"lo_default.xls", "AmberQuillstone", u""},
        {"cryptoapi40.xls", "secret", u"secret"},
        {"cryptoapi128.xls", "secret", u"secret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto stream = dir.path() / (std::string(c.file) + ".stream");
        const auto decrypted = dir.path() / (std::string(c.file) + ".plain.xls");
        auto r = qmtest::RunPython(kDecryptScript, {Fixture(c.file).string(), c.password, Fixture("plain.xls").string(),
                                                    stream.string(), decrypted.string()});
        ASSERT_TRUE(r.ok()) << r.describe();
        const std::string theirBytes = qmtest::TempDir::read(stream);
        const auto theirs = Parse(std::vector<uint8_t>(theirBytes.begin(), theirBytes.end()));
        int setup = 0;
        const auto ours = ReadOurs(Fixture(c.file), c.ours, setup);
        EXPECT_EQ(setup, 1);
        ASSERT_EQ(ours.size(), theirs.size());
        size_t filePasses = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            if (ours[i].id == 0x002F) { // msoffcrypto blanks FILEPASS out
                ++filePasses;
                EXPECT_EQ(theirs[i].id, 0);
                continue;
            }
            ASSERT_EQ(ours[i].id, theirs[i].id) << "record " << i;
            ASSERT_EQ(ours[i].body, theirs[i].body) << "record " << i << " id " << ours[i].id;
        }
        EXPECT_EQ(filePasses, 1u);
    }
}

// The XOR file has no outside decrypter here (LibreOffice confirmed it when it was made): its
// records after FILEPASS and the filler equal plain.xls's records after WRITEACCESS, which keep
// their stream positions. The CryptoAPI files are checked the same way.
TEST(XlsDecryptOutside, XorAndCryptoApiRecordsEqualThePlainWorkbook) {
    // Up to the last EOF: the writer of plain.xls padded the stream with zeros after it.
    auto upToLastEof = [](std::vector<Record> v) {
        while (!v.empty() && v.back().id != 0x000A) v.pop_back();
        return v;
    };
    const auto plain = upToLastEof(Parse(WorkbookStream(Fixture("plain.xls"))));
    ASSERT_FALSE(plain.empty());
    auto after = [](const std::vector<Record>& v, uint16_t id) {
        size_t i = 0;
        while (i < v.size() && v[i].id != id) ++i;
        return i + 1;
    };
    const size_t from = after(plain, 0x005C); // WRITEACCESS
    for (const char* f : {"xor.xls", "cryptoapi40.xls", "cryptoapi128.xls"}) {
        SCOPED_TRACE(f);
        int setup = 0;
        const auto ours = upToLastEof(ReadOurs(Fixture(f), u"secret", setup));
        ASSERT_EQ(setup, 1);
        // BOF FILEPASS [filler] INTERFACEHDR MMS INTERFACEEND, then as in plain.xls.
        const size_t at = after(ours, 0x00E2);
        ASSERT_EQ(ours.size() - at, plain.size() - from);
        for (size_t i = 0; i < plain.size() - from; ++i) {
            ASSERT_EQ(ours[at + i].id, plain[from + i].id) << i;
            ASSERT_EQ(ours[at + i].body, plain[from + i].body) << "record " << i << " id " << ours[at + i].id;
        }
    }
}

namespace {

// argv: pairs of (encrypted file, password, our plain save of the same workbook). Each encrypted
// file must be refused by xlrd as encrypted, decrypt with msoffcrypto-tool, and then hold the
// plain save's sheets and cells.
const char* kReadEncryptedScript = R"PY(
import sys, msoffcrypto, xlrd
def cells(p):
    b = xlrd.open_workbook(p)
    return [(s.name, [s.row_values(r) for r in range(s.nrows)]) for s in b.sheets()]
a = sys.argv[1:]
for i in range(0, len(a), 3):
    enc, password, plain = a[i:i + 3]
    try:
        xlrd.open_workbook(enc)
        raise SystemExit(enc + ": xlrd reads it without a password")
    except xlrd.XLRDError as e:
        assert "encrypted" in str(e).lower(), (enc, str(e))
    with open(enc, "rb") as f:
        of = msoffcrypto.OfficeFile(f)
        of.load_key(password=password)
        with open(enc + ".out.xls", "wb") as o:
            of.decrypt(o)
    assert cells(enc + ".out.xls") == cells(plain), enc + ": cells differ"
    print("ok", enc)
)PY";

// LibreOffice opens each encrypted file with its password and saves it plain (Basic in a private
// profile): names(i) is read from enc_<name>.xls and written to lo_<name>.xls.
const char* kReopenBasic = R"(Sub Reopen(sDir As String)
  Dim names(1) As String
  names(0) = "rc4" : names(1) = "xor"
  Dim a(1) As New com.sun.star.beans.PropertyValue
  a(0).Name = "Hidden" : a(0).Value = True
  a(1).Name = "Password" : a(1).Value = "secret"
  Dim b(0) As New com.sun.star.beans.PropertyValue
  b(0).Name = "FilterName" : b(0).Value = "MS Excel 97"
  For i = 0 To 1
    oDoc = StarDesktop.loadComponentFromURL(ConvertToURL(sDir & "/enc_" & names(i) & ".xls"), "_blank", 0, a())
    oDoc.storeToURL(ConvertToURL(sDir & "/lo_" & names(i) & ".xls"), b())
    oDoc.close(True)
  Next i
End Sub
)";

std::string XmlText(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '"' ? "&quot;" : std::string(1, c);
    return out;
}

} // namespace

// An .xls opened with its password and saved as .xls is encrypted again with it, in the method it
// was read with: msoffcrypto-tool decrypts the RC4 and CryptoAPI saves and LibreOffice opens the
// RC4 and XOR saves with the password, each to the cells of our plain save of the same workbook
// (a sheet of 90,000 numbers added to two of them spans many key blocks).
TEST(XlsDecryptOutside, AnXlsOpenedWithItsPasswordIsSavedEncryptedWithIt) {
    QM_NEED_READERS(Reader::Python, Reader::Xlrd, Reader::Msoffcrypto, Reader::LibreOffice);
    qmtest::TempDir dir;
    const struct {
        const char* file;
        const char* name;
        const char* password; // as we open it
        const char* theirs;   // as the outside readers are given it
        bool large;
    } cases[] = {
        {"lo_rc4.xls", "rc4", "secret", "secret", true},
        {"lo_default.xls", "default", "", "AmberQuillstone", false},
        {"cryptoapi40.xls", "api40", "secret", "secret", false},
        {"cryptoapi128.xls", "api128", "secret", "secret", false},
        {"xor.xls", "xor", "secret", "secret", true},
    };
    std::vector<std::string> msoffcrypto;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        qm::xls::OpenedWorkbook opened = qm::xls::OpenWorkbook(Fixture(c.file).string(), c.password);
        ASSERT_TRUE(opened.Book) << opened.Reason;
        TXLSWorkbook& book = *opened.Book;
        if (c.large) {
            const std::shared_ptr<IXLSWorksheet> s = book.GetWorksheets().Add();
            for (int32_t r = 0; r < 30000; ++r)
                for (int32_t col = 0; col < 3; ++col) s->SetCellValue(r, col, r * 1.000001 + col);
        }
        const std::string enc = (dir.path() / ("enc_" + std::string(c.name) + ".xls")).string();
        const std::string plain = (dir.path() / ("plain_" + std::string(c.name) + ".xls")).string();
        const qm::xls::SavedWorkbook saved = qm::xls::SaveWorkbook(book, enc, false);
        ASSERT_TRUE(saved.Ok) << saved.Error;
        EXPECT_FALSE(qmtest::AnyLineHolds(saved.Losses, "打开密码")) << qmtest::Joined(saved.Losses);
        book.SetOpenEncryption({});
        ASSERT_TRUE(qm::xls::SaveWorkbook(book, plain, false).Ok);
        if (std::string(c.name) != "xor") msoffcrypto.insert(msoffcrypto.end(), {enc, c.theirs, plain});
    }
    const qmtest::RunResult py = qmtest::RunPython(kReadEncryptedScript, msoffcrypto);
    EXPECT_TRUE(py.ok()) << py.describe();

    qmtest::PrepareLibreOfficeProfile(dir.path() / "profile");
    const std::string profile = "-env:UserInstallation=file://" + (dir.path() / "profile").string();
    qmtest::RunResult r = qmtest::Run({"soffice", profile, "--headless", "--terminate_after_init"}, 180);
    ASSERT_TRUE(r.ok()) << r.describe();
    dir.write("profile/user/basic/Standard/Module1.xba",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE script:module PUBLIC \"-//OpenOffice.org//DTD "
              "OfficeDocument 1.0//EN\" \"module.dtd\">\n<script:module "
              "xmlns:script=\"http://openoffice.org/2000/script\" script:name=\"Module1\" "
              "script:language=\"StarBasic\">" +
                  XmlText(kReopenBasic) + "</script:module>\n");
    dir.write("profile/user/basic/Standard/script.xlb",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE library:library PUBLIC \"-//OpenOffice.org//DTD "
              "OfficeDocument 1.0//EN\" \"library.dtd\">\n<library:library "
              "xmlns:library=\"http://openoffice.org/2000/library\" library:name=\"Standard\" "
              "library:readonly=\"false\" library:passwordprotected=\"false\">\n <library:element "
              "library:name=\"Module1\"/>\n</library:library>\n");
    r = qmtest::Run(
        {"soffice", profile, "--headless", "--invisible", "macro:///Standard.Module1.Reopen(\"" + dir.str() + "\")"},
        180);
    ASSERT_TRUE(r.ok()) << r.describe();
    const qmtest::RunResult same = qmtest::RunPython(R"PY(
import sys, xlrd
def cells(p):
    b = xlrd.open_workbook(p)
    return [(s.name, [s.row_values(r) for r in range(s.nrows)]) for s in b.sheets()]
d = sys.argv[1]
for n in ("rc4", "xor"):
    assert cells(d + "/lo_" + n + ".xls") == cells(d + "/plain_" + n + ".xls"), n
print("ok")
)PY",
                                                     {dir.str()});
    EXPECT_TRUE(same.ok()) << same.describe();
}

} // namespace xls_decrypt_outside_test
