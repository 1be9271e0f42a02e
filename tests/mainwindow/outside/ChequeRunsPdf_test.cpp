// Cheques printed through the window by hand and in batch runs of both kinds, each printed PDF read
// back by pdftotext: the stub names the payee the cheque names, and a batch row counts as printed
// only when the paper holds that row.
#include "tests/common/Outside.h"
#include "tests/mainwindow/ChequeRuns.h"

#include <gtest/gtest.h>

namespace {

using namespace qmtest;

// The printed text of a PDF in drawing order, without blanks, in NFKC (some ideographs come back as
// their radical code points).
QString PdfText(const QString& pdf) {
    const RunResult r = Run({"pdftotext", "-raw", pdf.toStdString(), "-"}, 60);
    EXPECT_TRUE(r.ok()) << r.describe();
    QString s = QString::fromStdString(r.output).normalized(QString::NormalizationForm_KC);
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

class ChequePdfRun : public ChequeRunFixture<> {
protected:
    void SetUp() override {
        QM_NEED_READERS(Reader::Pdftotext);
        ChequeRunFixture::SetUp();
    }
    QString Pdf(const QString& number) const {
        return Dir() + Q("pdf/") + kChequeTemplate + Q("_") + number + Q(".pdf");
    }
};

struct StubCase {
    ChequeRun run;
    const char* typed; // typed over the picked payee; nullptr: the pick printed as it is
    bool leave;        // the payee left before the press (its exit handler runs)
    const char* payee; // on the cheque
    const char* stub;  // on the stub
    bool newUnit;      // the payee becomes a counterpart without a short name
};

class StubFollowsPayee : public ChequePdfRun, public ::testing::WithParamInterface<StubCase> {};

// The stub and the short name merged into the counterpart table follow the payee printed: a unit's
// short name only while the payee is exactly that unit's name.
TEST_P(StubFollowsPayee, StubAndMergedShortNameFollowThePayeePrinted) {
    const StubCase& c = GetParam();
    if (c.run == ChequeRun::Manual) {
        PickByPinyin(Q("xmsmjyb"));
        ASSERT_EQ(C<QComboBox>("CmbChkSkr")->currentText(), Q("寻梦商贸经营部"));
        Overtype(C<QLineEdit>("EdtChkXxJe"), Q("12.00"));
    } else {
        StartRun({ChequeRow(Q("2026-12-01"), Q("寻梦商贸经营部"), Q("6222001"), Q("工行杭州分行"), Q("0.01"))}, c.run);
    }
    ASSERT_EQ(C<qm::ClickLabel>("LblChkCgSkr")->toolTip(), Q("寻梦商贸"));
    if (c.typed) Overtype(C<QComboBox>("CmbChkSkr"), Q(c.typed));
    if (c.leave) Leave();
    Press();

    const QString text = PdfText(Pdf(Q("0001")));
    // Each text on paper as often as the cheque's payee and the stub hold it.
    const QString payee = Q(c.payee), stub = Q(c.stub);
    for (const QString& t : {payee, stub, Q("寻梦")})
        EXPECT_EQ(text.count(t), payee.count(t) + stub.count(t)) << t.toStdString() << " in " << text.toStdString();
    ASSERT_FALSE(RecordFields(0).isEmpty());
    EXPECT_EQ(RecordFields(0)[14], payee);

    const QList<QStringList> units = UnitLines();
    ASSERT_EQ(units.size(), c.newUnit ? 4 : 3);
    if (c.newUnit) {
        EXPECT_EQ(units[3].value(0), payee);
        EXPECT_EQ(units[3].value(1), QString()); // no short name of another unit
    }
    EXPECT_EQ(units[1].value(1), Q("寻梦商贸"));
}

const char* const kNew = "杭州新客户贸易有限公司";

INSTANTIATE_TEST_SUITE_P(
    ChequePdf, StubFollowsPayee,
    ::testing::Values(StubCase{ChequeRun::Manual, kNew, false, kNew, kNew, true},
                      StubCase{ChequeRun::Manual, kNew, true, kNew, kNew, true},
                      StubCase{ChequeRun::Manual, nullptr, false, "寻梦商贸经营部", "寻梦商贸", false},
                      StubCase{ChequeRun::Manual, "衢州商贸有限公司", true, "衢州商贸有限公司", "衢商", false},
                      StubCase{ChequeRun::PerPress, kNew, false, kNew, kNew, true},
                      StubCase{ChequeRun::PerPress, kNew, true, kNew, kNew, true},
                      StubCase{ChequeRun::OneJob, kNew, true, kNew, kNew, true},
                      StubCase{ChequeRun::OneJob, nullptr, false, "寻梦商贸经营部", "寻梦商贸", false}),
    [](const auto& info) { return RunId(info.param.run) + std::to_string(info.index); });

class ChangedRow : public ChequePdfRun, public ::testing::WithParamInterface<ChequeRun> {};

// A press after the loaded row was typed over prints the page as a form of its own, says so, and
// shows the row again: the row counts as printed only once paper holds its own values.
TEST_P(ChangedRow, PrintsAsAFormOfItsOwnAndTheRowWaits) {
    const ChequeRun run = GetParam();
    StartRun({ChequeRow(Q("2026-12-01"), Q("衢州商贸有限公司"), Q("6222002"), Q("农行衢州分行"), Q("0.01")),
              ChequeRow(Q("2026-12-02"), Q("寻梦商贸经营部"), Q("6222001"), Q("工行杭州分行"), Q("2.00"))},
             run);
    Overtype(C<QComboBox>("CmbChkSkr"), Q("手输收款人单位"));
    Overtype(C<QLineEdit>("EdtChkXxJe"), Q("555.55"));
    Leave();
    Press();

    const QString own = PdfText(Pdf(Q("0001")));
    EXPECT_TRUE(own.contains(Q("手输收款人单位"))) << own.toStdString();
    EXPECT_TRUE(own.contains(Q("555.55"))) << own.toStdString();
    EXPECT_FALSE(own.contains(Q("衢州"))) << own.toStdString();
    ASSERT_EQ(Records(kChequeTemplate).size(), 1);
    EXPECT_EQ(RecordFields(0)[14], Q("手输收款人单位"));
    EXPECT_EQ(RecordFields(0)[8], Q("555.55"));
    ASSERT_FALSE(msgs.Empty());
    EXPECT_EQ(msgs.Last().kind, Shown::Information);
    EXPECT_TRUE(msgs.Last().text.contains(Q("第1行"))) << msgs.Last().text.toStdString();
    // The run goes on at its first row, shown again.
    ASSERT_TRUE(form->PrintRoad.Batch().Active());
    EXPECT_EQ(C<QSpinBox>("SeChkTsk")->value(), 1);
    EXPECT_EQ(C<QComboBox>("CmbChkSkr")->currentText(), Q("衢州商贸有限公司"));
    EXPECT_EQ(C<QLineEdit>("EdtChkXxJe")->text(), Q("0.01"));
    EXPECT_TRUE(PrintedTskRows.isEmpty());

    // Entering and leaving the amount without typing is no change: the row prints as itself.
    C<QLineEdit>("EdtChkXxJe")->setFocus();
    Leave();
    msgs.Clear();
    msgs.AnswerYes();
    Press();
    const QString row = PdfText(Pdf(Q("0002")));
    EXPECT_TRUE(row.contains(Q("衢州商贸有限公司"))) << row.toStdString();
    EXPECT_FALSE(row.contains(Q("手输"))) << row.toStdString();
    ASSERT_GE(Records(kChequeTemplate).size(), 2);
    EXPECT_EQ(RecordFields(1)[14], Q("衢州商贸有限公司"));
    EXPECT_EQ(RecordFields(1)[8], Q("0.01"));
    if (run == ChequeRun::PerPress) {
        EXPECT_EQ(C<QSpinBox>("SeChkTsk")->value(), 2);
        C<QPushButton>("BtnChkTsk")->click(); // "结束批打(&E)", answered Yes
        EXPECT_EQ(TskRows(), (QList<QStringList>{ChequeRow(Q("2026-12-02"), Q("寻梦商贸经营部"), Q("6222001"),
                                                           Q("工行杭州分行"), Q("2.00"))}));
    } else {
        EXPECT_EQ(Records(kChequeTemplate).size(), 3);
        EXPECT_TRUE(row.contains(Q("寻梦商贸经营部"))) << row.toStdString();
        EXPECT_TRUE(TskRows().isEmpty());
    }
    EXPECT_FALSE(form->PrintRoad.Batch().Active());
    EXPECT_EQ(msgs.Last().text, Q("\r\n\r\n是否将已经打印过的批打数据删除？"));
}

INSTANTIATE_TEST_SUITE_P(ChequePdf, ChangedRow, ::testing::Values(ChequeRun::PerPress, ChequeRun::OneJob),
                         [](const auto& info) { return RunId(info.param); });

} // namespace
