// Arbitrary bytes through the style side: the PALETTE record reader, then the bytes read as a
// program of style changes, file-reader placements (XF, ROW and COLINFO data) and releases, and a
// save of every record. No crash, no sanitizer report, and the reference counts must still equal
// their holders at the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "spreadsheet/formats/biff/XLSRowColRecords.h"
#include "spreadsheet/formats/biff/XLSStyleRecords.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSStyles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    TXLSColorManager cm;
    // The whole input is first read as a PALETTE body, whatever its first bytes are.
    qm::xls::LoadPaletteRecord(cm, data, size);

    TXLSStyleXFs xfs(cm);
    // Bit 0 of the first byte decides whether the table starts from the .xlsx defaults.
    if (size > 0 && (data[0] & 1)) xfs.InitDefaultsXlsx();
    TXLSRowInfoList rows(xfs);
    TXLSColumnInfoList cols(xfs);
    // Sixteen cells each hold an XF index, starting at 0. Every set call takes the current index
    // and returns the one the cell should now hold.
    std::vector<int> cells(16, 0);

    // Each step is four bytes from offset 1: op, cell (low four bits), a and b. A tail shorter
    // than four bytes is ignored. For example, bytes 03 05 80 00 set cell 5's font tint to (128 -
    // 128) / 100 = 0.
    for (size_t i = 1; i + 4 <= size; i += 4) {
        const uint8_t op = data[i], c = data[i + 1] & 15, a = data[i + 2], b = data[i + 3];
        int& x = cells[c];
        // a = 0 gives -1.28, and a = 228 gives 1.0.
        const double t = (static_cast<int>(a) - 128) / 100.0; // may be outside -1..1: refused
        try {
            switch (op % 24) {
            case 0: x = xfs.SetFontBold(x, a & 1); break;
            case 1: x = xfs.SetFontSize(x, a / 4.0); break;
            case 2: x = xfs.SetFontColorIndex(x, static_cast<int8_t>(a)); break;
            case 3: x = xfs.SetFontTintAndShade(x, t); break;
            // The font name is the step's own four bytes, op byte included.
            case 4: x = xfs.SetFontName(x, std::string(reinterpret_cast<const char*>(data + i), 4)); break;
            case 5: x = xfs.SetFillPattern(x, a); break;
            case 6: x = xfs.SetFillColorIndex(x, a); break;
            case 7: x = xfs.SetFillPatternColor(x, a * 0x10101u); break;
            case 8: x = xfs.SetFillThemeColor(x, a % 14); break;
            case 9: x = xfs.SetBorderLineStyle(x, b, static_cast<int8_t>(a)); break;
            case 10: x = xfs.SetBorderWeight(x, b, static_cast<int8_t>(a)); break;
            case 11: x = xfs.SetBorderColorIndex(x, b, static_cast<int8_t>(a)); break;
            case 12: x = xfs.SetBorderTintAndShade(x, b, t); break;
            // The format text is the first a % 5 bytes of the step, so it can be empty.
            case 13: x = xfs.SetNumFormat(x, std::string(reinterpret_cast<const char*>(data + i), a % 5)); break;
            case 14: x = xfs.SetHorizontalAlignment(x, a & 7); break;
            case 15: x = xfs.SetIndent(x, a & 15); break;
            case 16: x = xfs.SetRotation(x, a); break;
            case 17: x = xfs.SetLocked(x, a & 1); break;
            case 18:
                xfs.ReleaseRef(x);
                x = 0;
                break;
            case 19: { // a copy of another cell's format, the way pasting does it
                // The copy is added before the cell's old reference is released, so a cell copied
                // onto itself still has its state held while it is read.
                const int y = xfs.AddFullState(xfs.GetFullState(cells[b & 15]));
                xfs.ReleaseRef(x);
                x = y;
                break;
            }
            case 20: rows.SetRowXF(a | (b << 8), x); break;
            // Bits 8 to 11 of the row are always zero here; a = b = 0xFF gives row 0xFF0FF,
            // 1044735.
            case 21: rows.SetRowData(a | (b << 12), a * 7, b & 1, b, a & 2, b & 4, x, b & 8); break;
            // The column is at most 0x3FFF. The width goes negative for a below 8; a = 0 gives
            // -2048.
            case 22: cols.SetColumnData(a | ((b & 0x3F) << 8), (a - 8) * 256, b, x, b & 1); break;
            default: {
                // Places an XF directly in slots 40 to 47 without going through a set call.
                TXLSStyleXF placed = xfs.GetXF(a % 40);
                placed.FontIndex = b % 12;
                xfs.PutXF(40 + (b % 8), placed); // as a file reader places records
                rows.DeleteRow(a);
                cols.DeleteColumn(b);
                break;
            }
            }
        } catch (const std::invalid_argument&) {
            // refused values (tint outside -1..1) change nothing
        }
    }

    // Saves three times. Version 0x500 builds records in format 1, while 0x600 and 0 use format 2.
    for (int version : {0x600, 0x500, 0}) {
        xfs.PrepareReferredLists(version);
        const int format = version == 0x500 ? 1 : 2;
        for (int p = 0; p < xfs.FontReferredCount(); ++p) qm::xls::BuildFontRecord(xfs, p, format);
        for (int id : xfs.NumFormats().OwnIds()) qm::xls::BuildFormatRecord(xfs.NumFormats(), id, format);
        for (int p = 0; p < xfs.ReferredCount(); ++p) qm::xls::BuildXFRecord(xfs, p, format);
        for (int s = 0; s < xfs.Styles().Count(); ++s) qm::xls::BuildStyleRecord(xfs, s, format);
        TXLSRowInfo* info;
        for (int r = rows.FindNextRow(0, info); r >= 0; r = rows.FindNextRow(r + 1, info))
            qm::xls::BuildRowRecord(rows, r);
        qm::xls::BuildColumnRecords(cols);
    }
    qm::xls::BuildPaletteRecord(cm);
    // Any reference count that no longer equals its holders ends the run.
    if (!xfs.CheckStyleRefs().empty()) std::abort();
    // The row and column lists are emptied while the XF table they were built over still exists.
    rows.Clear();
    cols.Clear();
    return 0;
}
