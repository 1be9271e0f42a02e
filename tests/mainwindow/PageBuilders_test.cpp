// The page builders on their built-in tables, drawn on the recording canvas at 254 dpi, where one
// pixel is 0.1 mm: positions read straight as template values.
#include "mainwindow/PageBuilders.h"

#include "print/PrintEngine.h"
#include "print/RecordingCanvas.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateModel.h"

#include <gtest/gtest.h>

// Its own names, apart from those of the files compiled with it in one batch.
namespace page_builders_test {

namespace {

// Builds a template of the given category whose rows are that category's built-in field table;
// every other template setting keeps its default.
TemplateModel Builtin(int category) {
    TemplateModel m;
    m.Category = category;
    m.Rows = qm::BuiltinFieldRows(category);
    return m;
}

// FindFieldRow is 1-based, so a result of 0 or less means the field is missing. ASSERT_GT only
// returns from this helper, and the test goes on. The print column takes the same on and off texts
// as the built-in table.
void SetPrinted(TemplateModel& m, const char* field, bool on) {
    const int r = m.FindFieldRow(QString::fromUtf8(field));
    ASSERT_GT(r, 0) << field;
    m.Rows[static_cast<size_t>(r - 1)][fcPrint] = on ? QStringLiteral("打印") : QStringLiteral("不打印");
}

// Uses the same 1-based lookup as SetPrinted but writes any column, for example fcWidth for the
// date layout.
void SetCell(TemplateModel& m, const char* field, int col, const QString& value) {
    const int r = m.FindFieldRow(QString::fromUtf8(field));
    ASSERT_GT(r, 0) << field;
    m.Rows[static_cast<size_t>(r - 1)][col] = value;
}

// Texts drawn, by content -> positions.
std::vector<QPoint> Where(const qm::RecordingCanvas& c, const QString& text) {
    // Only exact matches count, so a text drawn as part of a longer string is not found here. The
    // positions follow drawing order, which later checks rely on through front(), back() and [1].
    std::vector<QPoint> at;
    for (const qm::RecordedOp& op : c.Texts())
        if (op.text == text) at.emplace_back(op.x, op.y);
    return at;
}
// Collects the texts on one baseline in drawing order, which is how the date parts are checked as
// a row.
QStringList TextsAtY(const qm::RecordingCanvas& c, int y) {
    QStringList t;
    for (const qm::RecordedOp& op : c.Texts())
        if (op.y == y) t.append(op.text);
    return t;
}
// True when the exact text was drawn at least once.
bool Drawn(const qm::RecordingCanvas& c, const QString& text) { return !Where(c, text).empty(); }

class BuildersTest : public ::testing::Test {
protected:
    // MinFontSize, the date flags and KhdwList are globals, so each test starts from the same
    // values. KhdwList rows are quoted comma-separated fields. PayerIndex 0 picks the first row
    // and PayeeIndex 1 the second, which is where the linkage test's bank, account and short-name
    // expectations come from.
    void SetUp() override {
        MinFontSize = 6;
        JedxType = 0;
        DateDxType = false;
        EnDateStyle = 0;
        KhdwList = {QStringLiteral("\"甲公司\",\"甲\",\"111\",\"工行\",\"102\""),
                    QStringLiteral("\"乙公司\",\"乙简\",\"222\",\"农行\",\"103\"")};
        chk.Date = QStringLiteral("2024-03-09");
        chk.Payee = QStringLiteral("乙公司");
        chk.PayeeIndex = 1;
        chk.Amount = QStringLiteral("1,234.50");
        chk.Usage = QStringLiteral("货款");
        chk.Password = QStringLiteral("1234");
        chk.PayerName = QStringLiteral("甲公司");
        chk.PayerIndex = 0;
        chk.PayerAccount = QStringLiteral("111");
        chk.PayerBank = QStringLiteral("工行");
        chk.BankId = QStringLiteral("102");
        chk.BillNo = QStringLiteral("0012");
        chk.MoreInfo = QStringLiteral("财务");
    }
    // Empties the global unit list so it does not carry over into tests compiled alongside this
    // one.
    void TearDown() override { KhdwList.clear(); }
    // This canvas has no physical offsets, so the printer and preview modes place texts the same
    // way on it.
    qm::RecordingCanvas canvas{254, 254};
    ChkValues chk;
};

TEST_F(BuildersTest, ChequeFaceDrawsAtTheTemplatePositionsAndLeavesTheStubOut) {
    TemplateModel m = Builtin(0);
    SetPrinted(m, "出票人全称", true); // belongs to the stub: not drawn without it
    // PrintStub is left unset, so this draws the face only.
    DrawChk(canvas, true, m, chk);
    EXPECT_EQ(Where(canvas, QStringLiteral("乙公司")), (std::vector<QPoint>{{790, 210}}));
    // The amount 1,234.50 comes out as one text in capital numerals at the words field.
    EXPECT_EQ(Where(canvas, QStringLiteral("壹仟贰佰叁拾肆元伍角整")), (std::vector<QPoint>{{810, 290}}));
    EXPECT_EQ(Where(canvas, QStringLiteral("货款")), (std::vector<QPoint>{{750, 380}}));
    EXPECT_EQ(Where(canvas, QStringLiteral("工行")), (std::vector<QPoint>{{1700, 160}}));
    EXPECT_EQ(Where(canvas, QStringLiteral("102")), (std::vector<QPoint>{{1617, 442}}));
    // The fen digit sits in the field's box, the others one spacing (39) to the left each.
    const auto zeros = Where(canvas, QStringLiteral("0"));
    ASSERT_FALSE(zeros.empty());
    // 1,234.50 ends in jiao 5 and fen 0. Taking the last "0" relies on the fen digit being drawn
    // after any other zero.
    EXPECT_EQ(zeros.back(), QPoint(2100, 312));
    EXPECT_EQ(Where(canvas, QStringLiteral("5")).front().x(), 2100 - 39);
    // The payer name and MoreInfo are stub fields, and they stay off without PrintStub even when
    // marked printed.
    EXPECT_FALSE(Drawn(canvas, QStringLiteral("甲公司")));
    EXPECT_FALSE(Drawn(canvas, QStringLiteral("财务")));
    EXPECT_TRUE(canvas.Lines().empty()); // 双斜线标记 is "不打印" in the built-in table

    // Clears the records of the first draw so that only the second draw is counted.
    canvas.Clear();
    // With the slash marker printed and both amount switches off, the canvas gets exactly two
    // lines and no amount text of either kind.
    SetPrinted(m, "双斜线标记", true);
    chk.PrintWords = false;
    chk.PrintFigures = false;
    DrawChk(canvas, true, m, chk);
    EXPECT_EQ(canvas.Lines().size(), 2u);
    EXPECT_FALSE(Drawn(canvas, QStringLiteral("壹仟贰佰叁拾肆元伍角整")));
    EXPECT_FALSE(Drawn(canvas, QStringLiteral("0")));
}

TEST_F(BuildersTest, ChequeDateVariants) {
    struct Case {
        const char* name;
        int width;
        bool year, month, day;
        QStringList texts;
    };
    // In the expected texts the month in words has no leading zero, while the day keeps its 零.
    const Case cases[] = {
        {"boxes, all parts", 0, true, true, true, {"贰零贰肆", "叁", "零玖"}},
        {"month left out", 0, true, false, true, {"贰零贰肆", "零玖"}},
        {"only the day", 0, false, false, true, {"零玖"}},
        {"one line in a width", 600, true, false, true, {"贰零贰肆年叁月零玖日"}},
    };
    // -1 marks that no width-0 day position has been seen yet. The first box case records it and
    // the later ones must match it.
    int dayX = -1;
    for (const Case& c : cases) {
        TemplateModel m = Builtin(0);
        // Width 0 puts year, month and day in separate boxes on baseline 155. A nonzero width
        // writes them as one text.
        SetCell(m, "出票日期", fcWidth, QString::number(c.width));
        // Every case sets all three switches, because chk keeps its values from one iteration to
        // the next.
        chk.PrintYear = c.year;
        chk.PrintMonth = c.month;
        chk.PrintDay = c.day;
        canvas.Clear();
        DrawChk(canvas, true, m, chk);
        EXPECT_EQ(TextsAtY(canvas, 155), c.texts) << c.name;
        if (c.width == 0) {
            // The day keeps its place whichever parts are left out.
            const int x = Where(canvas, QStringLiteral("零玖")).at(0).x();
            if (dayX < 0) dayX = x;
            EXPECT_EQ(x, dayX) << c.name;
        }
    }
}

TEST_F(BuildersTest, ChequeStubSplitsThePayeeAndUsesTheStubTexts) {
    TemplateModel m = Builtin(0);
    SetPrinted(m, "出票人全称", true);
    SetPrinted(m, "存根支票号码", true);
    chk.PrintStub = true;
    // This payee is longer than the stub field's width can hold.
    chk.StubPayee = QStringLiteral("上海某某贸易有限公司第二分公司");
    DrawChk(canvas, true, m, chk);
    // 存根收款人 (width 300, no shrinking) holds 8 characters of 35 pixels; the rest continues below.
    EXPECT_EQ(Where(canvas, QStringLiteral("上海某某贸易有限")), (std::vector<QPoint>{{230, 505}}));
    // The continuation starts 110 further left (120 against 230) and one line of 50 lower (555
    // against 505).
    EXPECT_EQ(Where(canvas, QStringLiteral("公司第二分公司")), (std::vector<QPoint>{{120, 555}}));
    // The stub date is drawn in figures on baseline 440.
    EXPECT_EQ(Where(canvas, QStringLiteral("2024")), (std::vector<QPoint>{{255, 440}}));
    EXPECT_EQ(Where(canvas, QStringLiteral("货款")).size(), 2u); // face and stub purpose
    // The second 货款 drawn is the stub's purpose; the first is the face's.
    EXPECT_EQ(Where(canvas, QStringLiteral("货款"))[1], QPoint(230, 655));
    EXPECT_EQ(Where(canvas, QStringLiteral("财务")), (std::vector<QPoint>{{127, 328}}));
    // The stub's bill number appears because 存根支票号码 was switched on above.
    EXPECT_EQ(Where(canvas, QStringLiteral("0012")), (std::vector<QPoint>{{225, 238}}));
    EXPECT_EQ(Where(canvas, QStringLiteral("甲公司")), (std::vector<QPoint>{{580, 610}}));
    bool amount = false;
    // The amount is drawn inside a longer stub text, so it is matched with contains rather than
    // with Where.
    for (const qm::RecordedOp& op : canvas.Texts()) amount = amount || op.text.contains(QStringLiteral("1,234.50"));
    EXPECT_TRUE(amount);

    // A stub date that is no date is left out; its width-0 boxes need a valid date.
    canvas.Clear();
    // February 30 is not a valid date, so the stub's date boxes stay empty.
    chk.Date = QStringLiteral("2024-02-30");
    DrawChk(canvas, true, m, chk);
    EXPECT_TRUE(TextsAtY(canvas, 440).isEmpty());
}

TEST_F(BuildersTest, DepositSlipPartySwitchesAndStub) {
    TemplateModel m = Builtin(3);
    JzdValues v;
    // A date written without leading zeros still parses, and the stub pads it to 03 and 09.
    v.Date = QStringLiteral("2024-3-9");
    v.LeftName = QStringLiteral("左单位");
    v.LeftAccount = QStringLiteral("L1");
    v.RightName = QStringLiteral("右单位");
    v.RightAccount = QStringLiteral("R1");
    v.Amount = QStringLiteral("88");
    v.BillKind = QStringLiteral("转账支票");
    v.BillNo = QStringLiteral("7");
    v.PrintStub = true;
    v.DateInWords = true;
    DrawJzd(canvas, true, m, v);
    // Each party is drawn twice, main slip first and then stub, so the stub positions come second.
    EXPECT_EQ(Where(canvas, QStringLiteral("左单位")), (std::vector<QPoint>{{340, 180}, {370, 120}}));
    EXPECT_EQ(Where(canvas, QStringLiteral("右单位")), (std::vector<QPoint>{{1060, 180}, {370, 390}}));
    EXPECT_EQ(TextsAtY(canvas, 125), (QStringList{"贰零贰肆", "叁", "零玖"})); // main date in words
    EXPECT_EQ(TextsAtY(canvas, 60), (QStringList{"2024", "03", "09"}));        // stub date in figures
    EXPECT_TRUE(Drawn(canvas, QStringLiteral("捌拾捌元整")));

    canvas.Clear();
    // PrintLeft off drops the left party's name and account. With the stub also off, the right
    // name appears only once.
    v.PrintLeft = false;
    v.PrintStub = false;
    // A text that is not a date leaves the main slip's date row at y 125 empty.
    v.Date = QStringLiteral("不是日期");
    DrawJzd(canvas, true, m, v);
    EXPECT_FALSE(Drawn(canvas, QStringLiteral("左单位")));
    EXPECT_FALSE(Drawn(canvas, QStringLiteral("L1")));
    EXPECT_EQ(Where(canvas, QStringLiteral("右单位")).size(), 1u);
    EXPECT_TRUE(TextsAtY(canvas, 125).isEmpty());
}

TEST_F(BuildersTest, EndorsementsDrawTheirPrintedRowsOnly) {
    TemplateModel cash = Builtin(1);
    XjBsValues x;
    x.Endorsee = QStringLiteral("被背书人甲");
    x.CertName = QStringLiteral("身份证");
    x.CertIssuer = QStringLiteral("公安局");
    x.CertNo = QStringLiteral("110");
    x.MoreInfo = QStringLiteral("信息");
    x.Date = QStringLiteral("2024-03-09");
    DrawXjBs(canvas, true, cash, x);
    EXPECT_EQ(Where(canvas, QStringLiteral("被背书人甲")), (std::vector<QPoint>{{850, 300}}));
    // The certificate number goes one character per box, 35 apart.
    ASSERT_EQ(Where(canvas, QStringLiteral("1")).size(), 2u);
    EXPECT_EQ(Where(canvas, QStringLiteral("1"))[0], QPoint(910, 660));
    EXPECT_EQ(Where(canvas, QStringLiteral("1"))[1].x(), 945);
    EXPECT_EQ(TextsAtY(canvas, 520), (QStringList{"2024", "03", "09"}));

    canvas.Clear();
    // A field is dropped in two ways here: 证件名称 by turning its print column off, and 发证机关 by
    // erasing its row (1-based index minus one). Neither is drawn afterwards.
    SetPrinted(cash, "证件名称", false);
    cash.Rows.erase(cash.Rows.begin() + cash.FindFieldRow(QStringLiteral("发证机关")) - 1);
    DrawXjBs(canvas, true, cash, x);
    EXPECT_FALSE(Drawn(canvas, QStringLiteral("身份证")));
    EXPECT_FALSE(Drawn(canvas, QStringLiteral("公安局")));
    EXPECT_TRUE(Drawn(canvas, QStringLiteral("被背书人甲")));

    canvas.Clear();
    ZzBsValues z;
    z.Endorsee = QStringLiteral("丙");
    z.Account = QStringLiteral("333");
    z.Bank = QStringLiteral("建行");
    z.Date = QStringLiteral("2024-03-09");
    // Preview mode on this offset-free canvas gives the same positions as printing.
    DrawZzBs(canvas, false, Builtin(2), z);
    EXPECT_EQ(Where(canvas, QStringLiteral("333")), (std::vector<QPoint>{{553, 190}}));
    EXPECT_EQ(Where(canvas, QStringLiteral("2024")), (std::vector<QPoint>{{740, 532}}));
}

TEST_F(BuildersTest, PreviewAndPrinterPositionsDifferOnlyByThePhysicalOffsets) {
    TemplateModel m = Builtin(0);
    // The canvas has physical offsets 30 and 20. Printer mode subtracts them, so the payee at
    // 790,210 lands at 760,190. Preview mode keeps the template position.
    qm::RecordingCanvas printer(254, 254, 30, 20);
    DrawChk(printer, true, m, chk);
    qm::RecordingCanvas screen(254, 254, 30, 20);
    DrawChk(screen, false, m, chk);
    EXPECT_EQ(Where(printer, QStringLiteral("乙公司")), (std::vector<QPoint>{{760, 190}}));
    EXPECT_EQ(Where(screen, QStringLiteral("乙公司")), (std::vector<QPoint>{{790, 210}}));
}

TEST_F(BuildersTest, LinkageCopiesBetweenChequeAndDepositSlip) {
    JzdValues jzd;
    jzd.Password = QStringLiteral("old");
    chk.BillNo = QStringLiteral("NO0013"); // stepped after the cheque 0012 printed
    LinkChkToJzd(chk, jzd);
    // The number part steps back by one and keeps its prefix and zero padding: NO0013 becomes
    // NO0012.
    EXPECT_EQ(jzd.BillNo, QStringLiteral("NO0012"));
    EXPECT_EQ(jzd.Date, chk.Date);
    EXPECT_EQ(jzd.Amount, chk.Amount);
    // The parties come from KhdwList by index: payer row 0 gives 甲公司 and 111, payee row 1 gives
    // 乙公司 and 农行.
    EXPECT_EQ(jzd.LeftName, QStringLiteral("甲公司"));
    EXPECT_EQ(jzd.LeftAccount, QStringLiteral("111"));
    EXPECT_EQ(jzd.RightName, QStringLiteral("乙公司"));
    EXPECT_EQ(jzd.RightBank, QStringLiteral("农行"));
    EXPECT_EQ(jzd.BillKind, QStringLiteral("转账支票"));
    EXPECT_EQ(jzd.BillCount, QStringLiteral("1"));
    // The slip's old password is emptied rather than kept.
    EXPECT_TRUE(jzd.Password.isEmpty());

    // An index of -1 means a typed payee: its text becomes the right name, and the right account
    // is emptied.
    chk.PayeeIndex = -1;
    chk.Payee = QStringLiteral("新单位");
    LinkChkToJzd(chk, jzd);
    EXPECT_EQ(jzd.RightName, QStringLiteral("新单位"));
    EXPECT_TRUE(jzd.RightAccount.isEmpty());

    // Back: a right party typed (no account chosen) gives its texts; a chosen one its unit. The
    // slip's payment password stays the slip's.
    ChkValues back;
    back.Password = QStringLiteral("typed");
    jzd.Password = QStringLiteral("808080");
    jzd.RightAccount = QStringLiteral("999");
    jzd.BillNo = QStringLiteral("0100");
    LinkJzdToChk(jzd, back);
    // The bill number also steps back by one in this direction, keeping its width: 0100 becomes
    // 0099.
    EXPECT_EQ(back.BillNo, QStringLiteral("0099"));
    EXPECT_EQ(back.Payee, QStringLiteral("新单位"));
    EXPECT_EQ(back.PayeeAccount, QStringLiteral("999"));
    EXPECT_EQ(back.PayerName, QStringLiteral("甲公司"));
    // The payer name and bank id match the first KhdwList row.
    EXPECT_EQ(back.BankId, QStringLiteral("102"));
    EXPECT_TRUE(back.Password.isEmpty());
    // Choosing right account row 1 takes that row's unit name and its second field as the stub
    // payee.
    jzd.RightAccountIndex = 1;
    LinkJzdToChk(jzd, back);
    EXPECT_EQ(back.PayeeIndex, 1);
    EXPECT_EQ(back.Payee, QStringLiteral("乙公司"));
    EXPECT_EQ(back.StubPayee, QStringLiteral("乙简"));
}

} // namespace

} // namespace page_builders_test
