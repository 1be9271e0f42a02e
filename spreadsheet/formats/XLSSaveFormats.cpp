#include "spreadsheet/formats/XLSSaveFormats.h"

#include "spreadsheet/formats/XLSXExtrasFromModel.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/text/XLSCSVSaver.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

namespace qm::xls {

int SaveXLSX(TXLSWorkbook& book, const std::string& fileName, ISequentialStream* stream, std::string* error) {
    const XlsxExtras extras = XlsxExtrasFromModel(book);
    XlsxOptions options;
    options.Extras = &extras;
    return stream ? SaveXLSXToStream(book, *stream, options, error) : SaveXLSXToFile(book, fileName, options, error);
}

int SaveDelimited(TXLSWorkbook& book, const std::string& fileName, ISequentialStream* stream, int format) {
    if (book.GetWorksheets().GetCount() == 0) book.GetWorksheets().Add();
    auto sheet = book.GetActiveSheet();
    if (!sheet) sheet = book.GetWorksheets().GetItem(1);
    if (!sheet) return xlsNoTarget;
    const bool unicode = format == xlsFormatCSVUnicode || format == xlsFormatTSVUnicode;
    const bool tsv = format == xlsFormatTSV || format == xlsFormatTSVUnicode;
    const TXLSArray2 values = sheet->GetUsedRange()->GetValues();
    const int r = tsv ? (stream ? TXLSTSVSaver(unicode).SaveToStream(*stream, values)
                                : TXLSTSVSaver(unicode).SaveToFile(fileName, values))
                      : (stream ? TXLSCSVSaver(unicode).SaveToStream(*stream, values)
                                : TXLSCSVSaver(unicode).SaveToFile(fileName, values));
    if (r == 1) return xlsOk;
    return stream ? xlsStreamFailed : xlsCannotCreate;
}

} // namespace qm::xls
