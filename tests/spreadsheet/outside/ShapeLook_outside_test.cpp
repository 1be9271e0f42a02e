// The look of drawn shapes (fill, line, the text's font) through every save a user makes from
// LibreOffice's own .xlsx and .xls, judged by what LibreOffice shows of our files: a yellow box
// outlined in blue with red bold text stays so, and what an .xls can't carry is named.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using qmtest::Reader;
namespace fs = std::filesystem;

fs::path Fixture(const char* ext) { return qmtest::DataFile("drawing/lo_shape_look." + std::string(ext)); }

// The text's distances from the box's edges in LibreOffice's .xlsx: the model has none.
std::vector<std::string> InsetLosses() {
    std::vector<std::string> out;
    for (const char* side : {"lIns", "rIns", "tIns", "bIns"})
        out.push_back(std::string("工作表“图形”中的绘图中 <bodyPr> 的属性 ") + side + "未读入");
    return out;
}

// Opens file and saves it as target (format), expecting these load and save losses.
void Resave(const fs::path& file, const fs::path& target, int format, const std::vector<std::string>& losses = {},
            const std::vector<std::string>& loadLosses = {}) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*wb, file.string(), &error), 1) << error;
    EXPECT_EQ(wb->GetLoadLosses(), loadLosses);
    ASSERT_EQ(wb->SaveAsFormat(target.string(), format), xlsOk);
    EXPECT_EQ(wb->GetSaveLosses(), losses) << target;
}

// Each shape of the .ods LibreOffice made, sorted: "text fill line width | font", from the shape's
// graphic style and its text's styles (paragraph, then span).
const char* kLookScript = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
ns = {"draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
      "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
      "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
      "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
      "svg": "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"}
def q(p, n):
    return "{%s}%s" % (ns[p], n)
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("content.xml"))
styles = {s.get(q("style", "name")): s for s in root.iter(q("style", "style"))}
def props(name, kind):
    s = styles.get(name)
    p = s.find("style:" + kind, ns) if s is not None else None
    return p.attrib if p is not None else {}
out = []
for shape in root.iter(q("draw", "custom-shape")):
    g = props(shape.get(q("draw", "style-name")), "graphic-properties")
    fill = g.get(q("draw", "fill"), "-")
    if fill == "solid":
        fill = g.get(q("draw", "fill-color"), "?")
    line = g.get(q("draw", "stroke"), "-")
    if line == "solid":
        line = g.get(q("svg", "stroke-color"), "?")
    width = g.get(q("svg", "stroke-width"), "-")
    for unit, mm in (("in", 25.4), ("cm", 10.0), ("mm", 1.0)):
        if width.endswith(unit):
            width = "%.1fmm" % (float(width[:-len(unit)]) * mm)
    font = {}
    text = ""
    for p in shape.iter(q("text", "p")):
        text += "".join(p.itertext())
        font.update(props(p.get(q("text", "style-name")), "text-properties"))
        for span in p.iter(q("text", "span")):
            font.update(props(span.get(q("text", "style-name")), "text-properties"))
    f = [font.get(q("fo", k), "-") for k in ("font-weight", "font-style", "color", "font-size")]
    f = ["-" if v == "normal" else v for v in f]
    f.append(font.get(q("style", "font-name"), font.get(q("fo", "font-family"), "-")).strip("'"))
    out.append("%s %s %s %s | %s" % (text, fill, line, width, " ".join(f)))
sys.stdout.buffer.write("\n".join(sorted(out)).encode("utf-8"))
)PY";

} // namespace

// LibreOffice's .xlsx saved by us as .xlsx and as .xls, that .xls opened and saved as .xlsx, and
// LibreOffice's .xls saved as .xlsx: LibreOffice sees the fill, the line and (but for the .xls we
// made from the .xlsx, which names its loss) the text's font it gave them.
TEST(ShapeLookOutside, FillLineAndFontThroughEverySave) {
    QM_NEED_READERS(Reader::Python, Reader::LibreOffice);
    qmtest::TempDir dir;
    const fs::path x2x = dir.path() / "x2x.xlsx", x2s = dir.path() / "x2s.xls", x2s2x = dir.path() / "x2s2x.xlsx",
                   s2x = dir.path() / "s2x.xlsx";
    Resave(Fixture("xlsx"), x2x, xlsFormatXLSX, {}, InsetLosses());
    Resave(Fixture("xlsx"), x2s, xlsFormatBIFF8, {"工作表“图形”中图形文字的字体未保存"}, InsetLosses());
    Resave(x2s, x2s2x, xlsFormatXLSX);
    Resave(Fixture("xls"), s2x, xlsFormatXLSX);
    const fs::path out = dir.path() / "lo";
    const std::vector<fs::path> files = {x2x, x2s, x2s2x, s2x};
    const auto conv = qmtest::ConvertWithLibreOffice(files, "ods", out);
    // The .xls keeps the fill and line (its text is in the plain font, the .xlsx's first, as its loss says);
    // LibreOffice's own .xls holds of the fonts their colour and size.
    const std::vector<std::string> want = {
        "注意 #ffff00 #0000ff 1.0mm | bold - #ff0000 14pt Times New Roman\n"
        "说明 none none 0.3mm | - italic #00aa00 12pt DejaVu Serif",
        "注意 #ffff00 #0000ff 1.0mm | - - - 10pt DejaVu Sans\n说明 none none - | - - - 10pt DejaVu Sans",
        "注意 #ffff00 #0000ff 1.0mm | - - - 11pt -\n说明 none none 0.3mm | - - - 11pt -",
        "注意 #ffff00 #0000ff 1.0mm | - - #ff0000 12pt DejaVu Sans\n"
        "说明 none none 0.3mm | - - #00aa00 12pt DejaVu Sans"};
    for (size_t i = 0; i < files.size(); ++i) {
        const fs::path ods = qmtest::Converted(files[i], out, "ods");
        ASSERT_TRUE(fs::exists(ods)) << conv.describe();
        const auto r = qmtest::RunPython(kLookScript, {ods.string()});
        ASSERT_TRUE(r.ok()) << r.describe();
        EXPECT_EQ(r.output, want[i]) << files[i];
    }
}
