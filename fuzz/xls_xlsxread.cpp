// A package for the .xlsx reader. Input that starts like a zip is read as a package; any other
// input is split at "%%%%\n" into the parts of a one-sheet package (workbook, sheet, styles,
// shared strings, workbook relationships, package relationships, sheet relationships), which are
// zipped and read. Sizes are bounded small so that the run stays fast.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSWorkbook.h"

namespace {

const char* const kNames[] = {"xl/workbook.xml",
                              "xl/worksheets/sheet1.xml",
                              "xl/styles.xml",
                              "xl/sharedStrings.xml",
                              "xl/_rels/workbook.xml.rels",
                              "_rels/.rels",
                              "xl/worksheets/_rels/sheet1.xml.rels"};

std::string Package(std::string_view in) {
    qm::xls::MemorySink sink;
    qm::xls::ZipWriter z(sink, 1);
    z.SetTimeStamp(0x5A210000);
    size_t part = 0;
    while (part < std::size(kNames)) {
        const size_t cut = in.find("%%%%\n");
        const std::string_view piece = in.substr(0, cut);
        z.BeginEntry(kNames[part++]);
        z.Write(piece.data(), piece.size());
        z.EndEntry();
        if (cut == std::string_view::npos) break;
        in.remove_prefix(cut + 5);
    }
    z.Finish();
    return sink.Bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    qm::xls::XlsxReadOptions o;
    o.MaxEntrySize = 1u << 22;
    o.MaxTotalSize = 1u << 24;
    o.MaxCells = 100000;
    auto book = TXLSWorkbook::Create();
    std::string bytes = in.substr(0, 4) == std::string_view("PK\x03\x04", 4) ? std::string(in) : Package(in);
    if (qm::xls::LoadXLSXFromBytes(*book, std::move(bytes), nullptr, o) == 1) {
        // What was read must also write.
        std::string out;
        qm::xls::XlsxOptions w;
        w.CompressionLevel = 1;
        qm::xls::SaveXLSXToBytes(*book, out, w);
    }
    return 0;
}
