// The main window's history lists: lazy filling per page, the unit and purpose searches with the
// one find list, the pinyin search, party picks by index, and saving a new payee.
#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageWidgets.h"
#include "mainwindow/Unit1.h"

#include "platform/CommaText.h"
#include "platform/Messages.h"
#include "print/FormSet.h"
#include "print/ShareU.h"
#include "print/TemplateList.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

namespace {

// The status texts the unit searches report: one, several or no matching units.
const QString kOneMatch = QStringLiteral("正好有1个单位符合条件");
const QString kManyMatches = QStringLiteral("有多个单位符合条件");
const QString kNoMatch = QStringLiteral("没有单位符合条件");

} // namespace

using qm::ChosenIndex;
using qm::KhdwFields;
using qm::SelectOrClear;

// ---- page unit loaders ----------------------------------------------------------------------------

void TForm1::LoadThreeComboParty(int page, QComboBox* name, QComboBox* account, QComboBox* bank, QComboBox* name2,
                                 QComboBox* account2, QComboBox* bank2, bool runSecond) {
    QWidget* sheet = TabSheets[static_cast<size_t>(page)];
    // The sheet's Tag marks a page whose lists are filled: 0 means not yet. It is set to 1 at the
    // end, so later calls do nothing until ResetTabListsExcept clears it.
    if (qm::Tag(sheet) != 0) return;
    const int index = name->currentIndex();
    FillUnitCombos(name, account, bank);
    // The chosen name survives the refill when its index is still in range.
    if (index >= 0 && index < name->count()) name->setCurrentIndex(index);
    RunSelectHandler(name);
    // The second party's combos get copies of the first's items; their select handler runs only
    // when runSecond is set.
    qm::CopyComboItems(name, name2);
    qm::CopyComboItems(account, account2);
    qm::CopyComboItems(bank, bank2);
    if (runSecond) RunSelectHandler(name2);
    qm::SetTag(sheet, 1);
}

void TForm1::LoadUnitCombos(int page) {
    if (auto* p = PageAs<qm::ListedPage>(page)) p->LoadUnitCombos();
}

// ---- page list loaders ----------------------------------------------------------------------------

void TForm1::LoadPageTemplateCombo(QComboBox* combo, int category) {
    // A combo that already has a selected item keeps its list.
    if (combo->count() > 0 && combo->currentIndex() >= 0) return;
    QStringList names;
    LoadTemplateList(BillCategories.at(category), names);
    // Signals stay blocked while the combo is cleared and refilled, so its listeners never see the
    // in-between states.
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(names);
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

void TForm1::LoadTabLists() { LoadTabLists(ActivePage()); }

void TForm1::ResetTabListsExcept(int pageIndex) {
    // Every other page is marked unfilled and refills on its next visit; pageIndex keeps its
    // lists.
    for (int i = 0; i < kPageCount; ++i)
        if (i != pageIndex) qm::SetTag(TabSheets[static_cast<size_t>(i)], 0);
}

// ---- page change ----------------------------------------------------------------------------------

void TForm1::PcMainChanging() {
    // The template combo's enter action for the page being left.
    // The settings saved are those of the page being left.
    HideSearchLists();
    // previousPage_ still names the page being left here, because PcMainChange updates it only
    // afterwards.
    SavePageSettings(previousPage_);
}

void TForm1::PcMainChange() {
    // The setCurrentIndex below emits currentChanged again, and this flag makes that nested call
    // return at once.
    if (changingPage_) return;
    const qm::MainPageIndex page = ActivePage();
    if (page == previousPage_) return;
    // A batch run in progress keeps its page.
    if (!BtnLookTsk->isEnabled()) {
        changingPage_ = true;
        PcMain->setCurrentIndex(previousPage_);
        changingPage_ = false;
        return;
    }
    PcMainChanging();
    previousPage_ = page;
    LoadTabLists();
    if (FormSet) FormSet->ShowPageTemplates(PageTemplateCombo(page)->currentText(), MainPageAt(page)->Kind().Category);
}

// ---- the find list --------------------------------------------------------------------------------

void TForm1::ShowFindListUnder(QComboBox* owner, int minWidth) {
    // The owner is recorded so that eventFilter and LbFindDataClick know which combo the list
    // serves.
    searchOwner_ = owner;
    const QPoint below = owner->mapTo(this, QPoint(0, owner->height()));
    const int width = std::max(owner->width(), minWidth);
    int top = below.y();
    const int h = LbFindData->height();
    // Near the window's bottom the list opens above the combo.
    if (top + h > height()) top = std::max(0, below.y() - owner->height() - h);
    LbFindData->setGeometry(below.x(), top, width, h);
    LbFindData->show();
    LbFindData->raise();
    FitListBoxExtent(LbFindData);
    LbFindData->setCurrentRow(0);
}

// Items containing the text match as a substring. Each row is "n,a,b,c", where n is the 1-based
// item index that LbFindDataClick reads back. With no match the list hides and the status is left
// as it was.
void TForm1::CounterpartKeywordFilter(QComboBox* combo, int fieldA, int fieldB, int fieldC) {
    const QString text = combo->currentText();
    QStringList rows;
    for (int i = 0; i < combo->count(); ++i) {
        if (!combo->itemText(i).contains(text)) continue;
        const QStringList f = KhdwFields(i);
        rows.append(QString::number(i + 1) + QLatin1Char(',') + f.value(fieldA) + QLatin1Char(',') + f.value(fieldB) +
                    QLatin1Char(',') + f.value(fieldC));
    }
    LbFindData->clear();
    LbFindData->addItems(rows);
    if (rows.isEmpty()) {
        LbFindData->hide();
        return;
    }
    ShowFindListUnder(combo, 300);
    SetStatusText(1, rows.size() > 1 ? kManyMatches : kOneMatch);
}

void TForm1::UsageKeywordFilter(QComboBox* combo) {
    const QString text = combo->currentText();
    bool isInt = false;
    text.trimmed().toLongLong(&isInt);
    // A text that is a whole number isn't searched; CmbChkUsageExit treats it as an item number on
    // leaving.
    if (isInt) return;
    QStringList rows;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).contains(text))
            rows.append(QString::number(i + 1) + QLatin1Char(',') + combo->itemText(i));
    LbFindData->clear();
    LbFindData->addItems(rows);
    if (rows.isEmpty()) {
        LbFindData->hide();
        return;
    }
    ShowFindListUnder(combo, 0);
}

void TForm1::PinyinSearchUnits(QLineEdit* pinyinEdit, QComboBox* nameCombo) {
    // PinyinInitialsMatchAt gives 0 for a prefix match and a positive position for a match inside
    // the name. Any other result counts as no match.
    const QString key = pinyinEdit->text().toUpper();
    if (key.isEmpty()) {
        HideSearchLists();
        return;
    }
    // Names the key starts are listed first ("hz": 杭州... before 招商银行重庆分行), each part in
    // the table's order.
    QList<int> matches, inside;
    for (int i = 0; i < nameCombo->count(); ++i) {
        const qsizetype at = PinyinInitialsMatchAt(nameCombo->itemText(i), key);
        if (at == 0) matches.append(i);
        else if (at > 0) inside.append(i);
    }
    matches += inside;
    if (matches.isEmpty()) {
        // The payee typed or picked so far stays: a search that finds nothing changes no input.
        LbFindData->hide();
        SetStatusText(1, kNoMatch);
        return;
    }
    // A single match is selected directly, with no list. Its select handler runs only when the
    // combo's Tag is above 0.
    if (matches.size() == 1) {
        LbFindData->hide();
        nameCombo->setCurrentIndex(matches.first());
        if (qm::Tag(nameCombo) > 0) RunSelectHandler(nameCombo);
        SetStatusText(1, kOneMatch);
        return;
    }
    LbFindData->clear();
    for (int i : std::as_const(matches)) {
        const QStringList f = KhdwFields(i);
        LbFindData->addItem(QString::number(i + 1) + QLatin1Char(',') + f.value(0) + QLatin1Char(',') + f.value(2) +
                            QLatin1Char(',') + f.value(3));
    }
    ShowFindListUnder(nameCombo, 0);
    SetStatusText(1, kManyMatches);
}

void TForm1::LbFindDataClick() {
    QComboBox* owner = searchOwner_;
    if (!owner) return;
    const QListWidgetItem* item = LbFindData->currentItem();
    if (item) {
        bool ok = false;
        // A row without a leading number, or one out of range, selects nothing, but the focus
        // still returns to the owner and the list hides.
        const int n = item->text().section(QLatin1Char(','), 0, 0).toInt(&ok);
        if (ok && n >= 1 && n <= owner->count()) {
            owner->setCurrentIndex(n - 1);
            RunSelectHandler(owner);
        }
    }
    owner->setFocus();
    LbFindData->hide();
}

void TForm1::HideSearchLists() { LbFindData->hide(); }

// ---- party picks ----------------------------------------------------------------------------------

void TForm1::RunSelectHandler(QComboBox* combo) {
    const auto it = selectHandlers_.constFind(combo);
    // A combo with no handler, or with an empty one, is ignored.
    if (it != selectHandlers_.constEnd() && *it) (*it)();
}

void TForm1::PickParty(QComboBox* name, QComboBox* account, QComboBox* bank, int index) {
    // All three combos take the same entry index, and SelectOrClear deals with each.
    for (QComboBox* c : {name, account, bank}) SelectOrClear(c, index);
}

void TForm1::RegisterPartyCombos() {
    // Payer/payee blocks: the siblings take the chosen entry; place edits follow where a page has them.
    for (const qm::PartyBlock& p : partyBlocks_) {
        // Each of a block's three combos gets the same kind of handler, both in selectHandlers_
        // for RunSelectHandler and on activated for user picks. It captures the block by value.
        for (QComboBox* c : {p.Name, p.Account, p.Bank}) {
            auto handler = [this, p, c] {
                const int index = ChosenIndex(c);
                if (index < 0) {
                    // A text of its own: the siblings lose theirs.
                    for (QComboBox* s : {p.Name, p.Account, p.Bank})
                        if (s != c) SelectOrClear(s, -1);
                } else {
                    PickParty(p.Name, p.Account, p.Bank, index);
                }
                // Pages with place edits fill them from fields 6, 7 and 8 of the entry.
                if (p.Province) {
                    const QStringList f = KhdwFields(index);
                    p.Province->setText(f.value(6));
                    p.City->setText(f.value(7));
                    p.District->setText(f.value(8));
                }
                // A page's follow-up is keyed by the block's name combo and gets the index, even
                // -1.
                if (const auto follow = partyPicked_.value(p.Name)) follow(index);
            };
            selectHandlers_.insert(c, handler);
            connect(c, &QComboBox::activated, this, handler);
        }
    }
}

// ---- new payee ------------------------------------------------------------------------------------
