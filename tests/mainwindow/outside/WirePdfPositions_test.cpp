// A wire transfer printed the way its print button prints it: the template's printer set-up on the
// built-in PDF printer, the wire builder over the built-in wire rows. pdftotext -bbox reads the
// words back: each printed field's first word must start within 0.5 mm of its 距左端/距上端 plus
// the overall offsets.
#include "mainwindow/TransferForms.h"
#include "platform/Printers.h"
#include "print/PrinterSetup.h"
#include "print/QtCanvas.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateModel.h"
#include "tests/common/PdfInfo.h"
#include "tests/common/PdfWords.h"
#include "tests/common/QText.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using qmtest::Q;

TEST(WirePdf, FieldsLandWhereTheTemplateSays) {
    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs;
    // MinFontSize is global, so its old value is kept here and put back after the checks for the
    // tests that follow.
    const int savedMin = MinFontSize;
    MinFontSize = 6;
    DateDxType = false;
    // The PDF printer writes into a folder under the temporary directory, and the path is cleared
    // again at the end.
    const QString outDir = Q(dir.path()) + QStringLiteral("/pdf/");
    qm::SetPdfOutputPath(outDir);

    TemplateModel model;
    model.Name = QStringLiteral("工行电汇凭证");
    model.Category = 4;
    // The rows come from the built-in table for the model's own category, so every field named in
    // the expectations exists in it. FindFieldRow counts from 1, which is why its result is
    // lowered by one to index Rows.
    model.Rows = qm::BuiltinFieldRows(4);
    // The bill number parks outside the paper in the built-in table: put it on the form.
    model.Rows[static_cast<size_t>(model.FindFieldRow(QStringLiteral("票据号码")) - 1)][fcTop] = QStringLiteral("560");
    model.Print.PrinterName = qm::kPdfPrinterName;
    model.Print.PaperSize = 0;
    model.Print.FeedDirection = 1;
    // Unequal offsets of opposite sign are added to every field, so a lost or swapped offset puts
    // each word far outside the tolerance. For example, the bill number at 距上端 560 must land at
    // 550.
    model.Print.OffsetX = 15;
    model.Print.OffsetY = -10;

    DhValues v;
    v.Date = QStringLiteral("2024-03-05");
    // With the date in words, the date field is expected to start with 贰零贰肆 rather than digits.
    v.DateInWords = true;
    v.Left = {QStringLiteral("北京某某实业公司"),
              QStringLiteral("6222020001"),
              QStringLiteral("工商银行"),
              QStringLiteral("北京市"),
              QStringLiteral("海淀区"),
              QString(),
              -1};
    v.Right = {QStringLiteral("上海某某贸易公司"),
               QStringLiteral("7333000111"),
               QStringLiteral("建设银行"),
               QStringLiteral("上海市"),
               QStringLiteral("浦东新区"),
               QString(),
               -1};
    v.SplitBank = true;
    // The amount yields two checks: the words in capitals start with 壹仟, and the cents field holds
    // its last digit, 6.
    v.Amount = QStringLiteral("1234.56");
    v.BillNo = QStringLiteral("20240001");
    v.Password = QStringLiteral("98765432");
    v.Usage = QStringLiteral("货款");
    v.MoreInfo = QStringLiteral("附言");
    // The urgent remittance is expected to print as a tick in the 加急标记 field.
    v.RemitWay = QStringLiteral("加急");

    TPaperInfo used;
    ASSERT_TRUE(qm::SetupTemplatePrinter(model.Print, 1, &used));
    QString written, error;
    ASSERT_TRUE(qm::RunPrintJob(
        model.Name + v.BillNo,
        [&](qm::PrintJob& job) {
            // The output file name is only known inside the job, so it is captured here for the
            // checks after the job.
            written = job.OutputFile();
            qm::QtCanvas canvas(*job.Painter());
            DrawDh(canvas, true, model, v);
            return true;
        },
        &error))
        << error.toStdString();
    ASSERT_TRUE(QFileInfo::exists(written));
    EXPECT_EQ(qmtest::ReadPdfInfo(written).pages, 1);

    const auto words = qmtest::PdfWords(written, Q(dir.path()) + QStringLiteral("/words.html"));
    ASSERT_FALSE(words.empty());
    const struct {
        const char* field;
        const char* first;
    } expects[] = {
        {"电汇日期", "贰零贰肆"},   {"汇款人全称", "北京某某"}, {"汇款人账号", "6"},        {"汇出行-省", "北京市"},
        {"汇出行-市/县", "海淀区"}, {"汇出银行", "工商银行"},   {"收款人全称", "上海某某"}, {"收款人账号", "7"},
        {"汇入行-省", "上海市"},    {"汇入行-市/县", "浦东"},   {"汇入银行", "建设银行"},   {"大写金额", "壹仟"},
        {"小写金额（分位）", "6"},  {"票据号码", "2024"},       {"支付密码", "9"},          {"票据用途", "货款"},
        {"附加信息", "附言"},       {"加急标记", "√"},
    };
    for (const auto& e : expects) {
        SCOPED_TRACE(e.field);
        const int r = model.FindFieldRow(QString::fromUtf8(e.field));
        // A result of 0 or less means the field name is not among the rows.
        ASSERT_GT(r, 0);
        const TTemplateFieldRow row = model.Row(r);
        ASSERT_TRUE(row.Printed());
        const double wantX = row.Int(fcLeft) + model.Print.OffsetX;
        const double wantY = row.Int(fcTop) + model.Print.OffsetY;
        const QString face = row[fcFontName];
        // The word is chosen by text prefix and the field's font face, nearest to the wanted spot,
        // so a field still matches when the same text occurs elsewhere.
        const qmtest::PdfWord* w = qmtest::NearestWord(words, QString::fromUtf8(e.first), face, wantX, wantY);
        // On a miss, every word is listed with its position in tenths of a millimetre, and the
        // remaining fields are still checked.
        if (!w) {
            QStringList all;
            for (const auto& x : words)
                all.append(x.text +
                           QStringLiteral("@%1,%2").arg(qmtest::PtToTenthMM(x.xMin)).arg(qmtest::PtToTenthMM(x.yMin)));
            ADD_FAILURE() << "no word starting with " << e.first << all.join(QLatin1Char(' ')).toStdString();
            continue;
        }
        // Both positions are in tenths of a millimetre, so 5.0 is the 0.5 mm tolerance.
        EXPECT_NEAR(qmtest::PtToTenthMM(w->xMin), wantX, 5.0) << w->text.toStdString();
        // Vertically, the word's em-box top for the field's face is compared, not its reported
        // yMin.
        EXPECT_NEAR(qmtest::PtToTenthMM(qmtest::EmBoxTop(*w, face)), wantY, 5.0) << w->text.toStdString();
    }
    qm::SetPdfOutputPath(QString());
    MinFontSize = savedMin;
}

} // namespace
