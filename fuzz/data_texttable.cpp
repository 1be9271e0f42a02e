// Arbitrary bytes as one of the system's text tables, read line by line and loaded into the data
// window's table model, then searched, totalled, edited and saved.
//
// Input: byte 0 picks the header (bank-form, letter or waybill records, cheque batch rows, or a lone "序号"); the rest
// is the file. Checked: one grid row per line (at least one), the header in row 0 and the row
// numbers in column 0; a line written with TextTableLine reads back as its fields; the table saved
// and loaded again holds the same data rows; a row moved, inserted and deleted keeps the numbering.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "QtFuzzSupport.h"
#include "data/DataTableModel.h"
#include "data/RecordViews.h"
#include "data/TextTable.h"
#include "platform/CommaText.h"
#include "platform/TextFile.h"

namespace {

void CheckNumbering(const qm::DataTable& t) {
    for (int r = 1; r < t.RowCount(); ++r) FUZZ_CHECK(t.Cell(r, 0) == QString::number(r));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qmfuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (64u << 10)) return 0;
    static const QString headers[] = {
        qm::RecordHeaderBill, qm::RecordHeaderLetter, qm::RecordHeaderEms,
        QStringLiteral("序号,出票日期,收款人名称,收款人账号,收款人银行,金额,用途,密码,附加信息"),
        QStringLiteral("序号")};
    const QString& header = headers[data[0] % 5];
    const int cols = qm::HeaderColumnCount(header);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    // In memory: the file readers are the same split and load over the file's bytes.
    const QStringList lines = qm::SplitGbkLines(bytes);
    for (qsizetype i = 0; i < lines.size() && i < 64; ++i) {
        const QStringList fields = qm::TextTableFields(lines[i]);
        FUZZ_CHECK(qm::TextTableFields(qm::TextTableLine(fields)) == fields);
    }

    qm::DataTable t;
    t.Load(lines, header, cols);
    FUZZ_CHECK(t.ColCount() == cols);
    FUZZ_CHECK(t.RowCount() == std::max<int>(2, static_cast<int>(lines.size()) + 1));
    FUZZ_CHECK(t.Cell(0, 0) == QStringLiteral("序号"));
    if (!lines.isEmpty()) CheckNumbering(t);

    // Save and load again.
    qm::DataTable again;
    again.Load(qm::SplitGbkLines(qm::GbkLinesBytes(t.SaveLines())), header, cols);
    FUZZ_CHECK(again.RowCount() == t.RowCount());
    for (int r = 1; r < t.RowCount(); ++r)
        FUZZ_CHECK(qmfuzz::WithoutTags(again.RowFields(r)) == qmfuzz::WithoutTags(t.RowFields(r)));

    // The window's tools on the loaded rows, with texts and row numbers from the input.
    const int last = t.LastRow();
    const QString probe = t.Cell(1, 1);
    for (int c = 0; c < cols; ++c) t.FindNext(c, probe, 1);
    t.FindNext(t.AmountColumn(), t.Cell(last, t.AmountColumn()), 1);
    t.SumJe(1, last, true);
    t.SumJe(1, last, false);
    int visits = 0;
    t.ForEachDuplicateAccount([&](int, int) { return ++visits < 256; });
    for (int r = 1; r <= last && r < 64; ++r) {
        double v;
        qm::AmountValue(t.Cell(r, t.AmountColumn()), v);
        qm::RemoveCommas(t.Cell(r, 1));
        qm::CheckStartEnd(t.Cell(r, 1), t.Cell(r, 2), last, 1);
    }
    t.ChangeJeCol();
    t.ApplyColSwitches(probe);
    FUZZ_CHECK(t.ColSwitches().size() == cols);
    t.FirstVisibleFrom(data[0] % (cols + 1));

    const int a = 1 + data[0] % t.LastRow();
    const int b = 1 + (size % t.LastRow());
    t.MoveRow(a, b);
    t.InsertRow(b);
    t.DeleteRow(a);
    t.AddRow();
    CheckNumbering(t);

    return 0;
}
