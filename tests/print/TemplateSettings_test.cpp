/*
 * Tests loading and saving of per-template print settings and per-category options. Each test
 * writes GBK-encoded ini or .set files, either into the fixture's Tessarin.ini or into
 * 票据模版/<name>, then loads them through the Load helper. It compares the result with a hand-built
 * expected struct. Several tests also check what loading writes back: a missing or wrong 模版类型
 * code, field rows that were added, or a new template ini. So the order that matters is write the
 * files, load, then re-read from disk.
 */
#include "TemplateFixture.h"

#include "platform/IniFile.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateList.h"
#include "print/TemplateOptions.h"
#include "print/TemplateSettings.h"

// Its own names, apart from those of the files compiled with it in one batch.
namespace template_settings_test {

using namespace qm;

namespace {

// Category is set before LoadTemplate, so the model already carries the category the test names
// when it is loaded and when the option loaders later run on it.
TemplateModel Load(int category, const QString& name) {
    TemplateModel m;
    m.Category = category;
    LoadTemplate(m, name);
    return m;
}

} // namespace

// With no template ini, every field keeps its default, and BackPictureFile defaults to the
// template name plus ".jpg". Once the file exists, only the key it sets (纸张尺寸=3) changes the
// result, and the other keys stay at their defaults.
TEST_F(TemplateTest, PrintSettingsDefaultsWhenFileOrKeysAreMissing) {
    TemplatePrintSettings expected;
    expected.BackPictureFile = QStringLiteral("甲.jpg");
    EXPECT_EQ(LoadTemplatePrintSettings(QStringLiteral("甲")), expected);
    WriteGbk(QStringLiteral("票据模版/甲.ini"),
             QStringLiteral("[选项设置]\r\n模版类型=4\r\n[打印设置]\r\n纸张尺寸=3\r\n"));
    expected.PaperSize = 3;
    EXPECT_EQ(LoadTemplatePrintSettings(QStringLiteral("甲")), expected);
}

// The file starts with a comment line and an existing 其他纸张索引, so the test can check that saving
// keeps both. It also checks that OtherPaper is only written when the paper size is 3.
TEST_F(TemplateTest, PrintSettingsRoundTripAndKeepOtherPaperUnlessPaperIsOther) {
    WriteGbk(QStringLiteral("票据模版/乙.ini"),
             QStringLiteral("; own note\r\n[打印设置]\r\n其他纸张索引=9-A4 Small\r\n[选项设置]\r\n模版类型=2\r\n"));
    TemplatePrintSettings s;
    s.OffsetX = -25;
    s.OffsetY = 130;
    s.PrinterName = QStringLiteral("Office Printer");
    s.CurrencySign = QStringLiteral("USD");
    s.CurrencyName = QStringLiteral("美元");
    s.FeedDirection = 1;
    s.PaperSize = 2;
    s.OtherPaper = QStringLiteral("256-Custom");
    s.ShowBackPicture = false;
    s.BackPictureFile = QStringLiteral("底图.jpg");
    ASSERT_TRUE(SaveTemplateIni(QStringLiteral("乙"), s));
    TemplatePrintSettings back = LoadTemplatePrintSettings(QStringLiteral("乙"));
    EXPECT_EQ(back.OtherPaper, QStringLiteral("9-A4 Small")); // not written for paper size 2
    // Copying the saved OtherPaper back makes the remaining fields comparable in one equality
    // check.
    back.OtherPaper = s.OtherPaper;
    EXPECT_EQ(back, s);
    IniFile ini(TplDir() + QStringLiteral("乙.ini"));
    // The -3 fallback would show that the key was dropped; saving must leave 模版类型=2 as it was.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("选项设置"), QStringLiteral("模版类型"), -3), 2);
    EXPECT_TRUE(ReadGbk(QStringLiteral("票据模版/乙.ini")).startsWith(QStringLiteral("; own note\r\n")));

    // Paper size 3 is the case where OtherPaper is written, so all fields, OtherPaper included,
    // now round-trip.
    s.PaperSize = 3;
    ASSERT_TRUE(SaveTemplateIni(QStringLiteral("乙"), s));
    EXPECT_EQ(LoadTemplatePrintSettings(QStringLiteral("乙")), s);
}

// The loader keeps a picture name even when the file is missing, and saving writes it back
// unchanged; ExistingBackPicturePath only reports it as empty.
TEST_F(TemplateTest, MissingOrOutsideBackgroundPictureShowsNoneButKeepsItsName) {
    WriteGbk(QStringLiteral("票据模版/丙.ini"), QStringLiteral("[打印设置]\r\n背景图片文件名=没有.jpg\r\n"));
    TemplateModel m = Load(1, QStringLiteral("丙"));
    EXPECT_EQ(ExistingBackPicturePath(m.Print), QString());
    ASSERT_TRUE(SaveTemplate(m, QStringLiteral("丙"), false));
    EXPECT_EQ(LoadTemplatePrintSettings(QStringLiteral("丙")).BackPictureFile, QStringLiteral("没有.jpg"));

    dir.write(Rel(QStringLiteral("票据模版/有.jpg")), "jpg");
    m.Print.BackPictureFile = QStringLiteral("有.jpg");
    EXPECT_EQ(ExistingBackPicturePath(m.Print), TplDir() + QStringLiteral("有.jpg"));
    // outside.jpg really exists one level above TplDir. So an empty result at 76 comes from "../"
    // leading out of the template folder, not from a missing file.
    dir.write("outside.jpg", "jpg");
    m.Print.BackPictureFile = QStringLiteral("../outside.jpg");
    EXPECT_EQ(ExistingBackPicturePath(m.Print), QString());
}

// ---- option loaders ----

TEST_F(TemplateTest, WireTemplateWithoutOptionsGetsItsTypeAndDefaults) {
    // Only Tessarin.ini exists, with a section named after the template. Loading options creates
    // 电汇一.ini and writes type code 4 into it, while the bill number and own unit come from that
    // section.
    WriteGbk(QStringLiteral("Tessarin.ini"), QStringLiteral("[电汇一]\r\n票据号码=DH0007\r\n默认本单位索引=3\r\n"));
    TemplateModel m = Load(4, QStringLiteral("电汇一"));
    const TemplateOptions o = LoadTemplateOptions(m);
    EXPECT_EQ(IniFile(TplDir() + QStringLiteral("电汇一.ini")).ReadInteger(OptionSection, TemplateTypeKey, -3), 4);
    WireOptions expected;
    expected.Copies = 1;
    expected.SplitBank = true;
    expected.DateInWords = false;
    expected.RemitWay = 0;
    expected.RemitMarks = {{1, true}};
    expected.BillNumber = QStringLiteral("DH0007");
    expected.OwnUnit = 3;
    EXPECT_EQ(o, TemplateOptions(expected));
}

// Each remit way or business type maps to a list of (mark, checked) steps. Way 2 unchecks marks 1
// and 2, and codes with no entry, such as 3, 5 or -1, give an empty list.
TEST_F(TemplateTest, RemitWaysAndBusinessTypesSetTheirMarks) {
    EXPECT_EQ(WireRemitWayMarks(0), MarkSteps({{1, true}}));
    EXPECT_EQ(WireRemitWayMarks(1), MarkSteps({{2, true}}));
    EXPECT_EQ(WireRemitWayMarks(2), MarkSteps({{1, false}, {2, false}}));
    EXPECT_EQ(WireRemitWayMarks(3), MarkSteps());
    EXPECT_EQ(EntrustRemitWayMarks(2), MarkSteps({{1, false}, {2, false}}));
    EXPECT_EQ(EntrustBusinessTypeMarks(4), MarkSteps({{5, true}}));
    EXPECT_EQ(EntrustBusinessTypeMarks(5), MarkSteps());
    EXPECT_EQ(EntrustBusinessTypeMarks(-1), MarkSteps());
}

// Entrustment defaults differ from wire ones (SplitBank false, RemitWay 2). Loading options
// appends only the one missing built-in row and saves the table immediately.
TEST_F(TemplateTest, EntrustDefaultsDifferAndOnlyTheMissingReceiptRowIsAppended) {
    // A saved entrustment table that lacks only 回执日期.
    TemplateModel src;
    src.Rows = BuiltinFieldRows(5);
    // FindFieldRow gives a 1-based row number (36 rows end at Row(36)), so 1 is subtracted to get
    // the vector index.
    src.Rows.erase(src.Rows.begin() + (src.FindFieldRow(QStringLiteral("回执日期")) - 1));
    ASSERT_TRUE(SaveTemplateFieldTable(src, QStringLiteral("委托一")));
    TemplateModel m = Load(5, QStringLiteral("委托一"));
    ASSERT_EQ(m.RowCount(), 35);
    const TemplateOptions o = LoadTemplateOptions(m);
    ASSERT_EQ(m.RowCount(), 36);
    EXPECT_EQ(m.Row(36).Name(), QStringLiteral("回执日期"));
    // The appended row's index column is its new position, 36, not its place in the built-in
    // table.
    EXPECT_EQ(m.Row(36)[fcIndex], QStringLiteral("36"));
    EXPECT_EQ(Load(5, QStringLiteral("委托一")).Rows, m.Rows); // saved at once
    EXPECT_TRUE(Exists(QStringLiteral("票据模版/委托一.ini")));
    EntrustOptions expected;
    expected.SplitBank = false;
    expected.RemitWay = 2;
    expected.RemitMarks = {{1, false}, {2, false}};
    expected.BusinessType = 0;
    expected.BusinessMarks = {{1, true}};
    EXPECT_EQ(o, TemplateOptions(expected));
    EXPECT_EQ(ReadTemplateType(QStringLiteral("委托一")), TemplateType::Entrustment);
}

// Category 0 covers both cheque kinds; the template's own 模版类型 decides which. Only type-2 slips
// are offered for linking: 付款单 is listed and the type-3 收款单 is not.
TEST_F(TemplateTest, ChequeOptionsByTypeCode) {
    // Deposit-slip templates: one payment (type 2), one receipt (type 3).
    WriteGbk(QStringLiteral("Tessarin.ini"),
             QStringLiteral("[模版列表]\r\n进账单类总数=2\r\n进账单类1=付款单\r\n进账单类2=收款单\r\n"
                            "[现金]\r\n票据号码=XJ01\r\n默认本单位索引=9\r\n"));
    WriteGbk(QStringLiteral("票据模版/付款单.ini"), QStringLiteral("[选项设置]\r\n模版类型=2\r\n"));
    WriteGbk(QStringLiteral("票据模版/收款单.ini"), QStringLiteral("[选项设置]\r\n模版类型=3\r\n"));
    WriteGbk(QStringLiteral("票据模版/现金.ini"),
             QStringLiteral("[选项设置]\r\n模版类型=1\r\n默认本单位索引=2\r\n是否打印支票存根=0\r\n"));
    WriteGbk(QStringLiteral("票据模版/转账.ini"), QStringLiteral("[选项设置]\r\n联动进账单索引=0\r\n"));

    // The bill number comes from Tessarin.ini's [现金] section. The own unit comes from the template
    // ini, whose 2 overrides the 9 in the main file.
    TemplateModel cash = Load(0, QStringLiteral("现金"));
    ChequeOptions a;
    a.ChequeType = TemplateType::CashCheque;
    a.EndorsementSubPage = 0;
    a.LinkEnabled = false;
    a.OwnUnit = 2; // the template's own options, not the main settings file
    a.PrintStub = false;
    a.BillNumber = QStringLiteral("XJ01");
    // Built-in 行号 is printed, so the label shows printed; 出票人全称 is not.
    a.BankIdPrinted = true;
    a.PayerNamePrinted = false;
    EXPECT_EQ(LoadTemplateOptions(cash), TemplateOptions(a));

    // 转账.ini has no type code, so it loads as a transfer cheque and the code is written. Since no
    // [转账] section exists in Tessarin.ini, BillNumber is empty; 联动进账单索引=0 selects the first linked
    // slip.
    TemplateModel transfer = Load(0, QStringLiteral("转账"));
    ChequeOptions b = a;
    b.ChequeType = TemplateType::TransferCheque;
    b.EndorsementSubPage = 1;
    b.LinkedSlips = {QStringLiteral("付款单")};
    b.LinkedIndex = 0;
    b.LinkEnabled = true;
    b.OwnUnit = 0;
    b.PrintStub = true;
    b.BillNumber = QString();
    EXPECT_EQ(LoadTemplateOptions(transfer), TemplateOptions(b));
    EXPECT_EQ(ReadTemplateType(QStringLiteral("转账")), TemplateType::TransferCheque); // written when missing
}

// The old two-row table lacks 行号. Loading cheque options appends it as row 3, marked 不打印 with
// default placement, so BankIdPrinted is false. The grown table is saved, and a template ini with
// a 打印设置 section is created.
TEST_F(TemplateTest, ChequeTableWithoutBankIdGetsTheUnprintedRowAndIsSaved) {
    WriteGbk(QStringLiteral("票据模版/旧支票.set"),
             QStringLiteral(
                 "1,出票日期,打印,945,155,0,50,10,黑体,是\r\n2,存根收款人换行,打印,120,555,420,0,10,黑体,是\r\n"));
    TemplateModel m = Load(0, QStringLiteral("旧支票"));
    const ChequeOptions o = LoadChequeOptions(m);
    ASSERT_EQ(m.RowCount(), 3);
    EXPECT_EQ(FieldRowToLine(m.Row(3)), QStringLiteral("3,行号,不打印,1540,480,500,0,10,黑体,是"));
    EXPECT_FALSE(o.BankIdPrinted);
    EXPECT_EQ(Load(0, QStringLiteral("旧支票")).Rows, m.Rows);
    EXPECT_EQ(LoadTemplatePrintSettings(QStringLiteral("旧支票")).BackPictureFile, QStringLiteral("旧支票.jpg"));
    EXPECT_TRUE(IniFile(TplDir() + QStringLiteral("旧支票.ini")).SectionExists(QStringLiteral("打印设置")));
}

// For a receipt slip (type 3), the main file's own unit is used with OwnUnitIsPayee set. Copies
// comes from the template ini's 打印份数.
TEST_F(TemplateTest, ReceiptDepositSlipPutsOwnUnitIntoReceiptList) {
    WriteGbk(QStringLiteral("Tessarin.ini"), QStringLiteral("[收款单]\r\n票据号码=JZ9\r\n默认本单位索引=4\r\n"));
    WriteGbk(QStringLiteral("票据模版/收款单.ini"), QStringLiteral("[选项设置]\r\n模版类型=3\r\n打印份数=2\r\n"));
    TemplateModel m = Load(3, QStringLiteral("收款单"));
    DepositSlipOptions expected;
    expected.SlipType = TemplateType::ReceiptSlip;
    expected.OwnUnit = 4;
    expected.OwnUnitIsPayee = true;
    expected.LinkEnabled = false;
    expected.Copies = 2;
    expected.BillNumber = QStringLiteral("JZ9");
    EXPECT_EQ(LoadTemplateOptions(m), TemplateOptions(expected));
}

// Group keys are numbered 第N组标记…, and unset captions default to 第N组标记 and 标记K. Each mark's tag is
// group × 10 plus mark number. The 最后设置 string gives one 0/1 per mark, so "010" checks only 到付.
// The key with a leading space is still read.
TEST_F(TemplateTest, WaybillMarksAndHandlerFromWhereThePageStoresIt) {
    // The page writes the handler into the template's section of Tessarin.ini.
    WriteGbk(QStringLiteral("Tessarin.ini"), QStringLiteral("[快递一]\r\n快递单经办人=王五\r\n"));
    WriteGbk(QStringLiteral("票据模版/快递一.ini"),
             QStringLiteral("[选项设置]\r\n第2组标记组名=付款方式\r\n第2组标记2=到付\r\n第2组标记勾选项互斥=1\r\n"
                            " 第2组标记最后设置=010\r\n"));
    TemplateModel m = Load(7, QStringLiteral("快递一"));
    const ExpressOptions o = LoadExpressOptions(m);
    EXPECT_EQ(o.Handler, QStringLiteral("王五"));
    EXPECT_EQ(ReadTemplateType(QStringLiteral("快递一")), TemplateType::Waybill);
    using Mark = ExpressOptions::Mark;
    const auto M = [](const char* caption, int tag, bool checked) {
        return Mark{QString::fromUtf8(caption), tag, checked};
    };
    const std::array<ExpressOptions::MarkGroup, 3> groups = {{
        {QStringLiteral("第1组标记"), 0, {M("标记1", 11, false), M("标记2", 12, false)}},
        {QStringLiteral("付款方式"), 1, {M("标记1", 21, false), M("到付", 22, true), M("标记3", 23, false)}},
        {QStringLiteral("第3组标记"),
         0,
         {M("标记1", 31, false), M("标记2", 32, false), M("标记3", 33, false), M("标记4", 34, false)}},
    }};
    EXPECT_EQ(o.Groups, groups);
}

// Envelope options take 使用留言 from the template ini and the own unit (2) from Tessarin.ini.
// Real-time options take the bill number S1. A category-1 endorsement has no options at all.
TEST_F(TemplateTest, EnvelopeAndRealTimeOptions) {
    WriteGbk(QStringLiteral("Tessarin.ini"),
             QStringLiteral("[信封一]\r\n默认本单位索引=2\r\n[实时一]\r\n票据号码=S1\r\n"));
    WriteGbk(QStringLiteral("票据模版/信封一.ini"), QStringLiteral("[选项设置]\r\n使用留言=1\r\n"));
    TemplateModel envelope = Load(6, QStringLiteral("信封一"));
    EXPECT_EQ(LoadTemplateOptions(envelope), TemplateOptions(EnvelopeOptions{true, 2}));
    TemplateModel realTime = Load(8, QStringLiteral("实时一"));
    EXPECT_EQ(LoadTemplateOptions(realTime), TemplateOptions(RealTimeOptions{QStringLiteral("S1"), {{2, true}}, 0}));
    TemplateModel endorsement = Load(1, QStringLiteral("背书一"));
    EXPECT_EQ(LoadTemplateOptions(endorsement), TemplateOptions(NoOptions{}));
}

// For each of these categories only one type is possible. A stored code of 0 is replaced by that
// type when the options load, and the replacement is visible through ReadTemplateType afterwards.
TEST_F(TemplateTest, SingleCodeCategoriesRewriteAWrongTypeCode) {
    struct {
        int category;
        TemplateType type;
    } cases[] = {{1, TemplateType::CashEndorsement},
                 {2, TemplateType::TransferEndorsement},
                 {6, TemplateType::Envelope},
                 {8, TemplateType::RealTime}};
    for (const auto& c : cases) {
        const QString name = QStringLiteral("模版%1").arg(c.category);
        WriteGbk(QStringLiteral("票据模版/%1.ini").arg(name), QStringLiteral("[选项设置]\r\n模版类型=0\r\n"));
        TemplateModel m = Load(c.category, name);
        LoadTemplateOptions(m);
        EXPECT_EQ(ReadTemplateType(name), c.type) << c.category;
    }
}

} // namespace template_settings_test
