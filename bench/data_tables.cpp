// The data window's table on 100,000 rows: loading a counterpart table and a record file, the
// fuzzy find (a full pass without a match), the amount find, the duplicate-account check and totals.
#include "data/DataTableModel.h"
#include "data/FrmData.h"
#include "data/RecordViews.h"
#include "data/TextTable.h"
#include "print/ShareU.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string_view>

namespace {

constexpr int kRows = 100000;

const QString& Folder() {
    static QTemporaryDir dir;
    static const QString path = dir.path() + QStringLiteral("/");
    return path;
}

QStringList KhdwLines() {
    QStringList lines;
    lines.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        lines.append(qm::TextTableLine(
            {QStringLiteral("北京某某科技有限公司%1").arg(i), QStringLiteral("某某%1").arg(i),
             QStringLiteral("62220200%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("中国工商银行北京海淀支行"),
             QString(), QStringLiteral("100000"), QStringLiteral("北京"), QStringLiteral("北京"),
             QStringLiteral("海淀"), QStringLiteral("中关村大街1号"), QStringLiteral("张三"),
             QStringLiteral("010-12345678"), QString(), QStringLiteral("13900000000")}));
    return lines;
}

QString KhdwFile() {
    static const QString path = [] {
        const QString p = Folder() + QStringLiteral("往来单位数据.txt");
        qm::WriteTextTableLines(p, KhdwLines());
        return p;
    }();
    return path;
}

QString RecordFile() {
    static const QString path = [] {
        QStringList lines;
        lines.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            lines.append(
                qm::TextTableLine({QStringLiteral("2026-%1-%2")
                                       .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                                       .arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                                   QStringLiteral("10:00:00"),
                                   QStringLiteral("2026-01-01"),
                                   QStringLiteral("工行支票"),
                                   QStringLiteral("转账支票"),
                                   QStringLiteral("支票类"),
                                   i % 50 == 0 ? QStringLiteral("作废") : QString(),
                                   QString::number(i),
                                   QStringLiteral("%1.%2").arg(i % 100000).arg(i % 100, 2, 10, QLatin1Char('0')),
                                   QStringLiteral("人民币"),
                                   QStringLiteral("货款"),
                                   QStringLiteral("本公司"),
                                   QStringLiteral("111"),
                                   QStringLiteral("工行"),
                                   QStringLiteral("收款单位%1").arg(i),
                                   QStringLiteral("acc%1").arg(i),
                                   QStringLiteral("农行"),
                                   QString(),
                                   QString(),
                                   QString()}));
        const QString p = Folder() + QStringLiteral("工行支票2026.txt");
        qm::WriteTextTableLines(p, lines);
        return p;
    }();
    return path;
}

const qm::DataTable& Khdw() {
    static qm::DataTable t = [] {
        qm::DataTable x;
        x.LoadFile(KhdwFile(), KhdwHeader, 15);
        return x;
    }();
    return t;
}

const qm::DataTable& Records() {
    static qm::DataTable t = [] {
        qm::DataTable x;
        x.LoadFile(RecordFile(), qm::RecordHeaderBill, 21);
        x.ChangeJeCol();
        return x;
    }();
    return t;
}

void BM_LoadCounterpartTable(benchmark::State& state) {
    const QString path = KhdwFile();
    for (auto _ : state) {
        qm::DataTable t;
        t.LoadFile(path, KhdwHeader, 15);
        benchmark::DoNotOptimize(t.RowCount());
    }
}
BENCHMARK(BM_LoadCounterpartTable)->Unit(benchmark::kMillisecond);

void BM_SaveCounterpartTable(benchmark::State& state) {
    const qm::DataTable& t = Khdw();
    const QString path = Folder() + QStringLiteral("copy.txt");
    for (auto _ : state) benchmark::DoNotOptimize(t.SaveFile(path));
}
BENCHMARK(BM_SaveCounterpartTable)->Unit(benchmark::kMillisecond);

void BM_FindTextWithoutMatch(benchmark::State& state) {
    const qm::DataTable& t = Khdw();
    for (auto _ : state) benchmark::DoNotOptimize(t.FindNext(1, QStringLiteral("上海"), 1));
}
BENCHMARK(BM_FindTextWithoutMatch)->Unit(benchmark::kMillisecond);

void BM_DuplicateAccountCheck(benchmark::State& state) {
    const qm::DataTable& t = Khdw();
    for (auto _ : state) benchmark::DoNotOptimize(t.ForEachDuplicateAccount([](int, int) { return true; }));
}
BENCHMARK(BM_DuplicateAccountCheck)->Unit(benchmark::kMillisecond);

void BM_LoadRecordFile(benchmark::State& state) {
    const QString path = RecordFile();
    for (auto _ : state) {
        qm::DataTable t;
        t.LoadFile(path, qm::RecordHeaderBill, 21);
        benchmark::DoNotOptimize(t.RowCount());
    }
}
BENCHMARK(BM_LoadRecordFile)->Unit(benchmark::kMillisecond);

void BM_FindAmountWithoutMatch(benchmark::State& state) {
    const qm::DataTable& t = Records();
    for (auto _ : state) benchmark::DoNotOptimize(t.FindNext(9, QStringLiteral("-1"), 1));
}
BENCHMARK(BM_FindAmountWithoutMatch)->Unit(benchmark::kMillisecond);

void BM_TotalOfRecords(benchmark::State& state) {
    const qm::DataTable& t = Records();
    for (auto _ : state) benchmark::DoNotOptimize(t.SumJe(1, t.LastRow(), false));
}
BENCHMARK(BM_TotalOfRecords)->Unit(benchmark::kMillisecond);

void BM_FormatAmountColumn(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        qm::DataTable t = Records();
        state.ResumeTiming();
        t.ChangeJeCol();
        benchmark::DoNotOptimize(t.Cell(1, 9));
    }
}
BENCHMARK(BM_FormatAmountColumn)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_JointQuery(benchmark::State& state) {
    QStringList lines;
    qm::ReadTextTableLines(RecordFile(), lines);
    qm::JointQuery q;
    q.Start = QDate(2026, 2, 1);
    q.End = QDate(2026, 6, 30);
    q.Field1 = QStringLiteral("收款人名称");
    q.Text1 = QStringLiteral("单位99");
    for (auto _ : state) benchmark::DoNotOptimize(qm::JointQueryLines(lines, qm::RecordHeaderBill, q).size());
}
BENCHMARK(BM_JointQuery)->Unit(benchmark::kMillisecond);

// The window's grid over the same table: loading KhdwList into the view (model reset, column fit).
void BM_WindowLoadCounterpartTable(benchmark::State& state) {
    static int argc = 3;
    static char a0[] = "bench", a1[] = "-platform", a2[] = "offscreen";
    static char* argv[] = {a0, a1, a2, nullptr};
    static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)app;
    qm::ReadTextTableLines(KhdwFile(), KhdwList);
    TFrmData window;
    for (auto _ : state) {
        window.LoadKhdwGrid();
        benchmark::DoNotOptimize(window.SgData->rowCount());
    }
}
BENCHMARK(BM_WindowLoadCounterpartTable)->Unit(benchmark::kMillisecond);

} // namespace

// bench/data_tables_vs_csv.sh: "--table-file PATH" writes the counterpart table to PATH;
// "--load-save PATH" loads it once and saves it once (to PATH.out) and prints both times in seconds.
int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--table-file")
        return qm::WriteTextTableLines(QString::fromLocal8Bit(argv[2]), KhdwLines()) ? 0 : 1;
    if (argc == 3 && std::string_view(argv[1]) == "--load-save") {
        const QString path = QString::fromLocal8Bit(argv[2]);
        QElapsedTimer timer;
        timer.start();
        qm::DataTable t;
        if (!t.LoadFile(path, KhdwHeader, 15)) return 1;
        const qint64 load = timer.nsecsElapsed();
        timer.restart();
        if (!t.SaveFile(path + QStringLiteral(".out"))) return 1;
        const qint64 save = timer.nsecsElapsed();
        std::printf("%.4f %.4f %d\n", load / 1e9, save / 1e9, t.LastRow());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
