/*
 * Turns a chart's value (ChartInfo) into the BIFF8 records of a chart substream, and prepares a
 * workbook's charts for an .xls save. Builder appends records one at a time to a TXLSCustomChart
 * through AddChartRecord, opening and closing nested blocks with BEGIN and END. Along the way it
 * adds fonts and number formats to the workbook and may set free palette entries. The fitting
 * functions first cut a value to .xls limits (255 series, 32,000 points, 255-character texts) and
 * name each kind of loss; MakeRecordsOfValue runs them before building. PrepareXlsCharts gives
 * record-less charts their records and returns those charts, so that ForgetMadeRecords can drop
 * the records afterwards.
 */
#include "spreadsheet/formats/biff/XLSChartBuild.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"

#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/formats/biff/XLSChartIds.h"
#include "spreadsheet/formats/biff/XLSChartRecords.h"
#include "spreadsheet/formats/biff/XLSClientAnchor.h"
#include "spreadsheet/formats/biff/XLSOfficeDrawing.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formats/biff/XLSShapeBytes.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSBorders.h"
#include "spreadsheet/model/XLSColors.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSFills.h"
#include "spreadsheet/model/XLSFonts.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

namespace qm::xls {

namespace {

// Palette entries a chart names for the program's own colours.

struct ChartBody : XLSBytesOf<ChartBody> {
    // A LongRGB: red, green, blue, reserved.
    ChartBody& Rgb(uint32_t rgb) {
        // kChartAuto has no RGB of its own and is written as black (0). Callers express an
        // automatic colour through their own flags or through the automatic palette index.
        if (rgb == kChartAuto) rgb = 0;
        // 0xRRGGBB goes out as its red, green and blue bytes followed by a zero: 0x336699 becomes
        // 33 66 99 00.
        return U8(rgb >> 16).U8(rgb >> 8).U8(rgb).U8(0);
    }
    ChartBody& Bytes(const std::vector<uint8_t>& b) { return Append(b); }
};

// "$A$2:$B$5" after the sheet: the number of cells; 0 when the text is no simple area.
uint32_t AreaCells(const std::string& ref) {
    // Only the text after the last '!' counts, and every '$' is dropped: "Sheet1!$A$2:$B$5"
    // becomes "A2:B5".
    const size_t bang = ref.rfind('!');
    std::string a = ref.substr(bang == std::string::npos ? 0 : bang + 1);
    a.erase(std::remove(a.begin(), a.end(), '$'), a.end());
    // Parses one cell: letters as a base-26 column (A = 1, Z = 26, AA = 27), then nothing but
    // digits as the row. No letters, no digits or more than three letters fail. The row bound
    // stops the number from growing without limit.
    auto cell = [](const std::string& s, long& row, long& col) {
        size_t i = 0;
        col = 0;
        while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i])))
            col = col * 26 + (std::toupper(static_cast<unsigned char>(s[i++])) - 'A' + 1);
        if (i == 0 || i == s.size() || i > 3) return false;
        row = 0;
        for (; i < s.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(s[i])) || row > 10000000) return false;
            row = row * 10 + (s[i] - '0');
        }
        return true;
    };
    long r1, c1, r2, c2;
    const size_t colon = a.find(':');
    // A single cell is an area of 1.
    if (colon == std::string::npos) return cell(a, r1, c1) ? 1 : 0;
    if (!cell(a.substr(0, colon), r1, c1) || !cell(a.substr(colon + 1), r2, c2)) return 0;
    // The corners may come in either order, and the product is capped at 32,000. A2:B5 gives (5 -
    // 2 + 1) × (2 - 1 + 1) = 8.
    return static_cast<uint32_t>(std::min<long>(32000, (std::labs(r2 - r1) + 1) * (std::labs(c2 - c1) + 1)));
}

// The series limit of an .xls chart. Trend lines count as series, and so does each side of error
// bars; both Build and CutXlsSeries use it.
constexpr size_t kXlsChartSeries = 255;

// Writes one chart's records into FChart in file order. Build runs once, then AttachStyles.
// Between them, FFormats collects the number formats the records name, FUsed the palette entries
// taken, and FChildren the trend lines and error bars planned as extra series.
class Builder {
public:
    Builder(TXLSWorkbook& book, int sheet, TXLSCustomChart& chart) : FBook(book), FSheet(sheet), FChart(chart) {}

    // Returns false with why set to "series" or to the reference that failed. Every check comes
    // before the first record, so a refused chart gets no records.
    bool Build(const ChartInfo& info, bool chartSheet, std::string& why) {
        FInfo = &info;
        // Children must be planned first: the limit counts them, and ChildSeries, TrendLabel and
        // SeriesData read their numbers.
        PlanChildSeries();
        // An .xls chart holds at most 255 series, trend lines and error bars among them.
        if (info.Series.size() + FChildren.size() > kXlsChartSeries) {
            why = "series";
            return false;
        }
        // Sources first: a reference that does not compile refuses the chart before anything is kept.
        for (const ChartSeriesInfo& s : info.Series)
            for (const ChartSource* src : {&s.Name, &s.Values, &s.Categories, &s.BubbleSizes})
                if (!src->Ref.empty() && !Compile(src->Ref)) {
                    why = src->Ref;
                    return false;
                }
        for (const Child& c : FChildren)
            if (c.Values && !c.Values->Ref.empty() && !Compile(c.Values->Ref)) {
                why = c.Values->Ref;
                return false;
            }
        if (!info.TitleRef.empty() && !Compile(info.TitleRef)) {
            why = info.TitleRef;
            return false;
        }
        // The BOF of a chart substream; its remaining fields are fixed constants.
        Rec(rtBOF, ChartBody().U16(biffVersion8).U16(bofChart).U16(bofBuild).U16(bofYear).U32(1).U32(6));
        // A chart sheet has a sheet's tab colour, page, protection and zoom: the sheet's own.
        IXLSWorksheet* sheet = chartSheet ? FBook.GetWorksheets().RawItem(FSheet) : nullptr;
        if (sheet) SheetSettings(*sheet);
        else EmbeddedPage();
        Rec(rtPRINTSIZE, ChartBody().U16(3));
        // A protected chart sheet writes PROTECT, then OBJPROTECT when the protection's Objects
        // flag is set, and PASSWORD with the stored hash when there is a password.
        if (sheet && sheet->Protection().GetProtected()) {
            const TXLSProtect& p = sheet->Protection();
            Rec(rtPROTECT, ChartBody().U16(1));
            if (p.Objects) Rec(rtOBJPROTECT, ChartBody().U16(1));
            if (p.GetHasPassword()) Rec(rtPASSWORD, ChartBody().U16(p.GetPasswordHash()));
        }
        Rec(rtCHUNITS, ChartBody().U16(0));
        // The chart's size in points (16.16 fixed point): the program scales it to its frame.
        Rec(rtCHCHART, ChartBody().U32(0).U32(0).U32(425u << 16).U32(213u << 16));
        // The chart's outer block, closed by the End after the texts. The cached points and the
        // window records follow outside it.
        Begin();
        Rec(rtSCL, ChartBody().U16(1).U16(1));
        Rec(rtCHPLOTGROWTH, ChartBody().U32(plotGrowthOne).U32(plotGrowthOne));
        Frame(info.ChartAreaBorder, info.ChartAreaFill);
        // Series take numbers 0 to n - 1 in the order of info.Series, and the children take n and
        // up in PlanChildSeries' order. DATAFORMAT, OBJECTLINK and SERPARENT refer to these
        // numbers.
        for (size_t k = 0; k < info.Series.size(); ++k) Series(static_cast<int>(k));
        for (const Child& c : FChildren) ChildSeries(c);
        Rec(rtCHSHTPROPS, ChartBody().U16(shtPlotVisibleOnly | shtManualPlotArea).U8(0).U8(0));
        // A DEFAULTTEXT block only when the chart's text font differs from the default; its text
        // links to no object.
        if (!info.TextFont.Default()) {
            Rec(rtCHDEFAULTTEXT, ChartBody().U16(chdtChartText));
            Text(chlkNone, {}, {}, info.TextFont, false);
        }
        // Any secondary group asks for two axis sets: AXESUSED 2 and a second AXISPARENT after the
        // first.
        const bool secondary =
            std::any_of(info.Groups.begin(), info.Groups.end(), [](const ChartGroupInfo& g) { return g.Secondary; });
        Rec(rtCHAXESUSED, ChartBody().U16(secondary ? 2 : 1));
        AxisParent();
        if (secondary) SecondaryAxisParent();
        PlotLayout();
        // The title is written when it has words, a reference, or is to be made automatically.
        if (!info.Title.empty() || !info.TitleRef.empty() || info.AutoTitle)
            Text(chlkTitle, info.Title, info.TitleRef, info.TitleFont, false, &info.TitleFill, &info.TitleBorder);
        // A series' data labels in a number format or a font of their own.
        for (size_t k = 0; k < info.Series.size(); ++k) {
            const ChartSeriesInfo& s = info.Series[k];
            // A series' own label text block, only when its labels show and carry a number format
            // or a font. Without a format, the AI names format 0, which is no custom format.
            if (s.Labels.Any() && (!s.LabelNumberFormat.empty() || !s.LabelFont.Default()))
                LabelText(static_cast<uint16_t>(k),
                          s.LabelNumberFormat.empty() ? uint16_t{0} : NumberFormat(s.LabelNumberFormat), s.LabelFont);
            for (const ChartSeriesInfo::PointLabel& l : s.PointLabels)
                if (!l.Deleted && l.Index >= 0 && l.Index <= 31999 && (!l.Text.empty() || !l.Font.Default()))
                    PointLabelText(static_cast<uint16_t>(k), l);
        }
        // A trend line's label text only when it shows its equation or R²; it is linked by the
        // child's series number.
        for (const Child& c : FChildren)
            if (c.Trend && (c.Trend->ShowEquation || c.Trend->ShowRSquared))
                TrendLabel(c.Index, c.Trend->LabelFont, NumberFormat(c.Trend->LabelNumberFormat));
        End();
        // The literal points are stored after the chart's block, as NUMBER and LABEL records of
        // their own.
        SeriesData();
        if (sheet) {
            // Chart sheets only: their WINDOW2, then an SCL of the sheet's zoom over 100 when the
            // zoom is not 100 (zoom 75 gives 75/100).
            Rec(rtWINDOW2, ChartBody().U16(window2ChartSheet).Zeros(16));
            if (sheet->GetZoom() != 100) Rec(rtSCL, ChartBody().U16(static_cast<uint32_t>(sheet->GetZoom())).U16(100));
        }
        Rec(rtEOF, {});
        return true;
    }

    // The workbook's fonts and the number formats the records name, as ReadChartInfo looks
    // them up.
    void AttachStyles() {
        // Takes every workbook font, including those FontIndex interned during Build, so it must
        // run after Build. The positions match the workbook's list.
        auto fonts = std::make_shared<std::vector<TXLSCustomChart::FileFont>>();
        const TXLSStyleFonts& list = FBook.XFs().Fonts();
        for (int i = 0; i < list.Count(); ++i) {
            const TXLSStyleFont& f = list.GetFont(i);
            TXLSCustomChart::FileFont c;
            c.Name = f.Name;
            c.Height = f.Height;
            c.Bold = f.Bold;
            c.Italic = f.Italic;
            c.Underline = f.Underline != XLSUnderline::None;
            // Only palette colours resolve to an RGB, swapped from the palette's BGR; other font
            // colours keep FileFont's default.
            if (f.Color.ColorType == TXLSStyleColor::ctIndexed && f.Color.Value < 64) {
                const uint32_t bgr = FBook.Colors().GetPaletteEntry(static_cast<int>(f.Color.Value));
                c.Color = SwapRedBlue(bgr);
            }
            fonts->push_back(std::move(c));
        }
        FChart.Fonts = std::move(fonts);
        // FFormats is moved out here and not kept by the builder.
        FChart.NumFormats = std::make_shared<std::map<int, std::string>>(std::move(FFormats));
    }

private:
    // An embedded chart's page: letter paper, portrait, defaults as programs write them.
    void EmbeddedPage() {
        Rec(rtHEADER, {});
        Rec(rtFOOTER, {});
        Rec(rtHCENTER, ChartBody().U16(0));
        Rec(rtVCENTER, ChartBody().U16(0));
        Rec(rtSETUP, ChartBody()
                         .U16(0)
                         .U16(100)
                         .U16(1)
                         .U16(1)
                         .U16(1)
                         .U16(setupPortrait | setupNoPrinter)
                         .U16(300)
                         .U16(300)
                         .F64(0.5)
                         .F64(0.5)
                         .U16(1));
    }

    void SheetSettings(IXLSWorksheet& sheet) {
        // No SHEETEXT without a tab colour. The record body starts with its own id, and the colour
        // index keeps only its low 7 bits.
        if (const std::optional<TXLSStyleColor>& tab = sheet.GetTabColor()) {
            const uint32_t index = FBook.Colors().GetBIFFColorIndex(*tab) & 0x7F;
            Rec(rtSHEETEXT, ChartBody().U16(rtSHEETEXT).U16(0).U32(0).U32(0).U32(0x14).U32(index));
        }
        // PageSetupRecordBytes gives whole framed records (id, length, body); each is split again
        // and added as a chart record of its own. Fewer than 4 bytes left end the walk, and a
        // zero-length record is added with a null body.
        const std::vector<uint8_t> bytes = PageSetupRecordBytes(sheet);
        for (size_t at = 0; at + 4 <= bytes.size();) {
            const uint16_t id = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
            const size_t n = static_cast<size_t>(bytes[at + 2] | bytes[at + 3] << 8);
            AddChartRecord(FChart, id, static_cast<uint32_t>(n), n ? bytes.data() + at + 4 : nullptr);
            at += 4 + n;
        }
    }

    // Every record of the chart goes through here; an empty body is passed as null with length 0.
    void Rec(uint16_t id, const ChartBody& b) {
        AddChartRecord(FChart, id, static_cast<uint32_t>(b.D.size()), b.D.empty() ? nullptr : b.D.data());
    }
    void Begin() { Rec(rtCHBEGIN, {}); }
    void End() { Rec(rtCHEND, {}); }

    // Only cells of this workbook: a reference to another workbook would add it as a supporting one.
    std::shared_ptr<TXLSCompiledFormula> Compile(const std::string& ref) {
        // A '[' marks a reference to another workbook. It gets no formula, and Build counts that
        // as a source that failed.
        if (ref.find('[') != std::string::npos) return nullptr;
        return FBook.Calculator().CompileFormula(std::string_view(ref), FSheet);
    }

    // AI: what it links, how (the program's own, literal, a reference) and for a reference its
    // formula.
    void AI(uint8_t id, const std::string& ref, bool literal, uint16_t numberFormat = 0) {
        ChartBody b;
        // Body: the link's id; how it links (a reference when ref is set, otherwise literal or
        // automatic); the custom-format flag with its number format; and a zero.
        b.U8(id)
            .U8(ref.empty() ? (literal ? chaiLiteral : chaiAuto) : chaiRef)
            .U16(numberFormat ? chaiCustomFormat : 0)
            .U16(numberFormat)
            .U16(0);
        // The compiled reference below attaches to Items.back(), so no record may be added between
        // this AI and it.
        Rec(rtCHAI, b);
        // The tokens are made when the chart is written, with the sheets' numbers of that save
        // (as for a reference read from a file).
        if (!ref.empty()) FChart.Items.back().Formula = Compile(ref);
    }

    // A series' or label's own words as SERIESTEXT: id 0, a count byte, the wide flag, then the
    // UTF-16 units, cut to 255 units.
    void SeriesText(const std::string& text) {
        std::u16string u = qm::Utf8ToUtf16(text);
        if (u.size() > 255) u.resize(255);
        ChartBody b;
        b.U16(0).U8(static_cast<uint32_t>(u.size())).U8(chstWide);
        for (char16_t c : u) b.U16(c);
        Rec(rtCHSERIESTEXT, b);
    }

    // The palette entry of a colour: one holding it, else a free entry set to it (readers of
    // .xls files draw a chart's colours from the palette), else the nearest.
    uint16_t Icv(uint32_t rgb, uint16_t automatic) {
        // An automatic colour takes the index the caller gives for that case.
        if (rgb == kChartAuto) return automatic;
        TXLSColorManager& colors = FBook.Colors();
        const uint32_t bgr = SwapRedBlue(rgb);
        // Entries 8 to 63 are searched first for an exact match; entries below 8 are never matched
        // here.
        for (int e = 8; e < 64; ++e)
            if (colors.GetPaletteEntry(e) == bgr) return static_cast<uint16_t>(e);
        // FUsed is filled once, on the first colour with no matching entry, and then kept for the
        // rest of the chart.
        if (FUsed.empty()) UsedEntries();
        // A default-built colour manager serves as the reference palette: an entry still equal to
        // it counts as free.
        static const TXLSColorManager defaults;
        // Free entries are taken from 63 downward. Setting one changes the workbook's palette, and
        // marking it keeps a later colour of this chart off it.
        for (int e = 63; e >= 8; --e)
            if (!FUsed[static_cast<size_t>(e)] && colors.GetPaletteEntry(e) == defaults.GetPaletteEntry(e)) {
                colors.SetPaletteEntry(e, bgr);
                FUsed[static_cast<size_t>(e)] = true;
                return static_cast<uint16_t>(e);
            }
        // With no entry free, the nearest palette colour is used: the index NearestIndex returns,
        // plus 7.
        return static_cast<uint16_t>(7 + colors.NearestIndex(bgr));
    }

    // Palette entries the workbook's fonts, fills and borders name; an entry another chart set
    // differs from the default palette and is kept as well.
    void UsedEntries() {
        // 64 flags, one per palette index; a style colour that is not indexed, or that lies past
        // 63, marks nothing.
        FUsed.assign(64, false);
        auto use = [&](const TXLSStyleColor& c) {
            if (c.ColorType == TXLSStyleColor::ctIndexed && c.Value < 64) FUsed[c.Value] = true;
        };
        const TXLSStyleXFs& xfs = FBook.XFs();
        for (int i = 0; i < xfs.Fonts().Count(); ++i) use(xfs.Fonts().GetFont(i).Color);
        for (int i = 0; i < xfs.Fills().Count(); ++i) {
            use(xfs.Fills().GetFill(i).BgColor);
            use(xfs.Fills().GetFill(i).PatternColor);
        }
        for (int i = 0; i < xfs.Borders().Count(); ++i) {
            const TXLSStyleBorder& b = xfs.Borders().GetBorder(i);
            // A border side counts only when it has a line (nonzero Code).
            for (const TXLSStyleBorderLine* l : {&b.Bottom, &b.Right, &b.Left, &b.Top, &b.Diagonal})
                if (l->Code) use(l->Color);
        }
    }

    // LINEFORMAT; axis: the line of an axis, shown unless its style is none.
    void LineFormat(const ChartLine& l, bool axis = false) {
        ChartBody b;
        // An automatic line writes zeros for its colour, pattern and weight. It sets the automatic
        // flags, the axis bit for an axis, and the automatic line index.
        if (l.Auto) {
            b.Rgb(0).U16(0).U16(0).U16(chlfAuto | chlfAutoColor | (axis ? chlfAxisOn : 0)).U16(kIcvAutoLine);
        } else {
            // Style None on an axis leaves the axis bit off, which hides the axis line; a colour
            // of kChartAuto sets the automatic-colour flag.
            const uint16_t flags =
                (l.Color == kChartAuto ? chlfAutoColor : 0) | (axis && l.Style != ChartLine::None ? chlfAxisOn : 0);
            // The weight code is signed and goes out as its 16-bit pattern.
            b.Rgb(l.Color)
                .U16(LinePatternCode(l.Style))
                .U16(static_cast<uint16_t>(static_cast<int16_t>(LineWeightOfWidth(l.Width))))
                .U16(flags)
                .U16(Icv(l.Color, kIcvAutoLine));
        }
        Rec(rtCHLINEFORMAT, b);
    }

    void AreaFormat(const ChartFill& f) {
        ChartBody b;
        // Three fills. An automatic fill is solid with the automatic flag. None writes the none
        // pattern. Otherwise it is a solid fill in the given colour over white, its foreground
        // index found by Icv.
        if (f.Auto) b.Rgb(0xFFFFFF).Rgb(0).U16(chafSolid).U16(chafAuto).U16(kIcvAutoFill).U16(kIcvAutoLine);
        else if (f.None) b.Rgb(0xFFFFFF).Rgb(0).U16(chafNone).U16(0).U16(kIcvAutoFill).U16(kIcvAutoLine);
        else b.Rgb(f.Color).Rgb(0xFFFFFF).U16(chafSolid).U16(0).U16(Icv(f.Color, kIcvAutoFill)).U16(kIcvAutoFill);
        Rec(rtCHAREAFORMAT, b);
    }

    void Frame(const ChartLine& border, const ChartFill& fill) {
        // A frame that sizes and places itself, with its border line and its fill inside its
        // block.
        Rec(rtCHFRAME, ChartBody().U16(chfrPlain).U16(chfrAutoSize | chfrAutoPosition));
        Begin();
        LineFormat(border);
        AreaFormat(fill);
        End();
    }

    // The font's index for FONTX: added to the workbook's fonts, which are kept in place so
    // that the index holds when the workbook is saved.
    int FontIndex(const ChartFont& f) {
        // Font 0 is the template: its other attributes stay, and the chart's name, size, styles
        // and colour replace its own.
        TXLSStyleFonts& fonts = FBook.XFs().Fonts();
        TXLSStyleFont font = fonts.GetFont(0);
        if (!f.Name.empty()) font.Name = f.Name;
        // The size is in twentieths of a point, clamped to 20..8191; no size gives 10 points,
        // which is 200.
        font.Height = static_cast<uint16_t>(std::clamp(std::lround((f.Size > 0 ? f.Size : 10) * 20), 20L, 8191L));
        font.Bold = f.Bold;
        font.Italic = f.Italic;
        font.Underline = f.Underline ? XLSUnderline::Single : XLSUnderline::None;
        // An automatic colour is index 32767; otherwise the palette index comes from Icv, with 0
        // as its automatic choice.
        font.Color = TXLSStyleColor(TXLSStyleColor::ctIndexed, f.Color == kChartAuto ? 32767 : Icv(f.Color, 0));
        // Intern gives this font's index in the list. Raising the fixed count to cover it keeps
        // that index in place when the workbook is saved.
        const int index = fonts.Intern(font);
        if (fonts.List().GetFixedCount() <= index) fonts.SetFixedCount(index + 1);
        // Font numbers from 4 up are written one higher: index 5 goes out as 6.
        return index < 4 ? index : index + 1;
    }

    // A TEXT record (both alignments, the option bits beside the automatic colour's, the rotation),
    // then its block opened with the position and the font when it has its own.
    void BeginText(uint8_t align, const ChartFont& font, uint16_t options, uint16_t rotation) {
        // A font without a colour of its own sets the automatic-colour option; options carries the
        // caller's bits beside it.
        const bool autoColor = font.Color == kChartAuto;
        Rec(rtCHTEXT, ChartBody()
                          .U8(align)
                          .U8(align)
                          .U16(chBkgTransparent)
                          .Rgb(font.Color)
                          .Zeros(16)
                          .U16((autoColor ? chtxAutoColor : 0) | options)
                          .U16(Icv(font.Color, kIcvAutoLine))
                          .U16(0)
                          .U16(rotation));
        Begin();
        // The text is placed relative to its parent, with zero offsets.
        Rec(rtCHPOS, ChartBody().U16(chposParent).U16(chposParent).Zeros(16));
        // FONTX only for a font that is not the default. The caller closes the block with End.
        if (!font.Default()) Rec(rtCHFONTX, ChartBody().U16(static_cast<uint32_t>(FontIndex(font))));
    }

    // A text block: what it belongs to (OBJECTLINK's link, or none) with its words or reference, font
    // and colour.
    void Text(uint16_t link, const std::string& text, const std::string& ref, const ChartFont& font, bool upright,
              const ChartFill* fill = nullptr, const ChartLine* border = nullptr) {
        // Upright text is rotated by 90 and sets the upright bit.
        BeginText(chtxAlignCenter, font, chtxAutoMode | (upright ? chtxUpright : 0), upright ? 90 : 0);
        if (link != chlkNone) {
            // A linked text names its words by a reference when it has one, otherwise as literal
            // when it has words; literal words follow as SERIESTEXT.
            AI(chaiName, ref, !text.empty());
            if (ref.empty() && !text.empty()) SeriesText(text);
            // A frame only when both a fill and a border are given and at least one is not
            // automatic.
            if (fill && border && (!fill->Auto || !border->Auto)) Frame(*border, *fill);
            Rec(rtCHOBJECTLINK, ChartBody().U16(link).U16(0).U16(0));
        } else {
            // An unlinked text (default text, legend) carries only an empty automatic AI.
            AI(chaiName, {}, false);
        }
        End();
    }

    const ChartGroupInfo& GroupOf(int series, int* position = nullptr) const {
        // The first group listing the series gives both the group and its position. A series in no
        // group falls back to group 0, so Groups must not be empty.
        for (size_t g = 0; g < FInfo->Groups.size(); ++g)
            for (int s : FInfo->Groups[g].Series)
                if (s == series) {
                    if (position) *position = static_cast<int>(g);
                    return FInfo->Groups[g];
                }
        if (position) *position = 0;
        return FInfo->Groups.front();
    }

    static uint32_t Count(const ChartSource& s) {
        // A reference counts the cells of its area, giving 0 when it is not a simple area; literal
        // data counts its points.
        return !s.Ref.empty() ? AreaCells(s.Ref) : static_cast<uint32_t>(s.Points.size());
    }

    void Series(int k) {
        const ChartSeriesInfo& s = FInfo->Series[static_cast<size_t>(k)];
        int group = 0;
        const ChartGroupInfo& g = GroupOf(k, &group);
        // Bubble series count as scatter. Their X values are numeric, as are those of other series
        // whose categories are literal numbers.
        const bool bubble = g.Kind == ChartGroupInfo::Bubble;
        const bool scatter = g.Kind == ChartGroupInfo::Scatter || bubble;
        const bool numericX = scatter || (s.Categories.Ref.empty() && s.Categories.Numbers);
        // Only a bubble series carries the count of its bubble sizes.
        SeriesRecord(s, numericX, bubble ? Count(s.BubbleSizes) : 0);
        Begin();
        // The four AIs always come in the order name, values, categories, bubbles; a non-bubble
        // series gets an automatic bubble link.
        AI(chaiName, s.Name.Ref, !s.Name.Text.empty());
        AI(chaiValues, s.Values.Ref, !s.Values.Points.empty());
        AI(chaiCategories, s.Categories.Ref, !s.Categories.Points.empty());
        if (bubble) AI(chaiBubbles, s.BubbleSizes.Ref, !s.BubbleSizes.Points.empty());
        else AI(chaiBubbles, {}, false);
        // A literal name follows the AIs as SERIESTEXT.
        if (s.Name.Ref.empty() && !s.Name.Text.empty()) SeriesText(s.Name.Text);
        DataFormat(k, s, g);
        PointFormats(k, s);
        // SERTOCRT names the group's position in info.Groups, the same number Group writes into
        // CHARTFORMAT.
        Rec(rtCHSERTOCRT, ChartBody().U16(static_cast<uint32_t>(group)));
        End();
    }

    void DataFormat(int k, const ChartSeriesInfo& s, const ChartGroupInfo& g) {
        // Line, scatter and unfilled radar series draw lines, and they are the only ones that may
        // get markers and smoothing.
        const bool lined = g.Kind == ChartGroupInfo::Line || g.Kind == ChartGroupInfo::Scatter ||
                           (g.Kind == ChartGroupInfo::Radar && !g.RadarFilled);
        // A pie series always gets a format block.
        const bool formats = !s.Fill.Auto || !s.Border.Auto || s.NoLine || g.Kind == ChartGroupInfo::Pie;
        const bool marker =
            lined && (s.Marker != ChartMarker::Auto || s.MarkerFill != kChartAuto || s.MarkerLine != kChartAuto ||
                      s.MarkerSize != 0 || s.MarkerNoFill || s.MarkerNoLine);
        const bool balls = g.Kind == ChartGroupInfo::Bubble && g.Bubble3D;
        // When nothing differs from the defaults, no DATAFORMAT is written at all.
        if (!formats && !marker && !s.Labels.Any() && !(lined && s.Smooth) && !balls) return;
        Rec(rtCHDATAFORMAT,
            ChartBody().U16(chWholeSeries).U16(static_cast<uint32_t>(k)).U16(static_cast<uint32_t>(k)).U16(0));
        Begin();
        // Readers take a series format without its line and area as one with neither.
        {
            // NoLine writes an explicit line of style None in place of the series' border.
            if (s.NoLine) {
                ChartLine none;
                none.Auto = false;
                none.Style = ChartLine::None;
                LineFormat(none);
            } else {
                LineFormat(s.Border);
            }
            AreaFormat(s.Fill);
            Rec(rtCHPIEFORMAT, ChartBody().U16(0));
        }
        // A radar's lines are straight.
        if (lined) Rec(rtCHSERFMT, ChartBody().U16(s.Smooth && g.Kind != ChartGroupInfo::Radar ? chsfSmooth : 0));
        else if (balls) Rec(rtCHSERFMT, ChartBody().U16(chsf3DBubbles));
        if (marker) {
            // An automatic marker writes kind 0 and only the automatic flag. A chosen kind carries
            // its no-fill and no-border flags instead.
            const bool automatic = s.Marker == ChartMarker::Auto;
            ChartBody b;
            b.Rgb(s.MarkerLine).Rgb(s.MarkerFill).U16(automatic ? 0 : KindOfMarker(s.Marker));
            // The program's own colours: black under the index of the chart's own colour.
            b.U16(automatic ? chmfAuto : (s.MarkerNoFill ? chmfNoInterior : 0) | (s.MarkerNoLine ? chmfNoBorder : 0));
            b.U16(Icv(s.MarkerLine, kIcvAutoLine)).U16(Icv(s.MarkerFill, kIcvAutoFill));
            // The size is in twentieths of a point, clamped to 2..72 points: unset gives 5 points,
            // which is 100.
            b.U32(static_cast<uint32_t>(std::clamp(s.MarkerSize > 0 ? s.MarkerSize : 5, 2, 72) * 20));
            Rec(rtCHMARKERFORMAT, b);
        }
        // LabelBits turns the parts shown into ATTACHEDLABEL's bits.
        if (s.Labels.Any()) Rec(rtCHATTACHEDLABEL, ChartBody().U16(LabelBits(s.Labels)));
        End();
    }

    // Points filled or bordered otherwise than their series.
    void PointFormats(int k, const ChartSeriesInfo& s) {
        // One DATAFORMAT per formatted point. Its first field is the point's index instead of the
        // whole-series mark, and points outside 0..31999 are skipped.
        for (const ChartSeriesInfo::PointFormat& p : s.PointFormats) {
            if (p.Index < 0 || p.Index > 31999) continue;
            Rec(rtCHDATAFORMAT, ChartBody()
                                    .U16(static_cast<uint32_t>(p.Index))
                                    .U16(static_cast<uint32_t>(k))
                                    .U16(static_cast<uint32_t>(k))
                                    .U16(0));
            Begin();
            LineFormat(p.Border);
            AreaFormat(p.Fill);
            Rec(rtCHPIEFORMAT, ChartBody().U16(0));
            const ChartSeriesInfo::PointLabel* own = PointLabelOf(s, p.Index);
            // A point's own label settings override the series'. An own label showing nothing
            // still writes its zero bits when the series shows labels, which turns them off for
            // that point.
            const ChartLabelShows shows = own ? own->Shows : s.Labels;
            if (shows.Any() || (own && s.Labels.Any())) Rec(rtCHATTACHEDLABEL, ChartBody().U16(LabelBits(shows)));
            End();
        }
        // Points labelled otherwise than their series, and not formatted otherwise.
        for (const ChartSeriesInfo::PointLabel& l : s.PointLabels) {
            // Second pass: labels that match the series, or that belong to a point already
            // formatted above, add nothing.
            if (l.Index < 0 || l.Index > 31999 || l.Shows == s.Labels) continue;
            if (std::any_of(s.PointFormats.begin(), s.PointFormats.end(),
                            [&](const ChartSeriesInfo::PointFormat& p) { return p.Index == l.Index; }))
                continue;
            Rec(rtCHDATAFORMAT, ChartBody()
                                    .U16(static_cast<uint32_t>(l.Index))
                                    .U16(static_cast<uint32_t>(k))
                                    .U16(static_cast<uint32_t>(k))
                                    .U16(0));
            Begin();
            // A deleted label writes no bits.
            Rec(rtCHATTACHEDLABEL, ChartBody().U16(l.Deleted ? 0 : LabelBits(l.Shows)));
            End();
        }
    }

    // The first label given for that point index, or null.
    static const ChartSeriesInfo::PointLabel* PointLabelOf(const ChartSeriesInfo& s, int index) {
        for (const ChartSeriesInfo::PointLabel& l : s.PointLabels)
            if (l.Index == index) return &l;
        return nullptr;
    }

    // The TEXT of a point's label with words or a font of its own.
    void PointLabelText(uint16_t k, const ChartSeriesInfo::PointLabel& l) {
        // With no words of its own, the label's text is automatic.
        BeginText(chtxAlignCenter, l.Font, (l.Text.empty() ? chtxAutoText : 0) | chtxAutoMode, 0);
        AI(chaiName, {}, !l.Text.empty());
        if (!l.Text.empty()) SeriesText(l.Text);
        // OBJECTLINK ties the text to point l.Index of series k.
        Rec(rtCHOBJECTLINK, ChartBody().U16(chlkDataLabel).U16(k).U16(static_cast<uint32_t>(l.Index)));
        End();
    }

    // 0 stands for no format. Otherwise the code is added to the workbook's number formats under
    // the id Add returns, and remembered for AttachStyles.
    uint16_t NumberFormat(const std::string& code) {
        if (code.empty()) return 0;
        const int id = FBook.XFs().NumFormats().Add(code);
        FFormats[id] = code;
        return static_cast<uint16_t>(id);
    }

    // The labels of series k in their number format: a text linked to the series' labels.
    void LabelText(uint16_t k, uint16_t format, const ChartFont& font) {
        BeginText(chtxAlignCenter, font, chtxAutoMode, 0);
        AI(chaiName, {}, false, format);
        // chNoPoint links the text to every label of series k, not to a single point.
        Rec(rtCHOBJECTLINK, ChartBody().U16(chlkDataLabel).U16(k).U16(chNoPoint));
        End();
    }

    // CRTLAYOUT12A: the inner plot area placed by hand, its left and top edges and its size as
    // fractions of the chart.
    void PlotLayout() {
        const ChartInfo& i = *FInfo;
        // All four values must be set; a NaN in any of them leaves the plot area placed
        // automatically.
        if (std::isnan(i.PlotX) || std::isnan(i.PlotY) || std::isnan(i.PlotW) || std::isnan(i.PlotH)) return;
        // As with SHEETEXT, the body repeats the record's own id before its fields.
        Rec(rtCHCRTLAYOUT12A, ChartBody()
                                  .U16(rtCHCRTLAYOUT12A)
                                  .U16(0)
                                  .Zeros(8)
                                  .U32(0)
                                  .U16(chlyInner)
                                  .Zeros(8)
                                  .U16(chlyEdge)
                                  .U16(chlyEdge)
                                  .U16(chlyFactor)
                                  .U16(chlyFactor)
                                  .F64(i.PlotX)
                                  .F64(i.PlotY)
                                  .F64(i.PlotW)
                                  .F64(i.PlotH)
                                  .U16(0));
    }

    // AXIS' type (a series axis of a 3-D chart given); none given: category or value.
    void Axis(bool category, bool valuesOnBoth, bool shown, bool gridLines, const ChartAxisFormat& a,
              std::optional<uint16_t> given = std::nullopt) {
        const uint16_t type = given ? *given : category ? chaxCategory : chaxValue;
        Rec(rtCHAXIS, ChartBody().U16(type).Zeros(16));
        Begin();
        // A series axis of a 3-D chart: crossing at 1, label and tick spacing, and reversed order.
        if (type == chaxSeries) {
            // At most 31,999: past that an .xls series' 32,000 points show only their first label, as
            // with any wider spacing.
            const auto skip = [](int n) { return static_cast<uint32_t>(std::clamp(n, 1, 31999)); };
            Rec(rtCHCATSERRANGE,
                ChartBody().U16(1).U16(skip(a.LabelSkip)).U16(skip(a.MarkSkip)).U16(a.Reversed ? chcsReversed : 0));
        } else if (category && !valuesOnBoth) {
            // The category the value axis crosses at (1-based).
            const double cross = std::isnan(a.CrossesAt) ? 1 : std::clamp(std::round(a.CrossesAt), 1.0, 31999.0);
            const auto skip = [](int n) { return static_cast<uint32_t>(std::clamp(n, 1, 31999)); };
            Rec(rtCHCATSERRANGE, ChartBody()
                                     .U16(static_cast<uint32_t>(cross))
                                     .U16(skip(a.LabelSkip))
                                     .U16(skip(a.MarkSkip))
                                     .U16((a.Between ? chcsBetween : 0) | (a.CrossesMax ? chcsCrossesMax : 0) |
                                          (a.Reversed ? chcsReversed : 0)));
            Rec(rtCHAXCEXT, ChartBody().U16(0).U16(0).U16(1).U16(0).U16(1).U16(0).U16(0).U16(0).U16(chaxcAllAuto));
        } else {
            // Value axes, and the X axis of a scatter chart. Each unset (NaN) bound or unit is
            // written as 0 with its automatic bit: Min NaN sets chvrAutoMin.
            uint16_t flags = 0;
            auto value = [&](double v, uint16_t autoBit) {
                if (std::isnan(v)) flags |= autoBit;
                return std::isnan(v) ? 0.0 : v;
            };
            ChartBody b;
            b.F64(value(a.Min, chvrAutoMin)).F64(value(a.Max, chvrAutoMax)).F64(value(a.MajorUnit, chvrAutoMajor));
            b.F64(value(a.MinorUnit, chvrAutoMinor)).F64(value(a.CrossesAt, chvrAutoCross));
            if (a.Log) flags |= chvrLog;
            if (a.Reversed) flags |= chvrReversed;
            if (a.CrossesMax) flags |= chvrMaxCross;
            Rec(rtCHVALUERANGE, b.U16(flags));
        }
        // An axis number format only when one is given.
        if (!a.NumberFormat.empty()) Rec(rtCHIFMT, ChartBody().U16(NumberFormat(a.NumberFormat)));
        const bool autoColor = a.Font.Color == kChartAuto;
        // A hidden axis: no line, ticks or labels.
        Rec(rtCHTICK, ChartBody()
                          .U8(shown ? TickCode(a.MajorTick) : chtkNone)
                          .U8(shown ? TickCode(a.MinorTick) : chtkNone)
                          .U8(shown ? LabelsCode(a.Labels) : chtlNone)
                          .U8(chBkgTransparent)
                          .Rgb(a.Font.Color)
                          .Zeros(16)
                          .U16((autoColor ? chtkAutoColor : 0) | chtkAutoMode | chtkAutoRotation)
                          .U16(Icv(a.Font.Color, kIcvAutoLine))
                          .U16(0));
        // An own font for the axis labels, only when not the default.
        if (!a.Font.Default()) Rec(rtCHFONTX, ChartBody().U16(static_cast<uint32_t>(FontIndex(a.Font))));
        // The axis line always comes first; a hidden axis gets an explicit line of style None.
        Rec(rtCHAXISLINEFORMAT, ChartBody().U16(chalAxis));
        if (shown) LineFormat(a.Line, true);
        else {
            ChartLine none;
            none.Auto = false;
            none.Style = ChartLine::None;
            LineFormat(none, true);
        }
        // Major grid lines carry their own format; minor ones always use the default line.
        if (gridLines) {
            Rec(rtCHAXISLINEFORMAT, ChartBody().U16(chalMajorGrid));
            LineFormat(a.GridLines);
        }
        if (a.MinorGridLines) {
            Rec(rtCHAXISLINEFORMAT, ChartBody().U16(chalMinorGrid));
            LineFormat(ChartLine{});
        }
        End();
    }

    void AxisParent() {
        const ChartInfo& info = *FInfo;
        Rec(rtCHAXISPARENT, ChartBody().U16(chapPrimary).Zeros(16));
        Begin();
        // The inner plot area in 1/4000 of the chart.
        auto sprc = [](double v) { return std::isnan(v) ? 0u : static_cast<uint32_t>(std::lround(v * 4000)); };
        // 0.25 of the chart becomes 1000; unset values become 0.
        Rec(rtCHPOS, ChartBody()
                         .U16(chposParent)
                         .U16(chposParent)
                         .U16(sprc(info.PlotX))
                         .U16(0)
                         .U16(sprc(info.PlotY))
                         .U16(0)
                         .U16(sprc(info.PlotW))
                         .U16(0)
                         .U16(sprc(info.PlotH))
                         .U16(0));
        const ChartGroupInfo& first = info.Groups.front();
        // Pie and pie-of-pie charts get no axes and no axis titles.
        if (first.Kind != ChartGroupInfo::Pie && first.Kind != ChartGroupInfo::OfPie) {
            // Scatter or bubble: the X axis takes a value range instead of categories.
            const bool scatter = first.Kind == ChartGroupInfo::Scatter || first.Kind == ChartGroupInfo::Bubble;
            Axis(true, scatter, info.CategoryAxis, info.CategoryGridLines, info.CategoryFormat);
            Axis(false, scatter, info.ValueAxis, info.ValueGridLines, info.ValueFormat);
            // A series axis only when HasSeriesAxis says the chart has one.
            if (HasSeriesAxis(info)) Axis(true, false, true, info.SeriesGridLines, info.SeriesFormat, chaxSeries);
            // A horizontal bar chart swaps the axes' places, so there the category title is the
            // upright one; in every other chart the value title is.
            if (!info.CategoryAxisTitle.empty())
                Text(chlkCategoryAxis, info.CategoryAxisTitle, {}, info.CategoryAxisTitleFont,
                     first.Kind == ChartGroupInfo::Bar && first.Horizontal);
            if (!info.ValueAxisTitle.empty())
                Text(chlkValueAxis, info.ValueAxisTitle, {}, info.ValueAxisTitleFont,
                     !(first.Kind == ChartGroupInfo::Bar && first.Horizontal));
            if (HasSeriesAxis(info) && !info.SeriesAxisTitle.empty())
                Text(chlkSeriesAxis, info.SeriesAxisTitle, {}, info.SeriesAxisTitleFont, false);
        }
        // PLOTAREA and its frame come first, then the primary groups; the legend goes only with
        // the group at position 0, when that group is primary.
        Rec(rtCHPLOTAREA, {});
        Frame(info.PlotAreaBorder, info.PlotAreaFill);
        for (size_t g = 0; g < info.Groups.size(); ++g)
            if (!info.Groups[g].Secondary) Group(static_cast<int>(g), g == 0);
        End();
    }

    // The second axis pair: its own axes and titles over the same plot, and its groups.
    void SecondaryAxisParent() {
        // Called only when some group is secondary, so first is set.
        const ChartInfo& info = *FInfo;
        const ChartGroupInfo* first = nullptr;
        for (const ChartGroupInfo& g : info.Groups)
            if (g.Secondary && !first) first = &g;
        Rec(rtCHAXISPARENT, ChartBody().U16(chapSecondary).Zeros(16));
        Begin();
        Rec(rtCHPOS, ChartBody().U16(chposParent).U16(chposParent).Zeros(16));
        // The first secondary group decides the kind of the X axis and which title is upright.
        const bool scatter = first->Kind == ChartGroupInfo::Scatter;
        const bool across = first->Kind == ChartGroupInfo::Bar && first->Horizontal;
        Axis(true, scatter, info.SecondaryCategoryAxis, info.SecondaryCategoryGridLines, info.SecondaryCategoryFormat);
        Axis(false, scatter, info.SecondaryValueAxis, info.SecondaryValueGridLines, info.SecondaryValueFormat);
        if (!info.SecondaryCategoryAxisTitle.empty())
            Text(chlkCategoryAxis, info.SecondaryCategoryAxisTitle, {}, info.SecondaryCategoryAxisTitleFont, across);
        if (!info.SecondaryValueAxisTitle.empty())
            Text(chlkValueAxis, info.SecondaryValueAxisTitle, {}, info.SecondaryValueAxisTitleFont, !across);
        for (size_t g = 0; g < info.Groups.size(); ++g)
            if (info.Groups[g].Secondary) Group(static_cast<int>(g), false);
        End();
    }

    void Group(int order, bool legend) {
        const ChartGroupInfo& g = FInfo->Groups[static_cast<size_t>(order)];
        // The group's position in info.Groups is written as its order; the Varied flag comes from
        // the group.
        Rec(rtCHCHARTFORMAT, ChartBody().Zeros(16).U16(g.Varied ? chcfVaried : 0).U16(static_cast<uint32_t>(order)));
        Begin();
        const uint16_t stack = (g.Stacked ? chlnStacked : 0) | (g.Percent ? chlnPercent : 0);
        switch (g.Kind) {
        case ChartGroupInfo::Bar:
            // Overlap goes out negated (25 becomes -25), and the gap width is clamped to 0..500.
            Rec(rtCHBAR, ChartBody()
                             .U16(static_cast<uint16_t>(static_cast<int16_t>(-std::clamp(g.Overlap, -100, 100))))
                             .U16(static_cast<uint32_t>(std::clamp(g.GapWidth, 0, 500)))
                             .U16((g.Horizontal ? chbrHorizontal : 0) | (g.Stacked ? chbrStacked : 0) |
                                  (g.Percent ? chbrPercent : 0)));
            break;
        case ChartGroupInfo::Line: Rec(rtCHLINE, ChartBody().U16(stack)); break;
        case ChartGroupInfo::Area: Rec(rtCHAREA, ChartBody().U16(stack)); break;
        case ChartGroupInfo::Pie:
            // The first slice's angle is brought into 0..359: -30 becomes 330.
            Rec(rtCHPIE, ChartBody()
                             .U16(static_cast<uint32_t>(((g.FirstSliceAngle % 360) + 360) % 360))
                             .U16(static_cast<uint32_t>(std::clamp(g.HoleSize, 0, 90)))
                             .U16(chpiNone));
            break;
        case ChartGroupInfo::Scatter: Rec(rtCHSCATTER, ChartBody().U16(100).U16(chscSizeIsArea).U16(0)); break;
        case ChartGroupInfo::Radar:
            Rec(g.RadarFilled ? rtCHRADARAREA : rtCHRADAR,
                ChartBody().U16(g.RadarAxisLabels ? chrdAxisLabels : 0).U16(0));
            break;
        case ChartGroupInfo::Bubble:
            Rec(rtCHSCATTER, ChartBody()
                                 .U16(static_cast<uint32_t>(std::clamp(g.BubbleScale, 0, 300)))
                                 .U16(g.BubbleSizeIsWidth ? chscSizeIsWidth : chscSizeIsArea)
                                 .U16(chscBubbles | (g.ShowNegativeBubbles ? chscNegativeBubbles : 0)));
            break;
        case ChartGroupInfo::Surface:
            Rec(rtCHSURF, ChartBody().U16((g.SurfaceWireframe ? 0 : chsuFilled) | (g.SurfaceShaded ? chsuShaded : 0)));
            break;
        case ChartGroupInfo::OfPie: OfPie(g); break;
        }
        // One 3-D view serves all groups. s16 writes a negative angle as its 16-bit pattern, so
        // RotX -20 is written as 0xFFEC; a pie's RotX starts at 0.
        if (FInfo->View3D.On) {
            const ChartInfo::View3DInfo& v = FInfo->View3D;
            const auto s16 = [](int n) {
                return static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(n)));
            };
            const bool pie = g.Kind == ChartGroupInfo::Pie;
            Rec(rtCHCHART3D, ChartBody()
                                 .U16(s16(std::clamp(v.RotY, 0, 360)))
                                 .U16(s16(std::clamp(v.RotX, pie ? 0 : -90, 90)))
                                 .U16(s16(std::clamp(v.Perspective, 0, 100)))
                                 .U16(static_cast<uint32_t>(std::clamp(v.HeightPercent, 5, 500)))
                                 .U16(static_cast<uint32_t>(std::clamp(v.DepthPercent, 20, 2000)))
                                 .U16(static_cast<uint32_t>(std::clamp(v.GapDepth, 0, 500)))
                                 .U16((v.RightAngleAxes ? 0 : ch3dPerspective) | (v.Clustered ? ch3dCluster : 0) |
                                      (v.AutoScale ? ch3dAutoScale : 0) | (pie ? 0 : ch3dNotPie)));
        }
        // The legend record sits inside the block of the group chosen by AxisParent, and only when
        // the chart has a legend.
        if (legend && FInfo->Legend) Legend();
        GroupLines(g);
        End();
    }

    // Up-down bars (up, then down), then drop, high-low and series lines, each with its line.
    void GroupLines(const ChartGroupInfo& g) {
        // When up-down bars show, two DROPBAR records are written: the up bars' first, then the
        // down bars'.
        if (g.UpDownBars)
            for (const auto& [fill, border] : {std::pair{&g.UpFill, &g.UpBorder}, {&g.DownFill, &g.DownBorder}}) {
                Rec(rtCHDROPBAR, ChartBody().U16(static_cast<uint32_t>(std::clamp(g.UpDownGapWidth, 0, 500))));
                Begin();
                LineFormat(*border);
                AreaFormat(*fill);
                End();
            }
        // Readers take a line group with high-low lines for a stock chart: invisible ones (as
        // another program gives every line chart) are left out, they show nothing.
        const bool highLow = g.HighLowLines && g.HighLowLinesFormat.Style != ChartLine::None;
        const std::tuple<uint16_t, bool, const ChartLine*> lines[] = {
            {chclDrop, g.DropLines, &g.DropLinesFormat},
            {chclHighLow, highLow, &g.HighLowLinesFormat},
            {chclSeries, g.SeriesLines, &g.SeriesLinesFormat}};
        // Each line shown gets a CHARTLINE and its LINEFORMAT, in the order drop, high-low,
        // series.
        for (const auto& [kind, shown, line] : lines) {
            if (!shown) continue;
            Rec(rtCHCHARTLINE, ChartBody().U16(kind));
            LineFormat(*line);
        }
    }

    // BOPOP, and BOPOPCUSTOM naming the points of the second plot by a bit each.
    void OfPie(const ChartGroupInfo& g) {
        // Rounds, clamps to the range and writes the result as 16 bits.
        const auto whole = [](double v, int lo, int hi) {
            return static_cast<uint32_t>(static_cast<uint16_t>(std::clamp<long>(std::lround(v), lo, hi)));
        };
        const bool automatic = g.SplitType == ChartGroupInfo::SplitAuto;
        const uint16_t split = g.SplitType == ChartGroupInfo::SplitByValue     ? chbpSplitValue
                               : g.SplitType == ChartGroupInfo::SplitByPercent ? chbpSplitPercent
                               : g.SplitType == ChartGroupInfo::SplitCustom    ? chbpSplitCustom
                                                                               : chbpSplitPosition;
        // A split value that is NaN or infinite counts as 0.
        const double value = std::isfinite(g.SplitPosition) ? g.SplitPosition : 0;
        // Only the field of the chosen split holds the value: the position (when not automatic),
        // the percent, or the value itself as a number.
        Rec(rtCHBOPPOP, ChartBody()
                            .U8(g.OfPieBar ? chbpBar : chbpPie)
                            .U8(automatic ? 1 : 0)
                            .U16(split)
                            .U16(split == chbpSplitPosition && !automatic ? whole(value, 0, 32000) : 0)
                            .U16(split == chbpSplitPercent ? whole(value, 0, 100) : 0)
                            .U16(static_cast<uint32_t>(std::clamp(g.SecondPlotSize, 5, 200)))
                            .U16(static_cast<uint32_t>(std::clamp(g.GapWidth, 0, 500)))
                            .F64(split == chbpSplitValue ? value : 0)
                            .U16(0));
        if (g.SplitType != ChartGroupInfo::SplitCustom) return;
        // The bit count is the highest valid point plus 1, and at least 1. For example, points {1,
        // 9} give 10 bits in 2 bytes: 02 02.
        int bits = 0;
        for (int p : g.SecondPlotPoints)
            if (p >= 0 && p < 32000) bits = std::max(bits, p + 1);
        ChartBody b;
        b.U16(static_cast<uint32_t>(std::max(bits, 1)));
        std::vector<uint8_t> set(static_cast<size_t>(std::max(bits, 1) + 7) / 8, 0);
        for (int p : g.SecondPlotPoints)
            if (p >= 0 && p < 32000) set[static_cast<size_t>(p) / 8] |= static_cast<uint8_t>(1u << (p % 8));
        Rec(rtCHBOPPOPCUSTOM, b.Bytes(set));
    }

    void Legend() {
        // 'b', 'c', 't' and 'l' pick bottom, corner, top and left; any other letter puts the
        // legend on the right.
        const char p = FInfo->LegendPosition;
        const uint8_t place = p == 'b'   ? chlgBottom
                              : p == 'c' ? chlgCorner
                              : p == 't' ? chlgTop
                              : p == 'l' ? chlgLeft
                                         : chlgRight;
        // Legends at the corner and at the sides list their entries vertically.
        const bool vertical = place == chlgCorner || place == chlgRight || place == chlgLeft;
        Rec(rtCHLEGEND,
            ChartBody().Zeros(16).U8(place).U8(chlgSpaceMedium).U16(chlgAuto | (vertical ? chlgVertical : 0)));
        Begin();
        Rec(rtCHPOS, ChartBody().U16(chposChart).U16(chposParent).Zeros(16));
        Text(chlkNone, {}, {}, FInfo->LegendFont, false);
        // The legend gets a frame only when its fill or its border is not automatic.
        if (!FInfo->LegendFill.Auto || !FInfo->LegendBorder.Auto) Frame(FInfo->LegendBorder, FInfo->LegendFill);
        End();
    }

    // Literal points: the cache after the chart (row = point, column = series).
    void SeriesData() {
        // rows is the longest point list over all series; any says whether any literal point
        // exists. With no literal points, no cache is written.
        uint32_t rows = 0;
        bool any = false;
        for (const ChartSeriesInfo& s : FInfo->Series) {
            rows = std::max<uint32_t>(
                rows, static_cast<uint32_t>(
                          std::max({s.Values.Points.size(), s.Categories.Points.size(), s.BubbleSizes.Points.size()})));
            any = any || !s.Values.Points.empty() || !s.Categories.Points.empty() || !s.BubbleSizes.Points.empty();
        }
        for (const Child& c : FChildren)
            if (c.Values && c.Values->Ref.empty() && !c.Values->Points.empty()) {
                rows = std::max<uint32_t>(rows, static_cast<uint32_t>(c.Values->Points.size()));
                any = true;
            }
        if (!any) return;
        // DIMENSIONS spans those rows and one column per series, children included.
        Rec(rtDIMENSIONS, ChartBody()
                              .U32(0)
                              .U32(rows)
                              .U16(0)
                              .U16(static_cast<uint32_t>(FInfo->Series.size() + FChildren.size()))
                              .U16(0));
        // One SIINDEX per kind of data. Under it go only sources given as literal points: bubble
        // sizes only for bubble series, and custom error bar values among the values.
        for (uint16_t kind : {chsiValues, chsiCategories, chsiBubbles}) {
            Rec(rtCHSIINDEX, ChartBody().U16(kind));
            for (size_t k = 0; k < FInfo->Series.size(); ++k) {
                const ChartSeriesInfo& s = FInfo->Series[k];
                if (kind == chsiBubbles && GroupOf(static_cast<int>(k)).Kind != ChartGroupInfo::Bubble) continue;
                const ChartSource& src = kind == chsiValues       ? s.Values
                                         : kind == chsiCategories ? s.Categories
                                                                  : s.BubbleSizes;
                if (!src.Ref.empty()) continue;
                CachedPoints(static_cast<int>(k), src);
            }
            if (kind == chsiValues)
                for (const Child& c : FChildren)
                    if (c.Values && c.Values->Ref.empty()) CachedPoints(c.Index, *c.Values);
        }
    }

    void CachedPoints(int column, const ChartSource& src) {
        // At most 32,000 points; row i, column the series' number. A numeric source writes NUMBER
        // when the whole text parses, so "12.5" becomes 12.5, while "12a" goes out as a LABEL.
        for (size_t i = 0; i < src.Points.size() && i < 32000; ++i) {
            ChartBody b;
            b.U16(static_cast<uint32_t>(i)).U16(static_cast<uint32_t>(column)).U16(0);
            double v = 0;
            if (src.Numbers && Number(src.Points[i], v)) {
                Rec(rtNUMBER, b.F64(v));
            } else {
                std::u16string u = qm::Utf8ToUtf16(src.Points[i]);
                if (u.size() > 255) u.resize(255);
                b.U16(static_cast<uint32_t>(u.size())).U8(chstWide);
                for (char16_t c : u) b.U16(c);
                Rec(rtLABEL, b);
            }
        }
    }

    // Trend lines and error bars: series of their own after the chart's series (each side of
    // error bars one), numbered on from them.
    struct Child {
        // Index is the child's own series number and Parent its series' number; PlanChildSeries
        // sets either Trend or Bars, never both.
        int Parent = 0, Index = 0;
        const ChartTrendLine* Trend = nullptr;
        const ChartErrorBars* Bars = nullptr;
        bool Plus = true;
        const ChartSource* Values = nullptr; // custom error bars' values
    };

    void PlanChildSeries() {
        // Numbers continue after the series. With 2 series, a trend line and Both error bars on
        // series 0 become 2, 3 (plus) and 4 (minus).
        int next = static_cast<int>(FInfo->Series.size());
        for (size_t k = 0; k < FInfo->Series.size(); ++k) {
            const ChartSeriesInfo& s = FInfo->Series[k];
            for (const ChartTrendLine& t : s.TrendLines) FChildren.push_back({static_cast<int>(k), next++, &t});
            for (const ChartErrorBars& e : s.ErrorBars)
                for (bool plus : {true, false}) {
                    // The plus side is skipped for minus-only bars, and the minus side for
                    // plus-only ones.
                    if (e.Bars == (plus ? ChartErrorBars::Minus : ChartErrorBars::Plus)) continue;
                    const ChartSource* values = e.Type != ChartErrorBars::Custom ? nullptr
                                                : plus                           ? &e.PlusValues
                                                                                 : &e.MinusValues;
                    FChildren.push_back({static_cast<int>(k), next++, nullptr, &e, plus, values});
                }
        }
    }

    // SERIES: the kinds and counts of the series' categories, values and bubble sizes.
    void SeriesRecord(const ChartSeriesInfo& s, bool numericX, uint32_t bubbleSizes) {
        // Categories are text unless numericX; values and bubble sizes are always marked numeric.
        Rec(rtCHSERIES, ChartBody()
                            .U16(numericX ? chsdtNumeric : chsdtText)
                            .U16(chsdtNumeric)
                            .U16(Count(s.Categories))
                            .U16(Count(s.Values))
                            .U16(chsdtNumeric)
                            .U16(bubbleSizes));
    }

    void ChildSeries(const Child& c) {
        const ChartSeriesInfo& parent = FInfo->Series[static_cast<size_t>(c.Parent)];
        const bool scatter = GroupOf(c.Parent).Kind == ChartGroupInfo::Scatter;
        const bool numericX = scatter || (parent.Categories.Ref.empty() && parent.Categories.Numbers);
        // A child reuses its parent's category and value counts and has no bubble sizes.
        SeriesRecord(parent, numericX, 0);
        Begin();
        const std::string name = c.Trend ? c.Trend->Name : std::string();
        // The name's text right after its link, where readers look for a trend line's name.
        AI(chaiName, {}, true);
        if (!name.empty()) SeriesText(name);
        const bool custom = c.Values && !c.Values->Empty();
        // Only custom error bars link their values to a reference; every other link of a child is
        // literal and empty.
        AI(chaiValues, custom ? c.Values->Ref : std::string(), true);
        AI(chaiCategories, {}, true);
        AI(chaiBubbles, {}, true);
        Rec(rtCHDATAFORMAT, ChartBody()
                                .U16(chWholeSeries)
                                .U16(static_cast<uint32_t>(c.Index))
                                .U16(static_cast<uint32_t>(c.Index))
                                .U16(0));
        Begin();
        LineFormat(c.Trend ? c.Trend->Line : c.Bars->Line);
        End();
        // SERPARENT numbers the parent from 1, so series 0 is written as 1.
        Rec(rtCHSERPARENT, ChartBody().U16(static_cast<uint32_t>(c.Parent + 1)));
        if (c.Trend) {
            const ChartTrendLine& t = *c.Trend;
            static const uint8_t kinds[] = {chtrPoly,  chtrLog, chtrPoly,
                                            chtrPower, chtrExp, chtrMovingAverage}; // by the model's kind
            // The order of a polynomial, the period of a moving average, else 1 as other writers put it.
            const uint8_t order = t.Type == ChartTrendLine::Poly ? static_cast<uint8_t>(std::clamp(t.Order, 2, 6))
                                  : t.Type == ChartTrendLine::MovingAverage
                                      ? static_cast<uint8_t>(std::clamp(t.Period, 2, 255))
                                      : 1;
            // Types past the table take its last entry. A polynomial of order 8 writes 6, and a
            // moving average of period 1 writes 2.
            ChartBody b;
            b.U8(kinds[std::min<size_t>(t.Type, 5)]).U8(order);
            // No intercept: the nil number.
            if (std::isnan(t.Intercept)) b.U32(chNilHalf).U32(chNilHalf);
            else b.F64(t.Intercept);
            // Forward and backward periods that are negative, infinite or NaN become 0.
            const auto units = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
            b.U8(t.ShowEquation ? 1 : 0).U8(t.ShowRSquared ? 1 : 0).F64(units(t.Forward)).F64(units(t.Backward));
            Rec(rtCHSERAUXTREND, b);
        } else {
            const ChartErrorBars& e = *c.Bars;
            static const uint8_t kinds[] = {chebFixed, chebPercent, chebStdDev, chebStdError,
                                            chebCustom}; // by the model's kind
            // The side names both the axis (X or Y) and the direction.
            const uint8_t side = e.X ? (c.Plus ? chebXPlus : chebXMinus) : (c.Plus ? chebYPlus : chebYMinus);
            // Custom bars write the count of their values, at least 1; every other kind writes 1.
            Rec(rtCHSERAUXERRBAR, ChartBody()
                                      .U8(side)
                                      .U8(kinds[std::min<size_t>(e.Type, 4)])
                                      .U8(e.NoEndCap ? 0 : 1)
                                      .U8(1)
                                      .F64(std::isfinite(e.Value) ? e.Value : 0)
                                      .U16(custom ? std::max<uint32_t>(1, Count(*c.Values)) : 1));
        }
        End();
    }

    // The equation and R² label of the trend line that is series k.
    void TrendLabel(int k, const ChartFont& font, uint16_t format) {
        BeginText(chtxAlignLeft, font, chtxShowLabel | chtxAutoMode | chtxAutoText, 0);
        AI(chaiName, {}, true, format);
        Rec(rtCHOBJECTLINK, ChartBody().U16(chlkDataLabel).U16(static_cast<uint32_t>(k)).U16(chNoPoint));
        End();
    }

    // The whole text must parse as a finite number: "1e3" passes, while "12 " does not, because of
    // the space left after it.
    static bool Number(const std::string& text, double& v) {
        if (text.empty()) return false;
        char* end = nullptr;
        v = std::strtod(text.c_str(), &end);
        return end && *end == 0 && std::isfinite(v);
    }

    TXLSWorkbook& FBook;
    int FSheet;
    TXLSCustomChart& FChart;
    const ChartInfo* FInfo = nullptr;
    std::map<int, std::string> FFormats; // number formats the records name
    std::vector<bool> FUsed;             // palette entries taken
    // The children planned by PlanChildSeries, in the order of their series.
    std::vector<Child> FChildren;
};

// The characters an .xls chart text holds.
constexpr size_t kXlsChartText = 255;

// A chart's records from its value, as they go into a file: not read back.
std::unique_ptr<TXLSCustomChart> MakeChartRecords(const ChartInfo& info, TXLSWorkbook& book, int sheet, bool chartSheet,
                                                  std::string* why) {
    // A chart with no groups or no series gets no records and no reason.
    if (info.Groups.empty() || info.Series.empty()) return nullptr;
    auto chart = std::make_unique<TXLSCustomChart>(&book.Calculator(), static_cast<uint16_t>(sheet));
    chart->BiffVersion = biffVersion8;
    std::string reason;
    Builder builder(book, sheet, *chart);
    // Build fails before any record is made, and the unfinished chart is dropped.
    if (!builder.Build(info, chartSheet, reason)) {
        if (why) *why = reason;
        return nullptr;
    }
    // Fonts and number formats attach only after every record is made.
    builder.AttachStyles();
    return chart;
}

// Cuts a text to the characters an .xls chart text holds, never in half a character; true when cut.
bool FitXlsText(std::string& text) {
    // Bytes are checked first: a text of 255 bytes or fewer cannot hold more than 255 characters.
    if (text.size() <= kXlsChartText) return false; // UTF-8 bytes: never fewer than the characters
    std::u16string u = qm::Utf8ToUtf16(text);
    if (u.size() <= kXlsChartText) return false;
    // The cut stops before a high surrogate in the 255th place so that no pair is split: a pair at
    // units 255 and 256 leaves 254 units.
    u.resize(qm::IsHighSurrogate(u[kXlsChartText - 1]) ? kXlsChartText - 1 : kXlsChartText);
    text = qm::Utf16ToUtf8(u);
    return true;
}

// An embedded chart's drawing records and OBJ record, as spreadsheet programs write them.
void PutChartDrawing(TMsoDrawing& d, TMsoShapeContainer& k) {
    // Fixed option values for the host shape, set as given.
    TMsoFbtOpt props;
    for (auto [id, v] : std::initializer_list<std::pair<uint16_t, uint32_t>>{{opLockAgainstGrouping, 0x01040104},
                                                                             {opTextBooleans, 0x00080008},
                                                                             {opFillColor, 0x0800004E},
                                                                             {opFillBackColor, 0x0800004D},
                                                                             {opFillBooleans, 0x00110010},
                                                                             {opLineColor, 0x0800004D},
                                                                             {opLineBooleans, 0x00080008},
                                                                             {opShadowBooleans, 0x00020000},
                                                                             {opGroupBooleans, 0x00080000}})
        props.Set(id, v);
    // A host shape at the container's anchor and object id; its kept records receive the OBJ
    // record below.
    auto host = NewHostShape(d, *k.GetAnchor(), objChart, k.ObjId, objChartFlags, props);
    XLSKeptShape& h = KeptOf(*host);
    // OBJ with its common data: the host's object type, id and flags.
    h.Segments[0].Records.push_back(
        {rtOBJ, ChartBody().U16(ftCmo).U16(18).U16(h.ObjType).U16(host->ObjId).U16(h.ObjFlags).Zeros(12).U32(0).D});
    // The host's identity and records move into the container, which becomes the chart's shape,
    // with the chart in its first segment.
    XLSKeptShape& kept = KeptOf(k);
    kept.ShapeId = h.ShapeId;
    kept.ShapeIds = std::move(h.ShapeIds);
    kept.ShapeType = h.ShapeType;
    kept.ShapeFlags = h.ShapeFlags;
    kept.ObjType = h.ObjType;
    kept.ObjFlags = h.ObjFlags;
    // The payload becomes a chart only when it is not one already, so a chart it holds stays.
    if (!k.As<XLSPayload::Chart>()) k.Payload = XLSPayload::Chart{};
    kept.Segments = std::move(h.Segments);
    kept.ChartSegment = 0;
}

// A chart that holds no records gets them made from its value; false when they cannot be.
bool MakeRecordsOfValue(TXLSCustomChart& chart, TXLSWorkbook& book, int sheet, bool chartSheet) {
    // A chart that already holds records is left as it is.
    if (chart.HasRecords()) return true;
    ChartInfo info;
    if (!chart.GetInfo(info)) return false;
    // The value is cut to .xls limits first; the list of losses is not used here.
    FitXlsChartTexts(info);
    std::unique_ptr<TXLSCustomChart> made = MakeChartRecords(info, book, sheet, chartSheet, nullptr);
    if (!made) return false;
    // Only the records, fonts, formats and version move over; the chart's value stays as it was.
    chart.Items = std::move(made->Items);
    chart.Fonts = std::move(made->Fonts);
    chart.NumFormats = std::move(made->NumFormats);
    chart.BiffVersion = biffVersion8;
    return true;
}

// Whether any line or border of the chart is one that pred holds for.
bool AnyLine(const ChartInfo& info, const std::function<bool(const ChartLine&)>& pred) {
    // Checks the borders of the chart area, plot area, legend and title; each axis' line and grid
    // lines; the group lines; and every series, point, trend line and error bar line.
    for (const ChartLine* l : {&info.ChartAreaBorder, &info.PlotAreaBorder, &info.LegendBorder, &info.TitleBorder})
        if (pred(*l)) return true;
    for (const ChartAxisFormat* a : {&info.CategoryFormat, &info.ValueFormat, &info.SecondaryCategoryFormat,
                                     &info.SecondaryValueFormat, &info.SeriesFormat})
        if (pred(a->Line) || pred(a->GridLines)) return true;
    for (const ChartGroupInfo& g : info.Groups)
        for (const ChartLine* l :
             {&g.DropLinesFormat, &g.HighLowLinesFormat, &g.SeriesLinesFormat, &g.UpBorder, &g.DownBorder})
            if (pred(*l)) return true;
    for (const ChartSeriesInfo& s : info.Series) {
        if (pred(s.Border)) return true;
        for (const ChartSeriesInfo::PointFormat& p : s.PointFormats)
            if (pred(p.Border)) return true;
        for (const ChartTrendLine& t : s.TrendLines)
            if (pred(t.Line)) return true;
        for (const ChartErrorBars& e : s.ErrorBars)
            if (pred(e.Line)) return true;
    }
    return false;
}

// An .xls chart's series holds at most 32,000 points: literal points past that, and formats and
// labels of points past it, are cut. True when any was.
bool CutXlsPoints(ChartInfo& info) {
    constexpr size_t kXlsPoints = 32000;
    bool cut = false;
    // A point format or label past the limit is removed: one at index 32000 goes, one at 31999
    // stays.
    const auto past = [](const auto& p) { return p.Index >= static_cast<int>(kXlsPoints); };
    const auto fit = [&](ChartSource& src) {
        if (src.Points.size() > kXlsPoints) src.Points.resize(kXlsPoints), cut = true;
    };
    for (ChartSeriesInfo& s : info.Series) {
        for (ChartSource* src : {&s.Values, &s.Categories, &s.BubbleSizes}) fit(*src);
        for (ChartErrorBars& e : s.ErrorBars) fit(e.PlusValues), fit(e.MinusValues);
        cut |= std::erase_if(s.PointFormats, past) > 0;
        cut |= std::erase_if(s.PointLabels, past) > 0;
    }
    for (ChartGroupInfo& g : info.Groups)
        cut |= std::erase_if(g.SecondPlotPoints, [](int p) { return p >= static_cast<int>(kXlsPoints); }) > 0;
    return cut;
}

// An .xls chart holds at most 255 series, trend lines and error bars among them (each direction
// of error bars one): the series past that are cut, with their groups left without any; a first
// series past the limit on its own keeps its error bars and the trend lines that fit. False when
// the chart fits.
bool CutXlsSeries(ChartInfo& info) {
    // Error bars that show both sides count as two series.
    const auto bars = [](const ChartErrorBars& e) -> size_t { return e.Bars == ChartErrorBars::Both ? 2 : 1; };
    size_t total = 0, keep = 0;
    // Series are kept from the front while their running total fits. With one trend line each, 127
    // series make 254, and a 128th would make 256, so 127 stay.
    for (; keep < info.Series.size(); ++keep) {
        const ChartSeriesInfo& s = info.Series[keep];
        size_t n = 1 + s.TrendLines.size();
        for (const ChartErrorBars& e : s.ErrorBars) n += bars(e);
        if (total + n > kXlsChartSeries) break;
        total += n;
    }
    if (keep == info.Series.size()) return false;
    // When even the first series does not fit on its own, it is still kept: its error bars whole,
    // and its trend lines cut to the room left.
    if (keep == 0) {
        ChartSeriesInfo& first = info.Series[0];
        size_t room = kXlsChartSeries - 1;
        for (const ChartErrorBars& e : first.ErrorBars) room -= bars(e); // two directions at most
        if (first.TrendLines.size() > room) first.TrendLines.resize(room);
        keep = 1;
    }
    info.Series.resize(keep);
    // Kept series keep their numbers, so groups lose only the indexes past the kept ones; groups
    // left empty are removed.
    for (ChartGroupInfo& g : info.Groups)
        std::erase_if(g.Series, [&](int k) { return k < 0 || static_cast<size_t>(k) >= keep; });
    std::erase_if(info.Groups, [](const ChartGroupInfo& g) { return g.Series.empty(); });
    return true;
}

} // namespace

std::vector<std::string> FitXlsChartTexts(ChartInfo& info) {
    std::vector<std::string> cut;
    // Each kind of loss is named once, in the order it is found.
    const auto lose = [&](bool on, const char* what) {
        if (on && std::find(cut.begin(), cut.end(), what) == cut.end()) cut.emplace_back(what);
    };
    bool texts = false;
    // Titles are cut to 255 characters.
    for (std::string* t : {&info.Title, &info.CategoryAxisTitle, &info.ValueAxisTitle, &info.SecondaryCategoryAxisTitle,
                           &info.SecondaryValueAxisTitle, &info.SeriesAxisTitle})
        texts |= FitXlsText(*t);
    for (ChartSeriesInfo& s : info.Series) {
        texts |= FitXlsText(s.Name.Text);
        for (ChartSource* src : {&s.Name, &s.Values, &s.Categories, &s.BubbleSizes})
            for (std::string& p : src->Points) texts |= FitXlsText(p);
        for (ChartTrendLine& t : s.TrendLines) texts |= FitXlsText(t.Name);
        bool labels = false;
        for (ChartSeriesInfo::PointLabel& l : s.PointLabels) labels |= FitXlsText(l.Text);
        // Cut words of point labels are reported as a loss of their own.
        lose(labels, "数据标签的文字");
        // An .xls chart gives colours and a size only to markers of a kind it names.
        if (s.Marker == ChartMarker::Auto && (s.MarkerFill != kChartAuto || s.MarkerLine != kChartAuto ||
                                              s.MarkerNoFill || s.MarkerNoLine || s.MarkerSize != 0)) {
            // An automatic marker loses its colours and size.
            s.MarkerFill = s.MarkerLine = kChartAuto;
            s.MarkerNoFill = s.MarkerNoLine = false;
            s.MarkerSize = 0;
            lose(true, "标记格式");
        }
    }
    lose(texts, "超过 255 个字符的文字");
    // Series are cut before points. Then line widths that LineWidthCut reports are named; the
    // lines themselves are not changed here.
    lose(CutXlsSeries(info), "超出 255 个的系列");
    lose(CutXlsPoints(info), "超出 32,000 个的数据点");
    lose(AnyLine(info,
                 [](const ChartLine& l) { return !l.Auto && l.Style != ChartLine::None && LineWidthCut(l.Width); }),
         "线条粗细");
    return cut;
}

std::unique_ptr<TXLSCustomChart> BuildChart(const ChartInfo& info, TXLSWorkbook& book, int sheet, bool chartSheet,
                                            std::string* why) {
    // The records are read back with ReadChartInfo, and the value read is kept with the chart. A
    // chart that does not read back is refused with why set to "records".
    std::unique_ptr<TXLSCustomChart> chart = MakeChartRecords(info, book, sheet, chartSheet, why);
    if (!chart) return nullptr;
    // What was made must read as a chart (the other formats' writers start from there).
    ChartInfo check;
    if (!ReadChartInfo(*chart, check)) {
        if (why) *why = "records";
        return nullptr;
    }
    chart->SetInfoOfRecords(std::move(check));
    return chart;
}

TMsoShapeContainer* AddChartShape(TMsoDrawing& d, const XLSShapeAnchor& a, std::unique_ptr<TXLSCustomChart> chart) {
    // No chart, or an anchor outside the BIFF8 grid: no shape is made.
    if (!chart || !AnchorInBiff8Grid(a)) return nullptr;
    auto k = std::make_unique<TMsoShapeContainer>(&d);
    k->FAnchor = a;
    // A new object id from the drawing; PutChartDrawing then gives the shape its records.
    k->ObjId = d.NextObjId();
    k->Payload = XLSPayload::Chart{std::move(chart)};
    PutChartDrawing(d, *k);
    return d.Shapes().Add(std::move(k));
}

bool XlsWritesChart(const TMsoShapeContainer& shape) {
    // Only a chart held as records is written. One with kept drawing segments is written as it is;
    // one without needs an anchor inside the BIFF8 grid.
    if (!shape.ChartValue()) return false;
    const XLSKeptShape& kept = KeptOf(shape);
    if (!HeldAsRecords(shape, kept)) return false;
    const auto& k = shape;
    if (!kept.Segments.empty()) return true;
    const XLSShapeAnchor* a = k.GetAnchor();
    return a && AnchorInBiff8Grid(*a);
}

std::vector<TXLSCustomChart*> PrepareXlsCharts(TXLSWorkbook& book) {
    std::vector<TXLSCustomChart*> made;
    // make lists only charts whose records were made by this call, not those that already had
    // them.
    const auto make = [&](TXLSCustomChart& chart, int sheet, bool chartSheet) {
        const bool had = chart.HasRecords();
        const bool ok = MakeRecordsOfValue(chart, book, sheet, chartSheet);
        if (!had && chart.HasRecords()) made.push_back(&chart);
        return ok;
    };
    IXLSWorkSheets& sheets = book.GetWorksheets();
    // Sheets are numbered from 1.
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet& s = *sheets.RawItem(i);
        if (TXLSCustomChart* chart = s.GetChart()) make(*chart, i, true);
        if (!s.GetDrawing()) continue;
        TMsoDrawing& d = s.Drawing();
        for (const auto& shape : d.Shapes().All()) {
            if (!shape->HeldAsRecords()) continue;
            auto& k = *shape;
            if (!XlsWritesChart(k)) continue;
            // A chart read from another format: its drawing records too.
            if (make(*k.ChartValue(), i, false) && KeptOf(k).Segments.empty()) PutChartDrawing(d, k);
        }
    }
    // This list is what ForgetMadeRecords takes.
    return made;
}

void ForgetMadeRecords(const std::vector<TXLSCustomChart*>& charts) {
    for (TXLSCustomChart* chart : charts) {
        // Items, fonts, formats and version return to a fresh chart's, leaving Items empty; fonts,
        // number formats and palette entries the workbook gained while they were made stay.
        chart->Items.clear();
        chart->Fonts.reset();
        chart->NumFormats.reset();
        chart->BiffVersion = TXLSCustomChart().BiffVersion;
    }
}

} // namespace qm::xls
