#include "spreadsheet/formats/autofit/XLSAutoFit.h"

#include "spreadsheet/formats/text/XLSNumberText.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace qm::xls {

namespace {
std::mutex gMeasurerLock;
std::shared_ptr<ITextMeasurer> gMeasurer;
} // namespace

void SetTextMeasurer(std::shared_ptr<ITextMeasurer> measurer) {
    std::lock_guard<std::mutex> l(gMeasurerLock);
    gMeasurer = std::move(measurer);
}

std::shared_ptr<ITextMeasurer> GetTextMeasurer() {
    std::lock_guard<std::mutex> l(gMeasurerLock);
    return gMeasurer;
}

int AutoFit(IXLSRange& range, bool columns) {
    auto m = GetTextMeasurer();
    if (!m) return -1;
    TXLSAutoFit fit(range, *m);
    if (columns) fit.AutoFitColumns();
    else fit.AutoFitRows();
    return 1;
}

} // namespace qm::xls

using qm::xls::FontSpec;

namespace {
// Round half to even, as the conversions are defined.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }
} // namespace

TXLSAutoFit::TXLSAutoFit(IXLSRange& range, qm::xls::ITextMeasurer& measurer) : FRange(range), FMeasurer(measurer) {
    FDpi = std::max(1, FMeasurer.LogPixelsY());
    const int w = FMeasurer.MeasureLine(FontSpec{"Arial", 10, false}, "0").Width;
    if (w > 0) FCharWidth = w;
}

int TXLSAutoFit::CharsToPixels(double w) const { return qm::xls::ColumnCharsToPixels(w, FCharWidth); }

double TXLSAutoFit::PixelsToChars(int p) const {
    if (p < FCharWidth + 5) return std::nearbyint(p * 100.0 / (FCharWidth + 5)) / 100;
    return std::nearbyint((p - 5) * 100.0 / FCharWidth) / 100;
}

double TXLSAutoFit::PixelsToPoints(int p) const { return p * 72.0 / FDpi; }

int TXLSAutoFit::PointsToPixels(double points) const { return static_cast<int>(std::trunc(FDpi * (points / 72))); }

FontSpec TXLSAutoFit::fontOf(int xf) const {
    const TXLSStyleXFs& xfs = FRange.GetWorksheet().GetWorkbook().XFs();
    return FontSpec{xfs.GetFontName(xf), static_cast<int>(std::lround(xfs.GetFontSize(xf))), xfs.GetFontBold(xf)};
}

const TXLSAutoFit::FontInfo& TXLSAutoFit::infoOf(int xf) {
    auto it = FFonts.find(xf);
    if (it == FFonts.end()) {
        FontInfo i;
        i.Font = fontOf(xf);
        i.Padding = RoundEven(lineWidth(i.Font, "0") / 3.0);
        it = FFonts.emplace(xf, std::move(i)).first;
    }
    return it->second;
}

std::string TXLSAutoFit::textOf(int row, int column) const {
    return qm::xls::ValueToText(FRange.GetWorksheet().GetCellValue(row, column), true);
}

int TXLSAutoFit::lineWidth(const FontSpec& f, const std::string& text) { return FMeasurer.MeasureLine(f, text).Width; }

int TXLSAutoFit::wrappedHeight(const FontSpec& f, const std::string& text, int width) {
    return FMeasurer.MeasureWrapped(f, text, width).Height;
}

int TXLSAutoFit::cellWidth(int row, int column, int widest) {
    IXLSWorksheet& sheet = FRange.GetWorksheet();
    const TXLSCellRef* cell = sheet.Cells().FindCell(row, column);
    if (!cell) return -1;
    int available = 0;
    if (const XLSArea* m = sheet.Cells().Merges().Find(row, column)) {
        if (m->Row1 != row || m->Column1 != column || m->Column2 != column) return -1;
        for (int r = row; r <= m->Row2; ++r) available += PointsToPixels(sheet.Rows().GetRowHeight(r));
    } else {
        available = PointsToPixels(sheet.Rows().GetRowHeight(row));
    }
    const std::string text = textOf(row, column);
    if (text.empty()) return -1;
    const int xf = sheet.GetCellXF(row, column);
    const TXLSStyleXFs& xfs = sheet.GetWorkbook().XFs();
    const FontInfo& info = infoOf(xf);
    const FontSpec& f = info.Font;
    const qm::xls::TextExtent line = FMeasurer.MeasureLine(f, text);
    const int rotation = xfs.GetRotation(xf);
    int width = rotation == 90 || rotation == 180 ? line.Height : line.Width;
    if (rotation != 90 && rotation != 180 && xfs.GetWrapText(xf) && line.Width > widest && available > line.Height &&
        line.Height > 0 && available / line.Height > 1) {
        // The narrowest width at which the wrapped text still fits the available height.
        const int lo = widest > 10 ? widest - 10 : widest;
        int span = line.Width - lo;
        int trial = lo + span / 2;
        while (span > 3) {
            span /= 2;
            if (wrappedHeight(f, text, trial) > available) trial += span;
            else trial -= span;
        }
        width = trial + 3;
    }
    return width + info.Padding + 5;
}

int TXLSAutoFit::cellHeight(int row, int column) {
    IXLSWorksheet& sheet = FRange.GetWorksheet();
    const TXLSCellRef* cell = sheet.Cells().FindCell(row, column);
    if (!cell) return -1;
    int available = 0;
    if (const XLSArea* m = sheet.Cells().Merges().Find(row, column)) {
        if (m->Row1 != row || m->Column1 != column) return -1;
        for (int c = column; c <= m->Column2; ++c) available += CharsToPixels(sheet.Columns().GetColumnWidth(c));
    } else {
        available = CharsToPixels(sheet.Columns().GetColumnWidth(column));
    }
    const int xf = sheet.GetCellXF(row, column);
    const TXLSStyleXFs& xfs = sheet.GetWorkbook().XFs();
    const FontSpec f = infoOf(xf).Font;
    const std::string text = textOf(row, column);
    const int rotation = xfs.GetRotation(xf);
    if (rotation == 90 || rotation == 180) {
        if (text.empty()) return -1;
        return FMeasurer.MeasureLine(f, text).Width;
    }
    const bool wrap = xfs.GetWrapText(xf) && !text.empty();
    const int h = wrap ? wrappedHeight(f, text, available) : FMeasurer.MeasureLine(f, wrap ? text : "Wg").Height;
    if (h <= 0) return -1;
    const qm::xls::FontLineMetrics m = FMeasurer.Metrics(f);
    if (m.Height <= 0) return -1;
    const int lines = std::max(1, h / m.Height);
    const int lineHeight = m.Height + m.Descent - m.InternalLeading + 1;
    int height = lineHeight * lines;
    if (m.Height < 11) height += 1;
    if (lineHeight < 10) height += 2 * lines;
    return height;
}

void TXLSAutoFit::AutoFitColumns() {
    IXLSWorksheet& sheet = FRange.GetWorksheet();
    XLSArea used;
    if (!sheet.GetUsedArea(used)) return;
    const XLSArea& a = FRange.Area();
    const int r1 = std::max(a.Row1, used.Row1), r2 = std::min(a.Row2, used.Row2);
    const int c1 = std::max(a.Column1, used.Column1), c2 = std::min(a.Column2, used.Column2);
    if (r1 > r2 || c1 > c2) return;
    for (int c = c1; c <= c2; ++c) {
        int widest = -1;
        for (int r = r1; r <= r2; ++r) widest = std::max(widest, cellWidth(r, c, widest));
        if (widest > 0) sheet.Columns().SetWidth(c, PixelsToChars(widest));
    }
}

void TXLSAutoFit::AutoFitRows() {
    IXLSWorksheet& sheet = FRange.GetWorksheet();
    XLSArea used;
    if (!sheet.GetUsedArea(used)) return;
    const XLSArea& a = FRange.Area();
    const int r1 = std::max(a.Row1, used.Row1), r2 = std::min(a.Row2, used.Row2);
    const int c1 = std::max(a.Column1, used.Column1), c2 = std::min(a.Column2, used.Column2);
    if (r1 > r2 || c1 > c2) return;
    for (int r = r1; r <= r2; ++r) {
        int tallest = -1;
        for (int c = c1; c <= c2; ++c) tallest = std::max(tallest, cellHeight(r, c));
        if (tallest > 0) sheet.Rows().SetRowHeight(r, PixelsToPoints(tallest));
    }
}

namespace {

// The sum in pixels and the conversion it was made with; -1 without a measurer.
int WidthPixels(TXLSRange& range, double* points) {
    const std::shared_ptr<qm::xls::ITextMeasurer> m = qm::xls::GetTextMeasurer();
    if (!m) return -1;
    const TXLSAutoFit fit(range, *m);
    const XLSArea& a = range.Area();
    const TXLSColumnInfoList& cols = range.GetWorksheet().Columns();
    int sum = 0;
    for (int32_t c = a.Column1; c <= a.Column2; ++c)
        if (!cols.IsHidden(c)) sum += fit.CharsToPixels(cols.GetColumnWidth(c));
    if (points) *points = std::nearbyint(fit.PixelsToPoints(sum) * 100) / 100;
    return sum;
}

} // namespace

int TXLSRange::GetWidthPixels() { return WidthPixels(*this, nullptr); }

double TXLSRange::GetWidth() {
    double points = -1;
    return WidthPixels(*this, &points) < 0 ? -1 : points;
}
