#include "data/DataTableModel.h"

#include "data/TextTable.h"
#include "platform/CommaText.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "print/ShareU.h"
#include "print/TemplateFiles.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qm {

namespace {
const QString kColSetKey = QStringLiteral("显示隐藏列");

bool IsBlankText(const QString& s) {
    for (QChar c : s)
        if (!IsBlankOrControl(c)) return false;
    return true;
}
} // namespace

TDataTable::TDataTable() { Reset(QString(), 1); }

void TDataTable::SetRowCount(int n) {
    n = std::max(n, 2);
    while (RowCount() > n) rows_.removeLast();
    while (RowCount() < n) {
        QStringList r;
        r.reserve(colCount_);
        for (int c = 0; c < colCount_; ++c) r.append(QString());
        rows_.append(r);
    }
}

void TDataTable::SetColCount(int n) {
    n = std::max(n, 1);
    for (QStringList& r : rows_) {
        while (r.size() > n) r.removeLast();
        while (r.size() < n) r.append(QString());
    }
    widths_.resize(n);
    for (int c = colCount_; c < n; ++c) widths_[c] = kDefaultColWidth;
    colCount_ = n;
}

const QString& TDataTable::Cell(int row, int col) const {
    if (row < 0 || row >= RowCount() || col < 0 || col >= colCount_) return empty_;
    return rows_.at(row).at(col);
}

void TDataTable::SetCell(int row, int col, const QString& text) {
    if (row < 0 || row >= RowCount() || col < 0 || col >= colCount_) return;
    rows_[row][col] = text;
}

QStringList TDataTable::RowFields(int row) const {
    if (row < 0 || row >= RowCount()) return {};
    return rows_.at(row).mid(1);
}

QList<QStringList> TDataTable::DataRows() const {
    QList<QStringList> out;
    out.reserve(RowCount() - 1);
    for (int r = 1; r < RowCount(); ++r) out.append(RowFields(r));
    return out;
}

void TDataTable::Reset(const QString& header, int colCount) {
    rows_.clear();
    colCount_ = std::max(colCount, 1);
    widths_ = QVector<int>(colCount_, kDefaultColWidth);
    SetRowCount(2);
    const QStringList head = CommaTextSplit(header);
    for (int c = 0; c < colCount_ && c < head.size(); ++c) rows_[0][c] = head[c];
}

void TDataTable::Load(const QStringList& lines, const QString& header, int colCount) {
    Reset(header, colCount);
    rows_.reserve(lines.size() + 1);
    SetRowCount(static_cast<int>(lines.size()) + 1);
    for (int i = 0; i < lines.size(); ++i) {
        QStringList& row = rows_[i + 1];
        row[0] = QString::number(i + 1);
        const QStringList items = CommaTextSplit(lines.at(i));
        for (int c = 1; c < colCount_ && c - 1 < items.size(); ++c) row[c] = items.at(c - 1);
    }
}

bool TDataTable::LoadFile(const QString& path, const QString& header, int colCount, QString* error) {
    QByteArray bytes;
    if (!ReadFileBytes(path, bytes, error)) {
        Reset(header, colCount);
        // The empty grid shown now must not be saved over the records it could not read.
        if (QFileInfo::exists(path)) GuardUnreadFile(path);
        return false;
    }
    // As Load(SplitGbkLines(bytes)), without the list of lines: each line is decoded into one
    // reused buffer and split straight into its row.
    Reset(header, colCount);
    rows_.resize(1);
    rows_.reserve(bytes.count('\n') + 2);
    QString line;
    const char* const data = bytes.constData();
    const qsizetype n = bytes.size();
    auto addRow = [&](qsizetype start, qsizetype size) {
        if (!FromGbkFast(data + start, size, line)) line = FromGbk(bytes.mid(start, size));
        QStringList row;
        row.reserve(std::max(colCount_, 16));
        row.append(QString::number(rows_.size()));
        CommaTextSplitInto(line, row);
        if (row.size() > colCount_) row.resize(colCount_);
        while (row.size() < colCount_) row.append(QString());
        rows_.append(std::move(row));
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            addRow(start, i - start);
            if (c == '\r' && i + 1 < n && data[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < n) addRow(start, n - start);
    SetRowCount(static_cast<int>(rows_.size()));
    return true;
}

QStringList TDataTable::SaveLines() const {
    QStringList lines;
    lines.reserve(RowCount() - 1);
    for (int r = 1; r < RowCount(); ++r) lines.append(TextTableLine(RowFields(r)));
    return lines;
}

bool TDataTable::SaveFile(const QString& path, QString* error) const {
    // Written straight into GBK bytes, as TextTableLine and the GBK codec would write each line;
    // a line with a character outside the plain pairs goes through them.
    const unsigned short* pairs = GbkPairTable();
    auto lineWorst = [](const QStringList& row) {
        qsizetype n = 2;
        for (const QString& f : row) n += f.size() * 2 + 3;
        return n;
    };
    qsizetype worst = 0;
    for (int r = 1; r < RowCount(); ++r) worst += lineWorst(rows_.at(r));
    QByteArray out(worst, Qt::Uninitialized);
    qsizetype used = 0;
    auto room = [&](qsizetype n) { // at least n bytes free after used
        if (used + n > out.size()) out.resize(std::max(used + n, out.size() + out.size() / 2));
    };
    for (int r = 1; r < RowCount(); ++r) {
        const QStringList& row = rows_.at(r);
        room(lineWorst(row));
        char* const lineStart = out.data() + used;
        char* o = lineStart;
        bool plain = true;
        for (qsizetype c = 1; c < row.size() && plain; ++c) {
            if (c > 1) *o++ = ',';
            *o++ = '"';
            const QChar* p = row.at(c).constData();
            const QChar* const end = p + row.at(c).size();
            for (; p < end; ++p) {
                const char16_t ch = p->unicode();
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
            const QByteArray line = ToGbk(TextTableLine(RowFields(r)));
            room(line.size() + 2);
            std::memcpy(out.data() + used, line.constData(), static_cast<size_t>(line.size()));
            used += line.size();
        }
        room(2);
        out[used++] = '\r';
        out[used++] = '\n';
    }
    out.truncate(used);
    return WriteFileAtomic(path, out, error);
}

int TDataTable::ColumnOf(const QString& header) const {
    if (rows_.isEmpty()) return -1;
    const int i = static_cast<int>(rows_.at(0).indexOf(header));
    return i;
}

int TDataTable::ColWidth(int col) const { return col >= 0 && col < widths_.size() ? widths_.at(col) : 0; }

void TDataTable::SetColWidth(int col, int width) {
    if (col >= 0 && col < widths_.size()) widths_[col] = std::max(width, 0);
}

int TDataTable::FirstVisibleFrom(int col) const {
    for (int c = std::max(col, 0); c < colCount_; ++c)
        if (ColVisible(c)) return c;
    return col;
}

void TDataTable::Renumber(int fromRow) {
    for (int r = std::max(fromRow, 1); r < RowCount(); ++r) rows_[r][0] = QString::number(r);
}

int TDataTable::AddRow() {
    if (IsEmpty()) {
        rows_[1][0] = QStringLiteral("1");
        return 1;
    }
    SetRowCount(RowCount() + 1);
    rows_[LastRow()][0] = QString::number(LastRow());
    return LastRow();
}

int TDataTable::InsertRow(int current) {
    if (IsEmpty()) return AddRow();
    current = std::clamp(current, 1, LastRow());
    InsertBlankRow(current);
    Renumber(current);
    return current;
}

void TDataTable::InsertBlankRow(int at) {
    at = std::clamp(at, 1, RowCount());
    QStringList blank;
    for (int c = 0; c < colCount_; ++c) blank.append(QString());
    rows_.insert(at, blank);
}

void TDataTable::RemoveRowAt(int row) {
    if (row >= 1 && row <= LastRow() && RowCount() > 2) rows_.removeAt(row);
}

void TDataTable::MoveRowOnly(int from, int to) {
    if (from < 1 || to < 1 || from > LastRow() || to > LastRow() || from == to) return;
    rows_.move(from, to);
}

int TDataTable::DeleteRow(int current) {
    if (current < 1 || current > LastRow()) return std::clamp(current, 1, LastRow());
    if (RowCount() <= 2) {
        for (QString& s : rows_[1]) s.clear();
        return 1;
    }
    RemoveRowAt(current);
    Renumber(current);
    return std::min(current, LastRow());
}

void TDataTable::MoveRow(int from, int to) {
    if (from < 1 || to < 1 || from > LastRow() || to > LastRow() || from == to) return;
    MoveRowOnly(from, to);
    for (int r = std::min(from, to); r <= std::max(from, to); ++r) rows_[r][0] = QString::number(r);
}

int TDataTable::FindNext(int col, const QString& text, int fromRow) const {
    if (col < 0 || col >= colCount_ || text.isEmpty()) return -1;
    const bool amount = col == AmountColumn();
    double wanted = 0;
    if (amount && !AmountValue(text, wanted)) return -1;
    for (int r = std::max(fromRow, 1); r < RowCount(); ++r) {
        const QString& cell = rows_.at(r).at(col);
        if (amount) {
            double v = 0;
            if (AmountValue(cell, v) && v == wanted) return r;
        } else if (cell.contains(text)) {
            return r;
        }
    }
    return -1;
}

int TDataTable::ForEachDuplicateAccount(const std::function<bool(int, int)>& visit) const {
    constexpr int kAccount = 3;
    if (colCount_ <= kAccount) return 0;
    // Rows by exact account text, so the pairs come in the nested loop's order without its cost.
    QHash<QString, QVector<int>> groups;
    for (int r = 1; r < RowCount(); ++r) groups[rows_.at(r).at(kAccount)].append(r);
    int pairs = 0;
    for (int i = 1; i < RowCount(); ++i) {
        const QString& account = rows_.at(i).at(kAccount);
        if (account.trimmed().isEmpty()) continue;
        const QVector<int>& g = groups[account];
        if (g.size() < 2) continue;
        auto it = std::upper_bound(g.begin(), g.end(), i);
        for (; it != g.end(); ++it) {
            ++pairs;
            if (!visit(i, *it)) return pairs;
        }
    }
    return pairs;
}

QString TDataTable::SumJe(int start, int end, bool countVoided) const {
    const int amountCol = AmountColumn();
    const int voidCol = VoidColumn();
    // Whole cents, so that a long run of two-decimal amounts adds up exactly.
    long double cents = 0;
    if (amountCol >= 0) {
        for (int r = std::max(start, 1); r <= end && r < RowCount(); ++r) {
            if (!countVoided && voidCol >= 0 && !IsBlankText(rows_.at(r).at(voidCol))) continue;
            double v = 0;
            if (AmountValue(rows_.at(r).at(amountCol), v)) cents += std::roundl(static_cast<long double>(v) * 100.0L);
        }
    }
    return FormatAmountText(QString::number(static_cast<double>(cents / 100.0L), 'f', 2));
}

void TDataTable::ChangeJeCol() {
    const int col = AmountColumn();
    if (col < 0) return;
    for (int r = 1; r < RowCount(); ++r) {
        if (rows_.at(r).at(0).isEmpty() && rows_.at(r).at(col).isEmpty()) continue; // the empty row to type into
        rows_[r][col] = FormatAmountText(rows_.at(r).at(col));
    }
}

void TDataTable::ApplyColSwitches(const QString& value) {
    for (int i = 0; i < value.size() && i < colCount_; ++i)
        widths_[i] = value.at(i) == QLatin1Char('1') ? 0 : kDefaultColWidth;
}

QString TDataTable::ColSwitches() const {
    QString s;
    for (int c = 0; c < colCount_; ++c) s += ColVisible(c) ? QLatin1Char('0') : QLatin1Char('1');
    return s;
}

bool CheckStartEnd(const QString& startText, const QString& endText, int max, int min) {
    bool ok1 = false, ok2 = false;
    const int s = startText.trimmed().toInt(&ok1);
    const int e = endText.trimmed().toInt(&ok2);
    return ok1 && ok2 && s >= min && s <= max && e >= min && e <= max && s <= e;
}

QString RemoveCommas(const QString& text) { return StripCommas(text); }

bool AmountValue(const QString& text, double& value) {
    const QString s = StripCommas(text).trimmed();
    if (s.isEmpty()) return false;
    bool ok = false;
    value = QLocale::c().toDouble(s, &ok);
    return ok && std::isfinite(value);
}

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
