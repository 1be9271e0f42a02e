// Draws a cheque with the built-in cheque rows through a PDF printer and reads the word positions
// back with pdftotext -bbox: each field's first word must lie within 0.5 mm of its template position.
// The template position is the top of the em box (see tests/common/PdfWords.h).
#include "print/PrintEngine.h"
#include "print/QtCanvas.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateModel.h"

#include "tests/common/Outside.h"
#include "tests/common/PdfWords.h"
#include "tests/common/TempDir.h"

#include <QPainter>
#include <QPrinter>
#include <gtest/gtest.h>

namespace {

using Word = qmtest::PdfWord;
using qmtest::EmBoxTop;
using qmtest::PdfWords;
using qmtest::PtToTenthMM;

TEST(PrintPdf, ChequeFieldsLandAtTheirTemplatePositions) {
    QM_NEED_READERS(qmtest::Reader::Pdftotext);
    const int savedMin = MinFontSize;
    MinFontSize = 6;

    TemplateModel model;
    model.Name = QStringLiteral("转账支票");
    model.Rows = qm::BuiltinFieldRows(0);
    ASSERT_FALSE(model.Rows.empty());
    model.Print.OffsetX = 15;
    model.Print.OffsetY = -5;
    model.Print.CurrencySign = QStringLiteral("￥");
    SetPrintTemplate(&model);

    qmtest::TempDir dir;
    const QString pdf = QString::fromStdString((dir.path() / "cheque.pdf").string());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);                  // the cheque is wider than A4 portrait
    printer.setPageMargins(QMarginsF(12, 9, 12, 9), QPageLayout::Point); // a printable area off the corner
    QPainter painter;
    ASSERT_TRUE(painter.begin(&printer));
    qm::QtCanvas canvas(painter);
    ASSERT_GT(canvas.PhysicalOffsetX(), 0);

    auto row = [&](const char* name) {
        const int r = model.FindFieldRow(QString::fromUtf8(name));
        EXPECT_GT(r, 0) << name;
        return r;
    };
    PrintDateField(canvas, true, QStringLiteral("2024-03-20"), row("出票日期"), true, false);
    PrintTextField(canvas, true, QStringLiteral("上海某某贸易有限公司"), row("收款人"));
    EXPECT_TRUE(PrintAmountField(canvas, true, QStringLiteral("1234.56"), row("大写金额"), true));
    EXPECT_TRUE(PrintAmountField(canvas, true, QStringLiteral("1234.56"), row("小写金额（分位）"), false));
    PrintTextField(canvas, true, QStringLiteral("货款"), row("用途"));
    PrintTextField(canvas, true, QStringLiteral("12345678"), row("密码"));
    PrintTextField(canvas, true, QStringLiteral("工商银行上海分行"), row("付款行名称"));
    PrintTextField(canvas, true, QStringLiteral("1001234567890"), row("出票人账号"));
    PrintDateField(canvas, true, QStringLiteral("2024-03-20"), row("存根日期"), false, false);
    PrintTextFieldWithOverflow(canvas, true, QStringLiteral("上海某某贸易有限公司"), row("存根收款人"),
                               row("存根收款人换行"));
    PrintAmountFigures(canvas, true, QStringLiteral("1234.56"), row("存根金额"), true);
    PrintTextField(canvas, true, QStringLiteral("备用金"), row("存根用途"));
    PrintCrossLines(canvas, true, row("双斜线标记"));
    ASSERT_TRUE(painter.end());
    SetPrintTemplate(nullptr);
    MinFontSize = savedMin;

    const auto words = PdfWords(pdf, QString::fromStdString((dir.path() / "cheque.html").string()));
    ASSERT_FALSE(words.empty());

    // Field, the start of its first word, and the place of that word in 0.1 mm.
    struct Expect {
        const char* field;
        const char* first;
        int left, top;
    };
    const Expect expects[] = {
        {"出票日期", "贰零贰肆", 945, 155},   {"收款人", "上海", 790, 210},     {"大写金额", "壹仟", 810, 290},
        {"小写金额（分位）", "6", 2100, 312}, // the fen digit stands in the field's box
        {"用途", "货款", 750, 380},           {"密码", "1234", 1610, 385},      {"付款行名称", "工商", 1700, 160},
        {"出票人账号", "1001", 1700, 215},    {"存根日期", "2024", 255, 440},   {"存根收款人", "上海", 230, 505},
        {"存根金额", "￥", 230, 605},         {"存根用途", "备用金", 230, 655},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.field);
        const double wantX = e.left + model.Print.OffsetX, wantY = e.top + model.Print.OffsetY;
        const QString face = model.Row(model.FindFieldRow(QString::fromUtf8(e.field)))[fcFontName];
        double best = 1e9;
        const Word* found = nullptr;
        for (const Word& w : words) {
            // Some ideographs come back from the PDF as their radical code points: compare as NFKC.
            if (!w.text.normalized(QString::NormalizationForm_KC)
                     .startsWith(QString::fromUtf8(e.first).normalized(QString::NormalizationForm_KC)))
                continue;
            const double d = std::hypot(PtToTenthMM(w.xMin) - wantX, PtToTenthMM(EmBoxTop(w, face)) - wantY);
            if (d < best) best = d, found = &w;
        }
        if (!found) {
            ADD_FAILURE() << "no word starting with " << e.first;
            continue;
        }
        EXPECT_NEAR(PtToTenthMM(found->xMin), wantX, 5.0) << found->text.toStdString();
        EXPECT_NEAR(PtToTenthMM(EmBoxTop(*found, face)), wantY, 5.0) << found->text.toStdString();
    }
}

} // namespace
