#include "spreadsheet/formats/vba/XLSVbaParts.h"

#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "tests/spreadsheet/VbaFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using qm::CompoundEntry;
using qm::CompoundFile;

namespace {

std::string Decompress(const std::vector<uint8_t>& c, size_t start = 0, bool* ok = nullptr) {
    std::vector<uint8_t> out;
    const bool r = qm::xls::VbaDecompress(c.data(), c.size(), start, out);
    if (ok) *ok = r;
    return r ? std::string(out.begin(), out.end()) : "FAIL";
}

// "path size" of every stream below a storage, with its bytes, for comparing trees.
void Streams(const CompoundEntry& e, const std::string& prefix, std::vector<std::string>& out) {
    for (const auto& c : e.children()) {
        const std::string path = prefix + c->nameUtf8();
        if (c->isStorage()) {
            out.push_back("D " + path);
            Streams(*c, path + "/", out);
        } else {
            out.push_back("S " + path + " " + std::string(c->data().begin(), c->data().end()));
        }
    }
}

std::vector<std::string> Streams(const CompoundEntry* e) {
    std::vector<std::string> out;
    if (e) Streams(*e, "", out);
    std::sort(out.begin(), out.end()); // a saved file lists its elements in name order
    return out;
}

CompoundFile Saved(TXLSWorkbook& wb, int format) {
    struct Sink : ISequentialStream {
        std::vector<uint8_t> bytes;
        bool Write(const void* d, uint32_t n, uint32_t& w) override {
            bytes.insert(bytes.end(), static_cast<const uint8_t*>(d), static_cast<const uint8_t*>(d) + n);
            w = n;
            return true;
        }
    } sink;
    EXPECT_EQ(wb.SaveToStreamFormat(sink, format), xlsOk);
    CompoundFile cf;
    EXPECT_TRUE(cf.load(sink.bytes));
    return cf;
}

CompoundFile SavedBiff8(TXLSWorkbook& wb) { return Saved(wb, xlsFormatBIFF8); }

} // namespace

TEST(XLSVbaParts, DecompressesPublishedExamplesAndRefusesDamage) {
    EXPECT_EQ(Decompress(qmtest::kVbaExampleCompressed), qmtest::kVbaExampleText);
    EXPECT_EQ(Decompress({0x01, 0x19, 0xB0, 0x00, 'a', 'b', 'c',  'd', 'e', 'f', 'g', 'h', 0x00, 'i', 'j',
                          'k',  'l',  'm',  'n',  'o', 'p', 0x00, 'q', 'r', 's', 't', 'u', 'v',  '.'}),
              "abcdefghijklmnopqrstuv.");
    // From an offset, and over two chunks (the second a raw one of 4096 bytes).
    std::vector<uint8_t> c(7, 0xEE);
    // (Appended one by one: g++ 12 -O3 misreads a range insert here as out of bounds.)
    std::copy(qmtest::kVbaExampleCompressed.begin(), qmtest::kVbaExampleCompressed.end(), std::back_inserter(c));
    c.push_back(0xFF);
    c.push_back(0x3F);
    for (int i = 0; i < 4096; ++i) c.push_back(uint8_t('0' + i % 10));
    const std::string two = Decompress(c, 7);
    const size_t first = std::string(qmtest::kVbaExampleText).size();
    ASSERT_EQ(two.size(), first + 4096u);
    EXPECT_EQ(two.substr(first, 12), "012345678901");
    // A long text over several compressed chunks.
    std::string longText;
    for (int i = 0; i < 1000; ++i) longText += "Line " + std::to_string(i) + "\r\n";
    EXPECT_TRUE(Decompress(qmtest::VbaCompressLiterally(longText)) == longText);

    const std::vector<std::vector<uint8_t>> damaged = {
        {},
        {0x00, 0x19, 0xB0, 0x00, 'a'},             // container byte 0
        {0x01, 0x19, 0xA0, 0x00, 'a'},             // chunk signature not 3
        {0x01, 0x05, 0xB0, 0x01, 0x00, 0x00},      // copy token before any byte of the chunk
        {0x01, 0x06, 0xB0, 0x02, 'a', 0x00, 0x10}, // copy offset behind the chunk's start
        {0x01, 0x19},                              // header cut short
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        bool ok = true;
        Decompress(damaged[i], 0, &ok);
        EXPECT_FALSE(ok) << i;
    }
    bool ok = true;
    Decompress(qmtest::kVbaExampleCompressed, qmtest::kVbaExampleCompressed.size(), &ok);
    EXPECT_FALSE(ok); // start at the end
}

namespace {
// Whether the workbook globals of a saved stream hold a record of the id.
bool GlobalsHold(const CompoundEntry* stream, uint16_t wanted) {
    if (!stream) return false;
    const auto& d = stream->data();
    for (size_t p = 0; p + 4 <= d.size();) {
        const uint16_t id = static_cast<uint16_t>(d[p] | (d[p + 1] << 8));
        if (id == wanted) return true;
        if (id == 0x000A) break; // the end of the globals
        p += 4 + static_cast<size_t>(d[p + 2] | (d[p + 3] << 8));
    }
    return false;
}
} // namespace

TEST(XLSVbaParts, ProjectKeptAndWrittenBackUnchanged) {
    CompoundFile in;
    in.root().createStream("Workbook")->append("x", 1);
    qmtest::AddVbaProject(in);
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::KeepVbaParts(in, *wb, 0x0600), 1);
    ASSERT_NE(wb->GetVbaCtls(), nullptr);
    EXPECT_EQ(wb->GetVbaCtls()->GetData().GetDataLength(), 10u);

    CompoundFile out = SavedBiff8(*wb);
    const CompoundEntry* project = out.root().openStorage("_VBA_PROJECT_CUR");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->clsid, in.root().openStorage("_VBA_PROJECT_CUR")->clsid);
    EXPECT_EQ(Streams(project), Streams(in.root().openStorage("_VBA_PROJECT_CUR")));
    ASSERT_NE(out.root().openStream("Ctls"), nullptr);
    EXPECT_EQ(out.root().openStream("Ctls")->size(), 10u);
    EXPECT_NE(out.root().openStream("Workbook"), nullptr);

    // Without macros nothing is kept and nothing is written.
    CompoundFile plain;
    plain.root().createStream("Workbook")->append("x", 1);
    auto wb2 = TXLSWorkbook::Create();
    EXPECT_EQ(qm::xls::KeepVbaParts(plain, *wb2, 0x0600), -1);
    EXPECT_EQ(wb2->GetVbaProject(), nullptr);
    CompoundFile out2 = SavedBiff8(*wb2);
    EXPECT_EQ(out2.root().openStorage("_VBA_PROJECT_CUR"), nullptr);
    EXPECT_EQ(out2.root().openStream("Ctls"), nullptr);

    // A BIFF5 file's "_VBA_PROJECT" is kept but not written into a BIFF8 file.
    CompoundFile old;
    old.root().createStorage("_VBA_PROJECT")->createStream("x")->append("y", 1);
    auto wb3 = TXLSWorkbook::Create();
    EXPECT_EQ(qm::xls::KeepVbaParts(old, *wb3, 0x0500), 1);
    EXPECT_EQ(qm::xls::KeepVbaParts(old, *wb3, 0x0600), -1);
    EXPECT_EQ(qm::xls::KeepVbaParts(old, *wb3, 5), 1);
    CompoundFile out3 = SavedBiff8(*wb3);
    EXPECT_EQ(out3.root().openStorage("_VBA_PROJECT"), nullptr);
    EXPECT_EQ(out3.root().openStorage("_VBA_PROJECT_CUR"), nullptr);
    // ... and goes back unchanged into a BIFF5 file, announced by OBPROJ in the globals; a BIFF8
    // project does not go into a BIFF5 file.
    CompoundFile out5 = Saved(*wb3, xlsFormatBIFF5);
    EXPECT_EQ(Streams(out5.root().openStorage("_VBA_PROJECT")), Streams(old.root().openStorage("_VBA_PROJECT")));
    EXPECT_TRUE(GlobalsHold(out5.root().openStream("Book"), 0x00D3));
    EXPECT_TRUE(GlobalsHold(out.root().openStream("Workbook"), 0x00D3)) << "BIFF8 announces its project too";
    EXPECT_FALSE(GlobalsHold(out2.root().openStream("Workbook"), 0x00D3));
    EXPECT_EQ(Saved(*wb, xlsFormatBIFF5).root().openStorage("_VBA_PROJECT_CUR"), nullptr);
}

TEST(XLSVbaParts, ProjectModulesAndSource) {
    CompoundFile in;
    qmtest::AddVbaProject(in);
    TXLSFileStorage project(u"_VBA_PROJECT_CUR");
    ASSERT_EQ(project.Read(in.root()), 1);
    TXLSVBAProject p;
    ASSERT_EQ(p.LoadFromStorage(project), 1);
    EXPECT_EQ(p.GetCodePage(), 1252);
    EXPECT_EQ(p.GetProjectName(), "VBAProject");
    EXPECT_EQ(p.GetModuleCount(), 2);
    ASSERT_EQ(p.GetModules().size(), 2u);
    EXPECT_EQ(p.GetModules()[0].Name, "Module1");
    EXPECT_EQ(p.GetModules()[0].Text, qmtest::kVbaExampleText);
    EXPECT_EQ(p.GetModules()[1].Name, "Missing"); // its stream is missing: the name stays
    EXPECT_EQ(p.GetModules()[1].Text, "");

    // A dir stream whose container byte is 0, no "VBA" storage, a wrong signature: no project.
    CompoundFile bad;
    qmtest::AddVbaProject(bad, false);
    TXLSFileStorage badProject(u"_VBA_PROJECT_CUR");
    ASSERT_EQ(badProject.Read(bad.root()), 1);
    EXPECT_EQ(TXLSVBAProject().LoadFromStorage(badProject), -1);
    EXPECT_EQ(TXLSVBAProject().LoadFromStorage(TXLSFileStorage(u"empty")), -1);
    bad.root().openStorage("_VBA_PROJECT_CUR")->openStorage("vba")->openStream("_vba_project")->data()[0] = 0;
    bad.root().openStorage("_VBA_PROJECT_CUR")->openStorage("vba")->openStream("dir")->data()[0] = 1;
    ASSERT_EQ(badProject.Read(bad.root()), 1);
    EXPECT_EQ(TXLSVBAProject().LoadFromStorage(badProject), -1);

    // A dir stream cut anywhere gives no crash and at most the modules before the cut.
    const auto dir = qmtest::VbaDirStream();
    for (size_t cut = 0; cut < dir.size(); cut += 7) {
        CompoundFile cf;
        qmtest::AddVbaProject(cf);
        auto text = std::string(dir.begin(), dir.begin() + long(cut));
        auto* d = cf.root().openStorage("_VBA_PROJECT_CUR")->openStorage("VBA")->openStream("dir");
        d->data() = qmtest::VbaCompressLiterally(text);
        TXLSFileStorage st(u"_VBA_PROJECT_CUR");
        ASSERT_EQ(st.Read(cf.root()), 1);
        TXLSVBAProject q;
        q.LoadFromStorage(st);
        EXPECT_LE(q.GetModules().size(), 2u);
    }
}

// Module names and source are 8-bit text in the project's code page.
TEST(XLSVbaParts, ModuleTextInTheProjectCodePage) {
    CompoundFile cf;
    qmtest::AddVbaProject(cf);
    auto* vba = cf.root().openStorage("_VBA_PROJECT_CUR")->openStorage("VBA");
    const std::string gbkName = "\xC4\xA3\xBF\xE9"
                                "1"; // 模块1
    const auto dir = qmtest::VbaDirStream(936, gbkName);
    vba->openStream("dir")->data() = qmtest::VbaCompressLiterally(std::string(dir.begin(), dir.end()));
    std::vector<uint8_t> module(10, 0xEE);
    const auto source = qmtest::VbaCompressLiterally("' \xD6\xD0\xCE\xC4\xD7\xA2\xCA\xCD\r\n"); // ' 中文注释
    module.insert(module.end(), source.begin(), source.end());
    vba->createStream(u"模块1")->data() = module;
    TXLSFileStorage project(u"_VBA_PROJECT_CUR");
    ASSERT_EQ(project.Read(cf.root()), 1);
    TXLSVBAProject p;
    ASSERT_EQ(p.LoadFromStorage(project), 1);
    EXPECT_EQ(p.GetCodePage(), 936);
    ASSERT_EQ(p.GetModules().size(), 2u);
    EXPECT_EQ(p.GetModules()[0].Name, "模块1");
    EXPECT_EQ(p.GetModules()[0].Text, "' 中文注释\r\n");

    const struct {
        unsigned CodePage;
        const char* Bytes;
        const char* Text;
    } cases[] = {
        {936, "\xD6\xD0\xCE\xC4", "中文"},
        {950, "\xA4\xA4\xA4\xE5", "中文"},
        {932, "\x93\xFA\x96{", "日本"},
        {949, "\xC7\xD1\xB1\xB9", "한국"},
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {1250, "\xA3\xF3\x64\x9F", "Łódź"},
        {1252, "\x93hi\x94", "“hi”"},
        {0, "\x93hi\x94", "“hi”"},       // the system code page: read as 1252
        {4711, "\x93hi\x94", "“hi”"},    // unknown: read as 1252
        {936, "a\xD6", "a\xEF\xBF\xBD"}, // a lead byte cut off at the end
        {936,
         "\xFF"
         "a\xD6\xD0",
         "\xEF\xBF\xBD"
         "a中"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnsiToWideStringCP(c.Bytes, c.CodePage), c.Text) << c.CodePage << " " << c.Bytes;
}
