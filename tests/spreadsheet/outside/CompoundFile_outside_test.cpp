// Compound files checked against outside programs: Debian's python3-olefile reads what we write,
// and we read what LibreOffice writes.
#include "spreadsheet/formats/cfb/CompoundFile.h"

#include "tests/common/Numbered.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using qm::CompoundEntry;
using qm::CompoundFile;

namespace {

using qmtest::Reader;

// Lists storages ("D path") and streams ("S path size crc32") the way olefile sees them, in strict
// mode: any defect of "incorrect" level or worse makes it fail.
const char* kListScript = R"PY(
import sys, zlib, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
out = []
for e in ole.listdir(streams=False, storages=True):
    out.append("D " + "/".join(e))
for e in ole.listdir(streams=True, storages=False):
    data = ole.openstream(e).read()
    out.append("S %s %d %d" % ("/".join(e), len(data), zlib.crc32(data)))
sys.stdout.buffer.write(("\n".join(sorted(out)) + "\n").encode("utf-8"))
)PY";

// Walks the tree depth first. Each storage gets a "D path" line before the walk descends with
// "path/" as the new prefix, and each stream gets an "S path size crc" line, so the lines match
// olefile's listing once both are sorted.
void ListOurs(const CompoundEntry& st, const std::string& prefix, std::vector<std::string>& out) {
    for (const auto& c : st.children()) {
        std::string path = prefix + c->nameUtf8();
        if (c->isStorage()) {
            out.push_back("D " + path);
            ListOurs(*c, path + "/", out);
        } else {
            // zlib's CRC-32 is the same one Python's zlib.crc32 computes, so the decimal numbers
            // compare as text. An empty stream keeps the initial value 0, as Python gives for b"",
            // and the guard keeps an empty buffer's pointer out of the call.
            uLong crc = crc32(0L, Z_NULL, 0);
            if (c->size()) crc = crc32(crc, c->data().data(), uInt(c->size()));
            out.push_back("S " + path + " " + std::to_string(c->size()) + " " + std::to_string(crc));
        }
    }
}

std::string ListOurs(const CompoundFile& cf) {
    std::vector<std::string> lines;
    ListOurs(cf.root(), "", lines);
    // Sorting UTF-8 bytes gives the same order as Python's sort by code point, so names such as
    // 工作簿数据 land on the same line in both listings.
    std::sort(lines.begin(), lines.end());
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

std::string ListWithOlefile(const std::filesystem::path& file) {
    return qmtest::PythonOutput(kListScript, {file.string()});
}

// Deterministic bytes from a linear congruential step, keeping bits 16 to 23 of each state. Each
// seed gives its own sequence, so streams of equal size still differ and a misplaced sector
// changes a CRC.
std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> v(n);
    std::uint32_t x = seed + 17;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = std::uint8_t(x >> 16);
    }
    return v;
}

// A minimal BIFF8 workbook: one sheet "数据" with rows x cols NUMBER cells (value r * 1.5 + c).
std::string Rec(uint16_t id, const std::string& body) {
    // Record header: the id, then the body length, each as two little-endian bytes.
    std::string r{char(id & 0xFF), char(id >> 8), char(body.size() & 0xFF), char(body.size() >> 8)};
    return r + body;
}
// W and D write 16 and 32 bit values little-endian, D as its low half first.
std::string W(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string D(uint32_t v) { return W(uint16_t(v)) + W(uint16_t(v >> 16)); }

std::string MinimalWorkbook(int rows, int cols) {
    auto bof = [](uint16_t type) { return Rec(0x0809, W(0x0600) + W(type) + W(0x0DBB) + W(0x07CC) + D(0) + D(0x206)); };
    const std::string eof = Rec(0x000A, "");
    const std::string name = W(0x6570) + W(0x636E); // 数据
    auto boundsheet = [&](uint32_t offset) {
        return Rec(0x0085, D(offset) + std::string(2, '\0') + std::string(1, '\2') + std::string(1, '\1') + name);
    };
    const std::string head = bof(0x0005) + Rec(0x0042, W(1200));
    // The offset is where the sheet's BOF follows the globals: head, this record and the EOF. The
    // record's length does not depend on the offset it carries, so boundsheet(0) measures it.
    const std::string globals = head + boundsheet(uint32_t(head.size() + boundsheet(0).size() + eof.size())) + eof;
    std::string sheet = bof(0x0010) + Rec(0x0200, D(0) + D(uint32_t(rows)) + W(0) + W(uint16_t(cols)) + W(0));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // Values run r * 1.5 + c, so the last cell of 400 x 2 is 399 * 1.5 + 1 = 599.5, the
            // number the readers below must report.
            double v = r * 1.5 + c;
            char x[8];
            std::memcpy(x, &v, 8);
            // Each cell is one record of 4 header and 14 body bytes. 60000 x 7 cells make
            // 7,560,000 bytes, past the 7,340,032 (7 MB) the difat case needs.
            sheet += Rec(0x0203, W(uint16_t(r)) + W(uint16_t(c)) + W(0) + std::string(x, 8));
        }
    return globals + sheet + eof;
}

} // namespace

// The container must satisfy real spreadsheet readers: a workbook stream in the mini stream,
// one in regular sectors, and one over 7 MB whose FAT list needs a DIFAT sector.
TEST(CompoundFileOutside, SpreadsheetReadersOpenWorkbooksInOurContainer) {
    QM_NEED_READERS(Reader::Xlrd, Reader::LibreOffice);
    qmtest::TempDir dir;
    struct Case {
        const char* file;
        int rows, cols;
    };
    // 3 cells make a stream under 4096 bytes, the standard mini stream cutoff. The 800 cells of
    // the second case (14,400 bytes) go to regular sectors.
    const Case cases[] = {{"mini.xls", 3, 1}, {"regular.xls", 400, 2}, {"difat.xls", 60000, 7}};
    std::vector<std::filesystem::path> files;
    std::vector<std::string> names;
    for (const Case& c : cases) {
        CompoundFile cf;
        std::string wb = MinimalWorkbook(c.rows, c.cols);
        cf.root().createStream("Workbook")->append(wb.data(), wb.size());
        std::string err;
        ASSERT_TRUE(cf.saveToFile(dir.path() / c.file, &err)) << err;
        files.push_back(dir.path() / c.file);
        names.push_back(files.back().string());
    }
    EXPECT_GT(std::filesystem::file_size(dir.path() / "difat.xls"), 7u << 20);

    {
        const qmtest::RunResult r = qmtest::RunPython(R"PY(
import sys, xlrd
for f in sys.argv[1:]:
    s = xlrd.open_workbook(f).sheet_by_index(0)
    print(s.name, s.nrows, s.ncols, s.cell_value(s.nrows - 1, s.ncols - 1))
)PY",
                                                      names);
        ASSERT_TRUE(r.ok()) << r.describe();
        // Last cells: 2 * 1.5 + 0 = 3.0, 399 * 1.5 + 1 = 599.5 and 59999 * 1.5 + 6 = 90004.5. The
        // sheet name must come through as 数据.
        EXPECT_EQ(r.output, "数据 3 1 3.0\n数据 400 2 599.5\n数据 60000 7 90004.5\n");
    }
    {
        const qmtest::RunResult r = qmtest::ConvertWithLibreOffice(files, "csv", dir.path());
        ASSERT_TRUE(r.ok()) << r.describe();
        // Trailing line breaks are dropped first, so the last line is the final row. With a single
        // line, rfind gives npos and npos + 1 wraps to 0, taking the whole text.
        auto lastLine = [](std::string text) {
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            return text.substr(text.rfind('\n') + 1);
        };
        // LibreOffice's CSV writes the value 3.0 as 3.
        EXPECT_EQ(lastLine(qmtest::TempDir::read(dir.path() / "mini.csv")), "3");
        EXPECT_EQ(lastLine(qmtest::TempDir::read(dir.path() / "regular.csv")), "598.5,599.5");
        EXPECT_EQ(lastLine(qmtest::TempDir::read(dir.path() / "difat.csv")),
                  "89998.5,89999.5,90000.5,90001.5,90002.5,90003.5,90004.5");
    }
}

TEST(CompoundFileOutside, OlefileReadsWhatWeWrite) {
    QM_NEED_READERS(Reader::Olefile);
    qmtest::TempDir dir;

    CompoundFile cf;
    CompoundEntry& r = cf.root();
    // Sizes on each side of the 4096-byte mini stream cutoff, plus one of 70000 that spans many
    // regular sectors. Size 0 tries an empty stream.
    for (std::size_t size : {0, 1, 4095, 4096, 4097, 70000})
        r.createStream(qmtest::Numbered("s", size))->data() = Pattern(size, unsigned(size));
    r.createStream("工作簿数据")->append("中文", 6);
    CompoundEntry* vba = r.createStorage("_VBA_PROJECT_CUR");
    vba->createStream("PROJECT")->append("ID=\"{0}\"", 8);
    CompoundEntry* inner = vba->createStorage("VBA");
    // Forty modules of 100 to 5950 bytes fill many directory entries and fall on both sides of the
    // cutoff.
    for (int i = 0; i < 40; ++i)
        inner->createStream(qmtest::Numbered("Module", i))->data() = Pattern(std::size_t(100 + i * 150), unsigned(i));
    // An empty storage must still be listed, as "D _VBA_PROJECT_CUR/VBA/Empty".
    inner->createStorage("Empty");
    std::string err;
    auto file = dir.path() / "ours.xls";
    ASSERT_TRUE(cf.saveToFile(file, &err)) << err;
    EXPECT_EQ(ListWithOlefile(file), ListOurs(cf));

    // A file over 7 MB whose FAT list continues in DIFAT sectors.
    CompoundFile big;
    // 9 MiB (9,437,184 bytes), so the FAT needs more sectors than the header's list can name.
    big.root().createStream("Workbook")->data() = Pattern(std::size_t(9) << 20, 5);
    big.root().createStream("small")->append("x", 1);
    auto bigFile = dir.path() / "big.xls";
    ASSERT_TRUE(big.saveToFile(bigFile, &err)) << err;
    EXPECT_EQ(ListWithOlefile(bigFile), ListOurs(big));
}

TEST(CompoundFileOutside, WeReadWhatLibreOfficeWrites) {
    QM_NEED_READERS(Reader::LibreOffice, Reader::Olefile);
    qmtest::TempDir dir;
    std::string csv = "名称,金额\n甲公司,100.5\nB Ltd,-3\n";
    for (int i = 0; i < 300; ++i) csv += "row" + std::to_string(i) + "," + std::to_string(i * 3) + "\n";
    auto csvFile = dir.write("t.csv", csv);
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({csvFile}, "xls", dir.path());
    auto xls = dir.path() / "t.xls";
    ASSERT_TRUE(r.ok() && std::filesystem::exists(xls)) << r.describe();

    CompoundFile cf;
    std::string err;
    ASSERT_TRUE(cf.loadFile(xls, &err)) << err;
    const CompoundEntry* wb = cf.root().openStream("workbook");
    ASSERT_NE(wb, nullptr);
    // Eight bytes cover the first record header and the version field checked below. Bytes 2 and
    // 3, the record length, are not checked.
    ASSERT_GE(wb->size(), 8u);
    // The stream starts with a BIFF8 BOF record (id 0x0809, version 0x0600).
    EXPECT_EQ(wb->data()[0], 0x09);
    EXPECT_EQ(wb->data()[1], 0x08);
    EXPECT_EQ(wb->data()[4], 0x00);
    EXPECT_EQ(wb->data()[5], 0x06);

    // olefile and our reader must agree on the file LibreOffice wrote before we write it back.
    EXPECT_EQ(ListWithOlefile(xls), ListOurs(cf));

    // What we read we write back unchanged, and olefile agrees.
    auto again = dir.path() / "again.xls";
    ASSERT_TRUE(cf.saveToFile(again, &err)) << err;
    CompoundFile back;
    ASSERT_TRUE(back.loadFile(again, &err)) << err;
    // Reloading our own output must give the same tree, sizes and CRCs as the LibreOffice file we
    // read.
    EXPECT_EQ(ListOurs(back), ListOurs(cf));
    EXPECT_EQ(ListWithOlefile(again), ListOurs(cf));
}
