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

bool IsEnter(const QKeyEvent* k) { return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter; }

} // namespace

void TForm1::ConnectSharedInputs() {
    amountEdits_ = {EdtChkXxJe, EdtJzdXxJe, EdtDhXxJe, EdtWtsJeXx, EdtSSTJEXx};
    dateEdits_ = {EdtchkDate, EdtJzdDate, EdtDhDate, EdtWtsDate, EdtSSTDate, EdtSSTCgDate, EdtXjbsDate, EdtZzbsDate};
    usageCombos_ = {CmbChkUsage, CmbJzdUsage, CmbDhUsage, CmbWtsUsage,    CmbSSTUsage, CmbChkInfo,
                    CmbJzdInfo,  CmbDhInfo,   CmbWtsInfo, CmbSSTMoreInfo, CmbXjbsInfo, CmbZzbsInfo};

    for (QLineEdit* e : std::as_const(amountEdits_)) {
        connect(e, &QLineEdit::textEdited, this, [this, e] { EdtChkXxJeChange(e); });
        e->setToolTip(QStringLiteral("输入小写数字,软件根据需要自动转换成大写"));
    }
    for (QLineEdit* e : std::as_const(dateEdits_)) {
        e->setContextMenuPolicy(Qt::NoContextMenu);
        e->setToolTip(QStringLiteral("双击，日期自动为今天；右击，显示日期选择窗口"));
        e->setStatusTip(QStringLiteral("格式:2006-5-1,如果想不打印日期,只要清除内容即可"));
    }
    EdtJzdNum->setContextMenuPolicy(Qt::NoContextMenu);
    for (QComboBox* c : std::as_const(usageCombos_)) {
        connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, c] { CmbChkUsageChange(c); });
        connect(c, &QComboBox::activated, this, [this, c] { CmbChkUsageChange(c); });
    }

    // Name combos of the parties: typing lists the matching units.
    for (QComboBox* c : {CmbChkSkr, CmbJzdChprQC, CmbJzdCprQC, CmbDhHkrQc, CmbDhSkrQc, CmbWtsLeftQc, CmbWtsRightQc,
                         CmbSSTFKRQC, CmbSSTRightQC})
        connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, c] { CmbChkSkrChange(c); });
    // Envelope and waybill unit / person combos list contact person, unit and phone.
    for (QComboBox* c : {CmbLetterSxrDw, CmbLetterSxrXm, CmbEmsSjrXm, CmbEmsJjDwMc}) {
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
    const std::pair<QLineEdit*, QComboBox*> pinyin[] = {
        {EdtChkPysx, CmbChkSkr}, {EdtJzdLeftPysx, CmbJzdChprQC}, {EdtJzdRightPysx, CmbJzdCprQC},
        {EdtDhPysx, CmbDhSkrQc}, {EdtWtsPysx, CmbWtsRightQc},
    };
    for (const auto& [edit, combo] : pinyin) {
        connect(edit, &QLineEdit::textEdited, this, [this, e = edit, c = combo] { PinyinSearchUnits(e, c); });
        edit->setToolTip(QStringLiteral("如要查询单位 票据打印软件公司 只要输入关键词\"票据\"的拼音缩写PJ"));
    }

    // Stub labels.
    for (qm::ClickLabel* l : {LblChkCgSkr, LblChkUsage, LblJzdUsage}) {
        connect(l, &qm::ClickLabel::clicked, this, [this, l] { EditLabelHint(l); });
        connect(l, &qm::ClickLabel::mouseMoved, this, [this, l] { ShowLabelHint(l); });
        connect(l, &qm::ClickLabel::mouseEntered, this, [l] { l->setStyleSheet(QStringLiteral("color: #0000FF;")); });
        connect(l, &qm::ClickLabel::mouseLeft, this, [l] { l->setStyleSheet(QString()); });
    }

    connect(LbFindData, &QListWidget::itemClicked, this, [this] { LbFindDataClick(); });

    // Data-window buttons.
    connect(BtnLookKhdw, &QPushButton::clicked, this, [this] { BtnLookKhdwClick(); });
    connect(BtnLookUsage, &QPushButton::clicked, this, [this] { BtnLookUsageClick(); });
    connect(BtnMoreData, &QPushButton::clicked, this, [this] { BtnMoreDataClick(); });
    connect(BtnLookLog, &QPushButton::clicked, this, [this] { BtnLookLogClick(); });
    connect(BtnAllQuery, &QPushButton::clicked, this, [this] { BtnAllQueryClick(); });
    for (QPushButton* b : {BtnLookKhdw, BtnLookUsage, BtnMoreData})
        b->setToolTip(QStringLiteral("浏览 ") + b->text() + QStringLiteral(" 可以增加、修改、导出等"));
    for (QPushButton* b : {BtnLookLog, BtnLookTsk}) b->setToolTip(QStringLiteral("浏览当前票据的 ") + b->text());
    BtnAllQuery->setToolTip(QStringLiteral("汇总所有票据打印记录,联合查询"));

    connect(PcMain, &QTabWidget::currentChanged, this, [this] { PcMainChange(); });
    for (QComboBox* c : {CmbChkList, CmbXjBsList, CmbZzBsList, CmbJzdList, CmbDhList, CmbWtsList, CmbLetterList,
                         CmbEmsList, CmbSSTFKList})
        connect(c, &QComboBox::activated, this, [this, c] { CmbChkListChange(c); });
    connect(BtnPrnSet, &QPushButton::clicked, this, [this] { BtnPrnSetClick(); });

    // Key, focus and mouse events of the inputs.
    for (QWidget* w : PcMain->findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(w) &&
            (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
            continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QSpinBox*>(w) ||
            qobject_cast<QPushButton*>(w))
            w->installEventFilter(this);
    }
    for (QLineEdit* e : std::as_const(dateEdits_)) e->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    auto* combo = qobject_cast<QComboBox*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool listOpen = !LbFindData->isHidden() && searchOwner_;
        const bool drivesList =
            listOpen && (watched == searchOwner_ || watched == EdtChkPysx || watched == EdtJzdLeftPysx ||
                         watched == EdtJzdRightPysx || watched == EdtDhPysx || watched == EdtWtsPysx);
        if (drivesList && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            const int row = LbFindData->currentRow() + (key->key() == Qt::Key_Up ? -1 : 1);
            if (row >= 0 && row < LbFindData->count()) LbFindData->setCurrentRow(row);
            return true;
        }
        if (edit && amountEdits_.contains(edit) && key->text() == QLatin1String("+")) {
            EdtChkXxJeKeyPress(edit);
            return true;
        }
        if (!IsEnter(key)) break;
        if (drivesList) {
            LbFindDataClick();
            return true;
        }
        if (watched == CmbChkSkr) SaveNewPayeeUnit();
        if (edit || combo || qobject_cast<QSpinBox*>(watched)) {
            CmbChkCprmcKeyDown(static_cast<QWidget*>(watched));
            return true;
        }
        break;
    }
    case QEvent::FocusOut: {
        // Leaving an input; a switch to another program's window is no leaving.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
        if (edit && amountEdits_.contains(edit)) EdtChkXxJeExit(edit);
        else if (edit && dateEdits_.contains(edit)) EdtchkDateExit(edit);
        else if (combo && usageCombos_.contains(combo)) CmbChkUsageExit(combo);
        else if (combo == CmbJzdType) CmbJzdTypeExit();
        else if (edit == EdtJzdNum) EdtJzdNumExit();
        else if (combo == CmbChkSkr) CmbChkSkrExit();
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (edit && (dateEdits_.contains(edit) || edit == EdtJzdNum)) EdtchkDateDblClick(edit);
        break;
    case QEvent::MouseButtonRelease:
        if (edit && (dateEdits_.contains(edit) || edit == EdtJzdNum) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            EdtchkDateMouseUp(edit);
        break;
    case QEvent::MouseButtonPress:
        // Opening a combo's own list closes the find list.
        if (combo) CmbChkUsageDropDown();
        break;
    case QEvent::Enter:
        if (watched == BtnChkTsk) BtnChkTskMouseMove();
        if (auto* spin = qobject_cast<QSpinBox*>(watched);
            spin && (spin == SeChkTsk || spin == SeJzdTsk || spin == SePtdhTsk || spin == SeWtsTsk ||
                     spin == SEEmsTsk || spin == SeSSTTsk || spin == SeLetterTsk))
            SeChkTskMouseMove(spin);
        if (auto* button = qobject_cast<QPushButton*>(watched);
            button && (button == BtnChkPrn || button == BtnJzdPrn || button == BtnPtdhPrn || button == BtnWtsPrn ||
                       button == BtnLetterPrn || button == BtnEmsPrint || button == BtnSSTPrint ||
                       button == BtnXjbsPrn || button == BtnZzbsPrn))
            BtnZzbsPrnMouseMove(button);
        break;
    default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- amounts ------------------------------------------------------------------------------------

void TForm1::EdtChkXxJeChange(QLineEdit* edit) {
    const QString text = edit->text();
    if (text.isEmpty()) SetStatusText(1, QString());
    else if (qm::IsValidAmountText(text)) SetStatusText(1, FormatAmountText(text));
}

void TForm1::EdtChkXxJeKeyPress(QLineEdit* /*edit*/) {
    if (const std::optional<QString> total = ShowCalc(this)) CalcReturned(*total);
}

void TForm1::CalcReturned(const QString& total) {
    QLineEdit* const amount[kPageCount] = {EdtChkXxJe, EdtJzdXxJe, EdtDhXxJe, EdtWtsJeXx, nullptr, nullptr, EdtSSTJEXx};
    const int page = ActivePage();
    if (page < 0 || page >= kPageCount || !amount[page]) return;
    amount[page]->setText(total);
    amount[page]->setFocus();
}

bool TForm1::EdtChkXxJeExit(QLineEdit* edit) {
    const QString text = edit->text();
    if (text.isEmpty()) return true;
    // The same rules the print button applies, so an amount the form's boxes can't hold is
    // refused here and not only when printing.
    if (qm::CheckAmountBeforePrint(text)) {
        edit->setText(FormatAmountText(text));
        return true;
    }
    edit->setFocus();
    return false;
}

// ---- dates --------------------------------------------------------------------------------------

bool TForm1::EdtchkDateExit(QLineEdit* edit) {
    const QString text = edit->text();
    if (text.isEmpty()) return true;
    const QDate date = qm::ParseDateText(text);
    if (date.isValid()) {
        edit->setText(FormatShortDate(date));
        return true;
    }
    qm::ShowError(QStringLiteral("日期无效或者格式错误"));
    edit->setFocus();
    return false;
}

void TForm1::EdtchkDateDblClick(QLineEdit* edit) { edit->setText(FormatShortDate(QDate::currentDate())); }

void TForm1::EdtchkDateMouseUp(QLineEdit* edit) {
    if (!MonthCalendar) {
        MonthCalendar = new QCalendarWidget(this);
        MonthCalendar->setObjectName(QStringLiteral("MonthCalendar"));
        MonthCalendar->setGridVisible(true);
        MonthCalendar->adjustSize();
        MonthCalendar->hide();
        connect(MonthCalendar, &QCalendarWidget::activated, this, [this](const QDate& d) { CalendarDateChosen(d); });
    }
    const bool endorsement = edit == EdtXjbsDate || edit == EdtZzbsDate;
    MonthCalendar->setToolTip(endorsement ? QStringLiteral("双击，选择日期") : QStringLiteral("双击,选择日期"));
    calendarTarget_ = edit;
    const QPoint editTopLeft = edit->mapTo(this, QPoint(0, 0));
    const int w = MonthCalendar->width();
    int left = editTopLeft.x() - qRound((w - edit->width()) / 2.0);
    left = std::clamp(left, 0, std::max(0, width() - w));
    int top = editTopLeft.y() + edit->height() + 2;
    if (top + MonthCalendar->height() > height()) top = std::max(0, editTopLeft.y() - MonthCalendar->height() - 2);
    MonthCalendar->move(left, top);
    MonthCalendar->setSelectedDate(QDate::currentDate());
    MonthCalendar->show();
    MonthCalendar->raise();
}

void TForm1::CalendarDateChosen(const QDate& date) {
    // The date goes to the edit the calendar was opened for.
    if (calendarTarget_) calendarTarget_->setText(FormatShortDate(date));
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
    const int index = combo->currentIndex();
    if (index >= 0 && combo->itemText(index) == text) {
        HideSearchLists();
        return;
    }
    UsageKeywordFilter(combo);
}

void TForm1::CmbChkUsageExit(QComboBox* combo) {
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
    const int found = combo->findText(text, Qt::MatchExactly);
    if (found >= 0) {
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
    while (next && next != control) {
        const bool inner = qobject_cast<QLineEdit*>(next) && (qobject_cast<QComboBox*>(next->parentWidget()) ||
                                                              qobject_cast<QAbstractSpinBox*>(next->parentWidget()));
        if (!inner && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisibleTo(this)) break;
        next = next->nextInFocusChain();
    }
    if (next && next != control) next->setFocus(Qt::TabFocusReason);
}

// ---- stub labels --------------------------------------------------------------------------------

namespace {

QString LabelPrompt(const TForm1& f, const QLabel* label) {
    if (label == f.LblChkCgSkr) return QStringLiteral("请输入支票的存根收款人简称");
    if (label == f.LblChkUsage) return QStringLiteral("请输入支票存根的用途内容");
    return QStringLiteral("请输入存根的用途内容");
}

QString LabelHelp(const TForm1& f, const QLabel* label) {
    if (label == f.LblChkCgSkr) return QStringLiteral("设置支票的存根收款人简称");
    if (label == f.LblChkUsage) return QStringLiteral("设置支票的存根用途");
    return QStringLiteral("设置存根内容");
}

} // namespace

void TForm1::EditLabelHint(QLabel* label) {
    QString text = label->toolTip();
    if (!qm::InputTextDialog(qm::kMsgCaption, LabelPrompt(*this, label), text, false)) return;
    label->setToolTip(text);
    UpdateLabelBold(label);
}

void TForm1::ShowLabelHint(QLabel* label) {
    const QString hint = label->toolTip();
    SetStatusText(1, hint.isEmpty() ? LabelHelp(*this, label) : hint);
}

void TForm1::UpdateLabelBold(QLabel* label) {
    QFont f = label->font();
    f.setBold(!label->toolTip().isEmpty());
    label->setFont(f);
}

void TForm1::ClearLabelText(QLabel* label) {
    label->setToolTip(QString());
    UpdateLabelBold(label);
}

// ---- hints --------------------------------------------------------------------------------------

void TForm1::SeChkTskMouseMove(QSpinBox* spin) {
    spin->setToolTip(QStringLiteral("批量打印数据,共") + QString::number(spin->maximum() - spin->minimum() + 1) +
                     QStringLiteral("张票据"));
}

void TForm1::BtnZzbsPrnMouseMove(QPushButton* button) {
    const QString printer = FormSet ? FormSet->Model().Print.PrinterName : QString();
    button->setToolTip((IsDirectPrint ? QStringLiteral("直接打印") : QStringLiteral("先预览再打印")) +
                       QStringLiteral("\r\n") + QStringLiteral("打印机：") + printer);
}

// ---- data-window buttons ------------------------------------------------------------------------

void TForm1::BtnLookKhdwClick() {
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

void TForm1::BtnMoreDataClick() { PpmMoreData->popup(QCursor::pos()); }

void TForm1::OpenListTable(int kind) {
    if (!FrmData) return;
    if (kind == dkMoreInfo) {
        FrmData->LoadMoreInfoGrid();
        FrmData->setWindowTitle(QStringLiteral("附加信息数据"));
    } else {
        const QString name = kind == dkLetterItems ? QStringLiteral("信函物品") : QStringLiteral("信函留言");
        const QString path = AppDir() + name + QStringLiteral(".txt");
        FrmData->SetTag(kind);
        FrmData->setWindowTitle(path);
        const QString header = QStringLiteral("序号,") + name;
        if (!QFileInfo::exists(path) || !FrmData->LoadGrid(path, header, 2)) {
            const QStringList defaults = kind == dkLetterItems
                                             ? QStringList{QStringLiteral("书籍"), QStringLiteral("文件")}
                                             : QStringList{QStringLiteral("请查收"), QStringLiteral("收件后请回复")};
            FrmData->LoadLines(defaults, header, 2);
        }
    }
    FrmData->ShowModal();
}

void TForm1::BtnLookLogClick() {
    const int page = ActivePage();
    const QString name = PageTemplateCombo(page)->currentText();
    const int year = QDate::currentDate().year();
    QString path = PrintRecordFileName(name, year);
    if (!QFileInfo::exists(path)) path = PrintRecordFileName(name, year - 1);
    if (name.isEmpty() || !QFileInfo::exists(path)) {
        qm::ShowInformation(name + QStringLiteral(" 好像没有打印记录"));
        return;
    }
    if (!FrmData) return;
    const QString header = page == pgLetter ? qm::RecordHeaderLetter
                           : page == pgEms  ? qm::RecordHeaderEms
                                            : qm::RecordHeaderBill;
    FrmData->SetTag(dkPrintRecords);
    FrmData->setWindowTitle(path);
    if (!FrmData->LoadGrid(path, header, static_cast<int>(header.count(QLatin1Char(','))) + 1)) {
        qm::ShowError(QStringLiteral("打印记录文件无法读取：") + path);
        return;
    }
    FrmData->ChangeJeCol();
    FrmData->ShowModal();
}

void TForm1::BtnAllQueryClick() {
    const int page = ActivePage();
    if (page == pgLetter || page == pgEms) {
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
    if (!FormSet || PrintRoad.Busy()) return; // a running job keeps its template in the editor
    const QString name = combo->currentText();
    if (combo == CmbXjBsList || combo == CmbZzBsList) {
        // An endorsement template is loaded when another one is in the editor.
        if (FormSet->TemplateList().SelectedName() != name)
            FormSet->LoadEndorsementTemplate(name, combo == CmbXjBsList ? 0 : 1);
        return;
    }
    FormSet->ShowPageTemplates(name, ActivePage());
}

void TForm1::BtnPrnSetClick() {
    if (PrintRoad.Busy()) return;
    if (NumberChanged) SaveMainSettings();
    if (FormSet) FormSet->exec();
}
