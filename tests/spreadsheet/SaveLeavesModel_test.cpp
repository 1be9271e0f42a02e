// A save writes the workbook as it stands and leaves it so: whatever a writer works out for its
// own format (font numbers, chart records, compacted lists) must not show in the next save, in
// this format or any other.
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/formula/XLSExternSheet.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSSettings.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace save_leaves_model_test {

namespace {

using qm::xls::ZipReader;

std::string FileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every format a workbook saves to (the codes SaveAsFormat takes, 1 to 9), and the .xlsx code
// under a name that makes it a macro-enabled package.
struct SaveFormat {
    int Code;
    const char* Name;
};
constexpr SaveFormat kFormats[] = {
    {xlsFormatBIFF5, "biff5.xls"},     {xlsFormatBIFF8, "biff8.xls"},     {xlsFormatHTML, "page.html"},
    {xlsFormatRTF, "text.rtf"},        {xlsFormatCSV, "list.csv"},        {xlsFormatTSV, "list.tsv"},
    {xlsFormatCSVUnicode, "list.csv"}, {xlsFormatTSVUnicode, "list.tsv"}, {xlsFormatXLSX, "book.xlsx"},
    {xlsFormatXLSX, "book.xlsm"},
};

// What a save wrote, comparable between two saves. A package by its parts in their order: the
// only stamp any of our formats carries is the time a zip entry gives its part, which follows the
// clock. Every other file by its bytes (a compound file's entries carry no times).
struct Written {
    std::vector<std::pair<std::string, std::string>> Parts;
    std::vector<std::string> Losses;
    bool operator==(const Written&) const = default;
};

Written Saved(TXLSWorkbook& wb, const std::filesystem::path& file, int format) {
    Written out;
    EXPECT_EQ(wb.SaveAsFormat(file.string(), format), xlsOk) << file;
    out.Losses = wb.GetSaveLosses();
    if (format != xlsFormatXLSX) {
        out.Parts.emplace_back("", FileBytes(file));
        return out;
    }
    const ZipReader zip = ZipReader::FromFile(file.string());
    for (size_t i = 0; i < zip.Count(); ++i)
        if (!zip.Entry(i).IsFolder()) out.Parts.emplace_back(zip.Entry(i).Name, zip.Read(i));
    return out;
}

// The first part in which two saves differ, to say where a writer's state leaked.
std::string FirstDifference(const Written& a, const Written& b) {
    if (a.Losses != b.Losses) return "the loss list";
    for (size_t i = 0; i < std::min(a.Parts.size(), b.Parts.size()); ++i)
        if (a.Parts[i] != b.Parts[i]) {
            const std::string &x = a.Parts[i].second, &y = b.Parts[i].second;
            size_t at = 0;
            while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
            return "part \"" + a.Parts[i].first + "\" (" + std::to_string(x.size()) + " / " + std::to_string(y.size()) +
                   " bytes) from byte " + std::to_string(at) + ": \"" + x.substr(at > 40 ? at - 40 : 0, 120) +
                   "\" became \"" + y.substr(at > 40 ? at - 40 : 0, 120) + "\"";
        }
    return "the list of parts (" + std::to_string(a.Parts.size()) + " / " + std::to_string(b.Parts.size()) + ")";
}

// The workbook's shared tables as a save finds them: what a writer would add its own entries to
// (fonts, formats, palette, shared strings, names, external sheets).
// A save may show its additions in no file at all, so they are compared in the model too.
struct Tables {
    std::vector<TXLSStyleFont> Fonts;
    std::vector<TXLSStyleXF> XFs;
    std::vector<std::pair<int, std::string>> NumFormats;
    std::array<uint32_t, 64> Palette{};
    int32_t Strings = 0, UniqueStrings = 0;
    int64_t StringRefs = 0;
    std::vector<std::string> Names;
    int ExternSheets = 0, Sheets = 0;
    bool operator==(const Tables&) const = default;
};

Tables TablesOf(TXLSWorkbook& wb) {
    Tables t;
    for (int i = 0; i < wb.XFs().Fonts().Count(); ++i) t.Fonts.push_back(wb.XFs().Fonts().GetFont(i));
    for (int i = 0; i < wb.XFs().Count(); ++i) t.XFs.push_back(wb.XFs().GetXF(i));
    for (int id : wb.XFs().NumFormats().OwnIds()) t.NumFormats.emplace_back(id, wb.XFs().NumFormats().GetOwnItem(id));
    for (int i = 0; i < 64; ++i) t.Palette[static_cast<size_t>(i)] = wb.Colors().GetPaletteEntry(i);
    t.Strings = wb.Strings().Count();
    t.UniqueStrings = wb.Strings().UniqueCount();
    t.StringRefs = wb.Strings().TotalRefs();
    for (const TXLSCustomName& n : wb.Names().Items()) t.Names.push_back(n.Name);
    t.ExternSheets = wb.ExternSheet().EntryCount();
    t.Sheets = wb.GetWorksheets().GetCount();
    return t;
}

std::string TablesDifference(const Tables& a, const Tables& b) {
    std::string out;
    const auto note = [&](bool same, const std::string& what, size_t x, size_t y) {
        if (!same) out += " " + what + " (" + std::to_string(x) + " -> " + std::to_string(y) + ")";
    };
    note(a.Fonts == b.Fonts, "fonts", a.Fonts.size(), b.Fonts.size());
    note(a.XFs == b.XFs, "cell formats", a.XFs.size(), b.XFs.size());
    note(a.NumFormats == b.NumFormats, "number formats", a.NumFormats.size(), b.NumFormats.size());
    note(a.Palette == b.Palette, "palette", 64, 64);
    note(a.Strings == b.Strings && a.UniqueStrings == b.UniqueStrings && a.StringRefs == b.StringRefs, "shared strings",
         size_t(a.StringRefs), size_t(b.StringRefs));
    note(a.Names == b.Names, "names", a.Names.size(), b.Names.size());
    note(a.ExternSheets == b.ExternSheets, "external sheets", size_t(a.ExternSheets), size_t(b.ExternSheets));
    note(a.Sheets == b.Sheets, "sheets", size_t(a.Sheets), size_t(b.Sheets));
    return out;
}

void AddRichNote(TXLSWorkbook& wb) {
    TXLSComment* note = wb.GetWorksheets().RawItem(1)->Comments().GetOrAdd(40, 2);
    ASSERT_TRUE(note);
    note->SetText(u"金额有误，请核对");
    TXLSStyleFont bold = wb.XFs().Fonts().GetFont(0), red = bold;
    bold.Bold = 1;
    bold.Name = "黑体";
    red.Color = TXLSStyleColor(TXLSStyleColor::ctIndexed, 10);
    red.Height = 280;
    note->SetRuns({{0, bold}, {2, red}, {5, std::nullopt}});
    // Built-in names of a print area and titles: the .xls save refers to the sheet through an
    // external-sheet entry of its own.
    TXLSPageSetup& ps = wb.GetWorksheets().RawItem(1)->PageSetup();
    ps.SetPrintAreaByIndex(0, 0, 30, 4);
    ps.TitleRow1 = ps.TitleRow2 = 1;
}

} // namespace

class SaveLeavesTheModel : public ::testing::TestWithParam<const char*> {};

// Save A, save B, save A again: the two saves as A are identical, bytes and loss list, for every
// ordered pair of formats. The fixtures carry what the writers work out for themselves: notes
// with runs in fonts of their own (added), charts read from the other format (made into records
// at the save), groups, form controls, pictures, conditional formats, names, a theme and macros.
TEST_P(SaveLeavesTheModel, EverySaveInBetweenChangesNothing) {
    qmtest::TempDir dir;
    for (const SaveFormat& a : kFormats) {
        // The first save as A is the workbook's first save: nothing any writer worked out before.
        auto wb = TXLSWorkbook::Create();
        ASSERT_EQ(wb->Open(qmtest::DataFile(GetParam()).string()), xlsOk);
        AddRichNote(*wb);
        const Tables opened = TablesOf(*wb);
        Written first = Saved(*wb, dir.path() / a.Name, a.Code);
        for (const SaveFormat& b : kFormats) {
            Saved(*wb, dir.path() / (std::string("between.") + b.Name), b.Code);
            const Tables now = TablesOf(*wb);
            EXPECT_TRUE(now == opened) << "after saves as " << a.Name << " and " << b.Name << ":"
                                       << TablesDifference(opened, now);
            const Written again = Saved(*wb, dir.path() / a.Name, a.Code);
            EXPECT_TRUE(again == first) << a.Name << " (" << a.Code << ") after a save as " << b.Name << " (" << b.Code
                                        << "): " << FirstDifference(first, again);
            if (again == first) continue;
            // Once more from a workbook never saved, so that each pair that differs is named.
            wb = TXLSWorkbook::Create();
            ASSERT_EQ(wb->Open(qmtest::DataFile(GetParam()).string()), xlsOk);
            AddRichNote(*wb);
            first = Saved(*wb, dir.path() / a.Name, a.Code);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SaveLeavesTheModel,
                         ::testing::Values("charts/lo_line.xlsx", "charts/lo_charts.xls",
                                           "chartsheet/lo_chartsheet.xls", "drawing/lo_controls.xls",
                                           "drawing/grouped_shapes.xlsx", "drawing/lo_grouped_shapes.xls",
                                           "drawing/lo_drawing.xls", "drawing/libxlsxwriter_drawing.xlsx",
                                           "drawing/lo_macros.xls", "condformats/openpyxl_rules.xlsx",
                                           "everyday/lo_report.xls", "everyday/xlsxwriter_report.xlsx",
                                           "tables/libxlsxwriter_tables.xlsx"));

} // namespace save_leaves_model_test
