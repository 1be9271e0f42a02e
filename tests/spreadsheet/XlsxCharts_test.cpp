// Charts of an .xls (made by LibreOffice, see the fixture script) saved as .xlsx: each chart the
// writer can express becomes a chart part with its type, grouping and series references, framed
// in its sheet's drawing or in a chart sheet; a 3-D chart stays in the list of losses.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSChartRead.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace qm::xls;

namespace {

std::filesystem::path Fixture() { return qmtest::SourceDir() / "tests/spreadsheet/data/charts/lo_charts.xls"; }

std::string Part(const ZipReader& zip, const std::string& name) {
    std::string out;
    EXPECT_TRUE(zip.Read(name, out)) << name;
    return out;
}

// Titles, types, barDir, grouping, references, labels shown and legend of a chart part, in
// document order.
std::string Summary(const std::string& xml) {
    std::string out;
    static const std::regex piece(
        R"(<c:(bar|line|area|pie|doughnut|scatter)Chart>|<c:(barDir|grouping|holeSize) val="([^"]*)\"|<c:f>([^<]*)</c:f>|<c:legendPos val="([^"]*)\"|<a:t>([^<]*)</a:t>|<c:(show\w+|smooth) val="1")");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), piece); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (!out.empty()) out += ' ';
        if (m[1].matched) out += m[1].str();
        else if (m[2].matched) out += m[2].str() + "=" + m[3].str();
        else if (m[4].matched) out += m[4].str();
        else if (m[5].matched) out += "legend=" + m[5].str();
        else if (m[6].matched) out += "'" + m[6].str() + "'";
        else out += m[7].str();
    }
    return out;
}

TEST(XlsxCharts, ChartsOfAnXlsBecomeChartPartsAndOnlyThe3DOneIsLost) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, Fixture().string(), &error), 1) << error;
    const auto file = dir.path() / "charts.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(file.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    const std::vector<std::string> losses = wb->GetSaveLosses();
    ASSERT_EQ(losses.size(), 1u) << ::testing::PrintToString(losses);
    EXPECT_NE(losses[0].find("工作表“立体”的图形、图表"), std::string::npos) << losses[0];

    const ZipReader zip = ZipReader::FromFile(file.string());
    const std::string data =
        "'数据'!$B$1 '数据'!$A$2:$A$5 '数据'!$B$2:$B$5 '数据'!$C$1 '数据'!$A$2:$A$5 '数据'!$C$2:$C$5";
    const std::vector<std::string> expected = {
        "'收支' bar barDir=col grouping=clustered " + data + " '月份' '金额' legend=b",
        "pie '数据'!$B$1 showCatName showPercent '数据'!$A$2:$A$5 '数据'!$B$2:$B$5 legend=r",
        "line grouping=standard '数据'!$B$1 '数据'!$A$2:$A$5 '数据'!$B$2:$B$5 smooth '数据'!$C$1 '数据'!$A$2:$A$5 "
        "'数据'!$C$2:$C$5 smooth legend=r",
        "area grouping=stacked " + data + " legend=r",
        "bar barDir=bar grouping=percentStacked " + data + " legend=r",
        "scatter '数据'!$B$2:$B$5 '数据'!$C$2:$C$5 smooth legend=r",
        "doughnut '数据'!$C$1 '数据'!$A$2:$A$5 '数据'!$C$2:$C$5 holeSize=50 legend=r",
        "'支出走势' line grouping=standard '数据'!$C$2:$C$5 smooth legend=r",
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Summary(Part(zip, "xl/charts/chart" + std::to_string(i + 1) + ".xml")), expected[i]) << i + 1;
    std::string none;
    EXPECT_FALSE(zip.Read("xl/charts/chart9.xml", none));

    // Embedded charts are framed where their shapes were; the chart sheet is a chart sheet.
    const std::string drawing = Part(zip, "xl/drawings/drawing1.xml");
    EXPECT_NE(drawing.find("<xdr:from><xdr:col>4</xdr:col>"), std::string::npos) << drawing;
    EXPECT_NE(drawing.find("r:id=\"rId2\""), std::string::npos);
    EXPECT_NE(Part(zip, "xl/drawings/_rels/drawing1.xml.rels").find("Target=\"../charts/chart2.xml\""),
              std::string::npos);
    const std::string book = Part(zip, "xl/workbook.xml");
    EXPECT_NE(book.find("<sheet name=\"图表1\""), std::string::npos) << book;
    const std::string rels = Part(zip, "xl/_rels/workbook.xml.rels");
    EXPECT_NE(rels.find("relationships/chartsheet\" Target=\"chartsheets/sheet4.xml\""), std::string::npos) << rels;
    EXPECT_NE(Part(zip, "xl/chartsheets/sheet4.xml").find("<drawing r:id=\"rId1\""), std::string::npos);
    EXPECT_NE(Part(zip, "xl/drawings/drawing4.xml").find("<xdr:absoluteAnchor>"), std::string::npos);
    EXPECT_NE(Part(zip, "[Content_Types].xml").find("/xl/chartsheets/sheet4.xml"), std::string::npos);
    // The 3-D chart's sheet has no drawing.
    EXPECT_EQ(Part(zip, "xl/worksheets/sheet3.xml").find("<drawing"), std::string::npos);
}

// Records a chart cannot be read from, or a view it cannot express, keep it out of the file.
TEST(XlsxCharts, DamagedOrUnexpressedChartsAreRefused) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, Fixture().string(), &error), 1) << error;
    const TXLSCustomChart* kept = wb->GetWorksheets().RawItem(4)->GetChart();
    ASSERT_NE(kept, nullptr);
    ChartInfo info;
    ASSERT_TRUE(ReadChartInfo(*kept, info));
    ASSERT_EQ(info.Groups.size(), 1u);
    EXPECT_EQ(info.Groups[0].Kind, ChartGroupInfo::Line);
    EXPECT_EQ(info.Title, "支出走势");
    EXPECT_TRUE(info.Series[0].Name.Empty());

    // The kept records copied, each passed to change (which may shorten it); false drops it.
    const auto readsWith = [&](auto change) {
        TXLSCustomChart copy(kept->Calculator, kept->SheetIndex);
        for (const TXLSCustomChart::Item& it : kept->Items) {
            TXLSCustomChart::Item c;
            c.Id = it.Id;
            if (it.Data) {
                c.Data = std::make_unique<TXLSBlob>(it.Data->GetDataLength());
                c.Data->AppendBlob(it.Data.get());
            }
            c.Formula = it.Formula;
            if (change(c)) copy.Items.push_back(std::move(c));
        }
        ChartInfo out;
        return ReadChartInfo(copy, out);
    };
    EXPECT_TRUE(readsWith([](TXLSCustomChart::Item&) { return true; }));
    // A record id put in place of another (0 drops the record).
    const auto replaced = [&](uint16_t from, uint16_t to) {
        return readsWith([&](TXLSCustomChart::Item& it) {
            if (it.Id != from) return true;
            it.Id = to;
            return to != 0;
        });
    };
    const struct {
        const char* What;
        uint16_t From, To;
    } refused[] = {
        {"no chart type", 0x1018, 0},
        {"a 3-D view", 0x1018, 0x103A},
        {"a radar chart", 0x1018, 0x103E},
        {"high-low lines", 0x1015, 0x101C},
        {"up-down bars", 0x1015, 0x103D},
        {"a trend line", 0x1045, 0x104B},
        {"no END", 0x1034, 0},
    };
    for (const auto& r : refused) EXPECT_FALSE(replaced(r.From, r.To)) << r.What;
    EXPECT_FALSE(readsWith([](TXLSCustomChart::Item& it) {
        return !(it.Id == 0x1051 && it.Data && it.Data->GetBuff()[0] == 1);
    })) << "no values";
    EXPECT_FALSE(readsWith([](TXLSCustomChart::Item& it) {
        if (it.Id == 0x1014 && it.Data) it.Data->SetDataLength(2);
        return true;
    })) << "short record";
}

} // namespace
