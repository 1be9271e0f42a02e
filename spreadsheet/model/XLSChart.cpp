/*
 * Turns chart references between stored text and the calculator's compiled formulas, and judges
 * what a chart's groups and lines can keep. ForEachChartRef fixes one order for every reference:
 * SetInfoOfRecords compiles them into FRefs in that order, and GetInfo walks the same order to
 * print each compiled formula back as text, so a renamed or moved sheet shows in the returned
 * chart. SetInfo checks that every reference compiles before it clears the chart's records.
 * ChartGroupsRefusal, HasSeriesAxis, DropUnplacedChartLines and IsFlatSurface judge groups, and
 * AddChartLoss records each kind of lost formatting once.
 */
#include "spreadsheet/model/XLSChart.h"
#include "spreadsheet/model/XLSReadBudget.h"

#include "spreadsheet/model/XLSFormulaSeam.h"
#include "spreadsheet/model/XLSShapes.h"

#include <algorithm>
#include <cctype>

namespace qm::xls {

namespace {

// A series formula has no cell of its own: its relative references are taken from A1, and
// written absolute, as readers expect them.
std::string AbsoluteRef(const std::string& text) {
    // afterSheet turns on at the first '!' outside quotes; until then every character, quoted
    // sheet names included, is copied as it stands.
    std::string out;
    bool afterSheet = false, quoted = false;
    for (size_t i = 0; i < text.size();) {
        const char ch = text[i];
        if (ch == '\'') quoted = !quoted;
        if (quoted || !afterSheet) {
            if (!quoted && ch == '!') afterSheet = true;
            out += ch;
            ++i;
            continue;
        }
        // A separator or bracket ends the reference, so a following sheet name is copied literally
        // again; the character itself matches no cell and is copied below.
        if (ch == ',' || ch == '(' || ch == ')') afterSheet = false;
        // A cell is an optional '$', one to three letters, an optional '$' and at least one digit.
        // Example: "Sheet1!B2:$C5" gives "Sheet1!$B$2:$C$5", and the ':' is copied by the
        // fall-through.
        size_t j = i + (ch == '$');
        size_t letters = j;
        while (letters < text.size() && std::isalpha(static_cast<unsigned char>(text[letters]))) ++letters;
        // More than three letters, or letters with no digits after them, is no cell: only the
        // current character is copied and scanning goes on from the next one.
        if (letters > j && letters - j <= 3) {
            size_t digits = letters + (letters < text.size() && text[letters] == '$');
            const size_t from = digits;
            while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
            if (digits > from) {
                out += '$' + text.substr(j, letters - j) + '$' + text.substr(from, digits - from);
                i = digits;
                continue;
            }
        }
        out += ch;
        ++i;
    }
    return out;
}

} // namespace

std::string ChartRefText(std::string text) {
    if (!text.empty() && text[0] == '=') text.erase(0, 1);
    // Only cells of this workbook's sheets: not a name, not an error, not another workbook.
    if (text.empty() || text[0] == '#' || text.find('!') == std::string::npos || text.find('[') != std::string::npos ||
        text.find("#REF!") != std::string::npos)
        return {};
    return AbsoluteRef(text);
}

void AddChartLoss(ChartInfo& info, std::string_view what) {
    // A linear search keeps LostFormats in the order first added, with no repeats.
    if (std::find(info.LostFormats.begin(), info.LostFormats.end(), what) == info.LostFormats.end())
        info.LostFormats.emplace_back(what);
}

const char* ChartGroupsRefusal(const std::vector<ChartGroupInfo>& groups) {
    if (groups.empty()) return nullptr;
    // first and second record whether any group sits on each axis pair.
    bool first = false, second = false;
    for (const ChartGroupInfo& g : groups) (g.Secondary ? second : first) = true;
    // The second pair only beside the first.
    if (second && (!first || groups.front().Secondary)) return "次坐标轴";
    if (groups.size() == 1) return nullptr;
    // Both arrays are indexed by Secondary: 0 for the first pair, 1 for the second.
    size_t count[2] = {0, 0}, scatter[2] = {0, 0};
    for (const ChartGroupInfo& g : groups) {
        if (g.Kind == ChartGroupInfo::Pie || g.Kind == ChartGroupInfo::Radar || g.Kind == ChartGroupInfo::Bubble ||
            g.Kind == ChartGroupInfo::Surface || g.Kind == ChartGroupInfo::OfPie)
            return "组合图表";
        // Bars across turn the whole plot: every group is of them.
        if (g.Horizontal != groups.front().Horizontal || (g.Horizontal && g.Kind != ChartGroupInfo::Bar))
            return "组合图表";
        // Example: a Line and a Scatter group both on the first pair give count[0] = 2 and
        // scatter[0] = 1, so they are refused; with the scatter on the second pair each count is 1
        // and they pass.
        ++count[g.Secondary];
        if (g.Kind == ChartGroupInfo::Scatter) ++scatter[g.Secondary];
    }
    // A scatter chart has values on both axes of its pair: no other group shares them.
    for (int pair : {0, 1})
        if (scatter[pair] > 0 && count[pair] > 1) return "组合图表";
    return nullptr;
}

bool HasSeriesAxis(const ChartInfo& info) {
    // Only the first group decides the answer.
    if (!info.View3D.On || info.Groups.empty()) return false;
    const ChartGroupInfo& g = info.Groups.front();
    if (g.Kind == ChartGroupInfo::Line || g.Kind == ChartGroupInfo::Surface) return true;
    return (g.Kind == ChartGroupInfo::Area || (g.Kind == ChartGroupInfo::Bar && !info.View3D.Clustered)) &&
           !g.Stacked && !g.Percent;
}

void DropUnplacedChartLines(ChartInfo& info) {
    // In a 3-D chart, high-low lines, series lines and up-down bars are all dropped, whatever the
    // group's kind.
    const bool solid = info.View3D.On;
    for (ChartGroupInfo& g : info.Groups) {
        const bool line = g.Kind == ChartGroupInfo::Line;
        if (g.DropLines && !line && g.Kind != ChartGroupInfo::Area) {
            g.DropLines = false, g.DropLinesFormat = {};
            AddChartLoss(info, "垂直线");
        }
        if (g.HighLowLines && (!line || solid)) {
            g.HighLowLines = false, g.HighLowLinesFormat = {};
            AddChartLoss(info, "高低点连线");
        }
        if (g.SeriesLines && (solid || (g.Kind != ChartGroupInfo::Bar && g.Kind != ChartGroupInfo::OfPie))) {
            g.SeriesLines = false, g.SeriesLinesFormat = {};
            AddChartLoss(info, "系列线");
        }
        if (g.UpDownBars && (!line || solid)) {
            // A default-constructed group supplies the default UpDownGapWidth, so dropped bars
            // leave no custom gap behind.
            const ChartGroupInfo plain;
            g.UpDownBars = false, g.UpDownGapWidth = plain.UpDownGapWidth;
            g.UpFill = g.DownFill = {};
            g.UpBorder = g.DownBorder = {};
            AddChartLoss(info, "涨跌柱线");
        }
    }
}

bool IsFlatSurface(const ChartInfo& info) {
    return !info.Groups.empty() && info.Groups.front().Kind == ChartGroupInfo::Surface && info.View3D.RotX == 90 &&
           info.View3D.RotY == 0 && info.View3D.Perspective == 0;
}

void ForEachChartRef(ChartInfo& info, const std::function<void(std::string&)>& visit) {
    // This order is the index into TXLSCustomChart's FRefs: title, then per series its name,
    // values, categories and bubble sizes, then each error bar's plus and minus. Changing it pairs
    // references with the wrong formulas.
    visit(info.TitleRef);
    for (ChartSeriesInfo& s : info.Series) {
        for (ChartSource* src : {&s.Name, &s.Values, &s.Categories, &s.BubbleSizes}) visit(src->Ref);
        for (ChartErrorBars& e : s.ErrorBars) {
            visit(e.PlusValues.Ref);
            visit(e.MinusValues.Ref);
        }
    }
}

} // namespace qm::xls

bool TXLSCustomChart::GetInfo(qm::xls::ChartInfo& info) const {
    if (!FHasInfo) return false;
    info = FInfo;
    // i walks FRefs in ForEachChartRef's order; a missing or null entry, or no Calculator, leaves
    // the stored text.
    size_t i = 0;
    qm::xls::ForEachChartRef(info, [&](std::string& ref) {
        const auto& f = i < FRefs.size() ? FRefs[i] : nullptr;
        ++i;
        if (!f || !Calculator) return;
        // The formula is printed at cell (0,0) and made absolute again by ChartRefText, which
        // blanks it when it no longer names this workbook's cells.
        ref = qm::xls::ChartRefText(qm::xls::engine::ExpressionText(*Calculator, *f, 0, 0));
    });
    return true;
}

void TXLSCustomChart::SetInfoOfRecords(qm::xls::ChartInfo info) {
    // A chart read from a package keeps its series and their points: the read pays for them.
    if (qm::xls::XLSReadAccount::Current()) {
        uint64_t kept = 0;
        for (const qm::xls::ChartSeriesInfo& s : info.Series)
            for (const qm::xls::ChartSource* c : {&s.Name, &s.Values, &s.Categories}) {
                kept += qm::xls::XLSReadAccount::kObjectCost + c->Ref.size() + c->Text.size();
                for (const std::string& p : c->Points) kept += sizeof(std::string) + p.size();
            }
        qm::xls::XLSReadAccount::Spend(kept, qm::xls::XLSReadKind::Shape);
    }
    FInfo = std::move(info);
    FHasInfo = true;
    FRefs.clear();
    qm::xls::ForEachChartRef(FInfo, [&](std::string& ref) {
        // An empty reference or no Calculator still pushes nullptr, so FRefs keeps one slot per
        // reference.
        FRefs.push_back(ref.empty() || !Calculator ? nullptr : qm::xls::engine::Compile(*Calculator, ref, SheetIndex));
    });
}

bool TXLSCustomChart::SetInfo(qm::xls::ChartInfo info) {
    // Without a Calculator nothing can be checked, so even a chart with no references is refused.
    bool compiles = Calculator != nullptr;
    qm::xls::ForEachChartRef(info, [&](std::string& ref) {
        // Another workbook's cells would add it as a supporting one.
        if (!ref.empty() && compiles)
            compiles = ref.find('[') == std::string::npos && qm::xls::engine::Compile(*Calculator, ref, SheetIndex);
    });
    // Every check comes before Items, Fonts and NumFormats are cleared, so a refused chart is left
    // unchanged.
    if (!compiles) return false;
    Items.clear();
    Fonts.reset();
    NumFormats.reset();
    BiffVersion = 0x0600;
    SetInfoOfRecords(std::move(info));
    return true;
}
