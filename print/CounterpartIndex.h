#pragma once
// Look-ups in the counterpart table (KhdwList) by one comma item, without scanning the table.
// The index follows KhdwList by itself: it holds a shallow copy of the list, so any change made to
// KhdwList (assigning, clearing, editing a line) detaches the list from that copy and the index is
// rebuilt on the next look-up. Appending through AppendKhdwLine extends it instead. Main thread only.
#include <QString>

namespace qm {

// Index of the first line of KhdwList whose comma item Item equals Value exactly (a line with fewer
// items has an empty item there); -1 when none.
int FindKhdwLine(int item, const QString& value);

// Appends Line to KhdwList, keeping the index (and the table's storage) as they were.
void AppendKhdwLine(const QString& line);

} // namespace qm
