// A reprint prints the form its record stands for: every field that chooses the kind of form
// (cheque type, remittance way, slip type with its bill kind and count, business marks) is put back
// from the record, whatever the page was set to, and the new record says what was printed again.
#include "tests/mainwindow/ReprintKinds.h"

namespace {

using namespace qmtest;

TEST_F(ReprintKinds, EveryKindFieldComesBackFromTheRecord) {
    for (const KindCase& c : Cases()) {
        SCOPED_TRACE(c.tpl + std::string(" ") + (c.fields.isEmpty() ? "" : c.fields[0].toStdString()));
        QStringList first, again;
        PrintAndReprint(c, first, again);
        if (HasFatalFailure()) return;
    }
}

// A deposit-slip record written before the slip kept its bill kind and count still reads, and its
// reprint leaves the page's kind and count; a cheque record of a type the page has no choice for
// is told.
TEST_F(ReprintKinds, OlderAndUnknownRecordsAreReadAndTold) {
    const QString old =
        Q("\"2025-01-02\",\"10:00:00\",\"2025-01-02\",\"进账单类模版\",收款进账单,进账单类,,\"7\","
          "\"5.00\",\"人民币\",\"货款\",\"甲公司\",\"1001\",\"工行\",\"乙公司\",\"2001\",\"农行\",,\"\",\"\"");
    qm::DataTable t;
    t.Load({old}, qm::RecordHeaderForType(qm::TemplateType::PaymentSlip),
           qm::HeaderColumnCount(qm::RecordHeaderForType(qm::TemplateType::PaymentSlip)));
    ASSERT_EQ(t.RowCount(), 2);
    const qm::ReprintRequest slip =
        qm::ReprintForm(*form->MainPageAt(TForm1::pgJzd)->Kind().Records, TForm1::pgJzd, t, 1);
    EXPECT_EQ(slip.Value(Q("RgJzdType")), Q("收款进账单"));
    for (const qm::ReprintField& f : slip.Fields)
        EXPECT_TRUE(f.Control != Q("CmbJzdType") && f.Control != Q("EdtJzdNum")) << f.Control.toStdString();

    GoTo(TForm1::pgChk);
    Radio("RgChkType", Q("现金支票"))->click();
    qm::ReprintRequest cheque;
    cheque.Page = TForm1::pgChk;
    cheque.Fields.append({qm::ReprintField::ChooseRadio, Q("RgChkType"), Q("本票"), 0, 0});
    msgs.Clear();
    form->ApplyReprint(cheque);
    EXPECT_TRUE(Radio("RgChkType", Q("现金支票"))->isChecked());
    ASSERT_FALSE(msgs.Empty());
    EXPECT_TRUE(msgs.Last().text.contains(Q("本票"))) << msgs.Last().text.toStdString();
}

} // namespace
