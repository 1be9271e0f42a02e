#include "spreadsheet/formats/ooxml/XLSXWriter.h"

#include "spreadsheet/formats/XLSAtomicSave.h"
#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <stdexcept>

namespace qm::xls {

using namespace xlsxout;

namespace {

std::string FirstErrorLine(const std::exception& e) { return e.what(); }

// A read workbook's own theme is written back whether or not anything refers to it.
bool KeptTheme(const TXLSWorkbook& book) {
    return std::any_of(book.KeptParts().begin(), book.KeptParts().end(),
                       [](const XLSKeptPart& p) { return p.What == XLSKeptPart::Kind::Theme; });
}

} // namespace

std::string XlsxColumnName(int column) {
    std::string s;
    int n = column + 1;
    while (n > 0) {
        const int r = (n - 1) % 26;
        s.insert(s.begin(), static_cast<char>('A' + r));
        n = (n - 1) / 26;
    }
    return s;
}

// ---- the writer --------------------------------------------------------------------------------

TXLSXWriter::TXLSXWriter(TXLSWorkbook& book, TXLSXFileWriter& package, const XlsxOptions& options)
    : FContext(std::make_unique<WriteContext>(book, package, options)) {}

TXLSXWriter::~TXLSXWriter() = default;

void TXLSXWriter::Save() {
    WriteContext& c = *FContext;
    IXLSWorkSheets& sheets = c.Book.GetWorksheets();
    if (sheets.GetCount() == 0) sheets.Add();
    c.FullCalcOnLoad = false;
    // Formula text in the file takes "," between arguments, whatever separators the user works
    // with; theirs come back however the save ends.
    TXLSCalculator& calc = c.Book.Calculator();
    calc.UseInvariantSeparators();
    calc.UseFileText();
    struct Restore {
        TXLSCalculator& C;
        ~Restore() {
            C.EndFileText();
            C.RestoreSeparators();
        }
    } restore{calc};
    c.BookRels.Clear();
    c.Defaults.clear();
    c.Media.clear();
    c.TableIds.clear();
    c.Slicers = XlsxSlicersOf(c.Book);
    ThemeColorsWritten(true);
    c.AddDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
    c.AddDefault("xml", "application/xml");
    c.AddDefault("bin", "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings");
    WriteSharedStringsPart(c);
    WriteStylesPart(c);
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        if (XlsxWritesChartSheet(*sheets.RawItem(i))) WriteChartSheetPart(c, i);
        else WriteSheetPart(c, i);
    }
    WriteWorkbookPart(c);
    // Other programs draw a chart's automatic lines and fills, and every theme colour, from the theme.
    if (c.Charts > 0 || ThemeColorsWritten(true) > 0 || KeptTheme(c.Book)) WriteThemePart(c);
    TXLSXRelations root;
    root.AddOrGet(RelType("officeDocument"), "xl/workbook.xml");
    WriteKeptBookParts(c, root);
    c.WriteRelsPart("/xl/_rels/workbook.xml.rels", c.BookRels);
    c.WriteRelsPart("/_rels/.rels", root);
}

// ---- entry points ------------------------------------------------------------------------------

namespace {

void Run(TXLSWorkbook& book, TXLSXFileWriter& package, const XlsxOptions& options) {
    if (options.TimeStamp) package.Zip().SetTimeStamp(options.TimeStamp);
    TXLSXWriter writer(book, package, options);
    writer.Save();
    package.Finish();
}

} // namespace

int SaveXLSXToBytes(TXLSWorkbook& book, std::string& bytes, const XlsxOptions& options, std::string* error) {
    MemorySink sink;
    try {
        TXLSXFileWriter package(options.CompressionLevel);
        package.CreateStream(sink);
        Run(book, package, options);
    } catch (const std::exception& e) {
        if (error) *error = FirstErrorLine(e);
        return xlsStreamFailed;
    }
    bytes = std::move(sink.Bytes);
    return xlsOk;
}

int SaveXLSXToStream(TXLSWorkbook& book, ISequentialStream& stream, const XlsxOptions& options, std::string* error) {
    std::string bytes;
    const int r = SaveXLSXToBytes(book, bytes, options, error);
    if (r != xlsOk) return r;
    size_t done = 0;
    while (done < bytes.size()) {
        const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 30));
        uint32_t written = 0;
        if (!stream.Write(bytes.data() + done, chunk, written) || written != chunk) {
            if (error) *error = "The stream refused the data";
            return xlsStreamFailed;
        }
        done += chunk;
    }
    return xlsOk;
}

int SaveXLSXToFile(TXLSWorkbook& book, const std::string& fileName, const XlsxOptions& options, std::string* error) {
    if (std::all_of(fileName.begin(), fileName.end(), [](unsigned char c) { return c <= ' '; })) return xlsNoTarget;
    try {
        TXLSXFileWriter package(options.CompressionLevel);
        package.CreateFile(fileName);
        Run(book, package, options);
    } catch (const SaveFailure& e) {
        if (error) *error = e.what();
        return xlsCannotCreate;
    } catch (const std::exception& e) {
        // The writer's own failures in English are internal: the user gets a sentence instead.
        const std::string what = e.what();
        const bool plain = std::all_of(what.begin(), what.end(), [](unsigned char c) { return c < 0x80; });
        if (error) *error = plain ? "工作簿无法写成 .xlsx 文件，没有保存：" + fileName : what;
        return xlsCannotCreate;
    }
    return xlsOk;
}

} // namespace qm::xls
