// Reading and saving a drawing-heavy workbook in both formats: 40 sheets, each a table of 40 rows
// under a filter (its drop-down arrows) and beside it 6 charts (lines and scatter points with
// markers and trend lines, bars, a bar-and-line combination, stacked areas, a pie), 4 pictures,
// 8 notes, 10 drawn shapes with their fill, line and font (arrows and callouts with adjust
// values), 2 groups (one holding a group and a picture) and 2 form controls. Everything lies
// inside the .xls grid, so both formats hold all of it.
//
//   bench_xls_drawing                  Google Benchmark: reading the .xlsx and the .xls from memory;
//                                      saving each as read, as .xlsx and as .xls, to memory
//   bench_xls_drawing --make DIR       writes DIR/drawing.xlsx and DIR/drawing.xls (the files
//                                      bench/xls_drawing_vs_before.sh times two builds on)
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSChart.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace qm::xls;

// Each sheet holds kRows data rows under a header row, with categories in column A and
// kSeriesColumns value columns beside it (B through G).
constexpr int kSheets = 40, kRows = 40, kSeriesColumns = 6;
constexpr int kCharts = 6, kPictures = 4, kNotes = 8, kShapes = 10;

// ---- pictures: small PNGs, each different (the store keeps one copy of equal bytes) ----

void Be32(std::vector<uint8_t>& v, uint32_t x) {
    // Writes the most significant byte first: 48 becomes 00 00 00 30.
    for (int i = 3; i >= 0; --i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// Writes a PNG chunk as length, type, data and CRC. start marks the type's first byte, so the CRC
// covers the type and the data but not the length.
void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    Be32(png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Be32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// A 48 x 48 RGB picture of diagonal stripes coloured after seed.
std::vector<uint8_t> Png(int seed) {
    // Each of the 48 rows is one filter byte followed by 48 RGB pixels, so raw grows to 48 × 145 =
    // 6,960 bytes.
    constexpr int kSide = 48;
    std::vector<uint8_t> raw;
    for (int y = 0; y < kSide; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < kSide; ++x) {
            // Stripes are 6 pixels wide along the diagonal. seed shifts the stripes and changes
            // their colour, and the uint8_t casts wrap any product above 255.
            const bool stripe = ((x + y + seed) / 6) % 2 == 0;
            raw.push_back(static_cast<uint8_t>(stripe ? 40 + seed * 37 : 250));
            raw.push_back(static_cast<uint8_t>(stripe ? 90 + seed * 11 : 240));
            raw.push_back(static_cast<uint8_t>(stripe ? 160 : 200 + x));
        }
    }
    // compressBound gives the largest possible output. compress2 then sets n to the real length,
    // and resize trims idat to it.
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> idat(n);
    compress2(idat.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 6);
    idat.resize(n);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    Be32(ihdr, kSide);
    Be32(ihdr, kSide);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter, not interlaced
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", idat);
    // IEND has no data, so its CRC covers only the four type bytes.
    Chunk(png, "IEND", {});
    return png;
}

// ---- charts ----

std::string Column(int column) { return std::string(1, static_cast<char>('A' + column)); }

// Builds an absolute column range from 0-based rows. For example, Ref("S", 1, 1, 40) gives
// "'S'!$B$2:$B$41".
std::string Ref(const std::string& sheet, int column, int firstRow, int lastRow) {
    return "'" + sheet + "'!$" + Column(column) + "$" + std::to_string(firstRow + 1) + ":$" + Column(column) + "$" +
           std::to_string(lastRow + 1);
}

// Marker i of square, diamond, triangle, x, star, circle, plus, in the type the model gives the
// field (an .xls marker number or ChartMarker).
template <typename SeriesInfo>
void SetMarker(SeriesInfo& s, int i) {
    using M = decltype(s.Marker);
    // The branch is chosen at compile time from the field's type. Both lists cycle with i mod 7,
    // so i = 9 picks the third entry.
    if constexpr (std::is_enum_v<M>) {
        static constexpr M kKinds[] = {M::Square, M::Diamond, M::Triangle, M::X, M::Star, M::Circle, M::Plus};
        s.Marker = kKinds[i % std::size(kKinds)];
    } else {
        static constexpr int kKinds[] = {1, 2, 3, 4, 5, 8, 9};
        s.Marker = kKinds[i % std::size(kKinds)];
    }
}

// A series of the table's column (1-based past the category column A) over its first rows.
ChartSeriesInfo Series(const std::string& sheet, int column, int marker, int rows = kRows) {
    // The name comes from the column's header row, the values from data rows 1 through rows, and
    // the categories from column A over the same rows. For column 2 with 40 rows, the values are
    // $C$2:$C$41.
    ChartSeriesInfo s;
    s.Name.Ref = Ref(sheet, column, 0, 0);
    s.Values.Ref = Ref(sheet, column, 1, rows);
    s.Categories.Ref = Ref(sheet, 0, 1, rows);
    SetMarker(s, marker);
    // The marker size runs 5, 6, 7 as column steps through its remainders mod 3, and the colours
    // shift with each column.
    s.MarkerSize = 5 + column % 3;
    s.MarkerFill = 0x1F4E79u + 0x101010u * static_cast<uint32_t>(column);
    s.MarkerLine = 0x203040u;
    s.Border.Auto = false;
    s.Border.Color = 0x2E75B6u + 0x0A0A00u * static_cast<uint32_t>(column);
    s.Border.Width = 19050;
    s.Fill.Auto = false;
    s.Fill.Color = 0x5B9BD5u + 0x080808u * static_cast<uint32_t>(column);
    return s;
}

ChartTrendLine Trend(ChartTrendLine::Kind kind) {
    ChartTrendLine t;
    t.Type = kind;
    // Order and Period are set whatever the kind. The equation is shown only on linear trend
    // lines, and R² only on polynomial ones.
    t.Order = 3;
    t.Period = 4;
    t.ShowEquation = kind == ChartTrendLine::Linear;
    t.ShowRSquared = kind == ChartTrendLine::Poly;
    t.Line.Auto = false;
    t.Line.Color = 0xC00000;
    t.Line.Style = ChartLine::Dash;
    return t;
}

// The chart of kind 0..5 over the table of sheet.
ChartInfo Chart(const std::string& sheet, int kind) {
    // Kinds 2 and 3 are both Bar. Kind 3 is turned into the bar-and-line combination further down.
    static constexpr ChartGroupInfo::Type kKinds[] = {ChartGroupInfo::Line, ChartGroupInfo::Scatter,
                                                      ChartGroupInfo::Bar,  ChartGroupInfo::Bar,
                                                      ChartGroupInfo::Area, ChartGroupInfo::Pie};
    ChartInfo c;
    c.Title = sheet + " 图表 " + std::to_string(kind + 1);
    c.Legend = true;
    // Picks one letter of "rbtl", so kinds 0–5 get r, b, t, l, r, b.
    c.LegendPosition = "rbtl"[kind % 4];
    const bool pie = kKinds[kind] == ChartGroupInfo::Pie;
    // A pie gets no axes and no value grid lines.
    c.CategoryAxis = c.ValueAxis = c.ValueGridLines = !pie;
    if (!pie) {
        c.CategoryAxisTitle = "期次";
        c.ValueAxisTitle = "金额（元）";
        c.ValueFormat.NumberFormat = "#,##0.00";
    }
    c.TitleFont.Name = "宋体";
    c.TitleFont.Size = 14;
    c.TitleFont.Bold = true;
    c.PlotAreaFill.Auto = false;
    c.PlotAreaFill.Color = 0xF2F2F2;
    ChartGroupInfo g;
    g.Kind = kKinds[kind];
    g.Stacked = kKinds[kind] == ChartGroupInfo::Area;
    const int series = pie ? 1 : 4;
    for (int k = 0; k < series; ++k) {
        // Series k uses column 1 + (kind + k) mod 6. For kind 2 that is columns 3–6 (D–G). The
        // pie's single series spans only 8 rows.
        c.Series.push_back(Series(sheet, 1 + (kind + k) % kSeriesColumns, k + kind, pie ? 8 : kRows));
        g.Series.push_back(k);
    }
    // Kinds 0 and 1 touch series indexes up to 3, which exist because every non-pie chart has 4
    // series.
    if (kind == 0) {
        c.Series[0].TrendLines = {Trend(ChartTrendLine::Linear)};
        c.Series[1].Smooth = true;
        c.Series[3].Labels.Value = true;
        c.Series[3].LabelNumberFormat = "0.0";
    } else if (kind == 1) {
        c.Series[0].TrendLines = {Trend(ChartTrendLine::Poly), Trend(ChartTrendLine::MovingAverage)};
        c.Series[2].TrendLines = {Trend(ChartTrendLine::Exp)};
        for (ChartSeriesInfo& s : c.Series) s.NoLine = true;
    } else if (kind == 2) {
        c.Series[1].Labels.Value = true;
    } else if (kind == 5) {
        g.Varied = true;
        c.Series[0].Labels.Percent = c.Series[0].Labels.Category = true;
        for (int p = 0; p < 4; ++p) {
            ChartSeriesInfo::PointFormat f;
            f.Index = p;
            f.Fill.Auto = false;
            f.Fill.Color = 0x4472C4u + 0x202000u * static_cast<uint32_t>(p);
            c.Series[0].PointFormats.push_back(f);
        }
    }
    // For kind 3 the bar group keeps series 0 and 1, and a second group draws 2 and 3 as lines.
    // This overrides the four-series list built in the loop.
    if (kind == 3) { // bars and a line over them
        ChartGroupInfo line;
        line.Kind = ChartGroupInfo::Line;
        line.Series = {2, 3};
        g.Series = {0, 1};
        c.Groups = {g, line};
        c.Series[3].TrendLines = {Trend(ChartTrendLine::Linear)};
    } else {
        c.Groups = {g};
    }
    return c;
}

// The chart is built on the workbook's calculator and the sheet's index. If SetInfo rejects the
// info, nothing is added and false is returned. Otherwise the chart is moved into a shape
// container with the anchor and the drawing's next object id, and that container goes into the
// drawing's shape list.
bool AddChart(TXLSWorkbook& book, IXLSWorksheet& sheet, const ChartInfo& info, const XLSShapeAnchor& anchor) {
    auto chart = std::make_unique<TXLSCustomChart>(&book.Calculator(), static_cast<uint16_t>(sheet.GetIndex()));
    if (!chart->SetInfo(info)) return false;
    TMsoDrawing& d = sheet.Drawing();
    auto k = std::make_unique<TMsoShapeContainer>(&d);
    k->FAnchor = anchor;
    k->ObjId = d.NextObjId();
    k->Payload = XLSPayload::Chart{std::move(chart)};
    d.Shapes().Add(std::move(k));
    return true;
}

// ---- drawn shapes, groups, controls ----

XLSShapeAnchor Box(int row, int column, int rows, int columns) {
    // Spans rows rows and columns columns from the given cell, with the same offsets inside the
    // corner cells for every box.
    XLSShapeAnchor a;
    a.Placement = XLSPlacement::MoveOnly;
    a.Row1 = row, a.Col1 = column, a.Row2 = row + rows, a.Col2 = column + columns;
    a.Dx1Emu = 76200, a.Dy1Emu = 25400, a.Dx2Emu = 304800, a.Dy2Emu = 80962;
    return a;
}

// A text box every fifth, an outline else.
XLSPayload::Drawn DrawnKind(int i) { return {.TextBox = i % 5 == 0}; }

// The preset cycles through the eight kinds. Text boxes (i = 0, 5) are plain rectangles without
// adjust values, shapes 3 and 7 are flipped, and every third shape gets a font name (empty for the
// others). Over i = 0..9 the fill steps down from 0xFFC000 to 0xFF2700.
XLSShapeValue Drawn(int i) {
    struct Kind {
        const char* Preset;
        std::vector<XLSAdjustValue> Adjust;
    };
    static const Kind kKinds[] = {{"rect", {}},
                                  {"ellipse", {}},
                                  {"roundRect", {{"adj", 16667}}},
                                  {"rightArrow", {{"adj1", 50000}, {"adj2", 60000}}},
                                  {"wedgeRectCallout", {{"adj1", -20833}, {"adj2", 62500}}},
                                  {"diamond", {}},
                                  {"leftRightArrow", {{"adj1", 40000}, {"adj2", 45000}}},
                                  {"line", {}}};
    const Kind& k = kKinds[i % std::size(kKinds)];
    XLSShapeValue v;
    const bool textBox = DrawnKind(i).TextBox;
    v.Preset = textBox ? "rect" : k.Preset;
    if (!textBox) v.Adjust = k.Adjust;
    v.FlipH = i % 4 == 3;
    v.Look.Fill = 0xFFC000u - 0x001100u * static_cast<uint32_t>(i);
    v.Look.Line = 0x2F5597u;
    v.Look.LineWidth = 12700 * (1 + i % 3);
    v.Look.Bold = i % 2 == 0;
    v.Look.FontColor = 0x203864u;
    v.Look.FontHeight = static_cast<uint16_t>(200 + 40 * (i % 3));
    v.Look.FontName = i % 3 == 0 ? "黑体" : "";
    return v;
}

// A line is turned into a rectangle inside a group, though none of the indexes Group passes (0–4)
// falls on the line kind. Each child takes a 900 × 500 box at left, top in the group's own
// coordinates.
std::unique_ptr<TMsoShapeContainer> Child(TMsoDrawing& d, int i, int left, int top) {
    auto c = std::make_unique<TMsoShapeContainer>(&d);
    c->Payload = DrawnKind(i);
    c->Shape = Drawn(i);
    if (c->IsLine()) c->Shape.Preset = "rect";
    c->InGroup = {left, top, left + 900, top + 500};
    c->Shape.Text = u"组内 " + std::u16string(1, static_cast<char16_t>(u'1' + i));
    return c;
}

// Three shapes, a picture of the store and a group of two more.
XLSShapeGroup Group(TMsoDrawing& d, uint32_t pictureIndex) {
    // In the group's 3000 × 2000 space, three shapes run across the top. The picture sits at the
    // lower left and the inner group, with its own 2000 × 600 space, at the lower right.
    XLSShapeGroup g;
    g.Left = 0, g.Top = 0, g.Right = 3000, g.Bottom = 2000;
    g.Children.push_back(Child(d, 0, 0, 0));
    g.Children.push_back(Child(d, 1, 1000, 0));
    g.Children.push_back(Child(d, 3, 2000, 0));
    auto& picture = *g.Children.emplace_back(std::make_unique<TMsoShapeContainer>(&d));
    picture.Payload = XLSPayload::Picture{};
    picture.Shape.PictureIndex = pictureIndex;
    picture.InGroup = {0, 1000, 900, 1900};
    auto& inner = *g.Children.emplace_back(std::make_unique<TMsoShapeContainer>(&d));
    inner.InGroup = {1000, 1000, 3000, 2000};
    // Switches the payload to a group and creates its value in the same step, keeping a reference
    // to fill in.
    XLSShapeGroup& box = inner.Payload.emplace<XLSPayload::Group>().Value.emplace();
    box.Left = 0, box.Top = 0, box.Right = 2000, box.Bottom = 600;
    box.Children.push_back(Child(d, 2, 0, 0));
    box.Children.push_back(Child(d, 4, 1000, 0));
    return g;
}

// The control's kind, as the model holds it (Kind, or the .xls OBJ type).
template <typename Control>
void SetControlKind(Control& c, XLSControlKind kind, uint16_t objType) {
    // Sets Kind when the control type has that member, and otherwise the OBJ type number.
    if constexpr (requires { c.Kind; }) c.Kind = kind;
    else c.ObjType = objType;
}

void AddControls(IXLSWorksheet& sheet, int row) {
    const XLSShapeAnchor check = Box(row, 9, 1, 2), button = Box(row, 12, 1, 2);
    XLSFormControl box;
    SetControlKind(box, XLSControlKind::CheckBox, 11);
    box.Anchor = check;
    box.Text = u"已核对";
    box.Link = "$I$" + std::to_string(row + 1);
    box.Checked = 1;
    sheet.Drawing().AddFormControl(box);
    XLSFormControl b;
    SetControlKind(b, XLSControlKind::Button, 7);
    b.Anchor = button;
    b.Text = u"打印";
    sheet.Drawing().AddFormControl(b);
}

// ---- the workbook ----

void FillSheet(TXLSWorkbook& book, IXLSWorksheet& sheet, int n) {
    const std::string name = "报表" + std::to_string(n + 1);
    sheet.SetName(name);
    sheet.SetCellValue(0, 0, std::string("期次"));
    for (int c = 1; c <= kSeriesColumns; ++c) sheet.SetCellValue(0, c, "项目" + std::to_string(c));
    for (int r = 1; r <= kRows; ++r) {
        sheet.SetCellValue(r, 0, "第" + std::to_string(r) + "期");
        // For example, c = 1, r = 1 on sheet n = 0 gives 100 + 1 × 2 + 0 = 102.
        for (int c = 1; c <= kSeriesColumns; ++c) sheet.SetCellValue(r, c, 100.0 * c + r * (c % 3 + 1) + 0.5 * n);
    }
    // The filter spans the header row through the last data row, and column A through the last
    // series column.
    sheet.Features().Autofilter().SetArea(1, 1, kRows + 1, kSeriesColumns + 1);

    // The charts sit two to a band, with bands 16 rows apart from row 1, in columns 9 and 17, each
    // 14 rows by 7 columns.
    for (int k = 0; k < kCharts; ++k)
        AddChart(book, sheet, Chart(name, k), Box(1 + (k / 2) * 16, 9 + (k % 2) * 8, 14, 7));

    TMSOPictureList& store = book.DrawingGroup().Pictures();
    uint32_t firstPicture = 0;
    for (int p = 0; p < kPictures; ++p) {
        // The seed n × 4 + p differs for every picture in the workbook (0–159), so the store gets
        // 160 different images. firstPicture keeps one past the first picture's Index, the form in
        // which the groups receive it.
        TMSOPicture* picture = store.AddData(XLSPictureKind::PNG, Png(n * kPictures + p));
        if (p == 0) firstPicture = static_cast<uint32_t>(picture->Index + 1);
        TMsoDrawing& d = sheet.Drawing();
        d.Pictures().AddPicture(d.AddPictureShape(*picture, Box(50 + p * 5, 25, 4, 2)));
    }

    for (int i = 0; i < kNotes; ++i) {
        // The notes sit on rows 1, 5, …, 29 and move across the series columns.
        TXLSComment* note = sheet.Comments().GetOrAdd(1 + i * 4, 1 + i % kSeriesColumns);
        note->SetTextUtf8("请核对第" + std::to_string(1 + i * 4) + "期的金额\n经办人签字后入账");
        note->NoteShape()->Note()->Author = u"会计";
    }

    for (int i = 0; i < kShapes; ++i) {
        XLSShapeValue shape = Drawn(i);
        // A line gets no text unless it is a text box, so of shapes 0–9 only shape 7 stays without
        // text.
        if (DrawnKind(i).TextBox || shape.Preset != "line")
            shape.Text = u"说明 " + std::u16string(1, char16_t(u'0' + i));
        sheet.Drawing().AddDrawnShape(DrawnKind(i), std::move(shape), Box(50 + (i / 5) * 4, (i % 5) * 3, 3, 2));
    }

    // Both groups refer to the same first picture of the sheet, side by side at row 60.
    sheet.Drawing().AddShapeGroup(Group(sheet.Drawing(), firstPicture), Box(60, 0, 6, 4));
    sheet.Drawing().AddShapeGroup(Group(sheet.Drawing(), firstPicture), Box(60, 6, 6, 4));
    AddControls(sheet, 68);
}

std::shared_ptr<TXLSWorkbook> Workload() {
    auto book = TXLSWorkbook::Create();
    for (int n = 0; n < kSheets; ++n) FillSheet(*book, *book->GetWorksheets().Add(), n);
    return book;
}

// Directory creation errors are ignored, and the two saves differ only in the file name's
// extension. At the first failure the save error is printed and nothing more is written.
bool Make(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    auto book = Workload();
    for (const char* name : {"drawing.xlsx", "drawing.xls"})
        if (book->SaveAs((dir / name).string()) != xlsOk) {
            std::fprintf(stderr, "%s: %s\n", name, book->GetLastSaveError().c_str());
            return false;
        }
    return true;
}

struct Files {
    std::string Xlsx, Xls;
};

// Builds the files once, on first use: it writes them to a temporary directory, reads both back
// into memory and removes the directory. If Make fails, both strings stay empty.
const Files& Workfiles() {
    static const Files files = [] {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qm_bench_xls_drawing";
        Files f;
        if (!Make(dir)) return f;
        const auto read = [&](const char* name) {
            std::ifstream in(dir / name, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        f.Xlsx = read("drawing.xlsx");
        f.Xls = read("drawing.xls");
        std::filesystem::remove_all(dir);
        return f;
    }();
    return files;
}

// Save passes this either format's bytes. Any result other than 1 gives nullptr.
std::shared_ptr<TXLSWorkbook> Read(const std::string& bytes) {
    auto book = TXLSWorkbook::Create();
    if (LoadWorkbookFromBytes(*book, bytes) != 1) return nullptr;
    return book;
}

// Reads through the XLSX loader directly. Creating the workbook and destroying it at the end of
// each iteration are both timed.
void BM_ReadXlsx(benchmark::State& state) {
    const std::string& bytes = Workfiles().Xlsx;
    for (auto _ : state) {
        auto book = TXLSWorkbook::Create();
        if (LoadXLSXFromBytes(*book, bytes) != 1) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(book.get());
    }
}
BENCHMARK(BM_ReadXlsx)->Unit(benchmark::kMillisecond);

void BM_ReadXls(benchmark::State& state) {
    const std::string& bytes = Workfiles().Xls;
    for (auto _ : state) {
        auto book = Read(bytes);
        if (!book) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(book.get());
    }
}
BENCHMARK(BM_ReadXls)->Unit(benchmark::kMillisecond);

// A save of a workbook as read from in, as .xlsx or as .xls. Each save gets a workbook read anew:
// an .xls save keeps the chart records it makes in the model, so a second save does less.
template <bool ToXlsx>
void Save(benchmark::State& state, const std::string& in) {
    // Only the save itself is timed: the read before it and the teardown after it both run with
    // the timer paused.
    for (auto _ : state) {
        state.PauseTiming();
        auto book = Read(in);
        state.ResumeTiming();
        if (!book) {
            state.SkipWithError("read failed");
            break;
        }
        bool ok;
        if constexpr (ToXlsx) {
            std::string out;
            ok = SaveXLSXToBytes(*book, out) == 1;
            benchmark::DoNotOptimize(out.data());
        } else {
            std::vector<uint8_t> out;
            ok = BuildWorkbookStream(*book, out) == 1;
            benchmark::DoNotOptimize(out.data());
        }
        if (!ok) state.SkipWithError("save failed");
        state.PauseTiming();
        book.reset(); // the teardown is not the save's
        state.ResumeTiming();
    }
}

// The four pairings of source format and target format, each starting from the bytes held in
// memory.
void BM_SaveXlsxAsXlsx(benchmark::State& state) { Save<true>(state, Workfiles().Xlsx); }
BENCHMARK(BM_SaveXlsxAsXlsx)->Unit(benchmark::kMillisecond);
void BM_SaveXlsAsXls(benchmark::State& state) { Save<false>(state, Workfiles().Xls); }
BENCHMARK(BM_SaveXlsAsXls)->Unit(benchmark::kMillisecond);
void BM_SaveXlsxAsXls(benchmark::State& state) { Save<false>(state, Workfiles().Xlsx); }
BENCHMARK(BM_SaveXlsxAsXls)->Unit(benchmark::kMillisecond);
void BM_SaveXlsAsXlsx(benchmark::State& state) { Save<true>(state, Workfiles().Xls); }
BENCHMARK(BM_SaveXlsAsXlsx)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // With --make DIR, only the two files are written, and the exit code says whether both were
    // saved; no benchmark runs.
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0) return Make(argv[2]) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
