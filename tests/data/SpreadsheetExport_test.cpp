// "数据导出": the rows chosen, the workbook built, the save and what the user is told.
#include "DataFixture.h"
#include "TestHost.h"
#include "data/DataTableModel.h"
#include "data/FrmData.h"
#include "data/SpreadsheetExport.h"
#include "spreadsheet/formats/cfb/CompoundFile.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <filesystem>
#include <sys/fsuid.h>
#include <unistd.h>

using namespace qmtest;

namespace {

// 15 columns: "序号" and the 14 of the counterpart table; row i holds "r<i>c<c>" texts, with
// an account in column 3 and a formula-looking purpose in row 4.
QStringList KhdwLines(int n) {
    QStringList lines;
    for (int i = 1; i <= n; ++i) {
        QStringList f;
        for (int c = 1; c < 15; ++c) f << QStringLiteral("\"r%1c%2\"").arg(i).arg(c);
        // Field 2 is the grid's column 3; ending the account with the row number makes row 3's
        // 622202123456783.
        f[2] = QStringLiteral("\"62220212345678%1\"").arg(i);
        // Row 4's purpose starts with "=", to check that it is written as text, not as a formula.
        if (i == 4) f[1] = QStringLiteral("\"=1+2\"");
        // Row 5's field 3 carries spaces that the export trims.
        if (i == 5) f[3] = QStringLiteral("\"  padded  \"");
        lines << f.join(',');
    }
    return lines;
}

class ExportTest : public DataFixture {
protected:
    void SetUp() override {
        DataFixture::SetUp();
        data.Host = &host;
        data.SetTag(dkKhdw);
        data.setWindowTitle(Q("单位信息"));
        // Six rows under the 15-column counterpart header.
        data.LoadLines(KhdwLines(6), KhdwHeader, 15);
        // The save dialog is replaced: it records the proposed name, cancels when chosen is empty,
        // and otherwise returns chosen with chosenFilter.
        qm::SetExportSaveDialog([this](QWidget*, const QString& proposed, QString& file, int& filter) {
            proposedName = proposed;
            if (chosen.isEmpty()) return false;
            file = chosen;
            filter = chosenFilter;
            return true;
        });
    }
    void TearDown() override {
        // Removes the replacement so it stays local to each test.
        qm::SetExportSaveDialog(nullptr);
        DataFixture::TearDown();
    }
    void Export(int start, int end) {
        data.SgData->SetCurrent(start, 1);
        // Both range answers, first row then last, are queued before the click asks for them.
        msgs.AnswerInput(QString::number(start));
        msgs.AnswerInput(QString::number(end));
        data.BtnToExcel->click();
    }
    std::string SheetXml(const QString& file) {
        qm::xls::ZipReader r = qm::xls::ZipReader::FromFile(file.toStdString());
        std::string s;
        EXPECT_TRUE(r.Read("xl/worksheets/sheet1.xml", s));
        return s;
    }

    TestHost host;
    TFrmData data;
    QString chosen, proposedName;
    // 2 is the .xlsx filter and 1 the .xls one.
    int chosenFilter = 2;
};

int Count(const std::string& s, const std::string& piece) {
    int n = 0;
    // Searching again from p + 1 counts overlapping matches too.
    for (size_t p = s.find(piece); p != std::string::npos; p = s.find(piece, p + 1)) ++n;
    return n;
}

} // namespace

TEST_F(ExportTest, XlsxOfThreeRowsEveryValueText) {
    chosen = Dir() + Q("out"); // no suffix: the chosen filter's is added
    Export(3, 5);
    // The proposed name is the window title followed by today's date.
    EXPECT_EQ(proposedName, Q("单位信息") + QDate::currentDate().toString(Q("yyyy-MM-dd")));
    ASSERT_EQ(msgs.Texts().last(), Q("导出完成！"));
    EXPECT_EQ(msgs.Last().kind, Shown::Information);
    const std::string sheet = SheetXml(chosen + Q(".xlsx"));
    // The header plus rows 3 to 5 give four rows of 14 cells; "序号" is not exported.
    EXPECT_EQ(Count(sheet, "<row "), 4);
    EXPECT_EQ(Count(sheet, "<c "), 4 * 14);
    // Every cell is a shared string and none is a formula, "=1+2" included.
    EXPECT_EQ(Count(sheet, "t=\"s\""), 4 * 14);
    EXPECT_EQ(Count(sheet, "<f>"), 0);
    // A1:N4 spans 14 columns and 4 rows, and the header row stays frozen above the rest.
    EXPECT_NE(sheet.find("<dimension ref=\"A1:N4\" />"), std::string::npos);
    EXPECT_NE(sheet.find("state=\"frozen\" topLeftCell=\"A2\" ySplit=\"1\""), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\" />"), std::string::npos);
    qm::xls::ZipReader r = qm::xls::ZipReader::FromFile((chosen + Q(".xlsx")).toStdString());
    std::string sst;
    ASSERT_TRUE(r.Read("xl/sharedStrings.xml", sst));
    EXPECT_NE(sst.find("<t>单位名称</t>"), std::string::npos);
    EXPECT_NE(sst.find("<t>=1+2</t>"), std::string::npos);
    EXPECT_NE(sst.find("<t>padded</t>"), std::string::npos); // trimmed
    EXPECT_EQ(sst.find("r2c1"), std::string::npos);          // only rows 3..5
}

TEST_F(ExportTest, BuiltWorkbookHoldsTextsFormatsAndFittedColumns) {
    // Rows 3 to 5 land on sheet rows 1 to 3 under the header in row 0, and grid column c on sheet
    // column c−1, so row 4's "=1+2" sits at (2,1) and row 3's account at (1,2).
    auto book = qm::BuildExportWorkbook(data.SgData->Table(), dkKhdw, 3, 5);
    auto sheet = book->GetWorksheets().GetItem(1);
    EXPECT_EQ(sheet->GetName(), "Sheet1");
    EXPECT_EQ(sheet->GetCellValue(0, 0), XLSVariant(std::string("单位名称")));
    EXPECT_EQ(sheet->GetCellValue(2, 1), XLSVariant(std::string("=1+2")));
    EXPECT_EQ(sheet->GetCellValue(1, 2), XLSVariant(std::string("622202123456783")));
    auto& xfs = book->XFs();
    // The "@" format keeps the account column as text; the other columns stay General.
    EXPECT_EQ(xfs.GetNumFormat(sheet->GetCellXF(1, 2)), "@");
    EXPECT_EQ(xfs.GetNumFormat(sheet->GetCellXF(1, 1)), "General");
    EXPECT_FLOAT_EQ(xfs.GetFontSize(sheet->GetCellXF(1, 5)), 11);
    // The account column is fitted wider than the short columns.
    EXPECT_GT(sheet->Columns().GetColumnWidth(2), sheet->Columns().GetColumnWidth(4));
    ASSERT_NE(sheet->GetPanes(), nullptr);
    EXPECT_EQ(sheet->GetPanes()->TopRow, 1);
}

TEST_F(ExportTest, XlsByTheFirstFilter) {
    chosen = Dir() + Q("out.xls");
    chosenFilter = 1;
    Export(3, 5);
    ASSERT_EQ(msgs.Texts().last(), Q("导出完成！"));
    qm::CompoundFile cf;
    std::string err;
    ASSERT_TRUE(cf.loadFile(std::filesystem::path(chosen.toStdString()), &err)) << err;
    // An .xls file is a compound file that holds a Workbook stream.
    EXPECT_NE(cf.root().openStream(std::string_view("Workbook")), nullptr);
}

TEST_F(ExportTest, FailedSaveIsReportedAndKeepsTheOldFile) {
    QDir(Dir()).mkpath(Q("ro"));
    chosen = Dir() + Q("ro/old.xlsx");
    WriteBytes(Q("ro/old.xlsx"), "the user's file");
    std::filesystem::permissions(dir.path() / "ro",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::geteuid() == 0) {
        // Root writes anywhere: check this thread's file access as an unprivileged user instead
        // (a file-system uid other than 0 also drops the capabilities that override permissions).
        const int old = ::setfsuid(65534);
        Export(3, 5);
        ::setfsuid(static_cast<uid_t>(old));
    } else {
        Export(3, 5);
    }
    std::filesystem::permissions(dir.path() / "ro", std::filesystem::perms::owner_all);
    EXPECT_FALSE(msgs.Texts().contains(Q("导出完成！")));
    EXPECT_EQ(msgs.Last().kind, Shown::Error);
    EXPECT_TRUE(msgs.Last().text.startsWith(Q("导出失败"))) << msgs.Last().text.toStdString();
    EXPECT_TRUE(msgs.Last().text.contains(Q("没有写入的权限"))) << msgs.Last().text.toStdString();
    EXPECT_EQ(Bytes(Q("ro/old.xlsx")), "the user's file");
    // Only old.xlsx remains: no half-written file is left beside it.
    EXPECT_EQ(QDir(Dir() + Q("ro")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(ExportTest, FullDiskIsReportedAndKeepsTheOldFile) {
    chosen = Dir() + Q("old.xls");
    chosenFilter = 1;
    WriteBytes(Q("old.xls"), "the user's file");
    {
        // The limit holds only within this block, so the export's writes past 600 bytes fail and
        // the reads after it are unaffected.
        FileSizeLimit full(600);
        Export(3, 5);
    }
    EXPECT_FALSE(msgs.Texts().contains(Q("导出完成！")));
    EXPECT_EQ(msgs.Last().kind, Shown::Error);
    // The workbook's reason follows the file name on a line of its own.
    const QStringList lines = msgs.Last().text.split(Q("\r\n"));
    ASSERT_EQ(lines.size(), 2) << msgs.Last().text.toStdString();
    EXPECT_TRUE(lines[1].contains(Q("文件超过了系统允许的大小"))) << msgs.Last().text.toStdString();
    EXPECT_EQ(Bytes(Q("old.xls")), "the user's file");
    // The old file is unchanged and nothing else is left in the directory.
    EXPECT_EQ(QDir(Dir()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The extension the user typed decides the format when it names one; otherwise the filter's is
// added.
TEST_F(ExportTest, TypedExtensionDecidesTheFormat) {
    // Where the typed suffix names neither format, the filter's suffix is appended, so d.txt with
    // filter 1 becomes d.txt.xls; C.XLSX shows that case is ignored.
    const struct {
        const char* typed;
        int filter;
        const char* file;
        bool xlsx;
    } cases[] = {
        {"a.xlsx", 1, "a.xlsx", true},    {"b.xls", 2, "b.xls", false},     {"C.XLSX", 1, "C.XLSX", true},
        {"d.txt", 1, "d.txt.xls", false}, {"e.txt", 2, "e.txt.xlsx", true}, {"f", 1, "f.xls", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        msgs.Clear();
        chosen = Dir() + Q(c.typed);
        chosenFilter = c.filter;
        Export(3, 5);
        ASSERT_EQ(msgs.Texts().last(), Q("导出完成！"));
        const std::string bytes = Bytes(Q(c.file));
        ASSERT_GE(bytes.size(), 4u);
        // An .xlsx file starts with the zip signature, an .xls file with the compound file's.
        EXPECT_EQ(bytes.substr(0, 4), c.xlsx ? std::string("PK\x03\x04") : std::string("\xD0\xCF\x11\xE0"));
        // When a suffix was appended, nothing is written under the typed name.
        if (std::string(c.typed) != c.file) {
            EXPECT_FALSE(QFile::exists(chosen));
        }
    }
}

TEST_F(ExportTest, CancelAndEmptyTableWriteNothing) {
    // chosen is empty, so the dialog reports a cancel and no file is written.
    Export(3, 5); // the dialog is cancelled
    EXPECT_FALSE(msgs.Texts().contains(Q("导出完成！")));
    msgs.Clear();
    // With no rows the button does nothing: no range question and no message.
    data.LoadLines({}, KhdwHeader, 15);
    chosen = Dir() + Q("x.xlsx");
    data.BtnToExcel->click();
    EXPECT_TRUE(msgs.Empty()); // no range asked
    EXPECT_FALSE(QFile::exists(chosen));
}

TEST_F(ExportTest, MoreRowsThanAnXlsSheetHoldsIsRefusedWithAWarning) {
    // header + 65,536 rows: one too many with the header
    data.LoadLines(QStringList(qm::kXlsMaxRows, Q("单位")), KhdwHeader, 15);
    const qm::DataTable& t = data.SgData->Table();
    chosen = Dir() + Q("big.xls");
    chosenFilter = 1;
    Export(1, t.LastRow());
    EXPECT_EQ(msgs.Last().kind, Shown::Warning);
    EXPECT_TRUE(msgs.Last().text.contains(Q("65536"))) << msgs.Last().text.toStdString();
    // The export is refused outright, so no file appears.
    EXPECT_FALSE(QFile::exists(chosen));
}

TEST(ExportNames, ProposedNamesAndTextColumns) {
    const QDate d(2024, 3, 5);
    // Most kinds propose the title and date; print records use the template name with 打印记录, batch
    // data and the summary get fixed names without a date, and dkLetterItems proposes none.
    EXPECT_EQ(qm::ProposedExportName(dkKhdw, Q("单位信息"), {}, d), Q("单位信息2024-03-05"));
    EXPECT_EQ(qm::ProposedExportName(dkPrintRecords, {}, Q("转账支票"), d), Q("转账支票打印记录2024-03-05"));
    EXPECT_EQ(qm::ProposedExportName(dkBatchData, {}, {}, d), Q("批量打印数据"));
    EXPECT_EQ(qm::ProposedExportName(dkSummary, {}, {}, d), Q("打印记录汇总数据"));
    EXPECT_EQ(qm::ProposedExportName(dkLetterItems, Q("x"), {}, d), QString());
    // The columns each kind exports as text; usage data has none.
    EXPECT_EQ(qm::ExportTextColumns(dkBatchData), QList<int>{3});
    EXPECT_EQ(qm::ExportTextColumns(dkSummary), (QList<int>{13, 16, 18, 19}));
    EXPECT_TRUE(qm::ExportTextColumns(dkUsage).isEmpty());
}

TEST_F(ExportTest, WhatAnXlsFileCannotHoldIsToldAfterTheSave) {
    // 300 columns of data: a .xls sheet holds 256 of them.
    QStringList header, line;
    // 301 header names with "序号" first, and 300 data fields.
    for (int c = 0; c <= 300; ++c) header << QStringLiteral("列%1").arg(c);
    for (int c = 1; c <= 300; ++c) line << QStringLiteral("\"v%1\"").arg(c);
    data.LoadLines(QStringList{line.join(',')}, header.join(','), 301);
    chosen = Dir() + Q("wide.xls");
    chosenFilter = 1;
    Export(1, 1);
    EXPECT_EQ(msgs.Last().kind, Shown::Warning);
    // "序号" is not exported, so 300 columns reach the sheet; 44 of them lie beyond column 256 in
    // each of the two rows, header and record, giving 88 cells.
    EXPECT_EQ(msgs.Last().text, Q("导出完成，但以下内容未能保存到文件中：\r\n工作表“Sheet1”中有 88 个单元格超出.xls "
                                  "文件的范围（最多 65536 行、256 列），未保存"));
    // The file is still saved with what fits.
    EXPECT_TRUE(QFile::exists(chosen));
}
