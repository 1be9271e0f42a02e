// What reading one workbook file may cost. Both readers keep these budgets as they go, so a small
// hostile file is refused (or its text cut) early instead of costing gigabytes or minutes; a file
// over a budget, or one the memory cannot hold, is "too large", never "damaged".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::xls {

// Results of opening a file besides damage.
enum : int {
    xlsFileTooLarge = -3010, // over a reading budget, or out of memory
    xlsFileChanged = -3011,  // another program changed the file while it was read
};

// The reason given for running out of memory while reading.
inline const char* const kFileTooLargeMessage = "文件过大，内存不足，无法读取。";

// A budget the file goes over: the reason in Chinese (the file's name is added by whoever knows it).
class XLSReadRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Cuts a UTF-8 text to what a cell holds (32,767 UTF-16 units), never inside a character; true
// when it was longer.
inline bool CutToCellText(std::string& s) {
    constexpr size_t kMaxUnits = 32767;
    if (s.size() <= kMaxUnits) return false;
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t len = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const size_t u = len == 4 ? 2 : 1;
        if (units + u > kMaxUnits) {
            s.resize(i);
            return true;
        }
        units += u;
        i += len;
    }
    return false;
}

class XLSReadBudget {
public:
    // The text of all strings as read (UTF-8 bytes, before any cut).
    static constexpr uint64_t kTextBytes = uint64_t(32) << 20;
    // Shared strings, whatever their text (each costs the table a slot).
    static constexpr uint64_t kStrings = uint64_t(1) << 21;
    // Formatted runs of one string (a BIFF string holds at most 65,535).
    static constexpr uint64_t kRunsPerString = 65535;
    // Sheets of a workbook.
    static constexpr uint32_t kSheets = 1024;
    // Fonts, number formats and cell formats (with named styles) a file may list.
    static constexpr uint32_t kFonts = 65536, kNumberFormats = 65536, kCellFormats = 65536;

    void Text(size_t bytes) {
        FText += bytes;
        if (FText > kTextBytes) throw XLSReadRefused("文件中的文字过多（超过 32 MB），无法读取。");
    }
    void Strings(uint64_t count) {
        if (count > kStrings) throw XLSReadRefused("文件中的字符串过多（超过 2,097,152 个），无法读取。");
    }
    static void Runs(uint64_t count) {
        if (count > kRunsPerString) throw XLSReadRefused("文件中一段文字的格式段过多（超过 65,535 个），无法读取。");
    }
    static void Sheets(uint64_t count) {
        if (count > kSheets) throw XLSReadRefused("文件中的工作表过多（超过 1,024 个），无法读取。");
    }
    static void Fonts(uint64_t count) {
        if (count > kFonts) throw XLSReadRefused("文件中的字体过多（超过 65,536 个），无法读取。");
    }
    static void NumberFormats(uint64_t count) {
        if (count > kNumberFormats) throw XLSReadRefused("文件中的数字格式过多（超过 65,536 个），无法读取。");
    }
    static void CellFormats(uint64_t count) {
        if (count > kCellFormats) throw XLSReadRefused("文件中的单元格格式过多（超过 65,536 个），无法读取。");
    }
    // The bytes of a cell's text worth keeping while it is read (the rest is cut).
    static constexpr size_t kCellTextBytes = size_t(32767) * 3 + 3;

    // A cell text cut to the cell's limit: named once per sheet in the load losses.
    void TextCut(const std::string& sheet) {
        if (std::find(FCutSheets.begin(), FCutSheets.end(), sheet) == FCutSheets.end()) FCutSheets.push_back(sheet);
    }
    // The load losses for the texts cut.
    void ReportCuts(std::vector<std::string>& losses) const {
        for (const std::string& s : FCutSheets)
            losses.push_back((s.empty() ? std::string("文件中") : "工作表“" + s + "”中") +
                             "超过 32,767 个字符的文字已截断为 32,767 个字符");
    }

private:
    uint64_t FText = 0;
    std::vector<std::string> FCutSheets;
};

} // namespace qm::xls
