// The wire-transfer, entrustment and real-time builders on their built-in tables, drawn on the
// recording canvas at 254 dpi (one pixel is 0.1 mm, so positions read as template values); their
// records and batch rows.
#include "mainwindow/TransferForms.h"

#include "mainwindow/PrintRecords.h"
#include "platform/CommaText.h"
#include "print/RecordingCanvas.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateModel.h"

#include <gtest/gtest.h>

// Its own names, apart from those of the files compiled with it in one batch.
namespace transfer_builders_test {

namespace {

// Turns the UTF-8 literals into QString, so every Chinese field name and value in these tests goes
// through it.
QString Q(const char* s) { return QString::fromUtf8(s); }
// The one character that the builders draw for each chosen mark. Tests find marks by looking for
// recorded texts equal to it, so a count of matches is a count of ticks.
const QString kMark = QString(QChar(0x221A));

// Gives a template of the given category that holds only the built-in field rows. Categories 4, 5
// and 8 are the ones drawn here with DrawDh, DrawWts and DrawSST.
TemplateModel Builtin(int category) {
    TemplateModel m;
    m.Category = category;
    m.Rows = qm::BuiltinFieldRows(category);
    return m;
}

// FindFieldRow numbers rows from 1, hence r - 1 as the vector index. A missing field gives a value
// that is not above 0, and ASSERT_GT then leaves this helper (not the test) with a failure. The
// print column holds the words "打印" or "不打印" rather than a bool.
void SetPrinted(TemplateModel& m, const char* field, bool on) {
    const int r = m.FindFieldRow(Q(field));
    ASSERT_GT(r, 0) << field;
    m.Rows[static_cast<size_t>(r - 1)][fcPrint] = on ? Q("打印") : Q("不打印");
}

// The template's left and top of a field. At the canvas's 254 dpi these equal the recorded x and
// y, so drawn positions can be compared with it directly.
QPoint FieldAt(const TemplateModel& m, const char* field) {
    const int r = m.FindFieldRow(Q(field));
    return {m.Row(r)[fcLeft].toInt(), m.Row(r)[fcTop].toInt()};
}

// Every position where exactly this text was drawn, in drawing order. Because the match is exact,
// "北京市" does not match a joined "北京市工商银行".
std::vector<QPoint> Where(const qm::RecordingCanvas& c, const QString& text) {
    std::vector<QPoint> at;
    for (const qm::RecordedOp& op : c.Texts())
        if (op.text == text) at.emplace_back(op.x, op.y);
    return at;
}
// Every text drawn on one y, in drawing order. Dates are checked this way, because year, month and
// day are separate texts that share the date field's y.
QStringList TextsAtY(const qm::RecordingCanvas& c, int y) {
    QStringList t;
    for (const qm::RecordedOp& op : c.Texts())
        if (op.y == y) t.append(op.text);
    return t;
}
// Every recorded text in drawing order, used when only its presence matters and not where it was
// drawn.
QStringList AllTexts(const qm::RecordingCanvas& c) {
    QStringList t;
    for (const qm::RecordedOp& op : c.Texts()) t.append(op.text);
    return t;
}

// Each test starts from the same font, amount-in-words and date settings, with one unit in
// KhdwList. TearDown empties the list again, so tests run later in the same binary do not see it.
class TransferBuildersTest : public ::testing::Test {
protected:
    void SetUp() override {
        MinFontSize = 6;
        JedxType = 0;
        DateDxType = false;
        EnDateStyle = 0;
        KhdwList = {Q("\"甲公司\",\"甲\",\"6222020001\",\"工行海淀支行\",\"102100099996\"")};
        dh.Date = Q("2024-03-05");
        // Party fields in order: name, account, bank, province, city, district, then an int. The
        // round-trip checks further down read Name, Bank, Province and District back from these
        // places.
        dh.Left = {Q("甲公司"), Q("6222"), Q("工商银行"), Q("北京市"), Q("海淀区"), Q("中关村"), 0};
        dh.Right = {Q("乙公司"), Q("7333"), Q("建设银行"), Q("上海市"), Q("浦东"), Q("陆家嘴"), -1};
        dh.Amount = Q("1,234.50");
        dh.BillNo = Q("D001");
        dh.Password = Q("9876");
        dh.Usage = Q("货款");
        dh.MoreInfo = Q("附言");
        dh.RemitWay = Q("普通");
    }
    void TearDown() override { KhdwList.clear(); }
    qm::RecordingCanvas canvas{254, 254};
    DhValues dh;
};

// Checks how the place parts of each side and the bank name are drawn, first joined into one text
// and then each in its own field.
TEST_F(TransferBuildersTest, WireBankSplitOffJoinsThePrintedPartsAtTheBankField) {
    TemplateModel m = Builtin(4);
    SetPrinted(m, "汇出行-市/县", false); // only 省 and the bank marked "打印" on the remitter's side
    dh.SplitBank = false;
    DrawDh(canvas, true, m, dh);
    // With SplitBank off, the printed place parts are put in front of the bank name and drawn as
    // one text at the bank field: province 北京市 plus bank 工商银行 gives "北京市工商银行". The province field
    // itself then stays empty.
    EXPECT_EQ(Where(canvas, Q("北京市工商银行")), (std::vector<QPoint>{FieldAt(m, "汇出银行")}));
    EXPECT_TRUE(Where(canvas, Q("北京市")).empty());
    // The payee's city is printed, its district is not (built-in table).
    EXPECT_EQ(Where(canvas, Q("上海市浦东建设银行")), (std::vector<QPoint>{FieldAt(m, "汇入银行")}));

    // The canvas keeps what earlier draws recorded, so it is cleared before each new drawing and
    // Where sees only the one that follows.
    canvas.Clear();
    // With SplitBank on, each printed part goes to its own field, and parts whose rows are not
    // printed vanish instead of being joined.
    dh.SplitBank = true;
    DrawDh(canvas, true, m, dh);
    EXPECT_EQ(Where(canvas, Q("北京市")), (std::vector<QPoint>{FieldAt(m, "汇出行-省")}));
    EXPECT_EQ(Where(canvas, Q("工商银行")), (std::vector<QPoint>{FieldAt(m, "汇出银行")}));
    EXPECT_TRUE(Where(canvas, Q("海淀区")).empty()); // 汇出行-市/县 not printed
    EXPECT_TRUE(Where(canvas, Q("陆家嘴")).empty()); // 汇入行-区 not printed in the built-in table
    EXPECT_EQ(Where(canvas, Q("货款")), (std::vector<QPoint>{FieldAt(m, "票据用途")}));
    EXPECT_EQ(Where(canvas, Q("D001")), (std::vector<QPoint>{FieldAt(m, "票据号码")}));
    EXPECT_EQ(Where(canvas, Q("乙公司")), (std::vector<QPoint>{FieldAt(m, "收款人全称")}));
}

TEST_F(TransferBuildersTest, WireWayMarkPartyLabelsAndDates) {
    const TemplateModel m = Builtin(4);
    dh.RemitWay = Q("加急");
    // A date without zero padding is accepted. In words it becomes three texts on the date's y:
    // the year digit by digit, then 叁 for month 3, then 零伍 for day 5 (the day gets a leading 零 and
    // the month does not).
    dh.DateInWords = true;
    dh.Date = Q("2024-3-5");
    // With the remitter off, the loop below checks that nothing is drawn on the remitter account's
    // y to the left of the payee account's x, while the payee side still prints.
    dh.PrintLeft = false;
    DrawDh(canvas, true, m, dh);
    EXPECT_EQ(Where(canvas, kMark), (std::vector<QPoint>{FieldAt(m, "加急标记")}));
    EXPECT_EQ(TextsAtY(canvas, FieldAt(m, "电汇日期").y()), (QStringList{Q("贰零贰肆"), Q("叁"), Q("零伍")}));
    EXPECT_TRUE(Where(canvas, Q("甲公司")).empty()); // remitter switched off
    for (const qm::RecordedOp& op : canvas.Texts())
        EXPECT_FALSE(op.y == FieldAt(m, "汇款人账号").y() && op.x < FieldAt(m, "收款人账号").x())
            << op.text.toStdString();
    EXPECT_FALSE(Where(canvas, Q("乙公司")).empty());

    // A date that is no date leaves the date out and prints the rest; no mark, no tick.
    for (const char* bad : {"2024-13-05", "2024-02-40", "abc"}) {
        canvas.Clear();
        dh.Date = Q(bad);
        // With the way cleared as well, any tick at all would have to come from somewhere else, so
        // an empty mark list is expected.
        dh.RemitWay.clear();
        DrawDh(canvas, true, m, dh);
        EXPECT_TRUE(TextsAtY(canvas, FieldAt(m, "电汇日期").y()).isEmpty()) << bad;
        EXPECT_TRUE(Where(canvas, kMark).empty()) << bad;
        EXPECT_FALSE(Where(canvas, Q("货款")).empty()) << bad;
    }
}

// Checks that each business type on the entrustment form ticks its own mark field, plus the way
// mark.
TEST_F(TransferBuildersTest, EntrustmentBusinessMarksOtherTextAndReceipt) {
    TemplateModel m = Builtin(5);
    WtsValues v;
    v.Date = Q("2024-03-05");
    v.Left = dh.Left;
    v.Right = dh.Right;
    v.Amount = Q("1234.5");
    v.Usage = Q("货款");
    v.RemitWay = Q("普通");
    // One round per business: the chosen business, its other text, the field expected to get the
    // business tick, and whether the other text is drawn.
    struct Case {
        const char* business;
        const char* other;
        const char* markField;
        bool otherDrawn;
    };
    const Case cases[] = {
        {"汇票申请书", "", "汇票业务标记", false},  {"本票申请书", "", "本票业务标记", false},
        {"电汇", "", "电汇业务标记", false},        {"其他", "", "其他业务标记", false},
        {"其他", "代发工资", "其他业务标记", true},
    };
    // Each business gives exactly two ticks, its own mark first and then the 普通 way mark. With
    // business 其他 the other text is drawn at 其他业务内容 only when it is not empty.
    for (const Case& c : cases) {
        canvas.Clear();
        v.Business = Q(c.business);
        v.Other = Q(c.other);
        DrawWts(canvas, true, m, v);
        const auto marks = Where(canvas, kMark);
        EXPECT_EQ(marks, (std::vector<QPoint>{FieldAt(m, c.markField), FieldAt(m, "普通方式标记")})) << c.business;
        EXPECT_EQ(!Where(canvas, Q("代发工资")).empty(), c.otherDrawn) << c.business << c.other;
        if (c.otherDrawn) {
            EXPECT_EQ(Where(canvas, Q("代发工资")).front(), FieldAt(m, "其他业务内容"));
        }
    }

    // The receipt part only with ChbWtsHzl: every row named 回执... stays empty without it.
    v.Business = Q("电汇");
    // Both states are drawn, so each receipt field is seen empty once and filled once.
    for (bool receipt : {false, true}) {
        canvas.Clear();
        v.Receipt = receipt;
        DrawWts(canvas, true, m, v);
        for (const char* field : {"回执委托人全称", "回执收款人全称", "回执金额", "回执日期"}) {
            bool inReceiptColumn = false;
            for (const qm::RecordedOp& op : canvas.Texts())
                if (op.y == FieldAt(m, field).y() && op.x >= 1700) inReceiptColumn = true;
            EXPECT_EQ(inReceiptColumn, receipt) << field;
        }
    }
    // With the receipt: its date as plain re-formatted text, its amount in figures.
    EXPECT_EQ(Where(canvas, Q("2024-03-05")), (std::vector<QPoint>{FieldAt(m, "回执日期")}));
    EXPECT_TRUE(AllTexts(canvas).contains(Q("甲公司")));
}

// Checks that each of the ten real-time marks lands on its own built-in row.
TEST_F(TransferBuildersTest, EveryRealTimeMarkPrintsOnItsBuiltinRow) {
    const TemplateModel m = Builtin(8);
    // The nullptr at index 0 lets rows[n] line up with Marks[n] for n from 1 to 10.
    const char* rows[11] = {nullptr,
                            "现金支票功能",
                            "转账支票功能",
                            "汇兑功能",
                            "银行汇票申请功能",
                            "银行本票申请功能",
                            "存根现金支票功能",
                            "存根转账支票功能",
                            "存根汇兑功能",
                            "存根银行汇票申请功能",
                            "存根银行本票申请功能"};
    for (int n = 1; n <= 10; ++n) {
        SSTValues v;
        // Only mark n is set, so exactly one tick is expected, at that mark's row.
        v.Marks[static_cast<size_t>(n)] = true;
        canvas.Clear();
        DrawSST(canvas, true, m, v);
        EXPECT_EQ(Where(canvas, kMark), (std::vector<QPoint>{FieldAt(m, rows[n])})) << n;
        // SSTMarkRow maps mark n to its template row. Here it must agree with a lookup by the
        // built-in row name.
        EXPECT_EQ(SSTMarkRow(m, n), m.FindFieldRow(Q(rows[n]))) << n;
    }
    // A template named after the captions themselves keeps working.
    TemplateModel own = Builtin(8);
    // The row's name is renamed to the plain caption. SSTMarkRow must then find the renamed row,
    // not fail to find the built-in name.
    own.Rows[static_cast<size_t>(own.FindFieldRow(Q("现金支票功能")) - 1)][fcName] = Q("现金支票");
    EXPECT_EQ(SSTMarkRow(own, 1), own.FindFieldRow(Q("现金支票")));
}

// Checks the real-time dates, the amount in words, the stub fields and the ticks.
TEST_F(TransferBuildersTest, RealTimeDatesAmountsAndStub) {
    const TemplateModel m = Builtin(8);
    SSTValues v;
    v.Date = Q("2024-03-05");
    v.StubDate = Q("2024-3-5");
    v.Amount = Q("1,234.50");
    v.StubPayee = Q("丙公司");
    v.StubAmount = Q("1,234.50");
    // Marks 3 and 8 are the transfer box and its stub twin in the row table above, hence two
    // ticks.
    v.Marks[3] = v.Marks[8] = true;
    DrawSST(canvas, true, m, v);
    EXPECT_EQ(TextsAtY(canvas, FieldAt(m, "签发日期").y()), (QStringList{Q("贰零贰肆"), Q("叁"), Q("零伍")}));
    // The stub date is drawn in figures without padding: "2024-3-5" gives 2024, 3 and 5, unlike
    // the main date, which is in words.
    EXPECT_EQ(TextsAtY(canvas, FieldAt(m, "存根日期").y()), (QStringList{Q("2024"), Q("3"), Q("5")}));
    EXPECT_EQ(Where(canvas, Q("壹仟贰佰叁拾肆元伍角整")), (std::vector<QPoint>{FieldAt(m, "大写金额")}));
    EXPECT_EQ(Where(canvas, Q("丙公司")), (std::vector<QPoint>{FieldAt(m, "存根收款人")}));
    EXPECT_EQ(Where(canvas, Q("1,234.50")), (std::vector<QPoint>{FieldAt(m, "存根金额")}));
    EXPECT_EQ(Where(canvas, kMark).size(), 2u);

    // Month 13 or day 40 reach the builder: nothing at either date, no crash, the rest prints.
    canvas.Clear();
    v.Date = Q("2024-13-05");
    v.StubDate = Q("2024-02-40");
    DrawSST(canvas, true, m, v);
    EXPECT_TRUE(TextsAtY(canvas, FieldAt(m, "签发日期").y()).isEmpty());
    EXPECT_TRUE(TextsAtY(canvas, FieldAt(m, "存根日期").y()).isEmpty());
    EXPECT_FALSE(Where(canvas, Q("丙公司")).empty());
}

// Checks the record line that each of the three forms writes, and how its batch rows load back.
TEST_F(TransferBuildersTest, RecordsAndBatchRowsOfTheThreeForms) {
    // A fixed clock, so the record line begins with "2024-03-09" and "10:11:12" before the form's
    // own fields.
    const QDateTime now(QDate(2024, 3, 9), QTime(10, 11, 12));
    const PrintedFormRecord wire = DhPrintedForm(dh, Q("电汇模版"), QString(), now);
    // After the clock come: form date, template name, way and form type without quotes, an empty
    // field, number, amount, currency, usage, then per side name, account and
    // province|city|district|bank joined by "|", an empty field, the extra text and the password.
    EXPECT_EQ(wire.RecordLine,
              Q("\"2024-03-09\",\"10:11:12\",\"2024-03-05\",\"电汇模版\",普通,普通电汇类,,\"D001\",\"1,234.50\","
                "\"人民币\",\"货款\",\"甲公司\",\"6222\",\"北京市|海淀区|中关村|工商银行\",\"乙公司\",\"7333\","
                "\"上海市|浦东|陆家嘴|建设银行\",,\"附言\",\"9876\""));
    ASSERT_EQ(wire.Parties.size(), 2u);
    EXPECT_EQ(wire.Parties[0].first, 4);
    EXPECT_EQ(wire.Parties[1].first, 5);

    // Entrustment "其他-...": recorded bare, split at the first "-" when a batch row comes back.
    WtsValues w;
    w.Right = dh.Right;
    w.Amount = Q("5");
    w.Business = Q("其他");
    w.Other = Q("代发-工资");
    w.RemitWay = Q("加急");
    // Field 4 keeps the business with its other text as "其他-代发-工资", and field 5 is the form type.
    const QStringList record = qm::CommaTextSplit(WtsPrintedForm(w, Q("委托"), QString(), now).RecordLine);
    EXPECT_EQ(record[4], Q("其他-代发-工资"));
    EXPECT_EQ(record[5], Q("业务委托书类"));
    WtsValues back;
    // A batch round trip. The amount "5" comes back as "5.00", and the payee's bank and district
    // survive.
    qm::LoadWtsTskFields(qm::WtsTskFields(w), back);
    EXPECT_EQ(back.Business, Q("其他"));
    EXPECT_EQ(back.Other, Q("代发-工资"));
    EXPECT_EQ(back.RemitWay, Q("加急"));
    EXPECT_EQ(back.Amount, Q("5.00"));
    EXPECT_EQ(back.Right.Bank, Q("建设银行"));
    EXPECT_EQ(back.Right.District, Q("陆家嘴"));

    DhValues d2;
    // The wire form's round trip keeps the amount exactly as typed, "1,234.50", unlike the
    // entrustment form, which re-formats it.
    qm::LoadDhTskFields(qm::DhTskFields(dh), d2);
    EXPECT_EQ(d2.RemitWay, Q("普通"));
    EXPECT_EQ(d2.Right.Name, Q("乙公司"));
    EXPECT_EQ(d2.Right.Province, Q("上海市"));
    EXPECT_EQ(d2.Amount, Q("1,234.50"));

    // Real-time: the business type by caption marks the box and its stub twin; empty stub columns
    // fall back to the payee and the purpose; no mark records an empty type.
    SSTValues s;
    s.Right = {Q("丙公司"), Q("888"), Q("招行"), {}, {}, {}, -1};
    s.Amount = Q("12");
    s.Usage = Q("货款");
    // Marks 4 and 9 are the draft-request box and its stub twin in the row table above. The batch
    // row stores the business caption "汇票申请" in column 7.
    s.Marks[4] = s.Marks[9] = true;
    QStringList row = qm::SSTTskFields(s);
    EXPECT_EQ(row[7], Q("汇票申请"));
    // An empty column and one of blanks both count as empty, so loading falls back to the payee
    // name and the usage for the stub payee and stub purpose.
    row[8].clear();
    row[9] = Q("  ");
    SSTValues s2;
    qm::LoadSSTTskFields(row, s2);
    EXPECT_TRUE(s2.Marks[4] && s2.Marks[9]);
    EXPECT_EQ(std::count(s2.Marks.begin(), s2.Marks.end(), true), 2);
    EXPECT_EQ(s2.StubPayee, Q("丙公司"));
    EXPECT_EQ(s2.StubUsage, Q("货款"));
    // The real-time form loads the amount unchanged, while the entrustment form gives two
    // decimals.
    EXPECT_EQ(s2.Amount, Q("12")); // as stored
    EXPECT_EQ(qm::CommaTextSplit(SSTPrintedForm(s2, Q("实时通"), QString(), now).RecordLine)[4], Q("汇票申请"));
    // With no mark set, field 4 of the record is empty rather than missing.
    EXPECT_EQ(qm::CommaTextSplit(SSTPrintedForm(SSTValues{}, Q("实时通"), QString(), now).RecordLine)[4], QString());
}

} // namespace

} // namespace transfer_builders_test
