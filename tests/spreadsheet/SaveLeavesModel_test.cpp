// A save writes the workbook as it stands and leaves it so: whatever a writer works out for its
// own format (font numbers, chart records, compacted lists) must not show in the next save.
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string FileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a save wrote, comparable between two saves: a package by its parts (their stored times
// follow the clock), any other file by its bytes.
std::map<std::string, std::string> Saved(TXLSWorkbook& wb, const std::filesystem::path& file, int format) {
    EXPECT_EQ(wb.SaveAsFormat(file.string(), format), xlsOk) << file;
    std::map<std::string, std::string> out;
    if (format != xlsFormatXLSX) {
        out[""] = FileBytes(file);
        return out;
    }
    const ZipReader zip = ZipReader::FromFile(file.string());
    for (size_t i = 0; i < zip.Count(); ++i)
        if (!zip.Entry(i).IsFolder()) out[zip.Entry(i).Name] = zip.Read(i);
    return out;
}

// A workbook whose saves have the most to work out: notes with runs in fonts of their own, a
// chart read from an .xlsx (its .xls records made at the save), a group and form controls.
std::shared_ptr<TXLSWorkbook> Opened(const std::string& fixture) {
    auto wb = TXLSWorkbook::Create();
    EXPECT_EQ(wb->Open(qmtest::DataFile(fixture).string()), xlsOk) << fixture;
    return wb;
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
}

} // namespace

// An .xls save works out font numbers for notes and charts, and a chart read from another format
// is made into .xls records with fonts, colours and number formats of its own: none of it may
// show in the next .xlsx save.
TEST(SaveLeavesTheModel, AnXlsSaveBetweenTwoXlsxSavesChangesNothing) {
    qmtest::TempDir dir;
    for (const char* fixture :
         {"charts/lo_line.xlsx", "drawing/lo_controls.xls", "drawing/grouped_shapes.xlsx", "everyday/lo_report.xls"}) {
        SCOPED_TRACE(fixture);
        auto wb = Opened(fixture);
        AddRichNote(*wb);
        const auto before = Saved(*wb, dir.path() / "a.xlsx", xlsFormatXLSX);
        const auto lossesBefore = wb->GetSaveLosses();
        for (const int between : {xlsFormatBIFF8, xlsFormatBIFF5}) {
            Saved(*wb, dir.path() / "b.xls", between);
            EXPECT_TRUE(Saved(*wb, dir.path() / "a.xlsx", xlsFormatXLSX) == before) << "after a save as " << between;
            EXPECT_EQ(wb->GetSaveLosses(), lossesBefore) << "after a save as " << between;
        }
    }
}
