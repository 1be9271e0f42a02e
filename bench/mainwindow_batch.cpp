// A cheque batch run to the built-in PDF printer through the print dispatch: forms per wall-clock
// second and the process's peak memory, with an empty counterpart table and with a large one (every
// payee of the batch is new, so each form looks the payee up and appends it to the table). The run
// keeps one small record per drawn form until the job ended, so the peak after 1,000 rows should
// stay close to the peak after 250 (the rest is the PDF). Beside it the same forms drawn straight
// into a PDF printer, without the dispatch (records, merges, folder checks): the batch's forms per
// second against the PDF engine's; and the folder checks a batch form makes (0 past the first).
#include "mainwindow/BatchFiles.h"
#include "mainwindow/PrintDispatch.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "platform/TextFile.h"
#include "print/QtCanvas.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateModel.h"
#include "tests/common/HeldPrintPage.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

class YesHandler final : public qm::MessageHandler {
public:
    void Show(qm::MsgKind, const QString&, const QString&) override {}
    bool AskYesNo(const QString&, const QString&) override { return true; }
    bool InputText(const QString&, const QString&, QString&, bool) override { return false; }
};

TemplateModel ChequeModel() {
    TemplateModel model;
    model.Name = QStringLiteral("工行支票");
    model.Rows = qm::BuiltinFieldRows(0);
    model.Print.PrinterName = qm::kPdfPrinterName;
    model.Print.FeedDirection = 1;
    return model;
}

ChkValues ChequeValues() {
    ChkValues v;
    v.PrintStub = true;
    v.PayerName = QStringLiteral("上海某某贸易有限公司");
    v.PayerAccount = QStringLiteral("1001234567890123");
    v.PayerBank = QStringLiteral("中国工商银行上海市分行营业部");
    v.BankId = QStringLiteral("102290012345");
    return v;
}

QList<QStringList> BatchRows(int rows) {
    QList<QStringList> batch;
    for (int i = 0; i < rows; ++i)
        batch.append({QStringLiteral("2024-03-20"), QStringLiteral("收款单位%1有限公司").arg(i),
                      QString::number(6222000000 + i), QStringLiteral("农业银行第%1支行").arg(i),
                      QString::number(1000 + i * 7.31, 'f', 2), QStringLiteral("货款"), QStringLiteral("12345678"),
                      QStringLiteral("财务部")});
    return batch;
}

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void BM_ChequeBatchToPdf(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const int tableRows = static_cast<int>(state.range(1));
    QTemporaryDir dir;
    qm::SetProgramDirForTesting(dir.path() + QStringLiteral("/"));
    QDir(dir.path()).mkpath(QStringLiteral("批打数据"));
    QDir(dir.path()).mkpath(QStringLiteral("pdf"));
    qm::SetPdfOutputPath(dir.path() + QStringLiteral("/pdf/"));
    auto previous = qm::SetMessageHandler(std::make_unique<YesHandler>());
    MinFontSize = 6;

    const TemplateModel model = ChequeModel();
    ChkValues v = ChequeValues();
    qmtest::HeldChequePage page(v, model);
    const QList<QStringList> batch = BatchRows(rows);
    QStringList table;
    table.reserve(tableRows);
    for (int i = 0; i < tableRows; ++i)
        table.append(QStringLiteral("\"往来单位%1有限公司\",\"单位%1\",\"%2\",\"建设银行第%1支行\",\"\",\"\",\"\"")
                         .arg(i)
                         .arg(9550000000LL + i));
    const QString khdwFile = dir.path() + QStringLiteral("/往来单位数据.txt");
    const QString path = qm::TskFileName(model.Name);
    double pdfBytes = 0, folderChecks = 0;
    qm::PrintDispatch dispatch;
    dispatch.ProcessEvents = [] {};
    for (auto _ : state) {
        state.PauseTiming();
        qm::SaveTskRows(path, batch);
        QFile::remove(PrintRecordFileName(model.Name, QDate::currentDate().year()));
        for (const QString& f : QDir(dir.path() + QStringLiteral("/pdf")).entryList(QDir::Files))
            QFile::remove(dir.path() + QStringLiteral("/pdf/") + f);
        KhdwList = table;
        QFile::remove(khdwFile);
        if (tableRows > 0) qm::WriteGbkLines(khdwFile, table);
        UsageList.clear();
        MoreInfoList.clear();
        v.BillNo = QStringLiteral("00000001");
        dispatch.Batch().StartFromFile(page, path, 1, rows, true);
        state.ResumeTiming();
        const long checksBefore = qm::FolderChecksMade();
        const bool printed = dispatch.Press(page) == qm::PrintDispatch::Outcome::Printed;
        folderChecks = static_cast<double>(qm::FolderChecksMade() - checksBefore);
        if (!printed || dispatch.LastPageCount() != rows) {
            state.SkipWithError("the batch did not print");
            break;
        }
        state.PauseTiming();
        for (const QFileInfo& f : QDir(dir.path() + QStringLiteral("/pdf")).entryInfoList(QDir::Files))
            pdfBytes = static_cast<double>(f.size());
        state.ResumeTiming();
    }
    state.counters["forms/s"] = benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = PeakRssMb();
    state.counters["pdf_MB"] = pdfBytes / (1024.0 * 1024.0);
    state.counters["folder_checks/form"] = folderChecks / rows;
    qm::SetMessageHandler(std::move(previous));
    qm::SetPdfOutputPath(QString());
    qm::SetProgramDirForTesting(QString());
}
// The smaller run first: the process's peak after it is the baseline for the large one.
BENCHMARK(BM_ChequeBatchToPdf)
    ->ArgNames({"rows", "table"})
    ->Args({250, 0})
    ->Args({1000, 0})
    ->Args({1000, 10})
    ->Args({1000, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// The same cheques drawn by the same page straight into the PDF printer: what the PDF engine
// allows, against which the batch's forms per second are read.
void BM_SameChequesPdfEngineAlone(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    MinFontSize = 6;
    const TemplateModel model = ChequeModel();
    ChkValues v = ChequeValues();
    qmtest::HeldChequePage page(v, model);
    const QList<QStringList> batch = BatchRows(rows);
    QTemporaryDir dir;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("cheques.pdf")));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Landscape);
        QPainter painter;
        if (!painter.begin(&printer)) {
            state.SkipWithError("the PDF printer did not start");
            break;
        }
        qm::QtCanvas canvas(painter);
        for (int i = 0; i < rows; ++i) {
            if (i > 0) printer.newPage();
            page.LoadBatchRow(batch[i]);
            page.Draw(canvas, true);
        }
        painter.end();
    }
    state.counters["forms/s"] = benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SameChequesPdfEngineAlone)
    ->ArgNames({"rows"})
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
