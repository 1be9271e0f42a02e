// The main window's share of the print road: busy pages, batch runs started from the data window
// and their progress, the party print switches, the preview window and the batch-file view. The
// pages hand their values to the print dispatch themselves.
#include "mainwindow/Unit1.h"

#include "data/FrmData.h"
#include "data/ReprintApply.h"
#include "mainwindow/BatchFiles.h"
#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageWidgets.h"
#include "mainwindow/PreviewForm.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "print/FormSet.h"
#include "print/ShareU.h"
#include "print/TemplateFiles.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

using qm::kBatchCaption;
using qm::kEndBatchCaption;
using qm::ShownRed;

// ---- hooks ----------------------------------------------------------------------------------------

void TForm1::ConnectPrintRoad() {
    // Puts the run's row number into the active page's spin edit. The signals are blocked so that
    // the valueChanged handler connected below does not take the change for a user's pick and
    // select the row a second time. The status panel 1 text is then updated to match.
    PrintRoad.Batch().OnProgress = [this](int value, int count, int /*row*/) {
        if (QSpinBox* spin = PageBatchSpin(ActivePage())) {
            const QSignalBlocker block(spin);
            spin->setValue(value);
        }
        SetStatusText(1, qm::BatchProgressText(value, count));
    };

    // The batch-file view opens without a template type, so each page picks its default batch
    // layout.
    connect(BtnLookTsk, &QPushButton::clicked, this, [this] { BtnLookTskClick(); });

    // Party print switches: a click flips the label between printed and red (not printed) and
    // stores the state in the template's section of the main settings.
    for (qm::MainPage* p : pages_) {
        for (const auto& s : p->Inputs().PartySwitches) {
            // The page index is copied per switch so that each lambda keeps the index of the page
            // that owns its label.
            const int page = p->Index();
            connect(s.Label, &qm::ClickLabel::clicked, this,
                    [this, label = s.Label, page, key = s.Key] { TogglePartyPrint(label, page, key); });
        }
    }
    // The spin edits are set by code with their signals blocked: a change here is the user's.
    for (QSpinBox* spin : std::as_const(batchSpins_))
        connect(spin, &QSpinBox::valueChanged, this, [this](int value) {
            // Outside an active run, a change in the spin edit has no effect.
            if (PrintRoad.Batch().Active()) PrintRoad.Batch().SelectRow(value);
        });
}

// With no template window open, callers get the empty model kept in noTemplate_, so a reference is
// always returned.
const TemplateModel& TForm1::EditorModel() { return FormSet ? FormSet->Model() : noTemplate_; }

// The template is reloaded only when the editor's selected name differs from the page's. A
// repeated print of the same template loads nothing. Without a template window, nothing is loaded
// and the empty model is returned.
const TemplateModel& TForm1::PreparePageTemplate(const QString& name, int category) {
    if (FormSet && FormSet->TemplateList().SelectedName() != name) FormSet->ShowPageTemplates(name, category);
    return EditorModel();
}

// Endorsement templates are resolved from the combo's current text in the same way, loaded by
// kind.
const TemplateModel& TForm1::PrepareEndorsement(QComboBox* combo, int kind) {
    const QString name = combo->currentText();
    if (FormSet && FormSet->TemplateList().SelectedName() != name) FormSet->LoadEndorsementTemplate(name, kind);
    return EditorModel();
}

// Both states disable or enable the template combo and the template-settings button. Calls must
// come in on/off pairs: each setOverrideCursor pushes a cursor that only restoreOverrideCursor
// pops.
void TForm1::SetPageBusy(QPushButton* button, bool on, QWidget* focusAfter, QComboBox* templateCombo) {
    if (templateCombo) templateCombo->setEnabled(!on);
    BtnPrnSet->setEnabled(!on);
    if (on) {
        button->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    button->setEnabled(true);
    QApplication::restoreOverrideCursor();
    if (focusAfter) focusAfter->setFocus();
}

// This returns null when the index names no page, so callers must check before using it.
QSpinBox* TForm1::PageBatchSpin(int page) const {
    const qm::MainPage* p = MainPageAt(page);
    return p ? p->Inputs().BatchSpin : nullptr;
}

QPushButton* TForm1::BatchButton(int page) const {
    const qm::MainPage* p = MainPageAt(page);
    return p ? p->Inputs().BatchButton : nullptr;
}

// This is null for a page that is not a printable page.
FormPrintPage* TForm1::PrintPageOf(int page) {
    auto* p = PageAs<qm::PrintablePage>(page);
    return p ? &p->PrintPage() : nullptr;
}

FormPrintPage* TForm1::PreviewPage() {
    // The active index is clamped to the page range before the lookup. With a template window
    // open, the category comes from its model-type combo; otherwise it comes from the active
    // page's kind. The first printable page that answers for that category is returned.
    const qm::MainPage* active = MainPageAt(std::clamp<int>(ActivePage(), 0, kPageCount - 1));
    const BillCategory category =
        FormSet ? static_cast<BillCategory>(FormSet->CmbModelType->currentIndex()) : active->Kind().Category;
    for (qm::PrintablePage* p : PagesAs<qm::PrintablePage>())
        if (FormPrintPage* print = p->TypePrintPage(category)) return print;
    return nullptr;
}

// This undoes what StartBatchRun shows: it hides the spin and marker, restores the caption and
// re-enables the same six buttons. It also re-enables the data window's start button and clears
// status panel 1.
void TForm1::EndBatchUi(int page) {
    if (QSpinBox* spin = PageBatchSpin(page)) spin->hide();
    if (auto* p = PageAs<qm::PrintablePage>(page)) p->ShowBatchMarker(false);
    if (QPushButton* button = BatchButton(page)) button->setText(kBatchCaption);
    for (QPushButton* b : {BtnLookKhdw, BtnLookUsage, BtnMoreData, BtnLookLog, BtnLookTsk, BtnAllQuery})
        b->setEnabled(true);
    if (FrmData) FrmData->BtnTskStart->setEnabled(true);
    SetStatusText(1, QString());
}

void TForm1::SyncBatchSpin() {
    const qm::BatchRun& run = PrintRoad.Batch();
    if (!run.Active()) return;
    QSpinBox* spin = nullptr;
    // The spin is searched by the page whose print page the run belongs to, not by the active
    // page. This keeps the right spin in step when another tab is showing.
    for (qm::MainPage* page : pages_)
        if (auto* p = dynamic_cast<qm::PrintablePage*>(page); p && run.Page() == &p->PrintPage())
            spin = page->Inputs().BatchSpin;
    if (!spin) return;
    const QSignalBlocker block(spin);
    spin->setValue(run.Value());
    SetStatusText(1, qm::BatchProgressText(run.Value(), run.Count())); // the row the spin shows
}

void TForm1::TogglePartyPrint(QLabel* label, int page, const QString& key) {
    // When the section is empty below, the colour still flips but nothing is stored.
    const bool printed = ShownRed(label); // red now: printed after the click
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, printed ? QApplication::palette().color(QPalette::WindowText) : QColor(Qt::red));
    label->setPalette(p);
    const QString section = PageTemplateName(static_cast<qm::MainPageIndex>(page));
    if (section.isEmpty()) return;
    qm::IniFile ini(qm::MainSettingsPath());
    if (!ini.WriteBool(section, key, printed)) qm::ShowError(QStringLiteral("设置保存失败：") + ini.LastError());
}

// ---- print buttons --------------------------------------------------------------------------------

// Endorsements are always printed from the preview.
void TForm1::ShowPrintPreview() {
    // The preview window is created once. Its callbacks look up the model and page on each call,
    // so they follow whatever template and category are current when drawing or printing.
    if (!FrmPreview) {
        FrmPreview = new FormPreview(this);
        FrmPreview->DrawForm = [this](qm::Canvas& canvas, bool toPrinter) {
            const TemplateModel& m = EditorModel();
            FormPrintPage* page = PreviewPage();
            if (page) page->DrawWith(canvas, toPrinter, m);
        };
        FrmPreview->CanPrint = [this] {
            FormPrintPage* page = PreviewPage();
            return page && qm::HasPrinterDriver() && page->CheckBeforePrint();
        };
        FrmPreview->PrintRequested = [this] {
            if (FormPrintPage* page = PreviewPage()) PrintRoad.PrintFromPreview(*page);
        };
    }
    FrmPreview->FormSet = FormSet;
    // The model pointer is set only when no template window exists. The template window is handed
    // over on every showing.
    if (!FormSet) FrmPreview->Model = &noTemplate_;
    FrmPreview->ShowPrintPreview();
}

// ---- batch buttons and runs -----------------------------------------------------------------------

bool TForm1::StartBatchRun(const BatchStartRequest& request) {
    FormPrintPage* page = PrintPageOf(request.Page);
    QSpinBox* spin = PageBatchSpin(request.Page);
    QPushButton* button = BatchButton(request.Page);
    // Any of the three missing means the page cannot run a batch, and nothing is changed.
    if (!page || !spin || !button) {
        qm::ShowWarning(QStringLiteral("当前票据暂时不能批量打印"));
        return false;
    }
    if (PrintRoad.Batch().Active()) {
        qm::ShowWarning(QStringLiteral("批量打印正在进行，请先结束批打"));
        return false;
    }
    // The spin edit first, so that loading row 1 shows its number.
    const int count = request.EndNo - request.StartNo + 1;
    {
        const QSignalBlocker block(spin);
        spin->setRange(1, std::max(1, count));
        spin->setValue(1);
    }
    // If the run fails to start, the method returns with the spin already ranged but not shown
    // here, and no buttons changed.
    if (!PrintRoad.Batch().Start(*page, request.FileName, request.Rows, request.StartNo, request.EndNo,
                                 request.AutoContinue))
        return false;
    // A single-row run leaves nothing to choose, so the spin becomes read-only.
    spin->setReadOnly(count == 1);
    spin->show();
    if (auto* p = PageAs<qm::PrintablePage>(request.Page)) p->ShowBatchMarker(true);
    button->setText(kEndBatchCaption);
    // These are the same six buttons that EndBatchUi re-enables.
    for (QPushButton* b : {BtnLookKhdw, BtnLookUsage, BtnMoreData, BtnLookLog, BtnLookTsk, BtnAllQuery})
        b->setEnabled(false);
    SetStatusText(1, qm::BatchProgressText(1, count));
    return true;
}

// ---- linkage ----------------------------------------------------------------------------------------

// ---- batch-file view and what the data window hands over ------------------------------------------------

void TForm1::BtnLookTskClick() { LookTsk(std::nullopt); }

void TForm1::LookTsk(std::optional<qm::TemplateType> jzdType) {
    // This does nothing when there is no data window.
    if (!FrmData) return;
    const qm::MainPageIndex page = ActivePage();
    // A page that is not printable keeps the Chk layout.
    qm::TskLayout layout = qm::TskLayout::Chk;
    if (auto* p = PageAs<qm::PrintablePage>(page)) layout = p->BatchLayout(jzdType);
    const QString header = qm::TskHeader(layout);
    // The grid gets one column more than the layout's field count.
    const int columns = qm::TskColumnCount(layout) + 1;
    const QString path = qm::TskFileName(PageTemplateName(page));
    FrmData->SetTag(dkBatchData);
    FrmData->SetShownFile(path);
    // The grid is loaded only when a path was found, the file exists and loading succeeds. In
    // every other case the grid is cleared to the header alone, with empty row bounds.
    if (!path.isEmpty() && QFileInfo::exists(path) && FrmData->LoadGrid(path, header, columns)) {
        FrmData->ChangeJeCol();
        FrmData->EdtTskStartNo->setText(QStringLiteral("1"));
        // The end number is the row count minus one, clamped at 0. For example, a grid of 11 rows
        // gives an end number of 10.
        FrmData->EdtTskEndNo->setText(QString::number(std::max(0, FrmData->SgData->rowCount() - 1)));
    } else {
        FrmData->ClearGrid(header, columns);
        FrmData->EdtTskStartNo->clear();
        FrmData->EdtTskEndNo->clear();
    }
    FrmData->ShowModal();
}

void TForm1::ShowGeneratedBatch(qm::MainPageIndex page, const QString& templateName,
                                std::optional<qm::TemplateType> jzdType) {
    // The data window's modal loop is still ending: the new showing comes after it.
    QTimer::singleShot(0, this, [this, page, templateName, jzdType] {
        // The tab is switched, but the rest happens only if the page really became active.
        if (!MainPageAt(page)) return; // not a page of the window
        PcMain->setCurrentIndex(page);
        if (ActivePage() != page) return;
        QComboBox* combo = PageTemplateCombo(page);
        const int i = combo->findText(templateName, Qt::MatchExactly);
        // If the template name is not found, the batch view still opens, for whatever template is
        // current.
        if (i >= 0) {
            combo->setCurrentIndex(i);
            CmbChkListChange(combo);
        }
        LookTsk(jzdType);
    });
}

void TForm1::ApplyReprint(const qm::ReprintRequest& form) {
    // The callback runs for each filled control and replays what a user edit would trigger. A
    // radio choice makes a kinded page follow the kind shown. Combos run either their leave
    // handler or their select handler. Amount and date edits run their exit checks.
    const QStringList missing = qm::ApplyReprintForm(this, form, [this, &form](QWidget* w, qm::ReprintField::Kind how) {
        if (how == qm::ReprintField::ChooseRadio) {
            if (auto* kinded = dynamic_cast<qm::KindedPage*>(MainPageAt(form.Page))) kinded->FollowKindShown();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (reprintLeaves_.contains(combo)) leaveHandlers_.value(combo)();
            else RunSelectHandler(combo);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (amountEdits_.contains(edit)) EdtChkXxJeExit(edit);
            else if (dateEdits_.contains(edit)) EdtchkDateExit(edit);
        }
    });
    // A kind the page has no choice for would print as the page's kind: told, not hidden.
    for (const qm::ReprintField& f : form.Fields) {
        // Fields the form call reported as missing are skipped here; only radio choices that were
        // applied are checked.
        if (f.How != qm::ReprintField::ChooseRadio || missing.contains(f.Control)) continue;
        const QWidget* group = findChild<QWidget*>(f.Control);
        bool shown = false;
        // A missing group yields an empty list, so it counts as not shown and the warning appears.
        for (const QRadioButton* b : group ? group->findChildren<QRadioButton*>() : QList<QRadioButton*>())
            shown = shown || (b->isChecked() && b->text() == f.Value);
        if (!shown)
            qm::ShowWarning(QStringLiteral("这条打印记录的票据类型“%1”不是页面上的选项：页面上的票据类型没有改变，"
                                           "请核对后再打印。")
                                .arg(f.Value));
    }
}
