// Fuzzes the .xls reader's record loop on bare BIFF streams (no compound file needed): every
// record handler of the workbook globals and the worksheets. Whatever it reads must be a workbook
// the BIFF writer can write again, and the .xlsx writer too (charts read from their records).
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/formats/biff/XLSWorkbookReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto book = TXLSWorkbook::Create();
    std::string error;
    const int r = qm::xls::LoadBiffWorkbook(*book, std::string(reinterpret_cast<const char*>(data), size), "", &error);
    if (r != 1 && error.empty()) __builtin_trap(); // a failure always says why
    if (r == 1 && book->GetWorksheets().GetCount() > 0) {
        std::vector<std::uint8_t> out;
        if (qm::xls::BuildWorkbookStream(*book, out) != 1) __builtin_trap();
        std::string xlsx;
        qm::xls::XlsxOptions fast;
        fast.CompressionLevel = 0;
        qm::xls::SaveXLSXToBytes(*book, xlsx, fast);
    }
    return 0;
}
