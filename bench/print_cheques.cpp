// Draws 1,000 cheques (the built-in cheque rows, sample values) into one PDF and reports forms per
// wall-clock second and the PDF's bytes per form. The heap is set up as the program sets it at
// start-up.
#include "platform/Heap.h"
#include "print/PrintEngine.h"
#include "print/QtCanvas.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateModel.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Draws one cheque face and its stub through canvas, each field placed by the template row found
// under its name. Only the amount depends on n, so each form carries different figures: n = 2
// gives 1000 + 2 × 7.31 = "1014.62", and that one string goes to all three amount fields.
void DrawCheque(qm::Canvas& c, const TemplateModel& m, int n) {
    // Converts each literal field name from UTF-8 before the lookup, because the names are
    // non-ASCII.
    auto row = [&](const char* name) { return m.FindFieldRow(QString::fromUtf8(name)); };
    const QString amount = QString::number(1000 + n * 7.31, 'f', 2);
    PrintDateField(c, true, QStringLiteral("2024-03-20"), row("出票日期"), true, false);
    PrintTextField(c, true, QStringLiteral("上海某某贸易有限公司"), row("收款人"));
    PrintAmountField(c, true, amount, row("大写金额"), true);
    PrintAmountField(c, true, amount, row("小写金额（分位）"), false);
    PrintTextField(c, true, QStringLiteral("货款"), row("用途"));
    PrintTextField(c, true, QStringLiteral("12345678"), row("密码"));
    PrintTextField(c, true, QStringLiteral("102290012345"), row("行号"));
    PrintTextField(c, true, QStringLiteral("中国工商银行上海市分行营业部"), row("付款行名称"));
    PrintTextField(c, true, QStringLiteral("1001234567890123"), row("出票人账号"));
    PrintDateField(c, true, QStringLiteral("2024-03-20"), row("存根日期"), false, false);
    // The stub payee is longer than the other texts and is given a second row, the one the text
    // may run on into.
    PrintTextFieldWithOverflow(c, true, QStringLiteral("上海某某贸易有限公司第二分公司"), row("存根收款人"),
                               row("存根收款人换行"));
    PrintAmountFigures(c, true, amount, row("存根金额"), true);
    PrintTextField(c, true, QStringLiteral("货款"), row("存根用途"));
    PrintTextField(c, true, QStringLiteral("财务部"), row("存根附加信息"));
    PrintCrossLines(c, true, row("双斜线标记"));
}

void BM_ThousandChequesToPdf(benchmark::State& state) {
    MinFontSize = 6;
    TemplateModel model;
    model.Rows = qm::BuiltinFieldRows(0);
    // The drawing code is handed a pointer to this local model, so the pointer is cleared again
    // before the function returns and model goes out of scope.
    SetPrintTemplate(&model);
    QTemporaryDir dir;
    constexpr int kForms = 1000;
    double bytes = 0;
    for (auto _ : state) {
        // A new printer each iteration writes the same file again, so bytes ends up as the size of
        // the last run's PDF.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("cheques.pdf")));
        // Sets the resolution to 600 dpi, whatever HighResolution chose.
        printer.setResolution(600);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Landscape);
        QPainter painter;
        if (!painter.begin(&printer)) {
            state.SkipWithError("the PDF printer did not start");
            break;
        }
        qm::QtCanvas canvas(painter);
        for (int i = 0; i < kForms; ++i) {
            // A new page only goes between forms, so 1,000 forms make 1,000 pages rather than
            // 1,001.
            if (i > 0) printer.newPage();
            DrawCheque(canvas, model, i);
        }
        // The PDF is finished by ending the painter, and only then is its size on disk read.
        painter.end();
        bytes = static_cast<double>(QFileInfo(dir.filePath(QStringLiteral("cheques.pdf"))).size());
    }
    SetPrintTemplate(nullptr);
    // If the printer never started, bytes is still 0 and so is this counter.
    state.counters["bytes/form"] = bytes / kForms;
    state.counters["forms/s"] = benchmark::Counter(
        static_cast<double>(kForms) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThousandChequesToPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

// Uses the offscreen platform unless the environment names another, so the run needs no display.
// The heap is set up before the application object exists, as at program start.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qm::SetUpHeap();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
