#pragma once
// Reprints of every bank form kind: printed with one kind, every kind field changed on the page,
// the record reprinted through the data window's record view and printed again.
#include "tests/common/Controls.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include "data/DataTableModel.h"
#include "data/RecordViews.h"
#include "platform/CommaText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <vector>

namespace qmtest {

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

    // New files in the PDF folder since names was taken.
    QStringList NewPdfs(const QStringList& names) const {
        QStringList added;
        for (const QString& n : Pdfs())
            if (!names.contains(n)) added << Dir() + Q("pdf/") + n;
        return added;
    }
    // One form kind: printed with its kind, every kind field changed on the page, the record
    // reprinted through the data window and printed again; the two records must agree. first and
    // again: the PDF files each press made.
    void PrintAndReprint(const KindCase& c, QStringList& firstPdfs, QStringList& againPdfs) {
        GoTo(c.page);
        const QString tpl = Q(c.tpl);
        C<QLineEdit>(c.date)->setText(Q("2026-12-15"));
        C<QLineEdit>(c.amount)->setText(Q("12.00"));
        c.printedKind();
        msgs.Clear();
        QStringList before = Pdfs();
        C<QPushButton>(c.button)->click();
        firstPdfs = NewPdfs(before);
        const QStringList printed = LastRecord(tpl);
        ASSERT_FALSE(printed.isEmpty()) << msgs.Texts().join(Q("|")).toStdString();
        if (!c.fields.isEmpty()) {
            EXPECT_EQ(printed[4], c.fields[0]);
        }
        if (c.fields.size() > 1) {
            ASSERT_EQ(printed.size(), 23);
            EXPECT_EQ(printed.mid(20, 2), c.fields.mid(1));
        }

        c.otherKind();
        Reprint();
        c.expectKind();
        msgs.Clear();
        before = Pdfs();
        C<QPushButton>(c.button)->click();
        againPdfs = NewPdfs(before);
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
    // Every bank form kind, each with every field that chooses its kind.
    std::vector<KindCase> Cases() {
        return {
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
    }
};

// Every per-form input of a bank page, found in the page's widget tree: its line edits, combos, mark
// boxes and stub hints. What is no part of one form is left out by name: the template and linkage
// choosers, the pinyin filters, the bill number (the paper's own, typed for each sheet), the
// endorsement tabs and the template's options (boxes without a number, option combos).
class ReprintEveryField : public ReprintKinds {
protected:
    void AdjustTemplate(TemplateModel& m) const override {
        for (TTemplateFieldRow& r : m.Rows) r.Items[fcPrint] = Q("打印"); // every field reaches the paper
    }
    static bool FormInput(const QString& name) {
        static const QRegularExpression notForm(
            Q("^qt_|List|Pysx|^edt.*No$|toJzd|ToChk|Def|Ywlx|XjBs|Xjbs|xjBs|ZzBs|Zzbs|Copies|Tsk"));
        return !name.isEmpty() && !notForm.match(name).hasMatch();
    }
    static bool Mark(const QString& name) { return name.startsWith(Q("Chb")) && name.back().isDigit(); }
    // The page's options all on, so that stubs and receipts print too.
    void OptionsOn(QWidget* sheet) {
        for (QCheckBox* b : sheet->findChildren<QCheckBox*>())
            if (FormInput(b->objectName()) && !Mark(b->objectName()) && !b->isChecked()) b->click();
    }
    // Every form input of the page given a value of round (0 or 1), different in each round.
    void FillEveryInput(QWidget* sheet, int round) {
        int n = round * 1000 + 5100;
        for (QLineEdit* e : sheet->findChildren<QLineEdit*>()) {
            const QString name = e->objectName();
            if (!FormInput(name) || e->isReadOnly() || qobject_cast<QComboBox*>(e->parentWidget())) continue;
            if (name.contains(Q("Date"))) e->setText(round ? Q("2026-11-20") : Q("2026-12-15"));
            else if (name.contains(Q("Xx"), Qt::CaseInsensitive)) e->setText(round ? Q("34.00") : Q("12.00"));
            else e->setText(QString::number(++n));
        }
        for (QComboBox* c : sheet->findChildren<QComboBox*>()) {
            if (!FormInput(c->objectName())) continue;
            if (c->isEditable()) {
                c->setEditText(QString::number(++n));
            } else if (c->count() > 1) {
                const int i = round ? 0 : c->count() - 1;
                c->setCurrentIndex(i);
                Q_EMIT c->activated(i);
            }
        }
        for (const char* hint : {"LblChkCgSkr", "LblChkUsage", "LblJzdUsage"})
            for (QLabel* l : sheet->findChildren<QLabel*>(QString::fromLatin1(hint)))
                l->setToolTip(QString::number(++n));
        // A group's marks clicked in order leave its last box checked, in reverse its first.
        QList<QCheckBox*> marks;
        for (QCheckBox* b : sheet->findChildren<QCheckBox*>())
            if (FormInput(b->objectName()) && Mark(b->objectName())) marks << b;
        std::sort(marks.begin(), marks.end(), [round](QCheckBox* a, QCheckBox* b) {
            const bool less = a->objectName().size() != b->objectName().size()
                                  ? a->objectName().size() < b->objectName().size()
                                  : a->objectName() < b->objectName();
            return round ? !less && a != b : less;
        });
        for (QCheckBox* b : marks)
            if (!b->isChecked()) b->click();
    }
    QLineEdit* NumberEdit(QWidget* sheet) {
        for (QLineEdit* e : sheet->findChildren<QLineEdit*>())
            if (e->objectName().startsWith(Q("edt")) && e->objectName().endsWith(Q("No"))) return e;
        return nullptr;
    }
    // One bank page: every input filled and printed, every input changed, the record reprinted through
    // the data window and printed on the same sheet number. The records must agree (but for the
    // print time and the number the page stepped); first and again: the PDFs of the two presses.
    void FillPrintChangeReprint(const KindCase& c, QStringList& firstPdfs, QStringList& againPdfs) {
        GoTo(c.page);
        QWidget* sheet = form->MainPageAt(c.page)->Sheet();
        OptionsOn(sheet);
        FillEveryInput(sheet, 0);
        QLineEdit* number = NumberEdit(sheet);
        ASSERT_NE(number, nullptr);
        const QString sheetNo = number->text();
        msgs.Clear();
        QStringList before = Pdfs();
        C<QPushButton>(c.button)->click();
        firstPdfs = NewPdfs(before);
        QStringList first = LastRecord(Q(c.tpl));
        ASSERT_FALSE(first.isEmpty()) << msgs.Texts().join(Q("|")).toStdString();

        FillEveryInput(sheet, 1);
        Reprint();
        number->setText(sheetNo);
        msgs.Clear();
        before = Pdfs();
        C<QPushButton>(c.button)->click();
        againPdfs = NewPdfs(before);
        EXPECT_TRUE(msgs.Empty()) << msgs.Texts().join(Q("|")).toStdString();
        QStringList again = LastRecord(Q(c.tpl));
        for (QStringList* r : {&again, &first}) {
            ASSERT_GE(r->size(), 20);
            (*r)[0] = (*r)[1] = QString();
        }
        EXPECT_EQ(again.join(Q("|")).toStdString(), first.join(Q("|")).toStdString());
    }
};

} // namespace qmtest
