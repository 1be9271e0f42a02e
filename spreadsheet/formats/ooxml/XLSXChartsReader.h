// DrawingML chart parts of an .xlsx read as the plain chart values other formats write from.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::xls {

struct ChartInfo;
enum class ChartMarker : uint8_t;

// A marker kind's name in a chart part (c:symbol), which reads back as that kind.
const char* XlsxMarkerSymbol(ChartMarker marker);

// The theme's colours as 0xRRGGBB: dk1, lt1, dk2, lt2, accent1..accent6, hlink, folHlink.
using XlsxThemeColors = std::array<uint32_t, 12>;
// The colours of the theme a workbook gets when it names none.
XlsxThemeColors DefaultXlsxTheme();
// The colour scheme of a theme part into colors (what it does not name stays).
void ReadXlsxThemeColors(std::string_view xml, XlsxThemeColors& colors);

// Reads a chart part. False when the chart is of a kind ChartInfo cannot say (3-D radar, bubble
// and bar-of-pie charts, a 3-D surface without its series axis, more than two axis pairs, groups
// that cannot share a plot, trend lines, error bars, no series); why then names it. Formatting it
// cannot say goes into info.LostFormats.
bool ReadXlsxChart(std::string_view xml, const XlsxThemeColors& theme, ChartInfo& info, std::string* why = nullptr);

} // namespace qm::xls
