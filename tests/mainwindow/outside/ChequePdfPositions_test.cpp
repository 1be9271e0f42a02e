// A cheque printed the way the print button prints it: the template's printer set-up on the built-in
// PDF printer, one print job titled with template name and cheque number, the cheque page builder
// over the built-in cheque rows. pdfinfo reads the paper back, pdftotext -bbox the words: each
// printed field's first word must start within 0.5 mm of its 距左端/距上端 plus the overall offsets.
#include "mainwindow/PageBuilders.h"
#include "platform/Printers.h"
#include "print/PrinterSetup.h"
#include "print/QtCanvas.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateModel.h"
#include "tests/common/Outside.h"
#include "tests/common/PdfInfo.h"
#include "tests/common/PdfWords.h"
#include "tests/common/QText.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"

#include <QFileInfo>
#include <QPageSize>
#include <gtest/gtest.h>

namespace {

using qmtest::PdfInfo;
using qmtest::Points;
using qmtest::Q;
using qmtest::ReadPdfInfo;

ChkValues SampleCheque() {
    ChkValues v;
    v.Date = QStringLiteral("2024-03-20");
    v.Payee = QStringLiteral("上海某某贸易有限公司");
    v.Amount = QStringLiteral("1234.56");
    v.Usage = QStringLiteral("货款");
    v.MoreInfo = QStringLiteral("附言");
    v.Password = QStringLiteral("12345678");
    v.PayerName = QStringLiteral("某某实业公司");
    v.PayerBank = QStringLiteral("工商银行上海分行");
    v.PayerAccount = QStringLiteral("1001234567890");
    v.BankId = QStringLiteral("102290012345");
    v.BillNo = QStringLiteral("10203040");
    v.PrintStub = true;
    v.StubUsage = QStringLiteral("备用金");
    return v;
}

class ChequePdf : public ::testing::Test {
protected:
    void SetUp() override {
        savedMin_ = MinFontSize;
        MinFontSize = 6; // what reading the settings gives
    }
    void TearDown() override {
        qm::SetPdfOutputPath(QString());
        MinFontSize = savedMin_;
    }
    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs;
    int savedMin_ = 0;
};

TEST_F(ChequePdf, FieldsLandWhereTheTemplateSaysOnTheTemplatesPaper) {
    QM_NEED_READERS(qmtest::Reader::Pdfinfo, qmtest::Reader::Pdftotext);
    const int dlCode = qm::PaperCodeForSize(QPageSize(QPageSize::EnvelopeDL));
    struct Case {
        const char* name;
        int paperSize;         // 纸张尺寸
        QString otherPaper;    // 其他纸张索引
        int widthMM, heightMM; // the page as pdfinfo should see it (0.1 mm)
    };
    // The cheque's boxes reach past A4 portrait's width: A4 fed lengthwise (landscape), or an
    // envelope-sized paper of the printer's list fed the same way.
    const Case cases[] = {
        {"工行转账支票", 0, QString(), 2970, 2100},
        {"支票DL", 3, QStringLiteral("%1-DL").arg(dlCode), 2200, 1100},
    };
    const QString outDir = Q(dir.path()) + QStringLiteral("/pdf/");
    qm::SetPdfOutputPath(outDir);
    const ChkValues v = SampleCheque();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemplateModel model;
        model.Name = QString::fromUtf8(c.name);
        model.Category = 0;
        model.Rows = qm::BuiltinFieldRows(0);
        ASSERT_FALSE(model.Rows.empty());
        model.Print.PrinterName = qm::kPdfPrinterName;
        model.Print.PaperSize = c.paperSize;
        model.Print.OtherPaper = c.otherPaper;
        model.Print.FeedDirection = 1; // 纵向进纸: landscape
        model.Print.OffsetX = -20;
        model.Print.OffsetY = 12;
        model.Print.CurrencySign = QStringLiteral("￥");

        TPaperInfo used;
        ASSERT_TRUE(qm::SetupTemplatePrinter(model.Print, 1, &used));
        EXPECT_TRUE(msgs.Empty()) << msgs.Texts().join(QLatin1Char('\n')).toStdString();
        QString written, error;
        const QString title = model.Name + v.BillNo;
        ASSERT_TRUE(qm::RunPrintJob(
            title,
            [&](qm::PrintJob& job) {
                written = job.OutputFile();
                qm::QtCanvas canvas(*job.Painter());
                DrawChk(canvas, true, model, v);
                return true;
            },
            &error))
            << error.toStdString();

        // The file is named after the job title, in the output folder.
        EXPECT_EQ(written, outDir + model.Name + v.BillNo + QStringLiteral(".pdf"));
        ASSERT_TRUE(QFileInfo::exists(written));

        const PdfInfo info = ReadPdfInfo(written);
        EXPECT_EQ(info.title, title);
        EXPECT_EQ(info.pages, 1);
        EXPECT_EQ(info.rotation, 0);
        EXPECT_NEAR(info.width, Points(c.widthMM), 1.0);
        EXPECT_NEAR(info.height, Points(c.heightMM), 1.0);

        const auto words = qmtest::PdfWords(written, Q(dir.path()) + QStringLiteral("/words.html"));
        ASSERT_FALSE(words.empty());

        struct Expect {
            const char* field;
            const char* first;
            const char* face = nullptr; // the face drawn, when not the row's
        };
        const Expect expects[] = {
            {"出票日期", "贰零贰肆"},
            {"收款人", "上海"},
            {"大写金额", "壹仟"},
            {"小写金额（分位）", "6"}, // the fen digit stands in the field's box
            {"用途", "货款"},
            {"密码", "1234"},
            {"行号", "1022"},
            {"付款行名称", "工商"},
            {"出票人账号", "1001"},
            {"存根日期", "2024"},
            {"存根收款人", "上海"},
            {"存根收款人换行", "公司"},     // what the first row's width leaves over
            {"存根金额", "￥", "华文细黑"}, // the currency sign has its own face
            {"存根用途", "备用金"},
            {"存根附加信息", "附言"},
        };
        for (const Expect& e : expects) {
            SCOPED_TRACE(e.field);
            const int r = model.FindFieldRow(QString::fromUtf8(e.field));
            ASSERT_GT(r, 0);
            const TTemplateFieldRow row = model.Row(r);
            ASSERT_TRUE(row.Printed());
            const double wantX = row.Int(fcLeft) + model.Print.OffsetX;
            const double wantY = row.Int(fcTop) + model.Print.OffsetY;
            const QString face = e.face ? QString::fromUtf8(e.face) : row[fcFontName];
            const qmtest::PdfWord* w = qmtest::NearestWord(words, QString::fromUtf8(e.first), face, wantX, wantY);
            if (!w) {
                ADD_FAILURE() << "no word starting with " << e.first;
                continue;
            }
            EXPECT_NEAR(qmtest::PtToTenthMM(w->xMin), wantX, 5.0) << w->text.toStdString();
            EXPECT_NEAR(qmtest::PtToTenthMM(qmtest::EmBoxTop(*w, face)), wantY, 5.0) << w->text.toStdString();
        }
    }
}

} // namespace
