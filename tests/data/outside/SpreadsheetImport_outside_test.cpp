// "数据导入" with the real office suite: a file nobody can read gives "非Excel文件。" and leaves the
// grid alone; an .xls (which this build does not read itself) comes in through the suite's
// conversion.
#include "data/FrmData.h"
#include "data/SpreadsheetImport.h"
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "tests/common/Outside.h"
#include "tests/data/DataFixture.h"
#include "tests/data/TestHost.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <cstdlib>

using namespace qmtest;

namespace {

class ImportOutside : public DataFixture {
protected:
    void SetUp() override {
        DataFixture::SetUp();
        data.Host = &host;
        data.SetTag(dkUsage);
        data.LoadLines({Q("\"旧用途\"")}, UsageHeader, 2);
        qm::SetImportOpenDialog([this](QWidget*, QString& file) {
            file = chosen;
            return true;
        });
        qm::SetImportOfficeProgram(QString(), 300000);
    }
    void TearDown() override {
        qm::SetImportOpenDialog(nullptr);
        DataFixture::TearDown();
    }
    TestHost host;
    TFrmData data;
    QString chosen;
};

} // namespace

TEST_F(ImportOutside, GarbageThroughTheOfficeSuiteAndAnXlsOfTheSuite) {
    QM_NEED_READERS(qmtest::Reader::LibreOffice);
    WriteBytes(Q("garbage.xlsx"), QByteArray("PK\x03\x04 not really a zip at all", 29));
    chosen = Dir() + Q("garbage.xlsx");
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportNotExcel);
    ASSERT_EQ(data.SgData->Table().LastRow(), 1);

    // An .xls written by the suite from a CSV.
    WriteBytes(Q("in.csv"), QByteArray("票据用途\n差旅费\n办公用品\n"));
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({(Dir() + Q("in.csv")).toStdString()}, "xls",
                                                               Dir().toStdString(), 300, false, "CSV:44,34,76");
    ASSERT_TRUE(r.ok()) << r.describe();
    ASSERT_TRUE(QFile::exists(Dir() + Q("in.xls")));
    chosen = Dir() + Q("in.xls");
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportDone);
    ASSERT_EQ(data.SgData->Table().LastRow(), 3);
    EXPECT_EQ(data.SgData->Table().Cell(2, 1), Q("差旅费"));
    EXPECT_EQ(data.SgData->Table().Cell(3, 0), Q("3"));
}
