// Arbitrary bytes as a batch-print file (".tsk"), as the counterpart table and as print-record lines.
//
// Input: byte 0 picks the printed row to remove; the rest is the file. Checked: one row per line; a
// row written with TskLine reads back as itself; rows saved and loaded again are the same; removing
// printed rows keeps the others in order; the next bill
// number keeps everything before the trailing digits; the batch rows generated from records hold one
// row per eligible record at most. Rows are loaded into the page values, looked up in the
// counterpart table, and re-printed onto every page from the record tables.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include <QDir>

#include "QtFuzzSupport.h"
#include "data/DataTableModel.h"
#include "data/RecordViews.h"
#include "mainwindow/BatchFiles.h"
#include "mainwindow/PageBuilders.h"
#include "mainwindow/PrintRecords.h"
#include "platform/Gbk.h"
#include "platform/TextFile.h"
#include "print/ShareU.h"

// The batch-file helpers live in namespace qm.
using qm::TskRowsBytes;
using qm::TskRowsFromBytes;
using qm::TskRowsNotPrinted;

namespace {

const QString kName = QStringLiteral("模糊");

void CheckNextBillNumber(const QString& s) {
    const QString next = NextBillNumber(s);
    qsizetype start = s.size();
    while (start > 0 && s.at(start - 1).unicode() >= '0' && s.at(start - 1).unicode() <= '9') --start;
    FUZZ_CHECK(next.startsWith(s.left(start)));
    FUZZ_CHECK(next.size() >= s.size());
}

void Records(const QStringList& lines, const QString& text) {
    using namespace qm;
    DataTable bill, letter, ems;
    bill.Load(lines, RecordHeaderBill, HeaderColumnCount(RecordHeaderBill));
    letter.Load(lines, RecordHeaderLetter, HeaderColumnCount(RecordHeaderLetter));
    ems.Load(lines, RecordHeaderEms, HeaderColumnCount(RecordHeaderEms));
    const int last = bill.LastRow();
    const std::pair<const PageRecords*, const DataTable*> pages[] = {
        {&ChequeRecords, &bill},      {&DepositSlipRecords, &bill}, {&WireRecords, &bill},
        {&EntrustmentRecords, &bill}, {&LetterRecords, &letter},    {&WaybillRecords, &ems},
        {&RealTimeRecords, &bill},
    };
    for (const auto& [records, t] : pages) {
        for (int row = 0; row <= last + 1 && row < 16; ++row) {
            const ReprintRequest f = ReprintForm(*records, pgChk, *t, row);
            for (const ReprintField& field : f.Fields) f.Value(field.Control);
        }
    }
    for (const auto& [start, end] :
         {std::pair{1, last}, std::pair{0, last + 3}, std::pair{last, 1}, std::pair{-5, 2}}) {
        const QList<QStringList> jzd = JzdTskRowsFromChkRecords(bill, start, end);
        const QList<QStringList> chk = ChkTskRowsFromJzdRecords(bill, start, end);
        FUZZ_CHECK(jzd.size() <= std::max(0, end - start + 1) && chk.size() <= std::max(0, end - start + 1));
    }
    for (int r = 1; r <= last && r < 32; ++r) {
        RecordDate(bill.Cell(r, 1));
        RecordDate(bill.Cell(r, 3));
    }
    JointQuery q;
    q.Start = QDate(2000, 1, 1);
    q.End = QDate(2100, 1, 1);
    q.Field1 = QStringLiteral("金额");
    q.Text1 = text.left(8);
    q.Field2 = text.section(QLatin1Char(','), 0, 0).left(16); // a field name from the input
    q.Text2 = QStringLiteral("1");
    JointQueryLines(lines.mid(0, 256), RecordHeaderBill, q);
    q.DateField = QStringLiteral("票据日期");
    q.IncludeVoided = true;
    JointQueryLines(lines.mid(0, 256), RecordHeaderEms, q);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qmfuzz::Setup();
    QDir().mkpath(AppDir() + QStringLiteral("批打数据"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (32u << 10)) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    // In memory: the file readers are these conversions over the file's bytes.
    const QStringList lines = qm::SplitGbkLines(bytes);
    const QList<QStringList> rows = qm::TskRowsFromBytes(bytes);
    FUZZ_CHECK(rows.size() == lines.size());

    // The same lines as the counterpart table the rows are looked up in.
    KhdwList = lines;
    for (qsizetype i = 0; i < rows.size() && i < 64; ++i) {
        const QStringList& row = rows[i];
        FUZZ_CHECK(qm::TskFields(qm::TskLine(row)) == row);
        FUZZ_CHECK(qm::TskFields(lines[i], qm::TskColumnCount(qm::TskLayout::Ems)).size() >=
                   qm::TskColumnCount(qm::TskLayout::Ems));
        ChkValues chk;
        qm::LoadChkTskFields(row, chk);
        qm::ChkTskFields(chk);
        for (qm::TemplateType type : {qm::TemplateType::PaymentSlip, qm::TemplateType::ReceiptSlip}) {
            JzdValues jzd;
            jzd.JzdType = type;
            qm::LoadJzdTskFields(row, jzd);
            qm::JzdTskFields(jzd);
        }
        for (const QString& f : row) CheckNextBillNumber(f);
        if (!row.isEmpty()) qm::FindLineByItem(KhdwList, static_cast<int>(i % 4), row.first());
    }

    // Save and load again; then a run's printed rows removed.
    const QList<QStringList> again = qm::TskRowsFromBytes(qm::TskRowsBytes(rows));
    FUZZ_CHECK(again.size() == rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        FUZZ_CHECK(qmfuzz::WithoutTags(again[i]) == qmfuzz::WithoutTags(rows[i]));

    const int n = static_cast<int>(rows.size());
    const int printed = n > 0 ? 1 + data[0] % n : 1;
    const QStringList marks = {QString::number(printed), QStringLiteral("0"), QStringLiteral("-1"),
                               QString::number(n + 1), QStringLiteral("x")};
    const QList<QStringList> left = qm::TskRowsNotPrinted(again, marks);
    FUZZ_CHECK(left.size() == std::max(0, n - 1));
    for (int i = 0, j = 0; i < n; ++i) {
        if (i + 1 == printed) continue;
        FUZZ_CHECK(left[j++] == again[i]);
    }

    Records(lines, qm::FromGbk(bytes.left(64)));
    KhdwList.clear();
    return 0;
}
