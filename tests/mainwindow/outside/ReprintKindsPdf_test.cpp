// The paper of a reprint read back: every bank form kind printed, its record reprinted through the
// data window with every kind field changed on the page, both PDFs read by pdftotext. The reprint
// holds the same words at the same places; a print of the other kind does not (where the kind is
// printed at all).
#include "tests/common/Outside.h"
#include "tests/common/PdfWords.h"
#include "tests/mainwindow/ReprintKinds.h"

namespace {

using namespace qmtest;

// Each word of the PDFs with its place (points, one decimal), in the order pdftotext reads them.
QStringList PlacedWords(const QStringList& pdfs, const QString& html) {
    QStringList words;
    for (const QString& pdf : pdfs)
        for (const PdfWord& w : PdfWords(pdf, html))
            words << QStringLiteral("%1@%2,%3")
                         .arg(w.text.normalized(QString::NormalizationForm_KC))
                         .arg(w.xMin, 0, 'f', 1)
                         .arg(w.yMin, 0, 'f', 1);
    return words;
}

TEST_F(ReprintKinds, TheReprintsPaperReadsAsTheFirstPrint) {
    QM_NEED_READERS(Reader::Pdftotext);
    const QString html = Dir() + Q("words.html");
    const std::vector<KindCase> cases = Cases();
    std::vector<QStringList> printed;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.tpl + std::string(" ") + (c.fields.isEmpty() ? "" : c.fields[0].toStdString()));
        QStringList first, again;
        PrintAndReprint(c, first, again);
        if (HasFatalFailure()) return;
        ASSERT_EQ(first.size(), 1) << first.join(Q(" ")).toStdString();
        ASSERT_EQ(again.size(), 1) << again.join(Q(" ")).toStdString();
        printed.push_back(PlacedWords(first, html));
        ASSERT_GT(printed.back().size(), 3) << first[0].toStdString();
        EXPECT_TRUE(printed.back().join(Q(" ")).contains(Q("壹拾贰元整"))) << printed.back().join(Q(" ")).toStdString();
        EXPECT_EQ(PlacedWords(again, html), printed.back()) << again[0].toStdString();
    }
    // The comparison sees the kind: the same form printed with the kind fields changed differs.
    // A cheque's type is the paper it goes on (its fields print alike), so it shows in the record.
    for (size_t i = 0; i < cases.size(); ++i) {
        const KindCase& c = cases[i];
        if (c.page == TForm1::pgChk) continue;
        SCOPED_TRACE(c.tpl + std::string(" other kind"));
        GoTo(c.page);
        C<QLineEdit>(c.date)->setText(Q("2026-12-15"));
        C<QLineEdit>(c.amount)->setText(Q("12.00"));
        c.otherKind();
        const QStringList before = Pdfs();
        C<QPushButton>(c.button)->click();
        const QStringList other = NewPdfs(before);
        ASSERT_EQ(other.size(), 1);
        EXPECT_NE(PlacedWords(other, html), printed[i]);
    }
}

// Every input of every bank page reaches the paper with every field of the template printed: the
// reprint of its record, after every input was changed, prints the same words at the same places.
TEST_F(ReprintEveryField, TheReprintRestoresEveryInputOfEveryBankPage) {
    QM_NEED_READERS(Reader::Pdftotext);
    const QString html = Dir() + Q("words.html");
    std::vector<KindCase> cases = Cases();
    cases.erase(cases.begin()); // the cheque once
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.tpl);
        QStringList first, again;
        FillPrintChangeReprint(c, first, again);
        if (HasFatalFailure()) return;
        ASSERT_EQ(first.size(), 1);
        ASSERT_EQ(again.size(), 1);
        const QStringList words = PlacedWords(first, html);
        ASSERT_GT(words.size(), 10) << words.join(Q(" ")).toStdString();
        EXPECT_EQ(PlacedWords(again, html).join(Q(" ")).toStdString(), words.join(Q(" ")).toStdString());
    }
}

} // namespace
