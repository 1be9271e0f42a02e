// Column and row auto-fit: column widths and row heights from the size of the cells' display text,
// and the conversions between characters, points and screen pixels.
//
// Text is measured through ITextMeasurer, which the program implements on the GUI toolkit's font
// metrics (the library itself draws nothing); tests use a measurer with fixed metrics.
#pragma once

#include "spreadsheet/model/XLSRowCol.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class TXLSRange;
using IXLSRange = TXLSRange;

namespace qm::xls {

struct FontSpec {
    std::string Name; // as the cell format names it
    int Points = 10;  // rounded to whole points
    bool Bold = false;
};

struct TextExtent {
    int Width = 0, Height = 0; // pixels
};

struct FontLineMetrics {
    int Height = 0; // ascent + descent
    int Descent = 0;
    int InternalLeading = 0; // height minus the em size
};

class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    // Vertical resolution of the screen the sizes are meant for.
    virtual int LogPixelsY() = 0;
    virtual TextExtent MeasureLine(const FontSpec& font, std::string_view utf8) = 0;
    // Word-wrapped at width pixels.
    virtual TextExtent MeasureWrapped(const FontSpec& font, std::string_view utf8, int width) = 0;
    virtual FontLineMetrics Metrics(const FontSpec& font) = 0;
};

// The measurer the program installs at start-up (nullptr until then).
void SetTextMeasurer(std::shared_ptr<ITextMeasurer> measurer);
std::shared_ptr<ITextMeasurer> GetTextMeasurer();

// Fits the range's columns (or rows) with the installed measurer: 1, or -1 when none is installed.
int AutoFit(IXLSRange& range, bool columns);

} // namespace qm::xls

class TXLSAutoFit {
public:
    TXLSAutoFit(IXLSRange& range, qm::xls::ITextMeasurer& measurer);

    void AutoFitColumns();
    void AutoFitRows();

    int CharsToPixels(double width) const;
    double PixelsToChars(int pixels) const;
    double PixelsToPoints(int pixels) const;
    int PointsToPixels(double points) const;
    int DefaultCharWidth() const { return FCharWidth; }

private:
    qm::xls::FontSpec fontOf(int xf) const;
    std::string textOf(int row, int column) const;
    int cellWidth(int row, int column, int widest);
    int cellHeight(int row, int column);
    int lineWidth(const qm::xls::FontSpec& f, const std::string& text);
    int wrappedHeight(const qm::xls::FontSpec& f, const std::string& text, int width);

    // Per XF: its font, and the padding width (a third of "0") in that font.
    struct FontInfo {
        qm::xls::FontSpec Font;
        int Padding = 0;
    };
    const FontInfo& infoOf(int xf);
    std::unordered_map<int, FontInfo> FFonts;
    IXLSRange& FRange;
    qm::xls::ITextMeasurer& FMeasurer;
    int FCharWidth = qm::xls::kDefaultDigitWidth;
    int FDpi = 96;
};
