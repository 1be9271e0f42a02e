// Amounts and dates on their way to paper, read back from the printed PDF by pdftotext: a batch file
// the office suite wrote comes in through the data window's import only when every amount reads as
// the page reads it (the others are named, nothing is taken, nothing becomes 0.00), and its rows
// print with their amounts in words and figures; the endorsement pages check their date at the
// preview's print button as every bank page does.
#include "tests/common/Outside.h"
#include "tests/mainwindow/ChequeRuns.h"

#include "data/SpreadsheetImport.h"
#include "mainwindow/PreviewForm.h"
#include "print/Words.h"
#include "spreadsheet/Spreadsheet.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <QDate>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace qmtest;

// The printed text of a PDF without blanks, in NFKC.
QString PrintedPdfText(const QString& pdf) {
    const RunResult r = Run({"pdftotext", "-raw", pdf.toStdString(), "-"}, 60);
    EXPECT_TRUE(r.ok()) << r.describe();
    QString s = QString::fromStdString(r.output).normalized(QString::NormalizationForm_KC);
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

const char* const kBatchHeader[] = {"出票日期", "收款人名称", "收款人账号", "收款人银行",
                                    "金额",     "用途",       "密码",       "附加信息"};

class BankAmountsPdf : public ChequeRunFixture<> {
protected:
    void SetUp() override {
        QM_NEED_READERS(Reader::Pdftotext, Reader::LibreOffice);
        ChequeRunFixture::SetUp();
        qm::SetImportOpenDialog([this](QWidget*, QString& file) {
            file = chosen;
            return !chosen.isEmpty();
        });
        qm::SetImportOfficeProgram(Dir() + Q("no-such-suite"), 20000);
    }
    void TearDown() override {
        qm::SetImportOpenDialog(nullptr);
        qm::SetImportOfficeProgram(QString(), 0);
        ChequeRunFixture::TearDown();
    }
    std::vector<std::pair<int, QString>> Templates() const override {
        auto t = ChequeRunFixture::Templates();
        t.insert(t.end(), {{1, Q("现金支票背书模版")}, {2, Q("转账支票背书模版")}});
        return t;
    }
    // A cheque batch file of text cells (the amounts as given), written by our library and saved
    // again by the office suite as .xlsx.
    QString SuiteXlsx(const QString& name, const QStringList& amounts) {
        auto book = TXLSWorkbook::Create();
        auto sheet = book->GetWorksheets().Add();
        for (int c = 0; c < 8; ++c) sheet->SetCellValue(0, c, std::string(kBatchHeader[c]));
        for (int r = 0; r < amounts.size(); ++r) {
            sheet->SetCellValue(r + 1, 0, std::string("'2026-12-01"));
            sheet->SetCellValue(r + 1, 1, "'" + QStringLiteral("批打单位%1").arg(r + 1).toStdString());
            sheet->SetCellValue(r + 1, 4, "'" + amounts[r].toStdString());
        }
        QDir(Dir()).mkpath(Q("ours"));
        const std::string ours = (Dir() + Q("ours/") + name + Q(".xlsx")).toStdString();
        EXPECT_TRUE(qm::xls::SaveWorkbook(*book, ours, true).Ok);
        const std::filesystem::path out = (Dir() + Q("suite")).toStdString();
        const RunResult r = ConvertWithLibreOffice({ours}, "xlsx", out);
        EXPECT_TRUE(r.ok()) << r.describe();
        return QString::fromStdString(Converted(ours, out, "xlsx").string());
    }
    // The cheque's batch view opened, the file imported through "数据导入" and, when asked, saved.
    void ImportIntoBatch(const QString& file, bool save) {
        QFile::remove(qm::TskFileName(kChequeTemplate));
        chosen = file;
        data->ShowModalHook = [&, save](TFrmData& d) {
            d.BtnInput->click();
            if (save) d.BtnSaveGrid->click();
            return 0;
        };
        msgs.Clear();
        form->BtnLookTskClick();
    }
    QString Pdf(const QString& number) const {
        return Dir() + Q("pdf/") + kChequeTemplate + Q("_") + number + Q(".pdf");
    }
    QString chosen;
};

// Every kind of text the page refuses as an amount, in a file the office suite wrote: the import
// names each cell by row, column, text and reason and takes no row, so none can print as 0.00.
TEST_F(BankAmountsPdf, AmountsThePageRefusesAreNamedAndNothingIsImported) {
    const QStringList bad = {Q("1234，56"),      Q("1 234.56"), Q("¥1234.56"), Q("1234.56元"),
                             Q("１２３４.５６"), Q("+5"),       Q("1e5"),      Q("1234,56"),
                             Q("12.5.1"),        Q("1234.567"), Q("-5"),       Q("一千二百元")};
    QStringList amounts = {Q("10.00")};
    amounts += bad;
    ImportIntoBatch(SuiteXlsx(Q("bad"), amounts), false);
    ASSERT_FALSE(msgs.Empty());
    const QString said = msgs.Texts().join(Q("|"));
    EXPECT_EQ(msgs.Last().kind, Shown::Error) << said.toStdString();
    for (int i = 0; i < 9; ++i) // the message names the first ten cells
        EXPECT_TRUE(said.contains(QStringLiteral("第%1行“金额”：").arg(i + 3) + ReadAmountText(bad[i]).Message))
            << bad[i].toStdString() << " in " << said.toStdString();
    EXPECT_FALSE(said.contains(qm::kImportDone));
    EXPECT_TRUE(TskRows().isEmpty());
    EXPECT_TRUE(data->SgData->Table().IsEmpty());
}

// Amounts written as a clerk writes them come in, are saved formatted, and print with their words
// and figures on every cheque of a one-job run.
TEST_F(BankAmountsPdf, AmountsThePageTakesArePrintedInWordsAndFigures) {
    const QStringList amounts = {Q("1,234.56"), Q(" 88.5 "), Q("7")};
    const QStringList shown = {Q("1,234.56"), Q("88.50"), Q("7.00")};
    ImportIntoBatch(SuiteXlsx(Q("good"), amounts), true);
    ASSERT_TRUE(msgs.Texts().contains(qm::kImportDone)) << msgs.Texts().join(Q("|")).toStdString();
    const QList<QStringList> rows = TskRows();
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[i].value(4), shown[i]);

    StartRun(rows, ChequeRun::OneJob);
    msgs.AnswerYes();
    Press();
    ASSERT_EQ(Records(kChequeTemplate).size(), 3) << msgs.Texts().join(Q("|")).toStdString();
    const QString text = PrintedPdfText(Pdf(Q("0001")));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(RecordFields(i)[8], shown[i]);
        const QString words = AmountTextToWords(shown[i], false).Words;
        EXPECT_TRUE(text.contains(words)) << words.toStdString() << " in " << text.toStdString();
    }
}

// The endorsement pages check their date at the preview's print button: an invalid one is refused,
// a far one asked about (No prints nothing), and the date printed is the one typed.
TEST_F(BankAmountsPdf, EndorsementDatesAreCheckedAtPrint) {
    qm::SetFarDateQuestionForTesting(true);
    const struct {
        const char* date;
        const char* button;
        const char* tpl;
    } pages[] = {{"EdtXjbsDate", "BtnXjbsPrn", "现金支票背书模版"}, {"EdtZzbsDate", "BtnZzbsPrn", "转账支票背书模版"}};
    const QDate far = QDate::currentDate().addYears(3);
    // The preview's print button pressed; a refused print leaves the preview open, which the clerk
    // then closes.
    auto print = [&](const char* button) {
        QTimer::singleShot(0, form.get(), [&] {
            ASSERT_NE(form->FrmPreview, nullptr);
            form->FrmPreview->BtnPrint->click();
            if (form->FrmPreview->isVisible()) form->FrmPreview->close();
        });
        C<QPushButton>(button)->click();
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.tpl);
        const QString pdf = Dir() + Q("pdf/") + Q(p.tpl) + Q(".pdf");
        C<QLineEdit>(p.date)->setText(Q("2026-02-30"));
        msgs.Clear();
        print(p.button);
        EXPECT_EQ(msgs.Texts(), QStringList{Q("日期无效或者格式错误")});
        EXPECT_FALSE(QFile::exists(pdf));

        C<QLineEdit>(p.date)->setText(far.toString(Q("yyyy-MM-dd")));
        msgs.Clear();
        msgs.AnswerNo();
        print(p.button);
        ASSERT_EQ(msgs.Texts().filter(Q("离今天超过一年")).size(), 1) << msgs.Texts().join(Q("|")).toStdString();
        EXPECT_FALSE(QFile::exists(pdf));

        const QDate near(QDate::currentDate().year(), 11, 23); // within a year of any day of this one
        C<QLineEdit>(p.date)->setText(near.toString(Q("yyyy-MM-dd")));
        msgs.Clear();
        print(p.button);
        ASSERT_TRUE(QFile::exists(pdf)) << msgs.Texts().join(Q("|")).toStdString() << Pdfs().join(Q("|")).toStdString();
        const QString text = PrintedPdfText(pdf);
        EXPECT_TRUE(text.contains(near.toString(Q("yyyyMMdd")))) << text.toStdString();
        QFile::remove(pdf);
    }
}

} // namespace
