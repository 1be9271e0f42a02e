// Sparkline groups of a sheet's extension list, read into the sheet's values.
#include "spreadsheet/formats/ooxml/XLSXReadParts.h"

#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSSparklines.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <iterator>

namespace qm::xls::xlsxin {

namespace {

// A formula of a sparkline is a range: longer text is no range.
constexpr size_t kMaxFormula = 8192;

// Returns the position of v among names, and 0 when v is missing from them, so an absent or
// unknown attribute takes the first name's value; for example "stacked" gives 2 and "area" gives
// 0.
template <size_t N>
int IndexOf(const char* const (&names)[N], std::string_view v) {
    for (size_t i = 0; i < N; ++i)
        if (v == names[i]) return static_cast<int>(i);
    return 0;
}

// The position of each name is the enum value it becomes in ReadGroupAttributes, so the order of
// these names must match the order of the enum values.
const char* const kSparklinesReaderKinds[] = {"line", "column", "stacked"};
const char* const kSparklinesReaderEmpty[] = {"zero", "gap", "span"};
const char* const kSparklinesReaderAxes[] = {"individual", "group", "custom"};

// Gives nothing when the attribute is absent or does not parse as a number, so ManualMin and
// ManualMax stay unset rather than becoming 0.
std::optional<double> SparklinesReaderNumber(const TXMLReader& r, std::string_view name) {
    double v = 0;
    const std::string* s = AttrOf(r, name);
    if (!s || !ParseXlsxNumber(*s, v)) return std::nullopt;
    return v;
}

void ReadGroupAttributes(const TXMLReader& r, XLSSparklineGroup& g) {
    g.Type = static_cast<XLSSparklineGroup::Kind>(IndexOf(kSparklinesReaderKinds, Str(r, "type", "line")));
    g.DisplayEmptyCellsAs =
        static_cast<XLSSparklineGroup::Empty>(IndexOf(kSparklinesReaderEmpty, Str(r, "displayEmptyCellsAs")));
    g.MinAxisType = static_cast<XLSSparklineGroup::AxisScale>(IndexOf(kSparklinesReaderAxes, Str(r, "minAxisType")));
    g.MaxAxisType = static_cast<XLSSparklineGroup::AxisScale>(IndexOf(kSparklinesReaderAxes, Str(r, "maxAxisType")));
    g.ManualMin = SparklinesReaderNumber(r, "manualMin");
    g.ManualMax = SparklinesReaderNumber(r, "manualMax");
    // An absent or unreadable weight becomes 0.75, and any weight is held to 0 through 1584, so
    // 2000 becomes 1584 and -1 becomes 0.
    g.LineWeight = std::clamp(SparklinesReaderNumber(r, "lineWeight").value_or(0.75), 0.0, 1584.0);
    g.DateAxis = Bool(r, "dateAxis", false);
    g.Markers = Bool(r, "markers", false);
    g.High = Bool(r, "high", false);
    g.Low = Bool(r, "low", false);
    g.First = Bool(r, "first", false);
    g.Last = Bool(r, "last", false);
    g.Negative = Bool(r, "negative", false);
    g.DisplayXAxis = Bool(r, "displayXAxis", false);
    g.DisplayHidden = Bool(r, "displayHidden", false);
    g.RightToLeft = Bool(r, "rightToLeft", false);
}

// Maps a child's local name to the group's optional colour of that name through a member pointer;
// for any other name it gives nullptr, which sends the caller on to the f and sparklines branches.
std::optional<TXLSStyleColor>* ColorOf(XLSSparklineGroup& g, std::string_view name) {
    struct Slot {
        const char* Name;
        std::optional<TXLSStyleColor> XLSSparklineGroup::*Member;
    };
    static constexpr Slot kSlots[] = {
        {"colorSeries", &XLSSparklineGroup::ColorSeries}, {"colorNegative", &XLSSparklineGroup::ColorNegative},
        {"colorAxis", &XLSSparklineGroup::ColorAxis},     {"colorMarkers", &XLSSparklineGroup::ColorMarkers},
        {"colorFirst", &XLSSparklineGroup::ColorFirst},   {"colorLast", &XLSSparklineGroup::ColorLast},
        {"colorHigh", &XLSSparklineGroup::ColorHigh},     {"colorLow", &XLSSparklineGroup::ColorLow}};
    for (const Slot& s : kSlots)
        if (name == s.Name) return &(g.*s.Member);
    return nullptr;
}

} // namespace

// Each sparklineGroup child becomes one group with its attributes, colours, date range and
// sparklines; other children are skipped. The group is added to the sheet's sparklines only when
// at least one of its sparklines could be placed.
void SheetReader::ReadSparklineGroups(TXMLReader& r, IXLSWorksheet& sheet) {
    std::vector<XLSSparklineGroup>& groups = sheet.Features().Sparklines();
    Children(r, [&] {
        if (!Is(r, "sparklineGroup")) return SkipToEnd(r);
        XLSSparklineGroup g;
        ReadGroupAttributes(r, g);
        Children(r, [&] {
            if (std::optional<TXLSStyleColor>* color = ColorOf(g, r.LocalName())) {
                // The automatic colour comes back as index 0x7FFF, the default given here.
                r.Take();
                *color = ReadColor(r, 0x7FFF);
                SkipToEnd(r);
            } else if (Is(r, "f")) {
                // Only the first kMaxFormula characters are kept, here and for each sparkline's
                // formula.
                g.DateRange = ReadText(r).substr(0, kMaxFormula);
            } else if (Is(r, "sparklines")) {
                Children(r, [&] {
                    if (!Is(r, "sparkline")) return SkipToEnd(r);
                    XLSSparkline s;
                    bool placed = false;
                    Children(r, [&] {
                        if (Is(r, "f")) {
                            s.Formula = ReadText(r).substr(0, kMaxFormula);
                        } else if (Is(r, "sqref")) {
                            // ParseXlsxRange also writes the range's far corner into r2 and c2,
                            // but only the top-left row and column are kept.
                            int32_t r2 = 0, c2 = 0;
                            placed = ParseXlsxRange(ReadText(r), s.Row, s.Column, r2, c2);
                        } else {
                            SkipToEnd(r);
                        }
                    });
                    // A sparkline whose sqref is missing or unreadable is reported and not added,
                    // and its formula is not charged.
                    if (!placed) return Dropped("位置无法解读的迷你图");
                    // Each is drawn like a shape, and charged as one with its formula.
                    XLSReadAccount::SpendObject(XLSReadKind::Shape, s.Formula.size());
                    g.Sparklines.push_back(std::move(s));
                });
            } else {
                SkipToEnd(r);
            }
        });
        // The group's date range is charged even when the group is then dropped for having no
        // sparklines.
        XLSReadAccount::SpendObject(XLSReadKind::Shape, g.DateRange.size());
        if (!g.Sparklines.empty()) groups.push_back(std::move(g));
    });
}

} // namespace qm::xls::xlsxin
