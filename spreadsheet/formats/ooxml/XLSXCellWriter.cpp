/*
 * Writes each sheet row as a row element and each of its cells as a c element, in ascending row
 * order. WriteCells walks two sorted sources, the row list and the cell heap, and merges them so
 * that a row appears if it has settings or cells. Each row's text builds up in one reused buffer
 * and goes to the writer in pieces. Formula cells go to AppendFormulaCell, which writes the f
 * element and the cached result. It also sets ctx.FullCalcOnLoad when a result is neither usable
 * nor an error.
 */
#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"

#include "spreadsheet/formats/text/XLSNumberText.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <charconv>

namespace qm::xls::xlsxout {

namespace {

void AppendInt(std::string& out, long long v) {
    // 24 bytes hold any long long: at most 19 digits plus a sign. The returned pointer marks where
    // the digits end.
    char b[24];
    out.append(b, std::to_chars(b, b + sizeof b, v).ptr);
}

// The formula text, then its result as it was computed or carried, after the c element's
// attributes in buf.
template <class NumberText>
void AppendFormulaCell(WriteContext& ctx, TXLSCellHeap& heap, TXLSCellRef& cell, const NumberText& numberValue,
                       std::string& buf) {
    const TXLSCellRef* c = &cell;
    std::string text;
    if (auto f = heap.GetFormula(*c); std::holds_alternative<std::string>(f)) text = std::get<std::string>(f);
    if (!text.empty() && text[0] == '=') text.erase(0, 1);
    // An array formula: its first cell carries the text over the whole area, the
    // other cells only their results.
    const TXLSArrayFormula* array = c->Formula ? c->Formula->ArrayFormula.get() : nullptr;
    // Only array formulas lose braces: "{=A1}" has size 5, so substr(2, 2) leaves "A1".
    if (array && text.size() >= 3 && text.compare(0, 2, "{=") == 0 && text.back() == '}')
        text = text.substr(2, text.size() - 3);
    // A formula cell with no text is written as an empty cell, without its result.
    if (text.empty()) {
        buf += " />";
        return;
    }
    std::string ftext;
    if (!array) {
        ftext = "<f>";
    } else if (array->Master) {
        // Rows and columns are stored from 0, so FirstRow 0 and FirstCol 0 give "A1". A one-cell
        // area gets no ":" part.
        ftext = "<f t=\"array\" ref=\"" + XlsxColumnName(array->FirstCol) + std::to_string(array->FirstRow + 1);
        if (array->LastRow != array->FirstRow || array->LastCol != array->FirstCol)
            ftext += ":" + XlsxColumnName(array->LastCol) + std::to_string(array->LastRow + 1);
        ftext += "\">";
    }
    // A non-master cell of an array gets no f element, only its own result after the attributes.
    if (!array || array->Master) {
        XmlEscape(text, false, false, ftext);
        ftext += "</f>";
    }
    XLSVariant value;
    // An error result is stored as the error; a formula computed elsewhere keeps the
    // result its file carried, one never computed gets no value; both are computed
    // again when the file is opened.
    const int ok = heap.GetFormulaResult(*c, value);
    // Any result with a status other than 1 marks the whole workbook for recalculation on load,
    // unless that result is an error.
    if (ok != 1 && !std::holds_alternative<XLSError>(value)) ctx.FullCalcOnLoad = true;
    if (std::holds_alternative<XLSError>(value)) {
        buf += " t=\"e\">" + ftext + "<v>" + ErrorLiteral(std::get<XLSError>(value).Code) + "</v></c>";
    } else if (auto d = std::get_if<double>(&value)) {
        buf += ">" + ftext + "<v>" + numberValue(*d) + "</v></c>";
    } else if (auto t = std::get_if<XLSDate>(&value)) {
        // A date result is turned into a serial in the workbook's own 1900 or 1904 system.
        buf += ">" + ftext + "<v>" + numberValue(DateToSerial(t->Value, ctx.Book.GetDate1904())) + "</v></c>";
    } else if (auto b = std::get_if<bool>(&value)) {
        buf += " t=\"b\">" + ftext + "<v>" + (*b ? "1" : "0") + "</v></c>";
    } else if (auto s = std::get_if<std::string>(&value)) {
        // An empty text too: <v></v>, as the other programs write it, is the empty text.
        buf += " t=\"str\">" + ftext + "<v";
        if (NeedsPreserve(*s)) buf += " xml:space=\"preserve\"";
        buf += '>';
        XmlEscape(*s, false, true, buf);
        buf += "</v></c>";
    } else {
        // A result of no known kind leaves the formula without a v element.
        buf += ">" + ftext + "</c>";
    }
}

} // namespace

void WriteCells(WriteContext& ctx, TXMLWriter& w, IXLSWorksheet& sheet) {
    TXLSCellHeap& heap = sheet.Cells();
    const TXLSRowInfoList& rows = sheet.Rows();
    TXLSStringTable& st = ctx.Book.Strings();
    const double defaultHeight = rows.GetDefaultHeight();
    std::vector<std::string> letters;
    std::string buf;
    buf.reserve(1 << 12);
    // Rows come from the row list (every row with cells or own settings) and from the cells.
    int r = -1;
    for (;;) {
        TXLSRowInfo* info = nullptr;
        const int nextInfo = rows.FindNextRow(r + 1, info);
        const int nextCells = heap.IsEmpty() ? -1 : heap.NextUsedRow(r + 1);
        if (nextInfo < 0 && nextCells < 0) break;
        // r is the lower of the two next rows. With nextInfo 5 and nextCells 3, r is 3. Row 5 is
        // then found again on the next pass, which searches from 4.
        r = nextInfo < 0 ? nextCells : nextCells < 0 ? nextInfo : std::min(nextInfo, nextCells);
        // The info FindNextRow filled belongs to row nextInfo, so it is dropped when r came from
        // the cells alone.
        if (nextInfo != r) info = nullptr;
        const std::string rowNumber = std::to_string(r + 1);
        buf.assign("<row r=\"");
        buf += rowNumber;
        buf += '"';
        if (info) {
            if (info->HasXF) {
                buf += " customFormat=\"1\"";
                if (const int s = ctx.MappedXF(info->XF); s > 0) buf += " s=\"" + std::to_string(s) + '"';
            }
            if (info->CustomHeight) buf += " customHeight=\"1\"";
            // Heights the row shares with the sheet's default are left to the reader.
            if (info->CustomHeight || info->Hidden || RowHeightToPoints(info->Height) != defaultHeight)
                buf += " ht=\"" + NumberToText(RowHeightToPoints(info->Height)) + '"';
            if (info->Hidden) buf += " hidden=\"1\"";
            if (info->OutlineLevel > 0) buf += " outlineLevel=\"" + std::to_string(info->OutlineLevel) + '"';
        }
        TXLSCellRef* c = heap.GetFirstCellInRow(r);
        if (!c) {
            buf += " />";
            w.WriteRaw(buf);
            continue;
        }
        buf += '>';
        for (; c; c = heap.GetNextCellInRow(*c)) {
            // Column names are cached by index and extended only up to the widest column seen.
            // Each name is then built once per sheet.
            if (static_cast<size_t>(c->Column) >= letters.size()) {
                const size_t from = letters.size();
                letters.resize(static_cast<size_t>(c->Column) + 1);
                for (size_t k = from; k < letters.size(); ++k) letters[k] = XlsxColumnName(static_cast<int>(k));
            }
            buf += "<c r=\"";
            buf += letters[static_cast<size_t>(c->Column)];
            buf += rowNumber;
            buf += '"';
            if (c->XF > 0)
                if (const int s = ctx.MappedXF(c->XF); s > 0) {
                    buf += " s=\"";
                    AppendInt(buf, s);
                    buf += '"';
                }
            // Serials are the workbook's own date system's, written as they are.
            const auto numberValue = [&](double v) { return NumberToText(v); };
            // A covered cell is written as empty, whatever value it holds.
            switch (heap.IsCovered(*c) ? static_cast<uint8_t>(ckEmpty) : c->Kind) {
            case ckString: {
                const int32_t idx = st.GetSaveIndex(c->SSTIndex);
                // A string with no save index is written as an empty cell.
                if (idx < 0) {
                    buf += " />";
                    break;
                }
                buf += " t=\"s\"><v>";
                AppendInt(buf, idx);
                buf += "</v></c>";
                break;
            }
            case ckNumber:
            case ckDate:
                buf += "><v>";
                AppendNumberText(buf, c->Number);
                buf += "</v></c>";
                break;
            case ckBoolean: buf += c->Number != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>"; break;
            case ckError:
                buf += " t=\"e\"><v>";
                buf += ErrorLiteral(static_cast<int>(c->Number));
                buf += "</v></c>";
                break;
            case ckFormula: AppendFormulaCell(ctx, heap, *c, numberValue, buf); break;
            default: buf += " />";
            }
            // The row's text so far is flushed once the buffer passes 3000 bytes. This bounds its
            // size on wide rows; the row's closing tag follows in a later write.
            if (buf.size() > 3000) {
                w.WriteRaw(buf);
                buf.clear();
            }
        }
        buf += "</row>";
        w.WriteRaw(buf);
    }
}

} // namespace qm::xls::xlsxout
