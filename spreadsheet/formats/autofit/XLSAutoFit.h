// Column and row auto-fit: column widths and row heights from the size of the cells' display text,
// and the conversions between characters, points and screen pixels.
//
// Text is measured through ITextMeasurer (spreadsheet/Spreadsheet.h), which the program implements
// on the GUI toolkit's font metrics (the library itself draws nothing); tests use a measurer with
// fixed metrics.
#pragma once

#include "spreadsheet/Spreadsheet.h"
#include "spreadsheet/model/XLSRowCol.h"

#include <string>
#include <unordered_map>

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
