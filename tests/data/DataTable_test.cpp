// The data window's table without widgets: files, rows, search, duplicate accounts, totals.
#include "DataFixture.h"
#include "data/DataTableModel.h"
#include "data/FrmData.h"
#include "data/RecordViews.h"
#include "data/TextTable.h"
#include "platform/CommaText.h"
#include "platform/Gbk.h"
#include "platform/TextFile.h"

#include <filesystem>
#include <fstream>

using namespace qmtest;
using qm::DataTable;

namespace {

class DataTableTest : public DataFixture {};

QStringList Column(const DataTable& t, int col) {
    QStringList out;
    for (int r = 0; r < t.RowCount(); ++r) out.append(t.Cell(r, col));
    return out;
}

DataTable Units(const QStringList& accounts) {
    DataTable t;
    QStringList lines;
    for (int i = 0; i < accounts.size(); ++i)
        lines.append(qm::TextTableLine({Q("单位%1").arg(i + 1), QString(), accounts[i]}));
    t.Load(lines, KhdwHeader, 15);
    return t;
}

} // namespace

TEST_F(DataTableTest, EveryTableKindReadsAndWritesByteForByte) {
    // Names with a blank, a comma, a quote, the ideographic space and a character GBK lacks.
    const QString unit =
        Q("\"北京 某某,有限公司\",\"京\"\"某\"\"\",\"6222 0001\",\"工行　海淀\",\"\",\"100000\",\"北京\","
          "\"北京\",\"海淀\",\"中关村1号\",\"张三\",\"010-1\",\"\",\"139\"");
    struct Case {
        const char* file;
        QString header;
        int cols;
        QStringList lines;
    } cases[] = {
        {"往来单位数据.txt", KhdwHeader, 15, {unit, unit}},
        {"用途数据.txt", UsageHeader, 2, {Q("\"货款 一\""), Q("\"a,b\""), Q("\"说\"\"明\"\"\"")}},
        {"附加信息数据.txt", MoreInfoHeader, 2, {Q("\"财务部　二\""), Q("\"€ 𠀀\"")}},
        {"信函物品.txt", Q("序号,信函物品"), 2, {Q("\"书籍\"")}},
        {"信函留言.txt", Q("序号,信函留言"), 2, {Q("\"请查收\"")}},
        {"打印记录/工行支票2025.txt",
         Q("序号,打印日期,打印时间,票据日期,票据名称,票据类型,模版类型,是否作废,票据号码,金额,"
           "货币名称,票据用途,付款人名称,付款人账号,付款人银行,收款人名称,收款人账号,收款人银行,"
           "收款人行号,附加信息,密码"),
         21,
         {Q("\"2025-01-02\",\"10:00:00\",\"2025-01-02\",\"工行支票\",\"转账支票\",\"支票类\",\"\",\"001\",\"1,200.00\","
            "\"人民币\",\"货款\",\"甲\",\"1\",\"工行\",\"乙 公司\",\"2\",\"农行\",\"\",\"\",\"\"")}},
        {"批打数据/工行支票.tsk",
         Q("序号,出票日期,收款人名称,收款人账号,收款人银行,金额,用途,密码,附加信息"),
         9,
         {Q("\"2025-01-02\",\"乙,公司\",\"2\",\"农行\",\"5.00\",\"\",\"\",\"\"")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = Gbk(c.lines.join(Q("\r\n")) + Q("\r\n"));
        WriteBytes(Q(c.file), QByteArray::fromStdString(bytes));
        DataTable t;
        ASSERT_TRUE(t.LoadFile(Dir() + Q(c.file), c.header, c.cols));
        EXPECT_EQ(t.RowCount(), c.lines.size() + 1);
        EXPECT_EQ(t.Cell(1, 0), Q("1"));
        ASSERT_TRUE(t.SaveFile(Dir() + Q(c.file)));
        EXPECT_EQ(Bytes(Q(c.file)), bytes);
    }
    DataTable t;
    ASSERT_TRUE(t.LoadFile(Dir() + Q("往来单位数据.txt"), KhdwHeader, 15));
    EXPECT_EQ(t.Cell(1, 1), Q("北京 某某,有限公司"));
    EXPECT_EQ(t.Cell(1, 2), Q("京\"某\""));
    EXPECT_EQ(t.Cell(1, 4), Q("工行　海淀"));
    EXPECT_EQ(t.Cell(0, 14), Q("联系人手机"));
}

TEST_F(DataTableTest, BareLinesReadByCommaTextAndAreWrittenQuoted) {
    // Lines the main window appended bare: an unquoted blank splits, a trailing comma gives an
    // empty last item; a cell's line break becomes a blank on saving.
    DataTable t;
    t.Load({Q("货款 备用"), Q("a,")}, Q("序号,票据用途,备注"), 3);
    EXPECT_EQ(t.RowFields(1), QStringList({Q("货款"), Q("备用")}));
    EXPECT_EQ(t.RowFields(2), QStringList({Q("a"), QString()}));
    t.SetCell(2, 2, Q("两\r\n行\n字"));
    EXPECT_EQ(t.SaveLines(), QStringList({Q("\"货款\",\"备用\""), Q("\"a\",\"两 行 字\"")}));
}

TEST_F(DataTableTest, AnEmptyOrMissingFileLeavesOneRowToTypeInto) {
    WriteBytes(Q("用途数据.txt"), QByteArray());
    DataTable t;
    ASSERT_TRUE(t.LoadFile(Dir() + Q("用途数据.txt"), UsageHeader, 2));
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_FALSE(t.LoadFile(Dir() + Q("无.txt"), UsageHeader, 2));
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.Cell(0, 1), Q("票据用途"));
}

TEST_F(DataTableTest, AddInsertDeleteAndMoveRenumber) {
    DataTable t;
    t.Reset(UsageHeader, 2);
    EXPECT_EQ(t.AddRow(), 1); // the empty table's first row is numbered, not a second row added
    EXPECT_EQ(t.RowCount(), 2);
    t.SetCell(1, 1, Q("a"));
    EXPECT_EQ(t.AddRow(), 2);
    t.SetCell(2, 1, Q("b"));
    EXPECT_EQ(t.AddRow(), 3);
    t.SetCell(3, 1, Q("c"));
    EXPECT_EQ(t.InsertRow(2), 2);
    EXPECT_EQ(Column(t, 1), QStringList({Q("票据用途"), Q("a"), QString(), Q("b"), Q("c")}));
    EXPECT_EQ(Column(t, 0), QStringList({Q("序号"), Q("1"), Q("2"), Q("3"), Q("4")}));
    t.MoveRow(4, 1);
    EXPECT_EQ(Column(t, 1), QStringList({Q("票据用途"), Q("c"), Q("a"), QString(), Q("b")}));
    EXPECT_EQ(Column(t, 0), QStringList({Q("序号"), Q("1"), Q("2"), Q("3"), Q("4")}));
    EXPECT_EQ(t.DeleteRow(4), 3); // the last row: the row above becomes current
    EXPECT_EQ(t.DeleteRow(1), 1);
    EXPECT_EQ(Column(t, 1), QStringList({Q("票据用途"), Q("a"), QString()}));
    EXPECT_EQ(Column(t, 0), QStringList({Q("序号"), Q("1"), Q("2")}));
    t.DeleteRow(2);
    EXPECT_EQ(t.DeleteRow(1), 1); // the only row is emptied, two grid rows stay
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.Cell(1, 1), QString());
}

TEST_F(DataTableTest, FindMatchesSubstringsAndAmountsByValue) {
    DataTable t;
    t.Load({qm::TextTableLine({Q("北京银行"), Q("1,200.00")}), qm::TextTableLine({Q("银行北京"), Q("1200")}),
            qm::TextTableLine({Q("上海"), Q("12.00")})},
           Q("序号,名称,金额"), 3);
    struct Case {
        int col;
        const char* text;
        int from, expected;
    } cases[] = {
        {1, "北京", 1, 1},    {1, "北京", 2, 2}, {1, "北京", 3, -1}, {1, "", 1, -1}, {2, "1,200", 1, 1},
        {2, "1200.00", 2, 2}, {2, "12", 1, 3},   {2, "120", 1, -1},  {2, "", 1, -1}, {2, "abc", 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.from));
        EXPECT_EQ(t.FindNext(c.col, Q(c.text), c.from), c.expected);
    }
}

TEST_F(DataTableTest, DuplicateAccountsComeInNestedLoopOrder) {
    const DataTable t = Units({Q("A1"), Q("B"), Q("A1"), Q("A1 "), Q(""), Q(""), Q("B"), Q("A1")});
    QList<QPair<int, int>> pairs;
    const int n = t.ForEachDuplicateAccount([&](int i, int j) {
        pairs.append({i, j});
        return true;
    });
    // A trailing blank makes another account; empty accounts are never compared.
    EXPECT_EQ(pairs, (QList<QPair<int, int>>{{1, 3}, {1, 8}, {2, 7}, {3, 8}}));
    EXPECT_EQ(n, 4);
    int visits = 0;
    t.ForEachDuplicateAccount([&](int, int) { return ++visits < 2; });
    EXPECT_EQ(visits, 2); // No stops the check
    EXPECT_EQ(Units({Q("1"), Q("1 ")}).ForEachDuplicateAccount([](int, int) { return true; }), 0);
}

TEST_F(DataTableTest, TotalsLeaveVoidedRecordsOutExceptInBatchData) {
    DataTable t;
    t.Load({qm::TextTableLine({QString(), Q("1,000.50")}), qm::TextTableLine({Q("作废"), Q("200")}),
            qm::TextTableLine({Q(" "), Q("x")}), qm::TextTableLine({QString(), Q("0.25")})},
           Q("序号,是否作废,金额"), 3);
    EXPECT_EQ(t.SumJe(1, 4, false), Q("1,000.75"));
    EXPECT_EQ(t.SumJe(1, 4, true), Q("1,200.75"));
    EXPECT_EQ(t.SumJe(2, 2, false), Q("0.00"));
    t.ChangeJeCol();
    // A text that is no amount stays as it is and is named, never made 0.00.
    EXPECT_EQ(Column(t, 2), QStringList({Q("金额"), Q("1,000.50"), Q("200.00"), Q("x"), Q("0.25")}));
    ASSERT_EQ(t.BadAmounts().size(), 1);
    EXPECT_EQ(t.BadAmounts()[0].first, 3);
    EXPECT_TRUE(t.BadAmounts()[0].second.contains(Q("“x”"))) << t.BadAmounts()[0].second.toStdString();
}

TEST_F(DataTableTest, StartAndEndChecks) {
    struct Case {
        const char *s, *e;
        bool ok;
    } cases[] = {{"1", "5", true},  {"5", "5", true},  {"0", "2", false}, {"2", "6", false},
                 {"3", "2", false}, {"a", "2", false}, {"", "", false},   {" 2 ", "3", true}};
    for (const Case& c : cases) EXPECT_EQ(qm::CheckStartEnd(Q(c.s), Q(c.e), 5, 1), c.ok) << c.s << ".." << c.e;
}

// A record table far beyond any office's size is refused with a message instead of filling the
// memory, and the empty grid shown then is never saved over it.
TEST_F(DataTableTest, TooLargeTableIsRefusedAndNotSavedOver) {
    const auto file = dir.path() / "打印记录" / "工行2024.txt";
    { std::ofstream(file, std::ios::binary) << "x"; }
    std::filesystem::resize_file(file, std::uintmax_t(qm::kMaxWholeFileBytes) + 1);
    const QString path = Q(file);
    qm::DataTable t;
    QString error;
    EXPECT_FALSE(t.LoadFile(path, qm::RecordHeaderBill, qm::HeaderColumnCount(qm::RecordHeaderBill), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("太大"))) << error.toStdString();
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_FALSE(t.SaveFile(path, &error));
    EXPECT_EQ(std::filesystem::file_size(file), std::uintmax_t(qm::kMaxWholeFileBytes) + 1);
}

// What a grid keeps grows with its lines and columns, not with the bytes of the lines: a record
// table of short lines (empty ones, a few letters) is read only within what its size allows, and
// refused with the reason otherwise, never saved over; ordinary records of the same count read.
TEST_F(DataTableTest, GridOfShortLinesIsReadOnlyWithinWhatItsSizeAllows) {
    const int cols = qm::HeaderColumnCount(qm::RecordHeaderBill);
    const struct {
        const char* name;
        std::string line;
        bool read;
    } cases[] = {
        {"empty lines", "\r\n", false},
        {"one letter a line", "a\n", false},
        {"records",
         qm::ToGbk(qm::TextTableLine({Q("2026-01-01"), Q("10:00:00"), Q("转账支票"), Q("甲公司"), Q("1234.50")}))
                 .toStdString() +
             "\r\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.path() / "打印记录" / "工行2026.txt";
        std::string bytes;
        for (int i = 0; i < 200000; ++i) bytes += c.line;
        { std::ofstream(file, std::ios::binary) << bytes; }
        const QString path = Q(file);
        qm::DataTable t;
        QString error;
        EXPECT_EQ(t.LoadFile(path, qm::RecordHeaderBill, cols, &error), c.read) << error.toStdString();
        if (c.read) {
            EXPECT_EQ(t.LastRow(), 200000);
            continue;
        }
        EXPECT_TRUE(error.contains(path) && error.contains(QStringLiteral("过大"))) << error.toStdString();
        EXPECT_FALSE(t.SaveFile(path, &error));
        EXPECT_EQ(std::filesystem::file_size(file), bytes.size());
    }
}

// A record table under the byte limit that is nothing but bare line ends would make a row of every
// one: it is refused as too many lines, and the empty grid is not saved over it either.
TEST_F(DataTableTest, TableOfTooManyLinesIsRefusedAndNotSavedOver) {
    const auto file = dir.path() / "打印记录" / "工行2025.txt";
    { std::ofstream(file, std::ios::binary) << std::string(size_t(qm::kMaxTextLines) + 1, '\r'); }
    const QString path = Q(file);
    qm::DataTable t;
    QString error;
    EXPECT_FALSE(t.LoadFile(path, qm::RecordHeaderBill, qm::HeaderColumnCount(qm::RecordHeaderBill), &error));
    EXPECT_TRUE(error.contains(path) && error.contains(QStringLiteral("行"))) << error.toStdString();
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_FALSE(t.SaveFile(path, &error));
    EXPECT_EQ(std::filesystem::file_size(file), std::uintmax_t(qm::kMaxTextLines) + 1);
}

// Saving writes each row as TextTableLine and the GBK codec would: line breaks inside a cell become
// one blank, quotes are doubled, and a row with a character GBK lacks still comes out whole.
TEST_F(DataTableTest, SavedBytesAreTheTextTableLinesInGbk) {
    DataTable t;
    t.Load({}, UsageHeader, 3);
    const QList<QStringList> rows = {
        {Q("a\r\nb"), Q("c\rd\ne")},
        {Q("说\"明\""), Q("")},
        {Q("€𠀀"), Q("x\r")},
        {Q(""), Q("\n")},
        {QString(QChar(0x20AD)).repeated(1000), Q("")}, // four bytes each in GB18030: more than two
    };
    t.SetRowCount(static_cast<int>(rows.size()) + 1);
    QByteArray expected;
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < 2; ++c) t.SetCell(r + 1, c + 1, rows[r][c]);
        expected += qm::ToGbk(qm::TextTableLine(rows[r])) + "\r\n";
    }
    ASSERT_TRUE(t.SaveFile(Dir() + Q("用途数据.txt")));
    EXPECT_EQ(Bytes(Q("用途数据.txt")), expected.toStdString());
    EXPECT_TRUE(expected.startsWith("\"a b\",\"c d e\"\r\n"));
}

// A file of awkward lines reads as each line's comma-text items (the rest of the columns empty,
// items past the last column dropped) and saves as those items quoted; Load on the decoded
// lines gives the same table.
TEST_F(DataTableTest, AwkwardLinesReadAsTheirItemsAndSaveQuoted) {
    const QByteArray bytes = qm::ToGbk(Q("\"a\"\"b\",\"c,d\",\"\",,\"x\"\r\n" // doubled quote, comma, empty items
                                         "\"quoted\r\nsplit\"\n"     // a line end inside quotes still ends the line
                                         ",,,\r"                     // empty items only; bare CR ends a line
                                         "\r\n"                      // an empty line
                                         "  \t  \n"                  // blanks only
                                         "one,two,three,four,five\n" // more items than columns
                                         "\"€𠀀\",\"unterminated\n"  // GB18030 four-byte sequences
                                         "bare 甲 乙,\n"             // unquoted blanks split; trailing comma
                                         "last")) +                  // no final line end
                             QByteArray("\n\"\x81\",\"\xFF\"");      // invalid GBK bytes
    WriteBytes(Q("用途数据.txt"), bytes);
    DataTable t;
    ASSERT_TRUE(t.LoadFile(Dir() + Q("用途数据.txt"), UsageHeader, 4));
    const QStringList lines = qm::SplitGbkLines(bytes);
    ASSERT_EQ(t.LastRow(), lines.size());
    DataTable fromLines;
    fromLines.Load(lines, UsageHeader, 4);
    for (int r = 1; r <= t.LastRow(); ++r) {
        QStringList items = qm::CommaTextSplit(lines[r - 1]).mid(0, 3);
        while (items.size() < 3) items.append(QString());
        EXPECT_EQ(t.RowFields(r), items) << r;
        EXPECT_EQ(fromLines.RowFields(r), items) << r;
        EXPECT_EQ(t.Cell(r, 0), QString::number(r));
    }
    EXPECT_EQ(t.RowFields(1), QStringList({Q("a\"b"), Q("c,d"), QString()}));
    EXPECT_EQ(t.RowFields(8), QStringList({Q("€𠀀"), Q("unterminated"), QString()}));
    EXPECT_EQ(t.RowFields(11), QStringList({QString(QChar(0xFFFD)), QString(QChar(0xFFFD)), QString()}));
    ASSERT_TRUE(t.SaveFile(Dir() + Q("用途数据.txt")));
    QByteArray expected;
    for (int r = 1; r <= t.LastRow(); ++r) expected += qm::ToGbk(qm::TextTableLine(t.RowFields(r))) + "\r\n";
    EXPECT_EQ(Bytes(Q("用途数据.txt")), expected.toStdString());
}

// Edits, row moves and removals after a load agree with a plain list of rows, through many
// rewrites (cells grown, shrunk, emptied; the unused text given back on the way).
TEST_F(DataTableTest, EditsAgreeWithAPlainListOfRows) {
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines.append(qm::TextTableLine({Q("单位%1").arg(i), Q("简%1").arg(i), Q("6222%1").arg(i)}));
    DataTable t;
    t.Load(lines, KhdwHeader, 4);
    QList<QStringList> model;
    for (int r = 0; r < t.RowCount(); ++r) model.append({t.Cell(r, 0), t.Cell(r, 1), t.Cell(r, 2), t.Cell(r, 3)});
    unsigned seed = 7;
    auto next = [&](unsigned n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
    for (int step = 0; step < 20000; ++step) {
        const int rows = t.RowCount();
        switch (next(8)) {
        case 0: {
            const int at = 1 + int(next(unsigned(rows - 1)));
            t.InsertBlankRow(at);
            model.insert(at, QStringList(4));
            break;
        }
        case 1:
            if (rows > 2) {
                const int at = 1 + int(next(unsigned(rows - 1)));
                t.RemoveRowAt(at);
                model.removeAt(at);
            }
            break;
        case 2: {
            const int from = 1 + int(next(unsigned(rows - 1))), to = 1 + int(next(unsigned(rows - 1)));
            t.MoveRowOnly(from, to);
            if (from != to) model.move(from, to);
            break;
        }
        default: {
            const int r = int(next(unsigned(rows))), c = int(next(4));
            const QString text = QString(QChar(u'甲' + next(50))).repeated(int(next(12)));
            t.SetCell(r, c, text);
            model[r][c] = text;
        }
        }
    }
    ASSERT_EQ(t.RowCount(), model.size());
    for (int r = 0; r < t.RowCount(); ++r)
        for (int c = 0; c < 4; ++c) ASSERT_EQ(t.Cell(r, c), model[r][c]) << r << "," << c;
    DataTable copy = t; // a copy keeps its own cells when the original changes
    t.SetCell(1, 1, Q("改"));
    EXPECT_EQ(copy.Cell(1, 1), model[1][1]);
    t.SetColCount(2);
    t.SetColCount(3);
    EXPECT_EQ(t.Cell(1, 1), Q("改"));
    EXPECT_EQ(t.Cell(2, 2), QString());
}
