// A clerk's first waybill on the shipped template: typed into the page key by key, printed with the
// print button to the built-in PDF printer, read back by pdftotext; the print record holds the same.
#include "tests/common/Controls.h"
#include "tests/common/Outside.h"
#include "tests/common/PdfWords.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include "platform/CommaText.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using qmtest::Ctl;
using qmtest::Q;

class WaybillPdfTest : public qmtest::MainWindowFixture {};

TEST_F(WaybillPdfTest, TrackingNumberWeightAndPlacesReachThePaper) {
    QM_NEED_READERS(qmtest::Reader::Pdftotext);
    GoTo(TForm1::pgEms);
    // Key by key, Chinese characters as an input method hands them over.
    auto keys = [](QWidget* w, const QString& text) {
        for (QChar ch : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    };
    auto type = [&](const char* name, const QString& text) {
        QLineEdit* e = Ctl<QLineEdit>(*form, name);
        e->clear();
        keys(e, text);
    };
    auto typeCombo = [&](const char* name, const QString& text) {
        QComboBox* c = Ctl<QComboBox>(*form, name);
        c->lineEdit()->clear();
        keys(c->lineEdit(), text);
    };
    type("EdtEmsNo", Q("EMS1180234567CN"));
    type("EdtEmsWeigth", Q("3.5"));
    type("EdtEmsTo", Q("乌鲁木齐"));
    type("EdtEmsFrom", Q("北京市"));
    type("EdtEmsZf", Q("22.50"));
    type("EdtEmsTotalFY", Q("27.50"));
    type("EdtEmsJbrQm", Q("钱七"));
    typeCombo("CmbEmsSjrXm", Q("赵六"));
    typeCombo("CmbEmsWP", Q("样品干果"));

    Ctl<QPushButton>(*form, "BtnEmsPrint")->click();
    ASSERT_EQ(Pdfs().size(), 1) << msgs.Texts().join(Q("|")).toStdString();
    const auto words = qmtest::PdfWords(Dir() + Q("pdf/") + Pdfs().first(), Dir() + Q("words.html"));
    QStringList texts;
    for (const auto& w : words) texts << w.text.normalized(QString::NormalizationForm_KC);
    for (const QString& t : {Q("EMS1180234567CN"), Q("3.5"), Q("乌鲁木齐"), Q("北京市"), Q("22.50"), Q("27.50"),
                             Q("钱七"), Q("赵六"), Q("样品干果")})
        EXPECT_TRUE(texts.contains(t.normalized(QString::NormalizationForm_KC)))
            << t.toStdString() << " not on paper: " << texts.join(Q("|")).toStdString();

    const QStringList records = Records(Q("快递单类模版"));
    ASSERT_EQ(records.size(), 1);
    const QStringList f = qm::CommaTextSplit(records[0]);
    EXPECT_EQ(f[4], Q("EMS1180234567CN"));
    EXPECT_EQ(f[17], Q("3.5"));
}

} // namespace
