// Batch runs through the real main window and data window on every page that has one: each printed
// form and its record carry their own row's payee, amount, purpose, extra information and stub
// text, whether the rows go one per press or all in one job, and new texts reach their lists.
#include "tests/common/Controls.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include "mainwindow/BatchFiles.h"
#include "platform/CommaText.h"
#include "print/RecordingCanvas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

using namespace qmtest;

// One batch row as the clerk typed it; Stub is what the form's stub shows as payee ("" where the
// form has no stub payee).
struct Row {
    QString payee, account, bank, amount, usage, info, stub;
};

// The rows of the clerk's run: row 2 brings a payee, a purpose and an extra information that are
// in no list yet, row 3 the same payee again (loaded before row 2 is recorded) with texts that
// are, row 4 a known unit whose stub shows its short name.
const QString kNewPayee = Q("宁波北仑港务物流有限公司");
const Row kRows[] = {
    {Q("甲公司"), Q("1001"), Q("工行"), Q("11.11"), Q("货款"), Q(""), Q("甲")},
    {kNewPayee, Q("3901120009000123456"), Q("中国工商银行宁波北仑支行"), Q("22.22"), Q("新用途甲"), Q("新附加甲"),
     Q("")},
    {kNewPayee, Q("3901120009000123456"), Q("中国工商银行宁波北仑支行"), Q("33.33"), Q("运费"), Q("财务部"), Q("")},
    {Q("乙公司"), Q("2001"), Q("农行"), Q("44.44"), Q("运费"), Q(""), Q("乙")},
};
constexpr int kRowCount = int(std::size(kRows));

struct PageCase {
    int page;
    int category;
    const char* templ;
    bool stubPayee;   // the form prints a stub payee (short name)
    bool mergesTexts; // the record writer adds new purposes and extra information to the lists
};

const PageCase kPages[] = {
    {TForm1::pgChk, 0, "支票类模版", true, true},     {TForm1::pgJzd, 3, "进账单类模版", false, true},
    {TForm1::pgDh, 4, "普通电汇类模版", false, true}, {TForm1::pgWts, 5, "业务委托书类模版", false, true},
    {TForm1::pgSST, 8, "实时通类模版", true, false},
};

// The batch file's fields of a row in the page's layout.
QStringList Fields(int page, const Row& r) {
    switch (page) {
    case TForm1::pgChk: return {Q("2026-12-13"), r.payee, r.account, r.bank, r.amount, r.usage, QString(), r.info};
    case TForm1::pgJzd:
        return {r.payee, r.account, r.bank, r.amount, Q("转账支票"), Q("1"), r.usage, r.info, QString()};
    case TForm1::pgDh:
        return {r.payee,  r.account, Q("浙江省"), Q("宁波市"), Q("北仑区"), r.bank,
                r.amount, QString(), r.usage,     r.info,      Q("普通")};
    case TForm1::pgWts:
        return {r.payee,   r.account, Q("浙江省"), Q("宁波市"), Q("北仑区"), r.bank,   r.amount,
                QString(), QString(), r.usage,     r.info,      Q("电汇"),   Q("普通")};
    default:
        return {r.payee, r.account, r.bank, r.amount, r.usage, QString(), r.info, Q("汇兑功能"), r.stub, QString()};
    }
}

QStringList Items(const QComboBox* c) {
    QStringList s;
    for (int i = 0; i < c->count(); ++i) s.append(c->itemText(i));
    return s;
}

class BatchRowsTest : public MainWindowFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // The wire, entrustment and real-time templates beside the fixture's, and the lists with the
        // texts of row 3 (row 2's are new).
        qm::SetProgramDirForTesting(Dir());
        qm::EnsureDir(qm::TemplateDir());
        for (const PageCase& p : kPages) {
            if (p.category != 4 && p.category != 5 && p.category != 8) continue;
            TemplateModel m = BuiltIn(p.category, Q(p.templ));
            m.Print.PrinterName = qm::kPdfPrinterName;
            m.Print.PaperSize = 0;
            m.Print.FeedDirection = 1;
            QString error;
            ASSERT_TRUE(qm::SaveTemplate(m, m.Name, false, &error)) << error.toStdString();
        }
        ASSERT_TRUE(qm::WriteGbkLines(Dir() + Q("用途数据.txt"), {Q("\"货款\""), Q("\"运费\"")}));
        ASSERT_TRUE(qm::WriteGbkLines(Dir() + Q("附加信息数据.txt"), {Q("\"财务部\"")}));
        MainWindowFixture::SetUp();
    }

    QComboBox* UsageCombo(int page) const {
        switch (page) {
        case TForm1::pgChk: return Ctl<QComboBox>(*form, "CmbChkUsage");
        case TForm1::pgJzd: return Ctl<QComboBox>(*form, "CmbJzdUsage");
        case TForm1::pgDh: return Ctl<QComboBox>(*form, "CmbDhUsage");
        case TForm1::pgWts: return Ctl<QComboBox>(*form, "CmbWtsUsage");
        default: return Ctl<QComboBox>(*form, "CmbSSTUsage");
        }
    }
    QComboBox* InfoCombo(int page) const {
        switch (page) {
        case TForm1::pgChk: return Ctl<QComboBox>(*form, "CmbChkInfo");
        case TForm1::pgJzd: return Ctl<QComboBox>(*form, "CmbJzdInfo");
        case TForm1::pgDh: return Ctl<QComboBox>(*form, "CmbDhInfo");
        case TForm1::pgWts: return Ctl<QComboBox>(*form, "CmbWtsInfo");
        default: return Ctl<QComboBox>(*form, "CmbSSTMoreInfo");
        }
    }
    QPushButton* PrintButton(int page) const {
        switch (page) {
        case TForm1::pgChk: return Ctl<QPushButton>(*form, "BtnChkPrn");
        case TForm1::pgJzd: return Ctl<QPushButton>(*form, "BtnJzdPrn");
        case TForm1::pgDh: return Ctl<QPushButton>(*form, "BtnPtdhPrn");
        case TForm1::pgWts: return Ctl<QPushButton>(*form, "BtnWtsPrn");
        default: return Ctl<QPushButton>(*form, "BtnSSTPrint");
        }
    }
    // What the print button would put on paper now: the page drawn as the print road draws it.
    QStringList Drawn(int page) {
        qm::RecordingCanvas c(600, 600);
        switch (page) {
        case TForm1::pgChk: form->PrintPageOf(TForm1::pgChk)->Draw(c, true); break;
        case TForm1::pgJzd: form->PrintPageOf(TForm1::pgJzd)->Draw(c, true); break;
        case TForm1::pgDh: form->PrintPageOf(TForm1::pgDh)->Draw(c, true); break;
        case TForm1::pgWts: form->PrintPageOf(TForm1::pgWts)->Draw(c, true); break;
        default: form->PrintPageOf(TForm1::pgSST)->Draw(c, true); break;
        }
        QStringList texts;
        for (const auto& op : c.Texts()) texts.append(op.text);
        return texts;
    }
    // Every text of the row on the form, and no purpose or extra information of another row.
    static void ExpectOwnTexts(const QStringList& drawn, const PageCase& p, int row) {
        SCOPED_TRACE(row + 1);
        const Row& r = kRows[row];
        const QString all = drawn.join(QLatin1Char('|'));
        EXPECT_TRUE(drawn.join(QString()).contains(r.payee)) << all.toStdString(); // a long name may wrap
        EXPECT_TRUE(all.contains(r.usage)) << all.toStdString();
        if (!r.info.isEmpty()) {
            EXPECT_TRUE(drawn.contains(r.info)) << all.toStdString();
        }
        if (p.stubPayee && !r.stub.isEmpty()) {
            EXPECT_TRUE(drawn.contains(r.stub)) << all.toStdString();
        }
        for (int other = 0; other < kRowCount; ++other) {
            if (kRows[other].usage == r.usage) continue;
            EXPECT_FALSE(drawn.contains(kRows[other].usage)) << all.toStdString();
            if (!kRows[other].info.isEmpty()) {
                EXPECT_FALSE(drawn.contains(kRows[other].info)) << all.toStdString();
            }
        }
    }
};

} // namespace

TEST_P(BatchRowsTest, EveryFormAndRecordCarriesItsOwnRow) {
    const bool oneJob = GetParam();
    for (const PageCase& p : kPages) {
        SCOPED_TRACE(p.templ);
        const QString name = Q(p.templ);
        GoTo(p.page);
        ASSERT_EQ(form->PageTemplateCombo(p.page)->currentText(), name);
        QList<QStringList> rows;
        for (const Row& r : kRows) rows.append(Fields(p.page, r));
        ASSERT_TRUE(qm::SaveTskRows(qm::TskFileName(name), rows));

        data->ShowModalHook = [&](TFrmData& d) {
            d.ChbAutoContinue->setChecked(oneJob);
            d.BtnTskStartClick();
            return 0;
        };
        form->BtnLookTskClick();
        ASSERT_TRUE(form->PrintRoad.Batch().Active()) << msgs.Texts().join(Q("|")).toStdString();

        // What each form puts on paper: the first before the press, the others as the run loads them
        // (between the forms of one job, or before each further press).
        QList<QStringList> drawn{Drawn(p.page)};
        form->PrintRoad.ProcessEvents = [&] { drawn.append(Drawn(p.page)); };
        msgs.AnswerYes(); // delete the printed rows at the end
        if (oneJob) {
            PrintButton(p.page)->click();
        } else {
            for (int press = 0; press < kRowCount; ++press) {
                if (press > 0) drawn.append(Drawn(p.page));
                PrintButton(p.page)->click();
            }
        }
        form->PrintRoad.ProcessEvents = nullptr;
        EXPECT_FALSE(form->PrintRoad.Batch().Active());
        ASSERT_EQ(drawn.size(), kRowCount);
        for (int i = 0; i < kRowCount; ++i) ExpectOwnTexts(drawn[i], p, i);

        const QStringList records = Records(name);
        ASSERT_EQ(records.size(), kRowCount) << msgs.Texts().join(Q("|")).toStdString();
        for (int i = 0; i < kRowCount; ++i) {
            SCOPED_TRACE(i + 1);
            const QStringList f = qm::CommaTextSplit(records[i]);
            EXPECT_EQ(f.value(8).toStdString(), kRows[i].amount.toStdString());
            EXPECT_EQ(f.value(10).toStdString(), kRows[i].usage.toStdString());
            EXPECT_EQ(f.value(14).toStdString(), kRows[i].payee.toStdString());
            EXPECT_EQ(f.value(15).toStdString(), kRows[i].account.toStdString());
            EXPECT_EQ(f.value(18).toStdString(), kRows[i].info.toStdString());
        }
        // After the run the page holds nothing of any row: a run that ends by itself leaves the
        // page as a stopped one does.
        EXPECT_EQ(UsageCombo(p.page)->currentText().toStdString(), "");
        EXPECT_EQ(InfoCombo(p.page)->currentText().toStdString(), "");
        if (p.mergesTexts) {
            EXPECT_TRUE(UsageList.contains(Q("新用途甲")) || UsageList.contains(QuoteField(Q("新用途甲"))));
            EXPECT_TRUE(MoreInfoList.contains(Q("新附加甲")) || MoreInfoList.contains(QuoteField(Q("新附加甲"))));
            EXPECT_TRUE(Items(UsageCombo(p.page)).contains(Q("新用途甲")));
            EXPECT_TRUE(Items(InfoCombo(p.page)).contains(Q("新附加甲")));
        }
    }
    EXPECT_EQ(msgs.Texts().count(Q("\r\n\r\n是否将已经打印过的批打数据删除？")), 5)
        << msgs.Texts().join(Q("|")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(PressOrJob, BatchRowsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OneJob" : "OnePerPress"; });

namespace {

// The tabs the data window shows, by caption: visible, and given room on the tab bar.
QStringList VisibleTabs(const TFrmData& d) {
    QStringList tabs;
    const QTabBar* bar = d.PageCData->tabBar();
    for (int i = 0; i < d.PageCData->count(); ++i)
        if (d.PageCData->isTabVisible(i) && bar->tabRect(i).width() > 0) tabs.append(d.PageCData->tabText(i));
    return tabs;
}

} // namespace

TEST_F(BatchRowsTest, EveryShowingOfTheDataWindowHasTheTabsOfItsKind) {
    BillRecord r;
    r.PayeeName = Q("甲公司");
    r.Amount = Q("1.00");
    ASSERT_TRUE(AppendPrintRecord(Q("支票类模版"), BillRecordLine(r, QDateTime::currentDateTime())));
    GoTo(TForm1::pgChk);

    const QString manage = Q("数据管理"), make = Q("自动生成"), batch = Q("批量打印"), summary = Q("汇总联查");
    struct View {
        const char* name;
        void (TForm1::*open)();
        QStringList tabs;
    };
    const std::vector<View> views = {
        {"records", &TForm1::BtnLookLogClick, {manage, make}},
        {"summary", &TForm1::BtnAllQueryClick, {manage, summary}},
        {"batch", &TForm1::BtnLookTskClick, {manage, batch}},
        {"units", &TForm1::BtnLookKhdwClick, {manage}},
    };
    // Every order of opening the four views, each closed from its "数据管理" tab or from the tab it
    // opened on.
    std::vector<int> order = {0, 1, 2, 3};
    do {
        for (const bool fromDataTab : {true, false}) {
            for (const int v : order) {
                SCOPED_TRACE(std::string(views[v].name) + (fromDataTab ? " closed from 数据管理" : ""));
                bool shown = false;
                data->ShowModalHook = [&](TFrmData& d) {
                    shown = true;
                    d.show();
                    EXPECT_EQ(VisibleTabs(d).join(Q(",")).toStdString(), views[v].tabs.join(Q(",")).toStdString());
                    if (fromDataTab) d.PageCData->setCurrentWidget(d.TabSData);
                    d.hide();
                    return 0;
                };
                (form.get()->*views[v].open)();
                EXPECT_TRUE(shown) << msgs.Texts().join(Q("|")).toStdString();
            }
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(BatchRowsTest, AWireWithoutPlaceRecordsTheBankAlone) {
    GoTo(TForm1::pgDh);
    Ctl<QLineEdit>(*form, "EdtDhDate")->setText(Q("2026-12-13"));
    Ctl<QLineEdit>(*form, "edtDHNo")->setText(Q("W01"));
    Ctl<QComboBox>(*form, "CmbDhSkrQc")->setEditText(Q("宁波北仑港务物流有限公司"));
    Ctl<QComboBox>(*form, "CmbDhSkrZh")->setEditText(Q("3901120009000123456"));
    for (QLineEdit* e : {Ctl<QLineEdit>(*form, "EdtPtDhSkrSs"), Ctl<QLineEdit>(*form, "EdtPtDhSkrDs"),
                         Ctl<QLineEdit>(*form, "EdtPtDhSkrQx")})
        e->clear();
    Ctl<QComboBox>(*form, "CmbDhSkrYh")->setEditText(Q("中国建设银行宁波北仑支行"));
    Ctl<QLineEdit>(*form, "EdtDhXxJe")->setText(Q("11.11"));
    if (!Ctl<QCheckBox>(*form, "ChbDH", 1)->isChecked()) Ctl<QCheckBox>(*form, "ChbDH", 1)->click();
    Ctl<QPushButton>(*form, "BtnPtdhPrn")->click();
    const QStringList records = Records(Q("普通电汇类模版"));
    ASSERT_EQ(records.size(), 1) << msgs.Texts().join(Q("|")).toStdString();
    const QStringList f = qm::CommaTextSplit(records[0]);
    EXPECT_EQ(f.value(16).toStdString(), "中国建设银行宁波北仑支行");
    EXPECT_EQ(f.value(13).toStdString(), "北京市|北京市|海淀区|工行"); // the own unit's place stays
}
