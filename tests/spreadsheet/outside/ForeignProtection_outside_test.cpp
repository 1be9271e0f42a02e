// Protection and a few parts of other programs' workbooks through our reader and writers: openpyxl's
// SHA-512 sheet and workbook hashes and protected ranges kept through .xlsx → .xlsx byte for byte
// (judged by the XML and by LibreOffice, which carries them on), the .xls save keeping the
// protection and naming the password it can't make; LibreOffice's .xls of a structure-protected
// workbook; texts of our own password-protected .xls; openpyxl's column groups; Gnumeric's .xls;
// the parts of an .xlsm no model value holds (macro project, custom XML, printer settings,
// document properties) carried through unchanged.
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSSettings.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSValidation.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/VbaFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace foreignprotection {

using qmtest::Reader;
namespace fs = std::filesystem;

// openpyxl writes the hashes (SHA-512 of the salt and the UTF-16 password, spun); the protected
// ranges, which it can't write, go into its sheet part after the sheet's protection.
const char* kMakeProtected = R"PY(
import sys, hashlib, base64, zipfile, shutil
from openpyxl import Workbook
from openpyxl.worksheet.protection import SheetProtection
from openpyxl.workbook.protection import WorkbookProtection
def b64(b): return base64.b64encode(b).decode()
def spun(pw, salt, spin):
    d = hashlib.sha512(salt + pw.encode("utf-16-le")).digest()
    for i in range(spin):
        d = hashlib.sha512(d + i.to_bytes(4, "little")).digest()
    return b64(d)
s1, s2, s3 = bytes(range(16)), bytes(range(16, 32)), bytes(range(32, 48))
wb = Workbook()
ws = wb.active
ws.title = "表"
ws["A1"] = 1
ws.protection = SheetProtection(sheet=True, objects=False, scenarios=False, formatCells=False,
    algorithmName="SHA-512", hashValue=spun("密码1", s1, 100000), saltValue=b64(s1), spinCount=100000)
old = wb.create_sheet("Old")
old.protection.sheet = True
old.protection.objects = True
old.protection.password = "abc"
wb.security = WorkbookProtection(lockStructure=True, lockWindows=False, workbookAlgorithmName="SHA-512",
    workbookHashValue=spun("簿", s2, 100000), workbookSaltValue=b64(s2), workbookSpinCount=100000)
tmp = sys.argv[1] + ".tmp"
wb.save(tmp)
ranges = ('<protectedRanges><protectedRange algorithmName="SHA-512" hashValue="%s" saltValue="%s" '
          'spinCount="100000" sqref="B2:C3 E5" name="可编辑"/><protectedRange password="CBEB" sqref="D1" '
          'name="Plain"/></protectedRanges>' % (spun("区", s3, 100000), b64(s3)))
zin, zout = zipfile.ZipFile(tmp), zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
for item in zin.infolist():
    data = zin.read(item.filename)
    if item.filename == "xl/worksheets/sheet1.xml":
        text = data.decode()
        end = text.index(">", text.index("<sheetProtection")) + 1
        data = (text[:end] + ranges + text[end:]).encode()
    zout.writestr(item, data)
zout.close()
)PY";

// The protection of a package, one line each: the workbook's, then each sheet's and its ranges,
// attributes sorted; "0" and absent are one (both say "not locked").
const char* kDumpProtection = R"PY(
import sys, zipfile, re
import xml.etree.ElementTree as ET
M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
z = zipfile.ZipFile(sys.argv[1])
# Sheet protection flags with the schema's defaults: each printed with its effective value.
FLAGS = dict(sheet=0, objects=0, scenarios=0, formatCells=1, formatColumns=1, formatRows=1, insertColumns=1,
             insertRows=1, insertHyperlinks=1, deleteColumns=1, deleteRows=1, selectLockedCells=0, sort=1,
             autoFilter=1, pivotTables=1, selectUnlockedCells=0)
def attrs(e, skip=()):
    out = dict(e.attrib)
    if e.tag == M + "sheetProtection":
        for k, d in FLAGS.items():
            out[k] = int(out.get(k, d) in ("1", "true", 1))
    return " ".join("%s=%s" % (k, v) for k, v in sorted(out.items()) if v not in ("0", "false") and k not in skip)
book = ET.fromstring(z.read("xl/workbook.xml"))
wp = book.find(M + "workbookProtection")
print("book", attrs(wp) if wp is not None else "-")
rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
target = {r.get("Id"): r.get("Target") for r in rels}
for s in book.find(M + "sheets"):
    t = target[s.get(R + "id")].lstrip("/")
    part = ET.fromstring(z.read(t if t.startswith("xl/") else "xl/" + t))
    sp = part.find(M + "sheetProtection")
    # LibreOffice writes the options it keeps as they were, also at their defaults.
    print("sheet", s.get("name"), attrs(sp, ("selectLockedCells", "selectUnlockedCells")) if sp is not None else "-")
    for pr in part.iter(M + "protectedRange"):
        print("range", attrs(pr))
)PY";

} // namespace foreignprotection

using namespace foreignprotection;

// Checks a package that openpyxl writes with SHA-512 sheet and workbook hashes and two protected
// ranges. The package goes through our .xlsx writer unchanged, and through our .xls writer with
// each missing piece named. The two outputs are then checked through our reader, through
// LibreOffice, and against near-miss passwords.
TEST(ForeignProtectionOutside, HashesAndRangesKeptThroughXlsxAndNamedByXls) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::LibreOffice, Reader::Xlrd);
    qmtest::TempDir dir;
    const fs::path foreign = dir.path() / "foreign.xlsx", ours = dir.path() / "ours.xlsx",
                   xls = dir.path() / "ours.xls", lo = dir.path() / "lo";
    // The script writes the package to the path it is given and a ".tmp" file beside it. Its
    // output is not used: only the file matters.
    qmtest::PythonOutput(kMakeProtected, {foreign.string()});
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(wb->Open(foreign.string()), xlsOk);
    // An .xlsx-to-.xlsx pass must keep every hash, salt, spin count and range, so any loss named
    // on load or on save fails the test.
    EXPECT_TRUE(wb->GetLoadLosses().empty()) << qmtest::Joined(wb->GetLoadLosses());
    ASSERT_EQ(wb->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk);
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << qmtest::Joined(wb->GetSaveLosses());

    // The source's own dump is the yardstick for our file. The hashValue guard makes sure openpyxl
    // really wrote a hash, since two dumps with no hash would also compare equal and prove
    // nothing.
    const std::string source = qmtest::PythonOutput(kDumpProtection, {foreign.string()});
    ASSERT_NE(source.find("hashValue="), std::string::npos) << source;
    // The dumps are compared after sorting attributes, with absent flags filled from the schema
    // defaults and "0" or "false" dropped. A writer may therefore leave out flags at their default
    // values or write them out, and this still holds.
    EXPECT_EQ(qmtest::PythonOutput(kDumpProtection, {ours.string()}), source);
    EXPECT_EQ(source.find("lockWindows"), std::string::npos) << source; // not added where the source had none
    // The attributes are sorted, so algorithmName comes first, then the defaulted flags autoFilter
    // and deleteColumns. No other attribute sorts between them, so this substring pins both the
    // algorithm and the flags that openpyxl left at their defaults.
    EXPECT_NE(source.find("sheet 表 algorithmName=SHA-512 autoFilter=1 deleteColumns=1"), std::string::npos) << source;

    // The passwords themselves: only the right one unprotects.
    IXLSWorksheet& first = *wb->GetWorksheets().GetItem(1);
    // "密码" is one character short of the "密码1" the hash was spun from. The call must return 0 and
    // leave the sheet protected, so the check runs against the kept hash and not against any
    // password.
    EXPECT_EQ(first.Protection().Unprotect("密码", true), 0);
    EXPECT_TRUE(first.Protection().GetProtected());
    // The workbook hash was made from "簿", so "簿2" must be refused as well.
    EXPECT_EQ(wb->Protection().Unprotect("簿2", true), 0);

    // .xls: the protection stays, the passwords it can't make and the ranges are named.
    auto again = TXLSWorkbook::Create();
    ASSERT_EQ(again->Open(ours.string()), xlsOk);
    ASSERT_EQ(again->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
    const std::vector<std::string> losses = again->GetSaveLosses();
    // The 2 allowed-edit ranges are the two protectedRange elements the script adds ("可编辑" over
    // B2:C3 E5, and "Plain" over D1). It is a count of ranges, not of areas, which would be 3.
    EXPECT_TRUE(qmtest::AnyLineHolds(losses, "工作表“表”的保护密码无法保存到 .xls 文件")) << qmtest::Joined(losses);
    EXPECT_TRUE(qmtest::AnyLineHolds(losses, "工作簿的保护密码无法保存到 .xls 文件")) << qmtest::Joined(losses);
    EXPECT_TRUE(qmtest::AnyLineHolds(losses, "工作表“表”中的 2 个允许编辑区域未保存")) << qmtest::Joined(losses);
    EXPECT_FALSE(qmtest::AnyLineHolds(losses, "Old")) << qmtest::Joined(losses); // its 16-bit password goes along

    // Reading the .xls back shows what the format kept once the SHA-512 passwords were dropped.
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(back->Open(xls.string()), xlsOk);
    EXPECT_TRUE(back->Protection().GetProtected());
    // The structure lock survives without its password. Windows stays off because the source wrote
    // lockWindows=False, and the dump earlier showed no such attribute.
    EXPECT_TRUE(back->Protection().Structure);
    EXPECT_FALSE(back->Protection().Windows);
    EXPECT_TRUE(back->GetWorksheets().GetItem(1)->Protection().GetProtected());
    // The source sheet set objects=False, and Old set objects=True. Both flags must come through
    // the .xls as they were.
    EXPECT_FALSE(back->GetWorksheets().GetItem(1)->Protection().Objects);
    // Old's short password hash is written to and read from the .xls. It must match the hash the
    // library computes from "abc" itself.
    EXPECT_EQ(back->GetWorksheets().GetItem(2)->Protection().GetPasswordHash(), XLSPasswordHash("abc"));
    EXPECT_TRUE(back->GetWorksheets().GetItem(2)->Protection().Objects);

    // LibreOffice opens both of ours with the sheets protected (it keeps no workbook protection of an
    // .xlsx, nor the hashes in its own .xlsx).
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({ours, xls}, "xlsx", lo);
    ASSERT_TRUE(r.ok()) << r.describe();
    for (const fs::path& file : {ours, xls}) {
        const std::string dump = qmtest::PythonOutput(kDumpProtection, {qmtest::Converted(file, lo, "xlsx").string()});
        // The trailing space needs attributes after the name. Together with the "-" check, it
        // rules out LibreOffice having opened the sheet unprotected.
        EXPECT_NE(dump.find("sheet 表 "), std::string::npos) << dump;
        EXPECT_EQ(dump.find("sheet 表 -"), std::string::npos) << dump;
        // In the sorted dump only Old's line has objects=1 right before a password attribute, so
        // this finds Old's short-hash protection carried on by LibreOffice.
        EXPECT_NE(dump.find("objects=1 password=cc1a"), std::string::npos) << dump;
    }
}

// LibreOffice encrypts the .xls of a structure-protected workbook under the format's published
// default password: such a file opens without a question, still protected.
TEST(ForeignProtectionOutside, LibreOfficesStructureProtectedXlsOpensWithoutAsking) {
    QM_NEED_READERS(Reader::LibreOffice, Reader::Olefile);
    qmtest::TempDir dir;
    // One sheet "表一" with the text 甲 in A1 and the number 2 in B1, and structure protection set on
    // the whole spreadsheet.
    const fs::path fods = dir.write("protected.fods",
                                    R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet table:structure-protected="true"><table:table table:name="表一"><table:table-row>
<table:table-cell office:value-type="string"><text:p>甲</text:p></table:table-cell>
<table:table-cell office:value-type="float" office:value="2"><text:p>2</text:p></table:table-cell>
</table:table-row></table:table></office:spreadsheet></office:body></office:document>
)");
    // The .xls is written into the temporary folder itself, under the .fods file's name.
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({fods}, "xls", dir.path());
    ASSERT_TRUE(r.ok()) << r.describe();
    const fs::path xls = qmtest::Converted(fods, dir.path(), "xls");
    // Encrypted indeed: FILEPASS right after the first BOF.
    const std::string ids = qmtest::PythonOutput(R"PY(
import sys, olefile, struct
d = olefile.OleFileIO(sys.argv[1]).openstream("Workbook").read()
n = struct.unpack_from("<H", d, 2)[0]
print("%04X" % struct.unpack_from("<H", d, 4 + n)[0])
)PY",
                                                 {xls.string()});
    // print adds the newline, hence "002F\n".
    ASSERT_EQ(ids, "002F\n");
    auto wb = TXLSWorkbook::Create();
    // No password is passed to Open, so success shows that the reader decrypts this file with no
    // input at all.
    ASSERT_EQ(wb->Open(xls.string()), xlsOk);
    EXPECT_EQ(wb->GetWorksheets().GetItem(1)->GetName(), "表一");
    // Cells are addressed from 0 while sheets are counted from 1: (0, 1) is B1, which holds 2.
    EXPECT_EQ(wb->GetWorksheets().GetItem(1)->GetCellValue(0, 1), XLSVariant(2.0));
    EXPECT_TRUE(wb->Protection().GetProtected());
    EXPECT_TRUE(wb->Protection().Structure);
}

// Our writer gives the texts of a password-protected workbook plain: they read back, and xlrd reads
// them too.
TEST(ForeignProtectionOutside, TextsOfOurPasswordProtectedXlsReadBack) {
    QM_NEED_READERS(Reader::Xlrd);
    qmtest::TempDir dir;
    const fs::path xls = dir.path() / "protected.xls";
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetCellValue(0, 0, 1.0);
    // One note in Chinese text and one in plain ASCII, at zero-based (1, 1) and (4, 2). These are
    // the tuples xlrd prints.
    sh->Comments().GetOrAdd(1, 1)->SetTextUtf8("受保护的批注");
    sh->Comments().GetOrAdd(4, 2)->SetTextUtf8("second note");
    wb->Protection().Protect("pw");
    ASSERT_EQ(wb->SaveAs(xls.string()), xlsOk);

    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(back->Open(xls.string()), xlsOk);
    // No load losses: every part our writer wrote for the protected file must be readable again.
    EXPECT_TRUE(back->GetLoadLosses().empty()) << qmtest::Joined(back->GetLoadLosses());
    EXPECT_EQ(back->Protection().GetPasswordHash(), XLSPasswordHash("pw"));
    TXLSComments& notes = back->GetWorksheets().GetItem(1)->Comments();
    ASSERT_NE(notes.Find(1, 1), nullptr);
    EXPECT_EQ(notes.Find(1, 1)->GetTextUtf8(), "受保护的批注");
    ASSERT_NE(notes.Find(4, 2), nullptr);
    EXPECT_EQ(notes.Find(4, 2)->GetTextUtf8(), "second note");
    // xlrd's note map is keyed by (row, column) from 0, and the script prints the keys in sorted
    // order. The expected text therefore lists B2 before C5.
    EXPECT_EQ(qmtest::PythonOutput(R"PY(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
for k in sorted(s.cell_note_map):
    print(k, s.cell_note_map[k].text)
)PY",
                                   {xls.string()}),
              "(1, 1) 受保护的批注\n(4, 2) second note\n");
}

// openpyxl's column and row groups keep their levels through .xlsx and on into .xls.
TEST(ForeignProtectionOutside, ColumnGroupLevelsKept) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::Xlrd);
    qmtest::TempDir dir;
    const fs::path foreign = dir.path() / "groups.xlsx", ours = dir.path() / "ours.xlsx", xls = dir.path() / "ours.xls";
    qmtest::PythonOutput(R"PY(
import sys
from openpyxl import Workbook
wb = Workbook()
ws = wb.active
ws["A1"] = 1
ws.column_dimensions.group("B", "C", outline_level=1)
ws.column_dimensions.group("E", "E", outline_level=2)
ws.row_dimensions.group(3, 4, outline_level=1)
wb.save(sys.argv[1])
)PY",
                         {foreign.string()});
    // The same loaded workbook is saved both ways, so the two outputs share one model.
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(wb->Open(foreign.string()), xlsOk);
    ASSERT_EQ(wb->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk);
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
    const char* levels = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(" ".join("%s%d" % (k, d.outline_level) for k, d in sorted(ws.column_dimensions.items()) if d.outline_level))
print(" ".join("%d:%d" % (k, d.outline_level) for k, d in sorted(ws.row_dimensions.items()) if d.outline_level))
)PY";
    const std::string source = qmtest::PythonOutput(levels, {foreign.string()});
    // openpyxl keeps the B–C group as a single column entry under its first letter, so it prints
    // as "B1" and not as "B1 C1". Rows 3 and 4, counted from 1, each carry level 1.
    EXPECT_EQ(source, "B1 E2\n3:1 4:1\n");
    // Our .xlsx must give the same column spans as openpyxl's, not one entry per column.
    EXPECT_EQ(qmtest::PythonOutput(levels, {ours.string()}), source);
    // xlrd counts columns and rows from 0. B, C and E become 1, 2 and 4, so the output reads "1:1
    // 2:1 4:2". Rows 3 and 4 become 2 and 3, so it reads "2:1 3:1".
    EXPECT_EQ(qmtest::PythonOutput(R"PY(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1], formatting_info=True).sheet_by_index(0)
print(" ".join("%d:%d" % (c, i.outline_level) for c, i in sorted(s.colinfo_map.items()) if i.outline_level))
print(" ".join("%d:%d" % (r, i.outline_level) for r, i in sorted(s.rowinfo_map.items()) if i.outline_level))
)PY",
                                   {xls.string()}),
              "1:1 2:1 4:2\n2:1 3:1\n");
}

// An absolute file link written with "\" goes to .xls with "/" between its folders, as readers
// need it, never as "%5C".
TEST(ForeignProtectionOutside, AbsoluteFileLinkWithBackslashes) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::Xlrd);
    qmtest::TempDir dir;
    const fs::path foreign = dir.path() / "link.xlsx", xls = dir.path() / "link.xls";
    qmtest::PythonOutput(R"PY(
import sys
from openpyxl import Workbook
wb = Workbook()
wb.active["A1"] = "报表"
wb.active["A1"].hyperlink = "file:///\\home\\user\\报表\\f.xlsx"
wb.save(sys.argv[1])
)PY",
                         {foreign.string()});
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(wb->Open(foreign.string()), xlsOk);
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
    // Every "\" becomes "/", and the Chinese folder name stays as written, not percent-encoded.
    EXPECT_EQ(qmtest::PythonOutput(R"PY(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print("\n".join(h.url_or_path for h in s.hyperlink_list))
)PY",
                                   {xls.string()}),
              "file:///home/user/报表/f.xlsx\n");
}

// Gnumeric's .xls of openpyxl's validations opens whole: a validation whose formula can't be read
// is left out and named, the others come in.
TEST(ForeignProtectionOutside, GnumericValidationsOpen) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::Ssconvert, Reader::Xlrd);
    qmtest::TempDir dir;
    const fs::path source = dir.path() / "dv.xlsx", xls = dir.path() / "dv.xls";
    qmtest::PythonOutput(R"PY(
import sys
from openpyxl import Workbook
from openpyxl.worksheet.datavalidation import DataValidation
wb = Workbook()
ws = wb.active
ws.title = "S"
lst = wb.create_sheet("List")
for i in range(5):
    lst.cell(row=i + 1, column=1, value="v%d" % i)
dvs = [DataValidation(type="list", formula1='"a,b,c"'),
       DataValidation(type="list", formula1="List!$A$1:$A$5"),
       DataValidation(type="whole", operator="between", formula1="1", formula2="10"),
       DataValidation(type="decimal", operator="greaterThan", formula1="0.5"),
       DataValidation(type="date", operator="greaterThan", formula1="DATE(2020,1,1)"),
       DataValidation(type="textLength", operator="lessThan", formula1="5"),
       DataValidation(type="custom", formula1="AND(ISNUMBER(A1),A1>0)"),
       DataValidation(type="custom", formula1="COUNTIF($A:$A,A1)=1"),
       DataValidation(type="time", operator="between", formula1="TIME(8,0,0)", formula2="TIME(17,0,0)")]
for i, dv in enumerate(dvs):
    ws.add_data_validation(dv)
    dv.add("B%d" % (i + 1))
wb.save(sys.argv[1])
)PY",
                         {source.string()});
    // ssconvert picks the .xls output from the target file's extension.
    const qmtest::RunResult r = qmtest::Run({"ssconvert", source.string(), xls.string()}, 120);
    ASSERT_TRUE(r.ok()) << r.describe();
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(wb->Open(xls.string()), xlsOk);
    // Validations are counted on the first sheet, "S", where all nine are placed.
    const int read = wb->GetWorksheets().GetItem(1)->Features().Validations().GetCount();
    const bool named = qmtest::AnyLineHolds(wb->GetLoadLosses(), "数据有效性的公式无法解读");
    // Read validations plus one named loss must reach 9. With 9 read, this passes. With 8 read and
    // the loss named, 8 + 1 = 9 passes. With 8 read and nothing named, 8 fails, so a validation
    // may be dropped only if the load says so.
    EXPECT_EQ(read + (named ? 1 : 0) >= 9, true) << read << "\n" << qmtest::Joined(wb->GetLoadLosses());
    // At most one validation may go missing, however it is named.
    EXPECT_GE(read, 8) << qmtest::Joined(wb->GetLoadLosses());
}

// openpyxl's sheet tab colours stay through .xlsx, and reach LibreOffice through our .xls.
TEST(ForeignProtectionOutside, TabColoursKept) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    const fs::path foreign = dir.path() / "tabs.xlsx", ours = dir.path() / "ours.xlsx", xls = dir.path() / "ours.xls",
                   lo = dir.path() / "lo";
    qmtest::PythonOutput(R"PY(
import sys
from openpyxl import Workbook
wb = Workbook()
wb.active.sheet_properties.tabColor = "FF0000"
wb.create_sheet("Plain")
wb.create_sheet("Blue").sheet_properties.tabColor = "0000FF"
wb.save(sys.argv[1])
)PY",
                         {foreign.string()});
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(wb->Open(foreign.string()), xlsOk);
    EXPECT_TRUE(wb->GetLoadLosses().empty()) << qmtest::Joined(wb->GetLoadLosses());
    ASSERT_EQ(wb->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk);
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({xls}, "xlsx", lo);
    ASSERT_TRUE(r.ok()) << r.describe();
    // Only the last six hex digits of each colour are printed. An alpha byte that one writer puts
    // in front and another writes differently does not matter, and a sheet with no colour prints
    // "-".
    const char* tabs = R"PY(
import sys, openpyxl
for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:
    c = ws.sheet_properties.tabColor
    print(ws.title, c.rgb[-6:] if c is not None and c.rgb else "-")
)PY";
    const std::string expected = "Sheet FF0000\nPlain -\nBlue 0000FF\n";
    EXPECT_EQ(qmtest::PythonOutput(tabs, {foreign.string()}), expected);
    EXPECT_EQ(qmtest::PythonOutput(tabs, {ours.string()}), expected);
    EXPECT_EQ(qmtest::PythonOutput(tabs, {qmtest::Converted(xls, lo, "xlsx").string()}), expected);
}

// openpyxl's workbook made an .xlsm: a macro project, a custom XML part with its properties,
// printer settings named by the first sheet's page setup, the user's own document property, and
// the title and author openpyxl writes.
const char* kMakeMacroBook = R"PY(
import sys, zipfile
from openpyxl import Workbook
wb = Workbook()
ws = wb.active
ws.title = "表"
ws["A1"] = 1
ws.page_setup.orientation = "landscape"
wb.create_sheet("Second")["B2"] = "乙"
wb.properties.title = "季度报表"
wb.properties.creator = "张三"
wb.properties.keywords = "票据"
tmp = sys.argv[1] + ".tmp"
wb.save(tmp)
off = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
def rel(i, t, target): return '<Relationship Id="%s" Type="%s" Target="%s"/>' % (i, t, target)
def rels(*items):
    return ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
            'package/2006/relationships">' + "".join(items) + "</Relationships>")
added = {
    "xl/vbaProject.bin": open(sys.argv[2], "rb").read(),
    "xl/printerSettings/printerSettings1.bin": bytes(range(256)) * 3,
    "xl/worksheets/_rels/sheet1.xml.rels": rels(rel("rIdP", off + "printerSettings",
                                                    "../printerSettings/printerSettings1.bin")),
    "customXml/item1.xml": '<?xml version="1.0" encoding="UTF-8"?><票据 编号="7">数据</票据>',
    "customXml/itemProps1.xml": '<?xml version="1.0" encoding="UTF-8"?><ds:datastoreItem '
        'ds:itemID="{6E3B2A1C-0000-4000-8000-000000000001}" '
        'xmlns:ds="http://schemas.openxmlformats.org/officeDocument/2006/customXml"><ds:schemaRefs/></ds:datastoreItem>',
    "customXml/_rels/item1.xml.rels": rels(rel("rId1", off + "customXmlProps", "itemProps1.xml")),
    "docProps/custom.xml": '<?xml version="1.0" encoding="UTF-8"?><Properties '
        'xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" '
        'xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"><property '
        'fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="部门"><vt:lpwstr>财务部</vt:lpwstr>'
        '</property></Properties>',
}
zin, zout = zipfile.ZipFile(tmp), zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
for item in zin.infolist():
    data = zin.read(item.filename).decode()
    if item.filename == "[Content_Types].xml":
        data = data.replace("spreadsheetml.sheet.main+xml", "PLACEHOLDER").replace(
            "application/vnd.openxmlformats-officedocument.PLACEHOLDER",
            "application/vnd.ms-excel.sheet.macroEnabled.main+xml")
        data = data.replace("</Types>",
            '<Override PartName="/xl/vbaProject.bin" ContentType="application/vnd.ms-office.vbaProject"/>'
            '<Override PartName="/xl/printerSettings/printerSettings1.bin" ContentType="application/'
            'vnd.openxmlformats-officedocument.spreadsheetml.printerSettings"/>'
            '<Override PartName="/customXml/itemProps1.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.customXmlProperties+xml"/>'
            '<Override PartName="/docProps/custom.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.custom-properties+xml"/></Types>')
    elif item.filename == "xl/_rels/workbook.xml.rels":
        data = data.replace("</Relationships>", rel("rIdV", "http://schemas.microsoft.com/office/2006/relationships/"
            "vbaProject", "vbaProject.bin") + rel("rIdC", off + "customXml", "../customXml/item1.xml") +
            "</Relationships>")
    elif item.filename == "_rels/.rels":
        data = data.replace("</Relationships>", rel("rIdU", off + "custom-properties", "docProps/custom.xml") +
            "</Relationships>")
    elif item.filename == "xl/worksheets/sheet1.xml":
        if "xmlns:r=" not in data:
            data = data.replace("<worksheet ", '<worksheet xmlns:r="%s" ' % off[:-1], 1)
        data = data.replace('<pageSetup orientation="landscape"', '<pageSetup orientation="landscape" r:id="rIdP"')
        assert 'r:id="rIdP"' in data, data
    zout.writestr(item, data.encode())
for name, data in added.items():
    zout.writestr(name, data)
zout.close()
)PY";

// Each kept part of a package as its relationships reach it, one line each: the macro project
// (as openpyxl keeps it), the custom XML part and its properties, the printer settings of the
// first sheet, the document properties; then the main content type.
const char* kDumpKeptParts = R"PY(
import sys, zipfile, hashlib, posixpath
import xml.etree.ElementTree as ET
from openpyxl import load_workbook
path = sys.argv[1]
z = zipfile.ZipFile(path)
def h(b): return hashlib.sha1(b).hexdigest()[:12]
def rels(part):
    d, f = posixpath.split(part)
    name = posixpath.join(d, "_rels", f + ".rels")
    if name not in z.namelist(): return []
    return [(r.get("Type").rsplit("/", 1)[1], posixpath.normpath(posixpath.join(d, r.get("Target"))).lstrip("/"))
            for r in ET.fromstring(z.read(name))]
def target(part, kind):
    return [t for k, t in rels(part) if k == kind]
wb = load_workbook(path, keep_vba=path.endswith(".xlsm"))
if path.endswith(".xlsm"):
    print("vba", h(wb.vba_archive.read("xl/vbaProject.bin")))
print("vba part", [h(z.read(t)) for t in target("xl/workbook.xml", "vbaProject")])
for item in target("xl/workbook.xml", "customXml"):
    print("customXml", h(z.read(item)), [h(z.read(t)) for t in target(item, "customXmlProps")])
sheet = target("xl/workbook.xml", "worksheet")[0]
M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
ps = ET.fromstring(z.read(sheet)).find(M + "pageSetup")
ids = dict((r.get("Id"), r.get("Target")) for r in ET.fromstring(z.read(posixpath.join(
    posixpath.dirname(sheet), "_rels", posixpath.basename(sheet) + ".rels")))) if rels(sheet) else {}
printer = ids.get(ps.get(R + "id")) if ps is not None else None
print("printer", ps.get("orientation"), h(z.read(posixpath.normpath(posixpath.join(posixpath.dirname(sheet), printer))))
      if printer else "-")
print("properties", wb.properties.title, wb.properties.creator, wb.properties.keywords)
print("custom", [h(z.read(t)) for k, t in rels("") if k == "custom-properties"])
types = ET.fromstring(z.read("[Content_Types].xml"))
print("main", [o.get("ContentType") for o in types if o.get("PartName") == "/xl/workbook.xml"])
print("cells", wb["表"]["A1"].value, wb["Second"]["B2"].value)
)PY";

// An .xlsm that openpyxl writes and the script extends with parts that no model value holds must
// come out of our .xlsm writer with those parts byte for byte. Saved as .xlsx it may only lose the
// macros, and the .xls save names all of them.
TEST(ForeignProtectionOutside, XlsmPartsCarriedThroughUnchanged) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    const fs::path vba = dir.path() / "vbaProject.bin", foreign = dir.path() / "foreign.xlsm",
                   ours = dir.path() / "ours.xlsm", plain = dir.path() / "ours.xlsx", xls = dir.path() / "ours.xls",
                   lo = dir.path() / "lo";
    // The fixture's macro project is written to a file, and the script reads it as its second
    // argument.
    std::ofstream(vba, std::ios::binary) << qmtest::VbaProjectBin();
    qmtest::PythonOutput(kMakeMacroBook, {foreign.string(), vba.string()});
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(wb->Open(foreign.string()), xlsOk);
    EXPECT_TRUE(wb->GetLoadLosses().empty()) << qmtest::Joined(wb->GetLoadLosses());
    // The .xlsm extension picks the macro-enabled writer. On failure the last save error is shown.
    ASSERT_EQ(wb->SaveAs(ours.string()), xlsOk) << wb->GetLastSaveError();
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << qmtest::Joined(wb->GetSaveLosses());

    const std::string source = qmtest::PythonOutput(kDumpKeptParts, {foreign.string()});
    // These guards make sure the script really built every part. Otherwise two dumps with the
    // parts missing would compare equal below.
    ASSERT_NE(source.find("properties 季度报表 张三 票据\n"), std::string::npos) << source;
    ASSERT_NE(source.find("macroEnabled"), std::string::npos) << source;
    for (const char* part : {"printer landscape ", "vba part ['", "customXml ", "custom ['"})
        ASSERT_NE(source.find(part), std::string::npos) << part << "\n" << source;
    // Each part is compared by a hash of its bytes, so the macro project, the custom XML and its
    // properties, the printer settings and the custom properties must all be copied unchanged. The
    // workbook must also keep its macro-enabled content type.
    EXPECT_EQ(qmtest::PythonOutput(kDumpKeptParts, {ours.string()}), source);

    // Saved as .xlsx the macros are left out, and said so; the rest stays.
    ASSERT_EQ(wb->SaveAs(plain.string()), xlsOk);
    // Exactly one loss line, the one for the macro project. The printer settings, custom XML and
    // properties must not be named, since .xlsx keeps them.
    EXPECT_EQ(qmtest::Joined(wb->GetSaveLosses()),
              "工作簿中的宏（VBA 工程）未保存（.xlsx 文件不能保存宏，请另存为 .xlsm 文件）\n");
    // The expected .xlsx dump starts from the source's. The dump prints its first "vba" line only
    // for .xlsm paths, so that line goes. The vba part list becomes empty, and the main content
    // type becomes the plain sheet type. Every other line must stay as it was.
    std::string expected = source;
    expected.erase(0, expected.find('\n') + 1); // no macro project for openpyxl to keep
    const size_t vbaLine = expected.find("vba part [");
    expected.replace(vbaLine, expected.find('\n', vbaLine) - vbaLine, "vba part []");
    const size_t mainLine = expected.find("main [");
    expected.replace(mainLine, expected.find('\n', mainLine) - mainLine,
                     "main ['application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml']");
    EXPECT_EQ(qmtest::PythonOutput(kDumpKeptParts, {plain.string()}), expected);

    // .xls holds none of them: each named.
    ASSERT_EQ(wb->SaveAs(xls.string()), xlsOk);
    EXPECT_TRUE(qmtest::AnyLineHolds(wb->GetSaveLosses(),
                                     "文件中的宏（VBA 工程）、自定义 XML 部件、打印机设置、文档属性（作者、"
                                     "标题等）未保存到 .xls 文件"))
        << qmtest::Joined(wb->GetSaveLosses());

    // LibreOffice opens our .xlsm, and carries the document's properties on.
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({ours}, "xlsx", lo);
    ASSERT_TRUE(r.ok()) << r.describe();
    const std::string converted = qmtest::PythonOutput(R"PY(
import sys, zipfile
from openpyxl import load_workbook
wb = load_workbook(sys.argv[1])
print(wb.properties.title, wb.properties.creator, wb["表"]["A1"].value, wb["Second"]["B2"].value)
print("部门" in zipfile.ZipFile(sys.argv[1]).read("docProps/custom.xml").decode())
)PY",
                                                       {qmtest::Converted(ours, lo, "xlsx").string()});
    // The second line is Python's True from the membership test on the custom properties part.
    EXPECT_EQ(converted, "季度报表 张三 1 乙\nTrue\n");
}

// openpyxl's tables: one with a totals row, a style and a filter, one plain.
const char* kMakeTables = R"PY(
import sys
from openpyxl import Workbook
from openpyxl.worksheet.table import Table, TableStyleInfo, TableColumn
from openpyxl.worksheet.filters import AutoFilter
wb = Workbook()
ws = wb.active
ws.title = "数据"
for row in [["名称", "数量", "金额"], ["甲", 1, 2.5], ["乙", 3, 4.5], ["合计", 4, 7]]:
    ws.append(row)
ws["E1"], ws["F1"], ws["E2"], ws["F2"], ws["E3"], ws["F3"] = "键", "值", "a", 1, "b", 2
sales = Table(displayName="销售表", ref="A1:C4", totalsRowCount=1)
sales.tableColumns = [TableColumn(id=1, name="名称", totalsRowLabel="合计"),
                      TableColumn(id=2, name="数量", totalsRowFunction="sum"),
                      TableColumn(id=3, name="金额", totalsRowFunction="average")]
sales.autoFilter = AutoFilter(ref="A1:C3")
sales.tableStyleInfo = TableStyleInfo(name="TableStyleMedium9", showFirstColumn=True, showRowStripes=True)
ws.add_table(sales)
ws.add_table(Table(displayName="Plain", ref="E1:F3"))
wb.save(sys.argv[1])
)PY";

// The dump lists tables by name. For each it gives the display name, ref, header and totals row
// counts, filter ref, columns with their totals functions and labels, and style flags. It ends
// with the cells A2, C4 and F3. bool() makes an absent style flag equal to an explicit false.
const char* kDumpTables = R"PY(
import sys
from openpyxl import load_workbook
ws = load_workbook(sys.argv[1])["数据"]
for name in sorted(ws.tables):
    t = ws.tables[name]
    s = t.tableStyleInfo
    print(t.name, t.displayName, t.ref, t.headerRowCount, t.totalsRowCount, t.autoFilter.ref if t.autoFilter else "-",
          [(c.name, c.totalsRowFunction, c.totalsRowLabel) for c in t.tableColumns],
          # an absent flag is off, as the schema says
          (s.name, bool(s.showFirstColumn), bool(s.showLastColumn), bool(s.showRowStripes),
           bool(s.showColumnStripes)) if s else "-")
print(ws["A2"].value, ws["C4"].value, ws["F3"].value)
)PY";

// Tables stay tables through .xlsx, as openpyxl and LibreOffice read them; the .xls keeps their
// data and names the loss.
TEST(ForeignProtectionOutside, TablesKeptThroughXlsxAndNamedByXls) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    const fs::path foreign = dir.path() / "tables.xlsx", ours = dir.path() / "ours.xlsx", xls = dir.path() / "ours.xls",
                   lo = dir.path() / "lo";
    qmtest::PythonOutput(kMakeTables, {foreign.string()});
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(wb->Open(foreign.string()), xlsOk);
    EXPECT_TRUE(wb->GetLoadLosses().empty()) << qmtest::Joined(wb->GetLoadLosses());
    ASSERT_EQ(wb->SaveAs(ours.string()), xlsOk);
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << qmtest::Joined(wb->GetSaveLosses());
    const std::string source = qmtest::PythonOutput(kDumpTables, {foreign.string()});
    // The table's name equals its display name, with one header row, one totals row, and a filter
    // over A1:C3 that leaves out the totals row at row 4.
    ASSERT_NE(source.find("销售表 销售表 A1:C4 1 1 A1:C3"), std::string::npos) << source;
    ASSERT_NE(source.find("Plain Plain E1:F3"), std::string::npos) << source;
    // Our .xlsx must reproduce the whole dump, including the totals functions, the label and each
    // style flag.
    EXPECT_EQ(qmtest::PythonOutput(kDumpTables, {ours.string()}), source);

    ASSERT_EQ(wb->SaveAs(xls.string()), xlsOk);
    // The count 2 covers both tables, the styled one and the plain one.
    EXPECT_TRUE(qmtest::AnyLineHolds(wb->GetSaveLosses(),
                                     "工作表“数据”中的 2 个表格（列表）未保存到 .xls 文件（只保存了其中的数据）"))
        << qmtest::Joined(wb->GetSaveLosses());

    // LibreOffice reads ours as tables and writes them back as tables.
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({ours}, "xlsx", lo);
    ASSERT_TRUE(r.ok()) << r.describe();
    const std::string converted = qmtest::PythonOutput(kDumpTables, {qmtest::Converted(ours, lo, "xlsx").string()});
    // Only the leading fields are checked here, with a trailing space after the ref, so
    // LibreOffice may write its own style flags and columns.
    EXPECT_NE(converted.find("销售表 销售表 A1:C4 "), std::string::npos) << converted;
    EXPECT_NE(converted.find("Plain Plain E1:F3 "), std::string::npos) << converted;
    // The cells A2, C4 and F3 hold 甲, 7 and 2. The data, including the totals row's stored value,
    // comes through LibreOffice.
    EXPECT_NE(converted.find("甲 7 2"), std::string::npos) << converted;
}
