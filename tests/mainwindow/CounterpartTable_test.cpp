// The counterpart table during printing: look-ups by one comma item answer as a scan of the lines
// would, whatever changed the table, and new payees are appended to the table's file.
#include "mainwindow/AmountChecks.h"
#include "mainwindow/BatchFiles.h"
#include "mainwindow/PrintDispatch.h"
#include "mainwindow/PrintRecords.h"
#include "platform/CommaText.h"
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "platform/Printers.h"
#include "platform/TableFile.h"
#include "platform/TextFile.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateModel.h"
#include "tests/common/HeldPrintPage.h"
#include "tests/common/InChild.h"
#include "tests/common/LockWait.h"
#include "tests/common/QText.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"

#include <QDir>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

using qmtest::Q;

int ScanFor(const QStringList& lines, int item, const QString& value) {
    for (int i = 0; i < lines.size(); ++i)
        if (GetCommaItem(lines.at(i), item) == value) return i;
    return -1;
}

// Every item text of every line (and a few that are in none), at every item number, the way the
// merge and the batch rows ask.
void ExpectLookupsAgreeWithAScan(const char* when) {
    SCOPED_TRACE(when);
    QStringList values = {QString(), QStringLiteral("甲"), QStringLiteral("甲公司 "), QStringLiteral("无此单位"),
                          QStringLiteral("\"")};
    for (const QString& line : std::as_const(KhdwList))
        for (const QString& item : qm::CommaTextSplit(line)) values.append(item);
    for (int item = -1; item <= 14; ++item)
        for (const QString& v : std::as_const(values)) {
            const QStringList copy = KhdwList; // the scan must not see the index's work
            ASSERT_EQ(qm::FindLineByItem(KhdwList, item, v), ScanFor(copy, item, v))
                << "item " << item << " value [" << v.toStdString() << "]";
            ASSERT_EQ(FindKhdwIndex(v, item), ScanFor(copy, item, v));
        }
}

class CounterpartTable : public ::testing::Test {
protected:
    void SetUp() override {
        qm::SetFarDateQuestionForTesting(false); // the forms carry fixed dates
        qm::SetProgramDirForTesting(Q(dir.path()) + QStringLiteral("/"));
        KhdwList.clear();
        UsageList.clear();
        MoreInfoList.clear();
    }
    void TearDown() override {
        qm::SetFarDateQuestionForTesting(true);
        qm::SetSyncObserverForTesting(nullptr);
        qm::SetProgramDirForTesting(QString());
        KhdwList.clear();
    }
    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs;
};

TEST_F(CounterpartTable, LookupsAnswerAsAScanThroughEveryKindOfChange) {
    KhdwList = {
        QStringLiteral("\"甲公司\",\"甲\",\"6222,01\",\"工行\""), // a comma inside quotes
        QStringLiteral("甲公司二部,,\"6222\",\"建行\""),          // a name the first is a prefix of
        QStringLiteral("\"说\"\"好\"\"的\",\"\",\"\",\"\""),      // doubled quotes, empty items
        QStringLiteral("\"甲公司\",\"重名\",\"999\",\"农行\""),   // the same name again
        QStringLiteral("  乙 , 丙 ,"),                            // blanks around, a trailing comma
        QStringLiteral(""),                                       // an empty line
        QStringLiteral("\"未完的引号,\"6222"),                    // an unterminated quote
        QStringLiteral("甲公司 二部,x"),                          // a blank ends an unquoted item
        QStringLiteral("\"甲公司\u3000\",\"全角空格\""),          // U+3000 is text
        QStringLiteral("\"\",\"\",\"6222\""),                     // an empty name with an account
        QStringLiteral("a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p"),        // more items than the layout
    };
    ExpectLookupsAgreeWithAScan("loaded");

    ASSERT_TRUE(SaveKhdwLine(QStringLiteral("\"新单位\",\"\",\"6222\",\"交行\""), true, -1));
    ASSERT_TRUE(SaveKhdwLine(QStringLiteral("\"甲公司二\",\"\",\"777\""), true, -1));
    ExpectLookupsAgreeWithAScan("after appends");

    ASSERT_TRUE(SaveKhdwLine(QStringLiteral("\"换了名\",\"\",\"6222,01\""), false, 0));
    ExpectLookupsAgreeWithAScan("after a line was replaced");

    KhdwList[2] = QStringLiteral("\"说\"\"好\"\"的\",\"\",\"555\"");
    ExpectLookupsAgreeWithAScan("after a line was edited in place");

    KhdwList.removeAt(1);
    ExpectLookupsAgreeWithAScan("after a line was removed");

    KhdwList = QStringList{QStringLiteral("\"别的表\",\"\",\"1\"")};
    ExpectLookupsAgreeWithAScan("after another table was loaded");

    KhdwList.clear();
    ExpectLookupsAgreeWithAScan("after the table was emptied");
    KhdwList.append(QStringLiteral("\"直接加的\""));
    ExpectLookupsAgreeWithAScan("after a line was added to the list directly");
}

// Whatever the file's last line ends with, the new line starts on a line of its own, the file grows
// by the new bytes only, and it stays the same file.
TEST_F(CounterpartTable, NewLinesAreAppendedToTheFileAsItIs) {
    const QString line = QStringLiteral("\"新 单位\",\"\",\"6222\"");
    const std::string added = qm::ToGbk(line + QStringLiteral("\r\n")).toStdString();
    const std::string first = qm::ToGbk(QStringLiteral("\"旧单位\"")).toStdString();
    const struct {
        const char* name;
        std::string bytes, grows;
    } cases[] = {
        {"CR LF at the end", first + "\r\n", added},
        {"no line end", first, "\r\n" + added},
        {"LF only", first + "\n", added},
        {"CR only", first + "\r", added},
        {"empty file", "", added},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.write("往来单位数据.txt", c.bytes);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        ASSERT_TRUE(qm::ReadGbkLines(qm::KhdwFileName(), KhdwList));
        ASSERT_TRUE(SaveKhdwLine(line, true, -1));
        EXPECT_EQ(qmtest::TempDir::read(file), c.bytes + c.grows);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        QStringList reread;
        ASSERT_TRUE(qm::ReadGbkLines(qm::KhdwFileName(), reread));
        EXPECT_EQ(reread, KhdwList);
    }
}

QStringList syncs;
void RecordSync(const QString& what) { syncs.append(what); }

// A batch run of cheques to the PDF printer: the payees not yet in the table are appended to its
// file, each once; the records and the table reach the disk at the end of the run, once per file.
TEST_F(CounterpartTable, ABatchRunAppendsItsNewPayeesToTheTableFile) {
    QDir(Q(dir.path())).mkpath(QStringLiteral("pdf"));
    QDir(Q(dir.path())).mkpath(QStringLiteral("批打数据"));
    qm::SetPdfOutputPath(Q(dir.path() / "pdf") + QStringLiteral("/"));
    MinFontSize = 6;
    IsDirectPrint = true;
    const std::string old = qm::ToGbk(QStringLiteral("\"老客户\",\"老\",\"111\",\"工行\"\r\n\"甲公司\"")).toStdString();
    const auto file = dir.write("往来单位数据.txt", old); // the last line has no line end
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_TRUE(qm::ReadGbkLines(qm::KhdwFileName(), KhdwList));

    TemplateModel model;
    model.Name = QStringLiteral("工行支票");
    model.Rows = qm::BuiltinFieldRows(0);
    model.Print.PrinterName = qm::kPdfPrinterName;
    model.Print.FeedDirection = 1;
    ChkValues v;
    v.BillNo = QStringLiteral("0001");
    qmtest::HeldChequePage page(v, model);

    QList<QStringList> rows;
    for (const QString& payee : {QStringLiteral("甲公司二部"), QStringLiteral("老客户"), QStringLiteral("甲公司二部"),
                                 QStringLiteral("甲公司"), QStringLiteral("说\"好\"的,公司")})
        rows.append({QStringLiteral("2024-03-09"), payee, QStringLiteral("A1"), QStringLiteral("B1"),
                     QStringLiteral("10.00"), QStringLiteral("货款"), QString(), QString()});
    const QString tsk = qm::TskFileName(model.Name);
    ASSERT_TRUE(qm::SaveTskRows(tsk, rows));

    qm::SetSyncObserverForTesting(RecordSync);
    syncs.clear();
    qm::PrintDispatch dispatch;
    dispatch.ProcessEvents = [] {};
    ASSERT_TRUE(dispatch.Batch().StartFromFile(page, tsk, 1, rows.size(), true));
    msgs.AnswerNo();
    ASSERT_EQ(dispatch.Press(page), qm::PrintDispatch::Outcome::Printed);
    qm::SetSyncObserverForTesting(nullptr);
    IsDirectPrint = false;
    qm::SetPdfOutputPath(QString());

    const QString added1 = QStringLiteral("\"甲公司二部\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"");
    const QString added2 = QStringLiteral("\"说\"\"好\"\"的,公司\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"");
    EXPECT_EQ(qmtest::TempDir::read(file), old + qm::ToGbk(QStringLiteral("\r\n") + added1 + QStringLiteral("\r\n") +
                                                           added2 + QStringLiteral("\r\n"))
                                                     .toStdString());
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    QStringList reread;
    ASSERT_TRUE(qm::ReadGbkLines(qm::KhdwFileName(), reread));
    EXPECT_EQ(reread, KhdwList);
    EXPECT_EQ(qm::FindLineByItem(KhdwList, 0, QStringLiteral("说\"好\"的,公司")), 3);

    const QString record = PrintRecordFileName(model.Name, QDate::currentDate().year());
    EXPECT_EQ(qm::CommaTextSplit(qm::FromGbk(QByteArray::fromStdString(qmtest::TempDir::read(record.toStdString())))
                                     .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
                                     .value(4))
                  .value(14),
              QStringLiteral("说\"好\"的,公司"));
    EXPECT_EQ(syncs.count(QStringLiteral("file:") + qm::KhdwFileName()), 1) << syncs.join(' ').toStdString();
    EXPECT_EQ(syncs.count(QStringLiteral("file:") + record), 1) << syncs.join(' ').toStdString();
}

// Bytes the GBK codec can't decode (a stray byte, a lead byte without its trail, a line saved in
// UTF-8) go back as they were when another line of the table is replaced by a print; the replaced
// line is written anew.
TEST_F(CounterpartTable, UndecodableBytesSurviveAPrintThatReplacesAnotherLine) {
    const auto gbk = [](const char* text) { return qm::ToGbk(QString::fromUtf8(text)).toStdString(); };
    const std::string lines[] = {
        gbk("\"甲公司\",\"甲\",\"6222\",\"工行\""),
        gbk("\"乙") + "\xFF" + gbk("公司\",\"乙\",\"6223\",\"建行\""), // a byte that is no GBK lead
        gbk("\"丙") + "\x81\x20" + gbk("\",\"丙\""),                   // a lead byte without a trail
        "\"\xE4\xB8\x81\xE4\xB8\x99\",\"\xE4\xB8\xAD\"",               // UTF-8, odd length
        gbk("\"丁公司\",\"\",\"\",\"\""),                              // completed by the print
        gbk("\"戊\",\"") + "\xB0",                                     // a lead byte at the file's end
    };
    for (const std::string& l : {lines[1], lines[2], lines[3], lines[5]}) { // each is lossy as decoded
        const QString decoded = qm::FromGbk(QByteArray::fromStdString(l));
        ASSERT_NE(qm::ToGbk(decoded).toStdString(), l);
    }
    std::string file;
    for (const std::string& l : lines) file += l + (&l == &lines[5] ? "" : "\n");
    const auto path = dir.write("往来单位数据.txt", file);
    KhdwList = qm::ReadTableOrDefaults(qm::KhdwFileName(), {}); // as the program starts

    PartyValues p;
    p.Name = QStringLiteral("丁公司");
    p.Account = QStringLiteral("6225");
    p.Bank = QStringLiteral("农行");
    const MergeResult r = MergePrintedParties(3, p);
    ASSERT_TRUE(r.Replaced) << r.Error.toStdString();
    ASSERT_EQ(r.Index, 4);
    std::string expected;
    for (int i = 0; i < 6; ++i) expected += (i == 4 ? qm::ToGbk(r.Line).toStdString() : lines[i]) + "\r\n";
    EXPECT_EQ(qmtest::TempDir::read(path), expected);

    // Saved again from the same memory (another replace), the kept bytes stay kept.
    p.Name = QStringLiteral("甲公司");
    ASSERT_TRUE(SaveKhdwLine(QStringLiteral("\"甲公司\",\"甲\",\"6222\",\"中行\""), false, 0));
    EXPECT_EQ(qmtest::TempDir::read(path).substr(qm::ToGbk(KhdwList.at(0)).size()), expected.substr(lines[0].size()));
}

// Two copies of the program on one folder: what one appended to the counterpart table while the
// other ran is kept when the other replaces a line; a file rewritten otherwise is not written over.
TEST_F(CounterpartTable, ASecondCopysAppendedLinesSurviveAReplaceAndARewriteRefusesIt) {
    const QString old = QStringLiteral("\"老客户\",\"老\",\"111\",\"工行\"\r\n\"丁公司\",\"\",\"\",\"\"\r\n");
    const auto path = dir.write("往来单位数据.txt", qm::ToGbk(old).toStdString());
    KhdwList = qm::ReadTableOrDefaults(qm::KhdwFileName(), {});
    const std::string bytesAtStart = qmtest::TempDir::read(path);

    // The second copy, started now, prints a cheque to a new payee: the line is appended.
    PartyValues newPayee;
    newPayee.Name = QStringLiteral("新客户");
    const auto second = qmtest::InChild([&] {
        qm::ForgetTablesForTesting();
        KhdwList = qm::ReadTableOrDefaults(qm::KhdwFileName(), {});
        return MergePrintedParties(1, newPayee).Added ? std::string("added") : std::string("not added");
    });
    ASSERT_TRUE(second.Exited);
    ASSERT_EQ(second.Text, "added");
    const std::string appendedLine = qm::ToGbk(PartyLineForCode(1, newPayee)).toStdString() + "\r\n";
    ASSERT_EQ(qmtest::TempDir::read(path), bytesAtStart + appendedLine);

    // This copy completes 丁公司: its line is replaced, the other copy's line kept (and known).
    PartyValues p;
    p.Name = QStringLiteral("丁公司");
    p.Account = QStringLiteral("6225");
    MergeResult r = MergePrintedParties(3, p);
    ASSERT_TRUE(r.Replaced) << r.Error.toStdString();
    EXPECT_EQ(qmtest::TempDir::read(path),
              qm::ToGbk(QStringLiteral("\"老客户\",\"老\",\"111\",\"工行\"\r\n") + r.Line + QStringLiteral("\r\n"))
                      .toStdString() +
                  appendedLine);
    EXPECT_EQ(KhdwList.size(), 3);
    EXPECT_EQ(qm::FindLineByItem(KhdwList, 0, QStringLiteral("新客户")), 2);

    // The second copy rewrites a line (a replace of its own): this copy's next replace is refused
    // with the reason, and the file stays as the second copy left it.
    const auto rewrite = qmtest::InChild([&] {
        qm::ForgetTablesForTesting();
        KhdwList = qm::ReadTableOrDefaults(qm::KhdwFileName(), {});
        return std::string(SaveKhdwLine(QStringLiteral("\"老客户\",\"老\",\"111\",\"建行\""), false, 0) ? "saved"
                                                                                                        : "refused");
    });
    ASSERT_EQ(rewrite.Text, "saved");
    const std::string rewritten = qmtest::TempDir::read(path);
    const QStringList mine = KhdwList;
    QString why;
    EXPECT_FALSE(SaveKhdwLine(QStringLiteral("\"丁公司\",\"丁\",\"6225\",\"\""), false, 1, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("已被另一个程序修改"))) << why.toStdString();
    EXPECT_EQ(qmtest::TempDir::read(path), rewritten);
    EXPECT_EQ(KhdwList, mine);
}

// Two copies append while one of them has the table in memory; that copy then replaces its first
// line. Whatever the other copy's lines look like next to this copy's own (one ending with it,
// the same line, one beginning with it), every line of both is in the file once, unchanged.
TEST_F(CounterpartTable, AReplaceKeepsTheOtherCopysLinesWholeBesideItsOwnAppend) {
    const QString own = QStringLiteral("华联商厦,工商银行,6222000011112222");
    const struct {
        const char* name;
        QStringList others;
    } cases[] = {
        {"a line ending with ours",
         {QStringLiteral("北京华联商厦,工商银行,6222000011112222"),
          QStringLiteral("乙公司,建设银行,6227000099998888")}},
        {"ours last of theirs", {QStringLiteral("乙公司,建设银行,6227000099998888"), QStringLiteral("北京") + own}},
        {"the same line", {QStringLiteral("乙公司,建设银行,6227000099998888"), own}},
        {"a line beginning with ours", {own + QStringLiteral(",备注"), QStringLiteral("丙公司")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString first = QStringLiteral("甲公司,中国银行,1111");
        const auto path = dir.write("往来单位数据.txt", qm::ToGbk(first + QStringLiteral("\r\n")).toStdString());
        qm::ForgetTablesForTesting();
        KhdwList = qm::ReadTableOrDefaults(qm::KhdwFileName(), {});
        const auto second = qmtest::InChild([&] {
            qm::ForgetTablesForTesting();
            KhdwList = qm::ReadTableOrDefaults(qm::KhdwFileName(), {});
            for (const QString& line : c.others)
                if (!SaveKhdwLine(line, true, -1)) return std::string("failed");
            return std::string("appended");
        });
        ASSERT_EQ(second.Text, "appended");
        ASSERT_TRUE(SaveKhdwLine(own, true, -1));
        const QString edited = QStringLiteral("甲公司,中国银行,2222");
        QString why;
        ASSERT_TRUE(SaveKhdwLine(edited, false, 0, &why)) << why.toStdString();

        QStringList expected = QStringList{edited, own} + c.others;
        QStringList inFile;
        ASSERT_TRUE(qm::ReadGbkLines(qm::KhdwFileName(), inFile));
        EXPECT_EQ(inFile, expected);
        EXPECT_EQ(KhdwList, expected);
        (void)path;
    }
}

// The save's window between reading the table and renaming its temporary over it: another copy
// appending a new payee there waits for the save and appends to the file saved, and this copy's
// next save takes the line in.
struct SaveWindow {
    QString target;
    int go = -1;
    pid_t other = -1;
    const qmtest::LockWaitSignal* waits = nullptr;
    qmtest::StepEnd step = qmtest::StepEnd::Stuck;
    int status = 0;
    bool entered = false;
};
SaveWindow saveWindow;

TEST_F(CounterpartTable, AnAppendInAnotherCopyDuringASaveLandsInTheSavedFile) {
    dir.write("往来单位数据.txt",
              qm::ToGbk(QStringLiteral("甲公司,中国银行,0\r\n乙公司,建设银行,1\r\n")).toStdString());
    KhdwList = qm::ReadTableOrDefaults(qm::KhdwFileName(), {});
    const QString added = QStringLiteral("丙公司,工商银行,2");
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    qmtest::LockWaitSignal waits;
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        waits.InChild();
        ::close(go[1]);
        qm::ForgetTablesForTesting();
        KhdwList = qm::ReadTableOrDefaults(qm::KhdwFileName(), {});
        char c = 0;
        if (::read(go[0], &c, 1) != 1) _exit(2);
        _exit(SaveKhdwLine(added, true, -1) ? 0 : 3);
    }
    ::close(go[0]);
    waits.InParent();
    saveWindow = SaveWindow{QStringLiteral("file:") + qm::KhdwFileName(), go[1], other, &waits};
    // Called when the save's temporary is written and about to be synced, before the rename.
    qm::SetSyncObserverForTesting([](const QString& what) {
        if (what != saveWindow.target || saveWindow.entered) return;
        saveWindow.entered = true;
        if (::write(saveWindow.go, "g", 1) != 1) return;
        saveWindow.step = qmtest::EndedOrWaitingForLock(saveWindow.other, *saveWindow.waits, &saveWindow.status);
    });
    QString why;
    const QString edited = QStringLiteral("甲公司,中国银行,10");
    const bool saved = SaveKhdwLine(edited, false, 0, &why);
    qm::SetSyncObserverForTesting(nullptr);
    ::close(go[1]);
    if (saveWindow.step != qmtest::StepEnd::Ended) ::waitpid(other, &saveWindow.status, 0);
    ASSERT_TRUE(saved) << why.toStdString();
    ASSERT_TRUE(saveWindow.entered);
    EXPECT_EQ(saveWindow.step, qmtest::StepEnd::WaitsForLock);
    ASSERT_TRUE(WIFEXITED(saveWindow.status) && WEXITSTATUS(saveWindow.status) == 0) << saveWindow.status;

    QStringList inFile;
    ASSERT_TRUE(qm::PeekGbkLines(qm::KhdwFileName(), inFile));
    EXPECT_EQ(inFile, (QStringList{edited, QStringLiteral("乙公司,建设银行,1"), added}));
    const QString again = QStringLiteral("甲公司,中国银行,11");
    ASSERT_TRUE(SaveKhdwLine(again, false, 0, &why)) << why.toStdString();
    const QStringList expected = {again, QStringLiteral("乙公司,建设银行,1"), added};
    EXPECT_EQ(KhdwList.join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());
    ASSERT_TRUE(qm::PeekGbkLines(qm::KhdwFileName(), inFile));
    EXPECT_EQ(inFile.join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());
}

// Two real processes on one table: a batch in one appends 10,000 new payees while the other
// replaces a line each time the file has grown. No appended line may be lost, doubled or changed,
// and the replacing copy must end with the file's lines.
TEST_F(CounterpartTable, ABusyAppenderBesideABusySaverLosesNoLine) {
    constexpr int kAppends = 10000;
    dir.write("往来单位数据.txt",
              qm::ToGbk(QStringLiteral("甲公司,中国银行,0\r\n乙公司,建设银行,1\r\n")).toStdString());
    KhdwList = qm::ReadTableOrDefaults(qm::KhdwFileName(), {});
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t appender = ::fork();
    ASSERT_GE(appender, 0);
    if (appender == 0) {
        ::close(go[1]);
        char c = 0;
        if (::read(go[0], &c, 1) != 1) _exit(2);
        qm::ForgetTablesForTesting();
        KhdwList = qm::ReadTableOrDefaults(qm::KhdwFileName(), {});
        qm::AppendSyncGroup group;
        for (int i = 0; i < kAppends; ++i) {
            PartyValues p;
            p.Name = QStringLiteral("单位%1").arg(i);
            p.Account = QString::number(6222000000000000LL + i);
            if (!MergePrintedParties(2, p).Added) _exit(3);
        }
        _exit(group.Finish() ? 0 : 4);
    }
    ::close(go[0]);
    int saves = 0;
    QString why;
    bool saved = SaveKhdwLine(QStringLiteral("甲公司,中国银行,%1").arg(++saves), false, 0, &why);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    int status = 0;
    const std::string table = qm::KhdwFileName().toStdString();
    struct stat st {};
    off_t savedSize = ::stat(table.c_str(), &st) == 0 ? st.st_size : 0;
    while (saved && ::waitpid(appender, &status, WNOHANG) == 0) {
        // Saved again as soon as something was appended: a save that waits for nothing would hold
        // the lock nearly all the time and only slow the appender down.
        if (::stat(table.c_str(), &st) == 0 && st.st_size == savedSize) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        saved = SaveKhdwLine(QStringLiteral("甲公司,中国银行,%1").arg(++saves), false, 0, &why);
        savedSize = ::stat(table.c_str(), &st) == 0 ? st.st_size : savedSize;
    }
    if (!saved) ::waitpid(appender, &status, 0);
    ASSERT_TRUE(saved) << why.toStdString();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // A last save after the appender ended takes whatever it appended after the loop's last save.
    ASSERT_TRUE(SaveKhdwLine(QStringLiteral("甲公司,中国银行,%1").arg(++saves), false, 0, &why)) << why.toStdString();

    QStringList expected = {QStringLiteral("甲公司,中国银行,%1").arg(saves), QStringLiteral("乙公司,建设银行,1")};
    for (int i = 0; i < kAppends; ++i) {
        PartyValues p;
        p.Name = QStringLiteral("单位%1").arg(i);
        p.Account = QString::number(6222000000000000LL + i);
        expected.append(PartyLineForCode(2, p));
    }
    QStringList inFile;
    ASSERT_TRUE(qm::ReadGbkLines(qm::KhdwFileName(), inFile));
    // The first difference, not ten thousand lines.
    const auto firstDifference = [&](const QStringList& got) {
        for (qsizetype i = 0; i < std::max(got.size(), expected.size()); ++i)
            if (i >= got.size() || i >= expected.size() || got.at(i) != expected.at(i))
                return QStringLiteral("line %1 of %2: [%3], expected [%4]")
                    .arg(i)
                    .arg(got.size())
                    .arg(i < got.size() ? got.at(i) : QString(), i < expected.size() ? expected.at(i) : QString())
                    .toStdString();
        return std::string();
    };
    EXPECT_EQ(firstDifference(inFile), "") << saves << " saves";
    EXPECT_EQ(firstDifference(KhdwList), "");
}

} // namespace

// Another process holding a table's lock (the system's flock program) stops no write for ever:
// each road waits a bounded time, says so while it waits, then refuses naming the table, the
// holding process and the lock file, and leaves the file as it was; once the lock is free the same
// write goes through, so nothing the clerk gave is lost.
TEST_F(CounterpartTable, EveryWriteRefusesALockHeldElsewhereAfterABoundedWaitAndGoesThroughLater) {
    const QDate day(2024, 5, 1);
    const QString khdw = qm::KhdwFileName();
    const QString record = PrintRecordFileName(QStringLiteral("模版"), day.year());
    const QString tsk = qm::TskFileName(QStringLiteral("模版"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(record).absolutePath()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(tsk).absolutePath()));
    dir.write("往来单位数据.txt", qm::ToGbk(QStringLiteral("甲公司,中国银行,0\r\n")).toStdString());
    const QList<QStringList> rows = {{QStringLiteral("2024-05-01"), QStringLiteral("乙公司"), QStringLiteral("1.00")}};
    struct Road {
        const char* name;
        QString file;
        std::function<bool(QString*)> write;
        QString written; // a line the file holds after the write
    };
    const std::vector<Road> roads = {
        {"print record", record,
         [&](QString* why) { return AppendPrintRecord(QStringLiteral("模版"), QStringLiteral("\"记录\""), why, day); },
         QStringLiteral("\"记录\"")},
        {"check before printing", record,
         [&](QString* why) { return CanAppendPrintRecord(QStringLiteral("模版"), why, day); },
         QStringLiteral("\"记录\"")},
        {"new payee", khdw,
         [&](QString* why) { return SaveKhdwLine(QStringLiteral("丙公司,工商银行,2"), true, -1, why); },
         QStringLiteral("丙公司,工商银行,2")},
        {"payee changed", khdw,
         [&](QString* why) { return SaveKhdwLine(QStringLiteral("甲公司,中国银行,9"), false, 0, why); },
         QStringLiteral("甲公司,中国银行,9")},
        {"batch row", tsk,
         [&](QString* why) { return qm::AppendTskLine(QStringLiteral("模版"), QStringLiteral("\"批\""), why); },
         QStringLiteral("\"批\"")},
        {"batch file", tsk, [&](QString* why) { return qm::SaveTskRows(tsk, rows, why); }, qm::TskLine(rows.first())},
    };
    KhdwList = qm::ReadTableOrDefaults(khdw, {});
    // A lock file the program makes is the clerk's alone, also in a folder others may read.
    ASSERT_TRUE(QFile::setPermissions(Q(dir.path()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                         QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                         QFile::ExeOther));
    ASSERT_TRUE(SaveKhdwLine(KhdwList.first(), false, 0));
    EXPECT_EQ(QFileInfo(Q(dir.path() / ".往来单位数据.txt.lock")).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const int limit = qm::TableLockWaitLimitMs();
    qm::SetTableLockWaitLimitMs(100);
    QStringList said;
    qm::SetTableLockWaitShow([&](const QString& text) { said.append(text); });
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        said.clear();
        const QFileInfo info(road.file);
        const QString lockFile = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
        QByteArray before;
        if (QFile f(road.file); f.open(QIODevice::ReadOnly)) before = f.readAll();
        qmtest::OutsideLockHolder holder(lockFile);
        ASSERT_TRUE(holder.Held()) << "flock did not take " << lockFile.toStdString();
        QString why;
        EXPECT_FALSE(road.write(&why));
        for (const QString& part : {road.file, lockFile, QString::number(holder.Pid()), QStringLiteral("“flock”"),
                                    QStringLiteral("没有写入")})
            EXPECT_TRUE(why.contains(part)) << why.toStdString() << " lacks " << part.toStdString();
        QByteArray after;
        if (QFile f(road.file); f.open(QIODevice::ReadOnly)) after = f.readAll();
        EXPECT_EQ(after, before);
        ASSERT_FALSE(said.isEmpty());
        EXPECT_TRUE(said.first().contains(road.file) && said.first().contains(QString::number(holder.Pid())))
            << said.first().toStdString();
        EXPECT_TRUE(said.last().isEmpty()); // the wait ended

        holder.LetGo();
        said.clear();
        ASSERT_TRUE(road.write(&why)) << why.toStdString();
        EXPECT_TRUE(said.isEmpty());
        QStringList lines;
        ASSERT_TRUE(qm::PeekGbkLines(road.file, lines));
        EXPECT_TRUE(lines.contains(road.written)) << lines.join(QLatin1Char('|')).toStdString();
    }
    qm::SetTableLockWaitShow(nullptr);
    qm::SetTableLockWaitLimitMs(limit);
}
