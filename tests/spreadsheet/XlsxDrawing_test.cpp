// Pictures of every stored kind, drawn text boxes and simple shapes through the workbook's own
// saves and opens: .xls -> .xlsx -> .xls keeps each picture's bytes and each shape's text, and what
// the .xlsx reader cannot hold is named.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSStrings.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/DrawingImages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace qm::xls;

namespace {

std::shared_ptr<TXLSWorkbook> Reopen(const std::filesystem::path& file) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(LoadWorkbookFromFile(*wb, file.string(), &error), 1) << file << ": " << error;
    EXPECT_TRUE(wb->GetLoadLosses().empty()) << wb->GetLoadLosses().front();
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
        const XLSShapeAnchor& a = *s->GetAnchor();
        std::string line = std::to_string(a.Row1) + "," + std::to_string(a.Col1) + ":" + std::to_string(a.Row2) + "," +
                           std::to_string(a.Col2) + "+" + std::to_string(a.Dx2) + "," + std::to_string(a.Dy2);
        if (s->GetKind() == TMsoShapeContainer::skPictureFrame) {
            const auto* f = static_cast<const TMSOShapePictureFrame*>(s.get());
            const TMSOPicture& p = *d.Group().Pictures().Get(static_cast<int>(f->PictureIndex) - 1);
            // A metafile as the .xls holds it: deflated.
            std::vector<uint8_t> raw = p.Data;
            if (p.IsMetafile() && p.Compression == 0) {
                raw.assign(p.MetaSize, 0);
                uLongf n = p.MetaSize;
                if (uncompress(raw.data(), &n, p.Data.data(), static_cast<uLong>(p.Data.size())) != Z_OK) raw.clear();
            }
            const bool same = raw == TinyPng() || raw == TinyJpeg() || raw == TinyDib() || raw == TinyEmf() ||
                              raw == TinyWmf() || raw == TinyTiff();
            out.push_back("picture " + std::to_string(p.BlipType) + " " + line + (same ? " same" : " changed"));
            continue;
        }
        const std::u16string text = s->GetKind() == TMsoShapeContainer::skDrawn
                                        ? static_cast<const XLSDrawnShape*>(s.get())->Text
                                        : static_cast<const MSOShapeKept*>(s.get())->Text;
        out.push_back("shape " + std::to_string(s->ShapeType) + " " + line + " " + qm::Utf16ToUtf8(text));
    }
    return out;
}

const std::vector<std::string> kShapes = {
    "picture 6 0,1:2,2+512,128 same",
    "picture 5 3,1:5,2+512,128 same",
    "picture 7 6,1:8,2+512,128 same",
    "picture 2 9,1:11,2+512,128 same",
    "picture 3 12,1:14,2+512,128 same",
    "picture 17 15,1:17,2+512,128 same",
    "shape 202 1,4:4,6+512,128 请核对金额\n第二行 <&>",
    "shape 3 6,4:8,5+512,128 圆",
    "shape 20 10,4:12,5+512,128 ",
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
    EXPECT_EQ(xlsx->GetWorksheets().RawItem(1)->Pictures().Count(), 6);
    auto again = Reopen(Save(*xlsx, dir.path() / "c.xls", xlsFormatBIFF8));
    EXPECT_EQ(Shapes(*again), kShapes) << ".xlsx -> .xls";
}

// A GIF (which the store cannot hold) is named in the load losses; the rest of the drawing opens.
TEST(XlsxDrawing, AGifPictureIsNamedWhenOpened) {
    auto wb = qmtest::PicturesAndShapesBook();
    std::string bytes, error;
    ASSERT_EQ(SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << error;
    const ZipReader in(bytes);
    MemorySink sink;
    ZipWriter out(sink);
    for (size_t i = 0; i < in.Count(); ++i) {
        const std::string name = in.Entry(i).Name;
        if (name.back() == '/') continue; // folders come with their files
        out.BeginEntry(name);
        if (name == "xl/media/image1.png") out.Write(std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13));
        else out.Write(in.Read(i));
        out.EndEntry();
    }
    out.Finish();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadXLSXFromBytes(*back, sink.Bytes, &error), 1) << error;
    ASSERT_EQ(back->GetLoadLosses().size(), 1u);
    EXPECT_EQ(back->GetLoadLosses()[0], "工作表“图片”中的图片 xl/media/image1.png 是 GIF 图片，未读入");
    EXPECT_EQ(back->GetWorksheets().RawItem(1)->Pictures().Count(), 5);
    EXPECT_EQ(back->GetWorksheets().RawItem(1)->Drawing().Shapes().Count(), 8);
}
