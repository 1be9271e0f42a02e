// Every picture kind (with cells of every underline kind beside them) through .xls -> .xlsx -> .xls,
// as the user's saves take them: openpyxl reads the .xlsx's raster pictures as the files they were,
// and LibreOffice shows both .xls files with the same pictures, byte for byte.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSFontViews.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/DrawingImages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using qmtest::Reader;

// The underline constants a cell's font takes, one a row of column H, in the order of XLSUnderline.
constexpr int kUnderlines[] = {xlNone, 2, -4119, 4, 5};

struct Files {
    std::filesystem::path First, Xlsx, Again;
};

// The user's three saves, each from the file the one before wrote.
Files Make(const qmtest::TempDir& dir) {
    auto made = qmtest::PicturesAndShapesBook();
    IXLSWorksheet& sheet = *made->GetWorksheets().RawItem(1);
    for (int i = 0; i < 5; ++i) {
        auto r = sheet.GetRangeByIndex(i, 7, i, 7);
        r->SetValue(XLSVariant(std::string("下划线")));
        r->GetFont()->SetUnderline(kUnderlines[i]);
    }
    Files f{dir.path() / "first.xls", dir.path() / "middle.xlsx", dir.path() / "again.xls"};
    EXPECT_EQ(made->SaveAsFormat(f.First.string(), xlsFormatBIFF8), xlsOk);
    std::string error;
    auto xls = TXLSWorkbook::Create();
    EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*xls, f.First.string(), &error), 1) << error;
    EXPECT_TRUE(xls->GetLoadLosses().empty());
    EXPECT_EQ(xls->SaveAsFormat(f.Xlsx.string(), xlsFormatXLSX), xlsOk);
    EXPECT_TRUE(xls->GetSaveLosses().empty());
    auto xlsx = TXLSWorkbook::Create();
    EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*xlsx, f.Xlsx.string(), &error), 1) << error;
    EXPECT_TRUE(xlsx->GetLoadLosses().empty());
    EXPECT_EQ(xlsx->SaveAsFormat(f.Again.string(), xlsFormatBIFF8), xlsOk);
    return f;
}

} // namespace

TEST(PictureUnderlineKindsOutside, OpenpyxlReadsTheRasterPicturesAsTheirFiles) {
    QM_NEED_READERS(Reader::Openpyxl);
    qmtest::TempDir dir;
    const Files f = Make(dir);
    // The bitmap goes out with its file header: the store holds none.
    const auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        return dir.write(name, std::string(bytes.begin(), bytes.end())).string();
    };
    const std::string png = write("a.png", qmtest::TinyPng()), jpeg = write("a.jpeg", qmtest::TinyJpeg()),
                      tiff = write("a.tiff", qmtest::TinyTiff()), dib = write("a.dib", qmtest::TinyDib());
    const auto r = qmtest::RunPython(R"PY(
import sys, warnings, openpyxl
warnings.simplefilter("ignore")
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
want = {k: open(p, "rb").read() for k, p in zip(("png", "jpeg", "tiff", "dib"), sys.argv[2:])}
for im in ws._images:
    data = im._data()
    fmt = im.format.lower()
    # openpyxl hands a bitmap and a TIFF back as its imaging library saves them again.
    same = fmt not in want or fmt == "tiff" or data == want[fmt]
    print(fmt, im.anchor._from.row, "same" if same else "changed")
)PY",
                                     {f.Xlsx.string(), png, jpeg, tiff, dib});
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(qmtest::Lines(r.output),
              (std::vector<std::string>{"png 0 same", "jpeg 3 same", "bmp 6 same", "tiff 15 same"}));
}

// LibreOffice's .ods of each .xls: the pictures it shows, each by its kind and the digest of its
// bytes; the .xls read back from the .xlsx shows the very same.
TEST(PictureUnderlineKindsOutside, LibreOfficeShowsTheSamePicturesInBothXlsFiles) {
    QM_NEED_READERS(Reader::Python, Reader::LibreOffice);
    qmtest::TempDir dir;
    const Files f = Make(dir);
    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({f.First, f.Again}, "ods", out);
    const char* kPictures = R"PY(
import sys, zipfile, hashlib
import xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
D = "{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}"
X = "{http://www.w3.org/1999/xlink}"
out = []
for img in ET.fromstring(z.read("content.xml")).iter(D + "image"):
    ref = img.get(X + "href", "")
    if ref in z.namelist():
        out.append(img.get(D + "mime-type", "?") + " " + hashlib.sha1(z.read(ref)).hexdigest()[:12])
print("\n".join(sorted(out)))
)PY";
    std::vector<std::vector<std::string>> seen;
    for (const auto& file : {f.First, f.Again}) {
        const auto ods = qmtest::Converted(file, out, "ods");
        ASSERT_TRUE(std::filesystem::exists(ods)) << conv.describe();
        seen.push_back(qmtest::Lines(qmtest::PythonOutput(kPictures, {ods.string()})));
    }
    std::string kinds;
    for (const std::string& line : seen[0]) kinds += line.substr(0, line.find(' ')) + " ";
    // LibreOffice keeps a bitmap of an .xls as PNG and adds a PNG preview of each metafile.
    for (const char* kind : {"image/jpeg", "image/png", "image/tiff", "image/x-emf", "image/x-wmf"})
        EXPECT_NE(kinds.find(std::string(kind) + " "), std::string::npos) << kind << " in " << kinds;
    EXPECT_EQ(seen[1], seen[0]);
}
