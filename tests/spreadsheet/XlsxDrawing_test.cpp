// Pictures of every stored kind, drawn text boxes and simple shapes through the workbook's own
// saves and opens: .xls -> .xlsx -> .xls keeps each picture's bytes and each shape's text, and what
// the .xlsx reader cannot hold is named.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSClientAnchor.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSStrings.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/DrawingImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_drawing_test {

using namespace qm::xls;

namespace {

std::shared_ptr<TXLSWorkbook> Reopen(const std::filesystem::path& file, const std::vector<std::string>& losses = {}) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(LoadWorkbookFromFile(*wb, file.string(), &error), 1) << file << ": " << error;
    EXPECT_EQ(wb->GetLoadLosses(), losses);
    return wb;
}

std::filesystem::path Save(TXLSWorkbook& wb, const std::filesystem::path& file, int format) {
    EXPECT_EQ(wb.SaveAsFormat(file.string(), format), xlsOk) << file;
    const auto losses = wb.GetSaveLosses();
    EXPECT_TRUE(losses.empty()) << file << ": " << losses.front();
    return file;
}

std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// One line per shape of the first sheet, in order: pictures with their kind, anchor and whether the
// bytes are the file's own; drawn shapes with their geometry (or object kind) and text.
std::vector<std::string> Shapes(TXLSWorkbook& wb) {
    using namespace qmtest;
    std::vector<std::string> out;
    const TMsoDrawing& d = wb.GetWorksheets().RawItem(1)->Drawing();
    for (const auto& s : d.Shapes().All()) {
        // Offsets as an .xls holds them: an .xls read back sizes its default columns a pixel wider.
        const qm::xls::TMsoFbtClientAnchor a = qm::xls::ClientOfAnchor(*s->GetAnchor(), *wb.GetWorksheets().RawItem(1));
        std::string line = std::to_string(a.Row1) + "," + std::to_string(a.Col1) + ":" + std::to_string(a.Row2) + "," +
                           std::to_string(a.Col2) + "+" + std::to_string(a.Dx2) + "," + std::to_string(a.Dy2);
        if (s->Is(XLSShapeKind::Picture)) {
            const auto* f = s.get();
            const TMSOPicture& p = *d.Group().Pictures().Get(static_cast<int>(f->Shape.PictureIndex) - 1);
            const std::vector<uint8_t>& raw = p.Data;
            const bool same = raw == TinyPng() || raw == TinyJpeg() || raw == TinyDib() || raw == TinyEmf() ||
                              raw == TinyWmf() || raw == TinyTiff();
            out.push_back("picture " + std::to_string(static_cast<int>(p.Kind)) + " " + line +
                          (same ? " same" : " changed"));
            continue;
        }
        const std::u16string& text = s->Shape.Text;
        out.push_back("shape " + std::string(s->GetKind() == XLSShapeKind::TextBox ? "textbox " : "") +
                      s->Shape.Preset + " " + line + " " + qm::Utf16ToUtf8(text));
    }
    return out;
}

const std::vector<std::string> kShapes = {
    "picture 5 0,1:2,2+512,128 same",
    "picture 4 3,1:5,2+512,128 same",
    "picture 6 6,1:8,2+512,128 same",
    "picture 1 9,1:11,2+512,128 same",
    "picture 2 12,1:14,2+512,128 same",
    "picture 7 15,1:17,2+512,128 same",
    "shape textbox rect 1,4:4,6+512,128 请核对金额\n第二行 <&>",
    "shape ellipse 6,4:8,5+512,128 圆",
    "shape line 10,4:12,5+512,128 ",
};

} // namespace

TEST(XlsxDrawing, PicturesAndDrawnShapesGoThroughXlsAndXlsx) {
    qmtest::TempDir dir;
    auto made = qmtest::PicturesAndShapesBook();
    EXPECT_EQ(Shapes(*made), kShapes);
    auto xls = Reopen(Save(*made, dir.path() / "a.xls", xlsFormatBIFF8));
    EXPECT_EQ(Shapes(*xls), kShapes) << "read back from .xls: the drawn shapes are kept as written";

    const auto xlsxFile = Save(*xls, dir.path() / "b.xlsx", xlsFormatXLSX);
    const ZipReader zip = ZipReader::FromFile(xlsxFile.string());
    auto part = [&](const std::string& name) {
        std::string out;
        EXPECT_TRUE(zip.Read(name, out)) << name;
        return out;
    };
    // Each picture as a file of its kind: the bitmap with its file header, the metafile inflated,
    // the Windows metafile with its placeable header.
    EXPECT_EQ(part("xl/media/image1.png"), Text(qmtest::TinyPng()));
    const std::string bmp = part("xl/media/image3.bmp");
    ASSERT_EQ(bmp.size(), 14 + qmtest::TinyDib().size());
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<uint8_t>(bmp[10]), 54) << "pixels follow the two headers";
    EXPECT_EQ(bmp.substr(14), Text(qmtest::TinyDib()));
    EXPECT_EQ(part("xl/media/image4.emf"), Text(qmtest::TinyEmf()));
    const std::string wmf = part("xl/media/image5.wmf");
    EXPECT_EQ(wmf.substr(0, 4), "\xD7\xCD\xC6\x9A");
    EXPECT_EQ(wmf.substr(22), Text(qmtest::TinyWmf()));
    EXPECT_EQ(part("xl/media/image6.tiff"), Text(qmtest::TinyTiff()));
    const std::string types = part("[Content_Types].xml");
    for (const char* t : {"image/bmp", "image/x-emf", "image/x-wmf", "image/tiff", "image/jpeg"})
        EXPECT_NE(types.find(t), std::string::npos) << t;
    const std::string drawing = part("xl/drawings/drawing1.xml");
    for (const char* piece : {"txBox=\"1\"", "<a:t>请核对金额</a:t>", "<a:t>第二行 &lt;&amp;&gt;</a:t>",
                              "prst=\"ellipse\"", "prst=\"line\""})
        EXPECT_NE(drawing.find(piece), std::string::npos) << piece;

    auto xlsx = Reopen(xlsxFile);
    EXPECT_EQ(Shapes(*xlsx), kShapes) << "read from .xlsx";
    // Saved as .xlsx again, the drawing and its pictures are what they were.
    const ZipReader zip2 = ZipReader::FromFile(Save(*xlsx, dir.path() / "b2.xlsx", xlsFormatXLSX).string());
    for (const char* name : {"xl/drawings/drawing1.xml", "xl/drawings/_rels/drawing1.xml.rels", "xl/media/image3.bmp",
                             "xl/media/image4.emf", "xl/media/image5.wmf"}) {
        std::string again;
        EXPECT_TRUE(zip2.Read(name, again)) << name;
        EXPECT_EQ(again, part(name)) << name;
    }
    EXPECT_EQ(xlsx->GetWorksheets().RawItem(1)->Pictures().Count(), 6);
    auto again = Reopen(Save(*xlsx, dir.path() / "c.xls", xlsFormatBIFF8));
    EXPECT_EQ(Shapes(*again), kShapes) << ".xlsx -> .xls";
}

namespace {

// The package of the pictures-and-shapes book, each part passed through change(name, text).
template <typename Change>
std::string Rewritten(Change change) {
    std::string xlsx, error;
    auto wb = qmtest::PicturesAndShapesBook();
    EXPECT_EQ(SaveXLSXToBytes(*wb, xlsx, {}, &error), 1) << error;
    const ZipReader in(xlsx);
    MemorySink sink;
    ZipWriter out(sink);
    for (size_t i = 0; i < in.Count(); ++i) {
        const std::string name = in.Entry(i).Name;
        if (name.back() == '/') continue; // folders come with their files
        std::string text = in.Read(i);
        change(name, text);
        out.BeginEntry(name);
        out.Write(text);
        out.EndEntry();
    }
    out.Finish();
    return sink.Bytes;
}

// The package of the pictures-and-shapes book with its first picture's bytes replaced.
std::string WithFirstPicture(const std::string& bytes) {
    return Rewritten([&](const std::string& name, std::string& text) {
        if (name == "xl/media/image1.png") text = bytes;
    });
}

// The RGBA pixels of a PNG as we write them (8-bit RGBA, filter 0, one IDAT).
std::vector<uint8_t> PngPixels(const std::vector<uint8_t>& png, uint32_t& w, uint32_t& h) {
    auto be = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    w = be(16), h = be(20);
    std::vector<uint8_t> z;
    for (size_t at = 8; at + 8 <= png.size();) {
        const uint32_t len = be(at);
        if (std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8) == "IDAT")
            z.insert(z.end(), png.begin() + long(at) + 8, png.begin() + long(at) + 8 + len);
        at += 12 + len;
    }
    std::vector<uint8_t> raw(size_t(h) * (size_t(w) * 4 + 1));
    uLongf n = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &n, z.data(), static_cast<uLong>(z.size())), Z_OK);
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < h; ++y) {
        EXPECT_EQ(raw[y * (w * 4 + 1)], 0) << "filter of row " << y;
        out.insert(out.end(), raw.begin() + long(y * (w * 4 + 1) + 1), raw.begin() + long((y + 1) * (w * 4 + 1)));
    }
    return out;
}

} // namespace

// The store has no GIF: an interlaced 256-colour GIF goes in as a PNG of the same pixels (its
// transparent colour clear), which the load losses name; a damaged one, or a file of no known kind,
// is named and the rest of the drawing opens.
TEST(XlsxDrawing, AGifGoesInAsPngAndADamagedOneIsNamed) {
    const std::string gif = qmtest::TempDir::read(qmtest::DataFile("drawing/pattern.gif"));
    auto back = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadXLSXFromBytes(*back, WithFirstPicture(gif), &error), 1) << error;
    EXPECT_EQ(back->GetLoadLosses(),
              std::vector<std::string>{"工作表“图片”中的图片 xl/media/image1.png 是 GIF 图片，按 PNG 图片读入"});
    IXLSWorksheet& sheet = *back->GetWorksheets().RawItem(1);
    ASSERT_EQ(sheet.Pictures().Count(), 6);
    const TMSOPicture& p = *sheet.Pictures().GetItem(1)->Picture();
    ASSERT_EQ(p.Kind, XLSPictureKind::PNG);
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> rgba = PngPixels(p.Data, w, h);
    ASSERT_EQ(w, 61u);
    ASSERT_EQ(h, 47u);
    int wrong = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t i = (x * 5 + y * 11) % 256;
            const uint8_t* px = &rgba[(y * w + x) * 4];
            const std::array<uint8_t, 4> want =
                i == 255 ? std::array<uint8_t, 4>{0, 0, 0, 0}
                         : std::array<uint8_t, 4>{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7 % 256), 255};
            wrong += !std::equal(want.begin(), want.end(), px);
        }
    EXPECT_EQ(wrong, 0);

    auto damaged = TXLSWorkbook::Create();
    ASSERT_EQ(LoadXLSXFromBytes(*damaged, WithFirstPicture(gif.substr(0, 40)), &error), 1) << error;
    ASSERT_EQ(damaged->GetLoadLosses().size(), 1u);
    EXPECT_EQ(damaged->GetLoadLosses()[0], "工作表“图片”中的图片 xl/media/image1.png 是 GIF 图片，未读入");
    EXPECT_EQ(damaged->GetWorksheets().RawItem(1)->Pictures().Count(), 5);
    EXPECT_EQ(damaged->GetWorksheets().RawItem(1)->Drawing().Shapes().Count(), 8);
    // A frame far larger than its 1×1 screen is refused before its pixels are held.
    const std::string hugeFrame("GIF89a\x01\x00\x01\x00\x00\x00\x00"
                                "\x2c\x00\x00\x00\x00\xff\xff\xff\xff\x00\x02\x02\x4c\x01\x00\x3b",
                                29);
    auto huge = TXLSWorkbook::Create();
    ASSERT_EQ(LoadXLSXFromBytes(*huge, WithFirstPicture(hugeFrame), &error), 1) << error;
    EXPECT_EQ(huge->GetLoadLosses(),
              std::vector<std::string>{"工作表“图片”中的图片 xl/media/image1.png 是 GIF 图片，未读入"});
    auto unknown = TXLSWorkbook::Create();
    ASSERT_EQ(LoadXLSXFromBytes(*unknown, WithFirstPicture("not a picture at all"), &error), 1) << error;
    EXPECT_EQ(unknown->GetLoadLosses(),
              std::vector<std::string>{"工作表“图片”中的图片 xl/media/image1.png 的格式无法识别，未读入"});
}

// Objects the reader leaves out are named once a kind and sheet; what it can read still comes in.
TEST(XlsxDrawing, ObjectsLeftOutAreNamed) {
    const auto frame = [](const std::string& uri) {
        return "<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"
               "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff>"
               "<xdr:row>9</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:graphicFrame macro=\"\">"
               "<xdr:nvGraphicFramePr><xdr:cNvPr id=\"90\" name=\"F\"/><xdr:cNvGraphicFramePr/>"
               "</xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm>"
               "<a:graphic><a:graphicData uri=\"" +
               uri +
               "\"><c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
               "r:id=\"rId99\"/></a:graphicData></a:graphic></xdr:graphicFrame>"
               "<xdr:clientData/></xdr:twoCellAnchor>";
    };
    const std::string chart = frame("http://schemas.openxmlformats.org/drawingml/2006/chart");
    const std::string group = "<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:row>1</xdr:row></xdr:from>"
                              "<xdr:ext cx=\"9525\" cy=\"9525\"/><xdr:grpSp><xdr:sp/></xdr:grpSp>"
                              "<xdr:clientData/></xdr:oneCellAnchor>";
    const struct {
        const char* What;
        std::string Drawing, Sheet;
        std::vector<std::string> Losses;
    } cases[] = {
        {"nothing added", "", "", {}},
        {"two charts", chart + chart, "", {"工作表“图片”中的图表未读入"}},
        {"a diagram",
         frame("http://schemas.openxmlformats.org/drawingml/2006/diagram"),
         "",
         {"工作表“图片”中的图示未读入"}},
        {"a group", group, "", {"工作表“图片”中的组合图形未读入"}},
        {"a slicer with a stand-in",
         "<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:row>1</xdr:row></xdr:from>"
         "<xdr:ext cx=\"9525\" cy=\"9525\"/><mc:AlternateContent "
         "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><mc:Choice Requires=\"sle15\">"
         "<xdr:graphicFrame/></mc:Choice><mc:Fallback><xdr:sp/></mc:Fallback></mc:AlternateContent>"
         "<xdr:clientData/></xdr:oneCellAnchor>",
         "",
         {"工作表“图片”中的其他对象未读入"}},
        {"an embedded object",
         "",
         "<oleObjects><oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rId98\"/></oleObjects>",
         {"工作表“图片”中的嵌入对象未读入"}},
        {"a chart and an object",
         chart,
         "<oleObjects><oleObject shapeId=\"1026\"/></oleObjects>",
         {"工作表“图片”中的嵌入对象未读入", "工作表“图片”中的图表未读入"}},
    };
    const auto insert = [](std::string& text, const std::string& before, const std::string& what) {
        const size_t at = text.rfind(before);
        ASSERT_NE(at, std::string::npos) << before;
        text.insert(at, what);
    };
    for (const auto& c : cases) {
        const std::string bytes = Rewritten([&](const std::string& name, std::string& text) {
            if (name == "xl/drawings/drawing1.xml") insert(text, "</xdr:wsDr>", c.Drawing);
            if (name == "xl/worksheets/sheet1.xml") insert(text, "</worksheet>", c.Sheet);
        });
        auto wb = TXLSWorkbook::Create();
        std::string error;
        ASSERT_EQ(LoadXLSXFromBytes(*wb, bytes, &error), 1) << c.What << ": " << error;
        EXPECT_EQ(wb->GetLoadLosses(), c.Losses) << c.What;
        EXPECT_EQ(Shapes(*wb), kShapes) << c.What;
    }
}

// LibreOffice's .xlsx and .xls of a yellow box outlined in blue with red bold 14-point text, and
// a text box without fill or line with green italic text: both readers give the model the look
// the file holds, and it goes through our .xlsx.
TEST(XlsxDrawing, ShapesKeepTheirFillLineAndFont) {
    const auto look = [](TXLSWorkbook& wb) {
        std::vector<std::string> out;
        for (const auto& s : wb.GetWorksheets().RawItem(1)->Drawing().Shapes().All()) {
            const XLSShapeLook& l = s->Shape.Look;
            const auto hex = [](const std::optional<uint32_t>& v) {
                char b[8];
                std::snprintf(b, sizeof b, "%06X", v.value_or(0));
                return v ? std::string(b) : std::string("-");
            };
            out.push_back(hex(l.Fill) + (l.NoFill ? " nofill " : " ") + hex(l.Line) + (l.NoLine ? " noline " : " ") +
                          std::to_string(l.LineWidth.value_or(0)) + " | " + (l.Bold ? "b" : "") +
                          (l.Italic ? "i" : "") + " " + hex(l.FontColor) + " " + std::to_string(l.FontHeight));
        }
        return out;
    };
    // LibreOffice's .xls keeps of the fonts their colour and a 12-point size only.
    // The text's distances from the box's edges (the model has none) are named.
    std::vector<std::string> insets;
    for (const char* side : {"lIns", "rIns", "tIns", "bIns"})
        insets.push_back(std::string("工作表“图形”中的绘图中 <bodyPr> 的属性 ") + side + "未读入");
    const std::tuple<const char*, std::vector<std::string>, std::vector<std::string>> cases[] = {
        {"lo_shape_look.xlsx", {"FFFF00 0000FF 36000 | b FF0000 280", "- nofill - noline 0 | i 00AA00 240"}, insets},
        {"lo_shape_look.xls", {"FFFF00 0000FF 36000 |  FF0000 240", "- nofill - noline 0 |  00AA00 240"}, {}}};
    const auto dir = qmtest::DataFile("drawing");
    for (const auto& [file, want, losses] : cases) {
        SCOPED_TRACE(file);
        auto wb = Reopen(dir / file, losses);
        EXPECT_EQ(look(*wb), want);
        qmtest::TempDir tmp;
        EXPECT_EQ(look(*Reopen(Save(*wb, tmp.path() / "again.xlsx", xlsFormatXLSX))), want);
    }
}

// Notes are numbered past 16 bits in the model: an .xlsx with more than 65,000 of them reads back
// whole, and an .xls save, whose objects carry 16-bit numbers, names those it can't number.
TEST(XlsxDrawing, NotesPastSixteenBitsAreKeptAndTheXlsNamesWhatItCantNumber) {
    qmtest::TempDir dir;
    auto made = TXLSWorkbook::Create();
    IXLSWorksheet& sheet = *made->GetWorksheets().Add();
    constexpr int kNotes = 65010;
    for (int i = 0; i < kNotes; ++i) sheet.Comments().GetOrAdd(i, 0)->SetTextUtf8("批注" + std::to_string(i));
    auto back = Reopen(Save(*made, dir.path() / "notes.xlsx", xlsFormatXLSX));
    const TXLSComments& notes = back->GetWorksheets().RawItem(1)->Comments();
    ASSERT_EQ(notes.Count(), kNotes);
    EXPECT_EQ(notes.Find(kNotes - 1, 0)->GetTextUtf8(), "批注" + std::to_string(kNotes - 1));

    auto few = TXLSWorkbook::Create();
    IXLSWorksheet& s = *few->GetWorksheets().Add();
    s.Comments().GetOrAdd(0, 0)->SetTextUtf8("第一条");
    s.Drawing().SeenObjId(70000); // as after many objects made and removed
    s.Comments().GetOrAdd(1, 0)->SetTextUtf8("第二条");
    const std::string xls = (dir.path() / "few.xls").string();
    ASSERT_EQ(few->SaveAsFormat(xls, xlsFormatBIFF8), xlsOk);
    const auto losses = few->GetSaveLosses();
    EXPECT_NE(std::find_if(losses.begin(), losses.end(),
                           [](const std::string& l) { return l.find("65535 个对象") != std::string::npos; }),
              losses.end());
    auto xlsBack = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*xlsBack, xls, &error), 1) << error;
    const TXLSComments& kept = xlsBack->GetWorksheets().RawItem(1)->Comments();
    ASSERT_EQ(kept.Count(), 1);
    EXPECT_EQ(kept.GetItem(1)->GetTextUtf8(), "第一条");
}

} // namespace xlsx_drawing_test
