#include "mainwindow/BatchFiles.h"

#include "mainwindow/PageBuilders.h"
#include "platform/CommaText.h"
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "platform/TableFile.h"
#include "print/ShareU.h"
#include "tests/common/InChild.h"
#include "tests/common/QText.h"
#include "tests/common/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using qmtest::Q;

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        qm::SetProgramDirForTesting(Q(dir.path()) + QStringLiteral("/"));
        KhdwList = {QStringLiteral("\"甲公司\",\"甲\",\"111\",\"工行\""),
                    QStringLiteral("\"乙, \"\"丙\"\" 公司\",\"乙\",\"222\",\"农行 支行\"")};
    }
    void TearDown() override {
        qm::SetProgramDirForTesting(QString());
        KhdwList.clear();
    }
    QString Path() const { return qm::TskFileName(QStringLiteral("工行")); }
    qmtest::TempDir dir;
};

TEST_F(BatchTest, ChequeRowIsWrittenQuotedAndAppendedTwice) {
    ChkValues v;
    v.Date = QStringLiteral("2024-03-09");
    v.Payee = QStringLiteral("乙, \"丙\" 公司"); // typed, not chosen: the unit is found by name
    v.Amount = QStringLiteral("1,000.00");
    v.Usage = QStringLiteral("货 款");
    v.MoreInfo = QStringLiteral("附加");
    const QStringList fields = qm::ChkTskFields(v);
    EXPECT_EQ(fields.size(), qm::TskColumnCount(qm::TskLayout::Chk));
    const QString line = qm::TskLine(fields);
    EXPECT_EQ(line,
              QStringLiteral("\"2024-03-09\",\"乙, \"\"丙\"\" 公司\",\"222\",\"农行 支行\",\"1,000.00\",\"货 款\","
                             "\"\",\"附加\""));
    ASSERT_TRUE(qm::AppendTskLine(QStringLiteral("工行"), line));
    ASSERT_TRUE(qm::AppendTskLine(QStringLiteral("工行"), line));
    EXPECT_EQ(qmtest::TempDir::read(dir.path() / "批打数据/工行.tsk"),
              qm::ToGbk(line + "\r\n" + line + "\r\n").toStdString());

    QList<QStringList> rows;
    ASSERT_TRUE(qm::LoadTskRows(Path(), rows));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], fields);
    ChkValues back;
    qm::LoadChkTskFields(rows[1], back);
    EXPECT_EQ(back.Payee, v.Payee);
    EXPECT_EQ(back.PayeeIndex, 1);
    EXPECT_EQ(back.StubPayee, QStringLiteral("乙"));
    EXPECT_EQ(back.PayeeAccount, QStringLiteral("222"));
    EXPECT_EQ(back.PayeeBank, QStringLiteral("农行 支行"));
    EXPECT_EQ(back.Amount, QStringLiteral("1,000.00"));
    EXPECT_EQ(back.Usage, QStringLiteral("货 款"));
}

TEST_F(BatchTest, DepositRowFollowsTheSlipTypeAndShortRowsLoadEmpty) {
    JzdValues v;
    v.LeftName = QStringLiteral("左");
    v.RightName = QStringLiteral("右");
    v.Amount = QStringLiteral("5");
    v.JzdType = qm::TemplateType::PaymentSlip;
    EXPECT_EQ(qm::JzdTskFields(v).first(), QStringLiteral("右"));
    v.JzdType = qm::TemplateType::ReceiptSlip;
    EXPECT_EQ(qm::JzdTskFields(v).first(), QStringLiteral("左"));
    EXPECT_EQ(qm::JzdTskFields(v).size(), qm::TskColumnCount(qm::TskLayout::JzdChpr));
    EXPECT_TRUE(
        qm::TskHeader(qm::JzdTskLayout(qm::TemplateType::ReceiptSlip)).startsWith(QStringLiteral("序号,付款人名称")));
    EXPECT_TRUE(
        qm::TskHeader(qm::JzdTskLayout(qm::TemplateType::PaymentSlip)).startsWith(QStringLiteral("序号,收款人名称")));

    JzdValues back;
    back.JzdType = qm::TemplateType::PaymentSlip;
    back.Password = QStringLiteral("old");
    qm::LoadJzdTskFields(qm::TskFields(QStringLiteral("\"右\",\"9\",,\"12\"")), back);
    EXPECT_EQ(back.RightName, QStringLiteral("右"));
    EXPECT_EQ(back.Amount, QStringLiteral("12.00"));
    EXPECT_EQ(back.Password, QString()); // missing columns load as empty texts
}

TEST_F(BatchTest, HeadersAgreeWithTheirColumnCounts) {
    const std::pair<qm::TskLayout, int> cases[] = {
        {qm::TskLayout::Chk, 8},     {qm::TskLayout::JzdCpr, 9}, {qm::TskLayout::Dh, 11}, {qm::TskLayout::Wts, 13},
        {qm::TskLayout::Letter, 10}, {qm::TskLayout::Ems, 28},   {qm::TskLayout::SST, 10}};
    for (const auto& [layout, count] : cases) EXPECT_EQ(qm::TskColumnCount(layout), count);
}

TEST_F(BatchTest, PrintedRowsAreRemovedAndTheFileGoesWhenNoneIsLeft) {
    QList<QStringList> rows;
    for (int i = 1; i <= 5; ++i) rows.append({QString::number(i), QStringLiteral("名 %1").arg(i)});
    dir.write("批打数据/.keep", ""); // start-up creates the folder
    ASSERT_TRUE(qm::SaveTskRows(Path(), rows));

    ASSERT_TRUE(qm::RemovePrintedTskRows(Path(), rows, {QStringLiteral("1"), QStringLiteral("3")}));
    QList<QStringList> left;
    ASSERT_TRUE(qm::LoadTskRows(Path(), left));
    EXPECT_EQ(left, (QList<QStringList>{rows[1], rows[3], rows[4]}));

    ASSERT_TRUE(qm::RemovePrintedTskRows(Path(), left, {QStringLiteral("9")})); // none of its rows: unchanged
    ASSERT_TRUE(qm::LoadTskRows(Path(), left));
    EXPECT_EQ(left.size(), 3);

    ASSERT_TRUE(
        qm::RemovePrintedTskRows(Path(), left, {QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_FALSE(QFile::exists(Path()));
}

// Removing the printed rows after a batch (the file as the batch loaded it) keeps the bytes of the
// rows left that the codec can't decode, and the rows another copy of the program added to the file
// meanwhile, even when every row of the batch was printed; a file rewritten otherwise is left as
// it is, with the reason.
TEST_F(BatchTest, RemovingPrintedRowsKeepsUndecodableBytesAndRowsAnotherCopyAdded) {
    const auto gbk = [](const char* text) { return qm::ToGbk(QString::fromUtf8(text)).toStdString(); };
    const std::string rows[] = {gbk("\"1\",\"甲\""), gbk("\"2\",\"乙") + "\xFF\"", gbk("\"3\",\"丙\""),
                                "\"4\",\"\xE4\xB8\xAD\x81\""};
    std::string bytes;
    for (const std::string& r : rows) bytes += r + "\r\n";
    const auto file = dir.write("批打数据/工行.tsk", bytes);
    const QString added = QStringLiteral("\"5\",\"戊\"");
    const auto otherCopyAppends = [&] {
        return qmtest::InChild([&] {
            qm::ForgetTablesForTesting();
            return std::string(qm::AppendTskLine(QStringLiteral("工行"), added) ? "added" : "failed");
        });
    };
    QList<QStringList> loaded;
    ASSERT_TRUE(qm::LoadTskRows(Path(), loaded)); // as the batch starts
    ASSERT_EQ(otherCopyAppends().Text, "added");
    ASSERT_TRUE(qm::RemovePrintedTskRows(Path(), loaded, {QStringLiteral("1"), QStringLiteral("3")}));
    const std::string addedBytes = qm::ToGbk(added).toStdString() + "\r\n";
    EXPECT_EQ(qmtest::TempDir::read(file), rows[1] + "\r\n" + rows[3] + "\r\n" + addedBytes);

    // Every row printed: the other copy's row stays in the file.
    ASSERT_TRUE(qm::LoadTskRows(Path(), loaded));
    ASSERT_EQ(otherCopyAppends().Text, "added");
    ASSERT_TRUE(
        qm::RemovePrintedTskRows(Path(), loaded, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(qmtest::TempDir::read(file), addedBytes);

    // Rewritten by another program: refused, untouched.
    ASSERT_TRUE(qm::LoadTskRows(Path(), loaded));
    dir.write("批打数据/工行.tsk", gbk("\"9\",\"改\"\r\n"));
    QString error;
    EXPECT_FALSE(qm::RemovePrintedTskRows(Path(), loaded, {QStringLiteral("1")}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("已被另一个程序修改"))) << error.toStdString();
    EXPECT_EQ(qmtest::TempDir::read(file), gbk("\"9\",\"改\"\r\n"));
}

TEST_F(BatchTest, NamesThatLeaveTheFolderAreRefused) {
    QString error;
    EXPECT_TRUE(qm::TskFileName(QStringLiteral("../a")).isEmpty());
    EXPECT_FALSE(qm::AppendTskLine(QStringLiteral("a/b"), QStringLiteral("x"), &error));
    EXPECT_FALSE(error.isEmpty());
    QList<QStringList> rows;
    EXPECT_FALSE(qm::LoadTskRows(Q(dir.path() / "missing.tsk"), rows, &error));
}

} // namespace
