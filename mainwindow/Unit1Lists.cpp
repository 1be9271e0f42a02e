// The main window's history lists: lazy filling per page, the unit and purpose searches with the
// one find list, the pinyin search, party picks by index, and saving a new payee.
#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageInputs.h"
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

const QString kOneMatch = QStringLiteral("正好有1个单位符合条件");
const QString kManyMatches = QStringLiteral("有多个单位符合条件");
const QString kNoMatch = QStringLiteral("没有单位符合条件");

QStringList KhdwFields(int index) {
    return index >= 0 && index < KhdwList.size() ? qm::CommaTextSplit(KhdwList.at(index)) : QStringList();
}

// Copies the items of From into To, keeping To's selection (or typed text).
void CopyItems(QComboBox* from, QComboBox* to) {
    QStringList items;
    items.reserve(from->count());
    for (int i = 0; i < from->count(); ++i) items.append(from->itemText(i));
    qm::ReplaceComboItems(to, items);
}

void SelectOrClear(QComboBox* combo, int index) {
    if (index >= 0 && index < combo->count()) {
        combo->setCurrentIndex(index);
    } else {
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) combo->setEditText(QString());
    }
}

// The entry a combo stands for: its selected item when the text still is that item, else the
// first item equal to the text; -1 when none.
int ChosenIndex(const QComboBox* combo) {
    const int i = combo->currentIndex();
    if (i >= 0 && combo->itemText(i) == combo->currentText()) return i;
    return combo->findText(combo->currentText(), Qt::MatchExactly);
}

} // namespace

// ---- page unit loaders ----------------------------------------------------------------------------

void TForm1::LoadThreeComboParty(int page, QComboBox* name, QComboBox* account, QComboBox* bank, QComboBox* name2,
                                 QComboBox* account2, QComboBox* bank2, bool runSecond) {
    QWidget* sheet = TabSheets[static_cast<size_t>(page)];
    if (qm::Tag(sheet) != 0) return;
    const int index = name->currentIndex();
    FillUnitCombos(name, account, bank);
    if (index >= 0 && index < name->count()) name->setCurrentIndex(index);
    RunSelectHandler(name);
    CopyItems(name, name2);
    CopyItems(account, account2);
    CopyItems(bank, bank2);
    if (runSecond) RunSelectHandler(name2);
    qm::SetTag(sheet, 1);
}

void TForm1::LoadChkUnitCombos() {
    QWidget* sheet = TabSheets[pgChk];
    if (qm::Tag(sheet) != 0) return;
    const int index = CmbChkCprmc->currentIndex();
    FillUnitCombos(CmbChkCprmc, CmbChkCprzh, CmbChkCprFkhmc);
    if (index >= 0 && index < CmbChkCprmc->count()) CmbChkCprmc->setCurrentIndex(index);
    RunSelectHandler(CmbChkCprmc);
    CopyItems(CmbChkCprmc, CmbChkSkr);
    CopyItems(CmbChkCprmc, CmbXjBsBbsr);
    CopyItems(CmbChkCprmc, CmbZzBsBbsr);
    CopyItems(CmbChkCprzh, CmbZzbsSkzh);
    CopyItems(CmbChkCprFkhmc, CmbZzbsSkyh);
    qm::SetTag(sheet, 1);
}

void TForm1::LoadJzdUnitCombos() {
    LoadThreeComboParty(pgJzd, CmbJzdChprQC, CmbJzdChprZh, CmbJzdChprYh, CmbJzdCprQC, CmbJzdCprZh, CmbJzdCprYh, true);
}

void TForm1::LoadDhUnitCombos() {
    LoadThreeComboParty(pgDh, CmbDhHkrQc, CmbDhHkrZh, CmbDhHkrYh, CmbDhSkrQc, CmbDhSkrZh, CmbDhSkrYh, true);
}

void TForm1::LoadWtsUnitCombos() {
    LoadThreeComboParty(pgWts, CmbWtsLeftQc, CmbWtsLeftZh, CmbWtsLeftYh, CmbWtsRightQc, CmbWtsRightZh, CmbWtsRightYh,
                        true);
}

void TForm1::LoadLetterUnitCombos() {
    QWidget* sheet = TabSheets[pgLetter];
    if (qm::Tag(sheet) != 0) return;
    const int index = CmbLetterSxrDw->currentIndex();
    FillUnitFieldCombo(CmbLetterSxrDw, 0);
    FillUnitFieldCombo(CmbLetterSxrXm, 10);
    if (index >= 0 && index < CmbLetterSxrDw->count()) CmbLetterSxrDw->setCurrentIndex(index);
    RunSelectHandler(CmbLetterSxrDw);
    CopyItems(CmbLetterSxrDw, CmbLetterJxrDw);
    CopyItems(CmbLetterSxrXm, CmbLetterJxrMc);
    RunSelectHandler(CmbLetterJxrDw);
    qm::SetTag(sheet, 1);
}

void TForm1::LoadEmsUnitCombos() {
    QWidget* sheet = TabSheets[pgEms];
    if (qm::Tag(sheet) != 0) return;
    const int index = CmbEmsJjDwMc->currentIndex();
    FillUnitFieldCombo(CmbEmsJjDwMc, 0);
    FillUnitFieldCombo(CmbEmsSjrXm, 10);
    if (index >= 0 && index < CmbEmsJjDwMc->count()) CmbEmsJjDwMc->setCurrentIndex(index);
    RunSelectHandler(CmbEmsJjDwMc);
    CopyItems(CmbEmsJjDwMc, CmbEmsSjDwMc);
    CopyItems(CmbEmsSjrXm, CmbEmsJjrXm);
    RunSelectHandler(CmbEmsSjDwMc);
    // The goods and message lists reload their files on next entry.
    qm::SetTag(CmbEmsWP, -1);
    qm::SetTag(CmbEmsLY, -1);
    qm::SetTag(sheet, 1);
}

void TForm1::LoadSSTUnitCombos() {
    LoadThreeComboParty(pgSST, CmbSSTFKRQC, CmbSSTFKRZH, CmbSSTFKHMC, CmbSSTRightQC, CmbSSTRightZH, CmbSSTRightYH,
                        false);
}

void TForm1::LoadUnitCombos(int page) {
    switch (page) {
    case pgChk: LoadChkUnitCombos(); break;
    case pgJzd: LoadJzdUnitCombos(); break;
    case pgDh: LoadDhUnitCombos(); break;
    case pgWts: LoadWtsUnitCombos(); break;
    case pgLetter: LoadLetterUnitCombos(); break;
    case pgEms: LoadEmsUnitCombos(); break;
    case pgSST: LoadSSTUnitCombos(); break;
    default: break;
    }
}

// ---- page list loaders ----------------------------------------------------------------------------

void TForm1::LoadPageTemplateCombo(QComboBox* combo, int category) {
    if (combo->count() > 0 && combo->currentIndex() >= 0) return;
    QStringList names;
    LoadTemplateList(BillCategories.at(category), names);
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(names);
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

void TForm1::LoadChkLists() {
    LoadPageTemplateCombo(CmbChkList, 0);
    LoadPageTemplateCombo(CmbXjBsList, 1);
    LoadPageTemplateCombo(CmbZzBsList, 2);
    LoadChkUnitCombos();
    FillUsageCombo(CmbChkUsage);
    FillMoreInfoCombo(CmbChkInfo);
    FillMoreInfoCombo(CmbXjbsInfo);
    FillMoreInfoCombo(CmbZzbsInfo);
}

void TForm1::LoadJzdLists() {
    LoadPageTemplateCombo(CmbJzdList, 3);
    LoadJzdUnitCombos();
    FillUsageCombo(CmbJzdUsage);
    FillMoreInfoCombo(CmbJzdInfo);
}

void TForm1::LoadDhLists() {
    LoadPageTemplateCombo(CmbDhList, 4);
    LoadDhUnitCombos();
    FillUsageCombo(CmbDhUsage);
    FillMoreInfoCombo(CmbDhInfo);
}

void TForm1::LoadWtsLists() {
    LoadPageTemplateCombo(CmbWtsList, 5);
    LoadWtsUnitCombos();
    FillUsageCombo(CmbWtsUsage);
    FillMoreInfoCombo(CmbWtsInfo);
}

void TForm1::LoadLetterLists() {
    LoadPageTemplateCombo(CmbLetterList, 6);
    LoadLetterUnitCombos();
}

void TForm1::LoadEmsLists() {
    LoadPageTemplateCombo(CmbEmsList, 7);
    LoadEmsUnitCombos();
    if (CmbEmsWP->count() == 0 || qm::Tag(CmbEmsWP) != 0) {
        LoadListFileToCombo(QStringLiteral("信函物品"), QStringLiteral("书籍\r\n文件"), CmbEmsWP);
        qm::SetTag(CmbEmsWP, 0);
    }
    if (CmbEmsLY->count() == 0 || qm::Tag(CmbEmsLY) != 0) {
        LoadListFileToCombo(QStringLiteral("信函留言"), QStringLiteral("请查收\r\n收件后请回复"), CmbEmsLY);
        qm::SetTag(CmbEmsLY, 0);
    }
}

void TForm1::LoadSSTLists() {
    LoadPageTemplateCombo(CmbSSTFKList, 8);
    LoadSSTUnitCombos();
    FillUsageCombo(CmbSSTUsage);
    FillMoreInfoCombo(CmbSSTMoreInfo);
}

void TForm1::LoadTabLists() { LoadTabLists(ActivePage()); }

void TForm1::ResetTabListsExcept(int pageIndex) {
    for (int i = 0; i < kPageCount; ++i)
        if (i != pageIndex) qm::SetTag(TabSheets[static_cast<size_t>(i)], 0);
}

// ---- page change ----------------------------------------------------------------------------------

void TForm1::PcMainChanging() {
    // The template combo's enter action for the page being left.
    // The settings saved are those of the page being left.
    HideSearchLists();
    SavePageSettings(previousPage_);
}

void TForm1::PcMainChange() {
    if (changingPage_) return;
    const int page = ActivePage();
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
    if (FormSet) FormSet->ShowPageTemplates(PageTemplateCombo(page)->currentText(), page);
}

// ---- the find list --------------------------------------------------------------------------------

void TForm1::ShowFindListUnder(QComboBox* owner, int minWidth) {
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
    if (isInt) return;
    QStringList rows;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).contains(text)) rows.append(QString::number(i + 1) + QLatin1Char(',') + combo->itemText(i));
    LbFindData->clear();
    LbFindData->addItems(rows);
    if (rows.isEmpty()) {
        LbFindData->hide();
        return;
    }
    ShowFindListUnder(combo, 0);
}

void TForm1::PinyinSearchUnits(QLineEdit* pinyinEdit, QComboBox* nameCombo) {
    const QString key = pinyinEdit->text().toUpper();
    if (key.isEmpty()) {
        HideSearchLists();
        return;
    }
    QList<int> matches;
    for (int i = 0; i < nameCombo->count(); ++i)
        if (PinyinInitials(nameCombo->itemText(i)).contains(key)) matches.append(i);
    if (matches.isEmpty()) {
        LbFindData->hide();
        nameCombo->setCurrentIndex(-1);
        if (qm::Tag(nameCombo) > 0) RunSelectHandler(nameCombo);
        SetStatusText(1, kNoMatch);
        return;
    }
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
        const int n = item->text().section(QLatin1Char(','), 0, 0).toInt(&ok);
        if (ok && n >= 1 && n <= owner->count()) {
            owner->setCurrentIndex(n - 1);
            RunSelectHandler(owner);
        }
    }
    owner->setFocus();
    LbFindData->hide();
}

void TForm1::HideSearchLists() {
    LbFindData->hide();
}

// ---- party picks ----------------------------------------------------------------------------------

void TForm1::RunSelectHandler(QComboBox* combo) {
    const auto it = selectHandlers_.constFind(combo);
    if (it != selectHandlers_.constEnd() && *it) (*it)();
}

void TForm1::PickParty(QComboBox* name, QComboBox* account, QComboBox* bank, int index) {
    for (QComboBox* c : {name, account, bank}) SelectOrClear(c, index);
}

void TForm1::ChkOwnUnitSelect(QComboBox* combo, bool usersChoice) {
    const int index = ChosenIndex(combo);
    for (QComboBox* c : {CmbChkCprmc, CmbChkCprzh, CmbChkCprFkhmc})
        if (c != combo || index >= 0) SelectOrClear(c, index);
    EdtChkBankId->setText(KhdwFields(index).value(4));
    if (usersChoice && index >= 0) SaveTemplateOption(CmbChkList->currentText(), 2, QStringLiteral("默认本单位索引"), index);
}

void TForm1::CmbChkSkrSelect() {
    const int index = ChosenIndex(CmbChkSkr);
    if (index >= 0) {
        if (CmbChkSkr->currentIndex() != index) CmbChkSkr->setCurrentIndex(index);
        for (QComboBox* c : {CmbZzbsSkzh, CmbZzbsSkyh, CmbZzBsBbsr}) SelectOrClear(c, index);
        LblChkCgSkr->setToolTip(KhdwFields(index).value(1).trimmed());
    } else {
        for (QComboBox* c : {CmbZzbsSkzh, CmbZzbsSkyh, CmbZzBsBbsr}) SelectOrClear(c, -1);
    }
    UpdateLabelBold(LblChkCgSkr);
}

void TForm1::RegisterPartyCombos() {
    for (QComboBox* c : {CmbChkCprmc, CmbChkCprzh, CmbChkCprFkhmc}) {
        selectHandlers_.insert(c, [this, c] { ChkOwnUnitSelect(c, false); });
        connect(c, &QComboBox::activated, this, [this, c] { ChkOwnUnitSelect(c, true); });
    }
    selectHandlers_.insert(CmbChkSkr, [this] { CmbChkSkrSelect(); });
    connect(CmbChkSkr, &QComboBox::activated, this, [this] { CmbChkSkrSelect(); });

    // Three-combo parties: the siblings take the chosen entry; place edits follow where a page has them.
    struct Party {
        QComboBox* name;
        QComboBox* account;
        QComboBox* bank;
        QLineEdit* province;
        QLineEdit* city;
        QLineEdit* district;
    };
    const Party parties[] = {
        {CmbJzdChprQC, CmbJzdChprZh, CmbJzdChprYh, nullptr, nullptr, nullptr},
        {CmbJzdCprQC, CmbJzdCprZh, CmbJzdCprYh, nullptr, nullptr, nullptr},
        {CmbDhHkrQc, CmbDhHkrZh, CmbDhHkrYh, EdtPtDhHkrSs, EdtPtDhHkrDs, EdtPtDhHkrQx},
        {CmbDhSkrQc, CmbDhSkrZh, CmbDhSkrYh, EdtPtDhSkrSs, EdtPtDhSkrDs, EdtPtDhSkrQx},
        {CmbWtsLeftQc, CmbWtsLeftZh, CmbWtsLeftYh, EdtWtsLeftSs, EdtWtsLeftDs, EdtWtsLeftQx},
        {CmbWtsRightQc, CmbWtsRightZh, CmbWtsRightYh, EdtWtsRightSs, EdtWtsRightDs, EdtWtsRightQx},
        {CmbSSTFKRQC, CmbSSTFKRZH, CmbSSTFKHMC, nullptr, nullptr, nullptr},
        {CmbSSTRightQC, CmbSSTRightZH, CmbSSTRightYH, nullptr, nullptr, nullptr},
    };
    for (const Party& p : parties) {
        for (QComboBox* c : {p.name, p.account, p.bank}) {
            auto handler = [this, p, c] {
                const int index = ChosenIndex(c);
                if (index < 0) {
                    // A text of its own: the siblings lose theirs.
                    for (QComboBox* s : {p.name, p.account, p.bank})
                        if (s != c) SelectOrClear(s, -1);
                } else {
                    PickParty(p.name, p.account, p.bank, index);
                }
                if (p.province) {
                    const QStringList f = KhdwFields(index);
                    p.province->setText(f.value(6));
                    p.city->setText(f.value(7));
                    p.district->setText(f.value(8));
                }
            };
            selectHandlers_.insert(c, handler);
            connect(c, &QComboBox::activated, this, handler);
        }
    }

    // Envelope: the recipient's and the sender's address data follow the chosen unit.
    auto recipient = [this](QComboBox* c) {
        const int index = c->currentIndex();
        if (index < 0) return;
        const QStringList f = KhdwFields(index);
        EdtLetterSxrZip->setText(f.value(5));
        EdtLetterSxrSs->setText(f.value(6));
        EdtLetterSxrDs->setText(f.value(7));
        EdtLetterSxrQx->setText(f.value(8));
        EdtLetterSxrAdd->setText(f.value(9));
        SelectOrClear(CmbLetterSxrDw, index);
        SelectOrClear(CmbLetterSxrXm, index);
    };
    for (QComboBox* c : {CmbLetterSxrDw, CmbLetterSxrXm}) {
        selectHandlers_.insert(c, [recipient, c] { recipient(c); });
        connect(c, &QComboBox::activated, this, [recipient, c] { recipient(c); });
    }
    auto sender = [this] {
        const int index = CmbLetterJxrDw->currentIndex();
        if (index < 0) return;
        const QStringList f = KhdwFields(index);
        CmbLetterJxrMc->setCurrentIndex(index < CmbLetterJxrMc->count() ? index : -1);
        EdtLetterJxrSs->setText(f.value(6));
        EdtLetterJxrDs->setText(f.value(7));
        EdtLetterJxrQx->setText(f.value(8));
        EdtLetterJxrAdd->setText(f.value(9));
        EdtLetterJxrZip->setText(f.value(5));
    };
    selectHandlers_.insert(CmbLetterJxrDw, sender);
    connect(CmbLetterJxrDw, &QComboBox::activated, this, sender);
}

// ---- new payee ------------------------------------------------------------------------------------

void TForm1::SaveNewPayeeUnit() {
    const QString payee = CmbChkSkr->currentText();
    if (payee.isEmpty() || CmbChkSkr->findText(payee, Qt::MatchExactly) >= 0) return;
    TNewUnitEntry entry;
    entry.FullName = payee;
    entry.ShortName = LblChkCgSkr->toolTip();
    if (!AskNewUnit || !AskNewUnit(entry)) return;
    entry.FullName = payee;  // the name is the typed payee, whatever the dialog did

    const QString line = qm::NewUnitRecordLine(entry);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool saved = qm::AppendTableLine(AppDir() + QStringLiteral("往来单位数据.txt"), line, &error);
    if (saved) {
        KhdwList.append(line);
        ResetTabListsExcept(-1);
        LoadChkUnitCombos();
        CmbChkSkr->setCurrentIndex(CmbChkSkr->count() - 1);
        RunSelectHandler(CmbChkSkr);
        SetStatusText(1, QStringLiteral("新单位信息已经保存！"));
    }
    QApplication::restoreOverrideCursor();
    if (!saved) qm::ShowError(QStringLiteral("新单位信息保存失败：") + error);
}
