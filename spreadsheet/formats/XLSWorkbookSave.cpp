// The workbook's save dispatch: builds the stream of the chosen format and puts it in its
// container (a compound file for BIFF8). The workbook records the file name and format of a save
// that succeeded.
#include "spreadsheet/formats/XLSAtomicSave.h"
#include "spreadsheet/formats/XLSSaveFormats.h"
#include "spreadsheet/formats/XLSSaveLosses.h"
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/formats/biff/XLSStreamSpill.h"
#include "spreadsheet/formats/cfb/CompoundFile.h"
#include "spreadsheet/formats/text/XLSHTMLExport.h"
#include "spreadsheet/formats/text/XLSRTFExport.h"
#include "spreadsheet/formats/vba/XLSVbaParts.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {
bool Blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c <= ' '; });
}

// A file the user marked read-only is not replaced behind their back.
bool ReadOnlyFile(const std::string& fileName) {
    std::error_code ec;
    const auto st = std::filesystem::status(fileName, ec);
    if (ec || !std::filesystem::is_regular_file(st)) return false;
    return (st.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}
} // namespace

namespace qm::xls {

int SaveWorkbookAs(TXLSWorkbook& book, const std::string& fileName, ISequentialStream* stream, int format,
                   std::vector<std::string>& losses, std::string& error) {
    // BIFF8, BIFF5, .xlsx, HTML, RTF and delimited text are written by this build; other codes are
    // refused with a code of their own rather than written as something else.
    (void)TakeLastSaveFailure();
    losses = PlannedSaveLosses(book, format, !stream && XlsxMacroEnabledName(fileName));
    if (!stream && Blank(fileName)) {
        error = "未指定保存的文件名";
        return xlsNoTarget;
    }
    if (!stream && ReadOnlyFile(fileName)) {
        error = "文件为只读，未保存：" + fileName;
        return xlsCannotCreate;
    }
    if (format == xlsFormatXLSX || format == xlsFormatHTML || format == xlsFormatRTF ||
        (format >= xlsFormatCSV && format <= xlsFormatTSVUnicode)) {
        const int r = format == xlsFormatXLSX   ? SaveXLSX(book, fileName, stream, &error)
                      : format == xlsFormatHTML ? SaveHTML(book, fileName, stream, &error)
                      : format == xlsFormatRTF  ? SaveRTF(book, fileName, stream, &error)
                                                : SaveDelimited(book, fileName, stream, format);
        if (r != xlsOk && error.empty()) error = TakeLastSaveFailure();
        if (r != xlsOk && error.empty()) error = stream ? "数据流拒绝写入" : "无法写入文件：" + fileName;
        return r;
    }
    if (format != xlsFormatBIFF8 && format != xlsFormatBIFF5) {
        error = "文件格式代码 " + std::to_string(format) + " 不是可保存的格式（1 至 9），未保存";
        return xlsNotSupported;
    }

    // A BIFF8 stream goes to a scratch file beside the target while it is built (in the temporary
    // folder for a stream target), so a large workbook is not held in memory twice over; without
    // a scratch file it is built in memory.
    std::vector<uint8_t> workbook;
    XLSStreamSpill spill;
    if (format == xlsFormatBIFF8) {
        std::error_code ec;
        // A file target: the scratch file is the save of the target, with room for the compound
        // file's header, so that it can become the saved file without copying the stream.
        if (stream || !spill.OpenFor(fileName, 512)) spill.Open(std::filesystem::temp_directory_path(ec));
    }
    const int r = format == xlsFormatBIFF5 ? BuildBiff5Stream(book, workbook)
                                           : BuildWorkbookStream(book, workbook, spill.IsOpen() ? &spill : nullptr);
    if (r != 1) {
        error = spill.Failed() ? SaveFailureText(fileName, spill.Errno()) : "工作簿内容无法写成文件";
        return r;
    }
    uint64_t size = spill.IsOpen() ? spill.Flushed() : workbook.size();
    const uint64_t padded = (size + 511) / 512 * 512;
    if (spill.IsOpen()) {
        workbook.assign(size_t(padded - size), 0);
        if (!spill.Flush(workbook, true)) {
            error = SaveFailureText(fileName, spill.Errno());
            return xlsCannotCreate;
        }
    } else {
        workbook.resize(size_t(padded), 0);
    }

    qm::CompoundFile cf;
    qm::CompoundEntry* s = cf.root().createStream(std::string_view(format == xlsFormatBIFF5 ? "Book" : "Workbook"));
    if (!s) {
        error = "无法建立工作簿数据流";
        return xlsCannotCreate;
    }
    if (spill.IsOpen()) s->setExternalData(spill.Fd(), padded, spill.Lead());
    else s->data() = std::move(workbook);
    // The macros of a read workbook go back as they were read.
    if (WriteVbaParts(book, cf.root(), format) != 1) {
        error = "无法写入工作簿中的宏";
        return xlsCannotCreate;
    }

    if (stream) {
        std::vector<uint8_t> bytes;
        if (!cf.toBytes(bytes, &error)) return xlsStreamFailed;
        size_t done = 0;
        while (done < bytes.size()) {
            const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 30));
            uint32_t written = 0;
            if (!stream->Write(bytes.data() + done, chunk, written) || written != chunk) {
                error = "数据流拒绝写入";
                return xlsStreamFailed;
            }
            done += chunk;
        }
        return xlsOk;
    }
    // A large stream stays where it is and the file is finished around it; a small one is copied
    // into a file of the usual layout.
    bool copy = !spill.Save() || size < XLSStreamSpill::Threshold;
    if (!copy && !cf.saveAroundStream(*spill.Save(), fileName, *s, &copy, &error) && !copy) {
        if (error.empty()) error = "无法写入文件：" + fileName;
        return xlsCannotCreate;
    }
    if (copy && !cf.saveToFile(fileName, &error)) {
        if (error.empty()) error = "无法写入文件：" + fileName;
        return xlsCannotCreate;
    }
    return xlsOk;
}

} // namespace qm::xls
