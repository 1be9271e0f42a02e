// Chart sheets of .xls files: kept with their records, written back as chart sheets in BIFF8 (and
// .xlsx), as empty worksheets where their records cannot go (BIFF5, a chart read from BIFF5), and
// counted as sheets by the 3-D references of the other sheets' formulas.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace chart_sheet_test {

using namespace qm::xls;

namespace {

using qmtest::Rec;

std::filesystem::path Fixture() { return qmtest::DataFile("chartsheet/lo_chartsheet.xls"); }

std::shared_ptr<TXLSWorkbook> Load(const std::string& bytes) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(LoadWorkbookFromBytes(*wb, bytes, &error), 1) << error;
    return wb;
}

std::string Bytes(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

struct Bound {
    uint32_t Offset;
    uint8_t Visible, Type;
    std::string Name; // ASCII names only
};

std::vector<Bound> BoundSheets(const std::vector<Rec>& recs) {
    std::vector<Bound> out;
    for (const Rec& r : recs) {
        if (r.Id != 0x0085) continue;
        Bound b{uint32_t(U16(r.Body, 0) | (U16(r.Body, 2) << 16)), r.Body[4], r.Body[5], {}};
        const bool wide = r.Body.size() > 7 && (r.Body[7] & 1);
        for (size_t i = 8; i < r.Body.size(); i += wide ? 2 : 1) b.Name += char(r.Body[i]);
        out.push_back(b);
    }
    return out;
}

// The substream that starts at offset: its records, BOF to EOF.
std::vector<Rec> SubstreamAt(const std::vector<uint8_t>& stream, uint32_t offset) {
    std::vector<Rec> out;
    for (const Rec& r : qmtest::ReadRecords(std::vector<uint8_t>(stream.begin() + offset, stream.end()))) {
        out.push_back(r);
        if (r.Id == 0x000A) break;
    }
    return out;
}

// The sheet (0-based position) that the first 3-D area of a series reference points at through
// the EXTERNSHEET of the globals; -1 when there is none.
int SeriesSheet(const std::vector<Rec>& globals, const Rec& series) {
    if (series.Body.size() < 11 || (series.Body[8] & 0x1F) != 0x1B) return -1; // ptgArea3d
    const uint16_t ixti = U16(series.Body, 9);
    for (const Rec& r : globals)
        if (r.Id == 0x0017 && ixti < U16(r.Body, 0)) return U16(r.Body, 2 + 6 * ixti + 2);
    return -1;
}

TEST(ChartSheet, ReadFromTheFileWithItsPlaceNameAndTab) {
    auto wb = Load(qmtest::TempDir::read(Fixture()));
    IXLSWorkSheets& sheets = wb->GetWorksheets();
    ASSERT_EQ(sheets.GetCount(), 3);
    EXPECT_EQ(sheets.RawItem(1)->GetName(), "数据");
    EXPECT_EQ(sheets.RawItem(2)->GetName(), "图表1");
    EXPECT_EQ(sheets.RawItem(3)->GetName(), "Sheet3");
    EXPECT_EQ(sheets.RawItem(1)->GetChart(), nullptr);
    const TXLSCustomChart* chart = sheets.RawItem(2)->GetChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->BiffVersion, 0x0600);
    ASSERT_GT(chart->Count(), 2);
    EXPECT_EQ(chart->Items.front().Id, 0x0809);
    EXPECT_EQ(chart->Items.back().Id, 0x000A);
    int compiled = 0;
    for (const auto& it : chart->Items)
        if (it.Id == 0x1051 && it.Formula) ++compiled;
    EXPECT_EQ(compiled, 1); // the values; the empty category and title references have none
    EXPECT_EQ(sheets.GetActiveIndex(), 2);
    EXPECT_TRUE(sheets.RawItem(2)->GetSelected());
    EXPECT_FALSE(sheets.RawItem(1)->GetSelected());
    EXPECT_FALSE(sheets.RawItem(3)->GetSelected());
    EXPECT_EQ(sheets.RawItem(3)->GetCellFormulaText(0, 0), "'数据'!B2*2");
    EXPECT_EQ(sheets.RawItem(1)->GetCellFormulaText(0, 2), "'Sheet3'!A1+1");

    // The chart sheet's grid takes no cells: what is set there would not be saved.
    IXLSWorksheet& cs = *sheets.RawItem(2);
    EXPECT_EQ(cs.SetCellValue(0, 0, 1.0), -1);
    EXPECT_EQ(cs.SetCellError(0, 0, 0x07), -1);
    EXPECT_EQ(cs.SetCellFormula(0, 0, "=1+1"), -1);
    EXPECT_EQ(cs.SetCellArrayFormula({0, 0, 1, 1}, "=1"), -1);
    auto range = cs.GetRangeByRef("A1:B2");
    ASSERT_NE(range, nullptr);
    range->SetValue(XLSVariant{2.0});
    range->SetFormula("=1+2");
    sheets.RawItem(1)->SetCellValue(0, 0, 5.0);
    EXPECT_FALSE(range->PasteFrom(*sheets.RawItem(1)->GetRangeByRef("A1:B2")));
    EXPECT_FALSE(sheets.RawItem(1)->GetRangeByRef("A1")->Cut(*range));
    EXPECT_EQ(sheets.RawItem(1)->GetCellValue(0, 0), XLSVariant{5.0});
    EXPECT_TRUE(cs.Cells().IsEmpty());
    EXPECT_NE(cs.GetUsedRange(), nullptr);
}

TEST(ChartSheet, Biff8SaveWritesTheChartSubstreamBack) {
    const std::string source = qmtest::TempDir::read(Fixture());
    auto wb = Load(source);
    std::vector<uint8_t> out;
    ASSERT_EQ(qm::xls::BuildWorkbookStream(*wb, out), 1);
    const auto globals = SubstreamAt(out, 0);
    const auto bounds = BoundSheets(globals);
    ASSERT_EQ(bounds.size(), 3u);
    EXPECT_EQ(bounds[0].Type, 0);
    EXPECT_EQ(bounds[1].Type, 2);
    EXPECT_EQ(bounds[2].Type, 0);
    for (const Rec& r : globals) {
        if (r.Id == 0x003D) {
            EXPECT_EQ(U16(r.Body, 10), 1); // active tab
            EXPECT_EQ(U16(r.Body, 14), 1); // one selected sheet
        }
    }

    // The chart's records as they were, the series references encoded again to the same bytes.
    const TXLSCustomChart& chart = *wb->GetWorksheets().RawItem(2)->GetChart();
    const auto written = SubstreamAt(out, bounds[1].Offset);
    ASSERT_EQ(written.size(), size_t(chart.Count()));
    EXPECT_EQ(U16(written.front().Body, 2), 0x0020);
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].Id, chart.Items[i].Id) << i;
        if (written[i].Id != 0x023E && chart.Items[i].Data) {
            EXPECT_EQ(written[i].Body.size(), chart.Items[i].Data->GetDataLength()) << i;
        }
    }
    int series = 0;
    for (const Rec& r : written)
        if (r.Id == 0x1051 && r.Body.size() > 8) {
            ++series;
            EXPECT_EQ(SeriesSheet(globals, r), 0);
        }
    EXPECT_EQ(series, 1);

    // Read back: the same sheets, chart and formula.
    auto back = Load(Bytes(out));
    ASSERT_EQ(back->GetWorksheets().GetCount(), 3);
    ASSERT_NE(back->GetWorksheets().RawItem(2)->GetChart(), nullptr);
    EXPECT_EQ(back->GetWorksheets().RawItem(2)->GetChart()->Count(), chart.Count());
    EXPECT_EQ(back->GetWorksheets().RawItem(3)->GetCellFormulaText(0, 0), "'数据'!B2*2");
    EXPECT_EQ(back->GetWorksheets().RawItem(1)->GetCellFormulaText(0, 2), "'Sheet3'!A1+1");
    EXPECT_EQ(back->GetWorksheets().GetActiveIndex(), 2);
}

TEST(ChartSheet, SheetMovesAndDeletionsKeepReferencesAndTabsRight) {
    auto wb = Load(qmtest::TempDir::read(Fixture()));
    IXLSWorkSheets& sheets = wb->GetWorksheets();
    // [new, 数据, 图表1, Sheet3] -> [new, Sheet3, 数据, 图表1] -> without "new": [Sheet3, 数据, 图表1]
    sheets.AddAt(1)->SetName("New");
    ASSERT_TRUE(sheets.Move(4, 2));
    ASSERT_TRUE(sheets.Delete(1));
    sheets.RawItem(1)->Activate();
    std::vector<uint8_t> out;
    ASSERT_EQ(qm::xls::BuildWorkbookStream(*wb, out), 1);
    const auto globals = SubstreamAt(out, 0);
    const auto bounds = BoundSheets(globals);
    ASSERT_EQ(bounds.size(), 3u);
    EXPECT_EQ(bounds[0].Name, "Sheet3");
    EXPECT_EQ(bounds[2].Type, 2);
    for (const Rec& r : SubstreamAt(out, bounds[2].Offset)) {
        if (r.Id == 0x1051 && r.Body.size() > 8) {
            EXPECT_EQ(SeriesSheet(globals, r), 1); // 数据
        }
        if (r.Id == 0x023E) {
            EXPECT_EQ(U16(r.Body, 0) & 0x0600, 0); // no longer selected nor active
        }
    }
    auto back = Load(Bytes(out));
    ASSERT_EQ(back->GetWorksheets().GetCount(), 3);
    EXPECT_EQ(back->GetWorksheets().RawItem(1)->GetCellFormulaText(0, 0), "'数据'!B2*2");
    EXPECT_EQ(back->GetWorksheets().RawItem(2)->GetCellFormulaText(0, 2), "'Sheet3'!A1+1");
    EXPECT_NE(back->GetWorksheets().RawItem(3)->GetChart(), nullptr);
    EXPECT_EQ(back->GetWorksheets().GetActiveIndex(), 1);
    EXPECT_FALSE(back->GetWorksheets().RawItem(3)->GetSelected());

    // The chart sheet itself deleted: the others and their formulas stay.
    ASSERT_TRUE(back->GetWorksheets().Delete(3));
    std::vector<uint8_t> again;
    ASSERT_EQ(qm::xls::BuildWorkbookStream(*back, again), 1);
    auto third = Load(Bytes(again));
    ASSERT_EQ(third->GetWorksheets().GetCount(), 2);
    EXPECT_EQ(third->GetWorksheets().RawItem(1)->GetCellFormulaText(0, 0), "'数据'!B2*2");
    EXPECT_EQ(third->GetWorksheets().RawItem(2)->GetCellFormulaText(0, 2), "'Sheet3'!A1+1");
}

// Where the chart's records cannot go, the sheet stays in its place as an empty worksheet, so that
// every other sheet keeps its position and its formulas their sheets.
TEST(ChartSheet, Biff5AndXlsxSavesKeepTheSheetEmpty) {
    auto wb = Load(qmtest::TempDir::read(Fixture()));
    std::vector<uint8_t> biff5;
    ASSERT_EQ(qm::xls::BuildBiff5Stream(*wb, biff5), 1);
    const auto bounds = BoundSheets(SubstreamAt(biff5, 0));
    ASSERT_EQ(bounds.size(), 3u);
    EXPECT_EQ(bounds[1].Type, 0);
    EXPECT_EQ(U16(SubstreamAt(biff5, bounds[1].Offset).front().Body, 2), 0x0010);
    auto back = Load(Bytes(biff5));
    ASSERT_EQ(back->GetWorksheets().GetCount(), 3);
    EXPECT_EQ(back->GetWorksheets().RawItem(2)->GetName(), "图表1");
    EXPECT_EQ(back->GetWorksheets().RawItem(2)->GetChart(), nullptr);
    EXPECT_EQ(back->GetWorksheets().RawItem(3)->GetName(), "Sheet3");

    // A chart read from BIFF5 goes into a BIFF8 save as an empty worksheet too.
    std::vector<uint8_t> biff8;
    ASSERT_EQ(qm::xls::BuildWorkbookStream(*back, biff8), 1);
    EXPECT_EQ(BoundSheets(SubstreamAt(biff8, 0))[1].Type, 0);

    // The .xlsx holds it as a chart sheet, which our reader takes back as an empty sheet.
    qmtest::TempDir dir;
    const auto xlsx = dir.path() / "chart.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    auto fromXlsx = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*fromXlsx, xlsx.string(), &error), 1) << error;
    ASSERT_EQ(fromXlsx->GetWorksheets().GetCount(), 3);
    EXPECT_EQ(fromXlsx->GetWorksheets().RawItem(2)->GetName(), "图表1");
    EXPECT_TRUE(fromXlsx->GetWorksheets().RawItem(2)->Cells().IsEmpty());
    EXPECT_EQ(fromXlsx->GetWorksheets().RawItem(3)->GetCellFormulaText(0, 0), "'数据'!B2*2");
    EXPECT_EQ(fromXlsx->GetWorksheets().RawItem(1)->GetCellFormulaText(0, 2), "'Sheet3'!A1+1");
}

// Hand-built chart sheets: a BIFF5 one, continued records, a stream cut inside the chart.
TEST(ChartSheet, ContinuedBiff5AndCutChartSubstreams) {
    auto rec = [](std::string& s, uint16_t id, std::vector<uint8_t> body) {
        s += char(id), s += char(id >> 8), s += char(body.size()), s += char(body.size() >> 8);
        s.append(body.begin(), body.end());
    };
    for (const uint16_t version : {0x0600, 0x0500}) {
        std::string s;
        rec(s, 0x0809, {uint8_t(version), uint8_t(version >> 8), 5, 0, 0, 0, 0, 0});
        const size_t bound = s.size() + 4;
        if (version == 0x0600) rec(s, 0x0085, {0, 0, 0, 0, 0, 2, 1, 0, 'C'});
        else rec(s, 0x0085, {0, 0, 0, 0, 0, 2, 1, 'C'});
        rec(s, 0x000A, {});
        const uint32_t at = uint32_t(s.size());
        for (int k = 0; k < 4; ++k) s[bound + size_t(k)] = char(at >> (8 * k));
        rec(s, 0x0809, {uint8_t(version), uint8_t(version >> 8), 0x20, 0, 0, 0, 0, 0});
        rec(s, 0x1033, {});                       // BEGIN: an empty record
        rec(s, 0x1051, {1, 2, 0, 0, 0, 0, 0, 0}); // a series reference without a formula
        rec(s, 0x101D, {1, 2});                   // continued
        rec(s, 0x003C, {3, 4, 5});
        rec(s, 0x1034, {});
        const std::string cut = s;
        rec(s, 0x000A, {});

        auto wb = Load(s);
        ASSERT_EQ(wb->GetWorksheets().GetCount(), 1);
        const TXLSCustomChart* chart = wb->GetWorksheets().RawItem(1)->GetChart();
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->BiffVersion, version);
        std::vector<uint16_t> ids;
        for (const auto& it : chart->Items) ids.push_back(it.Id);
        EXPECT_EQ(ids, (std::vector<uint16_t>{0x0809, 0x1033, 0x1051, 0x101D, 0x003C, 0x1034, 0x000A}));
        ASSERT_NE(chart->Items[4].Data, nullptr);
        EXPECT_EQ(chart->Items[4].Data->GetDataLength(), 3u);
        std::vector<uint8_t> out;
        ASSERT_EQ(qm::xls::BuildWorkbookStream(*wb, out), 1);
        const auto bounds = BoundSheets(SubstreamAt(out, 0));
        ASSERT_EQ(bounds.size(), 1u);
        if (version == 0x0600) {
            EXPECT_EQ(bounds[0].Type, 2);
            std::vector<uint16_t> written;
            for (const Rec& r : SubstreamAt(out, bounds[0].Offset)) written.push_back(r.Id);
            EXPECT_EQ(written, ids);
        } else {
            EXPECT_EQ(bounds[0].Type, 0);
        }

        // Cut before the chart's EOF: the load fails with a message or keeps what it has, and
        // whatever it keeps can be saved.
        auto cutBook = TXLSWorkbook::Create();
        std::string error;
        if (LoadWorkbookFromBytes(*cutBook, cut, &error) != 1) {
            EXPECT_FALSE(error.empty());
        } else {
            EXPECT_EQ(qm::xls::BuildWorkbookStream(*cutBook, out), 1);
        }
    }
}

} // namespace

} // namespace chart_sheet_test
