// A phonetic guide of an .xls string table's string (the string's extension) is named among the
// load losses, as the .xlsx reader names one; the text itself is read, and so is every string
// after it, wherever the extension lies (across a continued record too). xlrd reads the same file.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/HostileWorkbooks.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace xlsphonetic {

using qmtest::hostile::Le;
using qmtest::hostile::Record;

const char* const kLoss = "单元格文字的注音（拼音指南）未读入，文字已保留";

std::string Utf16(const std::u16string& s) {
    std::string out;
    for (const char16_t c : s) out += Le(c, 2);
    return out;
}

// A string's extension: its phonetic guide's font and kind, then the guide's text with one run
// over the whole base text (no run for an empty guide).
std::string Extension(const std::u16string& guide, size_t baseLength) {
    const std::string runs = guide.empty() ? "" : Le(0, 2) + Le(0, 2) + Le(static_cast<uint32_t>(baseLength), 2);
    const std::string body = Le(0, 2) + Le(0x0001, 2) + Le(guide.empty() ? 0 : 1, 2) +
                             Le(static_cast<uint32_t>(guide.size()), 2) + Le(static_cast<uint32_t>(guide.size()), 2) +
                             Utf16(guide) + runs;
    return Le(1, 2) + Le(static_cast<uint32_t>(body.size()), 2) + body;
}

// A wide string of the table with an extension.
std::string Extended(const std::u16string& text, const std::u16string& guide) {
    const std::string ext = Extension(guide, text.size());
    return Le(static_cast<uint32_t>(text.size()), 2) + Le(0x05, 1) + Le(static_cast<uint32_t>(ext.size()), 4) +
           Utf16(text) + ext;
}

std::string Plain(const std::string& latin) { return Le(static_cast<uint32_t>(latin.size()), 2) + Le(0, 1) + latin; }

// A workbook of three strings in A1:A3: one with the guide given, then "after" and "末". The
// table's record ends split inside the first string's extension when split is given.
std::string Book(const std::u16string& guide, size_t split = 0) {
    std::string sst = Le(3, 4) + Le(3, 4) + Extended(u"银行", guide) + Plain("after") + Extended(u"末", u"");
    std::string globals;
    if (split) {
        const size_t cut = 8 + 3 + 4 + 2 * 2 + split; // inside the first string's extension
        Record(globals, 0x00FC, sst.substr(0, cut));
        Record(globals, 0x003C, sst.substr(cut));
    } else {
        Record(globals, 0x00FC, sst);
    }
    std::string sheet;
    for (uint32_t row = 0; row < 3; ++row) Record(sheet, 0x00FD, Le(row, 2) + Le(0, 2) + Le(15, 2) + Le(row, 4));
    return qmtest::hostile::BiffBook({sheet}, globals);
}

} // namespace xlsphonetic

TEST(XlsPhoneticOutside, AGuideIsNamedAndEveryTextReadAsXlrdReadsIt) {
    using namespace xlsphonetic;
    QM_NEED_READERS(qmtest::Reader::Xlrd);
    qmtest::TempDir dir;
    struct Case {
        const char* Name;
        std::u16string Guide;
        size_t Split;
        bool Named;
    };
    // Split 5: inside the extension's first 14 bytes, where the guide's length lies; 20: after them.
    const Case cases[] = {{"guide", u"yinhang", 0, true},
                          {"empty-guide", u"", 0, false},
                          {"guide-split-head", u"yinhang", 5, true},
                          {"guide-split-text", u"yinhang", 20, true},
                          {"empty-guide-split", u"", 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto path = dir.path() / (std::string(c.Name) + ".xls");
        std::ofstream(path, std::ios::binary) << Book(c.Guide, c.Split);
        auto book = TXLSWorkbook::Create();
        std::string error;
        ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, path.string(), &error), xlsOk) << error;
        IXLSWorksheet* sheet = book->GetWorksheets().RawItem(1);
        std::string ours;
        for (int row = 0; row < 3; ++row) {
            const XLSVariant v = sheet->GetCellValue(row, 0);
            const std::string* text = std::get_if<std::string>(&v);
            ours += (text ? *text : std::string("?")) + "\n";
        }
        EXPECT_EQ(ours, "银行\nafter\n末\n");
        const std::vector<std::string> losses = book->GetLoadLosses();
        EXPECT_EQ(std::count(losses.begin(), losses.end(), kLoss), c.Named ? 1 : 0);
        const qmtest::RunResult x = qmtest::RunPython(R"PY(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
sys.stdout.buffer.write("".join(s.cell_value(r, 0) + "\n" for r in range(3)).encode("utf-8"))
)PY",
                                                      {path.string()});
        ASSERT_TRUE(x.ok()) << x.describe();
        // Its warnings, if any, come after what it printed.
        EXPECT_EQ(x.output.substr(0, ours.size()), ours) << x.output;
    }
}
