#include "TemplateFixture.h"

#include "platform/IniFile.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateList.h"
#include "print/TemplateOptions.h"
#include "print/TemplateSettings.h"

using namespace qm;

namespace {

TTemplateModel Load(int category, const QString& name) {
    TTemplateModel m;
    m.Category = category;
    LoadTemplate(m, name);
    return m;
}

} // namespace

TEST_F(TemplateTest, PrintSettingsDefaultsWhenFileOrKeysAreMissing) {
    TTemplatePrintSettings expected;
    expected.BackPictureFile = QStringLiteral("甲.jpg");
    EXPECT_EQ(LoadTemplatePrintSettings(QStringLiteral("甲")), expected);
    WriteGbk(QStringLiteral("票据模版/甲.ini"), QStringLiteral("[选项设置]\r\n模版类型=4\r\n[打印设置]\r\n纸张尺寸=3\r\n"));
    expected.PaperSize = 3;
    EXPECT_EQ(LoadTemplatePrintSettings(QStringLiteral("甲")), expected);
}

TEST_F(TemplateTest, PrintSettingsRoundTripAndKeepOtherPaperUnlessPaperIsOther) {
    WriteGbk(QStringLiteral("票据模版/乙.ini"),
             QStringLiteral("; own note\r\n[打印设置]\r\n其他纸张索引=9-A4 Small\r\n[选项设置]\r\n模版类型=2\r\n"));
    TTemplatePrintSettings s;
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
    TTemplatePrintSettings back = LoadTemplatePrintSettings(QStringLiteral("乙"));
    EXPECT_EQ(back.OtherPaper, QStringLiteral("9-A4 Small")); // not written for paper size 2
    back.OtherPaper = s.OtherPaper;
    EXPECT_EQ(back, s);
    IniFile ini(TplDir() + QStringLiteral("乙.ini"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("选项设置"), QStringLiteral("模版类型"), -3), 2);
    EXPECT_TRUE(ReadGbk(QStringLiteral("票据模版/乙.ini")).startsWith(QStringLiteral("; own note\r\n")));

    s.PaperSize = 3;
    ASSERT_TRUE(SaveTemplateIni(QStringLiteral("乙"), s));
    EXPECT_EQ(LoadTemplatePrintSettings(QStringLiteral("乙")), s);
}

TEST_F(TemplateTest, MissingOrOutsideBackgroundPictureShowsNoneButKeepsItsName) {
    WriteGbk(QStringLiteral("票据模版/丙.ini"), QStringLiteral("[打印设置]\r\n背景图片文件名=没有.jpg\r\n"));
    TTemplateModel m = Load(1, QStringLiteral("丙"));
    EXPECT_EQ(ExistingBackPicturePath(m.Print), QString());
    ASSERT_TRUE(SaveTemplate(m, QStringLiteral("丙"), false));
    EXPECT_EQ(LoadTemplatePrintSettings(QStringLiteral("丙")).BackPictureFile, QStringLiteral("没有.jpg"));

    dir.write(Rel(QStringLiteral("票据模版/有.jpg")), "jpg");
    m.Print.BackPictureFile = QStringLiteral("有.jpg");
    EXPECT_EQ(ExistingBackPicturePath(m.Print), TplDir() + QStringLiteral("有.jpg"));
    dir.write("outside.jpg", "jpg");
    m.Print.BackPictureFile = QStringLiteral("../outside.jpg");
    EXPECT_EQ(ExistingBackPicturePath(m.Print), QString());
}

// ---- option loaders ----

TEST_F(TemplateTest, WireTemplateWithoutOptionsGetsItsTypeAndDefaults) {
    WriteGbk(QStringLiteral("Tessarin.ini"),
             QStringLiteral("[电汇一]\r\n票据号码=DH0007\r\n默认本单位索引=3\r\n"));
    TTemplateModel m = Load(4, QStringLiteral("电汇一"));
    RecordingSink sink;
    LoadTemplateOptions(m, sink);
    EXPECT_EQ(IniFile(TplDir() + QStringLiteral("电汇一.ini")).ReadInteger(OptionSection, TemplateTypeKey, -3), 4);
    EXPECT_EQ(sink["SePtdhCopies"], "1");
    EXPECT_EQ(sink["ChbPtDhFgPrnYH"], "1");
    EXPECT_EQ(sink["ChbPtdhDxdate"], "0");
    EXPECT_EQ(sink["CmbPtdhDefHkfs"], "0");
    EXPECT_EQ(sink["ChbDH1"], "1");
    EXPECT_EQ(sink["edtDHNo"], "DH0007");
    EXPECT_EQ(sink["CmbDhHkrQc"], "3");
    EXPECT_EQ(sink.calls.last(), "NumberChanged");
}

TEST_F(TemplateTest, EntrustDefaultsDifferAndOnlyTheMissingReceiptRowIsAppended) {
    // A saved entrustment table that lacks only 回执日期.
    TTemplateModel src;
    src.Rows = BuiltinFieldRows(5);
    src.Rows.erase(src.Rows.begin() + (src.FindFieldRow(QStringLiteral("回执日期")) - 1));
    ASSERT_TRUE(SaveTemplateFieldTable(src, QStringLiteral("委托一")));
    TTemplateModel m = Load(5, QStringLiteral("委托一"));
    ASSERT_EQ(m.RowCount(), 35);
    RecordingSink sink;
    LoadTemplateOptions(m, sink);
    ASSERT_EQ(m.RowCount(), 36);
    EXPECT_EQ(m.Row(36).Name(), QStringLiteral("回执日期"));
    EXPECT_EQ(m.Row(36)[fcIndex], QStringLiteral("36"));
    EXPECT_EQ(Load(5, QStringLiteral("委托一")).Rows, m.Rows); // saved at once
    EXPECT_TRUE(Exists(QStringLiteral("票据模版/委托一.ini")));
    EXPECT_EQ(sink["ChbWtsFgPrnYh"], "0");
    EXPECT_EQ(sink["CmbWtsDefHkfs"], "2");
    EXPECT_EQ(sink["ChbWTSDH1"], "0");
    EXPECT_EQ(sink["ChbWTSDH2"], "0");
    EXPECT_EQ(sink["ChbWTS1"], "1"); // business type 0
    EXPECT_EQ(ReadTemplateType(QStringLiteral("委托一")), 5);
}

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

    TTemplateModel cash = Load(0, QStringLiteral("现金"));
    RecordingSink a;
    LoadTemplateOptions(cash, a);
    EXPECT_EQ(a["RgChkType"], "1");
    EXPECT_EQ(a["PageCChkBS"], "0");
    EXPECT_EQ(a["CmbChktoJzdItems"], "");
    EXPECT_EQ(a["BtnChktoJzd"], "0");
    EXPECT_EQ(a["CmbChkCprmc"], "2"); // the template's own options, not the main settings file
    EXPECT_EQ(a["ChbChkCgPrn"], "0");
    EXPECT_EQ(a["edtChkNo"], "XJ01");
    // Built-in 行号 is printed, so the label shows printed; 出票人全称 is not.
    EXPECT_EQ(a["LbChkBankId"], "1");
    EXPECT_EQ(a["LblChkCprQc"], "0");

    TTemplateModel transfer = Load(0, QStringLiteral("转账"));
    RecordingSink b;
    LoadTemplateOptions(transfer, b);
    EXPECT_EQ(ReadTemplateType(QStringLiteral("转账")), 0); // written when missing
    EXPECT_EQ(b["RgChkType"], "0");
    EXPECT_EQ(b["PageCChkBS"], "1");
    EXPECT_EQ(b["CmbChktoJzdItems"], "付款单");
    EXPECT_EQ(b["CmbChktoJzd"], "0");
    EXPECT_EQ(b["BtnChktoJzd"], "1");
    EXPECT_EQ(b["ChbChkCgPrn"], "1");
}

TEST_F(TemplateTest, ChequeTableWithoutBankIdGetsTheUnprintedRowAndIsSaved) {
    WriteGbk(QStringLiteral("票据模版/旧支票.set"),
             QStringLiteral("1,出票日期,打印,945,155,0,50,10,黑体,是\r\n2,存根收款人换行,打印,120,555,420,0,10,黑体,是\r\n"));
    TTemplateModel m = Load(0, QStringLiteral("旧支票"));
    RecordingSink sink;
    LoadTemplateOptions(m, sink);
    ASSERT_EQ(m.RowCount(), 3);
    EXPECT_EQ(FieldRowToLine(m.Row(3)), QStringLiteral("3,行号,不打印,1540,480,500,0,10,黑体,是"));
    EXPECT_EQ(sink["LbChkBankId"], "0");
    EXPECT_EQ(Load(0, QStringLiteral("旧支票")).Rows, m.Rows);
    EXPECT_EQ(LoadTemplatePrintSettings(QStringLiteral("旧支票")).BackPictureFile, QStringLiteral("旧支票.jpg"));
    EXPECT_TRUE(IniFile(TplDir() + QStringLiteral("旧支票.ini")).SectionExists(QStringLiteral("打印设置")));
}

TEST_F(TemplateTest, ReceiptDepositSlipPutsOwnUnitIntoReceiptList) {
    WriteGbk(QStringLiteral("Tessarin.ini"), QStringLiteral("[收款单]\r\n票据号码=JZ9\r\n默认本单位索引=4\r\n"));
    WriteGbk(QStringLiteral("票据模版/收款单.ini"), QStringLiteral("[选项设置]\r\n模版类型=3\r\n打印份数=2\r\n"));
    TTemplateModel m = Load(3, QStringLiteral("收款单"));
    RecordingSink sink;
    LoadTemplateOptions(m, sink);
    EXPECT_EQ(sink["RgJzdType"], "1");
    EXPECT_EQ(sink["CmbJzdCprQC"], "4");
    EXPECT_EQ(sink["CmbJzdChprQC"], "<unset>");
    EXPECT_EQ(sink["CmbJzdToChkItems"], "");
    EXPECT_EQ(sink["BtnJzdToChk"], "0");
    EXPECT_EQ(sink["SeJzdCopies"], "2");
    EXPECT_EQ(sink["edtJZDNo"], "JZ9");
}

TEST_F(TemplateTest, WaybillMarksAndHandlerFromWhereThePageStoresIt) {
    // The page writes the handler into the template's section of Tessarin.ini.
    WriteGbk(QStringLiteral("Tessarin.ini"), QStringLiteral("[快递一]\r\n快递单经办人=王五\r\n"));
    WriteGbk(QStringLiteral("票据模版/快递一.ini"),
             QStringLiteral("[选项设置]\r\n第2组标记组名=付款方式\r\n第2组标记2=到付\r\n第2组标记勾选项互斥=1\r\n"
                            " 第2组标记最后设置=010\r\n"));
    TTemplateModel m = Load(7, QStringLiteral("快递一"));
    RecordingSink sink;
    LoadTemplateOptions(m, sink);
    EXPECT_EQ(sink["EdtEmsJbrQm"], "王五");
    EXPECT_EQ(ReadTemplateType(QStringLiteral("快递一")), 7);
    EXPECT_EQ(sink["GBoxCaption1"], "第1组标记");
    EXPECT_EQ(sink["GBoxCaption2"], "付款方式");
    EXPECT_EQ(sink["GBoxCaption3"], "第3组标记");
    EXPECT_EQ(sink["GBoxTag2"], "1");
    const char* captions[] = {"标记1", "标记2", "标记1", "到付", "标记3", "标记1", "标记2", "标记3", "标记4"};
    const int tags[] = {11, 12, 21, 22, 23, 31, 32, 33, 34};
    for (int n = 1; n <= 9; ++n) {
        EXPECT_EQ(sink[QStringLiteral("ChbEmsCaption%1").arg(n)], QString::fromUtf8(captions[n - 1])) << n;
        EXPECT_EQ(sink[QStringLiteral("ChbEmsTag%1").arg(n)], QString::number(tags[n - 1])) << n;
        EXPECT_EQ(sink[QStringLiteral("ChbEms%1").arg(n)], n == 4 ? "1" : "0") << n;
    }
    EXPECT_EQ(sink["ShowMarkGroupMode3"], "shown");
}

TEST_F(TemplateTest, SingleCodeCategoriesRewriteAWrongTypeCode) {
    struct { int category, code; } cases[] = {{1, -1}, {2, -2}, {6, 6}, {8, 8}};
    for (const auto& c : cases) {
        const QString name = QStringLiteral("模版%1").arg(c.category);
        WriteGbk(QStringLiteral("票据模版/%1.ini").arg(name), QStringLiteral("[选项设置]\r\n模版类型=0\r\n"));
        TTemplateModel m = Load(c.category, name);
        RecordingSink sink;
        LoadTemplateOptions(m, sink);
        EXPECT_EQ(ReadTemplateType(name), c.code) << c.category;
    }
}
