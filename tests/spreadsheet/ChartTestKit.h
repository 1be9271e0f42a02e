// Helpers the chart tests share: describing chart parts in words, finding a workbook's kept
// charts, and copying or making chart records.
#pragma once

#include "spreadsheet/formats/biff/XLSChartBuild.h"
#include "spreadsheet/formats/biff/XLSChartRead.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qmtest::charts {

using namespace qm::xls;

inline std::string Num(double v) {
    if (std::isnan(v)) return "auto";
    std::ostringstream s;
    s << v;
    return s.str();
}

inline std::string Color(uint32_t c) {
    if (c == kChartAuto) return "auto";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", c);
    return buf;
}

// A line's colour, style and width (EMU).
inline std::string Describe(const ChartLine& l) {
    return l.Auto ? "auto" : Color(l.Color) + "/" + std::to_string(l.Style) + "/" + std::to_string(l.Width);
}

// A line's colour as stored (an automatic one too), style and width.
inline std::string RawLine(const ChartLine& l) {
    if (l.Auto) return "auto";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%06X/%d/%lld", l.Color, l.Style, static_cast<long long>(l.Width));
    return buf;
}

// What data labels show as letters: v value, p percent, c category, s series name, b bubble
// size; "-" nothing.
inline std::string LabelLetters(const ChartLabelShows& s) {
    std::string o = std::string(s.Value ? "v" : "") + (s.Percent ? "p" : "") + (s.Category ? "c" : "") +
                    (s.SeriesName ? "s" : "") + (s.BubbleSize ? "b" : "");
    return o.empty() ? "-" : o;
}
inline ChartLabelShows LabelShows(std::string_view letters) {
    ChartLabelShows s;
    for (char c : letters)
        (c == 'v'   ? s.Value
         : c == 'p' ? s.Percent
         : c == 'c' ? s.Category
         : c == 's' ? s.SeriesName
                    : s.BubbleSize) = true;
    return s;
}

// A marker's kind by the name a chart part gives it.
inline std::string Describe(ChartMarker m) {
    static const char* const names[] = {"auto", "none", "square", "diamond", "triangle", "x",
                                        "star", "dot",  "dash",   "circle",  "plus"};
    return names[static_cast<size_t>(m)];
}

inline std::string Describe(const ChartFill& f) { return f.Auto ? "auto" : f.None ? "none" : Color(f.Color); }

inline std::string Describe(const ChartFont& f) {
    if (f.Default()) return "default";
    return f.Name + "/" + Num(f.Size) + "/" + std::to_string(f.Bold) + std::to_string(f.Italic) +
           std::to_string(f.Underline) + "/" + Color(f.Color);
}

// A data sheet and an empty sheet "图" for the chart.
inline std::shared_ptr<TXLSWorkbook> BookWithData(const std::string& dataSheet = "数据") {
    auto wb = TXLSWorkbook::Create();
    wb->GetWorksheets().Add()->SetName(dataSheet);
    wb->GetWorksheets().Add()->SetName("图");
    return wb;
}

inline std::string Part(const ZipReader& zip, const std::string& name) {
    std::string out;
    EXPECT_TRUE(zip.Read(name, out)) << name;
    return out;
}

// The package in with its first chart part replaced by chart.
inline std::string WithChartPart(const ZipReader& in, const std::string& chart) {
    MemorySink sink;
    ZipWriter out(sink);
    for (size_t i = 0; i < in.Count(); ++i) {
        if (in.Entry(i).IsFolder()) continue;
        const std::string name = in.Entry(i).Name;
        out.BeginEntry(name);
        out.Write(name == "xl/charts/chart1.xml" ? chart : in.Read(i));
        out.EndEntry();
    }
    out.Finish();
    return sink.Bytes;
}

inline constexpr int kEverySheet = 0;

// The embedded charts of one sheet (or of every sheet), in drawing order.
inline std::vector<TMsoShapeContainer*> KeptCharts(TXLSWorkbook& wb, int sheet = 1) {
    std::vector<TMsoShapeContainer*> out;
    IXLSWorkSheets& sheets = wb.GetWorksheets();
    const int first = sheet == kEverySheet ? 1 : sheet;
    const int last = sheet == kEverySheet ? sheets.GetCount() : sheet;
    for (int i = first; i <= last; ++i)
        if (const TMsoDrawing* d = sheets.RawItem(i)->GetDrawing())
            for (const auto& shape : d->Shapes().All())
                if (shape->HeldAsRecords())
                    if (auto& k = *shape; k.ChartValue()) out.push_back(&k);
    return out;
}

// Each kept chart as describe words it, "unread" where its records don't read.
template <typename Describer>
std::vector<std::string> Described(TXLSWorkbook& wb, Describer describe, int sheet = 1) {
    std::vector<std::string> out;
    for (TMsoShapeContainer* k : KeptCharts(wb, sheet)) {
        ChartInfo info;
        out.push_back(k->ChartValue()->GetInfo(info) ? describe(info) : "unread");
    }
    return out;
}

// info built as records for the sheet "图" (the second) of wb, and those records read into back.
template <typename Describer>
void BuildReadingBack(const ChartInfo& info, TXLSWorkbook& wb, Describer describe,
                      std::unique_ptr<TXLSCustomChart>& chart, ChartInfo& back) {
    std::string why;
    chart = BuildChart(info, wb, 2, false, &why);
    ASSERT_TRUE(chart) << why;
    ASSERT_TRUE(ReadChartInfo(*chart, back));
    EXPECT_EQ(describe(back), describe(info));
}

// info built as records on the sheet "图" of BookWithData() and read back, then saved as .xlsx and
// opened again: each time the chart reads as info (charts listed from sheet, or every sheet).
template <typename Describer>
void ExpectBuildsAndReadsBack(const ChartInfo& info, Describer describe, int sheet) {
    auto wb = BookWithData();
    std::unique_ptr<TXLSCustomChart> chart;
    ChartInfo back;
    ASSERT_NO_FATAL_FAILURE(BuildReadingBack(info, *wb, describe, chart, back));

    XLSShapeAnchor anchor;
    anchor.Col1 = 1, anchor.Row1 = 1, anchor.Col2 = 8, anchor.Row2 = 16;
    ASSERT_TRUE(AddChartShape(wb->GetWorksheets().RawItem(2)->Drawing(), anchor, std::move(chart)));
    std::string bytes, error;
    ASSERT_EQ(SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << error;
    auto opened = TXLSWorkbook::Create();
    ASSERT_EQ(LoadXLSXFromBytes(*opened, bytes, &error), 1) << error;
    EXPECT_TRUE(opened->GetLoadLosses().empty()) << opened->GetLoadLosses().front();
    EXPECT_EQ(Described(*opened, describe, sheet), std::vector<std::string>{describe(info)});
}

inline std::string RecordBytes(const TXLSCustomChart::Item& it) {
    return it.Data ? std::string(reinterpret_cast<const char*>(it.Data->GetBuff()), it.Data->GetDataLength())
                   : std::string();
}

// The charts after a save hold the same records as before, byte for byte.
inline void ExpectSameRecords(const std::vector<TMsoShapeContainer*>& before,
                              const std::vector<TMsoShapeContainer*>& after) {
    ASSERT_EQ(after.size(), before.size());
    for (size_t c = 0; c < before.size(); ++c) {
        const auto& a = before[c]->ChartValue()->Items;
        const auto& b = after[c]->ChartValue()->Items;
        ASSERT_EQ(a.size(), b.size()) << c;
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].Id, b[i].Id) << c << " " << i;
            EXPECT_EQ(RecordBytes(a[i]), RecordBytes(b[i])) << c << " record " << i << " id " << a[i].Id;
        }
    }
}

inline TXLSCustomChart::Item Record(uint16_t id, const std::vector<uint8_t>& body) {
    TXLSCustomChart::Item it;
    it.Id = id;
    it.Data = std::make_unique<TXLSBlob>(static_cast<uint32_t>(body.size()));
    it.Data->CopyBytesAt(body.data(), 0, static_cast<uint32_t>(body.size()), 0);
    return it;
}

// The chart's value read from its records (changed by hand), as the .xls reader gives it.
inline void ValueOfRecords(TXLSCustomChart& chart) {
    if (ChartInfo info; ReadChartInfo(chart, info)) chart.SetInfoOfRecords(std::move(info));
}

// The kept records copied, each passed to change (which may alter it); a change that answers
// false drops it. With
// tables, the version, fonts and number formats the records point into come along.
template <typename Change>
std::unique_ptr<TXLSCustomChart> Copied(const TXLSCustomChart& kept, Change change, bool withTables = false) {
    auto copy = std::make_unique<TXLSCustomChart>(kept.Calculator, kept.SheetIndex);
    if (withTables) {
        copy->BiffVersion = kept.BiffVersion;
        copy->Fonts = kept.Fonts;
        copy->NumFormats = kept.NumFormats;
    }
    for (const TXLSCustomChart::Item& it : kept.Items) {
        TXLSCustomChart::Item c;
        c.Id = it.Id;
        if (it.Data) {
            c.Data = std::make_unique<TXLSBlob>(it.Data->GetDataLength());
            c.Data->AppendBlob(it.Data.get());
        }
        c.Formula = it.Formula;
        if constexpr (std::is_void_v<std::invoke_result_t<Change&, TXLSCustomChart::Item&>>) {
            change(c);
            copy->Items.push_back(std::move(c));
        } else if (change(c)) {
            copy->Items.push_back(std::move(c));
        }
    }
    ValueOfRecords(*copy);
    return copy;
}

} // namespace qmtest::charts
