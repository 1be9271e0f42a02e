// A reprint prints the form its record stands for: every field that chooses the kind of form
// (cheque type, remittance way, slip type with its bill kind and count, business marks) is put back
// from the record, whatever the page was set to, and the new record says what was printed again.
#include "tests/common/Controls.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include "data/DataTableModel.h"
#include "data/RecordViews.h"
#include "platform/CommaText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

namespace {

using namespace qmtest;

class ReprintKinds : public MainWindowFixture {
protected:
    std::vector<std::pair<int, QString>> Templates() const override {
        auto t = MainWindowFixture::Templates();
        t.insert(t.end(), {{4, Q("普通电汇类模版")}, {5, Q("业务委托书类模版")}, {8, Q("实时通类模版")}});
        return t;
    }
    template <class W>
    W* C(const char* name) {
        return Ctl<W>(*form, name);
    }
    QRadioButton* Radio(const char* group, const QString& caption) {
        for (QRadioButton* b : C<QWidget>(group)->findChildren<QRadioButton*>())
            if (b->text() == caption) return b;
        ADD_FAILURE() << "no radio " << caption.toStdString();
        return nullptr;
    }
    void Mark(const char* prefix, int number) {
        QCheckBox* box = Ctl<QCheckBox>(*form, prefix, number);
        if (!box->isChecked()) box->click();
    }
    // The last record of a template reprinted through the data window's record view.
    void Reprint() {
        data->ShowModalHook = [](TFrmData& d) {
            d.SgData->SetCurrent(d.SgData->Table().LastRow(), 1);
            d.BtnAgainPrintClick();
            return 0;
        };
        form->BtnLookLogClick();
    }
    QStringList LastRecord(const QString& tpl) const {
        const QStringList r = Records(tpl);
        return r.isEmpty() ? QStringList() : qm::CommaTextSplit(r.last());
    }
};

struct KindCase {
    int page;
    const char* tpl;
    const char* date;
    const char* amount;
    const char* button;
    std::function<void()> printedKind; // the kind the record is printed with
    std::function<void()> otherKind;   // every kind field changed on the page
    std::function<void()> expectKind;  // the page after the reprint
    QStringList fields;                // record fields 4 (and 20, 21 for slips)
};

TEST_F(ReprintKinds, EveryKindFieldComesBackFromTheRecord) {
    const std::vector<KindCase> cases = {
        {TForm1::pgChk,
         "支票类模版",
         "EdtchkDate",
         "EdtChkXxJe",
         "BtnChkPrn",
         [this] { Radio("RgChkType", Q("转账支票"))->click(); },
         [this] { Radio("RgChkType", Q("现金支票"))->click(); },
         [this] { EXPECT_TRUE(Radio("RgChkType", Q("转账支票"))->isChecked()); },
         {Q("转账支票")}},
        {TForm1::pgChk,
         "支票类模版",
         "EdtchkDate",
         "EdtChkXxJe",
         "BtnChkPrn",
         [this] { Radio("RgChkType", Q("现金支票"))->click(); },
         [this] { Radio("RgChkType", Q("转账支票"))->click(); },
         [this] { EXPECT_TRUE(Radio("RgChkType", Q("现金支票"))->isChecked()); },
         {Q("现金支票")}},
        {TForm1::pgJzd,
         "进账单类模版",
         "EdtJzdDate",
         "EdtJzdXxJe",
         "BtnJzdPrn",
         [this] {
             Radio("RgJzdType", Q("收款进账单"))->click();
             C<QComboBox>("CmbJzdType")->setEditText(Q("银行汇票"));
             C<QLineEdit>("EdtJzdNum")->setText(Q("3"));
         },
         [this] {
             Radio("RgJzdType", Q("付款进账单"))->click();
             C<QComboBox>("CmbJzdType")->setEditText(Q("转账支票"));
             C<QLineEdit>("EdtJzdNum")->setText(Q("1"));
         },
         [this] {
             EXPECT_TRUE(Radio("RgJzdType", Q("收款进账单"))->isChecked());
             EXPECT_EQ(C<QComboBox>("CmbJzdType")->currentText(), Q("银行汇票"));
             EXPECT_EQ(C<QLineEdit>("EdtJzdNum")->text(), Q("3"));
         },
         {Q("收款进账单"), Q("银行汇票"), Q("3")}},
        {TForm1::pgDh,
         "普通电汇类模版",
         "EdtDhDate",
         "EdtDhXxJe",
         "BtnPtdhPrn",
         [this] { Mark("ChbDH", 2); },
         [this] { Mark("ChbDH", 1); },
         [this] {
             EXPECT_TRUE(Ctl<QCheckBox>(*form, "ChbDH", 2)->isChecked());
             EXPECT_FALSE(Ctl<QCheckBox>(*form, "ChbDH", 1)->isChecked());
         },
         {Q("加急")}},
        {TForm1::pgWts,
         "业务委托书类模版",
         "EdtWtsDate",
         "EdtWtsJeXx",
         "BtnWtsPrn",
         [this] { Mark("ChbWTS", 2); },
         [this] { Mark("ChbWTS", 1); },
         [this] { EXPECT_TRUE(Ctl<QCheckBox>(*form, "ChbWTS", 2)->isChecked()); },
         {}},
        {TForm1::pgSST,
         "实时通类模版",
         "EdtSSTDate",
         "EdtSSTJEXx",
         "BtnSSTPrint",
         [this] { Mark("ChbSST", 3); },
         [this] { Mark("ChbSST", 1); },
         [this] { EXPECT_TRUE(Ctl<QCheckBox>(*form, "ChbSST", 3)->isChecked()); },
         {}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.tpl + std::string(" ") + (c.fields.isEmpty() ? "" : c.fields[0].toStdString()));
        GoTo(c.page);
        const QString tpl = Q(c.tpl);
        C<QLineEdit>(c.date)->setText(Q("2026-12-15"));
        C<QLineEdit>(c.amount)->setText(Q("12.00"));
        c.printedKind();
        msgs.Clear();
        C<QPushButton>(c.button)->click();
        const QStringList printed = LastRecord(tpl);
        ASSERT_FALSE(printed.isEmpty()) << msgs.Texts().join(Q("|")).toStdString();
        if (!c.fields.isEmpty()) {
            EXPECT_EQ(printed[4], c.fields[0]);
        }
        if (c.fields.size() > 1) {
            ASSERT_EQ(printed.size(), 22);
            EXPECT_EQ(printed.mid(20), c.fields.mid(1));
        }

        c.otherKind();
        Reprint();
        c.expectKind();
        msgs.Clear();
        C<QPushButton>(c.button)->click();
        EXPECT_TRUE(msgs.Empty()) << msgs.Texts().join(Q("|")).toStdString();
        QStringList again = LastRecord(tpl), first = printed;
        ASSERT_EQ(Records(tpl).size() % 2, 0);
        // Everything but the print time and the bill number, which the page steps.
        for (QStringList* r : {&again, &first}) {
            ASSERT_GE(r->size(), 20);
            (*r)[0] = (*r)[1] = (*r)[7] = QString();
        }
        EXPECT_EQ(again, first);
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
    t.Load({old}, qm::RecordHeaderForType(2), qm::HeaderColumnCount(qm::RecordHeaderForType(2)));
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
