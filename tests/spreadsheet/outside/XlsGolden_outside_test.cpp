// The checked-in golden workbooks stay confirmed by the outside readers: olefile, xlrd (its whole
// reading of each file) and LibreOffice with openpyxl, one LibreOffice start for all files.
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

using qmtest::Reader;

TEST(XlsGoldenOutside, GoldenFilesAreConfirmedByOutsideReaders) {
    QM_NEED_READERS(Reader::Xlrd, Reader::Olefile, Reader::Openpyxl, Reader::LibreOffice);
    const auto script = qmtest::SourceDir() / "tests/spreadsheet/golden/confirm.py";
    const qmtest::RunResult r = qmtest::Run({qmtest::kPython, script.string()}, 600);
    EXPECT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(r.output.rfind("confirmed:", 0), 0u) << r.describe();
}
