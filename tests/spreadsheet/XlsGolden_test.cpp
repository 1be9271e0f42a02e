// Golden files: small workbooks written once, confirmed by outside readers (golden/confirm.py) and
// checked in. Every run writes the same workbooks again and compares them record by record, so a
// change in what we write shows up here even where lenient readers would still open the file.
//
// After a deliberate change of the writer:
//   QM_UPDATE_GOLDEN=1 QM_SOURCE_DIR=$PWD build/test/tests/spreadsheet/qm_xls_tests --gtest_filter='XlsGolden.*'
//   /usr/bin/python3 tests/spreadsheet/golden/confirm.py --update   # then read the diff of golden/*.txt
#include "spreadsheet/formats/cfb/CompoundFile.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSFontViews.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Numbered.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xls_golden_test {

namespace {

struct Record {
    uint16_t id = 0;
    size_t offset = 0; // in the workbook stream
    std::vector<uint8_t> body;
};

// The records of a workbook stream; bytes after the last whole record make a record of id 0xFFFF.
std::vector<Record> Records(const std::vector<uint8_t>& s) {
    std::vector<Record> out;
    size_t p = 0;
    while (p + 4 <= s.size()) {
        const uint16_t id = uint16_t(s[p] | (s[p + 1] << 8));
        const size_t len = size_t(s[p + 2] | (s[p + 3] << 8));
        if (p + 4 + len > s.size()) break;
        out.push_back({id, p, std::vector<uint8_t>(s.begin() + long(p) + 4, s.begin() + long(p + 4 + len))});
        p += 4 + len;
    }
    if (p < s.size()) out.push_back({0xFFFF, p, std::vector<uint8_t>(s.begin() + long(p), s.end())});
    return out;
}

// Fields that may differ from the golden file without the file meaning anything else: the
// writer's build and year in BOF name the program that wrote it, not the content.
struct Loose {
    uint16_t id;
    size_t from, size;
};
const Loose kLooseFields[] = {{0x0809, 4, 4}};

bool LooseByte(uint16_t id, size_t i) {
    for (const Loose& l : kLooseFields)
        if (l.id == id && i >= l.from && i < l.from + l.size) return true;
    return false;
}

std::string Hex(const std::vector<uint8_t>& b, size_t from, size_t count) {
    std::string s;
    char buf[4];
    for (size_t i = from; i < b.size() && i < from + count; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", b[i]);
        s += buf;
    }
    if (from + count < b.size()) s += "...";
    return s;
}

std::string Describe(const char* side, const Record& r, size_t at) {
    char head[96];
    std::snprintf(head, sizeof head, "%s: record 0x%04X, length %zu, at stream offset %zu: ", side, r.id, r.body.size(),
                  r.offset);
    const size_t from = at > 8 ? at - 8 : 0;
    return head + (from ? "... " : std::string()) + Hex(r.body, from, 32);
}

// The first record that differs between the golden stream and ours (id, length or body outside
// the loose fields), described; empty when none does.
std::string FirstDifference(const std::vector<uint8_t>& golden, const std::vector<uint8_t>& ours) {
    const std::vector<Record> g = Records(golden), o = Records(ours);
    for (size_t i = 0; i < g.size() || i < o.size(); ++i) {
        if (i >= g.size()) return qmtest::Numbered("record ", i) + " is extra\n" + Describe("ours", o[i], 0);
        if (i >= o.size()) return qmtest::Numbered("record ", i) + " is missing\n" + Describe("golden", g[i], 0);
        const Record &a = g[i], &b = o[i];
        size_t at = std::min(a.body.size(), b.body.size());
        for (size_t k = 0; k < std::min(a.body.size(), b.body.size()); ++k)
            if (a.body[k] != b.body[k] && !LooseByte(a.id, k)) {
                at = k;
                break;
            }
        if (a.id != b.id || a.body.size() != b.body.size() || at < a.body.size())
            return qmtest::Numbered("record ", i) + " differs at body byte " + std::to_string(at) + "\n" +
                   Describe("golden", a, at) + "\n" + Describe("ours  ", b, at);
    }
    return {};
}

// The golden workbooks. Each is small and shows one side of the writer.
std::shared_ptr<TXLSWorkbook> Cells() {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetName("数据");
    // clang-format off
    const XLSArray2 values{4, 4, {
        std::string("收款人名称"), std::string("Latin text"), 42.0, -17.0,
        3.25, -0.5, 123456789012.0, 1e15,
        true, false, XLSDate{qm::xls::DateValueOf(2024, 2, 29)}, XLSDate{qm::xls::DateValueOf(1999, 12, 31)},
        std::string("中文, with \"quotes\""), std::monostate{}, std::string("=not a formula"), 0.1,
    }};
    // clang-format on
    s->GetRangeByRef("A1", "D4")->SetValue(values);
    s->GetRangeByRef("B4")->SetInteriorColorIndex(6); // a formatted blank
    return wb;
}

std::shared_ptr<TXLSWorkbook> Formats() {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->GetRangeByRef("A1", "C1")
        ->SetValue(std::vector<XLSVariant>{std::string("Name"), std::string("金额"), std::string("Merged")});
    auto head = s->GetRangeByRef("A1", "C1");
    head->GetFont()->SetBold(true);
    head->GetFont()->SetSize(14);
    head->GetFont()->SetName("Courier New");
    head->GetFont()->SetItalic(true);
    head->SetInteriorColorIndex(6);
    head->GetBorders()->SetLineStyle(xlContinuous);
    head->SetHorizontalAlignment(xlHAlignCenter);
    auto amounts = s->GetRangeByRef("B2", "B3");
    amounts->SetValue(1234.5);
    amounts->SetNumberFormat("#,##0.00");
    s->GetRangeByRef("A2")->SetValue(std::string("a long text that wraps"));
    s->GetRangeByRef("A2")->SetWrapText(true);
    s->GetRangeByRef("C2", "D3")->Merge();
    s->GetRangeByRef("A1")->GetEntireColumn()->SetColumnWidth(30);
    s->GetRangeByRef("A1")->GetEntireRow()->SetRowHeight(24);
    s->SetPanes(1, 0, 1, 0);
    return wb;
}

std::shared_ptr<TXLSWorkbook> Sheets() {
    auto wb = TXLSWorkbook::Create();
    wb->SetDate1904(true);
    const char* names[] = {"往来单位", "Purposes", "打印记录 2026"};
    for (int i = 0; i < 3; ++i) {
        auto s = wb->GetWorksheets().Add();
        s->SetName(names[i]);
        s->SetCellValue(i, i, std::string(names[i]));
    }
    auto first = wb->GetWorksheets().GetItem(1);
    first->SetCellValue(3, 0, XLSDate{qm::xls::DateValueOf(2024, 2, 29)});
    first->GetRangeByRef("B3")->GetEntireRow()->SetHidden(true);
    first->GetRangeByRef("C1")->GetEntireColumn()->SetHidden(true);
    first->SetPanes(2, 1, 2, 1);
    wb->GetWorksheets().GetItem(3)->Activate();
    return wb;
}

// Enough distinct texts that the string table continues over CONTINUE records, one of them
// split in the middle of its characters.
std::shared_ptr<TXLSWorkbook> Strings() {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetName("Texts");
    for (int r = 0; r < 400; ++r) {
        std::string text = "第";
        text += std::to_string(r);
        text += "行 text ";
        text += std::to_string(r * 7);
        s->SetCellValue(r, 0, text);
        s->SetCellValue(r, 1, r * 0.25);
    }
    std::string wide;
    for (int i = 0; i < 3000; ++i) wide += "票";
    s->SetCellValue(0, 2, wide);
    return wb;
}

struct Golden {
    const char* name;
    std::function<std::shared_ptr<TXLSWorkbook>()> build;
};
const Golden kGolden[] = {{"cells", Cells}, {"formats", Formats}, {"sheets", Sheets}, {"strings", Strings}};

std::filesystem::path GoldenDir() { return qmtest::SourceDir() / "tests/spreadsheet/golden"; }

// The workbook stream of a compound file, or a failed expectation.
std::vector<uint8_t> WorkbookStream(const std::filesystem::path& file) {
    qm::CompoundFile cf;
    std::string err;
    EXPECT_TRUE(cf.loadFile(file, &err)) << file << ": " << err;
    const qm::CompoundEntry* s = cf.root().openStream(std::string_view("Workbook"));
    EXPECT_NE(s, nullptr) << file;
    return s ? s->data() : std::vector<uint8_t>{};
}

} // namespace

TEST(XlsGolden, WeWriteTheConfirmedWorkbooksRecordForRecord) {
    const bool update = std::getenv("QM_UPDATE_GOLDEN") != nullptr;
    qmtest::TempDir dir;
    for (const Golden& g : kGolden) {
        SCOPED_TRACE(g.name);
        const auto golden = GoldenDir() / (std::string(g.name) + ".xls");
        const auto ours = update ? golden : dir.path() / golden.filename();
        ASSERT_EQ(g.build()->SaveAs(ours.string()), xlsOk);
        if (update) continue;
        ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
        const std::string diff = FirstDifference(WorkbookStream(golden), WorkbookStream(ours));
        EXPECT_EQ(diff, "") << "(if the change is meant, see how to update at the top of " << __FILE__ << ")";
        // Same records: the container around them must be the same bytes too.
        if (diff.empty()) {
            const std::string a = qmtest::TempDir::read(golden), b = qmtest::TempDir::read(ours);
            const auto m = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
            EXPECT_TRUE(m.first == a.end() && m.second == b.end())
                << "the compound file differs at byte " << (m.first - a.begin()) << " (sizes " << a.size() << ", "
                << b.size() << ")";
        }
    }
}

// The comparison itself: a byte that a lenient reader skips over (one more at the end of a
// record, counted in its length) is a difference, and the loose fields are not.
TEST(XlsGolden, StrayByteShowsUpAndLooseFieldsDoNot) {
    const std::vector<uint8_t> golden = WorkbookStream(GoldenDir() / "cells.xls");
    const std::vector<Record> recs = Records(golden);
    ASSERT_GT(recs.size(), 10u);
    EXPECT_EQ(FirstDifference(golden, golden), "");

    // A stray zero at the end of the sixth record, its length grown to match.
    std::vector<uint8_t> stray = golden;
    const Record& r = recs[5];
    const size_t end = r.offset + 4 + r.body.size();
    stray.insert(stray.begin() + long(end), 0);
    stray[r.offset + 2] = uint8_t((r.body.size() + 1) & 0xFF);
    stray[r.offset + 3] = uint8_t((r.body.size() + 1) >> 8);
    const std::string diff = FirstDifference(golden, stray);
    EXPECT_EQ(diff.rfind(qmtest::Numbered("record 5 differs at body byte ", r.body.size()), 0), 0u) << diff;

    // One more byte at the stream's end (after the padding behind the last record).
    std::vector<uint8_t> trailing = golden;
    trailing.push_back(0);
    EXPECT_NE(FirstDifference(golden, trailing), "");

    // Another build year in BOF is no difference; another BIFF version is.
    std::vector<uint8_t> year = golden;
    year[4 + 6] ^= 0x01;
    EXPECT_EQ(FirstDifference(golden, year), "");
    std::vector<uint8_t> version = golden;
    version[4 + 0] ^= 0x01;
    EXPECT_EQ(FirstDifference(golden, version).rfind("record 0 differs at body byte 0", 0), 0u);
}

} // namespace xls_golden_test
