/*
 * Adapts the main window TForm1 to the data window's host interface. Queries about the active
 * page, its template and the Jzd type read the form's controls. Changed or saved tables refill or
 * reset the active page's lists, and a generated batch switches page and template before opening
 * the batch view. Batch starts go to the StartRun callback, and reprinted records are applied to
 * the form's controls, running each combo's select handler.
 */
#include "Form1DataHost.h"

#include "data/ReprintApply.h"
#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageInputs.h"
#include "mainwindow/Unit1.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

int TForm1DataHost::ActivePage() const { return f_.ActivePage(); }

QString TForm1DataHost::PageTemplateName(int page) const {
    QComboBox* c = f_.PageTemplateCombo(page);
    return c ? c->currentText() : QString();
}

// 0 when the form has no type button group.
int TForm1DataHost::JzdType() const { return f_.RgJzdTypeButtons ? f_.RgJzdTypeButtons->checkedId() : 0; }

// Kind 1 refills the unit combos, 2 the active page's usage combo, 3 its more-info combos; any
// other kind only resets the tab lists and clears the find list.
void TForm1DataHost::SharedTableChanged(int kind) {
    f_.ResetTabListsExcept(-1);
    f_.LbFindData->clear();
    const int page = f_.ActivePage();
    if (kind == 1) {
        f_.LoadUnitCombos(page);
    } else if (kind == 2) {
        // Indexed by page 0 to 6; pages 4 and 5 have no usage combo.
        QComboBox* usage[] = {f_.CmbChkUsage, f_.CmbJzdUsage, f_.CmbDhUsage, f_.CmbWtsUsage, nullptr, nullptr, f_.CmbSSTUsage};
        if (page >= 0 && page < 7 && usage[page]) FillUsageCombo(usage[page]);
    } else if (kind == 3) {
        QList<QComboBox*> info;
        // Page 0 has three more-info combos, pages 4 and 5 none.
        switch (page) {
        case 0: info = {f_.CmbChkInfo, f_.CmbXjbsInfo, f_.CmbZzbsInfo}; break;
        case 1: info = {f_.CmbJzdInfo}; break;
        case 2: info = {f_.CmbDhInfo}; break;
        case 3: info = {f_.CmbWtsInfo}; break;
        case 6: info = {f_.CmbSSTMoreInfo}; break;
        default: break;
        }
        for (QComboBox* c : info) FillMoreInfoCombo(c);
    }
}

void TForm1DataHost::ClearFindList() { f_.LbFindData->clear(); }

void TForm1DataHost::ListFileSaved(int) {
    // Only the EMS page reacts; on any other page a saved list file changes nothing here.
    if (f_.ActivePage() != TForm1::pgEms) return;
    qm::SetTag(f_.CmbEmsWP, -1);
    qm::SetTag(f_.CmbEmsLY, -1);
}

QStringList TForm1DataHost::DefaultKhdwLines() const { return qm::DefaultKhdwLines(); }

void TForm1DataHost::SetMainFormFocus() {
    switch (f_.ActivePage()) {
    case 0: {
        const int type = f_.RgChkTypeButtons ? f_.RgChkTypeButtons->checkedId() : 0;
        // Type 0 shows tab 1 and type 1 tab 0; other ids leave the tab as it is.
        if (type == 0 || type == 1) f_.PageCChkBS->setCurrentIndex(1 - type);
        f_.CmbChkSkr->setFocus();
        break;
    }
    case 1: (JzdType() != 0 ? f_.CmbJzdChprQC : f_.CmbJzdCprQC)->setFocus(); break;
    case 2: f_.CmbDhSkrQc->setFocus(); break;
    case 3: f_.CmbWtsRightQc->setFocus(); break;
    case 4: f_.EdtLetterSxrZip->setFocus(); break;
    case 5: f_.CmbEmsSjrXm->setFocus(); break;
    case 6: f_.CmbSSTRightQC->setFocus(); break;
    default: break;
    }
}

QStringList TForm1DataHost::LinkedTemplateItems(int page) const {
    // Page 0 lists the cheque-to-Jzd combo and every other page the Jzd-to-cheque one; a missing
    // combo gives an empty list.
    QComboBox* c = page == 0 ? f_.CmbChktoJzd : f_.CmbJzdToChk;
    QStringList items;
    for (int i = 0; c && i < c->count(); ++i) items.append(c->itemText(i));
    return items;
}

void TForm1DataHost::ShowGeneratedBatch(int page, const QString& templateName, int jzdType) {
    // The change handlers bracket the index change the way a tab switch by the user would.
    f_.PcMainChanging();
    f_.PcMain->setCurrentIndex(page);
    f_.PcMainChange();
    if (jzdType >= 0 && f_.RgJzdTypeButtons)
        if (QAbstractButton* b = f_.RgJzdTypeButtons->button(jzdType)) b->click();
    QComboBox* list = f_.PageTemplateCombo(page);
    // A template name not in the list leaves the selection alone and skips the list-change
    // handler.
    const int index = list ? list->findText(templateName) : -1;
    if (index >= 0) {
        list->setCurrentIndex(index);
        f_.CmbChkListChange(list);
    }
    // The data window's modal loop is still ending: the batch view opens after it.
    QTimer::singleShot(0, f_.BtnLookTsk, [b = f_.BtnLookTsk] { b->click(); });
}

// False when no StartRun callback has been set.
bool TForm1DataHost::StartBatchRun(const TBatchStartRequest& request) { return StartRun && StartRun(request); }

void TForm1DataHost::ApplyReprint(const qm::TReprintForm& form) {
    qm::ApplyReprintForm(&f_, form, [this](QWidget* w, qm::TReprintField::Kind) {
        // Combos run their select handler so the controls that depend on them follow; other
        // widgets stay as set.
        if (auto* combo = qobject_cast<QComboBox*>(w)) f_.RunSelectHandler(combo);
    });
}
