// The .xls save written to disk as it is built, error values in cells, and clearing a cell's
// format where the row or column carries one.
#include "XlsRecords.h"
#include "XlsTestHelpers.h"

#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/formats/cfb/CompoundFile.h"
#include "spreadsheet/model/XLSCellHeap.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace qmtest;

namespace {

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("qm_xls19_" + std::to_string(::getpid()) + "_" + name)).string();
}

uint32_t U32(const std::vector<uint8_t>& s, size_t p) {
    return uint32_t(s.at(p)) | uint32_t(s.at(p + 1)) << 8 | uint32_t(s.at(p + 2)) << 16 | uint32_t(s.at(p + 3)) << 24;
}
uint16_t Id(const std::vector<uint8_t>& s, size_t p) { return uint16_t(s.at(p) | s.at(p + 1) << 8); }

} // namespace

// A sheet of several megabytes goes through the scratch file in pieces: the file holds exactly
// the stream built in memory, and the sheet offsets and the INDEX positions patched into parts
// already on disk point at their records.
TEST(SaveStream, LargeSaveMatchesTheStreamBuiltInMemory) {
    auto wb = TXLSWorkbook::Create();
    auto a = wb->GetWorksheets().Add();
    auto b = wb->GetWorksheets().Add();
    for (int r = 0; r < 30000; ++r)
        for (int c = 0; c < 8; ++c) a->SetCellValue(r, c, r * 10.5 + c);
    for (int r = 0; r < 500; ++r) b->SetCellValue(r, 0, "t" + std::to_string(r));
    b->SetCellError(3, 1, 0x2A);

    std::vector<uint8_t> memory;
    ASSERT_EQ(qm::xls::BuildWorkbookStream(*wb, memory), 1);
    ASSERT_GT(memory.size(), size_t(2) << 20);
    const std::string file = TempPath("big.xls");
    ASSERT_EQ(wb->SaveAs(file), xlsOk) << wb->GetLastSaveError();
    qm::CompoundFile cf;
    ASSERT_TRUE(cf.loadFile(file));
    std::filesystem::remove(file);
    const qm::CompoundEntry* s = cf.root().openStream(std::string_view("Workbook"));
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> disk = s->data();
    ASSERT_EQ(disk.size(), (memory.size() + 511) / 512 * 512);
    disk.resize(memory.size());
    EXPECT_TRUE(disk == memory);

    int sheets = 0, dbcells = 0;
    for (size_t p = 0; p + 4 <= disk.size(); p += 4 + Id(disk, p + 2)) {
        if (Id(disk, p) == 0x0085) {
            EXPECT_EQ(Id(disk, U32(disk, p + 4)), 0x0809);
            ++sheets;
        }
        if (Id(disk, p) == 0x020B) {
            for (size_t k = p + 20; k < p + 4 + Id(disk, p + 2); k += 4, ++dbcells)
                EXPECT_EQ(Id(disk, U32(disk, k)), 0x00D7);
        }
    }
    EXPECT_EQ(sheets, 2);
    EXPECT_EQ(dbcells, (30000 + 31) / 32 + (500 + 31) / 32);
}

// The seven error codes are cell values of their own: kept, written as BOOLERR with the error
// flag and as t="e" in .xlsx, and read back from .xlsx.
TEST(CellErrors, StoredWrittenAndReadBack) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    const uint8_t codes[] = {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A};
    for (int i = 0; i < 7; ++i) ASSERT_EQ(sh->SetCellError(i, 0, codes[i]), 1);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(sh->GetCellError(i, 0), codes[i]);
        EXPECT_EQ(sh->GetCellValue(i, 0), XLSVariant(XLSError{codes[i]}));
    }
    EXPECT_EQ(sh->SetCellError(0, 1, 0x08), -1);
    EXPECT_EQ(sh->SetCellError(1048576, 0, 0x07), -1);
    EXPECT_EQ(sh->SetCellValue(0, 1, XLSError{0x99}), 0);
    EXPECT_EQ(sh->GetCellError(0, 1), -1);
    sh->SetCellValue(8, 0, 5.0);
    EXPECT_EQ(sh->GetCellError(8, 0), -1);
    // An error replaced by a number is a number again.
    sh->SetCellValue(6, 0, 1.5);
    EXPECT_EQ(sh->GetCellError(6, 0), -1);
    sh->SetCellError(6, 0, 0x2A);

    auto boolerr = OnlyId(Substream(*wb, 1), 0x0205);
    ASSERT_EQ(boolerr.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(boolerr[size_t(i)].U16(0), i);
        EXPECT_EQ(boolerr[size_t(i)].Body.at(6), codes[i]);
        EXPECT_EQ(boolerr[size_t(i)].Body.at(7), 1);
    }

    const std::string file = TempPath("errors.xlsx");
    ASSERT_EQ(wb->SaveAsFormat(file, xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(back->Open(file), xlsOk);
    std::filesystem::remove(file);
    IXLSWorksheet* s = back->GetWorksheets().RawItem(1);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(s->GetCellError(i, 0), codes[i]) << i;
    EXPECT_EQ(s->GetCellValue(8, 0), XLSVariant(5.0));
}

// Clearing the format of a missing cell: a cell with the default format is made only where the
// position would otherwise show a row or column format, as each mode reads it.
TEST(ClearCellContent, ModesForAMissingCell) {
    struct Case {
        bool RowFormat, ColumnFormat;
        bool Mode0, Mode1, Mode2;
    };
    const Case cases[] = {
        {false, false, false, false, false},
        {true, false, true, false, true},
        {false, true, true, true, false},
        {true, true, true, false, false}, // the same format on both
    };
    for (const Case& k : cases) {
        for (int mode = 0; mode < 3; ++mode) {
            auto wb = TXLSWorkbook::Create();
            auto sh = wb->GetWorksheets().Add();
            const int xf = UnheldBoldXF(wb->XFs());
            if (k.RowFormat) sh->Rows().SetRowXF(2, xf);
            if (k.ColumnFormat) sh->Columns().SetColumnXF(3, xf);
            const bool want = mode == 0 ? k.Mode0 : mode == 1 ? k.Mode1 : k.Mode2;
            EXPECT_EQ(sh->ClearCellContent(2, 3, xlsCopyFormat, mode), 1);
            const TXLSCellRef* c = sh->Cells().FindCell(2, 3);
            EXPECT_EQ(c != nullptr, want) << k.RowFormat << k.ColumnFormat << " mode " << mode;
            if (c) {
                EXPECT_EQ(c->XF, 0);
            }
        }
    }
}

// After a cut the sheet's formulas that pointed at the cut cells point at their new place, the
// moved formulas keep pointing at the cells they pointed at, and references reaching outside the
// cut block stay.
TEST(CutRedirect, FormulasFollowTheCutCells) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetCellValue(0, 0, 1.0);                        // A1
    sh->SetCellValue(1, 0, 2.0);                        // A2
    ASSERT_EQ(sh->SetCellFormula(0, 1, "=A1*2"), 1);    // B1, moves with A1
    ASSERT_EQ(sh->SetCellFormula(1, 1, "=C9+$A$2"), 1); // B2, moves; C9 stays
    ASSERT_EQ(sh->SetCellFormula(0, 2, "=A1+A2"), 1);   // C1
    ASSERT_EQ(sh->SetCellFormula(1, 2, "=SUM($A$1:A2)"), 1);
    ASSERT_EQ(sh->SetCellFormula(2, 2, "=SUM(A1:A3)"), 1); // reaches outside: stays
    ASSERT_TRUE(sh->GetRangeByRef("A1", "B2")->Cut(*sh->GetRangeByRef("E5")));
    EXPECT_EQ(sh->GetCellFormulaText(0, 2), "E5+E6");
    EXPECT_EQ(sh->GetCellFormulaText(1, 2), "SUM($E$5:E6)");
    EXPECT_EQ(sh->GetCellFormulaText(2, 2), "SUM(A1:A3)");
    EXPECT_EQ(sh->GetCellFormulaText(4, 5), "E5*2");
    EXPECT_EQ(sh->GetCellFormulaText(5, 5), "C9+$E$6");
    EXPECT_EQ(sh->GetCellValue(0, 2), XLSVariant(3.0));

    // Cut onto an overlapping place: a moved formula pointing into the block is not shifted twice.
    auto wb2 = TXLSWorkbook::Create();
    auto s2 = wb2->GetWorksheets().Add();
    s2->SetCellValue(0, 0, 7.0);
    ASSERT_EQ(s2->SetCellFormula(1, 0, "=A1"), 1);
    ASSERT_TRUE(s2->GetRangeByRef("A1", "A2")->Cut(*s2->GetRangeByRef("A2")));
    EXPECT_EQ(s2->GetCellFormulaText(2, 0), "A2");
    EXPECT_EQ(s2->GetCellValue(2, 0), XLSVariant(7.0));
}

// The row blocks keep their cells in column order through inserts and deletes in any order
// (their room grows and shrinks four cells at a time), checked against a plain set.
TEST(CellHeapBlocks, RandomInsertsAndDeletesKeepColumnOrder) {
    TXLSCellHeap h;
    std::set<std::pair<int32_t, int32_t>> want;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    for (int step = 0; step < 6000; ++step) {
        const int32_t row = int32_t(next() % 3), column = int32_t(next() % 140);
        if (next() % 3 == 0) {
            EXPECT_EQ(h.DeleteCell(row, column), want.erase({row, column}) == 1);
        } else {
            h.SetCellValue(row, column, double(row * 1000 + column));
            want.insert({row, column});
        }
        if (step % 500 == 0 || step == 5999) {
            std::vector<std::pair<int32_t, int32_t>> seen;
            h.ForEach([&](const TXLSCellRef& c) {
                seen.push_back({c.Row, c.Column});
                EXPECT_EQ(h.GetValue(c), XLSVariant(double(c.Row * 1000 + c.Column)));
            });
            const std::vector<std::pair<int32_t, int32_t>> expected(want.begin(), want.end());
            ASSERT_EQ(seen, expected) << step;
            for (int32_t r = 0; r < 3; ++r) {
                const TXLSCellRef* first = h.GetFirstCellInRow(r);
                const TXLSCellRef* last = h.GetLastCellInRow(r);
                auto lo = want.lower_bound({r, 0});
                if (lo == want.end() || lo->first != r) {
                    EXPECT_EQ(first, nullptr);
                    continue;
                }
                ASSERT_NE(first, nullptr);
                EXPECT_EQ(first->Column, lo->second);
                EXPECT_EQ(last->Column, std::prev(want.lower_bound({r + 1, 0}))->second);
            }
        }
    }
    EXPECT_EQ(h.CellCount(), int64_t(want.size()));
}
