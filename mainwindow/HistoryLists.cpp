/*
 * Fills combo boxes from the shared tables KhdwList, UsageList and MoreInfoList and from small
 * list files. Every fill ends in ReplaceComboItems, which keeps the combo's selected index, or the
 * text the user typed, across the new items. The counterpart table is read one comma field per
 * combo, so that the name, account and bank lists stay aligned by index with KhdwList. Two helpers
 * size list and drop-down widths to fit their widest item.
 */
#include "mainwindow/HistoryLists.h"

#include "platform/CommaText.h"
#include "platform/TextFile.h"
#include "print/ShareU.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QListWidget>

#include <algorithm>

namespace qm {

// Trace: "ab""c"d gives ab"c, since the doubled quote becomes one quote and the next quote closes
// the item, dropping d.
QString DequoteLine(const QString& line) {
    if (!line.startsWith(QLatin1Char('"'))) return line;
    QString out;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"')) {
            if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                out += c;
                ++i;
                continue;
            }
            return out; // the closing quote; anything after it is dropped
        }
        out += c;
    }
    return out; // no closing quote: the rest of the line
}

void ReplaceComboItems(QComboBox* combo, const QStringList& items) {
    const int index = combo->currentIndex();
    const QString text = combo->currentText();
    // Text counts as typed when the combo is editable and either nothing is selected or the shown
    // text differs from the selected item.
    const bool typed = combo->isEditable() && (index < 0 || combo->itemText(index) != text);
    combo->clear();
    combo->addItems(items);
    // The old index is kept only while the new list still reaches it: index 5 with three new items
    // falls back to no selection. A combo that is not editable then shows nothing.
    if (!typed && index >= 0 && index < combo->count()) {
        combo->setCurrentIndex(index);
    } else {
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) combo->setEditText(text);
    }
}

// Matched by exact text rather than by position, so an item added earlier in the list does not
// move the selection to another entry.
void RefillKeepingText(QComboBox* combo, void (*fill)(QComboBox*)) {
    const QString text = combo->currentText();
    fill(combo);
    const int i = combo->findText(text, Qt::MatchExactly);
    if (i >= 0) {
        combo->setCurrentIndex(i);
    } else {
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) combo->setEditText(text);
    }
}

} // namespace qm

namespace {

QStringList Dequoted(const QStringList& lines) {
    QStringList out;
    out.reserve(lines.size());
    for (const QString& l : lines) out.append(qm::DequoteLine(l));
    return out;
}

} // namespace

void FillUsageCombo(QComboBox* combo) { qm::ReplaceComboItems(combo, Dequoted(UsageList)); }

void FillMoreInfoCombo(QComboBox* combo) { qm::ReplaceComboItems(combo, Dequoted(MoreInfoList)); }

void FillUnitCombos(QComboBox* nameCombo, QComboBox* accountCombo, QComboBox* bankCombo) {
    QStringList names, accounts, banks;
    for (const QString& line : std::as_const(KhdwList)) {
        // value() gives an empty string for a missing field, so every line adds to all three lists
        // and index i means the same unit in each.
        const QStringList f = qm::CommaTextSplit(line);
        names.append(f.value(0));
        accounts.append(f.value(2));
        banks.append(f.value(3));
    }
    qm::ReplaceComboItems(nameCombo, names);
    qm::ReplaceComboItems(accountCombo, accounts);
    qm::ReplaceComboItems(bankCombo, banks);
}

void FillUnitFieldCombo(QComboBox* combo, int fieldIndex) {
    QStringList items;
    for (const QString& line : std::as_const(KhdwList)) items.append(GetCommaItem(line, fieldIndex));
    qm::ReplaceComboItems(combo, items);
}

void LoadListFileToCombo(const QString& fileName, const QString& defaultText, QComboBox* combo) {
    const QString path = AppDir() + fileName + QStringLiteral(".txt");
    QStringList lines;
    // Each line is reduced to its first comma item.
    if (QFileInfo::exists(path) && qm::PeekGbkLines(path, lines)) {
        // Read as the data window reads the file: item 0 of each line's comma text, so that a
        // quoted item with an inner quote shows as it was typed.
        for (QString& l : lines) l = GetCommaItem(l, 0);
    } else {
        if (QFileInfo::exists(path)) qm::GuardUnreadFile(path); // not written over with the defaults
        // The defaults are split on "\r\n".
        lines = defaultText.split(QStringLiteral("\r\n"));
    }
    qm::ReplaceComboItems(combo, lines);
}

void FitListBoxExtent(QListWidget* list) {
    if (!list || list->count() == 0) return;
    const QFontMetrics fm(list->font());
    int widest = 0;
    // Widths are measured in the list's own font, with a 10-pixel margin.
    for (int i = 0; i < list->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(list->item(i)->text()));
    // The list scrolls horizontally by itself once its items are wider than the viewport.
    list->setHorizontalScrollBarPolicy(widest + 10 > list->viewport()->width() ? Qt::ScrollBarAlwaysOn
                                                                               : Qt::ScrollBarAsNeeded);
}

void FitComboDropDownWidth(QComboBox* combo) {
    if (!combo || combo->count() == 0) return;
    // Measured in a fixed 11-point font, not the combo's font, with a 20-pixel margin.
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(11);
    const QFontMetrics fm(font);
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
    combo->view()->setMinimumWidth(widest + 20);
}

namespace qm {

void CopyComboItems(QComboBox* from, QComboBox* to) {
    QStringList items;
    items.reserve(from->count());
    for (int i = 0; i < from->count(); ++i) items.append(from->itemText(i));
    ReplaceComboItems(to, items);
}

QStringList KhdwFields(int index) {
    // Any index outside KhdwList, such as -1, gives an empty list.
    return index >= 0 && index < KhdwList.size() ? CommaTextSplit(KhdwList.at(index)) : QStringList();
}

} // namespace qm
