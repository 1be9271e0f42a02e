#pragma once
// The amount-sum calculator's sheet without widgets: row 0 is the header ("序号", "金额"), rows
// 1.. hold the row number in column 0 and an amount text in column 1. Amounts are summed in whole
// cents, so a column of money never picks up binary rounding.
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace qm {

class CalcSheet {
public:
    static constexpr int kDataRows = 100;

    explicit CalcSheet(int dataRows = kDataRows);

    // Header row included.
    int RowCount() const { return static_cast<int>(amounts_.size()) + 1; }
    // Column 0: the header "序号" or the row number; column 1: "金额" or the amount text.
    QString Cell(int row, int column) const;
    QString Amount(int row) const;
    void SetAmount(int row, const QString& text);
    // Every amount emptied (the window is shown).
    void ClearAmounts();

    // A text as cents: an optional sign ("-" takes an item off the sum), then an amount as the page
    // reads it (ReadAmountText: "1,234.5", not "1 234", "１２", "1e3" or "0.005"), of at most 13
    // integer digits; anything else is none.
    static std::optional<qint64> ParseCents(const QString& text);
    // Why a non-empty text is no amount here (ReadAmountText's reason); empty when it is one.
    static QString WhyNoAmount(const QString& text);
    // The rows whose text is no amount, with the reason: the total is not returned while any is.
    QList<std::pair<int, QString>> BadAmounts() const;
    // Cents with "," thousands separators and two decimals ("-1,234.50").
    static QString FormatCents(qint64 cents);

    // Leaving a cell: a value other than 0 is rewritten formatted, 0 empties the cell; a text that
    // is no amount stays as typed.
    void LeaveCell(int row);
    // The current-value panel: the cell's value formatted, empty when it is 0 or no number.
    QString CurrentValueText(int row) const;
    // The sum of the cells that are amounts, formatted (the total panel).
    qint64 TotalCents() const;
    QString TotalText() const { return FormatCents(TotalCents()); }

    // Enter on Row: the next row (a new last row when Row is the last). AskDone tells whether that
    // row and the two above it hold no amount (the header's "金额" counts as one).
    int Enter(int row, bool* askDone = nullptr);
    // A row inserted above Row (the rows from it move down; Row emptied).
    void Insert(int row);
    // Row deleted (the rows below move up); with a single data row only its amount is emptied.
    void Delete(int row);

private:
    QVector<QString> amounts_; // rows 1..
};

} // namespace qm
