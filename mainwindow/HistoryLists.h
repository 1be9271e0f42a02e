#pragma once
// Filling the pages' drop-down lists from the shared tables (KhdwList, UsageList, MoreInfoList)
// and from the small list files.
#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;

// Every UsageList / MoreInfoList line, unquoted, as the combo's items.
void FillUsageCombo(QComboBox* combo);
void FillMoreInfoCombo(QComboBox* combo);
// Comma items 0, 2 and 3 of every KhdwList line into the three lists, in table order, duplicates kept.
void FillUnitCombos(QComboBox* nameCombo, QComboBox* accountCombo, QComboBox* bankCombo);
// Comma item FieldIndex of every KhdwList line.
void FillUnitFieldCombo(QComboBox* combo, int fieldIndex);
// AppDir + FileName + ".txt" when it exists (each line with surrounding quotes removed), else the
// lines of DefaultText ("\r\n" between them).
void LoadListFileToCombo(const QString& fileName, const QString& defaultText, QComboBox* combo);
// Horizontal extent of the list: widest item + 10 pixels / drop-down width: widest item + 20.
void FitListBoxExtent(QListWidget* list);
void FitComboDropDownWidth(QComboBox* combo);

namespace qm {
// A line that starts with a double quote loses its surrounding quotes, doubled inner quotes
// become single; other lines stay as they are.
QString DequoteLine(const QString& line);
// Replaces a combo's items, keeping its selected index (when still in range) or its typed text.
void ReplaceComboItems(QComboBox* combo, const QStringList& items);
// Refills a combo (FillUsageCombo, FillMoreInfoCombo) keeping the text it shows: the item equal to
// that text is selected, else the text stays typed.
void RefillKeepingText(QComboBox* combo, void (*fill)(QComboBox*));
// Copies the items of From into To, keeping To's selection (or typed text).
void CopyComboItems(QComboBox* from, QComboBox* to);
// The fields of counterpart Index (KhdwList); empty when there is none.
QStringList KhdwFields(int index);
} // namespace qm
