#pragma once
// The print engine: draws one form's values onto a canvas (a printer page, a PDF, the preview)
// at the positions of the current template's field rows, in 0.1 mm, with auto-shrink, wrapping,
// two-field splits, one character per pre-printed box, dates and amounts in their layouts, and
// the cheque's crossing lines.
//
// Every function takes ToPrinter: true while printing (the canvas's physical offsets are
// subtracted from every position), false for the preview. Rows are 1-based indexes into the
// current template's field rows (TemplateModel::FindFieldRow); a row outside the table gives
// the defaults (position 0, size 10, font "黑体", auto-shrink on).
#include "print/Canvas.h"

#include <QString>

class TemplateModel;

// The template the field printers read (the template editor's model). Not owned; nullptr means
// an empty table with default print settings.
void SetPrintTemplate(const TemplateModel* model);
const TemplateModel* PrintTemplate();

// ---- field lookup --------------------------------------------------------------------------

// Key "Left", "Top", "Split", "Width" (any case) -> 距左端, 距上端, 间距, 宽度 as an integer;
// 0 for an unknown key, a row outside the table or a cell that is no number; kept within
// ±1,000,000 (100 m) so that a damaged template cannot overflow the position arithmetic.
int GetTemplateFieldValue(const QString& Key, int Row);
// 字号; 10 when the row is missing, 0 when the cell is no number.
int GetTemplateFieldFontSize(int Row);
// 字体 when the canvas can draw that face, else "黑体".
QString GetTemplateFieldFontName(qm::Canvas& Canvas, int Row);
// False only when 自动缩小 is exactly "否".
bool GetTemplateFieldAutoShrink(int Row);

// ---- device --------------------------------------------------------------------------------

int GetPhysicalOffsetX(qm::Canvas& Canvas);
int GetPhysicalOffsetY(qm::Canvas& Canvas);
int GetDpiX(qm::Canvas& Canvas, bool ToPrinter);
int GetDpiY(qm::Canvas& Canvas, bool ToPrinter);
// round(dpi * value / 254), halves to even.
int TenthMMToPixelsX(qm::Canvas& Canvas, int Value, bool ToPrinter);
int TenthMMToPixelsY(qm::Canvas& Canvas, int Value, bool ToPrinter);
// round(round(pixels * 100 / dpiX * 254) / 100), halves to even.
int PixelsToTenthMM(qm::Canvas& Canvas, int Pixels, bool ToPrinter);

// The smallest size auto-shrink may use: MinFontSize, at least 1.
int EffectiveMinFontSize();

// ---- drawing primitives (positions and widths in 0.1 mm) ----------------------------------

void DrawFieldText(qm::Canvas& Canvas, bool ToPrinter, const QString& Text, int Left, int Top, int OffsetX, int OffsetY,
                   int FontSize, const QString& FontName);
bool TextFitsWidth(qm::Canvas& Canvas, bool ToPrinter, const QString& Text, int Width, int FontSize,
                   const QString& FontName);
// The largest size from FontSize down to MinFontSize at which Text fits Width; 0 when none does
// (or FontSize is below MinFontSize).
int FitFontSize(qm::Canvas& Canvas, bool ToPrinter, const QString& Text, int Width, int FontSize,
                const QString& FontName);
// Number of leading characters whose prefix fits Width.
int FittingPrefixLength(qm::Canvas& Canvas, bool ToPrinter, const QString& Text, int Width, int FontSize,
                        const QString& FontName);
// Word-wrapped into a rectangle of Width and five lines' height.
void DrawWrappedText(qm::Canvas& Canvas, bool ToPrinter, const QString& Text, int Left, int Top, int OffsetX,
                     int OffsetY, int Width, int FontSize, const QString& FontName);
// One line clipped to Width.
void DrawClippedText(qm::Canvas& Canvas, bool ToPrinter, const QString& Text, int Left, int Top, int OffsetX,
                     int OffsetY, int Width, int FontSize, const QString& FontName);
// Fits (or Width <= 0: no limit) -> drawn; else wrapped (auto-shrink off) or shrunk, wrapped at
// MinFontSize when nothing fits.
void DrawTextInWidth(qm::Canvas& Canvas, bool ToPrinter, const QString& Text, bool AutoShrink, const QString& FontName,
                     int FontSize, int Width, int Left, int Top, int OffsetX, int OffsetY);
// As DrawTextInWidth, clipped to one line where that one wraps.
void DrawTextInWidthClipped(qm::Canvas& Canvas, bool ToPrinter, const QString& Text, bool AutoShrink,
                            const QString& FontName, int FontSize, int Width, int Left, int Top, int OffsetX,
                            int OffsetY);

// The values of one field row, as the drawing functions take them.
struct FieldPlace {
    int Left = 0, Top = 0, Width = 0, Spacing = 0, FontSize = 10;
    QString FontName = QStringLiteral("黑体");
    bool AutoShrink = true;
};
FieldPlace GetTemplateFieldPlace(qm::Canvas& Canvas, int Row);

// What fits the first field goes there, the rest into the continuation field (Mode 0 wrapped
// or shrunk there, Mode 2 clipped), with AutoShrink for the continuation.
void DrawTextTwoRows(qm::Canvas& Canvas, bool ToPrinter, const QString& Text, int Mode, const FieldPlace& First,
                     const FieldPlace& Continuation, bool AutoShrink, int OffsetX, int OffsetY);
// Spacing < 1: DrawTextInWidth; else one character per box, Spacing apart.
void DrawSpacedText(qm::Canvas& Canvas, bool ToPrinter, const QString& Text, bool AutoShrink, const QString& FontName,
                    int FontSize, int Width, int Spacing, int Left, int Top, int OffsetX, int OffsetY);
// Year, month and day of "yyyy-mm-dd" (in capital words when InWords), Spacing apart, the day
// lined up as if the month always had two digits or three capital characters.
void DrawDateParts(qm::Canvas& Canvas, bool ToPrinter, const QString& DateText, bool InWords, bool ZeroStyle,
                   const QString& FontName, int FontSize, int Spacing, int Left, int Top, int OffsetX, int OffsetY);
// The same positions; only the chosen parts are drawn.
void DrawDatePartsSelected(qm::Canvas& Canvas, bool ToPrinter, const QString& DateText, bool InWords, bool ZeroStyle,
                           const QString& FontName, int FontSize, int Spacing, int Left, int Top, int OffsetX,
                           int OffsetY, bool PrintYear, bool PrintMonth, bool PrintDay);
// The last character at the field position (the rightmost box), the others leftward one
// Spacing each.
void DrawTextInBoxesFromRight(qm::Canvas& Canvas, bool ToPrinter, const QString& Text, const QString& FontName,
                              int FontSize, int Spacing, int Left, int Top, int OffsetX, int OffsetY);
// The amount's digits in boxes from the right (the fen digit at the field position) with the
// currency symbol in the boxes before them; without spacing the symbol and the amount in a line.
void DrawAmountDigitsInBoxes(qm::Canvas& Canvas, bool ToPrinter, const QString& AmountText, const QString& Symbol,
                             const QString& FontName, int FontSize, int Spacing, int Left, int Top, int OffsetX,
                             int OffsetY);
// A line of pen width 2 in black; the previous pen width is kept.
void DrawLineTenthMM(qm::Canvas& Canvas, bool ToPrinter, int X1, int Y1, int X2, int Y2, int OffsetX, int OffsetY);
// Two parallel 45° lines rising to the right, Spacing apart, in a square of Width.
void DrawParallelLines(qm::Canvas& Canvas, bool ToPrinter, int Left, int Top, int Width, int Spacing, int OffsetX,
                       int OffsetY);

// "," and "." removed, then leading "0"s ("0.50" -> "50").
QString AmountDigitsOnly(const QString& Text);
// "※" and the capital digits of the amount in cents without its last K digits; empty when the
// amount is not above 0.
QString AmountCapitalDigits(const QString& AmountText, int K);

// ---- field printers ------------------------------------------------------------------------

void PrintTextField(qm::Canvas& Canvas, bool ToPrinter, const QString& Text, int Row);
void PrintTextFieldInWidth(qm::Canvas& Canvas, bool ToPrinter, const QString& Text, int Row);
void PrintTextFieldWithOverflow(qm::Canvas& Canvas, bool ToPrinter, const QString& Text, int FirstRow,
                                int ContinuationRow);
void PrintDateField(qm::Canvas& Canvas, bool ToPrinter, const QString& DateText, int Row, bool InWords, bool PartsMode,
                    bool PrintYear = true, bool PrintMonth = true, bool PrintDay = true);
void PrintAmountFigures(qm::Canvas& Canvas, bool ToPrinter, const QString& AmountText, int Row, bool WithSymbol);
// Returns false when the amount in words was refused (too large to say); nothing is drawn then.
bool PrintAmountField(qm::Canvas& Canvas, bool ToPrinter, const QString& AmountText, int Row, bool AsWords);
void PrintCrossLines(qm::Canvas& Canvas, bool ToPrinter, int Row);
