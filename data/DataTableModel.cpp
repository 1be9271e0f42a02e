/*
 * Keeps a whole text table as one QString plus a span per cell. text_ holds all cell text, cells_
 * holds a {Start, Size} span per cell in blocks of colCount_ entries, and rows_ maps each table
 * row to its block's first index, so inserting, deleting or moving a row only moves one index in
 * rows_. An edit overwrites the old text when the new text fits and otherwise appends it, counting
 * abandoned characters in unused_; Append compacts once that waste outgrows the live text. Loading
 * splits each line in place at the end of text_ and writes its row number after it, and saving
 * writes GBK bytes directly, handing rows with unmapped characters to the line codec.
 */
#include "data/DataTableModel.h"

#include "data/TextTable.h"
#include "platform/CommaText.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/TableFile.h"
#include "platform/TextFile.h"
#include "print/ShareU.h"
#include "print/TemplateFiles.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qm {

namespace {
const QString kColSetKey = QStringLiteral("显示隐藏列");

// Also true for empty text; SumJe uses it so that a void cell of blanks only does not void the
// row.
bool IsBlankText(QStringView s) {
    for (QChar c : s)
        if (!IsBlankOrControl(c)) return false;
    return true;
}
} // namespace

// Starts as a one-column table holding the header row and one blank data row.
DataTable::DataTable() { Reset(QString(), 1); }

// Appends one default span per column and returns the block's first index; the row exists only
// once that index is placed in rows_.
uint32_t DataTable::AddBlankBlock() {
    const size_t at = cells_.size();
    cells_.resize(at + size_t(colCount_));
    return static_cast<uint32_t>(at);
}

// Rebuilds text_ and cells_ in row order with live text only, dropping the blocks of removed rows
// and overwritten text; room reserves space for the text about to be appended. Every span and
// block index changes here, so any span reference held across a call that may compact is stale.
void DataTable::Compact(qsizetype room) {
    QString text;
    text.reserve(text_.size() - unused_ + room);
    std::vector<Span> cells;
    cells.reserve(rows_.size() * size_t(colCount_));
    for (uint32_t& block : rows_) {
        const uint32_t first = static_cast<uint32_t>(cells.size());
        for (int c = 0; c < colCount_; ++c) {
            const Span s = cells_[size_t(block) + size_t(c)];
            cells.push_back(Span{static_cast<uint32_t>(text.size()), s.Size});
            text.append(text_.constData() + s.Start, s.Size);
        }
        block = first;
    }
    text_ = std::move(text);
    cells_ = std::move(cells);
    unused_ = 0;
}

DataTable::Span DataTable::Append(QStringView text) {
    // Empty text takes no storage and gets the empty span.
    if (text.isEmpty()) return {};
    // Compacts when more than 4096 characters are wasted and the waste exceeds the live text (for
    // example 5000 wasted in a text of 9000), or when the append would take offsets past what a
    // uint32 span holds.
    if ((unused_ > 4096 && unused_ > text_.size() - unused_) || text_.size() + text.size() > qsizetype(UINT32_MAX))
        Compact(text.size());
    const Span s{static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(text.size())};
    text_.append(text.data(), text.size());
    return s;
}

void DataTable::Put(int row, int col, QStringView text) {
    Span& s = SpanAt(row, col);
    // Example: "1234" replaced by "99" keeps its Start, gets Size 2, and adds 2 to unused_.
    if (text.size() <= qsizetype(s.Size)) { // fits where the old text was
        if (!text.isEmpty()) std::copy(text.begin(), text.end(), text_.data() + s.Start);
        unused_ += s.Size - text.size();
        s.Size = static_cast<uint32_t>(text.size());
        // An emptied span is set back to Start 0.
        if (s.Size == 0) s.Start = 0;
        return;
    }
    // The old text becomes waste in full before the new text is appended.
    unused_ += s.Size;
    const Span added = Append(text); // may compact: the span is looked up again
    SpanAt(row, col) = added;
}

// Counts a row's text as waste before the caller drops the row from rows_; its block stays in
// cells_ until the next Compact.
void DataTable::Forget(int row) {
    for (int c = 0; c < colCount_; ++c) unused_ += SpanAt(row, c).Size;
}

void DataTable::SetRowCount(int n) {
    // A table never has fewer than two rows: the header and one data row.
    n = std::max(n, 2);
    while (RowCount() > n) {
        Forget(LastRow());
        rows_.pop_back();
    }
    while (RowCount() < n) rows_.push_back(AddBlankBlock());
}

// Re-lays every row's block at the new width: kept columns keep their spans, new ones are empty,
// dropped ones count as waste, and blocks of removed rows are discarded. Existing widths are kept
// and new columns get kDefaultColWidth.
void DataTable::SetColCount(int n) {
    n = std::max(n, 1);
    if (n != colCount_) {
        std::vector<Span> cells;
        cells.reserve(rows_.size() * size_t(n));
        for (uint32_t& block : rows_) {
            const uint32_t first = static_cast<uint32_t>(cells.size());
            for (int c = 0; c < n; ++c) cells.push_back(c < colCount_ ? cells_[size_t(block) + size_t(c)] : Span{});
            for (int c = n; c < colCount_; ++c) unused_ += cells_[size_t(block) + size_t(c)].Size;
            block = first;
        }
        cells_ = std::move(cells);
    }
    widths_.resize(n);
    for (int c = colCount_; c < n; ++c) widths_[c] = kDefaultColWidth;
    colCount_ = n;
}

// An out-of-range cell reads as empty; the view points into text_ and is stale after the next
// write.
QStringView DataTable::CellView(int row, int col) const {
    if (row < 0 || row >= RowCount() || col < 0 || col >= colCount_) return {};
    const Span& s = SpanAt(row, col);
    return QStringView(text_.constData() + s.Start, qsizetype(s.Size));
}

QString DataTable::Cell(int row, int col) const {
    const QStringView v = CellView(row, col);
    // An empty cell gives a null QString.
    return v.isEmpty() ? QString() : v.toString();
}

void DataTable::SetCell(int row, int col, const QString& text) {
    if (row < 0 || row >= RowCount() || col < 0 || col >= colCount_) return;
    Put(row, col, text);
}

QStringList DataTable::RowFields(int row) const {
    if (row < 0 || row >= RowCount()) return {};
    QStringList out;
    // Column 0, the row number, is left out, so a row gives colCount_ - 1 fields.
    out.reserve(colCount_ - 1);
    for (int c = 1; c < colCount_; ++c) out.append(Cell(row, c));
    return out;
}

QList<QStringList> DataTable::DataRows() const {
    QList<QStringList> out;
    out.reserve(RowCount() - 1);
    for (int r = 1; r < RowCount(); ++r) out.append(RowFields(r));
    return out;
}

void DataTable::Reset(const QString& header, int colCount) {
    text_.clear();
    cells_.clear();
    rows_.clear();
    unused_ = 0;
    colCount_ = std::max(colCount, 1);
    widths_ = QVector<int>(colCount_, kDefaultColWidth);
    SetRowCount(2);
    const QStringList head = CommaTextSplit(header);
    // Header items beyond the column count are ignored; missing ones leave empty header cells.
    for (int c = 0; c < colCount_ && c < head.size(); ++c) Put(0, c, head[c]);
}

// The line must already sit at the end of text_ from lineStart. The callback records each item's
// span in place, counting items from column 1. Example: with colCount_ 3 and a line of four items,
// columns 1 and 2 are kept, and the text of items 3 and 4 becomes waste.
void DataTable::AddLineRow(qsizetype lineStart, int number) {
    // Items are split in place; "序号" goes after them, the items past the last column are dropped.
    const uint32_t block = AddBlankBlock();
    rows_.push_back(block);
    Span* const row = &cells_[block];
    int col = 1;
    const qsizetype used =
        CommaTextSplitInPlace(text_.data() + lineStart, text_.size() - lineStart, [&](qsizetype at, qsizetype size) {
            // An empty item keeps the cell's empty span.
            if (col < colCount_ && size > 0)
                row[col] = Span{static_cast<uint32_t>(lineStart + at), static_cast<uint32_t>(size)};
            ++col;
        });
    qsizetype end = lineStart + used;
    if (col > colCount_) { // dropped items' text stays behind the row's last kept item
        qsizetype kept = lineStart;
        for (int c = 1; c < colCount_; ++c)
            if (row[c].Size > 0) kept = row[c].Start + row[c].Size;
        unused_ += end - kept;
    }
    char16_t digits[12];
    int n = 0;
    // Digits come out least significant first and are written back reversed; the n == 0 test makes
    // the number 0 still write "0". Example: 120 gives '0', '2', '1', written as "120".
    for (unsigned v = static_cast<unsigned>(number); v > 0 || n == 0; v /= 10) digits[n++] = char16_t(u'0' + v % 10);
    text_.resize(end + n);
    QChar* o = text_.data() + end;
    while (n > 0) *o++ = QChar(digits[--n]);
    row[0] = Span{static_cast<uint32_t>(end), static_cast<uint32_t>(o - (text_.constData() + end))};
    // Trims text_ to the end of the row number.
    text_.resize(o - text_.constData());
}

void DataTable::Load(const QStringList& lines, const QString& header, int colCount) {
    Reset(header, colCount);
    // Drops the blank data row that Reset added, so loaded lines start at row 1.
    rows_.resize(1);
    rows_.reserve(size_t(lines.size()) + 1);
    qsizetype total = text_.size();
    // Ten units more per line for its row number.
    for (const QString& line : lines) total += line.size() + 10;
    text_.reserve(total);
    cells_.reserve((size_t(lines.size()) + 1) * size_t(colCount_));
    for (const QString& line : lines) {
        const qsizetype start = text_.size();
        text_.append(line);
        // RowCount() before the row is pushed is the new row's number.
        AddLineRow(start, RowCount());
    }
    // Restores the two-row minimum when there were no lines.
    SetRowCount(RowCount());
}

bool DataTable::LoadFile(const QString& path, const QString& header, int colCount, QString* error) {
    QByteArray bytes;
    TextCounts counted;
    if (!ReadTextTableBytes(path, bytes, error, &counted)) {
        // A failed read still leaves an empty table with the header.
        Reset(header, colCount);
        // The empty grid shown now must not be saved over the records it could not read.
        if (QFileInfo::exists(path)) GuardUnreadFile(path);
        return false;
    }
    // As Load(SplitGbkLines(bytes)), without the list of lines: each line is decoded straight to
    // the end of the text buffer and split there.
    Reset(header, colCount);
    rows_.resize(1);
    const char* const data = bytes.constData();
    const qsizetype n = bytes.size();
    const qsizetype lineCount = counted.Lines;
    // A cell span per column of every line, however short the line: bounded by the file's size.
    const qint64 keep = 2 * qint64(n) + qint64(lineCount) * (qint64(colCount_) * qint64(sizeof(Span)) + 32);
    // When the estimate exceeds TextKeepAllowance for the file's size, the load stops with an
    // error and the file is guarded, since the table has already been reset.
    if (keep > TextKeepAllowance(n)) {
        if (error) *error = TextTooLargeText(path, lineCount, keep, n);
        GuardUnreadFile(path);
        return false;
    }
    rows_.reserve(size_t(lineCount) + 2);
    cells_.reserve((size_t(lineCount) + 2) * size_t(colCount_));
    AdviseLargeBuffer(cells_.data(), qsizetype(cells_.capacity() * sizeof(Span)));
    // No line decodes to more units than it has bytes; "序号" takes at most ten.
    text_.reserve(text_.size() + n + (lineCount + 2) * 10);
    AdviseLargeBuffer(text_.data(), text_.capacity() * qsizetype(sizeof(QChar)));
    RawLines raw;
    auto addRow = [&](qsizetype start, qsizetype size) {
        const qsizetype at = text_.size();
        // Room for the line plus ten units; only the decoded part is kept.
        text_.resize(at + size + 10);
        // A negative count from FromGbkFast sends the line to DecodeTableLine, which records what
        // it needs in raw; RememberTableRead keeps raw with the file's bytes.
        const qsizetype got = FromGbkFast(data + start, size, text_.data() + at);
        if (got >= 0) {
            text_.resize(at + got);
        } else {
            text_.resize(at);
            text_.append(DecodeTableLine(data + start, size, &raw));
        }
        AddLineRow(at, RowCount());
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            addRow(start, i - start);
            // A CR LF pair ends one line, and a lone CR or LF also ends one, so consecutive breaks
            // give blank rows.
            if (c == '\r' && i + 1 < n && data[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // A last line without a break is still read; a file that ends with a break adds no empty row.
    if (start < n) addRow(start, n - start);
    SetRowCount(RowCount());
    RememberTableRead(path, bytes, std::move(raw));
    return true;
}

QStringList DataTable::SaveLines() const {
    QStringList lines;
    lines.reserve(RowCount() - 1);
    // The header row is not saved; each data row gives one line of its fields.
    for (int r = 1; r < RowCount(); ++r) lines.append(TextTableLine(RowFields(r)));
    return lines;
}

bool DataTable::SaveFile(const QString& path, QString* error, QStringList* appended) const {
    // An unedited line the codec could not give back is found by its fields quoted as a save
    // writes them.
    RawLineFinder finder(path, [](const QString& line) { return TextTableLine(TextTableFields(line)); });
    // Written straight into GBK bytes, as TextTableLine and the GBK codec would write each line;
    // a line with a character outside the plain pairs goes through them.
    const unsigned short* pairs = GbkPairTable();
    // Upper bound on a row's bytes: two per character, three per field for quotes and comma, and
    // two for CR LF.
    auto lineWorst = [&](int r) {
        qsizetype n = 2;
        for (int c = 0; c < colCount_; ++c) n += qsizetype(SpanAt(r, c).Size) * 2 + 3;
        return n;
    };
    qsizetype worst = 0;
    for (int r = 1; r < RowCount(); ++r) worst += lineWorst(r);
    QByteArray out(worst, Qt::Uninitialized);
    AdviseLargeBuffer(out.data(), out.size());
    qsizetype used = 0;
    // Grows by at least half the current size, so repeated growth stays amortised.
    auto room = [&](qsizetype n) { // at least n bytes free after used
        if (used + n > out.size()) out.resize(std::max(used + n, out.size() + out.size() / 2));
    };
    for (int r = 1; r < RowCount(); ++r) {
        room(lineWorst(r));
        char* const lineStart = out.data() + used;
        char* o = lineStart;
        bool plain = true;
        // The loop stops at the first field holding a character that the pair table lacks.
        for (int c = 1; c < colCount_ && plain; ++c) {
            if (c > 1) *o++ = ',';
            *o++ = '"';
            const QStringView cell = CellView(r, c);
            const QChar* p = cell.data();
            const QChar* const end = p + cell.size();
            for (; p < end; ++p) {
                const char16_t ch = p->unicode();
                // ASCII is written as is, with a quote doubled.
                if (ch < 0x80) {
                    if (ch == '"') {
                        *o++ = '"';
                        *o++ = '"';
                    } else if (ch == '\r' || ch == '\n') {
                        *o++ = ' '; // a line break inside a field: one blank ("\r\n" too)
                        if (ch == '\r' && p + 1 < end && p[1] == QLatin1Char('\n')) ++p;
                    } else {
                        *o++ = static_cast<char>(ch);
                    }
                    continue;
                }
                const unsigned short pair = pairs[ch];
                // A zero pair marks a character the direct path cannot write; the whole row is
                // then redone below.
                if (pair == 0) {
                    plain = false;
                    break;
                }
                *o++ = static_cast<char>(pair >> 8);
                *o++ = static_cast<char>(pair & 0xFF);
            }
            *o++ = '"';
        }
        if (plain) {
            used = o - out.constData();
        } else {
            // The partial bytes are written over, because used was not advanced. If the finder
            // holds the file's own bytes for this line text, they are written back; otherwise
            // ToGbk encodes the line.
            const QString text = TextTableLine(RowFields(r));
            const QByteArray* raw = finder.Take(text);
            const QByteArray line = raw ? *raw : ToGbk(text);
            room(line.size() + 2);
            std::memcpy(out.data() + used, line.constData(), static_cast<size_t>(line.size()));
            used += line.size();
        }
        room(2);
        out[used++] = '\r';
        out[used++] = '\n';
    }
    out.truncate(used);
    return SaveTableBytes(path, out, finder.Taken(), appended, error);
}

int DataTable::ColumnOf(const QString& header) const {
    // Exact match on the header text; -1 when no column matches.
    for (int c = 0; c < colCount_; ++c)
        if (CellView(0, c) == header) return c;
    return -1;
}

// A column out of range has width 0.
int DataTable::ColWidth(int col) const { return col >= 0 && col < widths_.size() ? widths_.at(col) : 0; }

void DataTable::SetColWidth(int col, int width) {
    if (col >= 0 && col < widths_.size()) widths_[col] = std::max(width, 0);
}

// Returns col itself when no column from col onward is visible.
int DataTable::FirstVisibleFrom(int col) const {
    for (int c = std::max(col, 0); c < colCount_; ++c)
        if (ColVisible(c)) return c;
    return col;
}

void DataTable::Renumber(int fromRow) {
    for (int r = std::max(fromRow, 1); r < RowCount(); ++r) Put(r, 0, QString::number(r));
}

// In an empty table the existing blank row is numbered 1 instead of a row being added.
int DataTable::AddRow() {
    if (IsEmpty()) {
        Put(1, 0, u"1");
        return 1;
    }
    SetRowCount(RowCount() + 1);
    Put(LastRow(), 0, QString::number(LastRow()));
    return LastRow();
}

int DataTable::InsertRow(int current) {
    if (IsEmpty()) return AddRow();
    current = std::clamp(current, 1, LastRow());
    InsertBlankRow(current);
    Renumber(current);
    return current;
}

void DataTable::InsertBlankRow(int at) {
    // at may equal RowCount, which appends; the new row is blank, its row number included, until
    // it is renumbered.
    at = std::clamp(at, 1, RowCount());
    const uint32_t block = AddBlankBlock();
    rows_.insert(rows_.begin() + at, block);
}

void DataTable::RemoveRowAt(int row) {
    // Refuses to remove the only data row.
    if (row < 1 || row > LastRow() || RowCount() <= 2) return;
    Forget(row);
    rows_.erase(rows_.begin() + row);
}

// The erase shifts later rows up, so to is the row's index after the move. Example: moving 2 to 4
// in rows 1..5 leaves that row at index 4.
void DataTable::MoveRowOnly(int from, int to) {
    if (from < 1 || to < 1 || from > LastRow() || to > LastRow() || from == to) return;
    const uint32_t block = rows_[size_t(from)];
    rows_.erase(rows_.begin() + from);
    rows_.insert(rows_.begin() + to, block);
}

int DataTable::DeleteRow(int current) {
    // An out-of-range request changes nothing and returns the nearest data row.
    if (current < 1 || current > LastRow()) return std::clamp(current, 1, LastRow());
    if (RowCount() <= 2) {
        for (int c = 0; c < colCount_; ++c) Put(1, c, {});
        return 1;
    }
    RemoveRowAt(current);
    Renumber(current);
    return std::min(current, LastRow());
}

void DataTable::MoveRow(int from, int to) {
    if (from < 1 || to < 1 || from > LastRow() || to > LastRow() || from == to) return;
    MoveRowOnly(from, to);
    for (int r = std::min(from, to); r <= std::max(from, to); ++r) Put(r, 0, QString::number(r));
}

int DataTable::FindNext(int col, const QString& text, int fromRow) const {
    if (col < 0 || col >= colCount_ || text.isEmpty()) return -1;
    const bool amount = col == AmountColumn();
    double wanted = 0;
    // In the amount column numbers are compared, so "1000.0" finds "1000"; a search text that is
    // no amount finds nothing.
    if (amount && !AmountValue(text, wanted)) return -1;
    for (int r = std::max(fromRow, 1); r < RowCount(); ++r) {
        const QStringView cell = CellView(r, col);
        if (amount) {
            double v = 0;
            if (AmountValue(cell, v) && v == wanted) return r;
        } else if (cell.contains(text)) {
            return r;
        }
    }
    return -1;
}

// Each pair (i, j) with i < j and the same non-blank text in column 3 is passed to visit, by i and
// then j. When visit returns false the walk stops, and the count returned includes that pair.
int DataTable::ForEachDuplicateAccount(const std::function<bool(int, int)>& visit) const {
    constexpr int kAccount = 3;
    if (colCount_ <= kAccount) return 0;
    // Rows by exact account text, so the pairs come in the nested loop's order without its cost.
    QHash<QStringView, QVector<int>> groups;
    for (int r = 1; r < RowCount(); ++r) groups[CellView(r, kAccount)].append(r);
    int pairs = 0;
    for (int i = 1; i < RowCount(); ++i) {
        const QStringView account = CellView(i, kAccount);
        if (account.trimmed().isEmpty()) continue;
        const QVector<int>& g = groups.value(account);
        if (g.size() < 2) continue;
        // Each group lists rows in ascending order, so upper_bound leaves only the rows after i.
        auto it = std::upper_bound(g.begin(), g.end(), i);
        for (; it != g.end(); ++it) {
            ++pairs;
            if (!visit(i, *it)) return pairs;
        }
    }
    return pairs;
}

QString DataTable::SumJe(int start, int end, bool countVoided) const {
    const int amountCol = AmountColumn();
    const int voidCol = VoidColumn();
    // Whole cents, so that a long run of two-decimal amounts adds up exactly.
    long double cents = 0;
    if (amountCol >= 0) {
        for (int r = std::max(start, 1); r <= end && r < RowCount(); ++r) {
            // Rows with anything but blanks in the void column are left out unless countVoided.
            if (!countVoided && voidCol >= 0 && !IsBlankText(CellView(r, voidCol))) continue;
            double v = 0;
            // Each amount is rounded to cents before it is added, so 0.1 + 0.2 adds up to exactly
            // 30 cents.
            if (AmountValue(CellView(r, amountCol), v)) cents += std::roundl(static_cast<long double>(v) * 100.0L);
        }
    }
    return FormatAmountText(QString::number(static_cast<double>(cents / 100.0L), 'f', 2));
}

void DataTable::ChangeJeCol() {
    const int col = AmountColumn();
    if (col < 0) return;
    for (int r = 1; r < RowCount(); ++r) {
        if (CellView(r, 0).isEmpty() && CellView(r, col).isEmpty()) continue; // the empty row to type into
        Put(r, col, FormatAmountKeepingExtraDecimals(Cell(r, col)));          // an extra decimal is told on printing
    }
}

QList<std::pair<int, QString>> DataTable::BadAmounts() const {
    QList<std::pair<int, QString>> bad;
    const int col = AmountColumn();
    if (col < 0) return bad;
    for (int r = 1; r < RowCount(); ++r) {
        const QString cell = Cell(r, col);
        if (cell.trimmed().isEmpty()) continue; // no amount: typed on the page
        if (const AmountReading a = ReadAmountText(cell); !a.Ok) bad.append({r, a.Message});
    }
    return bad;
}

// A '1' hides a column with width 0, and any other character restores the default width, losing a
// custom one; columns past the end of value keep their widths.
void DataTable::ApplyColSwitches(const QString& value) {
    for (int i = 0; i < value.size() && i < colCount_; ++i)
        widths_[i] = value.at(i) == QLatin1Char('1') ? 0 : kDefaultColWidth;
}

// The reverse of ApplyColSwitches: '1' where ColVisible is false, '0' elsewhere.
QString DataTable::ColSwitches() const {
    QString s;
    for (int c = 0; c < colCount_; ++c) s += ColVisible(c) ? QLatin1Char('0') : QLatin1Char('1');
    return s;
}

// Both texts must be whole numbers within min..max, with start not after end; max comes before min
// in the arguments.
bool CheckStartEnd(const QString& startText, const QString& endText, int max, int min) {
    bool ok1 = false, ok2 = false;
    const int s = startText.trimmed().toInt(&ok1);
    const int e = endText.trimmed().toInt(&ok2);
    return ok1 && ok2 && s >= min && s <= max && e >= min && e <= max && s <= e;
}

QString RemoveCommas(const QString& text) { return StripCommas(text); }

bool AmountValue(QStringView text, double& value) {
    // Commas are accepted only where AmountCommasAreGrouping allows them.
    if (text.contains(QLatin1Char(',')) && !AmountCommasAreGrouping(text.toString())) return false;
    // Commas dropped into a local buffer: this runs over every row of a search or a total.
    QVarLengthArray<QChar, 64> buf;
    for (const QChar c : text)
        if (c != QLatin1Char(',')) buf.append(c);
    const QStringView s = QStringView(buf.constData(), buf.size()).trimmed();
    if (s.isEmpty()) return false;
    // Digits and the point only, as the page reads an amount: no sign, exponent, blank or "¥".
    for (const QChar c : s)
        if (c != QLatin1Char('.') && (c < QLatin1Char('0') || c > QLatin1Char('9'))) return false;
    bool ok = false;
    value = QLocale::c().toDouble(s, &ok);
    // A value that overflows to infinity is refused.
    return ok && std::isfinite(value);
}

// A missing key reads as "0".
QString ReadColSet(const QString& section) {
    return IniFile(MainSettingsPath()).ReadString(section, kColSetKey, QStringLiteral("0"));
}

bool WriteColSet(const QString& section, const QString& value, QString* error) {
    IniFile ini(MainSettingsPath());
    if (ini.WriteString(section, kColSetKey, value)) return true;
    if (error) *error = ini.LastError();
    return false;
}

} // namespace qm
