// Arbitrary bytes as a zip archive: open it, then read every entry (bounded in size).
#include <cstddef>
#include <cstdint>
#include <string>

#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSReadBudget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    try {
        qm::xls::ZipReader r(std::string(reinterpret_cast<const char*>(data), size), 1u << 22);
        for (size_t i = 0; i < r.Count(); ++i) {
            try {
                const std::string bytes = r.Read(i);
                (void)bytes;
            } catch (const qm::xls::ZipError&) {
            } catch (const qm::xls::XLSReadRefused&) {
                // a part over the bound is refused as too large, as the workbook's open says
            }
            r.Find(r.Entry(i).Name);
        }
    } catch (const qm::xls::ZipError&) {
    } catch (const qm::xls::XLSReadRefused&) {}
    return 0;
}
