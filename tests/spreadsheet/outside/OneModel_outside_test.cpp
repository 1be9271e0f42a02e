// A workbook made by another program, opened here and saved as .xls and .xlsx: openpyxl, xlrd and
// LibreOffice must find in our files every value, format, name, link and setting the target
// format holds. And hostile files: each opens or is refused, in a child process whose address
// space is limited.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSWorkbookReader.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The foreign workbook: names, print area and titles, header and footer, a link, protection,
// dates in built-in formats 14 and 22.
const char* kMake = R"PY(import sys, datetime, openpyxl
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "票据"
ws["A1"] = "单位名称"
ws["B1"] = 1234.5
ws["B1"].number_format = "#,##0.00"
ws["C1"] = datetime.datetime(2024, 2, 29)
ws["C1"].number_format = "mm-dd-yy"
ws["D1"] = datetime.datetime(2024, 3, 1, 12, 30)
ws["D1"].number_format = "m/d/yy h:mm"
ws["A2"] = "链接"
ws["A2"].hyperlink = "http://example.com/?a=1&b=2"
ws["A2"].hyperlink.tooltip = "提示"
ws["A3"] = 3
ws.print_area = "A1:D9"
ws.print_title_rows = "1:2"
ws.oddHeader.center.text = "&P / &N"
ws.oddFooter.left.text = "左 && 右"
ws.protection.sheet = True
ws.protection.password = "secret"
ws.page_setup.orientation = "landscape"
wb.defined_names.append(DefinedName("Rate", attr_text="'票据'!$B$1"))
ws2 = wb.create_sheet("Second")
ws2["A1"] = "x"
wb.save(sys.argv[1])
)PY";

// What openpyxl sees in an .xlsx.
const char* kReadXlsx = R"PY(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["票据"]
out = []
out.append("A1 %r" % ws["A1"].value)
out.append("B1 %r %s" % (ws["B1"].value, ws["B1"].number_format))
out.append("C1 %r %s" % (ws["C1"].value, ws["C1"].is_date))
out.append("D1 %r %s" % (ws["D1"].value, ws["D1"].is_date))
out.append("link %s %s" % (ws["A2"].hyperlink.target, ws["A2"].hyperlink.tooltip))
out.append("names %s" % ",".join("%s=%s" % (n.name, n.attr_text) for n in wb.defined_names.definedName))
out.append("printarea %s" % ws.print_area)
out.append("titles %s" % ws.print_title_rows)
out.append("header %s" % ws.oddHeader.center.text)
out.append("footer %s" % ws.oddFooter.left.text)
out.append("protected %s %s" % (ws.protection.sheet, ws.protection.password))
out.append("orientation %s" % ws.page_setup.orientation)
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)PY";

// What xlrd sees in an .xls (it reads no page settings: LibreOffice's copy is read for those).
const char* kReadXls = R"PY(import sys, xlrd
wb = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = wb.sheet_by_index(0)
out = []
out.append("name %s" % s.name)
out.append("A1 %r" % s.cell_value(0, 0))
out.append("B1 %r %s" % (s.cell_value(0, 1), wb.format_map[wb.xf_list[s.cell_xf_index(0, 1)].format_key].format_str))
out.append("C1 %r %d" % (s.cell_value(0, 2), s.cell_type(0, 2)))
out.append("D1 %r %d" % (s.cell_value(0, 3), s.cell_type(0, 3)))
out.append("link %s" % " ".join("%s %d %d" % (h.url_or_path, h.frowx, h.fcolx) for h in s.hyperlink_list))
out.append("names %s" % ",".join(sorted("%s:%d" % (n.name, n.scope) for n in wb.name_obj_list)))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)PY";

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST(OneModelOutside, ForeignWorkbookSavedAsXlsAndXlsxKeepsWhatEachHolds) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Xlrd, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto source = dir.path() / "foreign.xlsx";
    const auto made = qmtest::RunPython(kMake, {source.string()});
    ASSERT_TRUE(made.ok()) << made.describe();

    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, source.string(), &error), xlsOk) << error;
    const auto xlsx = dir.path() / "fromxlsx.xlsx";
    const auto xls = dir.path() / "fromxls.xls";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    EXPECT_TRUE(book->GetSaveLosses().empty()) << book->GetSaveLosses().front();
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
    EXPECT_TRUE(book->GetSaveLosses().empty()) << book->GetSaveLosses().front();

    // openpyxl's view of our .xlsx; LibreOffice writes the same but for the link's tip (it keeps
    // none), quotes and letter case.
    std::vector<std::string> settings = {"A1 '单位名称'",
                                         "B1 1234.5 #,##0.00",
                                         "C1 datetime.datetime(2024, 2, 29, 0, 0) True",
                                         "D1 datetime.datetime(2024, 3, 1, 12, 30) True",
                                         "link http://example.com/?a=1&b=2 提示",
                                         "names Rate='票据'!$B$1",
                                         "printarea ['$A$1:$D$9']",
                                         "titles $1:$2",
                                         "header &P / &N",
                                         "footer 左 && 右",
                                         "protected True DAA7",
                                         "orientation landscape"};
    const auto a = qmtest::RunPython(kReadXlsx, {xlsx.string()});
    ASSERT_TRUE(a.ok()) << a.describe();
    for (const auto& e : settings) EXPECT_TRUE(Has(qmtest::Lines(a.output), e)) << e << "\n" << a.output;

    const auto b = qmtest::RunPython(kReadXls, {xls.string()});
    ASSERT_TRUE(b.ok()) << b.describe();
    for (const char* e : {"name 票据", "A1 '单位名称'", "B1 1234.5 #,##0.00", "C1 45351.0 3", "D1 45352.52083333334 3",
                          "link http://example.com/?a=1&b=2 1 0", "names Print_Area:0,Print_Titles:0,Rate:-1"})
        EXPECT_TRUE(Has(qmtest::Lines(b.output), e)) << e << "\n" << b.output;

    // LibreOffice opens both files (one start) and keeps the same values and settings.
    const auto out = dir.path() / "lo";
    const auto lo = qmtest::ConvertWithLibreOffice({xlsx, xls}, "xlsx", out);
    settings[4] = "link http://example.com/?a=1&b=2 None";
    settings[5] = "names Rate=票据!$B$1";
    settings[10] = "protected True daa7";
    for (const auto& f : {xlsx, xls}) {
        const auto c = qmtest::RunPython(kReadXlsx, {qmtest::Converted(f, out, "xlsx").string()});
        ASSERT_TRUE(c.ok()) << f << "\n" << c.describe() << lo.describe();
        for (const auto& e : settings)
            EXPECT_TRUE(Has(qmtest::Lines(c.output), e)) << f << ": " << e << "\n" << c.output;
    }
}

namespace {

std::string Zip(const std::vector<std::pair<std::string, std::string>>& parts) {
    qm::xls::MemorySink sink;
    qm::xls::ZipWriter z(sink);
    for (const auto& [name, data] : parts) {
        z.BeginEntry(name);
        z.Write(data);
        z.EndEntry();
    }
    z.Finish();
    return sink.Bytes;
}

const char* kNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

std::string Repeat(const std::string& piece, size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) s += piece;
    return s;
}

// The piece once for each of 1..times, its "#" marks replaced by the number.
std::string Numbered(const std::string& piece, size_t times) {
    std::string s;
    for (size_t i = 1; i <= times; ++i)
        for (char ch : piece) s += ch == '#' ? std::to_string(i) : std::string(1, ch);
    return s;
}

// The shared-strings part is written in pieces: the bomb is never whole in memory here.
std::string Package(const std::string& sheet, const std::string& strings = {}, size_t emptyStrings = 0) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::vector<std::pair<std::string, std::string>> parts = {
        {"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                            "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", std::string("<workbook ") + kNs +
                                "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                                           "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", std::string("<worksheet ") + kNs + ">" + sheet + "</worksheet>"}};
    if (!strings.empty()) parts.emplace_back("xl/sharedStrings.xml", strings);
    if (emptyStrings == 0) return Zip(parts);
    qm::xls::MemorySink sink;
    qm::xls::ZipWriter z(sink);
    for (const auto& [name, data] : parts) {
        z.BeginEntry(name);
        z.Write(data);
        z.EndEntry();
    }
    z.BeginEntry("xl/sharedStrings.xml");
    z.Write(std::string("<sst ") + kNs + ">");
    const std::string block = Repeat("<si/>", 100000);
    for (size_t i = 0; i < emptyStrings / 100000; ++i) z.Write(block);
    z.Write("</sst>");
    z.EndEntry();
    z.Finish();
    return sink.Bytes;
}

// A bare BIFF8 stream: globals with the string table given, one sheet with a LABELSST cell.
std::string Biff(const std::string& sst) {
    std::string s;
    const auto rec = [&s](uint16_t id, const std::string& body) {
        s += static_cast<char>(id & 0xFF);
        s += static_cast<char>(id >> 8);
        s += static_cast<char>(body.size() & 0xFF);
        s += static_cast<char>(body.size() >> 8);
        s += body;
    };
    const std::string bof("\x00\x06\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    std::string sheetBof = bof;
    sheetBof[2] = 0x10;
    rec(0x0809, bof);
    rec(0x0085, std::string("\x00\x00\x00\x00\x00\x00\x01\x00S", 9));
    rec(0x00FC, sst);
    rec(0x000A, {});
    rec(0x0809, sheetBof);
    rec(0x00FD, std::string("\x00\x00\x00\x00\x0F\x00\x00\x00\x00\x00", 10));
    rec(0x000A, {});
    return s;
}

struct Outcome {
    int Result = 0;
    bool Exited = false;
    long MaxRssKb = 0;
    long MergedAreas = 0; // of the first sheet
    long Losses = 0;
};

// Opens the file in a child process whose address space may grow by at most limitBytes beyond
// what it has at the fork (the sanitizer's reservations are already there); an alarm ends a hang.
Outcome OpenLimited(const std::string& file, uint64_t limitBytes) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const uint64_t now = uint64_t(pages) * uint64_t(::sysconf(_SC_PAGESIZE));
        struct rlimit lim {};
        lim.rlim_cur = lim.rlim_max = now + limitBytes;
        ::setrlimit(RLIMIT_AS, &lim);
        ::alarm(120); // a hang detector, not a speed check
        struct rusage before {};
        ::getrusage(RUSAGE_SELF, &before);
        auto book = TXLSWorkbook::Create();
        std::string error;
        const int r = qm::xls::LoadWorkbookFromFile(*book, file, &error);
        struct rusage after {};
        ::getrusage(RUSAGE_SELF, &after);
        const long grown = after.ru_maxrss - before.ru_maxrss;
        IXLSWorksheet* first = r == xlsOk ? book->GetWorksheets().RawItem(1) : nullptr;
        const size_t areas = first ? first->MergedAreas().size() : 0;
        const std::string line = std::to_string(r) + " " + std::to_string(grown) + " " + std::to_string(areas) + " " +
                                 std::to_string(book->GetLoadLosses().size()) + "\n";
        if (::write(fds[1], line.data(), line.size()) < 0) _exit(3);
        _exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[64];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome o;
    o.Exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (std::sscanf(text.c_str(), "%d %ld %ld %ld", &o.Result, &o.MaxRssKb, &o.MergedAreas, &o.Losses) != 4)
        o.Exited = false;
    return o;
}

} // namespace

// Each hostile file opens or is refused with memory bounded: the address space of the child may
// grow by 1 GB at most (the sanitizer's shadow and quarantine included), and its resident memory
// may grow by 400 MB at most.
TEST(HostileFilesOutside, EachOpensOrIsRefusedWithinBounds) {
    qmtest::TempDir dir;
    const std::string strings100k =
        std::string("<sst ") + kNs + " uniqueCount=\"4000000000\">" + Repeat("<si><t>a</t></si>", 100000) + "</sst>";
    const struct {
        const char* name;
        std::string bytes;
        std::vector<int> results; // what the open may give
        long areas = -1;          // merged areas kept, when it matters
    } cases[] = {
        // Kept whole, as one area, with nothing reported lost.
        {"merge.xlsx",
         Package("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><mergeCells count=\"1\">"
                 "<mergeCell ref=\"A2:XFD1048575\"/></mergeCells>"),
         {xlsOk},
         1},
        {"many-merges.xlsx",
         Package("<sheetData/><mergeCells>" + Repeat("<mergeCell ref=\"A1:Z50000\"/>", 2000) + "</mergeCells>"),
         {xlsOk},
         1},
        {"tall-merges.xlsx",
         Package("<sheetData/><mergeCells>" +
                 Repeat("<mergeCell ref=\"A1:A1048576\"/><mergeCell ref=\"B1:XFD1\"/>", 1000) + "</mergeCells>"),
         {xlsOk},
         2},
        // The same whole-sheet area over and over on a sheet full of cells: emptying what each
        // one covers must not cost areas times cells.
        {"merges-over-cells.xlsx",
         Package("<sheetData>" + Numbered("<row r=\"#\"><c r=\"A#\"><v>1</v></c></row>", 50000) +
                 "</sheetData><mergeCells>" + Repeat("<mergeCell ref=\"A1:XFD1048576\"/>", 20000) + "</mergeCells>"),
         {xlsOk},
         1},
        {"string-bomb.xlsx",
         Package("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>", {}, 20'000'000),
         {-1}},
        {"lying-count.xlsx",
         Package("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>100000</v></c></row></sheetData>", strings100k),
         {-1}},
        {"cells-far.xlsx",
         Package("<sheetData>" + Repeat("<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>", 200000) +
                 "</sheetData>"),
         {xlsOk}},
        {"sst-length.xls",
         Biff(std::string("\x02\x00\x00\x00\x02\x00\x00\x00\xFF\x7F\x00"
                          "ab\x02\x00\x00"
                          "cd",
                          19)),
         {qm::xls::xlsBiffDamaged}},
        {"sst-count.xls",
         Biff(std::string("\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F", 8) + Repeat(std::string("\x01\x00\x00x", 4), 2000)),
         {xlsOk}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.write(c.name, c.bytes);
        const Outcome o = OpenLimited(file.string(), uint64_t(1) << 30);
        ASSERT_TRUE(o.Exited) << "the child crashed, hung or ran out of memory";
        EXPECT_NE(std::find(c.results.begin(), c.results.end(), o.Result), c.results.end()) << o.Result;
        EXPECT_LT(o.MaxRssKb, 400L * 1024) << "resident memory grew by " << o.MaxRssKb << " KB";
        if (c.areas >= 0) {
            EXPECT_EQ(o.MergedAreas, c.areas);
            EXPECT_EQ(o.Losses, 0);
        }
    }
}
