#include "spreadsheet/formats/XLSSaveFormats.h"

#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/text/XLSCSVSaver.h"
#include "spreadsheet/formats/text/XLSHTMLExport.h"
#include "spreadsheet/formats/text/XLSRTFExport.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

namespace qm::xls {

bool XlsxMacroEnabledName(const std::string& fileName) {
    if (fileName.size() < 5) return false;
    std::string ext = fileName.substr(fileName.size() - 5);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext == ".xlsm";
}

int SaveXLSX(TXLSWorkbook& book, const std::string& fileName, ISequentialStream* stream, std::string* error) {
    XlsxOptions options;
    options.MacroEnabled = !stream && XlsxMacroEnabledName(fileName);
    return stream ? SaveXLSXToStream(book, *stream, options, error) : SaveXLSXToFile(book, fileName, options, error);
}

namespace {

// The sheet's used range as delimited text (formats 5..8).
int SaveSheetDelimited(IXLSWorksheet& sheet, const std::string& fileName, ISequentialStream* stream, int format) {
    const bool unicode = format == xlsFormatCSVUnicode || format == xlsFormatTSVUnicode;
    const bool tsv = format == xlsFormatTSV || format == xlsFormatTSVUnicode;
    const TXLSCSVSaver saver = tsv ? TXLSTSVSaver(unicode) : TXLSCSVSaver(unicode);
    std::string bytes;
    XLSArea used;
    if (!sheet.GetUsedArea(used) ||
        int64_t(used.Row2 - used.Row1 + 1) * (used.Column2 - used.Column1 + 1) <= (int64_t(1) << 20)) {
        bytes = saver.ToBytes(sheet.GetUsedRange()->GetValues());
    } else {
        // A stray cell far from the others: the rows are walked, not the empty rectangle.
        bytes = saver.ToBytes(sheet, used);
    }
    const int r =
        stream ? TXLSCSVSaver::SaveBytesToStream(*stream, bytes) : TXLSCSVSaver::SaveBytesToFile(fileName, bytes);
    if (r == 1) return xlsOk;
    return stream ? xlsStreamFailed : xlsCannotCreate;
}

} // namespace

int SaveDelimited(TXLSWorkbook& book, const std::string& fileName, ISequentialStream* stream, int format) {
    if (book.GetWorksheets().GetCount() == 0) book.GetWorksheets().Add();
    auto sheet = book.GetActiveSheet();
    if (!sheet) sheet = book.GetWorksheets().GetItem(1);
    if (!sheet) return xlsNoTarget;
    return SaveSheetDelimited(*sheet, fileName, stream, format);
}

int SaveSheet(IXLSWorksheet& sheet, const std::string& fileName, ISequentialStream* stream, int format) {
    if (format == xlsFormatRTF) {
        try {
            TXLSRTFExport rtf;
            if (stream) return rtf.SaveSheetToStream(sheet, *stream) == 1 ? xlsOk : xlsStreamFailed;
            return rtf.SaveSheetToFile(sheet, fileName) == 1 ? xlsOk : xlsCannotCreate;
        } catch (const std::exception&) {
            return stream ? xlsStreamFailed : xlsCannotCreate;
        }
    }
    if (format == xlsFormatHTML) {
        const std::shared_ptr<TXLSRange> used = sheet.GetUsedRange();
        return stream ? used->SaveAsStream(*stream, format) : used->SaveAs(fileName, format);
    }
    if (format < xlsFormatCSV || format > xlsFormatTSVUnicode) return xlsExportRefused;
    return SaveSheetDelimited(sheet, fileName, stream, format);
}

int SaveRange(const TXLSRange& range, const std::string& fileName, ISequentialStream* stream, int format) {
    if (format == xlsFormatHTML) {
        try {
            qm::xls::TXLSHTMLExport html;
            return (stream ? html.SaveRangeToStream(range, *stream) : html.SaveRangeToFile(range, fileName)) == 1
                       ? xlsOk
                       : xlsCannotCreate;
        } catch (const std::exception&) {
            return stream ? xlsStreamFailed : xlsCannotCreate;
        }
    }
    if (format < xlsFormatCSV || format > xlsFormatTSVUnicode) return xlsExportRefused;
    const bool unicode = format == xlsFormatCSVUnicode || format == xlsFormatTSVUnicode;
    const bool tsv = format == xlsFormatTSV || format == xlsFormatTSVUnicode;
    const TXLSCSVSaver saver = tsv ? TXLSTSVSaver(unicode) : TXLSCSVSaver(unicode);
    const std::string bytes = saver.ToBytes(range.GetValues());
    const int r =
        stream ? TXLSCSVSaver::SaveBytesToStream(*stream, bytes) : TXLSCSVSaver::SaveBytesToFile(fileName, bytes);
    if (r == 1) return xlsOk;
    return stream ? xlsStreamFailed : xlsCannotCreate;
}

} // namespace qm::xls
