#include "mainwindow/PrintRecords.h"

#include "platform/CommaText.h"
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "platform/TableFile.h"
#include "print/ShareU.h"
#include "tests/common/LockWait.h"
#include "tests/common/QText.h"
#include "tests/common/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using qmtest::Q;
QString Gbk(const std::string& bytes) { return qm::FromGbk(QByteArray::fromStdString(bytes)); }

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qm::SetProgramDirForTesting(Q(dir.path()) + QStringLiteral("/"));
        KhdwList.clear();
        UsageList.clear();
        MoreInfoList.clear();
    }
    void TearDown() override { qm::SetProgramDirForTesting(QString()); }
    std::string File(const char* name) const { return qmtest::TempDir::read(dir.path() / name); }
    qmtest::TempDir dir;
    const QDateTime now{QDate(2024, 3, 9), QTime(8, 5, 7)};
};

TEST_F(RecordsTest, BillRecordLineQuotesTypedTextAndReadsBackAsTwentyFields) {
    BillRecord r;
    r.BillDate = QStringLiteral("2024-03-09");
    r.BillName = QStringLiteral("工行支票");
    r.BillType = QStringLiteral("转账支票");
    r.Category = QStringLiteral("支票类");
    r.BillNo = QStringLiteral("0099");
    r.Amount = QStringLiteral("1,234.50");
    r.Usage = QStringLiteral("货款 三月");
    r.PayerName = QStringLiteral("甲公司");
    r.PayeeName = QStringLiteral("乙\"丙\"公司");
    r.MoreInfo = QStringLiteral("a,b");
    const QString line = BillRecordLine(r, now);
    EXPECT_EQ(line,
              QStringLiteral("\"2024-03-09\",\"08:05:07\",\"2024-03-09\",\"工行支票\",转账支票,支票类,,\"0099\","
                             "\"1,234.50\",\"人民币\",\"货款 三月\",\"甲公司\",\"\",\"\",\"乙\"\"丙\"\"公司\",\"\","
                             "\"\",,\"a,b\",\"\""));
    const QStringList f = qm::CommaTextSplit(line);
    ASSERT_EQ(f.size(), 20);
    EXPECT_EQ(f[6], QString()); // 是否作废
    EXPECT_EQ(f[8], QStringLiteral("1,234.50"));
    EXPECT_EQ(f[10], QStringLiteral("货款 三月"));
    EXPECT_EQ(f[14], QStringLiteral("乙\"丙\"公司"));
    EXPECT_EQ(f[18], QStringLiteral("a,b"));

    // The entrustment's "其他-..." type holds typed text and is quoted.
    r.BillType = QStringLiteral("其他-代 发");
    r.BillTypeTyped = true;
    EXPECT_EQ(qm::CommaTextSplit(BillRecordLine(r, now))[4], QStringLiteral("其他-代 发"));
}

TEST_F(RecordsTest, EnvelopeAndWaybillLinesHaveTheirFieldCounts) {
    LetterRecord l;
    l.LetterName = QStringLiteral("信封");
    l.Province = QStringLiteral("广东");
    l.City = QStringLiteral("深圳");
    l.Address = QStringLiteral("深南大道 1 号");
    const QString letter = LetterRecordLine(l, now);
    EXPECT_TRUE(letter.endsWith(QLatin1Char(',')));
    QStringList f = qm::CommaTextSplit(letter);
    ASSERT_EQ(f.size(), 10);
    EXPECT_EQ(f[6], QStringLiteral("广东|深圳||深南大道 1 号"));

    EmsRecord e;
    e.SendDate = QDate(2024, 3, 8);
    e.Length = QStringLiteral("10");
    e.Width = QStringLiteral("20");
    e.Height = QStringLiteral("30");
    e.VolumeWeight = QStringLiteral("1.2");
    e.Mark2 = QStringLiteral("代收");
    f = qm::CommaTextSplit(EmsRecordLine(e, now));
    ASSERT_EQ(f.size(), 28);
    EXPECT_EQ(f[2], QStringLiteral("2024-03-08"));
    EXPECT_EQ(f[15], QStringLiteral("10X20X30=1.2"));
    EXPECT_EQ(f[24], QStringLiteral("代收"));
}

TEST_F(RecordsTest, RecordFilesAreGbkCrLfPerTemplateAndYear) {
    EXPECT_TRUE(AppendPrintRecord(QStringLiteral("模版"), QStringLiteral("\"一\""), nullptr, QDate(2024, 12, 31)));
    EXPECT_TRUE(AppendPrintRecord(QStringLiteral("模版"), QStringLiteral("\"二\""), nullptr, QDate(2025, 1, 1)));
    EXPECT_TRUE(AppendPrintRecord(QStringLiteral("模版"), QStringLiteral("\"三\""), nullptr, QDate(2025, 6, 1)));
    EXPECT_TRUE(AppendPrintRecord(QStringLiteral("模版"), QString(), nullptr, QDate(2025, 6, 1))); // nothing
    EXPECT_EQ(File("打印记录/模版2024.txt"), qm::ToGbk(QStringLiteral("\"一\"\r\n")).toStdString());
    EXPECT_EQ(File("打印记录/模版2025.txt"), qm::ToGbk(QStringLiteral("\"二\"\r\n\"三\"\r\n")).toStdString());
}

TEST_F(RecordsTest, UnwritableRecordFileIsReportedByNameAndKeepsOldRecords) {
    QString error;
    EXPECT_FALSE(AppendPrintRecord(QStringLiteral("../x"), QStringLiteral("a"), &error));
    EXPECT_FALSE(error.isEmpty());

    dir.write("打印记录/模版2024.txt/blocker", ""); // the record file's name is a folder
    EXPECT_FALSE(AppendPrintRecord(QStringLiteral("模版"), QStringLiteral("a"), &error, QDate(2024, 5, 1)));
    EXPECT_TRUE(error.contains(QStringLiteral("模版2024.txt"))) << error.toStdString();
    EXPECT_FALSE(CanAppendPrintRecord(QStringLiteral("模版"), nullptr, QDate(2024, 5, 1)));
}

// The check before printing makes the year's record file to see that it can, and removes it again
// when it was not there. Another copy appending its record meanwhile is not removed with it: here
// that copy is midway through its append (it holds the record file's lock and has made the file),
// and the check, in a process of its own, waits for it.
TEST_F(RecordsTest, TheCheckBeforePrintingRemovesNoRecordAnotherCopyAppends) {
    const QDate day(2024, 5, 1);
    const QString path = PrintRecordFileName(QStringLiteral("模版"), day.year());
    ASSERT_TRUE(AppendPrintRecord(QStringLiteral("模版"), QStringLiteral("\"一\""), nullptr, day)); // the folder
    ASSERT_TRUE(QFile::remove(path));
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    qmtest::LockWaitSignal waits;
    // Started before the lock is taken: a process forked after it would share the lock.
    const pid_t check = ::fork();
    ASSERT_GE(check, 0);
    if (check == 0) {
        waits.InChild();
        ::close(go[1]);
        char c = 0;
        if (::read(go[0], &c, 1) != 1) _exit(2);
        _exit(CanAppendPrintRecord(QStringLiteral("模版"), nullptr, day) ? 0 : 1);
    }
    ::close(go[0]);
    waits.InParent();
    auto appending = std::make_unique<qm::TableWriteLock>(path);
    EXPECT_TRUE(appending->Ok(nullptr));
    EXPECT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    int status = 0;
    const auto step = qmtest::EndedOrWaitingForLock(check, waits, &status);
    const std::string line = qm::ToGbk(QStringLiteral("\"二\"\r\n")).toStdString();
    dir.write("打印记录/模版2024.txt", line); // the other copy's append
    appending.reset();
    if (step != qmtest::StepEnd::Ended) ::waitpid(check, &status, 0);
    EXPECT_EQ(step, qmtest::StepEnd::WaitsForLock);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(File("打印记录/模版2024.txt"), line);
}

// A line appended after a last line without its line end begins with one; whether it needs one is
// seen under the file's lock. Here the file ends without a line end when the append starts; another
// copy holding the lock ends that line and appends its own meanwhile: the append, in a process of its
// own, waits and then adds its line with no empty line before it.
TEST_F(RecordsTest, AnAppendLooksAtTheFileEndUnderTheLock) {
    dir.write("t.txt", "old");
    const QString path = Q(dir.path() / "t.txt");
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    // Started before the lock is taken: a process forked after it would share the lock.
    qmtest::LockWaitSignal waits;
    const pid_t append = ::fork();
    ASSERT_GE(append, 0);
    if (append == 0) {
        waits.InChild();
        ::close(go[1]);
        char c = 0;
        if (::read(go[0], &c, 1) != 1) _exit(2);
        _exit(qm::AppendGbkLineAtomic(path, QStringLiteral("甲")) ? 0 : 1);
    }
    ::close(go[0]);
    waits.InParent();
    auto other = std::make_unique<qm::TableWriteLock>(path);
    EXPECT_TRUE(other->Ok(nullptr));
    EXPECT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    int status = 0;
    const auto step = qmtest::EndedOrWaitingForLock(append, waits, &status);
    dir.write("t.txt", "old\r\nB\r\n"); // the other copy's append
    other.reset();
    if (step != qmtest::StepEnd::Ended) ::waitpid(append, &status, 0);
    EXPECT_EQ(step, qmtest::StepEnd::WaitsForLock);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(File("t.txt"), "old\r\nB\r\n" + qm::ToGbk(QStringLiteral("甲\r\n")).toStdString());
}

TEST(BillNumber, StepsTrailingDigitsOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"A0099", "A0100"}, {"0012", "0013"}, {"999", "1000"}, {"无号", "无号"}, {"", ""}};
    for (const auto& [in, out] : cases) EXPECT_EQ(NextBillNumber(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(RecordsTest, ChequePayeeIsAddedOnceWithShortNameAndSevenEmptyFields) {
    KhdwList = {QStringLiteral("\"甲公司\",\"甲\",\"111\",\"工行\"")};
    PartyValues p;
    p.Name = QStringLiteral("新 单位");
    p.ShortName = QStringLiteral("新");
    MergeResult m = MergePrintedParties(1, p);
    ASSERT_TRUE(m.Added);
    EXPECT_EQ(m.Index, 1);
    EXPECT_EQ(KhdwList[1], QStringLiteral("\"新 单位\",\"新\",\"\",\"\",\"\",\"\",\"\",\"\",\"\""));
    // No table file yet: the whole table the program shows is written, not the new line alone.
    EXPECT_EQ(Gbk(File("往来单位数据.txt")), KhdwList.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    EXPECT_EQ(qm::CommaTextSplit(KhdwList[1]).size(), 9);

    EXPECT_FALSE(MergePrintedParties(1, p).Changed()); // printed again: nothing
    p.Name = QStringLiteral("  ");
    EXPECT_FALSE(MergePrintedParties(1, p).Changed());
    EXPECT_EQ(KhdwList.size(), 2);
}

TEST_F(RecordsTest, PartiesAreNewByNameOrAccountAndWriteTheirLayouts) {
    dir.write("往来单位数据.txt", qm::ToGbk(QStringLiteral("\"甲公司\",\"\",\"111\",\"工行\"\r\n")).toStdString());
    KhdwList = {QStringLiteral("\"甲公司\",\"\",\"111\",\"工行\"")};
    PartyValues p;
    p.Name = QStringLiteral("甲公司");
    p.Account = QStringLiteral("111");
    EXPECT_FALSE(MergePrintedParties(2, p).Changed());
    p.Account = QStringLiteral("222"); // known name, new account: a second unit
    p.Bank = QStringLiteral("农行");
    p.Province = QStringLiteral("省");
    p.City = QStringLiteral("市");
    p.District = QStringLiteral("区");
    p.BankNumber = QStringLiteral("行号");
    struct Case {
        int code;
        QStringList fields;
    };
    const Case cases[] = {
        {2, {"甲公司", "", "222", "农行", "", "", ""}},
        {5, {"甲公司", "", "222", "农行", "行号", "", "省", "市", "区"}},
        {4, {"甲公司", "", "222", "农行", "", "", "省", "市", "区"}},
    };
    for (const Case& c : cases) EXPECT_EQ(qm::CommaTextSplit(PartyLineForCode(c.code, p)), c.fields) << c.code;
    const MergeResult m = MergePrintedParties(2, p);
    ASSERT_TRUE(m.Added);
    EXPECT_FALSE(MergePrintedParties(4, p).Changed()); // now known by name and account

    PartyValues r;
    r.Name = QStringLiteral("收件单位");
    r.Postcode = QStringLiteral("518000");
    r.Address = QStringLiteral("路");
    r.Contact = QStringLiteral("张三");
    r.Mobile = QStringLiteral("139");
    QStringList f = qm::CommaTextSplit(PartyLineForCode(9, r));
    ASSERT_EQ(f.size(), 14);
    EXPECT_EQ(f[5], QStringLiteral("518000"));
    EXPECT_EQ(f[10], QStringLiteral("张三"));
    EXPECT_EQ(f[13], QStringLiteral("139"));
    EXPECT_EQ(qm::CommaTextSplit(PartyLineForCode(8, r)).size(), 11);

    // The file holds the old line and the one added, in order.
    QStringList lines = Gbk(File("往来单位数据.txt")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, KhdwList);
}

TEST_F(RecordsTest, DepositRightPartyKnownWithoutAccountIsCompleted) {
    KhdwList = {QStringLiteral("\"甲\",\"\",\"111\",\"工行\""), QStringLiteral("\"乙公司\",\"乙\",\"\",\"\"")};
    PartyValues p;
    p.Name = QStringLiteral("乙公司");
    p.Account = QStringLiteral("333");
    p.Bank = QStringLiteral("建行");
    MergeResult m = MergePrintedParties(3, p);
    EXPECT_TRUE(m.Replaced);
    EXPECT_EQ(m.Index, 1);
    ASSERT_EQ(KhdwList.size(), 2);
    EXPECT_EQ(GetCommaItem(KhdwList[1], 2), QStringLiteral("333"));
    EXPECT_EQ(Gbk(File("往来单位数据.txt")).count(QStringLiteral("\r\n")), 2);

    p.Account = QStringLiteral("444"); // the unit holds another account now: a new unit
    m = MergePrintedParties(3, p);
    EXPECT_TRUE(m.Added);
    EXPECT_EQ(KhdwList.size(), 3);
    // Code 2 never completes: the same case adds.
    KhdwList = {QStringLiteral("\"丙\",\"\",\"\",\"\"")};
    p.Name = QStringLiteral("丙");
    EXPECT_TRUE(MergePrintedParties(2, p).Added);
}

TEST_F(RecordsTest, PurposesAndInformationAreAddedQuotedOnceAndSavedWhole) {
    UsageList = {QStringLiteral("货款"), QStringLiteral("\"差 旅\"")};
    bool added = true;
    EXPECT_TRUE(MergeUsage(QStringLiteral("  "), &added));
    EXPECT_FALSE(added);
    EXPECT_TRUE(MergeUsage(QStringLiteral("差 旅"), &added));
    EXPECT_FALSE(added);
    EXPECT_TRUE(MergeUsage(QStringLiteral("房租,水电"), &added));
    EXPECT_TRUE(added);
    EXPECT_EQ(File("用途数据.txt"), qm::ToGbk(QStringLiteral("货款\r\n\"差 旅\"\r\n\"房租,水电\"\r\n")).toStdString());
    EXPECT_TRUE(MergeMoreInfo(QStringLiteral("财务部"), &added));
    EXPECT_EQ(MoreInfoList, QStringList{QStringLiteral("\"财务部\"")});

    std::filesystem::remove(dir.path() / "附加信息数据.txt");
    dir.write("附加信息数据.txt/blocker", ""); // the file's name is a folder now
    QString error;
    EXPECT_FALSE(MergeMoreInfo(QStringLiteral("新"), &added, &error));
    EXPECT_EQ(MoreInfoList.size(), 1); // memory and disk stay together
    EXPECT_TRUE(error.contains(QStringLiteral("附加信息数据.txt")));
}

} // namespace
