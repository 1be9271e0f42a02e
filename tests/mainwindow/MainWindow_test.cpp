/*
 * Exercises the main window TForm1 from end to end against a fresh temporary program folder. Each
 * test writes its settings, unit and purpose files into that folder as GBK text, builds a form,
 * and drives its controls. It reaches them through Ctl lookups, direct handler calls, or synthetic
 * key, focus and input-method events. It then checks the controls, the status text, the INI files
 * on disk, and the dialogs that ScriptedMessages captured. The form reads and fills shared globals
 * (KhdwList, UsageList, MoreInfoList and several print settings), so the fixture clears the lists
 * before every test, and tests that change other globals put them back themselves. Page lists are
 * filled lazily on a tab's first visit, and a page marked for refill reads back a tab-sheet tag of
 * 0.
 */
#include "mainwindow/AmountChecks.h"
#include "mainwindow/ChequePage.h"
#include "mainwindow/DepositSlipPage.h"
#include "mainwindow/RealTimePage.h"
#include "mainwindow/Unit1.h"
#include "mainwindow/WirePage.h"
#include "tests/common/Controls.h"
#include "tests/mainwindow/PageOf.h"

#include "data/FrmData.h"
#include "data/RecordViews.h"
#include "mainwindow/PageInputs.h"
#include "platform/CommaText.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "print/ShareU.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"
#include "tests/mainwindow/UnitLines.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using qmtest::Ctl;
using qmtest::Line;
using qmtest::Q;

// Three units; the first two share the pinyin initials "BJ" and the last two have one name.
const QStringList kUnits = {
    Line({Q("北京贸易公司"), Q("北贸"), Q("1001"), Q("工行北京分行"), Q("B01"), Q(""), Q("北京"), Q("朝阳"), Q("")}),
    Line({Q("北京科技公司"), Q("北科"), Q("1002"), Q("建行北京分行"), Q("B02")}),
    Line({Q("上海机械厂"), Q("上机"), Q("2001"), Q("农行上海分行"), Q("S01")}),
    Line({Q("上海机械厂"), Q("上机二"), Q("2002"), Q("中行上海分行"), Q("S02")}),
};

// Fixture giving each test its own temporary folder as the program directory, plus a
// ScriptedMessages that records the messages the form shows and supplies scripted answers to its
// input prompts.
class MainWindowTest : public ::testing::Test {
protected:
    // The program directory must point at the temp folder before any TForm1 is built, because the
    // form creates its subfolders and reads its settings there. The global lists are cleared
    // because the form fills them, and counts checked later (two default units, two default
    // purposes) assume they start empty.
    void SetUp() override {
        qm::SetFarDateQuestionForTesting(false); // the forms carry fixed dates
        qm::SetProgramDirForTesting(Dir());
        KhdwList.clear();
        UsageList.clear();
        MoreInfoList.clear();
    }
    // Restores the far-date question and clears the program directory so nothing after the test
    // resolves paths into the removed temp folder. FrmData is nulled because tests point it at a
    // TFrmData on their own stack, which is gone once the test returns.
    void TearDown() override {
        qm::SetFarDateQuestionForTesting(true);
        FrmData = nullptr;
        qm::SetProgramDirForTesting(QString());
    }
    // Ends with a slash, so callers append file and folder names directly, for example Dir() plus
    // the settings file name in Ini().
    QString Dir() const { return QString::fromStdString(dir.str()) + QLatin1Char('/'); }
    QString Ini() const { return Dir() + Q("Tessarin.ini"); }
    // Writes the unit lines as GBK into the unit data file the form loads when it starts. Because
    // the ASSERT sits inside a void helper, a write failure returns only from this helper, not
    // from the calling test.
    void WriteUnits(const QStringList& lines = kUnits) {
        ASSERT_TRUE(qm::WriteGbkLines(Dir() + Q("往来单位数据.txt"), lines));
    }
    // Sets only the editable text and leaves the current index alone; tests that need a search run
    // call the page's change handler themselves afterwards.
    static void Type(QComboBox* combo, const QString& text) { combo->setEditText(text); }

    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs;
};

// With empty settings the form shows its defaults, and a form closed without changes writes no
// keys to the main section. A second form that changes two fields writes exactly those two keys.
TEST_F(MainWindowTest, EmptySettingsGiveTheDefaultsAndNothingUnchangedIsWritten) {
    // An empty settings file, so every value the form reads falls back to its built-in default.
    dir.write("Tessarin.ini", "");
    {
        TForm1 f;
        EXPECT_EQ(f.windowTitle(), Q("Qilmora银行票据支票打印软件"));
        EXPECT_EQ(Ctl<QComboBox>(f, "CmbXjBsZjmc")->currentText(), Q("居民身份证"));
        EXPECT_EQ(Ctl<QLineEdit>(f, "EdtXjbsFzjg")->text(), Q("公安局"));
        EXPECT_FALSE(Ctl<QComboBox>(f, "CmbxjBsSfz")->currentText().isEmpty());
        EXPECT_EQ(JedxType, 0);
        EXPECT_FALSE(DateDxType);
        EXPECT_EQ(EnDateStyle, 0);
        EXPECT_EQ(MinFontSize, 6);
        EXPECT_FALSE(IsDirectPrint);
        EXPECT_TRUE(f.LoginHash.isEmpty());
        EXPECT_EQ(UsageList, QStringList({Q("货款"), Q("备用金")}));
        EXPECT_EQ(MoreInfoList, QStringList({Q("财务部"), Q("采购部")}));
        ASSERT_EQ(KhdwList.size(), 2);
        // Each default unit line splits into 14 comma-text fields, the same field count a newly
        // saved unit gets in a later test.
        EXPECT_EQ(qm::CommaTextSplit(KhdwList[0]).size(), 14);
        // Building the form creates these three subfolders under the program directory.
        for (const char* sub : {"票据模版", "批打数据", "打印记录"})
            EXPECT_TRUE(QFileInfo(Dir() + Q(sub)).isDir()) << sub;
        // Every date edit starts at today's date in zero-padded yyyy-MM-dd form when the date
        // style is 0.
        const QString today = QDate::currentDate().toString(Q("yyyy-MM-dd"));
        for (QLineEdit* e :
             {Ctl<QLineEdit>(f, "EdtchkDate"), Ctl<QLineEdit>(f, "EdtJzdDate"), Ctl<QLineEdit>(f, "EdtDhDate"),
              Ctl<QLineEdit>(f, "EdtWtsDate"), Ctl<QLineEdit>(f, "EdtXjbsDate"), Ctl<QLineEdit>(f, "EdtZzbsDate"),
              Ctl<QLineEdit>(f, "EdtSSTDate"), Ctl<QLineEdit>(f, "EdtSSTCgDate")})
            EXPECT_EQ(e->text(), today) << e->objectName().toStdString();
        // The cheque page's lists are filled at creation.
        EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkCprmc")->count(), 2);
        EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkSkr")->count(), 2);
        EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkUsage")->count(), 2);
        EXPECT_GT(Ctl<QComboBox>(f, "CmbChkList")->count(), 0);
        // Settings are saved in FormDestroy, so it is called explicitly before the INI file is
        // inspected outside the block.
        f.FormDestroy();
    }
    // Values left at their defaults are not written: the main section stays empty and no message
    // was shown.
    EXPECT_TRUE(qm::IniFile(Ini()).ReadSection(Q("Main")).isEmpty());
    EXPECT_TRUE(msgs.Empty());

    {
        // A second form in which only the ID type and issuing office change.
        TForm1 f;
        Ctl<QComboBox>(f, "CmbXjBsZjmc")->setEditText(Q("护照"));
        Ctl<QLineEdit>(f, "EdtXjbsFzjg")->setText(Q("出入境管理局"));
        f.FormDestroy();
    }
    const qm::IniFile ini(Ini());
    // Only the two changed keys are written, and ReadSection returns them in the order they were
    // saved.
    EXPECT_EQ(ini.ReadSection(Q("Main")), QStringList({Q("证件名称"), Q("发证机关")}));
    EXPECT_EQ(ini.ReadString(Q("Main"), Q("证件名称")), Q("护照"));
    EXPECT_EQ(ini.ReadString(Q("Main"), Q("发证机关")), Q("出入境管理局"));
}

// The login callback given to the constructor is asked exactly once. When it returns false,
// LoginRefused is set and the form leaves the folder untouched: no subfolders and no settings
// file.
TEST_F(MainWindowTest, RefusedLoginWritesNothing) {
    int asked = 0;
    TForm1 f(nullptr, [&] {
        ++asked;
        return false;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(f.LoginRefused);
    EXPECT_TRUE(QDir(Dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Every main setting is given a non-default value before the form is built, so each global and
// control shows what was read rather than a default.
TEST_F(MainWindowTest, ReadsMainSettings) {
    qm::IniFile ini(Ini());
    ini.WriteInteger(Q("Main"), Q("金额大写类型"), 1);
    ini.WriteBool(Q("Main"), Q("日期大写加零"), true);
    ini.WriteInteger(Q("Main"), Q("日期小写格式"), 1);
    ini.WriteInteger(Q("Main"), Q("自动缩小时最小字号"), 9);
    ini.WriteBool(Q("Main"), Q("是否直接打印"), true);
    ini.WriteString(Q("Main"), Q("证件名称"), Q("护照"));
    // The stored password value is copied into LoginHash exactly as found in the file.
    ini.WriteString(Q("Main"), Q("登录密码"), Q("abc"));
    // A stale entry in UsageList must be replaced by the purpose file's contents, not kept
    // alongside them.
    UsageList = {Q("stale")};
    ASSERT_TRUE(qm::WriteGbkLines(Dir() + Q("用途数据.txt"), {Q("\"办公 用品\""), Q("差旅费")}));

    TForm1 f;
    EXPECT_EQ(JedxType, 1);
    EXPECT_TRUE(DateDxType);
    EXPECT_EQ(EnDateStyle, 1);
    EXPECT_EQ(MinFontSize, 9);
    EXPECT_TRUE(IsDirectPrint);
    EXPECT_EQ(f.LoginHash, Q("abc"));
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbXjBsZjmc")->currentText(), Q("护照"));
    const QDate d = QDate::currentDate();
    // With date style 1 the date is written without zero padding, built here from the parts of
    // today's date; for 5 March 2024 the edit would read 2024-3-5.
    EXPECT_EQ(Ctl<QLineEdit>(f, "EdtchkDate")->text(), Q("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day()));
    // Purposes read from the file; a quoted line loses its quotes in the list.
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkUsage")->itemText(0), Q("办公 用品"));
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkUsage")->itemText(1), Q("差旅费"));
    // These are globals that outlive the form, so they are set back here so that later tests do
    // not start with this test's values.
    JedxType = 0, DateDxType = false, EnDateStyle = 0, MinFontSize = 0, IsDirectPrint = false;
}

// The own-unit index and the bill number are kept per template, in a section of the main settings
// file named after the template.
TEST_F(MainWindowTest, OwnUnitIndexAndBillNumberAreWrittenOnlyWhenChanged) {
    WriteUnits();
    {
        TForm1 f;
        // Switching to the tab is what fills the deposit-slip page's lists.
        f.PcMain->setCurrentIndex(TForm1::pgJzd); // fills the deposit-slip page
        // All four entries of kUnits are listed, including both units that share one name.
        ASSERT_EQ(Ctl<QComboBox>(f, "CmbJzdChprQC")->count(), 4);
        const QString tpl = Ctl<QComboBox>(f, "CmbJzdList")->currentText();
        ASSERT_FALSE(tpl.isEmpty());
        Ctl<QComboBox>(f, "CmbJzdChprQC")->setCurrentIndex(2);
        f.FormDestroy();
        const qm::IniFile ini(Ini());
        // The -9 default tells a missing key apart from a stored 0; the chosen index 2 was saved
        // by FormDestroy.
        EXPECT_EQ(ini.ReadInteger(tpl, Q("默认本单位索引"), -9), 2);
        // No bill number is written until one has been stepped.
        EXPECT_FALSE(ini.ValueExists(tpl, Q("票据号码")));

        // Unchanged index, no stepped number: the file stays as it is.
        QByteArray before;
        // A second FormDestroy with the index unchanged and no stepped number must leave the file
        // byte-for-byte identical.
        ASSERT_TRUE(qm::ReadFileBytes(Ini(), before));
        f.FormDestroy();
        QByteArray after;
        ASSERT_TRUE(qm::ReadFileBytes(Ini(), after));
        EXPECT_EQ(before, after);

        // A stepped number is written at once.
        Ctl<QLineEdit>(f, "edtJZDNo")->setText(Q("A0100"));
        // NumberStepped reports this text as a stepped number, NumberChanged stays false, and the
        // number is already in the file without any FormDestroy.
        EXPECT_TRUE(f.NumberStepped());
        EXPECT_FALSE(f.NumberChanged);
        EXPECT_EQ(qm::IniFile(Ini()).ReadString(tpl, Q("票据号码")), Q("A0100"));

        // A number typed by hand is not a stepped one.
        Ctl<QLineEdit>(f, "edtJZDNo")->setText(Q("B7"));
        // B7 counts as typed by hand, so FormDestroy keeps the stored A0100 instead of overwriting
        // it.
        f.FormDestroy();
        EXPECT_EQ(qm::IniFile(Ini()).ReadString(tpl, Q("票据号码")), Q("A0100"));
    }
    EXPECT_TRUE(msgs.Empty());
}

// Each page fills its lists on its first visit and again on the next visit after its fill mark is
// reset.
TEST_F(MainWindowTest, PagesFillTheirListsOnTheirVisitAndAgainAfterAReset) {
    WriteUnits();
    TForm1 f;
    // Before the wire page has been visited, its combos are empty.
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbDhHkrQc")->count(), 0);
    f.PcMain->setCurrentIndex(TForm1::pgDh);
    ASSERT_EQ(Ctl<QComboBox>(f, "CmbDhHkrQc")->count(), 4);
    // Index 3 is the fourth unit, whose account in kUnits is 2002.
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbDhSkrZh")->itemText(3), Q("2002"));
    // Two units of one name both appear.
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbDhSkrQc")->itemText(2), Ctl<QComboBox>(f, "CmbDhSkrQc")->itemText(3));
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbDhUsage")->count(), 2);

    // Adds a unit to the global list without telling the form, so only a refill can show it.
    KhdwList.append(Line({Q("新单位")}));
    f.PcMain->setCurrentIndex(TForm1::pgChk);
    f.PcMain->setCurrentIndex(TForm1::pgDh);
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbDhHkrQc")->count(), 4); // still marked as filled
    // Passing -1 excludes no page, so every page is marked for refill; both the cheque page and
    // the wire page then show all five units on their next visit.
    f.ResetTabListsExcept(-1);
    f.PcMain->setCurrentIndex(TForm1::pgChk);
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkSkr")->count(), 5);
    f.PcMain->setCurrentIndex(TForm1::pgDh);
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbDhHkrQc")->count(), 5);

    // A batch run in progress keeps its page.
    f.BtnLookTsk->setEnabled(false);
    f.PcMain->setCurrentIndex(TForm1::pgWts);
    EXPECT_EQ(f.PcMain->currentIndex(), TForm1::pgDh);
}

// Pinyin initials matching more than one unit open the find list; an exact single match selects
// the unit straight away; no match changes nothing.
TEST_F(MainWindowTest, PinyinSearchListsSeveralMatchesAndSelectsASingleOne) {
    WriteUnits();
    TForm1 f;
    Ctl<QLineEdit>(f, "EdtChkPysx")->setText(Q("bj"));
    // Lower-case "bj" still matches, so the initials are compared without regard to case.
    f.PinyinSearchUnits(Ctl<QLineEdit>(f, "EdtChkPysx"), Ctl<QComboBox>(f, "CmbChkSkr"));
    ASSERT_FALSE(f.LbFindData->isHidden());
    ASSERT_EQ(f.LbFindData->count(), 2);
    // Each row is the unit's 1-based number, full name, account and bank, joined by commas.
    EXPECT_EQ(f.LbFindData->item(0)->text(), Q("1,北京贸易公司,1001,工行北京分行"));
    EXPECT_EQ(f.LbFindData->item(1)->text(), Q("2,北京科技公司,1002,建行北京分行"));
    EXPECT_EQ(f.StatusText(1), Q("有多个单位符合条件"));
    // SearchOwner records which combo the find list serves, so a later pick sets that combo rather
    // than another page's.
    EXPECT_EQ(f.SearchOwner(), Ctl<QComboBox>(f, "CmbChkSkr"));

    // Picking a row takes that unit, and the transfer endorsement and stub follow.
    f.LbFindData->setCurrentRow(1);
    // LbFindDataClick takes the current row, 1, selects unit index 1 in the owning combo, and
    // hides the list.
    f.LbFindDataClick();
    EXPECT_TRUE(f.LbFindData->isHidden());
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkSkr")->currentIndex(), 1);
    // The transfer endorsement takes the chosen unit's account and bank, and the stub label takes
    // its short name as a tooltip and is shown in bold.
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbZzbsSkzh")->currentText(), Q("1002"));
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbZzbsSkyh")->currentText(), Q("建行北京分行"));
    EXPECT_EQ(Ctl<qm::ClickLabel>(f, "LblChkCgSkr")->toolTip(), Q("北科"));
    EXPECT_TRUE(Ctl<qm::ClickLabel>(f, "LblChkCgSkr")->font().bold());

    // Full initials narrow the search to one unit, which is selected directly without showing the
    // list.
    Ctl<QLineEdit>(f, "EdtChkPysx")->setText(Q("BJKJ"));
    f.PinyinSearchUnits(Ctl<QLineEdit>(f, "EdtChkPysx"), Ctl<QComboBox>(f, "CmbChkSkr"));
    EXPECT_TRUE(f.LbFindData->isHidden());
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkSkr")->currentIndex(), 1);
    EXPECT_EQ(f.StatusText(1), Q("正好有1个单位符合条件"));

    // Nothing found leaves the payee and what follows it as they were.
    Ctl<QLineEdit>(f, "EdtChkPysx")->setText(Q("QQ"));
    // A search that finds nothing leaves index 1, the endorsement account and the stub as they
    // were, and only the status text changes.
    f.PinyinSearchUnits(Ctl<QLineEdit>(f, "EdtChkPysx"), Ctl<QComboBox>(f, "CmbChkSkr"));
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkSkr")->currentIndex(), 1);
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbZzbsSkzh")->currentText(), Q("1002"));
    EXPECT_EQ(f.StatusText(1), Q("没有单位符合条件"));
}

// A payee typed by hand stays when a pinyin search finds no unit, on every page that searches.
TEST_F(MainWindowTest, PinyinSearchThatFindsNothingKeepsTheTypedPayee) {
    WriteUnits();
    TForm1 f;
    f.show();
    // Each pair is a page's pinyin edit and the payee combo its search fills.
    const struct {
        const char* edit;
        const char* combo;
    } pages[] = {{"EdtChkPysx", "CmbChkSkr"},
                 {"EdtDhPysx", "CmbDhSkrQc"},
                 {"EdtWtsPysx", "CmbWtsRightQc"},
                 {"EdtJzdLeftPysx", "CmbJzdChprQC"},
                 {"EdtJzdRightPysx", "CmbJzdCprQC"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.edit);
        auto* combo = Ctl<QComboBox>(f, p.combo);
        // Chinese text arrives from the input method as one committed string.
        QInputMethodEvent typed;
        typed.setCommitString(Q("杭州新客户贸易有限公司"));
        // The name goes to the combo's own line edit, as an input method would deliver it.
        QApplication::sendEvent(combo->lineEdit(), &typed);
        // Key clicks alone run the search, with no direct handler call, so this also covers the
        // wiring from typing to searching.
        QTest::keyClicks(Ctl<QLineEdit>(f, p.edit), Q("qqx"));
        EXPECT_EQ(combo->currentText(), Q("杭州新客户贸易有限公司"));
        EXPECT_EQ(f.StatusText(1), Q("没有单位符合条件"));
    }
}

// Typed into the pinyin edit as a clerk does: 行 is found by either of its readings, the second-level
// characters of place names (衢, 浔, 鄞, 婺, 嵊) by theirs.
TEST_F(MainWindowTest, PinyinSearchFindsABankByEitherReading) {
    // A typed pinyin string and the unit index it must select.
    struct Case {
        const char* typed;
        int index;
    };
    // Writes the given units, clears KhdwList so the new form reads them from the file, and then,
    // for each case, empties the edit and the selection so a match left from the previous case
    // cannot satisfy the check.
    auto search = [&](const QStringList& units, const std::vector<Case>& cases) {
        WriteUnits(units);
        KhdwList.clear();
        TForm1 f;
        f.show();
        for (const auto& c : cases) {
            Ctl<QLineEdit>(f, "EdtChkPysx")->clear();
            Ctl<QComboBox>(f, "CmbChkSkr")->setCurrentIndex(-1);
            QTest::keyClicks(Ctl<QLineEdit>(f, "EdtChkPysx"), Q(c.typed));
            EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkSkr")->currentIndex(), c.index) << c.typed;
            EXPECT_EQ(f.StatusText(1), Q("正好有1个单位符合条件")) << c.typed;
        }
    };
    // Here "yh" and "yx" both select unit 1, upper-case ZGYH does too, and "cszg" and "zgjx" each
    // reach unit 2.
    search({Line({Q("北京贸易公司"), Q("北贸"), Q("1001"), Q("工行北京分行")}),
            Line({Q("中国银行股份有限公司"), Q("中行"), Q("3001"), Q("中行总行")}),
            Line({Q("长沙重工机械厂"), Q("长重"), Q("4001"), Q("建行长沙分行")})},
           {{"yh", 1}, {"yx", 1}, {"ZGYH", 1}, {"cszg", 2}, {"zgjx", 2}, {"bjmy", 0}});
    // Initials drawn from place-name characters, including a six-letter run across four place
    // names that selects unit 2.
    search({Line({Q("衢州江山蜂业合作社"), Q("江蜂"), Q("5001"), Q("农行衢州分行")}),
            Line({Q("湖州南浔丝绸厂"), Q("浔丝"), Q("6001"), Q("工行湖州分行")}),
            Line({Q("宁波鄞州婺源嵊州联运公司"), Q("联运"), Q("7001"), Q("工行宁波分行")})},
           {{"qz", 0}, {"nx", 1}, {"yzwysz", 2}, {"qzjsfy", 0}});
    // Second-level and GBK characters of place and given names, by their common reading.
    search({Line({Q("深圳南山科技有限公司"), Q("南科"), Q("8001"), Q("招行深圳分行")}),
            Line({Q("谯城翀昇商贸部"), Q("谯商"), Q("8002"), Q("农行亳州分行")}),
            Line({Q("玥琍喆堃赟犇工作室"), Q("工作室"), Q("8003"), Q("工行杭州分行")})},
           {{"szns", 0}, {"qccs", 1}, {"ylzkyb", 2}, {"zkyb", 2}, {"SZNSKJ", 0}});
}

// Free text typed into the payee combo lists every unit whose name contains it, and two units with
// one name each keep their own account.
TEST_F(MainWindowTest, TextSearchListsMatchesAndTwoUnitsOfOneNameKeepTheirOwnAccounts) {
    WriteUnits();
    TForm1 f;
    Type(Ctl<QComboBox>(f, "CmbChkSkr"), Q("上海"));
    // Both units containing the typed text are listed, numbered 3 and 4 by their position in the
    // unit file.
    f.CmbChkSkrChange(Ctl<QComboBox>(f, "CmbChkSkr"));
    ASSERT_EQ(f.LbFindData->count(), 2);
    EXPECT_EQ(f.LbFindData->item(0)->text(), Q("3,上海机械厂,2001,农行上海分行"));
    EXPECT_EQ(f.LbFindData->item(1)->text(), Q("4,上海机械厂,2002,中行上海分行"));
    // The find list is widened to at least 300 pixels, so a row with name, account and bank fits.
    EXPECT_GE(f.LbFindData->width(), 300);
    f.LbFindData->setCurrentRow(1);
    f.LbFindDataClick();
    // Picking the second row selects index 3, the second of the two same-named units, with its own
    // account 2002 and short name rather than the first unit's.
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkSkr")->currentIndex(), 3);
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbZzbsSkzh")->currentText(), Q("2002"));
    EXPECT_EQ(Ctl<qm::ClickLabel>(f, "LblChkCgSkr")->toolTip(), Q("上机二"));

    // The drawer's own unit too: the second of two equal names keeps its bank number.
    Ctl<QComboBox>(f, "CmbChkCprmc")->setCurrentIndex(3);
    // setCurrentIndex alone runs no handler; emitting activated, as a user's pick does, fills the
    // drawer's account and bank number from unit 3.
    emit Ctl<QComboBox>(f, "CmbChkCprmc")->activated(3);
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkCprzh")->currentText(), Q("2002"));
    EXPECT_EQ(Ctl<QLineEdit>(f, "EdtChkBankId")->text(), Q("S02"));
    // A user's choice is kept as the template's own unit.
    const QString tpl = Ctl<QComboBox>(f, "CmbChkList")->currentText();
    EXPECT_EQ(qm::IniFile(Dir() + Q("票据模版/") + tpl + Q(".ini")).ReadInteger(Q("选项设置"), Q("默认本单位索引"), -1),
              3);

    // No unit contains the typed text, so the find list is hidden.
    Type(Ctl<QComboBox>(f, "CmbChkSkr"), Q("广州"));
    f.CmbChkSkrChange(Ctl<QComboBox>(f, "CmbChkSkr"));
    EXPECT_TRUE(f.LbFindData->isHidden());
}

// Applying template options only sets controls and writes nothing back; changes made through user
// signals are saved at once.
TEST_F(MainWindowTest, OptionLoadsWriteNothingBackAndUserChangesAreSaved) {
    WriteUnits();
    TForm1 f;
    const QString tpl = Ctl<QComboBox>(f, "CmbChkList")->currentText();
    const QString iniPath = Dir() + Q("票据模版/") + tpl + Q(".ini");
    QByteArray before;
    // A byte snapshot of the template file, taken to prove the loads below leave it untouched.
    qm::ReadFileBytes(iniPath, before);
    qm::ChequeOptions cheque;
    // OwnUnit 1 selects the second unit, which brings its account 1002 and bank number B02 onto
    // the page.
    cheque.OwnUnit = 1;
    cheque.PrintStub = false;
    // The cash-cheque type leaves the button with id 1 checked in the type group.
    cheque.ChequeType = qm::TemplateType::CashCheque;
    cheque.LinkedSlips = {Q("a"), Q("b")};
    cheque.LinkedIndex = 5; // outside: no selection
    f.ApplyTemplateOptions(cheque);
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkCprzh")->currentText(), Q("1002"));
    EXPECT_EQ(Ctl<QLineEdit>(f, "EdtChkBankId")->text(), Q("B02"));
    EXPECT_EQ(Ctl<QButtonGroup>(f, "RgChkTypeButtons")->checkedId(), 1);
    // With LinkedIndex outside the two linked slips, the combo is left with no selection.
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbChktoJzd")->currentIndex(), -1);
    qm::WireOptions wireOptions;
    wireOptions.DateInWords = true;
    wireOptions.Copies = 7;
    wireOptions.RemitWay = 1;
    // The mark set for remit way 1 checks box 2 of the wire page's ChbDH group.
    wireOptions.RemitMarks = qm::WireRemitWayMarks(1);
    f.ApplyTemplateOptions(wireOptions);
    EXPECT_EQ(Ctl<QSpinBox>(f, "SePtdhCopies")->value(), 7);
    EXPECT_TRUE(Ctl<QCheckBox>(f, "ChbDH", 2)->isChecked());
    // An envelope options value whose first field is true checks ChbLetterUseLy.
    f.ApplyTemplateOptions(qm::EnvelopeOptions{true, 0});
    EXPECT_TRUE(Ctl<QCheckBox>(f, "ChbLetterUseLy")->isChecked());
    QByteArray after;
    qm::ReadFileBytes(iniPath, after);
    // None of the loads above changed the file, and no template file gained a copies key, so the 7
    // copies were applied but not saved.
    EXPECT_EQ(before, after);
    for (const QString& name : QDir(Dir() + Q("票据模版")).entryList({Q("*.ini")}))
        EXPECT_FALSE(qm::IniFile(Dir() + Q("票据模版/") + name).ValueExists(Q("选项设置"), Q("打印份数")))
            << name.toStdString();

    // The user's changes are saved.
    f.PcMain->setCurrentIndex(TForm1::pgDh);
    const QString wire = Dir() + Q("票据模版/") + Ctl<QComboBox>(f, "CmbDhList")->currentText() + Q(".ini");
    // An unticked box is saved as the string "0".
    emit Ctl<QCheckBox>(f, "ChbPtdhDxdate")->clicked(false);
    Ctl<QSpinBox>(f, "SePtdhCopies")->setValue(3);
    emit Ctl<QComboBox>(f, "CmbPtdhDefHkfs")->activated(1);
    const qm::IniFile wireIni(wire);
    EXPECT_EQ(wireIni.ReadString(Q("选项设置"), Q("日期大写")), Q("0"));
    EXPECT_EQ(wireIni.ReadString(Q("选项设置"), Q("打印份数")), Q("3"));
    EXPECT_EQ(wireIni.ReadString(Q("选项设置"), Q("电汇默认汇款方式")), Q("1"));
    EXPECT_TRUE(Ctl<QCheckBox>(f, "ChbDH", 2)->isChecked());
    // Choosing type 1 in the group saves it to the cheque template, switches the endorsement tabs
    // to index 0, and disables the cheque-to-slip button.
    emit Ctl<QButtonGroup>(f, "RgChkTypeButtons")->idClicked(1);
    EXPECT_EQ(qm::IniFile(iniPath).ReadString(Q("选项设置"), Q("模版类型")), Q("1"));
    EXPECT_EQ(Ctl<QTabWidget>(f, "PageCChkBS")->currentIndex(), 0);
    EXPECT_FALSE(Ctl<QPushButton>(f, "BtnChktoJzd")->isEnabled());

    // Mark boxes set by the loaders keep their groups exclusive; the stub twins of the real-time
    // form move with their main boxes.
    qmtest::PageOf<qm::WirePage>(f).SetChbDH({{1, true}, {2, true}});
    EXPECT_FALSE(Ctl<QCheckBox>(f, "ChbDH", 1)->isChecked());
    EXPECT_TRUE(Ctl<QCheckBox>(f, "ChbDH", 2)->isChecked());
    // Setting 2 and then 3 leaves only 3 of the main boxes checked, and box 8 follows it as its
    // stub twin, so boxes 3 and 8 are the only ones checked.
    qmtest::PageOf<qm::RealTimePage>(f).SetChbSST({{2, true}, {3, true}});
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(Ctl<QCheckBox>(f, "ChbSST", static_cast<size_t>(n))->isChecked(), n == 3 || n == 8) << n;
    Ctl<QCheckBox>(f, "ChbSST", 8)->setChecked(false);
    // Unticking the twin and emitting clicked as a user's click does clears main box 3 too, so all
    // ten boxes end up clear.
    emit Ctl<QCheckBox>(f, "ChbSST", 8)->clicked(false); // a user's click
    for (int n = 1; n <= 10; ++n) EXPECT_FALSE(Ctl<QCheckBox>(f, "ChbSST", static_cast<size_t>(n))->isChecked()) << n;

    // Applying NoOptions still clears NumberChanged.
    f.NumberChanged = true;
    f.ApplyTemplateOptions(qm::NoOptions{});
    EXPECT_FALSE(f.NumberChanged);
}

// SaveTemplateOption writes text, bool and int values under the options section of the named
// template's file, and refuses unknown kinds and names that leave the template folder.
TEST_F(MainWindowTest, SaveTemplateOptionWritesByKindIntoTheTemplateFolderOnly) {
    ASSERT_TRUE(QDir().mkpath(Dir() + Q("票据模版")));
    EXPECT_TRUE(SaveTemplateOption(Q("T1"), qm::OptionValue::Text, Q("进账单类票据种类"), Q("银行汇票")));
    // A true bool is stored as "1".
    EXPECT_TRUE(SaveTemplateOption(Q("T1"), qm::OptionValue::Bool, Q("日期大写"), true));
    EXPECT_TRUE(SaveTemplateOption(Q("T1"), qm::OptionValue::Int, Q("打印份数"), 3));
    // A kind outside the three known ones returns false and adds no key, which is why the section
    // lists only three keys.
    EXPECT_FALSE(SaveTemplateOption(Q("T1"), static_cast<qm::OptionValue>(3), Q("其他"), 1));
    const qm::IniFile ini(Dir() + Q("票据模版/T1.ini"));
    EXPECT_EQ(ini.ReadSection(Q("选项设置")), QStringList({Q("进账单类票据种类"), Q("日期大写"), Q("打印份数")}));
    EXPECT_EQ(ini.ReadString(Q("选项设置"), Q("日期大写")), Q("1"));
    EXPECT_EQ(ini.ReadString(Q("选项设置"), Q("打印份数")), Q("3"));
    // A name that would lead out of the template folder writes nothing.
    EXPECT_FALSE(SaveTemplateOption(Q("../Tessarin"), qm::OptionValue::Int, Q("x"), 1));
    EXPECT_FALSE(QFileInfo::exists(Dir() + Q("Tessarin.ini")));
}

// One amount entry and the text expected after leaving the field.
struct AmountCase {
    const char* typed;
    const char* after; // nullptr: refused
};

// Leaving an amount edit normalises a valid amount to two decimals with thousands separators, and
// refuses anything else with one error message.
TEST_F(MainWindowTest, AmountInputRules) {
    TForm1 f;
    // Commas in the input are accepted, extra decimals are cut to two, empty input is accepted as
    // empty, and surrounding blanks are trimmed, so " 12 " becomes 12.00 while a field of blanks
    // only is refused.
    const AmountCase cases[] = {
        {"1,234.5", "1,234.50"}, {"1234.560", "1,234.56"}, {"0.5", "0.50"}, {"", ""},
        {"12a", nullptr},        {"1.2.3", nullptr},       {"  ", nullptr}, {"-5", nullptr},
        {"+5", nullptr},         {"1e5", nullptr}, // no sign, no exponent
        {" 12 ", "12.00"},
    };
    for (const AmountCase& c : cases) {
        // Cleared for each case, so every refusal is counted as exactly one message of its own.
        msgs.Clear();
        Ctl<QLineEdit>(f, "EdtChkXxJe")->setText(Q(c.typed));
        const bool ok = f.EdtChkXxJeExit(Ctl<QLineEdit>(f, "EdtChkXxJe"));
        if (c.after) {
            EXPECT_TRUE(ok) << c.typed;
            EXPECT_EQ(Ctl<QLineEdit>(f, "EdtChkXxJe")->text(), Q(c.after)) << c.typed;
            EXPECT_TRUE(msgs.Empty()) << c.typed;
        } else {
            EXPECT_FALSE(ok) << c.typed;
            // A refused amount is left exactly as typed for the clerk to correct.
            EXPECT_EQ(Ctl<QLineEdit>(f, "EdtChkXxJe")->text(), Q(c.typed));
            ASSERT_EQ(msgs.All().size(), 1u) << c.typed;
            EXPECT_TRUE(msgs.Last().text.startsWith(Q("金额无效！"))) << msgs.Last().text.toStdString();
            EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Error);
            EXPECT_EQ(msgs.Last().caption, Q("Kelvanor"));
        }
    }
    Ctl<QLineEdit>(f, "EdtJzdXxJe")->setText(Q("98765.4"));
    // The change handler takes the edit as its argument, so one handler serves the deposit slip
    // too; it shows the formatted amount in status part 1, so 98765.4 appears as 98,765.40.
    f.EdtChkXxJeChange(Ctl<QLineEdit>(f, "EdtJzdXxJe"));
    EXPECT_EQ(f.StatusText(1), Q("98,765.40"));
    Ctl<QLineEdit>(f, "EdtJzdXxJe")->clear();
    f.EdtChkXxJeChange(Ctl<QLineEdit>(f, "EdtJzdXxJe"));
    // An empty amount clears that status part.
    EXPECT_EQ(f.StatusText(1), QString());
}

// Leaving a date edit accepts a real date in yyyy-M-d or eight-digit form and rewrites it
// zero-padded; any other text gives one error message.
TEST_F(MainWindowTest, DateInputRules) {
    TForm1 f;
    // The year 2024 has a 29 February but 2023 does not; slashes are refused; 20240203 becomes
    // 2024-02-03, while 20241301 and 2024-13-01 fail on month 13.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-2-3", "2024-02-03"}, {"2024-02-29", "2024-02-29"}, {" 2025-12-31 ", "2025-12-31"}, {"", ""},
        {"2023-2-29", nullptr},     {"2024/02/03", nullptr},      {"20240203", "2024-02-03"},     {"20241301", nullptr},
        {"2024-13-01", nullptr},
    };
    for (const auto& [typed, after] : cases) {
        msgs.Clear();
        Ctl<QLineEdit>(f, "EdtDhDate")->setText(Q(typed));
        const bool ok = f.EdtchkDateExit(Ctl<QLineEdit>(f, "EdtDhDate"));
        if (after) {
            EXPECT_TRUE(ok) << typed;
            EXPECT_EQ(Ctl<QLineEdit>(f, "EdtDhDate")->text(), Q(after)) << typed;
            EXPECT_TRUE(msgs.Empty()) << typed;
        } else {
            EXPECT_FALSE(ok) << typed;
            ASSERT_EQ(msgs.All().size(), 1u) << typed;
            EXPECT_EQ(msgs.Last().text, Q("日期无效或者格式错误"));
            EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Error);
        }
    }
    Ctl<QLineEdit>(f, "EdtXjbsDate")->clear();
    // Double-clicking an empty date edit fills in today's date.
    f.EdtchkDateDblClick(Ctl<QLineEdit>(f, "EdtXjbsDate"));
    EXPECT_EQ(Ctl<QLineEdit>(f, "EdtXjbsDate")->text(), QDate::currentDate().toString(Q("yyyy-MM-dd")));

    // The calendar writes into the edit it was opened for.
    f.EdtchkDateMouseUp(Ctl<QLineEdit>(f, "EdtWtsDate"));
    ASSERT_NE(f.MonthCalendar, nullptr);
    f.CalendarDateChosen(QDate(2021, 7, 9));
    EXPECT_EQ(Ctl<QLineEdit>(f, "EdtWtsDate")->text(), Q("2021-07-09"));
    EXPECT_TRUE(f.MonthCalendar->isHidden());
}

// Purpose combos filter the list by contained text, and leaving one with a 1-based item number
// selects that item.
TEST_F(MainWindowTest, PurposeCombosFilterAndTakeItemNumbers) {
    ASSERT_TRUE(qm::WriteGbkLines(Dir() + Q("用途数据.txt"), {Q("货款"), Q("预付货款"), Q("工资"), Q("12号合同")}));
    TForm1 f;
    Type(Ctl<QComboBox>(f, "CmbChkUsage"), Q("货款"));
    // Two of the four purposes contain the typed text; the second row shows item number 2, and the
    // list takes the combo's exact width.
    f.CmbChkUsageChange(Ctl<QComboBox>(f, "CmbChkUsage"));
    ASSERT_FALSE(f.LbFindData->isHidden());
    EXPECT_EQ(f.LbFindData->count(), 2);
    EXPECT_EQ(f.LbFindData->item(1)->text(), Q("2,预付货款"));
    EXPECT_EQ(f.LbFindData->width(), Ctl<QComboBox>(f, "CmbChkUsage")->width());

    // An integer does not filter; leaving the combo with an item number selects that item.
    f.HideSearchLists();
    Type(Ctl<QComboBox>(f, "CmbChkUsage"), Q("12"));
    // "12" does not filter, even though one purpose starts with those digits.
    f.CmbChkUsageChange(Ctl<QComboBox>(f, "CmbChkUsage"));
    EXPECT_TRUE(f.LbFindData->isHidden());
    Type(Ctl<QComboBox>(f, "CmbChkUsage"), Q("2"));
    // Leaving with "2" selects the second purpose in the file.
    f.CmbChkUsageExit(Ctl<QComboBox>(f, "CmbChkUsage"));
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkUsage")->currentText(), Q("预付货款"));
    Type(Ctl<QComboBox>(f, "CmbChkUsage"), Q("5"));
    // There are only four purposes, so 5 matches no item and stays as typed.
    f.CmbChkUsageExit(Ctl<QComboBox>(f, "CmbChkUsage"));
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkUsage")->currentText(), Q("5"));
}

// A new payee whose name holds a blank and a comma is appended to the unit file with its fields
// quoted, and a fresh form reads it back unchanged.
TEST_F(MainWindowTest, NewPayeeWithBlankAndCommaIsSavedQuotedAndReadBack) {
    WriteUnits();
    const QString name = Q("新 单位,有限公司");
    {
        TForm1 f;
        // The dialog hook receives an entry whose short name comes from the stub label's tooltip;
        // it fills an account with blanks around it, a bank name containing a comma, and a number
        // containing quotes.
        f.AskNewUnit = [](NewUnitEntry& e) {
            EXPECT_EQ(e.ShortName, Q("新单位"));
            e.Account = Q(" 6222 0000 ");
            e.BankName = Q("示例银行, 城南支行");
            e.BankNumber = Q("\"X\"1");
            return true;
        };
        Ctl<qm::ClickLabel>(f, "LblChkCgSkr")->setToolTip(Q("新单位"));
        f.PcMain->setCurrentIndex(TForm1::pgDh); // fill another page, to see it reset
        f.PcMain->setCurrentIndex(TForm1::pgChk);
        Type(Ctl<QComboBox>(f, "CmbChkSkr"), name);
        // The save appends the unit to KhdwList (from 4 to 5), selects it at index 4, puts the
        // trimmed account into the endorsement, and marks the wire page for refill.
        qmtest::PageOf<qm::ChequePage>(f).SaveNewPayeeUnit();
        EXPECT_EQ(f.StatusText(1), Q("新单位信息已经保存！"));
        EXPECT_EQ(KhdwList.size(), 5);
        EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkSkr")->currentIndex(), 4);
        EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkSkr")->currentText(), name);
        EXPECT_EQ(Ctl<QComboBox>(f, "CmbZzbsSkzh")->currentText(), Q("6222 0000"));
        EXPECT_EQ(qm::Tag(f.TabSheets[TForm1::pgDh]), 0);

        // An existing name is not offered again; a cancelled dialog changes nothing.
        f.AskNewUnit = [](NewUnitEntry&) { return false; };
        // Typing another name and saving again does not change KhdwList, because this time the
        // dialog hook cancels.
        Type(Ctl<QComboBox>(f, "CmbChkSkr"), Q("另一个单位"));
        qmtest::PageOf<qm::ChequePage>(f).SaveNewPayeeUnit();
        EXPECT_EQ(KhdwList.size(), 5);
    }
    QStringList lines;
    // Reading the file back, the first line is still byte-for-byte what WriteUnits wrote, and the
    // new line splits into 14 fields whose commas and quotes have survived.
    ASSERT_TRUE(qm::ReadGbkLines(Dir() + Q("往来单位数据.txt"), lines));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], kUnits[0]);
    const QStringList fields = qm::CommaTextSplit(lines[4]);
    ASSERT_EQ(fields.size(), 14);
    EXPECT_EQ(fields[0], name);
    EXPECT_EQ(fields[1], Q("新单位"));
    EXPECT_EQ(fields[2], Q("6222 0000"));
    EXPECT_EQ(fields[3], Q("示例银行, 城南支行"));
    EXPECT_EQ(fields[4], Q("\"X\"1"));

    // A new form loads the saved unit at index 4, including into the drawer's bank combo.
    TForm1 again;
    EXPECT_EQ(Ctl<QComboBox>(again, "CmbChkSkr")->itemText(4), name);
    EXPECT_EQ(Ctl<QComboBox>(again, "CmbChkCprFkhmc")->itemText(4), Q("示例银行, 城南支行"));
}

// Keys and focus-out events reach the same handlers that earlier tests call directly.
TEST_F(MainWindowTest, KeysAndLeavingDriveTheInputs) {
    WriteUnits();
    TForm1 f;
    // Sends only a key press, with no release, straight to the target widget.
    auto key = [](QObject* target, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    };
    // Sends a focus-out event with the given reason, since the handlers act differently depending
    // on why focus left.
    auto leave = [](QObject* target, Qt::FocusReason reason) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(target, &out);
    };
    // Down and Enter in the pinyin edit pick from the find list.
    Ctl<QLineEdit>(f, "EdtChkPysx")->setText(Q("BJ"));
    f.PinyinSearchUnits(Ctl<QLineEdit>(f, "EdtChkPysx"), Ctl<QComboBox>(f, "CmbChkSkr"));
    // One Down followed by Return takes the second match, 北京科技公司, and hides the find list.
    key(Ctl<QLineEdit>(f, "EdtChkPysx"), Qt::Key_Down);
    key(Ctl<QLineEdit>(f, "EdtChkPysx"), Qt::Key_Return);
    EXPECT_TRUE(f.LbFindData->isHidden());
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkSkr")->currentText(), Q("北京科技公司"));

    // Enter on a payee that is no unit offers it as a new one.
    int asked = 0;
    // Counts how often the new-unit dialog is asked for, and cancels it each time.
    f.AskNewUnit = [&](NewUnitEntry&) {
        ++asked;
        return false;
    };
    Type(Ctl<QComboBox>(f, "CmbChkSkr"), Q("没有的单位"));
    // Enter on a name that matches no unit asks for the dialog exactly once.
    key(Ctl<QComboBox>(f, "CmbChkSkr"), Qt::Key_Enter);
    EXPECT_EQ(asked, 1);

    // Leaving an amount or date edit checks it; switching to another window does not.
    Ctl<QLineEdit>(f, "EdtChkXxJe")->setText(Q("x1"));
    // Focus leaving because another window became active runs no check, so the invalid amount
    // raises no message until a Tab moves focus away.
    leave(Ctl<QLineEdit>(f, "EdtChkXxJe"), Qt::ActiveWindowFocusReason);
    EXPECT_TRUE(msgs.Empty());
    leave(Ctl<QLineEdit>(f, "EdtChkXxJe"), Qt::TabFocusReason);
    ASSERT_EQ(msgs.All().size(), 1u);
    EXPECT_TRUE(msgs.Last().text.startsWith(Q("金额无效！"))) << msgs.Last().text.toStdString();
    Ctl<QLineEdit>(f, "EdtJzdDate")->setText(Q("2024-1-5"));
    // A mouse focus change runs the date check and pads 2024-1-5 to 2024-01-05.
    leave(Ctl<QLineEdit>(f, "EdtJzdDate"), Qt::MouseFocusReason);
    EXPECT_EQ(Ctl<QLineEdit>(f, "EdtJzdDate")->text(), Q("2024-01-05"));
    Type(Ctl<QComboBox>(f, "CmbChkUsage"), Q("2"));
    // Leaving the purpose combo with "2" selects the second default purpose.
    leave(Ctl<QComboBox>(f, "CmbChkUsage"), Qt::TabFocusReason);
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkUsage")->currentText(), Q("备用金"));
}

// Leaving the deposit slip's count with a date writes the date out in words, in the chosen style;
// a count stays as typed.
TEST_F(MainWindowTest, LeavingTheDepositSlipCountWithADateWritesItInWords) {
    TForm1 f;
    // Kept so the global can be restored once the cases are done.
    const bool zeroBefore = DateDxType;
    const struct {
        const char* typed;
        bool zero;
        const char* shown;
    } cases[] = {
        {"2024-03-20", false, "贰零贰肆年叁月零贰拾日"},
        {"2024-03-20", true, "贰零贰肆年零叁月零贰拾日"},
        {"2024-1-5", false, "贰零贰肆年零壹月零伍日"},
        {"3", false, "3"},
        {"2024-02-30", false, "2024-02-30"},
        {"", false, ""},
    };
    // Only a real date is turned into words; a plain count, an impossible date such as 2024-02-30,
    // and empty text all stay as typed, and none of them raises a message.
    for (const auto& c : cases) {
        DateDxType = c.zero;
        Ctl<QLineEdit>(f, "EdtJzdNum")->setText(Q(c.typed));
        // A Tab focus reason, because leaving through window activation runs no check.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(Ctl<QLineEdit>(f, "EdtJzdNum"), &out);
        EXPECT_EQ(Ctl<QLineEdit>(f, "EdtJzdNum")->text(), Q(c.shown)) << c.typed;
    }
    DateDxType = zeroBefore;
    EXPECT_TRUE(msgs.Empty());
}

// An amount the figure boxes can't hold is refused when the clerk leaves the field, with the message
// the print button gives, on every page with an amount; one that fills every box is taken.
TEST_F(MainWindowTest, LeavingAnAmountTooLongForTheBoxesIsRefused) {
    TForm1 f;
    f.show();
    // The same refusal text that the print button gives.
    const QString boxes = Q("金额位数太多：票据的小写金额栏只有11格（到亿位、含角分），请修改金额！");
    for (QLineEdit* edit :
         {Ctl<QLineEdit>(f, "EdtChkXxJe"), Ctl<QLineEdit>(f, "EdtJzdXxJe"), Ctl<QLineEdit>(f, "EdtDhXxJe"),
          Ctl<QLineEdit>(f, "EdtWtsJeXx"), Ctl<QLineEdit>(f, "EdtSSTJEXx")}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        const struct {
            const char* typed;
            const char* shown;
            bool refused;
        } cases[] = {{"1000000000.00", "1000000000.00", true},
                     {"12345678901234", "12345678901234", true},
                     {"999999999.99", "999,999,999.99", false}};
        for (const auto& c : cases) {
            msgs.Clear();
            edit->clear();
            // Typed as key clicks, so the edit's text-change path runs just as it does for a
            // clerk.
            QTest::keyClicks(edit, Q(c.typed));
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(edit, &out);
            // A refused amount is left unformatted, while an accepted one gets its thousands
            // separators.
            EXPECT_EQ(edit->text(), Q(c.shown)) << c.typed;
            if (c.refused) {
                ASSERT_EQ(msgs.All().size(), 1u) << c.typed;
                EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Error);
                EXPECT_EQ(msgs.Last().text, boxes);
                // Told once: later clicks elsewhere with the amount unchanged bring no box again.
                QApplication::sendEvent(edit, &out);
                QApplication::sendEvent(edit, &out);
                EXPECT_EQ(msgs.All().size(), 1u) << c.typed;
            } else {
                EXPECT_TRUE(msgs.Empty()) << c.typed;
            }
        }
    }
}

// Stub labels keep their text in their tooltip: editing prompts for it and bolds the label,
// showing it puts it in the status bar, and clearing it removes the bold.
TEST_F(MainWindowTest, StubLabelsEditTheirHint) {
    TForm1 f;
    // Scripts the answer to the next input prompt.
    msgs.AnswerInput(Q("某公司"));
    f.EditLabelHint(Ctl<qm::ClickLabel>(f, "LblChkCgSkr"));
    EXPECT_EQ(msgs.Last().text, Q("请输入支票的存根收款人简称"));
    EXPECT_EQ(msgs.Last().caption, Q("Kelvanor"));
    EXPECT_EQ(Ctl<qm::ClickLabel>(f, "LblChkCgSkr")->toolTip(), Q("某公司"));
    EXPECT_TRUE(Ctl<qm::ClickLabel>(f, "LblChkCgSkr")->font().bold());
    f.ShowLabelHint(Ctl<qm::ClickLabel>(f, "LblChkCgSkr"));
    EXPECT_EQ(f.StatusText(1), Q("某公司"));

    // With the prompt cancelled, the label stays unbolded and showing its hint puts a default text
    // in the status bar.
    msgs.CancelInput();
    f.EditLabelHint(Ctl<qm::ClickLabel>(f, "LblJzdUsage"));
    EXPECT_EQ(msgs.Last().text, Q("请输入存根的用途内容"));
    EXPECT_FALSE(Ctl<qm::ClickLabel>(f, "LblJzdUsage")->font().bold());
    f.ShowLabelHint(Ctl<qm::ClickLabel>(f, "LblJzdUsage"));
    EXPECT_EQ(f.StatusText(1), Q("设置存根内容"));

    f.ClearLabelText(Ctl<qm::ClickLabel>(f, "LblChkCgSkr"));
    EXPECT_FALSE(Ctl<qm::ClickLabel>(f, "LblChkCgSkr")->font().bold());

    // The batch count's tooltip gives the size of the range, so a range from 3 to 12 gives 12 - 3
    // + 1 = 10 bills.
    Ctl<QSpinBox>(f, "SeChkTsk")->setRange(3, 12);
    f.SeChkTskMouseMove(Ctl<QSpinBox>(f, "SeChkTsk"));
    EXPECT_EQ(Ctl<QSpinBox>(f, "SeChkTsk")->toolTip(), Q("批量打印数据,共10张票据"));
    // The print button's tooltip has two lines joined by CR LF, the second being the printer
    // label, which is followed by nothing in this run.
    f.BtnZzbsPrnMouseMove(Ctl<QPushButton>(f, "BtnChkPrn"));
    EXPECT_EQ(Ctl<QPushButton>(f, "BtnChkPrn")->toolTip(), Q("先预览再打印\r\n打印机："));
}

// Each data button opens the data window on its own table, captioned with the table's name; print
// records fall back to last year's file, and no path leaves the record folder.
TEST_F(MainWindowTest, DataButtonsOpenTheDataWindowViews) {
    WriteUnits();
    TForm1 f;
    // Without the data window the buttons do nothing.
    f.BtnLookKhdwClick();
    f.OpenListTable(dkLetterItems);

    // The data window lives on this test's stack; TearDown nulls FrmData before it goes away.
    TFrmData data;
    FrmData = &data;
    QStringList shown;
    // The hook stands in for the modal run: it records title, shown file, tag and row count, and
    // returns 0.
    data.ShowModalHook = [&](TFrmData& d) {
        shown.append(d.windowTitle() + Q("|") + d.ShownFile() + Q("|") + QString::number(d.Tag()) + Q("|") +
                     QString::number(d.SgData->rowCount()));
        return 0;
    };
    f.BtnLookKhdwClick();
    f.BtnLookUsageClick();
    f.OpenListTable(dkLetterItems);
    // Captioned with the tables' names; the file behind each view kept apart.
    EXPECT_EQ(shown, QStringList({Q("往来单位数据|往来单位数据|1|5"), Q("用途数据|用途数据|2|3"),
                                  Q("信函物品|") + Dir() + Q("信函物品.txt|7|3")}));
    // The letter-items view is backed by a file in the program folder, and its grid is filled from
    // that file.
    EXPECT_EQ(data.SgData->Cell(1, 1), Q("书籍"));

    // Print records: last year's file when this year has none.
    shown.clear();
    const QString tpl = Ctl<QComboBox>(f, "CmbChkList")->currentText();
    // This year's and last year's record files are both missing, so one message names the template
    // and no view opens.
    f.BtnLookLogClick();
    ASSERT_EQ(msgs.All().size(), 1u);
    EXPECT_EQ(msgs.Last().text, tpl + Q(" 好像没有打印记录"));
    const QString lastYear =
        Dir() + Q("打印记录/") + tpl + QString::number(QDate::currentDate().year() - 1) + Q(".txt");
    ASSERT_TRUE(qm::WriteGbkLines(lastYear, {Q("\"2025-01-02\",\"10:00:00\"")}));
    f.BtnLookLogClick();
    // With only last year's file present, it is opened under tag 4 with two rows and with the
    // column count of the cheque record header.
    EXPECT_EQ(shown, QStringList({QFileInfo(lastYear).completeBaseName() + Q("|") + lastYear + Q("|4|2")}));
    EXPECT_EQ(data.SgData->columnCount(), qm::HeaderColumnCount(qm::RecordHeaderChk));

    // A template name that would leave the record folder opens no file outside it.
    shown.clear();
    msgs.Clear();
    // A file named as the template "../外" plus this year's number, placed in the program folder
    // one level above the record folder.
    ASSERT_TRUE(qm::WriteGbkLines(Dir() + Q("外") + QString::number(QDate::currentDate().year()) + Q(".txt"),
                                  {Q("\"2025-01-02\",\"10:00:00\"")}));
    {
        // The blocker stops the template combo's handlers from running while the crafted name is
        // added and selected.
        const QSignalBlocker quiet(Ctl<QComboBox>(f, "CmbChkList"));
        Ctl<QComboBox>(f, "CmbChkList")->addItem(Q("../外"));
        Ctl<QComboBox>(f, "CmbChkList")->setCurrentIndex(Ctl<QComboBox>(f, "CmbChkList")->count() - 1);
    }
    // Nothing is shown, and the same no-records message names the template as it stands.
    f.BtnLookLogClick();
    EXPECT_TRUE(shown.isEmpty());
    ASSERT_EQ(msgs.All().size(), 1u);
    EXPECT_EQ(msgs.Last().text, Q("../外 好像没有打印记录"));

    msgs.Clear();
    f.PcMain->setCurrentIndex(TForm1::pgEms);
    // On the courier page, the cross-bill query is refused with one warning.
    f.BtnAllQueryClick();
    ASSERT_EQ(msgs.All().size(), 1u);
    EXPECT_EQ(msgs.Last().text, Q("汇总联查只适合银行票据"));
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Warning);
}

// When the data window changes a shared table, the active page reloads at once and every other
// page is marked so that it reloads on its next visit.
TEST_F(MainWindowTest, DataWindowChangesReloadTheActivePageAndMarkTheOthers) {
    WriteUnits();
    TForm1 f;
    f.PcMain->setCurrentIndex(TForm1::pgDh);
    f.PcMain->setCurrentIndex(TForm1::pgChk);
    // The shared lists are replaced directly, as the data window's edits would replace them.
    KhdwList = {Line({Q("甲单位"), Q("甲"), Q("9")})};
    UsageList = {Q("新用途")};
    f.SharedTableChanged(dkKhdw);
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkSkr")->count(), 1);  // the active page at once
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbDhHkrQc")->count(), 4); // the others on their next visit
    EXPECT_EQ(qm::Tag(f.TabSheets[TForm1::pgDh]), 0);
    f.SharedTableChanged(dkUsage);
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbChkUsage")->itemText(0), Q("新用途"));
    f.PcMain->setCurrentIndex(TForm1::pgDh);
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbDhHkrQc")->count(), 1);
    // PageTemplateName for a page returns the text of that page's template combo.
    EXPECT_EQ(f.PageTemplateName(TForm1::pgDh), Ctl<QComboBox>(f, "CmbDhList")->currentText());
}

// Seven main tabs and the two endorsement tabs make up the nine form kinds, and the endorsement
// tabs sit on the cheque sheet.
TEST_F(MainWindowTest, NineFormKindTabs) {
    TForm1 f;
    QStringList main;
    for (int i = 0; i < f.PcMain->count(); ++i) main.append(f.PcMain->tabText(i));
    EXPECT_EQ(main, QStringList({Q("支票类"), Q("进账单类"), Q("普通电汇类"), Q("业务委托书类"), Q("信封类"),
                                 Q("快递单类"), Q("实时通类")}));
    ASSERT_EQ(Ctl<QTabWidget>(f, "PageCChkBS")->count(), 2);
    EXPECT_EQ(Ctl<QTabWidget>(f, "PageCChkBS")->tabText(0), Q("现金支票背书"));
    EXPECT_EQ(Ctl<QTabWidget>(f, "PageCChkBS")->tabText(1), Q("转账支票背书"));
    EXPECT_EQ(Ctl<QTabWidget>(f, "PageCChkBS")->parentWidget(), f.TabSheets[TForm1::pgChk]);

    // A picture of the window for a look by eye (QM_MAINWINDOW_SHOT names the file).
    f.resize(1100, 760);
    const QPixmap shot = f.grab();
    EXPECT_FALSE(shot.isNull());
    // Pictures are saved only when the variable names a file; tabs after the first are saved with
    // their index inserted before .png, so shot.png is followed by shot-1.png.
    if (const QString path = qEnvironmentVariable("QM_MAINWINDOW_SHOT"); !path.isEmpty()) {
        shot.save(path);
        for (int i = 1; i < f.PcMain->count(); ++i) {
            f.PcMain->setCurrentIndex(i);
            f.grab().save(QString(path).replace(Q(".png"), Q("-%1.png").arg(i)));
        }
    }
}

} // namespace
