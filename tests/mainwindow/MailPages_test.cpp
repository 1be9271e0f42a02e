// The envelope and waybill pages through the real main window, template editor and data window,
// printing to the built-in PDF printer with direct printing on; and the main window's defects that
// touch the print road (pending bill numbers, closing during a batch, generated slip batches).
#include "mainwindow/Unit1.h"
#include "tests/common/Controls.h"
#include "tests/mainwindow/PageOf.h"

#include "data/FrmData.h"
#include "mainwindow/BatchFiles.h"
#include "mainwindow/MailForms.h"
#include "mainwindow/PageWidgets.h"
#include "mainwindow/PrintRecords.h"
#include "mainwindow/WaybillPage.h"
#include "platform/CommaText.h"
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/Printers.h"
#include "platform/TextFile.h"
#include "print/FormSet.h"
#include "print/PrintEngine.h"
#include "print/RecordingCanvas.h"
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
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

#include <memory>

// Its own names, apart from those of the files compiled with it in one batch.
namespace mail_pages_test {

using qmtest::Ctl;

namespace {

using qmtest::Line;
using qmtest::Q;

// The texts a builder drew, by position of the rows it was pointed at.
QStringList Drawn(const qm::RecordingCanvas& c) {
    QStringList t;
    for (const auto& op : c.Texts()) t.append(op.text);
    return t;
}

using qmtest::BuiltIn;

void SetPrinted(TemplateModel& m, const QString& field, bool printed) {
    const int r = m.FindFieldRow(field);
    ASSERT_GT(r, 0) << field.toStdString();
    m.Rows[static_cast<size_t>(r - 1)][fcPrint] = printed ? Q("打印") : Q("不打印");
}

// ---- builders on the built-in tables ---------------------------------------------------------------

TEST(MailBuilders, EnvelopeJoinsTheAddressWithItsBlanksAndDrawsTheMessageWhateverTheMemo) {
    const TemplateModel m = BuiltIn(6, Q("信封"));
    LetterValues v;
    v.RecipientZip = Q("518000");
    v.RecipientProvince = Q("广东省");
    v.RecipientCity = Q("深圳市");
    v.RecipientAddress = Q("科技园1号"); // no district: two blanks
    v.RecipientUnit = Q("乙公司");
    v.Recipient = Q("李四");
    v.ClosingWord = Q("收");
    v.SenderZip = Q("100080");
    v.Message = Q("请查收");
    qm::RecordingCanvas c(96, 96);
    DrawLetter(c, true, m, v);
    const QStringList t = Drawn(c);
    EXPECT_TRUE(t.contains(Q("广东省 深圳市  科技园1号"))) << t.join(Q("|")).toStdString();
    EXPECT_TRUE(t.contains(Q("乙公司")));
    EXPECT_TRUE(t.contains(Q("李四")));
    EXPECT_TRUE(t.contains(Q("收")));
    EXPECT_TRUE(t.contains(Q("请查收")));
    // The postcodes go one character per box.
    EXPECT_TRUE(t.join(QString()).contains(Q("518000"))) << t.join(Q("|")).toStdString();
    EXPECT_TRUE(t.contains(Q("8")));
    EXPECT_FALSE(t.contains(Q("518000")));
}

TEST(MailBuilders, WaybillDateFormatsAddressesAndMarks) {
    TemplateModel m = BuiltIn(7, Q("快递"));
    SetPrinted(m, Q("寄件单位地址"), true);
    EmsValues v;
    v.Date = QDate(2007, 7, 5);
    v.Sender.Province = Q("广东省");
    v.Sender.City = Q("深圳市");
    v.Sender.District = Q("南山区");
    v.Sender.Address = Q("科技园1号");

    // The date field alone, for each format.
    const struct {
        int format;
        QStringList texts;
    } formats[] = {
        {0, {Q("2007"), Q("07"), Q("05")}},
        {1, {Q("2007-07-05")}},
        {2, {Q("2007年07月05日")}},
        {3, {Q("07"), Q("05")}},
    };
    TemplateModel dateOnly = m;
    for (auto& row : dateOnly.Rows)
        if (row.Name() != Q("寄件日期")) row[fcPrint] = Q("不打印");
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        v.DateFormat = f.format;
        qm::RecordingCanvas c(96, 96);
        DrawEms(c, true, dateOnly, v);
        EXPECT_EQ(Drawn(c), f.texts);
    }

    // Split off: one joined address without separators; split on: each part at its own row.
    qm::RecordingCanvas joined(96, 96);
    DrawEms(joined, true, m, v);
    EXPECT_TRUE(Drawn(joined).contains(Q("广东省深圳市南山区科技园1号")));
    v.SplitSenderAddress = true;
    qm::RecordingCanvas split(96, 96);
    DrawEms(split, true, m, v);
    for (const QString& part : {Q("广东省"), Q("深圳市"), Q("南山区"), Q("科技园1号")})
        EXPECT_TRUE(Drawn(split).contains(part)) << part.toStdString();
    EXPECT_FALSE(Drawn(split).contains(Q("广东省深圳市南山区科技园1号")));

    // Marks: a tick at the mark's row for each checked box.
    TemplateModel marksOnly = m;
    for (auto& row : marksOnly.Rows)
        if (!row.Name().contains(Q("组标记"))) row[fcPrint] = Q("不打印");
    v.Marks[1] = v.Marks[4] = true;
    qm::RecordingCanvas marks(96, 96);
    DrawEms(marks, true, marksOnly, v);
    ASSERT_EQ(Drawn(marks), (QStringList{Q("√"), Q("√")}));
    const int g11 = m.FindFieldRow(Q("第1组标记1")), g22 = m.FindFieldRow(Q("第2组标记2"));
    qm::RecordingCanvas ref(96, 96);
    SetPrintTemplate(&m);
    PrintTextFieldInWidth(ref, true, Q("√"), g11);
    PrintTextFieldInWidth(ref, true, Q("√"), g22);
    SetPrintTemplate(nullptr);
    ASSERT_EQ(ref.Texts().size(), 2u);
    EXPECT_EQ(marks.Texts()[0].x, ref.Texts()[0].x);
    EXPECT_EQ(marks.Texts()[1].y, ref.Texts()[1].y);
}

// A clerk's first waybill on the shipped table: every typed value shows whole (the recording canvas
// leaves out what a clip hides), each field at a place of its own, and a row without a width still
// prints what it is given.
TEST(MailBuilders, WaybillOnTheBuiltInTableShowsEveryValueInPlacesOfTheirOwn) {
    TemplateModel m = BuiltIn(7, Q("快递"));
    EmsValues v;
    v.Sender = {Q("王五"),   Q("甲公司"), Q("010-1"),  Q("139"),      Q("100080"),
                Q("北京市"), Q("北京市"), Q("海淀区"), Q("中关村1号")};
    v.Recipient = {Q("赵六"), Q("乙公司"),     Q("0991-2"), Q("138"),      Q("830000"),
                   Q("新疆"), Q("乌鲁木齐市"), Q("天山区"), Q("解放路9号")};
    v.From = Q("北京市");
    v.To = Q("乌鲁木齐");
    v.Date = QDate(2026, 12, 15);
    v.DateFormat = 1;
    v.SenderSignature = Q("王五");
    v.HandlerSignature = Q("钱七");
    v.BillNo = Q("EMS1180234567CN");
    v.Goods = Q("样品干果");
    v.Message = Q("轻放");
    v.Length = Q("30");
    v.Width = Q("20");
    v.Height = Q("10");
    v.VolumeWeight = Q("1.2");
    v.Count = Q("2");
    v.Weight = Q("3.5");
    v.Postage = Q("22");
    v.Freight = Q("8");
    v.UrgentFee = Q("5");
    v.InsuranceFee = Q("1");
    v.TotalFee = Q("36");
    v.SplitSenderAddress = v.SplitRecipientAddress = true;
    for (size_t k = 1; k < 10; ++k) v.Marks[k] = true;
    v.Marks[2] = v.Marks[4] = v.Marks[5] = v.Marks[7] = v.Marks[8] = v.Marks[9] = false; // one per group
    qm::RecordingCanvas c(600, 600);
    DrawEms(c, true, m, v);
    QStringList shown;
    QSet<std::pair<int, int>> places;
    for (const auto& op : c.Texts()) {
        EXPECT_EQ(op.shown, op.text) << op.text.toStdString();
        shown << op.shown;
        EXPECT_FALSE(places.contains({op.x, op.y})) << "two fields at one place: " << op.text.toStdString();
        places.insert({op.x, op.y});
    }
    for (const QString& t : {Q("EMS1180234567CN"),
                             Q("3.5"),
                             Q("乌鲁木齐"),
                             Q("北京市"),
                             Q("钱七"),
                             Q("2026-12-15"),
                             Q("30"),
                             Q("20"),
                             Q("10"),
                             Q("1.2"),
                             Q("22"),
                             Q("8"),
                             Q("5"),
                             Q("1"),
                             Q("36"),
                             Q("乌鲁木齐市"),
                             Q("天山区"),
                             Q("海淀区"),
                             Q("样品干果"),
                             Q("轻放")})
        EXPECT_TRUE(shown.contains(t)) << t.toStdString() << " missing from " << shown.join(Q("|")).toStdString();
    EXPECT_EQ(shown.count(Q("√")), 3);

    // A row a user left 0 wide sets no limit: the number still prints in one line, unclipped.
    for (auto& row : m.Rows)
        if (row.Name() != Q("快递单号码")) row[fcPrint] = Q("不打印");
    m.Rows[static_cast<size_t>(m.FindFieldRow(Q("快递单号码")) - 1)][fcWidth] = Q("0");
    qm::RecordingCanvas zero(600, 600);
    DrawEms(zero, true, m, v);
    ASSERT_EQ(zero.Texts().size(), 1u);
    EXPECT_EQ(zero.Texts()[0].shown, Q("EMS1180234567CN"));
    EXPECT_FALSE(zero.Texts()[0].clipped);
}

// The shipped waybill filled with the longest values its fields take, in every date format and
// both address styles: no printed text touches another (0.1 mm canvas, a line one em high).
TEST(MailBuilders, WaybillFieldsAtTheirLongestKeepApart) {
    const TemplateModel m = BuiltIn(7, Q("快递"));
    EmsValues v;
    const EmsValues::Party longest = {Q("欧阳明远"),
                                      Q("杭州新客户贸易有限公司"),
                                      Q("0571-88886666"),
                                      Q("13812345678"),
                                      Q("310000"),
                                      Q("黑龙江省"),
                                      Q("齐齐哈尔市"),
                                      Q("梅里斯达斡尔族区"),
                                      Q("中山北路1234号5幢6单元701室")};
    v.Sender = v.Recipient = longest;
    v.From = v.To = Q("齐齐哈尔市");
    v.Date = QDate(2026, 12, 25);
    v.SenderSignature = v.HandlerSignature = Q("欧阳明远");
    v.BillNo = Q("EMS1180234567CN");
    v.Goods = Q("文件资料样品");
    v.Message = Q("易碎物品小心轻放");
    v.Length = v.Width = v.Height = Q("120");
    v.VolumeWeight = v.Weight = Q("99.99");
    v.Count = Q("999");
    v.Postage = v.Freight = v.UrgentFee = v.InsuranceFee = v.TotalFee = Q("12345.67");
    for (size_t k = 1; k < 10; ++k) v.Marks[k] = true;
    for (int format = 0; format < 4; ++format)
        for (const bool split : {false, true}) {
            SCOPED_TRACE(format * 10 + split);
            v.DateFormat = format;
            v.SplitSenderAddress = v.SplitRecipientAddress = split;
            qm::RecordingCanvas c(254, 254);
            DrawEms(c, true, m, v);
            std::vector<std::pair<QRect, QString>> boxes;
            for (const auto& op : c.Texts()) {
                const int em = static_cast<int>(std::lround(op.font.Size * 254 / 72.0));
                int w = 0;
                for (const QChar ch : op.shown) w += ch.unicode() < 0x80 ? em / 2 : em;
                boxes.push_back({QRect(op.x, op.y, w, em), op.shown});
            }
            for (size_t i = 0; i < boxes.size(); ++i)
                for (size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE(boxes[i].first.intersects(boxes[j].first))
                        << boxes[i].second.toStdString() << " touches " << boxes[j].second.toStdString();
        }
}

TEST(MailRows, WaybillRowRoundTripChecksTheMarkByCaption) {
    EmsValues v;
    for (size_t k = 1; k < 10; ++k) v.MarkCaptions[k] = QStringLiteral("标记%1").arg(k);
    v.MarkCaptions[4] = Q("到付");
    v.Recipient.Name = Q("张三");
    v.Length = Q("1,200");
    v.Marks[4] = true;
    const QStringList fields = qm::EmsTskFields(v);
    ASSERT_EQ(fields.size(), qm::TskColumnCount(qm::TskLayout::Ems));
    EXPECT_EQ(fields[26], Q("到付"));
    EmsValues back;
    back.MarkCaptions = v.MarkCaptions;
    back.Marks[3] = true; // cleared: the row's caption decides the group
    qm::LoadEmsTskFields(qm::TskFields(qm::TskLine(fields)), back);
    EXPECT_EQ(back.Length, Q("1,200"));
    EXPECT_EQ(back.Recipient.Name, Q("张三"));
    EXPECT_FALSE(back.Marks[3]);
    EXPECT_TRUE(back.Marks[4]);

    LetterValues l;
    l.RecipientZip = Q("100080");
    l.ClosingWord = Q("亲启");
    EXPECT_EQ(qm::LetterTskFields(l).size(), qm::TskColumnCount(qm::TskLayout::Letter));
    LetterValues lb;
    qm::LoadLetterTskFields(qm::LetterTskFields(l), lb);
    EXPECT_EQ(lb.ClosingWord, Q("亲启"));
}

// ---- the pages in the main window ------------------------------------------------------------------

class MailPagesTest : public qmtest::MainWindowFixture {
protected:
    // The waybill on the page saved as batch rows, one per weight.
    void SaveWaybillRows(const QStringList& weights) {
        for (const QString& w : weights) {
            Ctl<QLineEdit>(*form, "EdtEmsWeigth")->setText(w);
            Ctl<QPushButton>(*form, "BtnEmsTskSave")->click();
        }
    }
    // The data window's batch view of the page's template, its run started with automatic continuation.
    void StartAutomaticRun() {
        data->ShowModalHook = [](TFrmData& d) {
            d.ChbAutoContinue->setChecked(true);
            d.BtnTskStartClick();
            return 0;
        };
        form->BtnLookTsk->click();
    }
};

TEST_F(MailPagesTest, EnvelopePicksTypedNamesAndPrintsOneRecordedEnvelope) {
    GoTo(TForm1::pgLetter);
    ASSERT_EQ(Ctl<QComboBox>(*form, "CmbLetterList")->currentText(), Q("信封类模版"));
    // A unit typed exactly as listed fills the recipient as a pick does.
    Ctl<QComboBox>(*form, "CmbLetterSxrDw")->setEditText(Q(""));
    Ctl<QComboBox>(*form, "CmbLetterSxrDw")->lineEdit()->setText(Q("甲公司"));
    emit Ctl<QComboBox>(*form, "CmbLetterSxrDw")->lineEdit()->textEdited(Q("甲公司"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtLetterSxrZip")->text(), Q("100080"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtLetterSxrSs")->text(), Q("北京市"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtLetterSxrQx")->text(), Q("海淀区"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtLetterSxrAdd")->text(), Q("中关村1号"));
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbLetterSxrXm")->currentText(), Q("张三"));
    EXPECT_EQ(form->StatusText(1), Q("正好有1个单位符合条件"));
    Ctl<QComboBox>(*form, "CmbLetterJxrDw")->setCurrentIndex(1);
    form->RunSelectHandler(Ctl<QComboBox>(*form, "CmbLetterJxrDw"));

    // The memo switch is the template's option.
    Ctl<QCheckBox>(*form, "ChbLetterUseLy")->click();
    EXPECT_TRUE(Ctl<QPlainTextEdit>(*form, "MmLetterLy")->isVisibleTo(form.get()));
    EXPECT_EQ(Option(Q("信封类模版"), Q("使用留言")), Q("1"));

    Ctl<QPushButton>(*form, "BtnLetterPrn")->click();
    ASSERT_EQ(Pdfs().size(), 1) << msgs.Texts().join(Q("|")).toStdString();
    EXPECT_EQ(qmtest::ReadRawPdf(Dir() + Q("pdf/") + Pdfs().first()).pages, 1);
    const QByteArray bytes = RecordBytes(Q("信封类模版"));
    const QRegularExpression line(Q("^\"\\d{4}-\\d\\d-\\d\\d\",\"\\d\\d:\\d\\d:\\d\\d\",,\"信封类模版\",\"张三\","
                                    "\"甲公司\",\"北京市\\|北京市\\|海淀区\\|"
                                    "中关村1号\",\"100080\",\"乙公司\",\r\n$"));
    EXPECT_TRUE(line.match(qm::FromGbk(bytes)).hasMatch()) << qm::FromGbk(bytes).toStdString();
    EXPECT_TRUE(msgs.Empty()) << msgs.Texts().join(Q("|")).toStdString();

    // A batch run shows the page's batch box while it lasts.
    Ctl<QPushButton>(*form, "BtnLetterTskSave")->click();
    Ctl<QPushButton>(*form, "BtnLetterTskSave")->click();
    StartAutomaticRun();
    ASSERT_TRUE(form->PrintRoad.Batch().Active());
    EXPECT_TRUE(Ctl<QGroupBox>(*form, "GroupBoxLetterTsk")->isVisibleTo(form.get()));
    EXPECT_EQ(Ctl<QPushButton>(*form, "BtnLetterTskSave")->text(), Q("结束批打(&E)"));
    msgs.AnswerYes();
    Ctl<QPushButton>(*form, "BtnLetterPrn")->click();
    EXPECT_EQ(Records(Q("信封类模版")).size(), 3);
    EXPECT_FALSE(form->PrintRoad.Batch().Active());
    EXPECT_FALSE(Ctl<QGroupBox>(*form, "GroupBoxLetterTsk")->isVisibleTo(form.get()));
    EXPECT_EQ(Ctl<QPushButton>(*form, "BtnLetterTskSave")->text(), Q("批打保存(&S)"));
}

TEST_F(MailPagesTest, WaybillPrintsAThreeRowBatchAndStepsItsNumber) {
    GoTo(TForm1::pgEms);
    ASSERT_EQ(Ctl<QComboBox>(*form, "CmbEmsList")->currentText(), Q("快递单类模版"));
    Ctl<QLineEdit>(*form, "EdtEmsNo")->setText(Q("EMS0010"));
    Ctl<QComboBox>(*form, "CmbEmsJjDwMc")->setCurrentIndex(1);
    form->RunSelectHandler(Ctl<QComboBox>(*form, "CmbEmsJjDwMc"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtEmsJjrQm")->text(), Q("李四"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtEmsFrom")->text(), Q("深圳市"));
    // Picking the recipient.
    Ctl<QComboBox>(*form, "CmbEmsSjDwMc")->setCurrentIndex(0);
    form->RunSelectHandler(Ctl<QComboBox>(*form, "CmbEmsSjDwMc"));
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbEmsSjrXm")->currentText(), Q("张三"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtEmsTo")->text(), Q("北京市"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtEmsSjDwTel")->text(), Q("010-1"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtEmsSjrMobile")->text(), Q("139"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtEmsSjDwZip")->text(), Q("100080"));

    const QStringList weights = {Q("1"), Q("2"), Q("3")};
    SaveWaybillRows(weights);
    const QString tsk = qm::TskFileName(Q("快递单类模版"));
    QList<QStringList> rows;
    ASSERT_TRUE(qm::LoadTskRows(tsk, rows));
    ASSERT_EQ(rows.size(), 3);
    StartAutomaticRun();
    ASSERT_TRUE(form->PrintRoad.Batch().Active()) << msgs.Texts().join(Q("|")).toStdString();
    EXPECT_TRUE(Ctl<QSpinBox>(*form, "SEEmsTsk")->isVisibleTo(form.get()));
    // The window runs between the rows: keys typed into the page then (the weight, the number, the
    // recipient) show there but never reach a printed waybill or its record.
    int between = 0;
    form->PrintRoad.ProcessEvents = [&] {
        ++between;
        QTest::keyClicks(Ctl<QLineEdit>(*form, "EdtEmsWeigth"), Q("9"));
        QTest::keyClicks(Ctl<QLineEdit>(*form, "EdtEmsNo"), Q("X"));
        QTest::keyClicks(Ctl<QComboBox>(*form, "CmbEmsSjrXm")->lineEdit(), Q("x"));
        QCoreApplication::processEvents();
    };
    msgs.AnswerYes();
    Ctl<QPushButton>(*form, "BtnEmsPrint")->click();
    form->PrintRoad.ProcessEvents = nullptr;
    EXPECT_EQ(between, 2);
    ASSERT_EQ(Pdfs().size(), 1) << msgs.Texts().join(Q("|")).toStdString();
    EXPECT_EQ(qmtest::ReadRawPdf(Dir() + Q("pdf/") + Pdfs().first()).pages, 3);
    const QStringList records = Records(Q("快递单类模版"));
    ASSERT_EQ(records.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QStringList f = qm::CommaTextSplit(records[i]);
        ASSERT_EQ(f.size(), 28);
        EXPECT_EQ(f[4], QStringLiteral("EMS001%1").arg(i));
        EXPECT_EQ(f[6], Q("张三"));
        EXPECT_EQ(f[8], Q("北京市|北京市|海淀区|中关村1号"));
        EXPECT_EQ(f[17], weights[i]);
        EXPECT_EQ(f[15], QString()) << "no dimensions typed, no volume";
        EXPECT_EQ(f[26], Q("乙公司"));
    }
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtEmsNo")->text(), Q("EMS0013"));
    EXPECT_EQ(qm::IniFile(qm::MainSettingsPath()).ReadString(Q("快递单类模版"), Q("票据号码")), Q("EMS0013"));
    EXPECT_FALSE(form->PrintRoad.Batch().Active());
    EXPECT_FALSE(QFile::exists(tsk));
    EXPECT_EQ(Ctl<QPushButton>(*form, "BtnEmsTskSave")->text(), Q("批打保存(&S)"));
}

// A waybill records of its sizes and volume weight only the parts typed, and a re-print of the
// record puts each part back into its own edit, and the record's own date into the picker.
TEST_F(MailPagesTest, WaybillRecordsTheSizePartsTypedAndReprintsThemInPlace) {
    struct Case {
        const char *length, *width, *height, *weight, *recorded;
    };
    const Case cases[] = {
        {"30", "", "", "1.2", "30=1.2"},
        {"30", "20", "10", "1.2", "30X20X10=1.2"},
        {"30", "20", "", "", "30X20"},
        {"", "20", "", "", "X20"},
        {"30", "", "10", "", "30XX10"},
        {"", "", "", "0.5", "=0.5"},
        {"", "", "", "", ""},
    };
    GoTo(TForm1::pgEms);
    const char* const edits[] = {"EdtEmsLength", "EdtEmsWidth", "EdtEmsHeight", "EdtEmsTjGk"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded);
        const char* const typed[] = {c.length, c.width, c.height, c.weight};
        for (int i = 0; i < 4; ++i) {
            Ctl<QLineEdit>(*form, edits[i])->clear();
            QTest::keyClicks(Ctl<QLineEdit>(*form, edits[i]), Q(typed[i]));
        }
        Ctl<QPushButton>(*form, "BtnEmsPrint")->click();
        const QStringList records = Records(Q("快递单类模版"));
        ASSERT_FALSE(records.isEmpty()) << msgs.Texts().join(Q("|")).toStdString();
        EXPECT_EQ(qm::CommaTextSplit(records.last())[15], Q(c.recorded));

        for (const char* e : edits) Ctl<QLineEdit>(*form, e)->setText(Q("9"));
        const QDate sent = Ctl<QDateEdit>(*form, "DTPickerEms")->date();
        Ctl<QDateEdit>(*form, "DTPickerEms")->setDate(QDate(2001, 1, 1)); // another waybill's date
        const int row = static_cast<int>(records.size());
        data->ShowModalHook = [row](TFrmData& d) {
            d.SgData->SetCurrent(row, 1);
            d.BtnAgainPrintClick();
            return 0;
        };
        form->BtnLookLog->click();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Ctl<QLineEdit>(*form, edits[i])->text(), Q(typed[i])) << edits[i];
        EXPECT_EQ(Ctl<QDateEdit>(*form, "DTPickerEms")->date(), sent); // the record's own 寄件日期
    }
}

TEST_F(MailPagesTest, WaybillMarkGroupsDateFormatAndHandlerAreTheTemplatesOptions) {
    GoTo(TForm1::pgEms);
    const QString t = Q("快递单类模版");
    // Group 2 combined, two marks checked; a click on its box makes it exclusive.
    qm::SetTag(Ctl<QGroupBox>(*form, "GBox", 2), 1);
    form->ShowMarkGroupMode(2);
    EXPECT_TRUE(Ctl<QGroupBox>(*form, "GBox", 2)->font().bold());
    Ctl<QCheckBox>(*form, "ChbEms", 3)->click();
    Ctl<QCheckBox>(*form, "ChbEms", 4)->click();
    ASSERT_TRUE(Ctl<QCheckBox>(*form, "ChbEms", 3)->isChecked() && Ctl<QCheckBox>(*form, "ChbEms", 4)->isChecked());
    LeftClick(Ctl<QGroupBox>(*form, "GBox", 2));
    EXPECT_EQ(qm::Tag(Ctl<QGroupBox>(*form, "GBox", 2)), 0);
    EXPECT_EQ(Option(t, Q("第2组标记勾选项互斥")), Q("0"));
    EXPECT_TRUE(Ctl<QCheckBox>(*form, "ChbEms", 3)->isChecked());
    EXPECT_FALSE(Ctl<QCheckBox>(*form, "ChbEms", 4)->isChecked());
    EXPECT_FALSE(Ctl<QGroupBox>(*form, "GBox", 2)->font().bold());
    Ctl<QCheckBox>(*form, "ChbEms", 5)->click(); // exclusive now
    EXPECT_FALSE(Ctl<QCheckBox>(*form, "ChbEms", 3)->isChecked());
    LeftClick(Ctl<QGroupBox>(*form, "GBox", 2));
    EXPECT_EQ(qm::Tag(Ctl<QGroupBox>(*form, "GBox", 2)), 1);
    EXPECT_EQ(Option(t, Q("第2组标记勾选项互斥")), Q("1"));
    EXPECT_TRUE(Ctl<QGroupBox>(*form, "GBox", 2)->font().bold());

    // Right-button renames.
    msgs.AnswerInput(Q("到付"));
    RightClick(Ctl<QCheckBox>(*form, "ChbEms", 4));
    EXPECT_EQ(Ctl<QCheckBox>(*form, "ChbEms", 4)->text(), Q("到付"));
    EXPECT_EQ(Option(t, Q("第2组标记2")), Q("到付"));
    EXPECT_EQ(msgs.Last().text, Q("请输入标记项目的名称"));
    msgs.AnswerInput(Q("付款方式"));
    RightClick(Ctl<QGroupBox>(*form, "GBox", 3));
    EXPECT_EQ(Ctl<QGroupBox>(*form, "GBox", 3)->title(), Q("付款方式"));
    EXPECT_EQ(Option(t, Q("第3组标记组名")), Q("付款方式"));

    // Date format chosen from the label's menu.
    Ctl<QMenu>(*form, "ppmDateType")->actions()[2]->trigger();
    EXPECT_EQ(qm::Tag(Ctl<qm::ClickLabel>(*form, "stEmsDateType")), 2);
    EXPECT_EQ(Option(t, Q("日期打印格式")), Q("2"));

    // The handler: unchanged writes nothing, a change goes to the main settings under the template.
    const auto md5 = [] {
        QFile f(qm::MainSettingsPath());
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5)
                                           : QByteArray();
    };
    const QByteArray before = md5();
    emit Ctl<QLineEdit>(*form, "EdtEmsJbrQm")->editingFinished();
    EXPECT_EQ(md5(), before);
    Ctl<QLineEdit>(*form, "EdtEmsJbrQm")->setText(Q("李四"));
    emit Ctl<QLineEdit>(*form, "EdtEmsJbrQm")->editingFinished();
    EXPECT_EQ(qm::IniFile(qm::MainSettingsPath()).ReadString(t, Q("快递单经办人")), Q("李四"));
    // Loaded back with the template.
    Ctl<QLineEdit>(*form, "EdtEmsJbrQm")->clear();
    editor->ShowPageTemplates(t, 7);
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtEmsJbrQm")->text(), Q("李四"));
    EXPECT_EQ(Ctl<QCheckBox>(*form, "ChbEms", 4)->text(), Q("到付"));
    EXPECT_EQ(qm::Tag(Ctl<qm::ClickLabel>(*form, "stEmsDateType")), 2);
}

TEST_F(MailPagesTest, ItemListSurvivesARoundTripThroughTheDataWindowAndTheCombo) {
    GoTo(TForm1::pgEms);
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbEmsWP")->count(), 2);
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbEmsWP")->itemText(0), Q("书籍"));
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbEmsLY")->itemText(1), Q("收件后请回复"));
    data->ShowModalHook = [&](TFrmData& d) {
        d.SgData->GridModel()->setData(d.SgData->GridModel()->index(0, 1), Q("书\"籍"), Qt::EditRole);
        d.BtnSaveGrid->click();
        return 0;
    };
    form->PcMain->setCurrentIndex(TForm1::pgChk); // edited from another page
    form->OpenListTable(dkLetterItems);
    QByteArray bytes;
    ASSERT_TRUE(qm::ReadFileBytes(Dir() + Q("信函物品.txt"), bytes));
    EXPECT_TRUE(bytes.startsWith(qm::ToGbk(Q("\"书\"\"籍\"\r\n"))));
    GoTo(TForm1::pgEms);
    qmtest::PageOf<qm::WaybillPage>(*form).RefillEmsListCombos();
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbEmsWP")->itemText(0), Q("书\"籍"));
    // Read again by the data window: the same item.
    data->ShowModalHook = [&](TFrmData& d) {
        EXPECT_EQ(d.SgData->Cell(1, 1), Q("书\"籍"));
        return 0;
    };
    form->OpenListTable(dkLetterItems);
}

// ---- defects ---------------------------------------------------------------------------------------

// A number whose save failed stays pending when another template's options load, and is written by
// the next save.
TEST_F(MailPagesTest, PendingBillNumberSurvivesLoadingAnotherTemplate) {
    const QString ini = qm::MainSettingsPath();
    Ctl<QLineEdit>(*form, "edtChkNo")->setText(Q("0042"));
    // The settings file cannot be written: a folder stands in its place.
    ASSERT_TRUE(QFile::rename(ini, ini + Q(".away")));
    ASSERT_TRUE(QDir().mkdir(ini));
    EXPECT_FALSE(form->NumberStepped(TForm1::pgChk));
    EXPECT_TRUE(msgs.Last().text.startsWith(Q("票据号码保存失败"))) << msgs.Last().text.toStdString();
    ASSERT_TRUE(QDir().rmdir(ini));
    ASSERT_TRUE(QFile::rename(ini + Q(".away"), ini));
    editor->ShowPageTemplates(Q("进账单类模版"), 3); // options of another template
    EXPECT_FALSE(form->NumberChanged);
    form->SaveMainSettings();
    EXPECT_EQ(qm::IniFile(ini).ReadString(Q("支票类模版"), Q("票据号码")), Q("0042"));
}

// Closing the window while an automatic batch prints: the run stops after the current form, whose
// record is complete; the window closes once the job has ended.
TEST_F(MailPagesTest, ClosingDuringABatchStopsAfterTheCurrentForm) {
    GoTo(TForm1::pgEms);
    Ctl<QLineEdit>(*form, "EdtEmsNo")->setText(Q("N1"));
    for (int i = 0; i < 3; ++i) Ctl<QPushButton>(*form, "BtnEmsTskSave")->click();
    StartAutomaticRun();
    ASSERT_TRUE(form->PrintRoad.Batch().Active());
    form->show();
    bool closedDuringJob = false;
    form->PrintRoad.ProcessEvents = [&] {
        if (!closedDuringJob) {
            closedDuringJob = true;
            form->close();
        }
        QCoreApplication::processEvents();
    };
    msgs.AnswerNo(); // keep the unprinted rows
    Ctl<QPushButton>(*form, "BtnEmsPrint")->click();
    ASSERT_TRUE(closedDuringJob);
    EXPECT_FALSE(form->PrintRoad.Batch().Active());
    EXPECT_EQ(Records(Q("快递单类模版")).size(), 1);
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtEmsNo")->text(), Q("N2"));
    for (int i = 0; i < 20 && form->isVisible(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    EXPECT_FALSE(form->isVisible());
}

// Rows generated from cheque records are the payee's side: shown under the right-party header, they
// load into the right party also for a "收款进账单" template.
TEST_F(MailPagesTest, GeneratedSlipRowsLoadIntoThePartyOfTheLayoutShown) {
    ASSERT_TRUE(qm::IniFile(qm::TemplateIniPath(Q("进账单类模版"))).WriteInteger(Q("选项设置"), Q("模版类型"), 3));
    const QString tsk = qm::TskFileName(Q("进账单类模版"));
    ASSERT_TRUE(qm::AppendTskLine(Q("进账单类模版"), qm::TskLine({Q("收款单位"), Q("9"), Q("建行"), Q("12.00"),
                                                                  Q("转账支票"), Q("1"), Q(""), Q(""), Q("")})));
    QStringList headers;
    data->ShowModalHook = [&](TFrmData& d) {
        headers.append(d.SgData->Cell(0, 1));
        d.BtnTskStartClick();
        return 0;
    };
    form->ShowGeneratedBatch(TForm1::pgJzd, Q("进账单类模版"), qm::TemplateType::PaymentSlip);
    QCoreApplication::processEvents();
    ASSERT_EQ(form->JzdType(), qm::TemplateType::ReceiptSlip); // the template is a receipt slip
    EXPECT_EQ(headers, QStringList{Q("收款人名称")});
    ASSERT_TRUE(form->PrintRoad.Batch().Active());
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbJzdCprQC")->currentText(), Q("收款单位"));
    EXPECT_NE(Ctl<QComboBox>(*form, "CmbJzdChprQC")->currentText(), Q("收款单位"));
    form->PrintRoad.Stop();
    Q_UNUSED(tsk);
}

} // namespace

} // namespace mail_pages_test
