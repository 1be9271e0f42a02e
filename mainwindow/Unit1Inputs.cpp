// The inputs the pages share: amounts, dates, purposes and extra information, stub labels, the Enter
// key, a few hints, and the buttons that open the data window.
#include "mainwindow/PageInputs.h"
#include "mainwindow/Unit1.h"

#include "mainwindow/AmountChecks.h"
#include "mainwindow/FrmCalc.h"

#include "data/FrmData.h"
#include "data/RecordViews.h"
#include "mainwindow/PrintRecords.h"
#include "platform/Messages.h"
#include "print/FormSet.h"
#include "print/ShareU.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDate>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// Both the main keyboard's Return and the keypad's Enter count as Enter for the event filter
// below.
bool Unit1InputsIsEnter(const QKeyEvent* k) { return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter; }

} // namespace

// GatherSharedInputs must run first, because the member lists it fills (amountEdits_, dateEdits_,
// usageCombos_ and the handler maps) are what ConnectTypedInputs and eventFilter read.
void TForm1::ConnectSharedInputs() {
    // The inputs every page shares, connected once.
    const qm::PageInputs all = GatherSharedInputs();
    ConnectTypedInputs(all);
    ConnectLabelsAndButtons(all);
    InstallInputFilters();
}

// Every page's PageInputs is merged by appending in pages_ order, and the pieces go into the
// members that eventFilter and the handlers look up by widget; the merged set is also returned for
// the connectors.
qm::PageInputs TForm1::GatherSharedInputs() {
    qm::PageInputs all;
    for (qm::MainPage* page : pages_) {
        const qm::PageInputs in = page->Inputs();
        all.Amounts += in.Amounts;
        all.Dates += in.Dates;
        all.DateLike += in.DateLike;
        all.Usages += in.Usages;
        all.PartyNames += in.PartyNames;
        all.Contacts += in.Contacts;
        all.Pinyin += in.Pinyin;
        all.StubLabels += in.StubLabels;
        all.TemplateCombos += in.TemplateCombos;
        all.PrintButtons += in.PrintButtons;
        all.OnLeave += in.OnLeave;
        all.OnEnter += in.OnEnter;
        all.OnHover += in.OnHover;
        all.ReprintLeaves += in.ReprintLeaves;
        all.EndorsementDates += in.EndorsementDates;
        // A page without a batch spin box adds nothing to batchSpins_.
        if (in.BatchSpin) batchSpins_.append(in.BatchSpin);
    }
    amountEdits_ = all.Amounts;
    dateEdits_ = all.Dates;
    dateLikeEdits_ = all.DateLike;
    usageCombos_ = all.Usages;
    // Only the edit half of each pinyin pair is kept, so eventFilter can let it steer the find
    // list; the combo is reached through the connection made in ConnectTypedInputs.
    for (const auto& [edit, combo] : std::as_const(all.Pinyin)) pinyinEdits_.append(edit);
    printButtons_ = all.PrintButtons;
    reprintLeaves_ = all.ReprintLeaves;
    endorsementDates_ = all.EndorsementDates;
    // Keyed by widget, so eventFilter finds a page's own action from the watched object alone.
    for (const auto& [w, f] : std::as_const(all.OnLeave)) leaveHandlers_.insert(w, f);
    for (const auto& [w, f] : std::as_const(all.OnEnter)) enterHandlers_.insert(w, f);
    for (const auto& [w, f] : std::as_const(all.OnHover)) hoverHandlers_.insert(w, f);
    // Each stub label maps to its prompt (first) and its help (second); EditLabelHint and
    // ShowLabelHint read these with their own fallbacks.
    for (const auto& l : std::as_const(all.StubLabels)) stubLabels_.insert(l.Label, {l.Prompt, l.Help});
    return all;
}

// Amounts, dates, purposes, party and contact combos, pinyin searches.
void TForm1::ConnectTypedInputs(const qm::PageInputs& all) {
    // textEdited, not textChanged, so the setText calls in EdtChkXxJeExit and CalcReturned don't
    // rerun the status preview.
    for (QLineEdit* e : std::as_const(amountEdits_)) {
        connect(e, &QLineEdit::textEdited, this, [this, e] { EdtChkXxJeChange(e); });
        e->setToolTip(QStringLiteral("输入小写数字,软件根据需要自动转换成大写"));
    }
    for (QLineEdit* e : std::as_const(dateEdits_)) {
        // With no context menu, a right click on a date edit leaves only its release, which
        // eventFilter turns into the calendar.
        e->setContextMenuPolicy(Qt::NoContextMenu);
        e->setToolTip(QStringLiteral("双击，日期自动为今天；右击，显示日期选择窗口"));
        e->setStatusTip(QStringLiteral("格式:2006-5-1,如果想不打印日期,只要清除内容即可"));
    }
    for (QLineEdit* e : std::as_const(dateLikeEdits_)) e->setContextMenuPolicy(Qt::NoContextMenu);
    for (QComboBox* c : std::as_const(usageCombos_)) {
        // Typing in the combo's edit and picking an item both run the same change handler;
        // activated comes only from user picks.
        connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, c] { CmbChkUsageChange(c); });
        connect(c, &QComboBox::activated, this, [this, c] { CmbChkUsageChange(c); });
    }

    // Name combos of the parties: typing lists the matching units.
    for (QComboBox* c : std::as_const(all.PartyNames))
        connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, c] { CmbChkSkrChange(c); });
    // Envelope and waybill unit / person combos list contact person, unit and phone.
    for (QComboBox* c : std::as_const(all.Contacts)) {
        // An empty text clears the status and the find list. A text equal to an item selects that
        // item and runs its select handler as a pick would. Anything else lists the matching
        // entries with their fields 10, 0 and 11.
        connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, c] {
            const QString text = c->currentText();
            if (text.isEmpty()) {
                SetStatusText(1, QString());
                HideSearchLists();
            } else if (c->findText(text, Qt::MatchExactly) >= 0) {
                c->setCurrentIndex(c->findText(text, Qt::MatchExactly));
                RunSelectHandler(c);
                SetStatusText(1, QStringLiteral("正好有1个单位符合条件"));
                HideSearchLists();
            } else {
                CounterpartKeywordFilter(c, 10, 0, 11);
            }
        });
    }

    // Pinyin searches.
    for (const auto& [edit, combo] : std::as_const(all.Pinyin)) {
        // Each pinyin edit searches the names of its paired combo on every keystroke.
        connect(edit, &QLineEdit::textEdited, this, [this, e = edit, c = combo] { PinyinSearchUnits(e, c); });
        edit->setToolTip(QStringLiteral("如要查询单位 票据打印软件公司 只要输入关键词\"票据\"的拼音缩写PJ"));
    }
}

void TForm1::ConnectLabelsAndButtons(const qm::PageInputs& all) {
    // Stub labels.
    for (const auto& stub : std::as_const(all.StubLabels)) {
        // The label's tooltip holds the stub text: a click edits it, and moving over the label
        // shows it in the status bar.
        qm::ClickLabel* l = stub.Label;
        connect(l, &qm::ClickLabel::clicked, this, [this, l] { EditLabelHint(l); });
        connect(l, &qm::ClickLabel::mouseMoved, this, [this, l] { ShowLabelHint(l); });
        // Blue while the mouse is over the label; clearing the sheet on leave returns it to the
        // default look.
        connect(l, &qm::ClickLabel::mouseEntered, this, [l] { l->setStyleSheet(QStringLiteral("color: #0000FF;")); });
        connect(l, &qm::ClickLabel::mouseLeft, this, [l] { l->setStyleSheet(QString()); });
    }

    // A click on a row applies it to searchOwner_, the combo the list was last shown under.
    connect(LbFindData, &QListWidget::itemClicked, this, [this] { LbFindDataClick(); });

    // Data-window buttons.
    connect(BtnLookKhdw, &QPushButton::clicked, this, [this] { BtnLookKhdwClick(); });
    connect(BtnLookUsage, &QPushButton::clicked, this, [this] { BtnLookUsageClick(); });
    connect(BtnMoreData, &QPushButton::clicked, this, [this] { BtnMoreDataClick(); });
    connect(BtnLookLog, &QPushButton::clicked, this, [this] { BtnLookLogClick(); });
    connect(BtnAllQuery, &QPushButton::clicked, this, [this] { BtnAllQueryClick(); });
    // The tooltips take each button's text as it is now; a later change of that text doesn't reach
    // them.
    for (QPushButton* b : {BtnLookKhdw, BtnLookUsage, BtnMoreData})
        b->setToolTip(QStringLiteral("浏览 ") + b->text() + QStringLiteral(" 可以增加、修改、导出等"));
    for (QPushButton* b : {BtnLookLog, BtnLookTsk}) b->setToolTip(QStringLiteral("浏览当前票据的 ") + b->text());
    BtnAllQuery->setToolTip(QStringLiteral("汇总所有票据打印记录,联合查询"));

    // Page switches go through PcMainChange, which saves the left page's settings and loads the
    // new page's lists.
    connect(PcMain, &QTabWidget::currentChanged, this, [this] { PcMainChange(); });
    // A template pick goes to CmbChkListChange, which chooses between loading an endorsement
    // template and showing the page's templates.
    for (QComboBox* c : std::as_const(all.TemplateCombos))
        connect(c, &QComboBox::activated, this, [this, c] { CmbChkListChange(c); });
    connect(BtnPrnSet, &QPushButton::clicked, this, [this] { BtnPrnSetClick(); });
}

// Line edits that are the inner editor of a combo or spin box are skipped, so their keys and focus
// are handled once, at the owner.
void TForm1::InstallInputFilters() {
    // Key, focus and mouse events of the inputs.
    for (QWidget* w : PcMain->findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(w) &&
            (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
            continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QSpinBox*>(w) ||
            qobject_cast<QPushButton*>(w))
            w->installEventFilter(this);
    }
    // Date edits get the filter here too, which covers any that lie outside PcMain.
    for (QLineEdit* e : std::as_const(dateEdits_)) e->installEventFilter(this);
}

// The arrow keys on a driving find list, '+' in an amount edit, and Enter on a driving list or on
// an edit, combo or spin box are consumed. Every other event, including those acted on, still goes
// on to QMainWindow::eventFilter.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    auto* combo = qobject_cast<QComboBox*>(watched);
    auto* widget = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // The list counts as open only while it is shown and owned by a combo. Its owner and any
        // pinyin edit then steer it. Up on row 0 gives row -1, which is out of range, so the
        // selection stays but the key is still eaten.
        const bool listOpen = !LbFindData->isHidden() && searchOwner_;
        const bool drivesList = listOpen && (watched == searchOwner_ || (edit && pinyinEdits_.contains(edit)));
        if (drivesList && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            const int row = LbFindData->currentRow() + (key->key() == Qt::Key_Up ? -1 : 1);
            if (row >= 0 && row < LbFindData->count()) LbFindData->setCurrentRow(row);
            return true;
        }
        // '+' in an amount edit opens the calculator instead of being typed.
        if (edit && amountEdits_.contains(edit) && key->text() == QLatin1String("+")) {
            EdtChkXxJeKeyPress(edit);
            return true;
        }
        if (!Unit1InputsIsEnter(key)) break;
        // Enter while the list is being steered takes its current row.
        if (drivesList) {
            LbFindDataClick();
            return true;
        }
        // The page's own Enter action runs first. For edits, combos and spin boxes the focus then
        // moves on. Other widgets, such as buttons, keep their normal Enter.
        if (const auto enter = enterHandlers_.value(widget)) enter();
        if (edit || combo || qobject_cast<QSpinBox*>(watched)) {
            CmbChkCprmcKeyDown(static_cast<QWidget*>(watched));
            return true;
        }
        break;
    }
    case QEvent::FocusOut: {
        // Leaving an input; a switch to another program's window is no leaving.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to another window or to a popup doesn't count as leaving, so the checks below
        // don't run.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
        // A widget gets only one leave action: the amount, date and purpose checks come before any
        // handler a page registered. The checks' return values aren't used here.
        if (edit && amountEdits_.contains(edit)) EdtChkXxJeExit(edit);
        else if (edit && dateEdits_.contains(edit)) EdtchkDateExit(edit);
        else if (combo && usageCombos_.contains(combo)) CmbChkUsageExit(combo);
        else if (const auto leave = leaveHandlers_.value(widget)) leave();
        break;
    }
    case QEvent::MouseButtonDblClick:
        // A double click writes today's date into both kinds of date edit.
        if (edit && (dateEdits_.contains(edit) || dateLikeEdits_.contains(edit))) EdtchkDateDblClick(edit);
        break;
    case QEvent::MouseButtonRelease:
        // Only the right button's release opens the calendar.
        if (edit && (dateEdits_.contains(edit) || dateLikeEdits_.contains(edit)) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            EdtchkDateMouseUp(edit);
        break;
    case QEvent::MouseButtonPress:
        // Opening a combo's own list closes the find list.
        if (combo) CmbChkUsageDropDown();
        break;
    case QEvent::Enter:
        // The tooltips of batch spin boxes and print buttons are rebuilt on each hover, so they
        // show the current count and printer.
        if (const auto hover = hoverHandlers_.value(widget)) hover();
        if (auto* spin = qobject_cast<QSpinBox*>(watched); spin && batchSpins_.contains(spin)) SeChkTskMouseMove(spin);
        if (auto* button = qobject_cast<QPushButton*>(watched); button && printButtons_.contains(button))
            BtnZzbsPrnMouseMove(button);
        break;
    default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- amounts ------------------------------------------------------------------------------------

void TForm1::EdtChkXxJeChange(QLineEdit* edit) {
    // Empty text clears the status. A valid amount shows FormatAmountText's form of it. Invalid
    // text leaves the previous status as it was.
    const QString text = edit->text();
    if (text.isEmpty()) SetStatusText(1, QString());
    else if (qm::IsValidAmountText(text)) SetStatusText(1, FormatAmountText(text));
}

// The edit that got the '+' isn't used: the total goes to the active page's first amount edit. A
// cancelled calculator (empty optional) changes nothing.
void TForm1::EdtChkXxJeKeyPress(QLineEdit* /*edit*/) {
    if (const std::optional<QString> total = ShowCalc(this)) CalcReturned(*total);
}

void TForm1::CalcReturned(const QString& total) {
    const qm::MainPage* p = MainPageAt(ActivePage());
    // value(0) gives nullptr when the page has no amount edits or there is no page, and then
    // nothing is written.
    QLineEdit* target = p ? p->Inputs().Amounts.value(0) : nullptr;
    if (!target) return;
    target->setText(total);
    target->setFocus();
}

// Returns true when the text is empty or accepted. An accepted amount is rewritten in
// ReadAmountText's form.
bool TForm1::EdtChkXxJeExit(QLineEdit* edit) {
    const QString text = edit->text();
    if (text.isEmpty()) return true;
    // The same rules the print button applies, so an amount the form's boxes can't hold is
    // refused here and not only when printing.
    // An amount already refused as it stands is not told again on every later click elsewhere;
    // the print button still refuses it.
    if (refusedAmounts_.value(edit) == text) return false;
    if (qm::CheckAmountBeforePrint(text)) {
        // Forgetting the text on success lets a later refusal of the same text be reported again.
        refusedAmounts_.remove(edit);
        edit->setText(ReadAmountText(text).Text);
        return true;
    }
    // Remembered per edit, and the focus goes back so the amount can be corrected.
    refusedAmounts_.insert(edit, text);
    edit->setFocus();
    return false;
}

// ---- dates --------------------------------------------------------------------------------------

bool TForm1::EdtchkDateExit(QLineEdit* edit) {
    // An empty date is accepted. A valid one goes through the far-date question. An invalid one is
    // reported and the focus is taken back on every leave, since unlike far dates it isn't
    // remembered.
    const QString text = edit->text();
    if (text.isEmpty()) return true;
    const QDate date = qm::ParseDateText(text);
    if (date.isValid()) {
        // A far date answered No is not asked again on every later click; the print button asks.
        if (farDatesAsked_.value(edit) == text) return true;
        if (!qm::ConfirmFarDate(date)) {
            farDatesAsked_.insert(edit, text);
            edit->setFocus();
            return false;
        }
        // Once confirmed, the memory is cleared and the date is rewritten in the short format.
        farDatesAsked_.remove(edit);
        edit->setText(FormatShortDate(date));
        return true;
    }
    qm::ShowError(QStringLiteral("日期无效或者格式错误"));
    edit->setFocus();
    return false;
}

void TForm1::EdtchkDateDblClick(QLineEdit* edit) { edit->setText(FormatShortDate(QDate::currentDate())); }

// The calendar is built on the first right click and reused. Each opening points calendarTarget_
// at this edit and moves the calendar, centred under the edit. For example, an edit at x=100, 80
// wide, with a 240-wide calendar gives left = 100 - 80 = 20, which is then kept inside the window.
void TForm1::EdtchkDateMouseUp(QLineEdit* edit) {
    if (!MonthCalendar) {
        MonthCalendar = new QCalendarWidget(this);
        MonthCalendar->setObjectName(QStringLiteral("MonthCalendar"));
        MonthCalendar->setGridVisible(true);
        MonthCalendar->adjustSize();
        MonthCalendar->hide();
        connect(MonthCalendar, &QCalendarWidget::activated, this, [this](const QDate& d) { CalendarDateChosen(d); });
    }
    const bool endorsement = endorsementDates_.contains(edit);
    MonthCalendar->setToolTip(endorsement ? QStringLiteral("双击，选择日期") : QStringLiteral("双击,选择日期"));
    calendarTarget_ = edit;
    const QPoint editTopLeft = edit->mapTo(this, QPoint(0, 0));
    const int w = MonthCalendar->width();
    int left = editTopLeft.x() - qRound((w - edit->width()) / 2.0);
    // max(0, …) keeps clamp's upper bound no lower than its lower bound when the calendar is wider
    // than the window.
    left = std::clamp(left, 0, std::max(0, width() - w));
    int top = editTopLeft.y() + edit->height() + 2;
    // When it would run past the window's bottom, the calendar opens above the edit, with the same
    // 2-pixel gap.
    if (top + MonthCalendar->height() > height()) top = std::max(0, editTopLeft.y() - MonthCalendar->height() - 2);
    MonthCalendar->move(left, top);
    // The calendar always starts on today, not on the edit's current date.
    MonthCalendar->setSelectedDate(QDate::currentDate());
    MonthCalendar->show();
    MonthCalendar->raise();
}

void TForm1::CalendarDateChosen(const QDate& date) {
    // The date goes to the edit the calendar was opened for.
    if (calendarTarget_) calendarTarget_->setText(FormatShortDate(date));
    // QCalendarWidget::activated comes from a double click or Enter, and the calendar hides after
    // either.
    if (MonthCalendar) MonthCalendar->hide();
}

// ---- purposes and extra information -------------------------------------------------------------

void TForm1::CmbChkUsageChange(QComboBox* combo) {
    const QString text = combo->currentText();
    if (text.isEmpty()) {
        SetStatusText(1, QString());
        HideSearchLists();
        return;
    }
    // A text equal to the current item's text means an item is already chosen, so no search runs.
    const int index = combo->currentIndex();
    if (index >= 0 && combo->itemText(index) == text) {
        HideSearchLists();
        return;
    }
    UsageKeywordFilter(combo);
}

void TForm1::CmbChkUsageExit(QComboBox* combo) {
    // On leaving, an item number typed into the combo, such as "3" in a combo of at least three
    // items, selects that item (index 2). IsItemNumberText decides whether the text counts as one,
    // given the item count.
    if (qm::IsItemNumberText(combo->currentText(), combo->count()))
        combo->setCurrentIndex(combo->currentText().trimmed().toInt() - 1);
}

void TForm1::CmbChkUsageDropDown() { LbFindData->hide(); }

void TForm1::CmbChkSkrChange(QComboBox* combo) {
    const QString text = combo->currentText();
    if (text.isEmpty()) {
        SetStatusText(1, QString());
        HideSearchLists();
        return;
    }
    // An exact match selects that item and runs its select handler as a pick would. Otherwise the
    // find list shows the entries' fields 0, 2 and 3.
    const int found = combo->findText(text, Qt::MatchExactly);
    if (found >= 0) {
        // The index is set only when it differs, so an unchanged choice doesn't emit
        // currentIndexChanged again.
        if (combo->currentIndex() != found) combo->setCurrentIndex(found);
        RunSelectHandler(combo);
        SetStatusText(1, QStringLiteral("正好有1个单位符合条件"));
        HideSearchLists();
        return;
    }
    CounterpartKeywordFilter(combo, 0, 2, 3);
}

// ---- Enter key ----------------------------------------------------------------------------------

void TForm1::CmbChkCprmcKeyDown(QWidget* control) {
    HideSearchLists();
    // The next control in the tab order that can take the focus (not the edit inside a combo or
    // spin box, which stands for its owner).
    QWidget* next = control->nextInFocusChain();
    // The walk stops at the first control that takes Tab focus, is enabled and is visible in this
    // window. If it comes back round to the starting control, the focus stays where it was.
    while (next && next != control) {
        const bool inner = qobject_cast<QLineEdit*>(next) && (qobject_cast<QComboBox*>(next->parentWidget()) ||
                                                              qobject_cast<QAbstractSpinBox*>(next->parentWidget()));
        if (!inner && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisibleTo(this)) break;
        next = next->nextInFocusChain();
    }
    if (next && next != control) next->setFocus(Qt::TabFocusReason);
}

// ---- stub labels --------------------------------------------------------------------------------

void TForm1::EditLabelHint(QLabel* label) {
    QString text = label->toolTip();
    // The prompt is the label's registered one, or a default. Cancelling leaves the text and the
    // bold state as they were.
    if (!qm::InputTextDialog(qm::kMsgCaption,
                             stubLabels_.value(label, {QStringLiteral("请输入存根的用途内容"), {}}).first, text, false))
        return;
    label->setToolTip(text);
    UpdateLabelBold(label);
}

void TForm1::ShowLabelHint(QLabel* label) {
    const QString hint = label->toolTip();
    // The status shows the stub text when there is one, otherwise the registered help, or a
    // default help.
    SetStatusText(1, hint.isEmpty() ? stubLabels_.value(label, {{}, QStringLiteral("设置存根内容")}).second : hint);
}

void TForm1::UpdateLabelBold(QLabel* label) {
    QFont f = label->font();
    // A label is bold exactly while it holds stub text.
    f.setBold(!label->toolTip().isEmpty());
    label->setFont(f);
}

void TForm1::ClearLabelText(QLabel* label) {
    label->setToolTip(QString());
    UpdateLabelBold(label);
}

// ---- hints --------------------------------------------------------------------------------------

void TForm1::SeChkTskMouseMove(QSpinBox* spin) {
    // The count is maximum - minimum + 1; a range of 1 to 50 gives 50 sheets.
    spin->setToolTip(QStringLiteral("批量打印数据,共") + QString::number(spin->maximum() - spin->minimum() + 1) +
                     QStringLiteral("张票据"));
}

void TForm1::BtnZzbsPrnMouseMove(QPushButton* button) {
    // The printer name is read at hover time; without FormSet it is empty.
    const QString printer = FormSet ? FormSet->Model().Print.PrinterName : QString();
    button->setToolTip((IsDirectPrint ? QStringLiteral("直接打印") : QStringLiteral("先预览再打印")) +
                       QStringLiteral("\r\n") + QStringLiteral("打印机：") + printer);
}

// ---- data-window buttons ------------------------------------------------------------------------

void TForm1::BtnLookKhdwClick() {
    // Without FrmData nothing opens. The wait cursor covers only the loading and is restored
    // before the modal window shows.
    if (!FrmData) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FrmData->LoadKhdwGrid();
    FrmData->setWindowTitle(QStringLiteral("往来单位数据"));
    QApplication::restoreOverrideCursor();
    FrmData->ShowModal();
}

void TForm1::BtnLookUsageClick() {
    if (!FrmData) return;
    FrmData->LoadUsageGrid();
    FrmData->setWindowTitle(QStringLiteral("用途数据"));
    FrmData->ShowModal();
}

// More data kinds are offered through a menu at the mouse position.
void TForm1::BtnMoreDataClick() { PpmMoreData->popup(QCursor::pos()); }

void TForm1::OpenListTable(DataKind kind) {
    if (!FrmData) return;
    // dkMoreInfo loads its own grid. Any other kind reads a two-column text file in AppDir:
    // dkLetterItems reads one file name, and every other kind the other.
    if (kind == dkMoreInfo) {
        FrmData->LoadMoreInfoGrid();
        FrmData->setWindowTitle(QStringLiteral("附加信息数据"));
    } else {
        const QString name = kind == dkLetterItems ? QStringLiteral("信函物品") : QStringLiteral("信函留言");
        const QString path = AppDir() + name + QStringLiteral(".txt");
        FrmData->SetTag(kind);
        FrmData->SetShownFile(path);
        const QString header = QStringLiteral("序号,") + name;
        // When the file is missing, LoadGrid isn't called, and both a missing file and a failed
        // load fall back to two built-in lines.
        if (!QFileInfo::exists(path) || !FrmData->LoadGrid(path, header, 2)) {
            const QStringList defaults = kind == dkLetterItems
                                             ? QStringList{QStringLiteral("书籍"), QStringLiteral("文件")}
                                             : QStringList{QStringLiteral("请查收"), QStringLiteral("收件后请回复")};
            FrmData->LoadLines(defaults, header, 2);
        }
    }
    FrmData->ShowModal();
}

// This year's record file is tried first, then last year's. An empty template name gets the same
// message as a missing file.
void TForm1::BtnLookLogClick() {
    const qm::MainPageIndex page = ActivePage();
    const QString name = PageTemplateCombo(page)->currentText();
    const int year = QDate::currentDate().year();
    QString path = PrintRecordFileName(name, year);
    if (!QFileInfo::exists(path)) path = PrintRecordFileName(name, year - 1);
    if (name.isEmpty() || !QFileInfo::exists(path)) {
        qm::ShowInformation(name + QStringLiteral(" 好像没有打印记录"));
        return;
    }
    if (!FrmData) return;
    const QString header = *MainPageAt(page)->Kind().Records->Header;
    FrmData->SetTag(dkPrintRecords);
    FrmData->SetShownFile(path);
    // The column count is the header's commas plus one, so "a,b,c" gives 3 columns.
    if (!FrmData->LoadGrid(path, header, static_cast<int>(header.count(QLatin1Char(','))) + 1)) {
        qm::ShowError(QStringLiteral("打印记录文件无法读取：") + path);
        return;
    }
    FrmData->ChangeJeCol();
    FrmData->ShowModal();
}

void TForm1::BtnAllQueryClick() {
    // Only pages whose records belong to the bank-form note group may open the joint query.
    if (MainPageAt(ActivePage())->Kind().Records->Notes != qm::NoteGroup::BankForms) {
        qm::ShowWarning(QStringLiteral("汇总联查只适合银行票据"));
        return;
    }
    if (!FrmData) return;
    FrmData->SetTag(dkSummary);
    FrmData->setWindowTitle(QStringLiteral("打印记录汇总联查"));
    FrmData->ShowModal();
}

// ---- template editor ----------------------------------------------------------------------------

void TForm1::CmbChkListChange(QComboBox* combo) {
    // While a print job runs, the editor's template isn't changed.
    if (!FormSet || PrintRoad.Busy()) return; // a running job keeps its template in the editor
    const QString name = combo->currentText();
    for (qm::MainPage* page : pages_) {
        // An endorsement template (cash, transfer) is loaded when another one is in the editor.
        for (const BillCategory category : {bcXjBs, bcZzBs}) {
            if (page->CategoryCombo(category) != combo) continue;
            if (FormSet->TemplateList().SelectedName() != name)
                FormSet->LoadEndorsementTemplate(name, category - bcXjBs);
            // This return leaves the whole method, so an endorsement combo never reaches
            // ShowPageTemplates.
            return;
        }
    }
    const qm::MainPage* active = MainPageAt(ActivePage());
    // Any other template combo shows the page templates under the active page's category, or -1
    // when there is no active page.
    FormSet->ShowPageTemplates(name, active ? active->Kind().Category : -1);
}

void TForm1::BtnPrnSetClick() {
    if (PrintRoad.Busy()) return;
    // Changed main settings are saved before the template dialog opens.
    if (NumberChanged) SaveMainSettings();
    if (FormSet) FormSet->exec();
}
