// Prints the sample cheque on a printer of the system's list, as the print button sets it up: the
// template's printer by name, A4 fed lengthwise (landscape), the built-in cheque rows. Run in a
// process of its own so that the print system is asked with the environment the test set
// (CUPS_SERVER). Prints the printer list and the printer's papers, one per line:
//   PRINTER <name>
//   PAPER <code>|<name>|<width>|<length>
// and exits 0 when the job was handed over.
#include "mainwindow/PageBuilders.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "print/PrinterSetup.h"
#include "print/QtCanvas.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateModel.h"
#include "tests/mainwindow/outside/ChequeSample.h"

#include <QApplication>
#include <QTextStream>

#include <memory>

namespace {

class Log final : public qm::MessageHandler {
public:
    void Show(qm::MsgKind, const QString& text, const QString&) override {
        QTextStream(stderr) << "MESSAGE " << text << "\n";
    }
    bool AskYesNo(const QString& text, const QString&) override {
        QTextStream(stderr) << "QUESTION " << text << "\n";
        return false;
    }
    bool InputText(const QString&, const QString&, QString&, bool) override { return false; }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    qm::SetMessageHandler(std::make_unique<Log>());
    MinFontSize = 6;
    const QString queue = QString::fromLocal8Bit(argv[1]);
    QTextStream out(stdout);
    // Asked for on a thread first, as the program does at start-up: the list must show the queue.
    qm::PrefetchPrinters();
    qm::PrinterList& list = qm::PrinterList::Instance();
    for (const QString& name : list.Names()) out << "PRINTER " << name << "\n";
    const int index = list.IndexOf(queue);
    if (index < 0) return 3;
    for (const qm::PrinterPaper& p : list.Papers(index))
        out << "PAPER " << p.Code << '|' << p.Name << '|' << p.Width << '|' << p.Length << "\n";
    out.flush();

    TemplateModel model;
    model.Name = QStringLiteral("CUPS支票");
    model.Category = 0;
    model.Rows = qm::BuiltinFieldRows(0);
    model.Print.PrinterName = queue;
    model.Print.PaperSize = 0;     // A4
    model.Print.FeedDirection = 1; // landscape
    model.Print.OffsetX = -20;
    model.Print.OffsetY = 12;
    TPaperInfo used;
    if (!qm::SetupTemplatePrinter(model.Print, 1, &used)) return 4;
    if (list.Name(list.PrinterIndex()) != queue) return 5;
    const ChkValues v = qmtest::SampleCheque();
    QString error;
    const bool ok = qm::RunPrintJob(
        model.Name + v.BillNo,
        [&](qm::PrintJob& job) {
            qm::QtCanvas canvas(*job.Painter());
            DrawChk(canvas, true, model, v);
            return true;
        },
        &error);
    if (!ok) {
        QTextStream(stderr) << "JOB FAILED " << error << "\n";
        return 6;
    }
    out << "PRINTED\n";
    return 0;
}
