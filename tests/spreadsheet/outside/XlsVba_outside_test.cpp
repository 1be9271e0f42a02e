// A workbook with a VBA project, read and saved again: olefile sees "_VBA_PROJECT_CUR" and "Ctls"
// byte for byte as they were, and xlrd still reads the saved workbook.
#include "spreadsheet/formats/biff/XLSRecordStream.h"
#include "spreadsheet/formats/vba/XLSVbaParts.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/VbaFixture.h"

#include <gtest/gtest.h>

namespace {

using qmtest::Reader;

// "path md5" of every stream of the project storage and of "Ctls", and the storages' CLSIDs.
const char* kVbaListScript = R"PY(
import sys, hashlib, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
out = []
for e in ole.listdir(streams=True, storages=True):
    if e[0] not in ("_VBA_PROJECT_CUR", "Ctls"):
        continue
    path = "/".join(e)
    if ole.get_type(e) == olefile.STGTY_STREAM:
        out.append("S %s %s" % (path, hashlib.md5(ole.openstream(e).read()).hexdigest()))
    else:
        out.append("D %s %s" % (path, ole.getclsid(e)))
print("\n".join(sorted(out)))
if len(sys.argv) > 2:
    import xlrd
    print("cells", xlrd.open_workbook(sys.argv[1]).sheet_by_index(0).row_values(0))
)PY";

} // namespace

TEST(XlsVbaOutside, ProjectStorageUnchangedAfterLoadAndSave) {
    QM_NEED_READERS(Reader::Python, Reader::Olefile, Reader::Xlrd);
    qmtest::TempDir dir;
    // The file to read: a workbook saved by us, with the project added to its compound file.
    auto made = TXLSWorkbook::Create();
    made->GetWorksheets().Add()->SetCellValue(0, 0, std::string("宏"));
    const auto plain = dir.path() / "plain.xls";
    ASSERT_EQ(made->SaveAs(plain.string()), xlsOk) << made->GetLastSaveError();
    qm::CompoundFile cf;
    ASSERT_TRUE(cf.loadFile(plain));
    qmtest::AddVbaProject(cf);
    const auto in = dir.path() / "in.xls";
    ASSERT_TRUE(cf.saveToFile(in));

    TXLSReadStream rs;
    ASSERT_EQ(rs.Open(in), 1);
    ASSERT_NE(rs.GetStorage(), nullptr);
    auto wb = TXLSWorkbook::Create();
    wb->GetWorksheets().Add()->SetCellValue(0, 0, std::string("宏"));
    ASSERT_EQ(qm::xls::KeepVbaParts(*rs.GetStorage(), *wb, 0x0600), 1);
    rs.CloseStorage();
    const auto out = dir.path() / "out.xls";
    ASSERT_EQ(wb->SaveAs(out.string()), xlsOk) << wb->GetLastSaveError();

    auto before = qmtest::RunPython(kVbaListScript, {in.string()});
    auto after = qmtest::RunPython(kVbaListScript, {out.string(), "cells"});
    ASSERT_TRUE(before.ok()) << before.describe();
    ASSERT_TRUE(after.ok()) << after.describe();
    EXPECT_NE(before.output.find("S _VBA_PROJECT_CUR/VBA/dir "), std::string::npos) << before.output;
    EXPECT_NE(before.output.find("S Ctls "), std::string::npos) << before.output;
    EXPECT_EQ(after.output, before.output + "cells ['宏']\n");
}
