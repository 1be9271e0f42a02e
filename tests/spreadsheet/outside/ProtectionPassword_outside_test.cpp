// The 16-bit sheet password verifier between us and LibreOffice, both ways: LibreOffice opens
// our protected sheets and tries the password (Basic in a private profile), and protects a sheet
// of ours that we read back. Latin passwords agree. For a Chinese one the two differ: we hash the
// password's GBK bytes; LibreOffice hashes its UTF-8 bytes, each taken as a signed char, so
// neither program accepts the other's "密码".
#include "spreadsheet/model/XLSSettings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Tries the passwords on our files, then protects plain.xls with them and saves as BIFF8.
const char* kBasic = R"(Sub Check(sDir As String)
  Dim a(0) As New com.sun.star.beans.PropertyValue
  a(0).Name = "Hidden" : a(0).Value = True
  Dim b(0) As New com.sun.star.beans.PropertyValue
  b(0).Name = "FilterName" : b(0).Value = "MS Excel 97"
  Dim names(1) As String, words(1) As String
  names(0) = "latin" : words(0) = "abc"
  names(1) = "cn" : words(1) = "密码"
  n = FreeFile
  Open sDir & "/lo.txt" For Output As #n
  For i = 0 To 1
    oDoc = StarDesktop.loadComponentFromURL(ConvertToURL(sDir & "/ours_" & names(i) & ".xls"), "_blank", 0, a())
    oSheet = oDoc.Sheets.getByIndex(0)
    On Error Resume Next
    oSheet.unprotect(words(i))
    On Error GoTo 0
    Print #n, names(i) & " " & oSheet.isProtected()
    oDoc.close(True)
    oDoc = StarDesktop.loadComponentFromURL(ConvertToURL(sDir & "/plain.xls"), "_blank", 0, a())
    oDoc.Sheets.getByIndex(0).protect(words(i))
    oDoc.storeToURL(ConvertToURL(sDir & "/lo_" & names(i) & ".xls"), b())
    oDoc.close(True)
  Next i
  Close #n
End Sub
)";

std::string XmlEscaped(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '"' ? "&quot;" : std::string(1, c);
    return out;
}

void SaveSheet(const std::filesystem::path& file, const char* password) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetCellValue(0, 0, 1.0);
    if (password) sh->Protection().Protect(password);
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk) << file;
}

} // namespace

TEST(ProtectionOutside, SheetPasswordVerifierWithLibreOffice) {
    QM_NEED_READERS(qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    SaveSheet(dir.path() / "plain.xls", nullptr);
    SaveSheet(dir.path() / "ours_latin.xls", "abc");
    SaveSheet(dir.path() / "ours_cn.xls", "密码");

    qmtest::PrepareLibreOfficeProfile(dir.path() / "profile");
    const std::string profile = "-env:UserInstallation=file://" + (dir.path() / "profile").string();
    qmtest::RunResult r = qmtest::Run({"soffice", profile, "--headless", "--terminate_after_init"}, 180);
    ASSERT_TRUE(r.ok()) << r.describe();
    dir.write("profile/user/basic/Standard/Module1.xba",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE script:module PUBLIC \"-//OpenOffice.org//DTD "
              "OfficeDocument 1.0//EN\" \"module.dtd\">\n<script:module "
              "xmlns:script=\"http://openoffice.org/2000/script\" script:name=\"Module1\" "
              "script:language=\"StarBasic\">" +
                  XmlEscaped(kBasic) + "</script:module>\n");
    dir.write("profile/user/basic/Standard/script.xlb",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE library:library PUBLIC \"-//OpenOffice.org//DTD "
              "OfficeDocument 1.0//EN\" \"library.dtd\">\n<library:library "
              "xmlns:library=\"http://openoffice.org/2000/library\" library:name=\"Standard\" "
              "library:readonly=\"false\" library:passwordprotected=\"false\">\n <library:element "
              "library:name=\"Module1\"/>\n</library:library>\n");
    r = qmtest::Run(
        {"soffice", profile, "--headless", "--invisible", "macro:///Standard.Module1.Check(\"" + dir.str() + "\")"},
        180);
    ASSERT_TRUE(r.ok()) << r.describe();
    const auto lines = qmtest::Lines(qmtest::TempDir::read(dir.path() / "lo.txt"));
    ASSERT_EQ(lines.size(), 2u) << r.describe();
    EXPECT_EQ(lines[0], "latin False"); // unprotected with our verifier of "abc"
    EXPECT_EQ(lines[1], "cn True");     // our GBK verifier of "密码" is not what it computes

    struct Case {
        const char* file;
        const char* password;
        uint16_t verifier;
        int unprotects;
    };
    const Case cases[] = {
        {"lo_latin.xls", "abc", XLSPasswordHash("abc"), 1},
        {"lo_cn.xls", "密码", 0xD911, 0}, // UTF-8 E5 AF 86 E7 A0 81, sign-extended
    };
    EXPECT_EQ(XLSPasswordHash("密码"), 0xC419); // GBK C3 DC C2 EB
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto wb = TXLSWorkbook::Create();
        ASSERT_EQ(wb->Open((dir.path() / c.file).string()), xlsOk);
        TXLSProtect& p = wb->GetWorksheets().GetItem(1)->Protection();
        ASSERT_TRUE(p.GetProtected());
        EXPECT_EQ(p.GetPasswordHash(), c.verifier);
        EXPECT_EQ(p.Unprotect(c.password, true), c.unprotects);
    }
}
