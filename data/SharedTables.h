#pragma once
// What lies behind the data window's kinds: the three shared tables (counterparts, purposes, extra
// information) in memory (KhdwList, UsageList, MoreInfoList) and in files beside the program, and
// the shown file of the other kinds. No widgets: the window asks and shows.
#include <QString>
#include <QStringList>

// Data kinds (the grid's Tag): the tables the data window shows.
enum DataKind : int {
    dkNone = 0,
    dkKhdw = 1,
    dkUsage = 2,
    dkMoreInfo = 3,
    dkPrintRecords = 4,
    dkBatchData = 5,
    dkSummary = 6,
    dkLetterItems = 7,
    dkLetterMessages = 8,
};

namespace qm {

bool IsSharedTable(DataKind kind);
// The shared table's file beside the program; empty for the other kinds.
QString SharedTableFile(DataKind kind);
// The file behind what the window shows: a shared table's, else ShownFile; none for the summary.
QString DataFileOf(DataKind kind, const QString& shownFile);
// A shared table's lines in memory.
QStringList& SharedTableLines(DataKind kind);
// An emptied shared table goes back to its first contents: the counterparts to DefaultKhdw, the
// other two to their built-in items.
void ResetSharedTable(DataKind kind, const QStringList& defaultKhdw);
// Removes File when it exists; false with the message when it stays.
bool RemoveDataFile(const QString& file, QString* message);

} // namespace qm
