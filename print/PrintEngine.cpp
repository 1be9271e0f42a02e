/*
 * Draws a template's fields onto a Canvas for printing or preview. SetPrintTemplate registers the
 * template, and only its pointer is kept, in a file-level global. Each Print* field printer looks
 * up its row by 1-based number and reads position, width, spacing, font and auto-shrink through
 * the GetTemplateField* functions. It adds the template's overall offset and hands off to the
 * Draw* primitives. Those convert tenth-millimetre positions to device pixels, fit text by
 * shrinking, wrapping or clipping, and place spaced, boxed or date texts by reading the canvas pen
 * position after each TextOut.
 */
#include "print/PrintEngine.h"

#include "print/ShareU.h"
#include "print/TemplateModel.h"
#include "print/Words.h"

#include <QStringList>
#include <algorithm>
#include <climits>
#include <cmath>

using qm::Canvas;

namespace {

// The template is not owned here, so it must stay alive while anything here draws; with none
// registered, every lookup gives its fallback.
const TemplateModel* g_template = nullptr;

const QString kDefaultFont = QStringLiteral("黑体");

// Round to nearest, halves to even (the processor's default rounding), clamped to int.
int RoundEven(double v) {
    if (!std::isfinite(v)) return 0;
    // nearbyint under the default rounding mode rounds halves to even: 2.5 gives 2 and 3.5 gives
    // 4. NaN and infinities give 0.
    const double r = std::nearbyint(v);
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

// Lengths of a damaged template (0.1 mm) are kept within 100 m, so that sums of positions,
// offsets and spacings never overflow.
constexpr int kMaxLength = 1000000;

// Callers widen to long long first, so a converted position minus a physical offset, or a spacing
// product, cannot overflow before clamping.
int Saturate(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }
int ClampLength(int v) { return std::clamp(v, -kMaxLength, kMaxLength); }

// Sizes of a damaged template are kept in a range that can be drawn and shrunk in reasonable time.
constexpr int kMaxFontSize = 1000;

// A font size is never below 1: an unreadable or zero size becomes the smallest shrink size.
void SetCanvasFont(Canvas& c, const QString& name, int size) {
    c.SetFontName(name);
    // A size above kMaxFontSize is capped at it.
    c.SetFontSize(size >= 1 ? std::min(size, kMaxFontSize) : EffectiveMinFontSize());
}

// The characters of a text, a surrogate pair counting once.
QStringList Chars(const QString& text) {
    QStringList r;
    for (int i = 0; i < text.size(); ++i) {
        // A high surrogate with no low surrogate after it is kept as a character of its own.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            r << text.mid(i, 2);
            ++i;
        } else {
            r << QString(text[i]);
        }
    }
    return r;
}

// Single- or double-byte in the Chinese code page: every non-ASCII character but "€" takes two
// bytes or more there.
bool IsDoubleByte(const QString& ch) {
    if (ch.isEmpty()) return false;
    const char16_t u = ch[0].unicode();
    return u > 0x7F && u != 0x20AC;
}

int DeviceX(Canvas& c, bool toPrinter, int tenthMM) {
    // On a printer the canvas's physical offset is subtracted from the converted position; the
    // preview subtracts nothing.
    return Saturate(static_cast<long long>(TenthMMToPixelsX(c, tenthMM, toPrinter)) -
                    (toPrinter ? GetPhysicalOffsetX(c) : 0));
}
int DeviceY(Canvas& c, bool toPrinter, int tenthMM) {
    return Saturate(static_cast<long long>(TenthMMToPixelsY(c, tenthMM, toPrinter)) -
                    (toPrinter ? GetPhysicalOffsetY(c) : 0));
}

double AmountValue(const QString& text) {
    // Gives 0 when the commas are not grouping commas, when the text is not a number, or when the
    // number is not finite; callers test for > 0, so such texts print nothing.
    if (!AmountCommasAreGrouping(text)) return 0.0;
    bool ok = false;
    const double v = StripCommas(text).trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// Clamped like every other length, so adding the offset to a clamped position stays within int.
int OverallOffsetX() { return g_template ? ClampLength(g_template->Print.OffsetX) : 0; }
int OverallOffsetY() { return g_template ? ClampLength(g_template->Print.OffsetY) : 0; }

// The symbol font for boxed amounts: "￥" takes the first installed face of a list.
QString BoxSymbolFont(Canvas& c, const QString& symbol, const QString& rowFont) {
    if (symbol == QStringLiteral("€")) return QStringLiteral("新宋体");
    if (symbol == QStringLiteral("￥")) {
        for (const char* f : {"华文细黑", "微软雅黑", "PMingLiU"})
            if (c.FontAvailable(QString::fromUtf8(f))) return QString::fromUtf8(f);
    }
    return rowFont;
}

// The padding that lines the day up as if the month had two digits or three capital characters.
int DayPadding(Canvas& c, bool inWords, const QString& month) {
    // The month is counted in characters. Example: month 8 in figures pads by the width of "1"; a
    // month of one character in words pads by the width of two "日".
    const int n = static_cast<int>(Chars(month).size());
    if (!inWords) return n == 1 ? c.TextWidth(QStringLiteral("1")) : 0;
    if (n == 1) return c.TextWidth(QStringLiteral("日日"));
    if (n == 2) return c.TextWidth(QStringLiteral("日"));
    return 0;
}

// Year, month and day texts; false when a date in words has no words (nothing to draw).
bool DateParts(const QString& dateText, bool inWords, bool zeroStyle, QString parts[3]) {
    // Example: "2010-8-3" in figures gives 2010, 8 and 3. A text with fewer dashes leaves the
    // later parts empty, and extra fields beyond the third are ignored.
    if (dateText.isEmpty()) return false;
    QString t = dateText;
    if (inWords) {
        t = DateToChineseWords(dateText, zeroStyle, false);
        if (t.isEmpty()) return false;
    }
    const QStringList f = t.split(QLatin1Char('-'));
    for (int i = 0; i < 3; ++i) parts[i] = i < f.size() ? f[i] : QString();
    return true;
}

} // namespace

void SetPrintTemplate(const TemplateModel* model) { g_template = model; }
const TemplateModel* PrintTemplate() { return g_template; }

// ---- field lookup ----------------------------------------------------------------------------

namespace {
const TTemplateFieldRow* FieldRow(int row) {
    if (!g_template || row < 1 || row > g_template->RowCount()) return nullptr;
    return &g_template->Rows[static_cast<size_t>(row - 1)];
}
} // namespace

int GetTemplateFieldValue(const QString& Key, int Row) {
    // The key is matched case-insensitively, and "Split" reads the spacing column. An unknown key,
    // a missing row or an unreadable number gives 0; other values are kept within ±1000000.
    int col = -1;
    if (Key.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0) col = fcLeft;
    else if (Key.compare(QLatin1String("Top"), Qt::CaseInsensitive) == 0) col = fcTop;
    else if (Key.compare(QLatin1String("Split"), Qt::CaseInsensitive) == 0) col = fcSpacing;
    else if (Key.compare(QLatin1String("Width"), Qt::CaseInsensitive) == 0) col = fcWidth;
    const TTemplateFieldRow* r = FieldRow(Row);
    if (col < 0 || !r) return 0;
    bool ok = false;
    const int v = r->Int(col, &ok);
    return ok ? ClampLength(v) : 0;
}

int GetTemplateFieldFontSize(int Row) {
    const TTemplateFieldRow* r = FieldRow(Row);
    // A missing row gives 10, and a row with an unreadable size gives 0; SetCanvasFont later turns
    // that 0 into the smallest shrink size.
    if (!r) return 10;
    bool ok = false;
    const int v = r->Int(fcFontSize, &ok);
    return ok ? v : 0;
}

QString GetTemplateFieldFontName(Canvas& Canvas, int Row) {
    const TTemplateFieldRow* r = FieldRow(Row);
    if (!r) return kDefaultFont;
    const QString name = (*r)[fcFontName];
    return !name.isEmpty() && Canvas.FontAvailable(name) ? name : kDefaultFont;
}

bool GetTemplateFieldAutoShrink(int Row) {
    const TTemplateFieldRow* r = FieldRow(Row);
    // Auto-shrink is on for a missing row and for every value except "否".
    return !r || (*r)[fcAutoShrink] != QStringLiteral("否");
}

FieldPlace GetTemplateFieldPlace(Canvas& Canvas, int Row) {
    FieldPlace p;
    p.Left = GetTemplateFieldValue(QStringLiteral("Left"), Row);
    p.Top = GetTemplateFieldValue(QStringLiteral("Top"), Row);
    p.Width = GetTemplateFieldValue(QStringLiteral("Width"), Row);
    p.Spacing = GetTemplateFieldValue(QStringLiteral("Split"), Row);
    p.FontSize = GetTemplateFieldFontSize(Row);
    p.FontName = GetTemplateFieldFontName(Canvas, Row);
    p.AutoShrink = GetTemplateFieldAutoShrink(Row);
    return p;
}

// ---- device ------------------------------------------------------------------------------------

int GetPhysicalOffsetX(Canvas& Canvas) { return Canvas.PhysicalOffsetX(); }
int GetPhysicalOffsetY(Canvas& Canvas) { return Canvas.PhysicalOffsetY(); }
// The ToPrinter flag is ignored; the canvas's own resolution serves both printer and preview.
int GetDpiX(Canvas& Canvas, bool) { return Canvas.DpiX(); }
int GetDpiY(Canvas& Canvas, bool) { return Canvas.DpiY(); }

int TenthMMToPixelsX(Canvas& Canvas, int Value, bool ToPrinter) {
    // There are 254 tenths of a millimetre to the inch. At 600 dpi, 100 (10 mm) is 60000 / 254 =
    // 236.2, rounded to 236.
    const long long product = static_cast<long long>(GetDpiX(Canvas, ToPrinter)) * Value;
    return RoundEven(static_cast<double>(product) / 254.0);
}

int TenthMMToPixelsY(Canvas& Canvas, int Value, bool ToPrinter) {
    const long long product = static_cast<long long>(GetDpiY(Canvas, ToPrinter)) * Value;
    return RoundEven(static_cast<double>(product) / 254.0);
}

int PixelsToTenthMM(Canvas& Canvas, int Pixels, bool ToPrinter) {
    const int dpi = GetDpiX(Canvas, ToPrinter);
    if (dpi <= 0) return 0;
    // The value is converted to hundredths first and rounded, then to tenths and rounded again.
    // Example at 300 dpi: 118 pixels gives 118 × 100 / 300 × 254 = 9990.7, rounded to 9991, then
    // 99.91, rounded to 100. Only the x resolution is used.
    const double inner = static_cast<double>(Pixels) * 100.0 / dpi * 254.0;
    return RoundEven(static_cast<double>(RoundEven(inner)) / 100.0);
}

// A MinFontSize of 0 or below still gives 1, so the shrink loops and SetCanvasFont always get at
// least 1.
int EffectiveMinFontSize() { return std::max(1, MinFontSize); }

// ---- primitives --------------------------------------------------------------------------------

void DrawFieldText(Canvas& Canvas, bool ToPrinter, const QString& Text, int Left, int Top, int OffsetX, int OffsetY,
                   int FontSize, const QString& FontName) {
    if (Text.isEmpty()) return;
    SetCanvasFont(Canvas, FontName, FontSize);
    Canvas.TextOut(DeviceX(Canvas, ToPrinter, Left + OffsetX), DeviceY(Canvas, ToPrinter, Top + OffsetY), Text);
}

bool TextFitsWidth(Canvas& Canvas, bool ToPrinter, const QString& Text, int Width, int FontSize,
                   const QString& FontName) {
    SetCanvasFont(Canvas, FontName, FontSize);
    return Canvas.TextWidth(Text) <= TenthMMToPixelsX(Canvas, Width, ToPrinter);
}

int FitFontSize(Canvas& Canvas, bool ToPrinter, const QString& Text, int Width, int FontSize, const QString& FontName) {
    const int minSize = EffectiveMinFontSize();
    SetCanvasFont(Canvas, FontName, FontSize);
    // The font is set before this test, so a 0 return here leaves the canvas on FontSize.
    // Otherwise the canvas ends on the size returned, or on the minimum when nothing fits.
    // Example: size 12 with minimum 6 tries 12, 11, … 6.
    if (minSize > FontSize) return 0;
    const int limit = TenthMMToPixelsX(Canvas, Width, ToPrinter);
    for (int size = std::min(FontSize, kMaxFontSize); size >= minSize; --size) {
        Canvas.SetFontSize(size);
        if (Canvas.TextWidth(Text) <= limit) return size;
    }
    Canvas.SetFontSize(minSize); // never below the smallest size
    return 0;
}

int FittingPrefixLength(Canvas& Canvas, bool ToPrinter, const QString& Text, int Width, int FontSize,
                        const QString& FontName) {
    SetCanvasFont(Canvas, FontName, FontSize);
    const int limit = TenthMMToPixelsX(Canvas, Width, ToPrinter);
    const QStringList chars = Chars(Text);
    QString prefix;
    // The prefix grows one character at a time and the loop stops at the first character that
    // overflows; the result is 0 when even the first character is too wide.
    for (int n = 1; n <= chars.size(); ++n) {
        prefix += chars[n - 1];
        if (Canvas.TextWidth(prefix) > limit) return n - 1;
    }
    return static_cast<int>(chars.size());
}

void DrawWrappedText(Canvas& Canvas, bool ToPrinter, const QString& Text, int Left, int Top, int OffsetX, int OffsetY,
                     int Width, int FontSize, const QString& FontName) {
    if (Text.isEmpty()) return;
    SetCanvasFont(Canvas, FontName, FontSize);
    const int x = DeviceX(Canvas, ToPrinter, Left + OffsetX);
    const int y = DeviceY(Canvas, ToPrinter, Top + OffsetY);
    const QRect r(x, y, TenthMMToPixelsX(Canvas, Width, ToPrinter), 5 * Canvas.TextHeight(Text));
    Canvas.DrawTextWordBreak(r, Text);
}

void DrawClippedText(Canvas& Canvas, bool ToPrinter, const QString& Text, int Left, int Top, int OffsetX, int OffsetY,
                     int Width, int FontSize, const QString& FontName) {
    if (Text.isEmpty()) return;
    SetCanvasFont(Canvas, FontName, FontSize);
    const int x = DeviceX(Canvas, ToPrinter, Left + OffsetX);
    const int y = DeviceY(Canvas, ToPrinter, Top + OffsetY);
    const QRect r(x, y, TenthMMToPixelsX(Canvas, Width, ToPrinter), Canvas.TextHeight(Text));
    Canvas.TextRect(r, x, y, Text);
}

namespace {
void DrawInWidth(Canvas& c, bool toPrinter, const QString& text, bool autoShrink, const QString& font, int size,
                 int width, int left, int top, int offX, int offY, bool clipped) {
    if (text.isEmpty()) return;
    // The fallback either clips to one line or wraps within a rectangle five lines tall, at the
    // size it is given.
    auto fallBack = [&](int s) {
        if (clipped) DrawClippedText(c, toPrinter, text, left, top, offX, offY, width, s, font);
        else DrawWrappedText(c, toPrinter, text, left, top, offX, offY, width, s, font);
    };
    // A row without a width sets no limit: a 0-wide rectangle would clip the text to nothing.
    if (width <= 0 || TextFitsWidth(c, toPrinter, text, width, size, font)) {
        DrawFieldText(c, toPrinter, text, left, top, offX, offY, size, font);
    } else if (!autoShrink) {
        fallBack(size);
    } else {
        // A result of 0 from FitFontSize means nothing fits even at the minimum; the fallback then
        // draws at the minimum size.
        const int s = FitFontSize(c, toPrinter, text, width, size, font);
        if (s >= 1) DrawFieldText(c, toPrinter, text, left, top, offX, offY, s, font);
        else fallBack(EffectiveMinFontSize());
    }
}
} // namespace

void DrawTextInWidth(Canvas& Canvas, bool ToPrinter, const QString& Text, bool AutoShrink, const QString& FontName,
                     int FontSize, int Width, int Left, int Top, int OffsetX, int OffsetY) {
    DrawInWidth(Canvas, ToPrinter, Text, AutoShrink, FontName, FontSize, Width, Left, Top, OffsetX, OffsetY, false);
}

void DrawTextInWidthClipped(Canvas& Canvas, bool ToPrinter, const QString& Text, bool AutoShrink,
                            const QString& FontName, int FontSize, int Width, int Left, int Top, int OffsetX,
                            int OffsetY) {
    DrawInWidth(Canvas, ToPrinter, Text, AutoShrink, FontName, FontSize, Width, Left, Top, OffsetX, OffsetY, true);
}

void DrawTextTwoRows(Canvas& Canvas, bool ToPrinter, const QString& Text, int Mode, const FieldPlace& First,
                     const FieldPlace& Continuation, bool AutoShrink, int OffsetX, int OffsetY) {
    // The text is trimmed before measuring, so text made only of spaces draws nothing.
    const QString text = Text.trimmed();
    if (text.isEmpty()) return;
    if (TextFitsWidth(Canvas, ToPrinter, text, First.Width, First.FontSize, First.FontName)) {
        DrawFieldText(Canvas, ToPrinter, text, First.Left, First.Top, OffsetX, OffsetY, First.FontSize, First.FontName);
        return;
    }
    if (First.AutoShrink) {
        const int s = FitFontSize(Canvas, ToPrinter, text, First.Width, First.FontSize, First.FontName);
        if (s >= 1) {
            DrawFieldText(Canvas, ToPrinter, text, First.Left, First.Top, OffsetX, OffsetY, s, First.FontName);
            return;
        }
    }
    // With auto-shrink the head is cut at the smallest size, so as much as possible stays on the
    // first row; without it, the head is cut at the row's own size. Example: if 10 of 14
    // characters fit, characters 1–10 go on the first row and 11–14 on the continuation row.
    const int size = First.AutoShrink ? EffectiveMinFontSize() : First.FontSize;
    const int n = FittingPrefixLength(Canvas, ToPrinter, text, First.Width, size, First.FontName);
    const QStringList chars = Chars(text);
    const QString head = chars.mid(0, n).join(QString());
    const QString rest = chars.mid(n).join(QString());
    DrawFieldText(Canvas, ToPrinter, head, First.Left, First.Top, OffsetX, OffsetY, size, First.FontName);
    const FieldPlace& c = Continuation;
    // Mode 2 clips the rest to one line of the continuation row; any other mode lets it wrap or
    // shrink there. The continuation follows the AutoShrink argument, not its own row's setting.
    if (Mode == 2)
        DrawTextInWidthClipped(Canvas, ToPrinter, rest, AutoShrink, c.FontName, c.FontSize, c.Width, c.Left, c.Top,
                               OffsetX, OffsetY);
    else
        DrawTextInWidth(Canvas, ToPrinter, rest, AutoShrink, c.FontName, c.FontSize, c.Width, c.Left, c.Top, OffsetX,
                        OffsetY);
}

void DrawSpacedText(Canvas& Canvas, bool ToPrinter, const QString& Text, bool AutoShrink, const QString& FontName,
                    int FontSize, int Width, int Spacing, int Left, int Top, int OffsetX, int OffsetY) {
    // A spacing below 1 draws the text as one piece within the row's width.
    if (Spacing < 1) {
        DrawTextInWidth(Canvas, ToPrinter, Text, AutoShrink, FontName, FontSize, Width, Left, Top, OffsetX, OffsetY);
        return;
    }
    const QStringList chars = Chars(Text);
    if (chars.isEmpty()) return;
    DrawFieldText(Canvas, ToPrinter, chars[0], Left, Top, OffsetX, OffsetY, FontSize, FontName);
    // The pen after the first character, less that character's width, is where the first character
    // started. Taken back to tenths of a mm, it gives the origin (physical offset already
    // subtracted) from which each further character k stands (k − 1) × Spacing to the right.
    // Example with Spacing 50: the second character goes at L + 50 and the third at L + 100. Here
    // no character is shrunk or wrapped, and Width plays no part.
    const int L = PixelsToTenthMM(Canvas, Canvas.PenPos().x() - Canvas.TextWidth(chars[0]), ToPrinter);
    for (int k = 2; k <= chars.size(); ++k)
        Canvas.TextOut(TenthMMToPixelsX(Canvas, Saturate(L + static_cast<long long>(k - 1) * Spacing), ToPrinter),
                       Canvas.PenPos().y(), chars[k - 1]);
}

void DrawDateParts(Canvas& Canvas, bool ToPrinter, const QString& DateText, bool InWords, bool ZeroStyle,
                   const QString& FontName, int FontSize, int Spacing, int Left, int Top, int OffsetX, int OffsetY) {
    QString p[3];
    if (!DateParts(DateText, InWords, ZeroStyle, p)) return;
    SetCanvasFont(Canvas, FontName, FontSize);
    // The year through TextOut at the field position, so that the pen is there even for an empty year.
    Canvas.TextOut(DeviceX(Canvas, ToPrinter, Left + OffsetX), DeviceY(Canvas, ToPrinter, Top + OffsetY), p[0]);
    // Each later part starts one gap after the pen position where the previous part ended, and the
    // day also moves right by the DayPadding. Example for "2010-8-3" in figures: 8 starts one gap
    // after 2010, and 3 starts one gap plus the width of "1" after 8.
    const int gap = TenthMMToPixelsX(Canvas, Spacing, ToPrinter);
    Canvas.TextOut(Canvas.PenPos().x() + gap, Canvas.PenPos().y(), p[1]);
    const int pad = DayPadding(Canvas, InWords, p[1]);
    Canvas.TextOut(Canvas.PenPos().x() + gap + pad, Canvas.PenPos().y(), p[2]);
}

void DrawDatePartsSelected(Canvas& Canvas, bool ToPrinter, const QString& DateText, bool InWords, bool ZeroStyle,
                           const QString& FontName, int FontSize, int Spacing, int Left, int Top, int OffsetX,
                           int OffsetY, bool PrintYear, bool PrintMonth, bool PrintDay) {
    QString p[3];
    if (!DateParts(DateText, InWords, ZeroStyle, p)) return;
    SetCanvasFont(Canvas, FontName, FontSize);
    const int gap = TenthMMToPixelsX(Canvas, Spacing, ToPrinter);
    const int x0 = DeviceX(Canvas, ToPrinter, Left + OffsetX);
    const int y = DeviceY(Canvas, ToPrinter, Top + OffsetY);
    // Positions are computed from every part's width, printed or not, so a part left out keeps its
    // place and the other parts do not move.
    const int x1 = x0 + Canvas.TextWidth(p[0]) + gap;
    const int x2 = x1 + Canvas.TextWidth(p[1]) + gap + DayPadding(Canvas, InWords, p[1]);
    if (PrintYear) Canvas.TextOut(x0, y, p[0]);
    if (PrintMonth) Canvas.TextOut(x1, y, p[1]);
    if (PrintDay) Canvas.TextOut(x2, y, p[2]);
}

void DrawTextInBoxesFromRight(Canvas& Canvas, bool ToPrinter, const QString& Text, const QString& FontName,
                              int FontSize, int Spacing, int Left, int Top, int OffsetX, int OffsetY) {
    const QStringList chars = Chars(Text);
    const int n = static_cast<int>(chars.size());
    if (n == 0) return;
    // The last character goes at Left, which makes Left the rightmost box; each earlier character
    // k stands (n − k) × Spacing to its left. Example "1234" with Spacing 50: 4 at L, 3 at L − 50,
    // 2 at L − 100, 1 at L − 150.
    DrawFieldText(Canvas, ToPrinter, chars[n - 1], Left, Top, OffsetX, OffsetY, FontSize, FontName);
    const int L = PixelsToTenthMM(Canvas, Canvas.PenPos().x() - Canvas.TextWidth(chars[n - 1]), ToPrinter);
    for (int k = n - 1; k >= 1; --k)
        Canvas.TextOut(TenthMMToPixelsX(Canvas, Saturate(L - static_cast<long long>(n - k) * Spacing), ToPrinter),
                       Canvas.PenPos().y(), chars[k - 1]);
}

void DrawAmountDigitsInBoxes(Canvas& Canvas, bool ToPrinter, const QString& AmountText, const QString& Symbol,
                             const QString& FontName, int FontSize, int Spacing, int Left, int Top, int OffsetX,
                             int OffsetY) {
    if (Spacing > 0) {
        // Commas, the point and leading zeros are removed, so each remaining digit takes one box,
        // with the last digit in the rightmost box.
        const QString digits = AmountDigitsOnly(AmountText);
        if (digits.isEmpty()) return;
        DrawTextInBoxesFromRight(Canvas, ToPrinter, digits, FontName, FontSize, Spacing, Left, Top, OffsetX, OffsetY);
        if (Symbol.isEmpty()) return;
        // w starts as a digit's width in the row font. The pen stands just right of the leftmost
        // digit, so pen − w is that digit's left edge, and each symbol character goes one box (B)
        // further left.
        int w = Canvas.TextWidth(QStringLiteral("9"));
        Canvas.SetFontName(BoxSymbolFont(Canvas, Symbol, FontName));
        const int w8 = Canvas.TextWidth(QStringLiteral("8"));
        const int B = TenthMMToPixelsX(Canvas, Spacing, ToPrinter);
        // half is half of the box's free room around an "8" in the symbol font. A double-byte
        // character whose right neighbour is a digit or single-byte moves a further half left. A
        // single-byte character whose right neighbour is double-byte moves half back to the right.
        const int half = RoundEven((B - w8) / 2.0);
        const QStringList sym = Chars(Symbol);
        bool rightDouble = false; // a digit stands right of the symbol's last character
        for (int i = static_cast<int>(sym.size()) - 1; i >= 0; --i) {
            const bool dbl = IsDoubleByte(sym[i]);
            const int A = dbl && !rightDouble ? half : (!dbl && rightDouble ? -half : 0);
            Canvas.TextOut(Canvas.PenPos().x() - w - A - B, Canvas.PenPos().y(), sym[i]);
            w = Canvas.TextWidth(sym[i]);
            rightDouble = dbl;
        }
        return;
    }
    // With no spacing, the symbol (in its symbol font) and the amount follow one another from the
    // field position at the row's size, without being fitted to the width.
    if (!Symbol.isEmpty()) {
        DrawFieldText(Canvas, ToPrinter, Symbol, Left, Top, OffsetX, OffsetY, FontSize,
                      BoxSymbolFont(Canvas, Symbol, FontName));
        Canvas.SetFontName(FontName);
        Canvas.TextOut(Canvas.PenPos().x(), Canvas.PenPos().y(), AmountText);
    } else {
        DrawFieldText(Canvas, ToPrinter, AmountText, Left, Top, OffsetX, OffsetY, FontSize, FontName);
    }
}

void DrawLineTenthMM(Canvas& Canvas, bool ToPrinter, int X1, int Y1, int X2, int Y2, int OffsetX, int OffsetY) {
    const int oldWidth = Canvas.PenWidth();
    // The pen is set to width 2 and black; only the width is restored afterwards.
    Canvas.SetPenWidth(2);
    Canvas.SetPenColor(0x000000);
    Canvas.MoveTo(DeviceX(Canvas, ToPrinter, X1 + OffsetX), DeviceY(Canvas, ToPrinter, Y1 + OffsetY));
    Canvas.LineTo(DeviceX(Canvas, ToPrinter, X2 + OffsetX), DeviceY(Canvas, ToPrinter, Y2 + OffsetY));
    Canvas.SetPenWidth(oldWidth);
}

void DrawParallelLines(Canvas& Canvas, bool ToPrinter, int Left, int Top, int Width, int Spacing, int OffsetX,
                       int OffsetY) {
    // Draws two parallel diagonals from the lower left to the upper right of a square Width on a
    // side, the second one Spacing in from the first. Example with Left 100, Top 200, Width 300
    // and Spacing 20: (100,500)–(400,200) and (100,480)–(380,200).
    DrawLineTenthMM(Canvas, ToPrinter, Left, Top + Width, Left + Width, Top, OffsetX, OffsetY);
    DrawLineTenthMM(Canvas, ToPrinter, Left, Top + Width - Spacing, Left + Width - Spacing, Top, OffsetX, OffsetY);
}

QString AmountDigitsOnly(const QString& Text) {
    // Example: "1,234.50" gives 123450 and "0.05" gives 5; a text made only of zeros gives an
    // empty string.
    QString d = Text;
    d.remove(QLatin1Char(','));
    d.remove(QLatin1Char('.'));
    int i = 0;
    while (i < d.size() && d[i] == u'0') ++i;
    return d.mid(i);
}

QString AmountCapitalDigits(const QString& AmountText, int K) {
    // Returns an empty string unless the value is above 0. The formatted amount, with commas and
    // point removed, loses its last K digits, and the remaining ASCII digits become capital digits
    // after ※. Example: a formatted 1234.56 with K 2 gives 123456, keeps 1234, and yields ※壹贰叁肆. A
    // K at or above the digit count leaves ※ alone.
    if (!(AmountValue(AmountText) > 0)) return {};
    static const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    QString d = FormatAmountText(AmountText);
    d.remove(QLatin1Char(','));
    d.remove(QLatin1Char('.'));
    const int keep = static_cast<int>(d.size()) - K;
    QString r = QStringLiteral("※");
    for (int i = 0; i < keep && i < d.size(); ++i)
        if (d[i].isDigit() && d[i].unicode() <= u'9') r += kDigits[d[i].unicode() - u'0'];
    return r;
}

// ---- field printers ----------------------------------------------------------------------------

void PrintTextField(Canvas& Canvas, bool ToPrinter, const QString& Text, int Row) {
    const FieldPlace p = GetTemplateFieldPlace(Canvas, Row);
    DrawSpacedText(Canvas, ToPrinter, Text, p.AutoShrink, p.FontName, p.FontSize, p.Width, p.Spacing, p.Left, p.Top,
                   OverallOffsetX(), OverallOffsetY());
}

void PrintTextFieldInWidth(Canvas& Canvas, bool ToPrinter, const QString& Text, int Row) {
    const FieldPlace p = GetTemplateFieldPlace(Canvas, Row);
    DrawTextInWidth(Canvas, ToPrinter, Text, p.AutoShrink, p.FontName, p.FontSize, p.Width, p.Left, p.Top,
                    OverallOffsetX(), OverallOffsetY());
}

void PrintTextFieldWithOverflow(Canvas& Canvas, bool ToPrinter, const QString& Text, int FirstRow,
                                int ContinuationRow) {
    // Mode 0 lets the continuation row wrap or shrink, and auto-shrink is forced on for it.
    DrawTextTwoRows(Canvas, ToPrinter, Text, 0, GetTemplateFieldPlace(Canvas, FirstRow),
                    GetTemplateFieldPlace(Canvas, ContinuationRow), true, OverallOffsetX(), OverallOffsetY());
}

void PrintDateField(Canvas& Canvas, bool ToPrinter, const QString& DateText, int Row, bool InWords, bool PartsMode,
                    bool PrintYear, bool PrintMonth, bool PrintDay) {
    const FieldPlace p = GetTemplateFieldPlace(Canvas, Row);
    // DateDxType from the software settings chooses the zero style of dates written in words.
    // PartsMode draws only the parts asked for, each at its fixed place.
    if (!PartsMode)
        DrawDateParts(Canvas, ToPrinter, DateText, InWords, DateDxType, p.FontName, p.FontSize, p.Spacing, p.Left,
                      p.Top, OverallOffsetX(), OverallOffsetY());
    else
        DrawDatePartsSelected(Canvas, ToPrinter, DateText, InWords, DateDxType, p.FontName, p.FontSize, p.Spacing,
                              p.Left, p.Top, OverallOffsetX(), OverallOffsetY(), PrintYear, PrintMonth, PrintDay);
}

void PrintAmountFigures(Canvas& Canvas, bool ToPrinter, const QString& AmountText, int Row, bool WithSymbol) {
    if (AmountText.isEmpty() || !(AmountValue(AmountText) > 0)) return;
    const QString amount = FormatAmountText(AmountText);
    if (!(AmountValue(amount) > 0)) return; // below half a fen: "0.00" is not printed
    const FieldPlace p = GetTemplateFieldPlace(Canvas, Row);
    const int offX = OverallOffsetX(), offY = OverallOffsetY();
    const QString symbol = g_template ? g_template->Print.CurrencySign : QString();
    if (!WithSymbol || symbol.isEmpty()) {
        DrawTextInWidth(Canvas, ToPrinter, amount, true, p.FontName, p.FontSize, p.Width, p.Left, p.Top, offX, offY);
        return;
    }
    QString symFont = p.FontName;
    if (symbol == QStringLiteral("€")) symFont = QStringLiteral("新宋体");
    else if (symbol == QStringLiteral("￥")) symFont = QStringLiteral("华文细黑");
    // Both fits measure the symbol plus the amount: s1 in the symbol font for the symbol, s2 in
    // the row font for the amount. The amount then starts the symbol's width (measured at s1, in
    // tenths of a mm) right of Left, and fits into what is left of the width.
    const QString whole = symbol + amount;
    int s1 = FitFontSize(Canvas, ToPrinter, whole, p.Width, p.FontSize, symFont);
    if (s1 < 1) s1 = EffectiveMinFontSize();
    DrawFieldText(Canvas, ToPrinter, symbol, p.Left, p.Top, offX, offY, s1, symFont);
    const int w = PixelsToTenthMM(Canvas, Canvas.TextWidth(symbol), ToPrinter);
    int s2 = FitFontSize(Canvas, ToPrinter, whole, p.Width, p.FontSize, p.FontName);
    if (s2 < 1) s2 = EffectiveMinFontSize();
    DrawTextInWidth(Canvas, ToPrinter, amount, true, p.FontName, s2, p.Width - w, p.Left + w, p.Top, offX, offY);
}

bool PrintAmountField(Canvas& Canvas, bool ToPrinter, const QString& AmountText, int Row, bool AsWords) {
    // Returns true whether or not anything is drawn; it returns false only when AmountTextToWords
    // refuses the amount.
    if (!(AmountValue(AmountText) > 0)) return true;
    const QString amount = FormatAmountText(AmountText);
    if (!(AmountValue(amount) > 0)) return true;
    const FieldPlace p = GetTemplateFieldPlace(Canvas, Row);
    const int offX = OverallOffsetX(), offY = OverallOffsetY();
    if (!AsWords) {
        const QString symbol = g_template ? g_template->Print.CurrencySign : QString();
        DrawAmountDigitsInBoxes(Canvas, ToPrinter, amount, symbol, p.FontName, p.FontSize, p.Spacing, p.Left, p.Top,
                                offX, offY);
        return true;
    }
    // For words with spacing, capital digits go into boxes from the right, and the row's Width
    // value sets how many trailing digits are left out.
    if (p.Spacing >= 1) {
        DrawTextInBoxesFromRight(Canvas, ToPrinter, AmountCapitalDigits(amount, p.Width), p.FontName, p.FontSize,
                                 p.Spacing, p.Left, p.Top, offX, offY);
        return true;
    }
    // A JedxType other than 0 chooses the second way of writing amounts in words, which is the
    // settings dialog's second item.
    const AmountWords words = AmountTextToWords(amount, JedxType != 0);
    if (words.Refused()) return false;
    const QString currency = g_template ? g_template->Print.CurrencyName : QString();
    const QString text = currency == QStringLiteral("美元美分") ? QStringLiteral("美元") + DollarCentWords(words.Words)
                                                                : currency + words.Words;
    DrawTextInWidth(Canvas, ToPrinter, text, true, p.FontName, p.FontSize, p.Width, p.Left, p.Top, offX, offY);
    return true;
}

void PrintCrossLines(Canvas& Canvas, bool ToPrinter, int Row) {
    DrawParallelLines(Canvas, ToPrinter, GetTemplateFieldValue(QStringLiteral("Left"), Row),
                      GetTemplateFieldValue(QStringLiteral("Top"), Row),
                      GetTemplateFieldValue(QStringLiteral("Width"), Row),
                      GetTemplateFieldValue(QStringLiteral("Split"), Row), OverallOffsetX(), OverallOffsetY());
}
