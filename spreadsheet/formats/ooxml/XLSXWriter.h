// The .xlsx writer: a workbook of the model as an Office Open XML spreadsheet package (shared
// strings, styles, worksheets, workbook, relationships, content types), with the names, page
// setup, headers and footers, breaks, hyperlinks and protection the model holds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ISequentialStream;
class IXLSWorksheet;
class TMsoShapeContainer;
class TXLSWorkbook;
struct TXLSCellRef;
struct XLSKeptPart;

namespace qm::xls {

class TXLSXFileWriter;
namespace xlsxout {
struct WriteContext;
}

// Formula cells: the formula text comes from the cell store's formula-text hook and the value
// from its evaluator (TXLSCellHeap::FormulaText / FormulaEvaluator), which the formula engine sets.
struct XlsxOptions {
    // zlib's level. On sheet XML 2 takes about a third of the time of 6 (zlib's default) for a
    // file a few per cent larger.
    int CompressionLevel = 2;
    // Fixed DOS time stamp for every entry (golden files); 0 = now.
    uint32_t TimeStamp = 0;
    // A macro-enabled package (.xlsm): its workbook part says so, and a macro project kept from
    // the file read is written (an .xlsx holds none).
    bool MacroEnabled = false;
};

class TXLSXWriter {
public:
    TXLSXWriter(TXLSWorkbook& book, TXLSXFileWriter& package, const XlsxOptions& options);
    ~TXLSXWriter();
    TXLSXWriter(const TXLSXWriter&) = delete;
    TXLSXWriter& operator=(const TXLSXWriter&) = delete;
    // Writes every part; throws on failure (ZipError, XmlError, std::runtime_error).
    void Save();

private:
    std::unique_ptr<xlsxout::WriteContext> FContext;
};

// Saves the workbook as .xlsx. The file is written beside its final name and renamed over it
// only when complete, so a failed save leaves an existing file as it was. 1 (xlsOk) or a
// negative result (xlsNoTarget, xlsCannotCreate, xlsStreamFailed); error receives the reason.
int SaveXLSXToFile(TXLSWorkbook& book, const std::string& fileName, const XlsxOptions& options = {},
                   std::string* error = nullptr);
int SaveXLSXToStream(TXLSWorkbook& book, ISequentialStream& stream, const XlsxOptions& options = {},
                     std::string* error = nullptr);
// The package in memory (tests, fuzzing, streams).
int SaveXLSXToBytes(TXLSWorkbook& book, std::string& bytes, const XlsxOptions& options = {},
                    std::string* error = nullptr);

// Whether a save writes a chart kept from an .xls as a chart: an embedded chart's shape, a chart
// sheet (else the shape is left out and the chart sheet becomes an empty worksheet).
bool XlsxWritesChart(const TMsoShapeContainer& shape);
bool XlsxWritesChartSheet(const IXLSWorksheet& sheet);

// Whether a part kept from a read package holds what its user gave: always, except document
// properties that hold only what every writer stamps (application, author, dates).
bool XlsxKeptPartOfTheUser(const XLSKeptPart& part);

// A sheet's kept threads of notes: whether every thread still has its legacy note on its cell,
// written by the thread's id (an .xlsx save writes the threads only then, else another program
// would show a thread against the wrong note or none), how many replies they hold, and how many
// of those the legacy notes' texts don't hold (the rest an .xls keeps as note text).
struct XlsxThreads {
    bool Linked = false;
    int Replies = 0, RepliesNotInNotes = 0;
};
XlsxThreads XlsxThreadsOf(const XLSKeptPart& part, const IXLSWorksheet& sheet);

// What kept slicer parts say of themselves: a cache's name; a slicers part's slicers, each its name
// with the name of the cache it shows.
std::string XlsxSlicerCacheName(const XLSKeptPart& cache);
std::vector<std::pair<std::string, std::string>> XlsxSlicersIn(const XLSKeptPart& slicers);
// What an .xlsx save writes of the slicers kept from a read .xlsx: a cache while the table and the
// column it filters are still there (by name) and a slicer it writes shows it; a sheet's slicers
// while the sheet is there and every cache they show is written. Another program would find a
// slicer of nothing otherwise: what is left out is named in Lost.
struct XlsxSlicers {
    std::vector<const XLSKeptPart*> Caches, Parts;
    std::vector<std::string> Lost;
    int Count = 0; // slicers kept from the file, written or not
};
XlsxSlicers XlsxSlicersOf(TXLSWorkbook& book);

// "A".."Z", "AA".. for a 0-based column.
std::string XlsxColumnName(int column);

} // namespace qm::xls
