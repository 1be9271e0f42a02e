// The wire-transfer, entrustment and real-time pages end to end through the real main window,
// template editor and data window, printing to the built-in PDF printer with direct printing on;
// their party picks, mark groups and options; the amount calculator returning into a page.
#include "mainwindow/AmountChecks.h"
#include "mainwindow/Unit1.h"
#include "tests/common/Controls.h"

#include "data/DataTableModel.h"
#include "data/FrmData.h"
#include "data/RecordViews.h"
#include "mainwindow/BatchFiles.h"
#include "mainwindow/FrmCalc.h"
#include "mainwindow/PreviewForm.h"
#include "mainwindow/PrintRecords.h"
#include "mainwindow/TransferForms.h"
#include "platform/CommaText.h"
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/Printers.h"
#include "platform/TextFile.h"
#include "print/FormSet.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateFiles.h"
#include "print/TemplateModel.h"
#include "print/TemplateSettings.h"
#include "tests/common/PdfInfo.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/mainwindow/UnitLines.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

// Its own names, apart from those of the files compiled with it in one batch.
namespace transfer_print_road_test {

namespace {

using qmtest::Ctl;
using qmtest::Line;
using qmtest::Q;

// Two units of one name (allowed): a pick must keep the one chosen.
const QStringList kUnits = {
    Line({Q("甲公司"), Q("甲"), Q("6222020001"), Q("工行海淀支行"), Q("102100099996"), Q("100080"), Q("北京市"),
          Q("北京市"), Q("海淀区"), Q("中关村1号"), Q("张三"), Q("010-1"), Q(""), Q("139")}),
    Line({Q("北京贸易公司"), Q("北贸"), Q("1001"), Q("工行北京分行"), Q("B01"), Q(""), Q("河北省"), Q("石家庄"),
          Q("长安区")}),
    Line({Q("甲公司"), Q("甲二"), Q("7777"), Q("农行上海分行"), Q("103"), Q(""), Q("上海市"), Q("上海市"), Q("浦东")}),
};

// Ties each transfer page to the template category and name that the fixture installs for it.
// Tests below loop over these three in this order.
struct PageCase {
    int page;
    int category;
    const char* templ;
};
const PageCase kPages[] = {
    {TForm1::pgDh, 4, "普通电汇类模版"},
    {TForm1::pgWts, 5, "业务委托书类模版"},
    {TForm1::pgSST, 8, "实时通类模版"},
};

// The fixture installs three units and the three templates of kPages, and sets JedxType before the
// base fixture's SetUp runs.
class TransferRoadTest : public qmtest::MainWindowFixture {
protected:
    void SetUp() override {
        JedxType = 0;
        MainWindowFixture::SetUp();
    }
    QStringList Units() const override { return kUnits; }
    std::vector<std::pair<int, QString>> Templates() const override {
        std::vector<std::pair<int, QString>> t;
        for (const PageCase& p : kPages) t.emplace_back(p.category, Q(p.templ));
        return t;
    }

    // Reads the key 票据号码 from the section named after the template in the main settings. After a
    // good print it holds the next number.
    QString StoredNumber(const QString& tpl) const {
        return qm::IniFile(qm::MainSettingsPath()).ReadString(tpl, Q("票据号码"));
    }
    // Picks a control by page: wire, entrustment, and real-time for any other index.
    QLineEdit* Number(int page) const {
        return page == TForm1::pgDh    ? Ctl<QLineEdit>(*form, "edtDHNo")
               : page == TForm1::pgWts ? Ctl<QLineEdit>(*form, "edtWTSNo")
                                       : Ctl<QLineEdit>(*form, "edtSSTNo");
    }
    QPushButton* PrintButton(int page) const {
        return page == TForm1::pgDh    ? Ctl<QPushButton>(*form, "BtnPtdhPrn")
               : page == TForm1::pgWts ? Ctl<QPushButton>(*form, "BtnWtsPrn")
                                       : Ctl<QPushButton>(*form, "BtnSSTPrint");
    }
    // A form on the page: payee unit 2 picked, amount, date, number and the page's mark.
    void Fill(int page, const QString& number, const QString& amount) {
        switch (page) {
        case TForm1::pgDh:
            Ctl<QLineEdit>(*form, "EdtDhDate")->setText(Q("2024-03-05"));
            Ctl<QLineEdit>(*form, "edtDHNo")->setText(number);
            // Index 1 is 北京贸易公司. setCurrentIndex emits no activated signal, so the page's select
            // handler is run directly to fill that unit's account, bank and place.
            Ctl<QComboBox>(*form, "CmbDhSkrQc")->setCurrentIndex(1);
            form->RunSelectHandler(Ctl<QComboBox>(*form, "CmbDhSkrQc"));
            Ctl<QLineEdit>(*form, "EdtDhXxJe")->setText(amount);
            Ctl<QComboBox>(*form, "CmbDhUsage")->setEditText(Q("货款"));
            // A click toggles the box, so it is clicked only when unchecked. Clicking a checked
            // box would clear the page's only mark and the print would be refused. Wire mark 1 is
            // recorded as 普通.
            if (!Ctl<QCheckBox>(*form, "ChbDH", 1)->isChecked()) Ctl<QCheckBox>(*form, "ChbDH", 1)->click();
            break;
        case TForm1::pgWts:
            Ctl<QLineEdit>(*form, "EdtWtsDate")->setText(Q("2024-03-05"));
            Ctl<QLineEdit>(*form, "edtWTSNo")->setText(number);
            Ctl<QComboBox>(*form, "CmbWtsRightQc")->setCurrentIndex(1);
            form->RunSelectHandler(Ctl<QComboBox>(*form, "CmbWtsRightQc"));
            Ctl<QLineEdit>(*form, "EdtWtsJeXx")->setText(amount);
            // Entrustment mark 5 is the 其他 box, which the record writes together with EdtQt as
            // "其他-代发-工资".
            if (!Ctl<QCheckBox>(*form, "ChbWTS", 5)->isChecked()) Ctl<QCheckBox>(*form, "ChbWTS", 5)->click();
            Ctl<QLineEdit>(*form, "EdtQt")->setText(Q("代发-工资"));
            break;
        default:
            Ctl<QLineEdit>(*form, "EdtSSTDate")->setText(Q("2024-03-05"));
            Ctl<QLineEdit>(*form, "edtSSTNo")->setText(number);
            Ctl<QComboBox>(*form, "CmbSSTRightQC")->setCurrentIndex(1);
            form->RunSelectHandler(Ctl<QComboBox>(*form, "CmbSSTRightQC"));
            Ctl<QLineEdit>(*form, "EdtSSTJEXx")->setText(amount);
            // Real-time mark 3 is recorded as 汇兑功能. Clicking it also ticks its stub twin 8, as
            // MarkGroupsAndUserOnlyOptionSaving checks.
            if (!Ctl<QCheckBox>(*form, "ChbSST", 3)->isChecked()) Ctl<QCheckBox>(*form, "ChbSST", 3)->click();
            break;
        }
    }
};

// Prints one form on each page and compares its whole record line, its PDF and the number that
// follows.
TEST_F(TransferRoadTest, EachPagePrintsOneFormRecordsItExactlyAndStepsTheNumber) {
    const std::string expected[] = {
        // wire: remitter = own unit 0 (with its place), payee = unit 1
        (",\"2024-03-05\",\"普通电汇类模版\",普通,普通电汇类,,\"N0099\",\"1,234.50\",\"人民币\",\"货款\",\"甲公司\","
         "\"6222020001\",\"北京市|北京市|海淀区|工行海淀支行\",\"北京贸易公司\",\"1001\","
         "\"河北省|石家庄|长安区|工行北京分行\",,\"\",\"\""),
        (",\"2024-03-05\",\"业务委托书类模版\",\"其他-代发-工资\",业务委托书类,,\"N0099\",\"1,234.50\",\"人民币\",\"\","
         "\"甲公司\",\"6222020001\",\"北京市|北京市|海淀区|工行海淀支行\",\"北京贸易公司\",\"1001\","
         "\"河北省|石家庄|长安区|工行北京分行\",,\"\",\"\",\"不选\",\"\""),
        (",\"2024-03-05\",\"实时通类模版\",汇兑功能,实时通类,,\"N0099\",\"1,234.50\",\"人民币\",\"\",\"甲公司\","
         "\"6222020001\",\"工行海淀支行\",\"北京贸易公司\",\"1001\",\"工行北京分行\",,\"\",\"\","
         // the stub as printed: its own date (today's, not the form's), payee, amount, purpose
         "\"" +
         QDate::currentDate().toString(Q("yyyy-MM-dd")).toStdString() + "\",\"北京贸易公司\",\"1,234.50\",\"\""),
    };
    int i = 0;
    for (const PageCase& p : kPages) {
        SCOPED_TRACE(p.templ);
        const QString name = Q(p.templ);
        GoTo(p.page);
        // The page's template combo must already show the installed template, or the print would
        // use another one.
        ASSERT_EQ(form->PageTemplateCombo(p.page)->currentText(), name);
        Fill(p.page, Q("N0099"), Q("1,234.50"));
        PrintButton(p.page)->click();
        // Direct printing writes the PDF as template name, underscore, number.
        const QString file = name + Q("_N0099.pdf");
        ASSERT_TRUE(Pdfs().contains(file))
            << msgs.Texts().join(Q("|")).toStdString() << Pdfs().join(Q("|")).toStdString();
        const qmtest::RawPdf pdf = qmtest::ReadRawPdf(Dir() + Q("pdf/") + file);
        EXPECT_EQ(pdf.pages, 1);
        EXPECT_NEAR(pdf.width, qmtest::Points(2970), 1.0); // A4 landscape, as the template says
        EXPECT_NEAR(pdf.height, qmtest::Points(2100), 1.0);

        const QByteArray bytes = RecordBytes(name);
        ASSERT_TRUE(bytes.endsWith("\r\n"));
        EXPECT_EQ(bytes.count("\r\n"), 1);
        // The record is stored in GBK as exactly one line ending in CRLF. The two ending bytes are
        // cut off before decoding.
        const QString line = qm::FromGbk(bytes.left(bytes.size() - 2));
        // Print date and time first, then the fields as written.
        const int afterTime = line.indexOf(QLatin1Char(','), line.indexOf(QLatin1Char(',')) + 1);
        EXPECT_EQ(line.mid(afterTime), Q(expected[i].c_str())) << line.toStdString();
        // The number's digits step up while keeping their width, N0099 becoming N0100, both in the
        // field and in the stored settings.
        EXPECT_EQ(Number(p.page)->text(), Q("N0100"));
        EXPECT_EQ(StoredNumber(name), Q("N0100"));
        ++i;
    }
    EXPECT_TRUE(msgs.Empty()) << msgs.Texts().join(Q("|")).toStdString();
}

// Saves three rows per page to the batch file, runs them through the data window and checks the
// printed pages, the records and the cleanup.
TEST_F(TransferRoadTest, ThreeRowBatchOfEachPagePrintsThreePagesAndEmptiesTheFile) {
    for (const PageCase& p : kPages) {
        SCOPED_TRACE(p.templ);
        const QString name = Q(p.templ);
        GoTo(p.page);
        // The page's batch button saves the current form as a row. During a run its caption is
        // "结束批打(&E)", and afterwards it is back to "批打保存(&S)".
        QPushButton* save = form->BatchButton(p.page);
        const QStringList amounts = {Q("10.00"), Q("20.00"), Q("30.00")};
        for (const QString& a : amounts) {
            Fill(p.page, Q("B10"), a);
            save->click();
        }
        // The batch file named after the template must now hold one row per click.
        const QString tsk = qm::TskFileName(name);
        QList<QStringList> rows;
        ASSERT_TRUE(qm::LoadTskRows(tsk, rows));
        ASSERT_EQ(rows.size(), 3);
        // Another form on the page; row 1 replaces it when the run starts.
        Fill(p.page, Q("B10"), Q("99.00"));
        // Stands in for the data window's modal run. It ticks automatic continuation and starts
        // the run, so the page is loaded with row 1.
        data->ShowModalHook = [&](TFrmData& d) {
            d.ChbAutoContinue->setChecked(true);
            d.BtnTskStartClick();
            return 0;
        };
        form->BtnLookTskClick();
        ASSERT_TRUE(form->PrintRoad.Batch().Active()) << msgs.Texts().join(Q("|")).toStdString();
        EXPECT_FALSE(msgs.Texts().contains(Q("当前票据暂时不能批量打印")));
        EXPECT_EQ(save->text(), Q("结束批打(&E)"));
        // A yes is queued for the next question that the print asks during the run.
        msgs.AnswerYes();
        PrintButton(p.page)->click();
        // The whole run goes into one PDF named after the first row's number, one page per row.
        EXPECT_EQ(qmtest::ReadRawPdf(Dir() + Q("pdf/") + name + Q("_B10.pdf")).pages, 3)
            << Pdfs().join(Q("|")).toStdString() << msgs.Texts().join(Q("|")).toStdString();
        const QStringList records = Records(name);
        ASSERT_EQ(records.size(), 3);
        for (int r = 0; r < 3; ++r) {
            const QStringList f = qm::CommaTextSplit(records[r]);
            // Rows print as B10, B11 and B12 with their own amounts and the payee picked in Fill.
            // The page's number then ends at B13.
            EXPECT_EQ(f[7], QStringLiteral("B1%1").arg(r));
            EXPECT_EQ(f[8], amounts[r]);
            EXPECT_EQ(f[14], Q("北京贸易公司"));
        }
        // The entrustment's batch rows brought their "其他-..." type back.
        if (p.page == TForm1::pgWts) {
            EXPECT_EQ(qm::CommaTextSplit(records[2])[4], Q("其他-代发-工资"));
        }
        EXPECT_FALSE(QFile::exists(tsk));
        EXPECT_FALSE(form->PrintRoad.Batch().Active());
        EXPECT_EQ(save->text(), Q("批打保存(&S)"));
        EXPECT_EQ(Number(p.page)->text(), Q("B13"));
    }
}

// A failing print must write no record, keep the number, store none and show an error. A page with
// no mark must be refused with its own warning.
TEST_F(TransferRoadTest, FailedJobOrMissingMarkChangesNothing) {
    for (const PageCase& p : kPages) {
        SCOPED_TRACE(p.templ);
        GoTo(p.page);
        Fill(p.page, Q("F01"), Q("5.00"));
        // A file named "plain" is written below, so "plain/x.pdf" cannot be created and the print
        // job fails.
        qm::SetPdfOutputPath(Dir() + Q("plain/x.pdf"));
        dir.write("plain", "x");
        msgs.Clear();
        // Press is called directly so that its outcome is not lost in a button click.
        form->PrintRoad.Press(*form->PrintPageOf(p.page));
        EXPECT_TRUE(RecordBytes(Q(p.templ)).isEmpty());
        EXPECT_EQ(Number(p.page)->text(), Q("F01"));
        EXPECT_TRUE(StoredNumber(Q(p.templ)).isEmpty());
        ASSERT_FALSE(msgs.Empty());
        EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Error);
        // The output folder is set back, so the next page's failure comes only from the redirected
        // path.
        qm::SetPdfOutputPath(Dir() + Q("pdf/"));
    }

    // No mark of the page's group: its warning, nothing printed or recorded.
    const struct {
        int page;
        const char* warning;
    } marks[] = {{TForm1::pgDh, "没有选择汇款方式！"},
                 {TForm1::pgWts, "没有选择业务类型"},
                 {TForm1::pgSST, "没有选择业务功能！"}};
    for (const auto& m : marks) {
        GoTo(m.page);
        // MarkBox gives null for a prefix and number the page lacks, so every box of all three
        // groups can be cleared without checking which exist.
        for (int n = 1; n <= 10; ++n) {
            for (const char* prefix : {"ChbDH", "ChbWTS", "ChbSST"})
                if (QCheckBox* box = form->MarkBox(Q(prefix), n)) box->setChecked(false);
        }
        msgs.Clear();
        // Refused, with the page's own warning as the only message and shown as a warning.
        EXPECT_EQ(form->PrintRoad.Press(*form->PrintPageOf(m.page)), qm::PrintDispatch::Outcome::Refused);
        EXPECT_EQ(msgs.Texts(), QStringList{Q(m.warning)});
        EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Warning);
    }
    // Neither loop may leave a PDF.
    EXPECT_TRUE(Pdfs().isEmpty());
}

// Checks that a pick in any party combo keeps the exact unit chosen and fills its account, bank,
// place and bank number.
TEST_F(TransferRoadTest, PartyPicksKeepTheChosenUnitAndFillPlaceAndBankNumber) {
    GoTo(TForm1::pgDh);
    // With this box on, a pick also puts the unit's fifth column (103 or 102100099996 here) into
    // CmbDhInfo.
    Ctl<QCheckBox>(*form, "ChbPtdhHhtoFjxx")->setChecked(true);
    // The second "甲公司" chosen in the account list: its own account, bank and place.
    Ctl<QComboBox>(*form, "CmbDhSkrZh")->setCurrentIndex(2);
    // Account 7777 belongs to the second "甲公司". The name combo must follow to index 2 rather than
    // to the first unit of that name at index 0.
    emit Ctl<QComboBox>(*form, "CmbDhSkrZh")->activated(2);
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbDhSkrQc")->currentIndex(), 2);
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbDhSkrYh")->currentText(), Q("农行上海分行"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtPtDhSkrSs")->text(), Q("上海市"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtPtDhSkrQx")->text(), Q("浦东"));
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbDhInfo")->currentText(), Q("103"));
    // Picking the first "甲公司" by name brings back its own account, city and bank number.
    Ctl<QComboBox>(*form, "CmbDhSkrQc")->setCurrentIndex(0);
    emit Ctl<QComboBox>(*form, "CmbDhSkrQc")->activated(0);
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbDhSkrZh")->currentText(), Q("6222020001"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtPtDhSkrDs")->text(), Q("北京市"));
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbDhInfo")->currentText(), Q("102100099996"));
    // A name of no unit empties the siblings, the place and the extra information.
    Ctl<QComboBox>(*form, "CmbDhSkrQc")->setEditText(Q("乙公司"));
    form->RunSelectHandler(Ctl<QComboBox>(*form, "CmbDhSkrQc"));
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbDhSkrZh")->currentText(), QString());
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbDhSkrYh")->currentIndex(), -1);
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtPtDhSkrSs")->text(), QString());
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbDhInfo")->currentText(), QString());

    // The real-time payee's pick goes to the stub; a payer of no unit leaves no selection.
    GoTo(TForm1::pgSST);
    Ctl<QComboBox>(*form, "CmbSSTRightQC")->setCurrentIndex(1);
    // The real-time payee pick is copied to the stub payee, and so is text typed by hand, without
    // the select handler.
    emit Ctl<QComboBox>(*form, "CmbSSTRightQC")->activated(1);
    EXPECT_EQ(Ctl<QLineEdit>(*form, "LeSSTCgSKR")->text(), Q("北京贸易公司"));
    Ctl<QComboBox>(*form, "CmbSSTRightQC")->setEditText(Q("丙公司"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "LeSSTCgSKR")->text(), Q("丙公司"));
    Ctl<QComboBox>(*form, "CmbSSTFKRQC")->setEditText(Q("丁公司"));
    // A payer name that matches no unit leaves the account combo with no selection and the bank
    // name empty.
    form->RunSelectHandler(Ctl<QComboBox>(*form, "CmbSSTFKRQC"));
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbSSTFKRZH")->currentIndex(), -1);
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbSSTFKHMC")->currentText(), QString());
}

// Checks how the mark boxes of a group act on each other and when the template options are
// written.
TEST_F(TransferRoadTest, MarkGroupsAndUserOnlyOptionSaving) {
    GoTo(TForm1::pgDh);
    Ctl<QCheckBox>(*form, "ChbDH", 1)->click();
    // Wire marks 1 and 2 exclude each other: clicking 2 unchecks 1, and the checked caption is
    // then 加急.
    Ctl<QCheckBox>(*form, "ChbDH", 2)->click();
    EXPECT_FALSE(Ctl<QCheckBox>(*form, "ChbDH", 1)->isChecked());
    EXPECT_EQ(form->GetCheckedMarkCaption(Q("ChbDH"), 2), Q("加急"));
    Ctl<QCheckBox>(*form, "ChbDH", 1)->setChecked(true);
    // Clicking the checked box 2 unchecks it and leaves mark 1 as set. Only checking a box clears
    // the others.
    Ctl<QCheckBox>(*form, "ChbDH", 2)->click(); // unchecking leaves the other as it is
    EXPECT_TRUE(Ctl<QCheckBox>(*form, "ChbDH", 1)->isChecked());

    GoTo(TForm1::pgSST);
    // Real-time mark 3 also ticks its stub twin 8 and nothing else.
    Ctl<QCheckBox>(*form, "ChbSST", 3)->click();
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(Ctl<QCheckBox>(*form, "ChbSST", static_cast<size_t>(n))->isChecked(), n == 3 || n == 8) << n;
    // Unchecking the twin 8 takes mark 3 with it.
    Ctl<QCheckBox>(*form, "ChbSST", 8)->click();
    EXPECT_FALSE(Ctl<QCheckBox>(*form, "ChbSST", 3)->isChecked());

    // Loading a template writes nothing; a user's click writes the option at once.
    const QString ini = qm::TemplateIniPath(Q("普通电汇类模版"));
    GoTo(TForm1::pgDh);
    // The MD5 of the template's ini file, or an empty value when it cannot be opened, so both
    // loads can be compared byte for byte.
    auto digest = [&] {
        QFile f(ini);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5)
                                           : QByteArray();
    };
    // Loading the same template twice must leave the file unchanged, so neither load writes
    // options back.
    editor->ShowPageTemplates(Q("普通电汇类模版"), 4);
    const QByteArray loaded = digest();
    editor->ShowPageTemplates(Q("普通电汇类模版"), 4);
    EXPECT_EQ(digest(), loaded);
    const bool was = Ctl<QCheckBox>(*form, "ChbPtDhFgPrnYH")->isChecked();
    Ctl<QCheckBox>(*form, "ChbPtDhFgPrnYH")->click();
    // The default is the old state, so a key that was never written fails the check instead of
    // passing.
    EXPECT_EQ(qm::IniFile(ini).ReadBool(qm::OptionSection, Q("分割打印银行"), was), !was);
}

// Checks that typing a real-time amount fills the amount in words and the stub amount.
TEST_F(TransferRoadTest, RealTimeAmountFillsWordsAndStub) {
    GoTo(TForm1::pgSST);
    const struct {
        const char* typed;
        const char* words;
        const char* stub;
    } cases[] = {{"1234.5", "壹仟贰佰叁拾肆元伍角整", "1,234.50"},
                 {"", "", ""},
                 {"abc", "", "abc"},
                 {"¥5", "", "¥5"},
                 {"1e5", "", "1e5"}};
    for (const auto& c : cases) {
        Ctl<QLineEdit>(*form, "EdtSSTJEXx")->setText(Q(c.typed));
        EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtSSTJEDx")->text(), Q(c.words)) << c.typed;
        EXPECT_EQ(Ctl<QLineEdit>(*form, "LeSSTCgJE")->text(), Q(c.stub)) << c.typed;
    }
    // The usage is copied to the stub purpose as it is typed.
    Ctl<QComboBox>(*form, "CmbSSTUsage")->setEditText(Q("差旅"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "LeSSTCgUsage")->text(), Q("差旅"));
}

// "+" in the real-time amount: the calculator adds the column and hands the total back.
TEST_F(TransferRoadTest, PlusOpensTheCalculatorWhoseTotalGoesIntoTheAmount) {
    GoTo(TForm1::pgSST);
    form->show();
    Ctl<QLineEdit>(*form, "EdtSSTJEXx")->setText(Q("12"));
    Ctl<QLineEdit>(*form, "EdtSSTJEXx")->setFocus();
    bool seen = false;
    // sendEvent blocks while the calculator runs modally. This zero timer fires inside its event
    // loop and types 100 + 200.5 - 50 = 250.5, shown as "250.50".
    QTimer::singleShot(0, [&] {
        auto* calc = qobject_cast<TFrmCalc*>(QApplication::activeModalWidget());
        ASSERT_NE(calc, nullptr);
        seen = true;
        for (const char* amount : {"100", "200.5", "-50"}) {
            calc->TypeText(Q(amount));
            calc->EnterKey();
        }
        EXPECT_EQ(calc->TotalText(), Q("250.50"));
        calc->BtnSum->click();
    });
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, Q("+"));
    QApplication::sendEvent(Ctl<QLineEdit>(*form, "EdtSSTJEXx"), &plus);
    EXPECT_TRUE(seen);
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtSSTJEXx")->text(), Q("250.50")); // the "+" never stays
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtSSTJEDx")->text(), Q("贰佰伍拾元伍角整"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "LeSSTCgJE")->text(), Q("250.50"));
    // Focus goes back to the amount field once the calculator closes.
    EXPECT_EQ(form->focusWidget(), Ctl<QLineEdit>(*form, "EdtSSTJEXx"));

    // Cancelled: the amount stays.
    QTimer::singleShot(0, [&] { QApplication::activeModalWidget()->close(); });
    QApplication::sendEvent(Ctl<QLineEdit>(*form, "EdtSSTJEXx"), &plus);
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtSSTJEXx")->text(), Q("250.50"));
}

} // namespace

namespace {

// Without direct printing the print button shows the preview of the page's own form.
TEST_F(TransferRoadTest, WithoutDirectPrintingThePreviewShowsThePageAndPrintsIt) {
    // Direct printing off, so the print button opens the preview. The timer fires while it is up,
    // checks that it shows the real-time page and prints from there.
    IsDirectPrint = false;
    GoTo(TForm1::pgSST);
    Fill(TForm1::pgSST, Q("P01"), Q("7.00"));
    bool shown = false;
    QTimer::singleShot(0, form.get(), [&] {
        ASSERT_NE(form->FrmPreview, nullptr);
        shown = form->FrmPreview->isVisible();
        EXPECT_EQ(form->PreviewPage(), form->PrintPageOf(TForm1::pgSST));
        form->FrmPreview->BtnPrint->click();
    });
    Ctl<QPushButton>(*form, "BtnSSTPrint")->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Pdfs(), QStringList{Q("实时通类模版_P01.pdf")}) << msgs.Texts().join(Q("|")).toStdString();
    EXPECT_EQ(Records(Q("实时通类模版")).size(), 1);
    // A print from the preview counts like a direct one: one PDF, one record, and P01 stepped to
    // P02.
    EXPECT_EQ(Ctl<QLineEdit>(*form, "edtSSTNo")->text(), Q("P02"));
}

} // namespace

namespace {

// A printed record re-printed: the entrustment and real-time pages get their marks back ("其他-代发-工资"
// split at the first "-"), so the form prints again as it was. (A wire re-print keeps the page's way.)
TEST_F(TransferRoadTest, ReprintOfARecordPutsTheMarksBackAndPrintsAgain) {
    // Prints once, clears all marks and the other text, re-applies the record, and prints again.
    for (const qm::MainPageIndex page : {TForm1::pgWts, TForm1::pgSST}) {
        SCOPED_TRACE(page);
        GoTo(page);
        Fill(page, Q("R01"), Q("8.00"));
        PrintButton(page)->click();
        const QString name = form->PageTemplateName(page);
        ASSERT_EQ(Records(name).size(), 1) << msgs.Texts().join(Q("|")).toStdString();
        // Every mark and the other text are cleared, so only the re-print can bring them back.
        for (int n = 1; n <= 10; ++n)
            for (const char* prefix : {"ChbDH", "ChbWTS", "ChbSST"})
                if (QCheckBox* box = form->MarkBox(Q(prefix), n)) box->setChecked(false);
        Ctl<QLineEdit>(*form, "EdtQt")->clear();

        qm::DataTable t;
        // The page's printed records are loaded into a table, and the form for the chosen record
        // is rebuilt from it.
        t.Load(Records(name), qm::RecordHeaderBill, 21);
        form->ApplyReprint(qm::ReprintForm(*form->MainPageAt(page)->Kind().Records, page, t, 1));
        if (page == TForm1::pgWts) {
            EXPECT_TRUE(Ctl<QCheckBox>(*form, "ChbWTS", 5)->isChecked());
            EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtQt")->text(), Q("代发-工资"));
        } else {
            EXPECT_TRUE(Ctl<QCheckBox>(*form, "ChbSST", 3)->isChecked() &&
                        Ctl<QCheckBox>(*form, "ChbSST", 8)->isChecked());
        }
        msgs.Clear();
        PrintButton(page)->click();
        EXPECT_TRUE(msgs.Empty()) << msgs.Texts().join(Q("|")).toStdString();
        const QStringList records = Records(name);
        ASSERT_EQ(records.size(), 2);
        // The re-printed record must carry the same business type in field 4 and the same payee in
        // field 14 as the first print.
        EXPECT_EQ(qm::CommaTextSplit(records[1])[4], qm::CommaTextSplit(records[0])[4]);
        EXPECT_EQ(qm::CommaTextSplit(records[1])[14], Q("北京贸易公司"));
    }
}

} // namespace

} // namespace transfer_print_road_test
