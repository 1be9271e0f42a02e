// The .xls writers: a workbook's BIFF8 ("Workbook") or BIFF5 ("Book") stream, and the substream
// of one sheet. They read the model and write its records; the save dispatcher puts the stream in
// its compound file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class IXLSWorksheet;
class TXLSWorkbook;

namespace qm::xls {

class RecordSink;
class XLSStreamSpill;

// The BIFF8 workbook stream (also used by the tests): 1, or a failure code. With a spill, out is
// its buffer and the stream ends up whole in the spill's file (out empty).
int BuildWorkbookStream(TXLSWorkbook& book, std::vector<uint8_t>& out, XLSStreamSpill* spill = nullptr);
// The BIFF5 workbook stream ("Book"): cells, formulas, names, formats, sizes and sheet settings.
// Texts are written in code page 1252, or 936 (GBK) when a text needs it; a formula BIFF5 cannot
// express (a reference below row 16384, another workbook) is written as its value and reported in
// GetFormulaLosses; merged areas have no BIFF5 record.
int BuildBiff5Stream(TXLSWorkbook& book, std::vector<uint8_t>& out);

// A sheet's BIFF8 substream (BOF .. EOF). streamOffset is where it starts in the workbook stream
// (DBCELL and INDEX positions are absolute). With a spill, out is the spill's buffer (streamOffset
// its position) and the bytes go to its file as they come. 1, or a failure code.
int WriteSheetBiff8(IXLSWorksheet& sheet, std::vector<uint8_t>& out, uint32_t streamOffset,
                    XLSStreamSpill* spill = nullptr);
// A sheet's BIFF5 substream; encode gives the 8-bit bytes of a text.
int WriteSheetBiff5(IXLSWorksheet& sheet, std::vector<uint8_t>& out,
                    const std::function<std::string(std::string_view)>& encode);
// A chart sheet's BIFF8 substream: its kept records, series references encoded again and the
// sheet's selected and active state in its WINDOW2. 1, or a failure code.
int WriteChartSheetBiff8(const IXLSWorksheet& sheet, std::vector<uint8_t>& out, XLSStreamSpill* spill = nullptr);
// WINDOW2, SCL, PANE, SELECTION and STANDARDWIDTH of both .xls writers.
void WriteWindowRecords(RecordSink& sink, IXLSWorksheet& sheet, bool biff5);
// A sheet's HEADER, FOOTER, HCENTER, VCENTER, margins and SETUP framed (id, length, body), for a
// chart sheet's substream.
std::vector<uint8_t> PageSetupRecordBytes(const IXLSWorksheet& sheet);

} // namespace qm::xls
