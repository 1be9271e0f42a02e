// Record and batch files read by an outside CSV reader (Debian's Python csv module), and a batch
// run's PDF read by pdfinfo.
#include "mainwindow/AmountChecks.h"
#include "mainwindow/BatchFiles.h"
#include "mainwindow/PrintDispatch.h"
#include "mainwindow/PrintRecords.h"
#include "platform/Folders.h"
#include "platform/Printers.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateModel.h"
#include "tests/common/HeldPrintPage.h"
#include "tests/common/Outside.h"
#include "tests/common/QText.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using qmtest::Q;

// The rows of a GBK CSV file as Python's csv module reads them.
QList<QStringList> PythonCsv(const QString& file) {
    // The script opens the file as GBK with newline='' so that quoted fields with commas or quotes
    // come back as single cells. It prints all rows as one JSON array of string arrays.
    const qmtest::RunResult run =
        qmtest::RunPython("import csv,json,sys\n"
                          "rows=list(csv.reader(open(sys.argv[1],encoding='gbk',newline='')))\n"
                          "sys.stdout.write(json.dumps(rows))",
                          {file.toStdString()}, 60);
    QList<QStringList> rows;
    EXPECT_TRUE(run.ok()) << run.describe();
    // A failed run records a test failure and returns no rows, so the caller's row-count assertion
    // fails too.
    if (!run.ok()) return rows;
    // Output that is not a JSON array gives an empty array here, which also reads as zero rows.
    for (const QJsonValue& r : QJsonDocument::fromJson(QByteArray::fromStdString(run.output)).array()) {
        QStringList row;
        for (const QJsonValue& c : r.toArray()) row.append(c.toString());
        rows.append(row);
    }
    return rows;
}

class OutsideTest : public ::testing::Test {
protected:
    void SetUp() override {
        QM_NEED_READERS(qmtest::Reader::Python, qmtest::Reader::Pdfinfo);
        // The program folder is pointed at the temp dir, with a trailing slash. Both subfolders
        // are made before any test writes into them.
        qm::SetProgramDirForTesting(Q(dir.path()) + QStringLiteral("/"));
        QDir(Q(dir.path())).mkpath(QStringLiteral("批打数据"));
        QDir(Q(dir.path())).mkpath(QStringLiteral("pdf"));
        // The three shared lists are emptied so that entries from an earlier test do not carry
        // into this one.
        KhdwList.clear();
        UsageList.clear();
        MoreInfoList.clear();
        qm::SetFarDateQuestionForTesting(false); // the forms carry fixed dates
    }
    void TearDown() override {
        // These reset the setters SetUp and the tests call, so later tests inherit neither this
        // test's folders nor its PDF path.
        qm::SetFarDateQuestionForTesting(true);
        qm::SetPdfOutputPath(QString());
        qm::SetProgramDirForTesting(QString());
    }
    // gtest runs TearDown before members are destroyed, so this folder still exists while the
    // reset runs.
    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs;
};

TEST_F(OutsideTest, RecordLinesReadBackWithTheirFieldCounts) {
    const QDateTime now(QDate(2024, 3, 9), QTime(10, 0));
    BillRecord bill;
    // These values carry commas, quotes and spaces. The read-back shows whether each line is
    // quoted so that an outside CSV reader keeps every field whole.
    bill.PayeeName = QStringLiteral("乙, \"丙\" 公司");
    bill.Usage = QStringLiteral("货 款");
    bill.Amount = QStringLiteral("1,234.00");
    LetterRecord letter;
    letter.Address = QStringLiteral("路 1,2 号");
    EmsRecord ems;
    ems.Goods = QStringLiteral("书,文件");
    const QDate day(2024, 3, 9);
    ASSERT_TRUE(AppendPrintRecord(QStringLiteral("票"), BillRecordLine(bill, now), nullptr, day));
    ASSERT_TRUE(AppendPrintRecord(QStringLiteral("票"), LetterRecordLine(letter, now), nullptr, day));
    ASSERT_TRUE(AppendPrintRecord(QStringLiteral("票"), EmsRecordLine(ems, now), nullptr, day));
    const QList<QStringList> rows = PythonCsv(PrintRecordFileName(QStringLiteral("票"), 2024));
    // There is one row per appended line. Each kind has its own field count: 20 for the bill, 10
    // for the letter and 28 for the EMS record.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].size(), 20);
    EXPECT_EQ(rows[0][14], bill.PayeeName);
    EXPECT_EQ(rows[0][8], bill.Amount);
    EXPECT_EQ(rows[1].size(), 10);
    // The letter's address comes back whole in field 6, prefixed by three bars, with its comma
    // still inside the field.
    EXPECT_EQ(rows[1][6], QStringLiteral("|||路 1,2 号"));
    EXPECT_EQ(rows[2].size(), 28);
    EXPECT_EQ(rows[2][13], ems.Goods);
}

TEST_F(OutsideTest, BatchRunFileAndPdfReadBack) {
    ChkValues v;
    v.Date = QStringLiteral("2024-03-09");
    v.Payee = QStringLiteral("甲,\"乙\" 公司");
    v.Amount = QStringLiteral("10.00");
    // Three identical cheque lines go into one batch file. The reader must see three rows of the
    // cheque layout's width, with the quoted payee intact in column 1.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(qm::AppendTskLine(QStringLiteral("工行支票"), qm::TskLine(qm::ChkTskFields(v))));
    const QString path = qm::TskFileName(QStringLiteral("工行支票"));
    const QList<QStringList> rows = PythonCsv(path);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].size(), qm::TskColumnCount(qm::TskLayout::Chk));
    EXPECT_EQ(rows[2][1], v.Payee);

    TemplateModel model;
    model.Name = QStringLiteral("工行支票");
    model.Rows = qm::BuiltinFieldRows(0);
    model.Print.PrinterName = qm::kPdfPrinterName;
    model.Print.PaperSize = 1; // A3 portrait
    model.Print.FeedDirection = 0;
    v.BillNo = QStringLiteral("7");
    qmtest::HeldChequePage page(v, model);
    qm::SetPdfOutputPath(Q(dir.path() / "pdf" / "run.pdf"));
    qm::PrintDispatch dispatch;
    dispatch.ProcessEvents = [] {};
    // Rows 1 to 3 of the batch file are taken, so the single press below is expected to yield one
    // PDF of three pages.
    ASSERT_TRUE(dispatch.Batch().StartFromFile(page, path, 1, 3, true));
    msgs.AnswerNo();
    ASSERT_EQ(dispatch.Press(page), qm::PrintDispatch::Outcome::Printed);

    const qmtest::RunResult r = qmtest::Run({"pdfinfo", (dir.path() / "pdf" / "run.pdf").string()}, 60);
    ASSERT_TRUE(r.ok()) << r.describe();
    const QString info = QString::fromStdString(r.output);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b")))) << info.toStdString();
    // A3 measures about 842 by 1191 points. The pattern accepts widths 840 to 849 and heights 1190
    // to 1199, leaving room for rounding.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+84\\d(\\.\\d+)? x 119\\d"))))
        << info.toStdString();
    // The title is the template name followed by the first cheque number, 7. After three pages the
    // number has stepped to 10, one step per page.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+工行支票7\\n")))) << info.toStdString();
    EXPECT_EQ(v.BillNo, QStringLiteral("10"));
    // Printing records use today's year rather than a fixed day, and each of the three printed
    // pages leaves one row.
    EXPECT_EQ(PythonCsv(PrintRecordFileName(model.Name, QDate::currentDate().year())).size(), 3);
}

} // namespace
