// Workbook: the save dispatcher, the globals records and their order, BOUNDSHEET offsets, the
// compound file around the workbook stream, and the safety of a failed save.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/formats/biff/XLSRecordWriter.h"
#include "spreadsheet/formats/cfb/CompoundFile.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Numbered.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace workbook_test {

namespace {

// One record as found in a stream: its id, the offset of its 4-byte header, and its body. U16 and
// U32 read little-endian from the body through at(), so an offset past a short body throws and
// fails the test instead of reading outside the vector.
struct Rec {
    uint16_t Id;
    uint32_t Pos;
    std::vector<uint8_t> Body;
    uint16_t U16(size_t o) const { return uint16_t(Body.at(o) | (Body.at(o + 1) << 8)); }
    uint32_t U32(size_t o) const { return U16(o) | (uint32_t(U16(o + 2)) << 16); }
};

// Splits a stream into records by walking 4-byte headers (16-bit id, then 16-bit body length). For
// example, 09 08 10 00 and 16 body bytes give one record with id 0x0809 at Pos 0, and the next
// header is read at 20. The walk stops at the first header whose body would run past the end, so a
// cut record at the tail yields no entry.
std::vector<Rec> Records(const std::vector<uint8_t>& s) {
    std::vector<Rec> out;
    for (uint32_t p = 0; p + 4 <= s.size();) {
        const uint16_t id = uint16_t(s[p] | (s[p + 1] << 8)), len = uint16_t(s[p + 2] | (s[p + 3] << 8));
        if (p + 4 + len > s.size()) break;
        out.push_back({id, p, std::vector<uint8_t>(s.begin() + p + 4, s.begin() + p + 4 + len)});
        p += 4 + len;
    }
    return out;
}

// Records of the globals substream (up to its EOF).
std::vector<Rec> Globals(const std::vector<uint8_t>& s) {
    // Keeps records up to and including the first 0x000A, so that record can be checked last in
    // order. A stream with no 0x000A gives back every record.
    std::vector<Rec> out;
    for (const Rec& r : Records(s)) {
        out.push_back(r);
        if (r.Id == 0x000A) break;
    }
    return out;
}

// An in-memory sink for SaveToStream. Every write is taken whole and reported as complete and
// successful, so the save never sees a short write.
class VectorStream : public ISequentialStream {
public:
    std::vector<uint8_t> Bytes;
    bool Write(const void* d, uint32_t n, uint32_t& w) override {
        Bytes.insert(Bytes.end(), static_cast<const uint8_t*>(d), static_cast<const uint8_t*>(d) + n);
        w = n;
        return true;
    }
};

// Loads saved bytes as a compound file and returns the "Workbook" stream's contents. A load
// failure is only recorded by EXPECT_TRUE, and a missing stream gives an empty vector, which the
// callers' checks for emptiness then catch.
std::vector<uint8_t> WorkbookStreamOf(const std::vector<uint8_t>& file) {
    qm::CompoundFile cf;
    std::string err;
    EXPECT_TRUE(cf.load(file, &err)) << err;
    const qm::CompoundEntry* s = cf.root().openStream(std::string_view("Workbook"));
    return s ? s->data() : std::vector<uint8_t>{};
}

} // namespace

// Create gives a workbook with no sheets; the save adds the one counted afterwards. The stream's
// length must be a whole number of 512-byte blocks, and its first two records are checked field by
// field.
TEST(Workbook, NewWorkbookSavesAsBiff8WithOneSheet) {
    auto wb = TXLSWorkbook::Create();
    VectorStream out;
    ASSERT_EQ(wb->SaveToStream(out), xlsOk);
    EXPECT_EQ(wb->GetWorksheets().GetCount(), 1);
    const auto stream = WorkbookStreamOf(out.Bytes);
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(stream.size() % 512, 0u);
    const auto g = Globals(stream);
    ASSERT_GE(g.size(), 2u);
    EXPECT_EQ(g[0].Id, 0x0809);
    EXPECT_EQ(g[0].U16(0), 0x0600);
    EXPECT_EQ(g[0].U16(2), 0x0005);
    EXPECT_EQ(g[1].Id, 0x0042);
    EXPECT_EQ(g[1].U16(0), 1200);
}

TEST(Workbook, GlobalsComeInTheFormatsOrder) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, std::string("文本"));
    std::vector<uint8_t> stream;
    ASSERT_EQ(qm::xls::BuildWorkbookStream(*wb, stream), 1);
    // First position of each record kind.
    std::vector<uint16_t> order;
    // Only adjacent repeats collapse. A kind that comes back later appears twice in order, but
    // at() returns its first position.
    for (const Rec& r : Globals(stream))
        if (order.empty() || order.back() != r.Id) order.push_back(r.Id);
    auto at = [&](uint16_t id) {
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == id) return static_cast<int>(i);
        return -1;
    };
    // Each kind must first appear after the one before it. A missing kind gives -1 from at(),
    // which is never greater than last, so it fails here too.
    const uint16_t expected[] = {0x0809, 0x0042, 0x0161, 0x003D, 0x0040, 0x0022, 0x000E, 0x000F, 0x009C, 0x00DA, 0x0031,
                                 0x041E, 0x00E0, 0x0293, 0x0092, 0x0085, 0x008C, 0x01C1, 0x00FC, 0x00FF, 0x000A};
    int last = -1;
    for (uint16_t id : expected) {
        const int p = at(id);
        EXPECT_GT(p, last) << std::hex << id;
        last = p;
    }
}

// Sheets are added "b" then "数据a", so collection order differs from name order. The second one is
// made active for the WINDOW1 check below.
TEST(Workbook, BoundSheetsPointAtTheirSheetsInCollectionOrder) {
    auto wb = TXLSWorkbook::Create();
    auto b = wb->GetWorksheets().Add();
    auto a = wb->GetWorksheets().Add();
    b->SetName("b");
    a->SetName("数据a");
    a->SetCellValue(3, 3, 1.5);
    a->Activate();
    std::vector<uint8_t> stream;
    ASSERT_EQ(qm::xls::BuildWorkbookStream(*wb, stream), 1);
    std::vector<std::pair<uint32_t, std::string>> bound;
    for (const Rec& r : Globals(stream))
        if (r.Id == 0x0085) {
            // Body layout read here: a 32-bit stream offset at 0, visibility at byte 4, character
            // count at byte 6, and at byte 7 a flag choosing 16-bit or 8-bit characters from byte
            // 8. Each character is narrowed to one char, so only the ASCII name "b" is compared.
            const uint8_t n = r.Body[6];
            std::u16string name;
            for (uint8_t k = 0; k < n; ++k) name += r.Body[7] ? char16_t(r.U16(8 + 2 * k)) : char16_t(r.Body[8 + k]);
            bound.push_back({r.U32(0), std::string(name.begin(), name.end())});
            EXPECT_EQ(r.Body[4], 0); // visible
        }
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound[0].second, "b");
    // Each offset must land on a header whose id bytes are 09 08 and whose body byte at offset+6
    // is 0x10.
    for (const auto& [offset, name] : bound) {
        ASSERT_LT(offset + 8, stream.size());
        EXPECT_EQ(stream[offset], 0x09);
        EXPECT_EQ(stream[offset + 1], 0x08);
        EXPECT_EQ(stream[offset + 6], 0x10) << name; // a worksheet BOF
    }
    // WINDOW1: the active sheet is the second one; exactly one sheet is selected, save after save.
    for (int round = 0; round < 2; ++round) {
        // Rebuilding twice from one workbook checks that the saved selection does not build up
        // from save to save.
        ASSERT_EQ(qm::xls::BuildWorkbookStream(*wb, stream), 1);
        for (const Rec& r : Globals(stream))
            if (r.Id == 0x003D) {
                EXPECT_EQ(r.U16(10), 1);
                EXPECT_EQ(r.U16(14), 1);
            }
    }
}

// Three cells hold two distinct texts, so the 0x00FC record must count three references but only
// two unique strings.
TEST(Workbook, EqualTextsShareOneStringTableEntry) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, std::string("同一"));
    s->SetCellValue(1, 0, std::string("同一"));
    s->SetCellValue(2, 0, std::string("other"));
    std::vector<uint8_t> stream;
    ASSERT_EQ(qm::xls::BuildWorkbookStream(*wb, stream), 1);
    for (const Rec& r : Globals(stream))
        if (r.Id == 0x00FC) {
            EXPECT_EQ(r.U32(0), 3u); // references
            EXPECT_EQ(r.U32(4), 2u); // unique strings
        }
}

// The workbook starts without sheets. Codes 3 and 4 are refused and leave no file, while the other
// codes listed succeed on the same empty workbook. SaveAs with ".xls" then stores format 2, and
// Save reuses the stored name.
TEST(Workbook, SaveDispatcherCodes) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    EXPECT_EQ(wb->Save(), xlsNoStoredName);
    EXPECT_EQ(wb->SaveAsFormat(" ", 2), xlsNoTarget);
    // HTML and RTF of a workbook without sheets: nothing to write, and no file claims otherwise.
    for (int code : {3, 4}) {
        const auto p = dir.path() / qmtest::Numbered("f", code);
        EXPECT_EQ(wb->SaveAsFormat(p.string(), code), xlsNoTarget) << code;
        EXPECT_FALSE(std::filesystem::exists(p));
    }
    for (int code : {1, 5, 6, 7, 8, 9}) {
        const auto p = dir.path() / qmtest::Numbered("f", code);
        EXPECT_EQ(wb->SaveAsFormat(p.string(), code), xlsOk) << code;
        EXPECT_TRUE(std::filesystem::exists(p));
    }
    const auto p = dir.path() / "book.xls";
    ASSERT_EQ(wb->SaveAs(p.string()), xlsOk);
    EXPECT_EQ(wb->GetFileFormat(), 2);
    EXPECT_EQ(wb->Save(), xlsOk);
    // Files are read into a workbook without sheets; this one has the sheet its save added.
    EXPECT_EQ(wb->Open(p.string()), qm::xls::xlsBookNotEmpty);
    auto read = TXLSWorkbook::Create();
    EXPECT_EQ(read->Open(p.string()), xlsOk);
    EXPECT_EQ(read->GetWorksheets().GetCount(), 1);
    EXPECT_EQ(read->GetFileName(), p.string());
    EXPECT_EQ(read->GetFileFormat(), xlsFormatBIFF8);
    EXPECT_EQ(read->Save(), xlsOk);
}

// SaveAs lets the name's extension pick the format (its letter case aside); an extension of no
// format it writes is refused, and no file appears.
TEST(Workbook, SaveAsByExtension) {
    // Each case checks the chosen format and the file's first bytes, found via rfind(head, 0) == 0
    // as a prefix test. A name with no extension falls back to BIFF8. The refused names include
    // "a.xls.bak", so only the last extension counts.
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    wb->GetWorksheets().Add()->SetCellValue(0, 0, 1.0);
    const struct {
        const char* Name;
        int Format;
        const char* Head;
    } cases[] = {{"a.xls", xlsFormatBIFF8, "\xD0\xCF\x11\xE0"},
                 {"a", xlsFormatBIFF8, "\xD0\xCF\x11\xE0"},
                 {"a.XLSX", xlsFormatXLSX, "PK"},
                 {"a.xlsm", xlsFormatXLSX, "PK"},
                 {"a.csv", xlsFormatCSV, "1\r\n"},
                 {"a.tsv", xlsFormatTSV, "1\r\n"},
                 {"a.html", xlsFormatHTML, "<"},
                 {"a.htm", xlsFormatHTML, "<"},
                 {"a.rtf", xlsFormatRTF, "{\\rtf1"}};
    for (const auto& c : cases) {
        const auto p = dir.path() / c.Name;
        ASSERT_EQ(wb->SaveAs(p.string()), xlsOk) << c.Name;
        EXPECT_EQ(wb->GetFileFormat(), c.Format) << c.Name;
        EXPECT_EQ(qmtest::TempDir::read(p).rfind(c.Head, 0), 0u) << c.Name;
    }
    for (const char* name : {"a.txt", "a.xlsb", "a.pdf", "a.xls.bak"}) {
        const auto p = dir.path() / name;
        EXPECT_EQ(wb->SaveAs(p.string()), xlsNotSupported) << name;
        EXPECT_FALSE(std::filesystem::exists(p)) << name;
        EXPECT_NE(wb->GetLastSaveError().find("未保存"), std::string::npos) << name;
    }
    // A format code outside 1..9 is refused the same way, and said so.
    for (int format : {0, 10, -1, 0x7FFFFFFF}) {
        // The same target path is reused for every code. Each refusal must leave it absent and
        // report the exact code in the message.
        const auto p = dir.path() / "code.xls";
        EXPECT_EQ(wb->SaveAsFormat(p.string(), format), xlsNotSupported) << format;
        EXPECT_FALSE(std::filesystem::exists(p)) << format;
        EXPECT_EQ(wb->GetLastSaveError(),
                  "文件格式代码 " + std::to_string(format) + " 不是可保存的格式（1 至 9），未保存");
    }
}

// Two creation failures are checked: a directory already at the target path, which must survive
// untouched, and a parent folder that does not exist.
TEST(Workbook, FailedSaveIsReportedAndLeavesTheTargetAlone) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    wb->GetWorksheets().Add()->SetCellValue(0, 0, 1.0);
    // A folder where the file should go: the rename cannot replace it.
    const auto blocked = dir.path() / "blocked.xls";
    std::filesystem::create_directories(blocked / "inside");
    EXPECT_EQ(wb->SaveAs(blocked.string()), xlsCannotCreate);
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
    EXPECT_EQ(wb->SaveAs((dir.path() / "missing" / "x.xls").string()), xlsCannotCreate);
    // A successful save replaces an existing file.
    const auto existing = dir.write("keep.xls", "old bytes");
    ASSERT_EQ(wb->SaveAs(existing.string()), xlsOk);
    EXPECT_NE(qmtest::TempDir::read(existing), "old bytes");
    // Nothing but the target is left in the folder (no temporary files).
    int files = 0;
    // The iteration is not recursive, and "blocked.xls" is a directory, so the only regular file
    // counted is keep.xls.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// Index 1 is accepted while 0 and 57 throw. ResetPalette must drop the value that was set.
TEST(Workbook, PaletteIndexOutsideTheRangeThrows) {
    auto wb = TXLSWorkbook::Create();
    wb->SetPaletteColor(1, 0x00112233);
    EXPECT_EQ(wb->GetPaletteColor(1), 0x00112233u);
    EXPECT_THROW(wb->SetPaletteColor(57, 0), std::invalid_argument);
    EXPECT_THROW(wb->SetPaletteColor(0, 0), std::invalid_argument);
    wb->ResetPalette();
    EXPECT_NE(wb->GetPaletteColor(1), 0x00112233u);
}

// The workbook's own shared_ptr dies at the end of the block. The range and sheet still work
// afterwards, so they must keep the workbook alive.
TEST(Workbook, ViewsKeepTheWorkbookAlive) {
    std::shared_ptr<TXLSRange> r;
    std::shared_ptr<IXLSWorksheet> s;
    {
        auto wb = TXLSWorkbook::Create();
        s = wb->GetWorksheets().Add();
        r = s->GetRangeByRef("B2");
    }
    r->SetValue(std::string("still here"));
    EXPECT_EQ(std::get<std::string>(s->GetCellValue(1, 1)), "still here");
    EXPECT_EQ(s->GetWorkbook().GetWorksheets().GetCount(), 1);
}

// An 8225-byte body splits into an 8224-byte first record and a 1-byte 0x003C record after it. An
// empty body then writes only its 4-byte header.
TEST(RecordSink, LongBodiesContinueInContinueRecords) {
    std::vector<uint8_t> out;
    qm::xls::RecordSink sink(out);
    std::vector<uint8_t> body(8225, 0xAB);
    sink.Add(0x00FC, body);
    const auto rs = Records(out);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].Id, 0x00FC);
    EXPECT_EQ(rs[0].Body.size(), 8224u);
    EXPECT_EQ(rs[1].Id, 0x003C);
    EXPECT_EQ(rs[1].Body.size(), 1u);
    out.clear();
    sink.Add(0x000A, nullptr, 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x0A, 0, 0, 0}));
}

} // namespace workbook_test
