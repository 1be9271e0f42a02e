// The workbook's save dispatch: builds the stream of the chosen format and puts it in its
// container (a compound file for BIFF8).
#include "spreadsheet/formats/XLSSaveFormats.h"
#include "spreadsheet/formats/cfb/CompoundFile.h"
#include "spreadsheet/formats/text/XLSHTMLExport.h"
#include "spreadsheet/formats/text/XLSRTFExport.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
bool Blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c <= ' '; });
}
}  // namespace

int TXLSWorkbook::SaveToFormat(const std::string& fileName, ISequentialStream* stream, int format) {
  // BIFF8, .xlsx, HTML, RTF and delimited text are written by this build; BIFF5 is refused
  // with a code of its own rather than written as something else.
  if (!stream && Blank(fileName)) return xlsNoTarget;
  if (format == xlsFormatXLSX || format == xlsFormatHTML || format == xlsFormatRTF ||
      (format >= xlsFormatCSV && format <= xlsFormatTSVUnicode)) {
    const int r = format == xlsFormatXLSX   ? qm::xls::SaveXLSX(*this, fileName, stream)
                  : format == xlsFormatHTML ? qm::xls::SaveHTML(*this, fileName, stream)
                  : format == xlsFormatRTF  ? qm::xls::SaveRTF(*this, fileName, stream)
                                            : qm::xls::SaveDelimited(*this, fileName, stream, format);
    if (r == xlsOk) {
      FFileFormat = format;
      if (!stream) FFileName = fileName;
    }
    return r;
  }
  if (format != xlsFormatBIFF8) return xlsNotSupported;

  std::vector<uint8_t> workbook;
  const int r = BuildWorkbookStream(workbook);
  if (r != 1) return r;
  workbook.resize((workbook.size() + 511) / 512 * 512, 0);

  qm::CompoundFile cf;
  qm::CompoundEntry* s = cf.root().createStream(std::string_view("Workbook"));
  if (!s) return xlsCannotCreate;
  s->data() = std::move(workbook);

  if (stream) {
    std::vector<uint8_t> bytes;
    if (!cf.toBytes(bytes)) return xlsStreamFailed;
    size_t done = 0;
    while (done < bytes.size()) {
      const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 30));
      uint32_t written = 0;
      if (!stream->Write(bytes.data() + done, chunk, written) || written != chunk) return xlsStreamFailed;
      done += chunk;
    }
    FFileFormat = format;
    return xlsOk;
  }
  if (!cf.saveToFile(fileName)) return xlsCannotCreate;
  FFileFormat = format;
  FFileName = fileName;
  return xlsOk;
}
