// A note's text in several fonts: the run list keeps what fits its text, runs go through .xls
// (in as many records as they need) and .xlsx, and what the comments part holds beyond notes,
// authors and runs is named.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsxSmallPartsFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace note_runs_test {

namespace noteruns {

TXLSStyleFont Font(bool bold, uint32_t colorIndex, uint16_t height, const char* name) {
    TXLSStyleFont f;
    f.Name = name;
    f.Height = height;
    f.Bold = bold;
    f.Color = TXLSStyleColor(TXLSStyleColor::ctIndexed, colorIndex);
    return f;
}

std::string Describe(const std::vector<XLSNoteRun>& runs) {
    std::string out;
    for (const XLSNoteRun& r : runs)
        out += std::to_string(r.First) + (r.Font ? ":" + r.Font->Name + (r.Font->Bold ? "+b" : "") : ":plain") + " ";
    return out;
}

std::string Lines(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v) out += s + "\n";
    return out;
}

std::shared_ptr<TXLSWorkbook> SavedAndOpened(TXLSWorkbook& wb, const std::filesystem::path& file, int format) {
    EXPECT_EQ(wb.SaveAsFormat(file.string(), format), xlsOk);
    auto back = TXLSWorkbook::Create();
    EXPECT_EQ(back->Open(file.string()), xlsOk);
    EXPECT_TRUE(back->GetLoadLosses().empty()) << Lines(back->GetLoadLosses());
    return back;
}

std::vector<std::string> LossesWith(const std::string& bytes) {
    qmtest::TempDir dir;
    const auto path = dir.path() / "in.xlsx";
    std::ofstream(path, std::ios::binary) << bytes;
    auto book = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*book, path.string(), &error), xlsOk) << error;
    return book->GetLoadLosses();
}

} // namespace noteruns

TEST(NoteRuns, ARunListKeepsWhatFitsItsText) {
    using noteruns::Font;
    const TXLSStyleFont a = Font(true, 10, 200, "A"), b = Font(false, 12, 240, "B");
    struct Case {
        std::vector<XLSNoteRun> Given;
        const char* Kept;
    };
    const Case cases[] = {
        {{{0, a}, {3, b}}, "0:A+b 3:B "},
        {{{2, a}}, "0:plain 2:A+b "},                     // text before the first run is plain
        {{{0, a}, {3, b}, {3, a}, {1, a}}, "0:A+b 3:B "}, // a run not after the one before
        {{{0, a}, {9, b}}, "0:A+b "},                     // past the text
        {{{0, a}, {2, a}, {4, b}}, "0:A+b 4:B "},         // the same font again adds nothing
        {{{0, std::nullopt}}, ""},                        // one plain run is no formatting
        {{{0, a}, {6, b}}, "0:A+b "},                     // between the halves of a pair
    };
    auto wb = TXLSWorkbook::Create();
    TXLSComment* note = wb->GetWorksheets().Add()->Comments().GetOrAdd(0, 0);
    for (const Case& c : cases) {
        note->SetText(u"一二三四五\U0001F600七");
        note->SetRuns(c.Given);
        EXPECT_EQ(noteruns::Describe(note->GetRuns()), c.Kept);
    }
    // A copy of the cell copies the note with its runs.
    note->SetRuns({{0, a}, {2, b}});
    IXLSWorksheet& sheet = *wb->GetWorksheets().RawItem(1);
    ASSERT_TRUE(sheet.GetRangeByRef("C3")->PasteFrom(*sheet.GetRangeByRef("A1"), xlsCopyAll));
    const TXLSComment* copy = sheet.Comments().Find(2, 2);
    ASSERT_TRUE(copy);
    EXPECT_EQ(noteruns::Describe(copy->GetRuns()), "0:A+b 2:B ");
    // New text: the runs belonged to the old one.
    note->SetTextUtf8("新");
    EXPECT_TRUE(note->GetRuns().empty());
}

// More runs than one .xls record holds go out in several and come back whole; through .xlsx too.
TEST(NoteRuns, ManyRunsGoThroughXlsAndXlsx) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    TXLSComment* note = wb->GetWorksheets().Add()->Comments().GetOrAdd(2, 1);
    constexpr uint32_t kRuns = 3000;
    std::u16string text(kRuns * 2, u'字');
    note->SetText(text);
    std::vector<XLSNoteRun> runs;
    const TXLSStyleFont plain = wb->XFs().Fonts().GetFont(0);
    TXLSStyleFont bold = plain, red = plain;
    bold.Bold = 1;
    red.Color = TXLSStyleColor(TXLSStyleColor::ctIndexed, 10);
    red.Height = 280;
    for (uint32_t i = 0; i < kRuns; ++i) runs.push_back({i * 2, i % 3 == 0 ? bold : i % 3 == 1 ? red : plain});
    note->SetRuns(runs);
    ASSERT_EQ(note->GetRuns().size(), kRuns);
    const std::vector<XLSNoteRun> want = note->GetRuns();

    auto xls = noteruns::SavedAndOpened(*wb, dir.path() / "runs.xls", xlsFormatBIFF8);
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << noteruns::Lines(wb->GetSaveLosses());
    const TXLSComment* back = xls->GetWorksheets().RawItem(1)->Comments().Find(2, 1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetText(), text);
    // The plain font comes back as no font of its own.
    std::vector<XLSNoteRun> plainAsNone = want;
    for (XLSNoteRun& r : plainAsNone)
        if (r.Font == plain) r.Font.reset();
    EXPECT_TRUE(back->GetRuns() == plainAsNone) << noteruns::Describe(back->GetRuns()).substr(0, 200);

    auto xlsx = noteruns::SavedAndOpened(*xls, dir.path() / "runs.xlsx", xlsFormatXLSX);
    const TXLSComment* again = xlsx->GetWorksheets().RawItem(1)->Comments().Find(2, 1);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->GetRuns() == back->GetRuns()) << noteruns::Describe(again->GetRuns()).substr(0, 200);

    // Past what an .xls note counts, the save says so.
    std::vector<XLSNoteRun> many;
    note->SetText(std::u16string(20000, u'字'));
    for (uint32_t i = 0; i < 10000; ++i) many.push_back({i * 2, i % 2 ? bold : red});
    note->SetRuns(many);
    ASSERT_EQ(wb->SaveAsFormat((dir.path() / "many.xls").string(), xlsFormatBIFF8), xlsOk);
    EXPECT_EQ(noteruns::Lines(wb->GetSaveLosses()),
              "工作表“Sheet1”中有 1 个批注的分段格式超出 .xls 文件的限制，超出部分未保存\n");
}

TEST(NoteRuns, TheCommentsPartNamesWhatItPassesOver) {
    using namespace qmtest::smallparts;
    auto wb = TXLSWorkbook::Create();
    TXLSComment* note = wb->GetWorksheets().Add()->Comments().GetOrAdd(0, 0);
    note->SetTextUtf8("甲乙");
    TXLSStyleFont bold = wb->XFs().Fonts().GetFont(0);
    bold.Bold = 1;
    note->SetRuns({{0, std::nullopt}, {1, bold}});
    std::string base, error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*wb, base, qm::xls::XlsxOptions(), &error), 1) << error;
    const std::string name = "xl/comments1.xml";
    const std::string part = Part(base, name);
    ASSERT_NE(part.find("<b />"), std::string::npos) << part;
    // Our own part reads back with nothing named.
    EXPECT_EQ(noteruns::Lines(noteruns::LossesWith(base)), "");
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string p = part;
        const size_t at = p.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) p.replace(at, from.size(), to);
        return noteruns::Lines(noteruns::LossesWith(WithParts(base, {{name, p}})));
    };
    struct Case {
        const char* From;
        const char* To;
        const char* Named;
    };
    const Case cases[] = {
        {"<comment ", "<comment shapeId=\"0\" later=\"1\" ", "<comment> 的属性 later"},
        {"</commentList>", "</commentList><extLst><ext uri=\"{X}\"><y/></ext></extLst>", "内容 <extLst>"},
        {"<b />", "<b /><condense val=\"1\"/>", "内容 <condense>"},
        {"</text>", "<rPh sb=\"0\" eb=\"1\"><t>jia</t></rPh></text>", "批注的注音（拼音指南）"},
        {"</text>", "</text><commentPr locked=\"0\"/>", "内容 <commentPr>"},
    };
    for (const Case& c : cases) {
        const std::string text = with(c.From, c.To);
        EXPECT_NE(text.find(c.Named), std::string::npos) << c.Named << "\n" << text;
        EXPECT_EQ(text.find("shapeId"), std::string::npos) << text;
        EXPECT_EQ(text.find("<y>"), std::string::npos) << text;
    }
}

// A phonetic guide of a cell's text, shared or in the cell, is named: the model keeps the text alone.
TEST(NoteRuns, PhoneticGuidesOfCellTextsAreNamed) {
    using namespace qmtest::smallparts;
    auto wb = TXLSWorkbook::Create();
    wb->GetWorksheets().Add()->SetCellValue(0, 0, std::string("金额"));
    std::string base, error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*wb, base, qm::xls::XlsxOptions(), &error), 1) << error;
    std::string strings = Part(base, "xl/sharedStrings.xml");
    const size_t at = strings.find("</si>");
    ASSERT_NE(at, std::string::npos) << strings;
    const std::string guide = "<rPh sb=\"0\" eb=\"2\"><t>jin e</t></rPh><phoneticPr fontId=\"0\"/>";
    strings.insert(at, guide);
    EXPECT_EQ(noteruns::Lines(noteruns::LossesWith(WithParts(base, {{"xl/sharedStrings.xml", strings}}))),
              "单元格文字的注音（拼音指南）未读入，文字已保留\n");
    // Phonetic settings alone hold no guide to lose.
    strings = Part(base, "xl/sharedStrings.xml");
    strings.insert(strings.find("</si>"), "<phoneticPr fontId=\"0\"/>");
    EXPECT_EQ(noteruns::Lines(noteruns::LossesWith(WithParts(base, {{"xl/sharedStrings.xml", strings}}))), "");
}

} // namespace note_runs_test
