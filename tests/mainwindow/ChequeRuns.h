#pragma once
// The cheque page worked as a clerk works it, through the real main window and data window: a payee
// picked by its pinyin initials or typed over, an amount typed, the print button pressed, by hand
// or in a batch run of either kind started from the data window's batch view.
#include "tests/common/Controls.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include "mainwindow/BatchFiles.h"
#include "mainwindow/PageInputs.h"
#include "platform/CommaText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <string>

namespace qmtest {

enum class ChequeRun { Manual, PerPress, OneJob };

// A test name part.
inline std::string RunId(ChequeRun r) {
    return r == ChequeRun::Manual ? "Manual" : r == ChequeRun::PerPress ? "PerPress" : "OneJob";
}

inline const QString kChequeTemplate = QStringLiteral("支票类模版");

template <class Base = MainWindowFixture>
class ChequeRunFixture : public Base {
protected:
    QStringList Units() const override {
        return {Line({Q("甲公司"), Q("甲"), Q("1001"), Q("工行")}),
                Line({Q("寻梦商贸经营部"), Q("寻梦商贸"), Q("6222001"), Q("工行杭州分行")}),
                Line({Q("衢州商贸有限公司"), Q("衢商"), Q("6222002"), Q("农行衢州分行")})};
    }
    void SetUp() override {
        Base::SetUp();
        if (::testing::Test::HasFatalFailure()) return;
        // Shown and active, so that focus moves between the inputs as the clerk's keys move it.
        this->form->show();
        this->form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(this->form.get()));
        C<QLineEdit>("edtChkNo")->setText(Q("0001"));
        C<QLineEdit>("EdtchkDate")->setText(Q("2026-12-15"));
        C<QCheckBox>("ChbChkCgPrn")->setChecked(true);
    }

    template <class W>
    W* C(const char* name) {
        return Ctl<W>(*this->form, name);
    }
    // Typed as a clerk types: ASCII by keys, Chinese as the input method commits it.
    static void TypeText(QWidget* w, const QString& text) {
        QString run;
        auto commit = [&] {
            if (run.isEmpty()) return;
            QInputMethodEvent e;
            e.setCommitString(run);
            QApplication::sendEvent(w, &e);
            run.clear();
        };
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                commit();
                QTest::keyClick(w, c.toLatin1());
            } else {
                run += c;
            }
        }
        commit();
    }
    // Keys typed over what an edit or an editable combo holds.
    static void Overtype(QWidget* w, const QString& text) {
        w->setFocus();
        QLineEdit* edit = qobject_cast<QLineEdit*>(w);
        if (auto* combo = qobject_cast<QComboBox*>(w)) edit = combo->lineEdit();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        TypeText(edit, text);
    }
    // The clerk moves on to the purpose (the left input's exit handler runs).
    void Leave() {
        C<QComboBox>("CmbChkUsage")->setFocus();
        QCoreApplication::processEvents();
    }
    void PickByPinyin(const QString& initials) {
        auto* e = C<QLineEdit>("EdtChkPysx");
        e->setFocus();
        e->clear();
        QTest::keyClicks(e, initials);
    }
    void Press() { C<QPushButton>("BtnChkPrn")->click(); }

    // A batch file of the cheque template, run from the data window's batch view.
    void StartRun(const QList<QStringList>& rows, ChequeRun run) {
        ASSERT_TRUE(qm::SaveTskRows(qm::TskFileName(kChequeTemplate), rows));
        this->data->ShowModalHook = [run](TFrmData& d) {
            d.ChbAutoContinue->setChecked(run == ChequeRun::OneJob);
            d.BtnTskStartClick();
            return 0;
        };
        this->form->BtnLookTskClick();
        ASSERT_TRUE(this->form->PrintRoad.Batch().Active());
    }
    QList<QStringList> TskRows() const {
        QList<QStringList> rows;
        qm::LoadTskRows(qm::TskFileName(kChequeTemplate), rows);
        return rows;
    }
    QStringList RecordFields(int i) const {
        const QStringList records = this->Records(kChequeTemplate);
        return i < records.size() ? qm::CommaTextSplit(records[i]) : QStringList();
    }
    // The counterpart file's line of a unit name, as fields ({} when there is none).
    QList<QStringList> UnitLines() const {
        QFile f(this->Dir() + Q("往来单位数据.txt"));
        QList<QStringList> lines;
        if (!f.open(QIODevice::ReadOnly)) return lines;
        for (const QString& l : qm::FromGbk(f.readAll()).split(Q("\r\n"), Qt::SkipEmptyParts))
            lines.append(qm::CommaTextSplit(l));
        return lines;
    }
};

inline QStringList ChequeRow(const QString& date, const QString& payee, const QString& account, const QString& bank,
                             const QString& amount) {
    return {date, payee, account, bank, amount, QString(), QString(), QString()};
}

} // namespace qmtest
