// Where the .xls reader hands the records it does not turn into cells itself: the drawing group,
// the sheet's drawing, object, text and note records, and the sheet features (hyperlinks,
// filters, validations, conditional formats). Each returns 1, or a negative result that ends
// the load. Bodies are the record's own body followed by its joined CONTINUE bodies.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TXLSBlob;
class TXLSWorkbook;
class TXLSStyleFont;
class IXLSWorksheet;
using XLSWorksheet = IXLSWorksheet; // the model's sheet class

namespace qm::xls {

using XLSRecordBodies = std::vector<std::unique_ptr<TXLSBlob>>;

// What a handler may need to know of the load.
struct XLSReadContext {
    TXLSWorkbook* Book = nullptr;
    XLSWorksheet* Sheet = nullptr; // nullptr in the workbook globals
    uint16_t BiffVersion = 0x0600; // 0x0500 or 0x0600
    uint16_t CodePage = 1252;
    // TXO text of a protected workbook whose file was not decrypted stays out.
    bool TextProtected = false;
    // The file's fonts in its numbering (a note's formatted runs name them).
    const std::vector<TXLSStyleFont>* Fonts = nullptr;
};

// 0x00EB MSODRAWINGGROUP (globals).
int ReadDrawingGroupRecord(const XLSReadContext& Ctx, const XLSRecordBodies& Bodies);
// 0x00EC MSODRAWING, 0x005D OBJ, 0x01B6 TXO, 0x001C NOTE (BIFF8) of a worksheet.
int ReadSheetDrawingRecord(const XLSReadContext& Ctx, uint16_t Id, const XLSRecordBodies& Bodies);
// Every record of a chart substream inside a worksheet (its BOF to its EOF, CONTINUE bodies
// joined): the chart is kept with the object record before it and written back as it came.
int ReadSheetChartRecord(const XLSReadContext& Ctx, uint16_t Id, const XLSRecordBodies& Bodies);
// Called at the worksheet's EOF so the drawing can tie objects, texts and notes together.
int FinishSheetDrawing(const XLSReadContext& Ctx);
// 0x01B0 CONDFMT, 0x01B1 CF, 0x01B2 DVAL, 0x01BE DV, 0x009D AUTOFILTERINFO, 0x009E AUTOFILTER,
// 0x01B8 HLINK, 0x0800 HLINKTOOLTIP of a worksheet.
int ReadSheetFeatureRecord(const XLSReadContext& Ctx, uint16_t Id, const XLSRecordBodies& Bodies);

} // namespace qm::xls
