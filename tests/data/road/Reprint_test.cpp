// A re-printed record lands in the main window's own controls, on every page.
#include "data/DataTableModel.h"
#include "data/RecordViews.h"
#include "data/ReprintApply.h"
#include "data/TextTable.h"
#include "mainwindow/Unit1.h"
#include "tests/common/Controls.h"
#include "tests/data/DataFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

using namespace qmtest;

namespace {
class ReprintTest : public DataFixture {};
} // namespace

// Each page gets row 1 of its table: page 4 the letter table (the first 10 of the 28 EMS values),
// page 5 the EMS table, the rest the 20-field bill table. Every record column must find a control.
TEST_F(ReprintTest, EveryPagesRecordColumnsFindTheirControls) {
    TForm1 f;
    QStringList bill;
    for (int i = 1; i <= 20; ++i) bill.append(Q("v%1").arg(i));
    // Field 4 is the caption of ChbWTS 5 followed by "-代发": the box ends up checked and EdtQt gets
    // "代发".
    bill[4] = Ctl<QCheckBox>(f, "ChbWTS", 5)->text() + Q("-代发");
    // The amount 12.5 shows as "12.50" in EdtChkXxJe.
    bill[8] = Q("12.5");
    // A "|"-separated place; EdtWtsLeftDs takes its second part, 市.
    bill[13] = Q("省|市|区|工行");
    QStringList ems;
    for (int i = 1; i <= 28; ++i) ems.append(Q("e%1").arg(i));
    qm::DataTable billTable, letterTable, emsTable;
    billTable.Load({qm::TextTableLine(bill)}, qm::RecordHeaderBill, 21);
    letterTable.Load({qm::TextTableLine(ems.mid(0, 10))}, qm::RecordHeaderLetter, 11);
    emsTable.Load({qm::TextTableLine(ems)}, qm::RecordHeaderEms, 29);
    for (int page = 0; page < 7; ++page) {
        SCOPED_TRACE(page);
        const qm::DataTable& t = page == 4 ? letterTable : page == 5 ? emsTable : billTable;
        const qm::PageRecords& records = *f.MainPageAt(page)->Kind().Records;
        QStringList handled;
        const QStringList missing =
            qm::ApplyReprintForm(&f, qm::ReprintForm(records, static_cast<qm::MainPageIndex>(page), t, 1),
                                 [&](QWidget* w, qm::ReprintField::Kind) { handled.append(w->objectName()); });
        EXPECT_TRUE(missing.isEmpty()) << missing.join(Q(",")).toStdString();
        if (page == 0) {
            // On page 0 only these three controls go through the handler.
            EXPECT_EQ(handled, QStringList({Q("EdtchkDate"), Q("CmbChkCprzh"), Q("CmbChkSkr")}));
        }
    }
    EXPECT_EQ(Ctl<QLineEdit>(f, "EdtChkXxJe")->text(), Q("12.50"));
    // v12 and v15 are fields 11 and 14 of the bill row; v15 also reaches LeSSTCgSKR.
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbJzdChprQC")->currentText(), Q("v12"));
    EXPECT_EQ(Ctl<QComboBox>(f, "CmbJzdCprQC")->currentText(), Q("v15"));
    EXPECT_TRUE(Ctl<QCheckBox>(f, "ChbWTS", 5)->isChecked());
    EXPECT_EQ(Ctl<QLineEdit>(f, "EdtQt")->text(), Q("代发"));
    EXPECT_EQ(Ctl<QLineEdit>(f, "EdtWtsLeftDs")->text(), Q("市"));
    EXPECT_EQ(Ctl<QLineEdit>(f, "EdtEmsJbrQm")->text(), Q("e13"));
    EXPECT_EQ(Ctl<QLineEdit>(f, "LeSSTCgSKR")->text(), Q("v15"));
}
