// Sheet drawings: notes and pictures in the model, the drawing records written for them, and the
// record parsers fed with our own output and with damaged records.
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/formats/biff/XLSChartRecords.h"
#include "spreadsheet/formats/biff/XLSClientAnchor.h"
#include "spreadsheet/formats/biff/XLSDrawingRecords.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"
#include "spreadsheet/formats/biff/XLSReadHooks.h"
#include "spreadsheet/formats/text/XLSRTFExport.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/DrawingFeed.h"
#include "tests/spreadsheet/XlsRecords.h"
#include "tests/spreadsheet/XlsTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

// Its own names, apart from those of the files compiled with it in one batch.
namespace drawing_test {

using namespace qmtest;
using namespace qm::xls;

namespace {

// Builds the whole workbook stream in memory. EXPECT_EQ only records a failure, so a failed build
// still returns whatever bytes were written, and the caller's later checks report on those.
std::vector<uint8_t> Stream(TXLSWorkbook& wb) {
    std::vector<uint8_t> s;
    EXPECT_EQ(qm::xls::BuildWorkbookStream(wb, s), 1);
    return s;
}

// Keeps the ids of `rs` that appear in `keep`, in stream order rather than in `keep`'s order.
// Repeated records are kept each time they occur, so the result shows both the order and the count
// of the chosen records.
std::vector<uint16_t> Ids(const std::vector<Rec>& rs, std::initializer_list<uint16_t> keep) {
    std::vector<uint16_t> out;
    for (const Rec& r : rs)
        for (uint16_t k : keep)
            if (r.Id == k) out.push_back(r.Id);
    return out;
}

// Each int is cut to its low byte, so values above 255 or below 0 wrap. Callers pass byte values
// and characters written as ints.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int x : v) out.push_back(static_cast<uint8_t>(x));
    return out;
}

// Writes an 8-byte drawing record header: a 16-bit word with the version in the low 4 bits and the
// instance above it, then the 16-bit type, then the 32-bit body length, all little-endian. For
// example, version 15 and instance 0 give the bytes 0F 00. The length counts only the body after
// these 8 bytes, so callers add 8 for each nested header.
void PutHdr(std::vector<uint8_t>& v, int ver, int inst, int type, uint32_t len) {
    const uint16_t w = static_cast<uint16_t>(ver | (inst << 4));
    for (uint32_t x : {uint32_t(w), uint32_t(type)}) v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8));
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(len >> (8 * i)));
}

// The PNG signature followed by 300 bytes of `i * seed`. Equal seeds give equal data, which the
// store should share; different seeds give different pictures.
std::vector<uint8_t> Png(int seed) {
    std::vector<uint8_t> p = Bytes({0x89, 'P', 'N', 'G', 13, 10, 26, 10});
    for (int i = 0; i < 300; ++i) p.push_back(uint8_t(i * seed));
    return p;
}

} // namespace

// CellKey writes the row, then the column, each as six upper-case hex digits; row 10, column 3
// gives "00000A" + "000003". Row 1048575 and column 16383 still fit in six digits.
TEST(Comments, CellKeysFindAndListEdges) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    // The key table: six upper-case hexadecimal digits for the row, six for the column.
    const std::pair<std::pair<int, int>, const char*> keys[] = {{{1, 2}, "000001000002"},
                                                                {{10, 3}, "00000A000003"},
                                                                {{65535, 255}, "00FFFF0000FF"},
                                                                {{1048575, 16383}, "0FFFFF003FFF"}};
    for (const auto& [cell, key] : keys) EXPECT_EQ(TXLSComments::CellKey(cell.first, cell.second), key);

    TXLSComments& c = sh->Comments();
    TXLSComment* n = c.GetOrAdd(10, 3);
    ASSERT_NE(n, nullptr);
    n->SetTextUtf8("备注");
    EXPECT_EQ(c.Find(10, 3), n);
    // GetOrAdd on a cell that already has a note returns that same note rather than a second one.
    EXPECT_EQ(c.GetOrAdd(10, 3), n);
    // GetItem counts from 1: index 0 and any index past Count() return null.
    EXPECT_EQ(c.GetItem(0), nullptr);
    EXPECT_EQ(c.GetItem(2), nullptr);
    EXPECT_EQ(c.GetItem(1), n);
    // A negative row is refused with null instead of adding a note.
    EXPECT_EQ(c.GetOrAdd(-1, 0), nullptr);
    // A new note starts hidden.
    EXPECT_FALSE(n->GetVisible());

    // DeleteInArea takes inclusive bounds, so (10, 3, 10, 3) below is exactly the one cell, while
    // this area ends at row 5 and misses it.
    c.DeleteInArea(0, 0, 5, 5); // no note there
    EXPECT_EQ(c.Count(), 1);
    c.DeleteInArea(10, 3, 10, 3);
    EXPECT_EQ(c.Count(), 0);
    EXPECT_EQ(c.Find(10, 3), nullptr);
    // Deleting the note also takes its shape out of the sheet's drawing.
    EXPECT_EQ(sh->Drawing().Shapes().Count(), 0);
}

TEST(Comments, MoveInAreaReindexesAndMovesAnchors) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    TXLSComments& c = sh->Comments();
    TXLSComment* a = c.GetOrAdd(0, 0);
    TXLSComment* b = c.GetOrAdd(1, 0);
    const int32_t anchorRow = b->NoteShape()->GetAnchor()->Row1;
    // Shifts every note in rows 0–5, columns 0–5 down by one row. Both notes move: b from row 1 to
    // 2 and a from row 0 to 1. The index must be rebuilt so that a can take b's old key without a
    // clash.
    c.MoveInArea(0, 0, 5, 5, 1, 0);
    EXPECT_EQ(c.Find(2, 0), b);
    EXPECT_EQ(c.Find(1, 0), a);
    EXPECT_EQ(c.Find(0, 0), nullptr);
    // The note's anchor moves with the note, by the same one row.
    EXPECT_EQ(b->NoteShape()->GetAnchor()->Row1, anchorRow + 1);

    // Anchors are clamped to the model's grid, not the .xls one: -5 rows from row 2 lands on row 0,
    // 300 columns on go past column IV, 20000 stop at the last column.
    TMsoShapeContainer* s = a->NoteShape();
    s->Anchor().Row1 = 2;
    s->Anchor().Row2 = 2;
    s->Anchor().Col1 = 0;
    s->Anchor().Col2 = 1;
    // Row1 2 − 5 = −3 is clamped to 0, and Col2 1 + 300 = 301 stays, because the clamp uses the
    // model's 16384 columns.
    s->OffsetAnchor(-5, 300);
    EXPECT_EQ(s->GetAnchor()->Row1, 0);
    EXPECT_EQ(s->GetAnchor()->Col2, 301);
    // Row2 was clamped to 0 by the step above, so it becomes 70000; Col2 301 + 20000 is clamped to
    // 16383.
    s->OffsetAnchor(70000, 20000);
    EXPECT_EQ(s->GetAnchor()->Row2, 70000);
    EXPECT_EQ(s->GetAnchor()->Col2, 16383);
}

TEST(DrawingRecords, OptTableDggClustersAndMd4) {
    TMsoFbtOpt opt;
    // The two properties are set out of id order on purpose.
    opt.Set(0x0181, 0x08000050);
    opt.Set(0x0080, 0x00BF0000);
    TXLSBlob b;
    opt.Write(b);
    // The header word 23 00 is version 3 with instance 2, one count for each property. The 12-byte
    // length is 6 bytes per property. 0x0080 comes before 0x0181, so Write sorts by property id
    // rather than keeping the order of the Set calls.
    EXPECT_EQ(Hex(b), "23 00 0B F0 0C 00 00 00 80 00 00 00 BF 00 81 01 50 00 00 08");

    TMsoFbtDGG dgg;
    uint32_t d = 0;
    // RegisterDrawing hands out drawing id 1 for the first drawing.
    dgg.RegisterDrawing(d);
    EXPECT_EQ(d, 1u);
    uint32_t first = 0, last = 0;
    // Shape ids come in clusters of 1024. Drawing 1's first cluster starts at 1024, and after 1024
    // shapes a second cluster starts at 2048. Of the 1500 shapes, 1024 fill the first cluster and
    // 476 go to the second, so the last id is 2048 + 475.
    for (int i = 0; i < 1500; ++i) {
        const uint32_t id = dgg.AllocateShapeId(d);
        if (i == 0) first = id;
        if (i == 1024) {
            EXPECT_EQ(id, 2u * 1024);
        }
        last = id;
    }
    EXPECT_EQ(first, 1024u);
    EXPECT_EQ(last, 2048u + 475);
    ASSERT_EQ(dgg.Clusters.size(), 2u);
    EXPECT_EQ(dgg.Clusters[1].Used, 476u);
    // The expected size is written as 24 + 16, growing with the two clusters in use.
    EXPECT_EQ(dgg.Size(), 24u + 16);

    // RFC 1320 test vectors.
    auto hex = [](const std::string& s) {
        std::string out;
        for (uint8_t b : TMD4Hash::Of(std::vector<uint8_t>(s.begin(), s.end()))) {
            out += "0123456789ABCDEF"[b >> 4];
            out += "0123456789ABCDEF"[b & 15];
        }
        return out;
    };
    EXPECT_EQ(hex(""), "31D6CFE0D16AE931B73C59D7E0C089C0");
    EXPECT_EQ(hex("abc"), "A448017AAF21D8525FC10AE87AA6729D");
    EXPECT_EQ(hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "E33B4DDC9C38F2199C3E7B164FCC0536");
}

TEST(DrawingWrite, WorkbookWithoutShapesWritesNoDrawingGroup) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetCellValue(0, 0, 1.0);
    // Calling Comments() creates a drawing with no shapes in it. The checks below show that such
    // an empty drawing writes neither the globals' 0x00EB group nor the sheet's 0x00EC. Substream
    // 0 is the globals and 1 is the first sheet.
    sh->Comments(); // a drawing with nothing in it
    EXPECT_TRUE(OnlyId(Substream(*wb, 0), 0x00EB).empty());
    EXPECT_TRUE(OnlyId(Substream(*wb, 1), 0x00EC).empty());
}

TEST(DrawingWrite, OneNoteWritesItsRecordsInOrderAndReadsBack) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetCellValue(1, 1, 5.0);
    sh->Comments().GetOrAdd(1, 1)->SetTextUtf8("hello 你好");
    const auto globals = Substream(*wb, 0);
    const auto rs = Substream(*wb, 1);
    // A note writes an MSODRAWING, its OBJ, a second MSODRAWING, the TXO with two CONTINUE records
    // after it, and only then the NOTE record, which comes last.
    EXPECT_EQ(Ids(rs, {0x00EC, 0x005D, 0x01B6, 0x003C, 0x001C}),
              (std::vector<uint16_t>{0x00EC, 0x005D, 0x00EC, 0x01B6, 0x003C, 0x003C, 0x001C}));
    const auto group = OnlyId(globals, 0x00EB);
    ASSERT_EQ(group.size(), 1u);
    // Offset 2 of the group body is the type of its first drawing header, 0xF000.
    EXPECT_EQ(group[0].U16(2), 0xF000);
    EXPECT_TRUE(OnlyId(globals, 0x00EB).size() == 1);

    const Rec note = OnlyId(rs, 0x001C).at(0);
    // Hex() includes the 4-byte record header (id 1C 00, length 12). The body starts with row 1
    // and column 1, the fields read at offsets 0 and 2 elsewhere in this file, then a zero word
    // that matches the hidden note.
    EXPECT_EQ(note.Hex(), "1C 00 0C 00 01 00 01 00 00 00 01 00 00 00 00 00");
    const Rec txo = OnlyId(rs, 0x01B6).at(0);
    // Offset 10 of the body holds 8, the UTF-16 length of "hello 你好" (five letters, a space and
    // two ideographs). Offset 12 holds 16, the length of the runs that follow the text.
    EXPECT_EQ(txo.Hex(), "B6 01 12 00 12 00 00 00 00 00 00 00 00 00 08 00 10 00 00 00 00 00");
    // The first MSODRAWING holds the DgContainer with the group shape and the note's SpContainer.
    const Rec first = OnlyId(rs, 0x00EC).at(0);
    EXPECT_EQ(first.U16(2), 0xF002);
    const auto obj = OnlyId(rs, 0x005D).at(0);
    EXPECT_EQ(obj.U16(0), 0x0015);
    EXPECT_EQ(obj.U16(4), 25);      // note object
    EXPECT_EQ(obj.U16(22), 0x000D); // the note's own sub-record

    auto back = TXLSWorkbook::Create();
    // FeedDrawingRecords adds worksheets to `back` until the fed sheet has one, so the note reads
    // back on GetItem(1).
    ASSERT_EQ(FeedDrawingRecords(*back, ReadRecords(Stream(*wb))), 1);
    auto s2 = back->GetWorksheets().GetItem(1);
    ASSERT_EQ(s2->Comments().Count(), 1);
    TXLSComment* c = s2->Comments().Find(1, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetTextUtf8(), "hello 你好");
    EXPECT_FALSE(c->GetVisible());
}

TEST(DrawingWrite, NotesBeyondTheFileGridAreLeftOut) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    // Row 70000 and column 300 lie outside the 65536 × 256 grid of the file. 65535, 255 is that
    // grid's last cell.
    sh->Comments().GetOrAdd(70000, 1)->SetTextUtf8("far");
    sh->Comments().GetOrAdd(3, 300)->SetTextUtf8("wide");
    sh->Comments().GetOrAdd(65535, 255)->SetTextUtf8("edge");
    const auto rs = Substream(*wb, 1);
    const auto notes = OnlyId(rs, 0x001C);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].U16(0), 65535);
    EXPECT_EQ(notes[0].U16(2), 255);
    EXPECT_EQ(OnlyId(rs, 0x005D).size(), 1u);
    EXPECT_EQ(sh->Comments().Count(), 3); // the model keeps them

    // When a book's only note is off the file's grid, no drawing is written at all, not even an
    // empty group.
    auto only = TXLSWorkbook::Create();
    only->GetWorksheets().Add()->Comments().GetOrAdd(70000, 0)->SetTextUtf8("x");
    EXPECT_TRUE(OnlyId(Substream(*only, 0), 0x00EB).empty());
    EXPECT_TRUE(OnlyId(Substream(*only, 1), 0x00EC).empty());
}

TEST(DrawingWrite, LongNoteTextContinuesAcrossRecords) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    std::u16string text;
    // Every code unit is 0x4E00 or above, so none can be stored in one byte. The 9000 units take
    // 18000 bytes of text, which is what spreads them over several CONTINUE records.
    for (int i = 0; i < 9000; ++i) text.push_back(static_cast<char16_t>(0x4E00 + i % 500));
    sh->Comments().GetOrAdd(0, 0)->SetText(text);
    const auto rs = Substream(*wb, 1);
    EXPECT_EQ(OnlyId(rs, 0x003C).size(), 4u); // three text pieces, then the runs
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(FeedDrawingRecords(*back, ReadRecords(Stream(*wb))), 1);
    ASSERT_NE(back->GetWorksheets().GetItem(1)->Comments().Find(0, 0), nullptr);
    EXPECT_EQ(back->GetWorksheets().GetItem(1)->Comments().Find(0, 0)->GetText(), text);
}

TEST(Pictures, StoreSharesEqualPicturesAndLongGroupsContinue) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    std::vector<uint8_t> big(20000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    big[0] = 0xFF, big[1] = 0xD8;
    // The same Png(3) bytes are inserted twice. The store keeps them once and counts the two uses,
    // so it ends with two entries: this PNG and the JPEG.
    ASSERT_NE(sh->Pictures().InsertPicture(XLSPictureKind::PNG, Png(3), 1, 1, 4, 3), nullptr);
    ASSERT_NE(sh->Pictures().InsertPicture(XLSPictureKind::PNG, Png(3), 6, 1, 9, 3), nullptr);
    ASSERT_NE(sh->Pictures().InsertPicture(XLSPictureKind::JPEG, big, 10, 0, 20, 5), nullptr);
    // Empty picture data is refused with null.
    EXPECT_EQ(sh->Pictures().InsertPicture(XLSPictureKind::PNG, {}, 0, 0, 1, 1), nullptr);
    // Row 1048576 is one past the model's last row, so the anchor is refused.
    EXPECT_EQ(sh->Pictures().InsertPicture(XLSPictureKind::PNG, Png(1), 1048576, 0, 1048577, 1),
              nullptr); // past the grid
    TMSOPictureList& store = wb->DrawingGroup().Pictures();
    ASSERT_EQ(store.Count(), 2);
    EXPECT_EQ(store.Get(0)->RefCount, 2u);

    const auto globals = Substream(*wb, 0);
    size_t at = 0;
    // Finds the first 0x00EB record of the globals. The group holds the 20000-byte JPEG, so it
    // cannot fit in one record.
    for (; at < globals.size() && globals[at].Id != 0x00EB; ++at) {}
    ASSERT_LT(at, globals.size());
    // The group is cut into 8224-byte bodies: the record itself, then full CONTINUE records, and a
    // third piece still follows.
    EXPECT_EQ(globals[at].Body.size(), 8224u);
    EXPECT_EQ(globals[at + 1].Id, 0x003C);
    EXPECT_EQ(globals[at + 1].Body.size(), 8224u);
    EXPECT_EQ(globals[at + 2].Id, 0x003C);

    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(FeedDrawingRecords(*back, ReadRecords(Stream(*wb))), 1);
    auto s2 = back->GetWorksheets().GetItem(1);
    // Three shapes read back even though the store holds two pictures. GetItem counts from 1, and
    // item 2 is the second PNG, placed at row 6.
    ASSERT_EQ(s2->Pictures().Count(), 3);
    EXPECT_EQ(s2->Pictures().GetItem(1)->Picture()->Data, Png(3));
    EXPECT_EQ(s2->Pictures().GetItem(3)->Picture()->Data, big);
    EXPECT_EQ(s2->Pictures().GetItem(3)->Picture()->Kind, XLSPictureKind::JPEG);
    EXPECT_EQ(s2->Pictures().GetItem(2)->Shape->GetAnchor()->Row1, 6);
    // Read and written again: the same picture records.
    EXPECT_EQ(OnlyId(Substream(*back, 0), 0x00EB).at(0).Body, globals[at].Body);
}

TEST(Charts, KeptRecordsAreWrittenBackAsTheyCame) {
    TXLSCustomChart chart;
    const uint8_t data[] = {1, 2, 3};
    // AddChartRecord returns the new record's index: 0 here, then 1 for the next. A zero length
    // with null data is accepted.
    EXPECT_EQ(qm::xls::AddChartRecord(chart, 0x1002, 3, data), 0);
    EXPECT_EQ(qm::xls::AddChartRecord(chart, 0x1033, 0, nullptr), 1);
    TXLSBlobList out;
    EXPECT_EQ(qm::xls::WriteChartRecords(chart, out), 1);
    // Each record is written as its little-endian id and length followed by its body, with no
    // other bytes between records.
    EXPECT_EQ(out.Data(), Bytes({0x02, 0x10, 0x03, 0x00, 1, 2, 3, 0x33, 0x10, 0x00, 0x00}));
}

// Damaged and crafted records: each is refused with -1 or read within its bytes.
TEST(DrawingParse, DamagedRecordsAreRefused) {
    // Wraps the test's records between a worksheet BOF (type 0x0010 at offset 2) and an EOF. The
    // feed then treats them as a sheet's records and runs FinishSheetDrawing at the end, so a
    // failure in either shows up as the returned value.
    auto feed = [](std::vector<Rec> sheet) {
        std::vector<Rec> recs{{0x0809, Bytes({0, 6, 0x10, 0})}};
        recs.insert(recs.end(), sheet.begin(), sheet.end());
        recs.push_back({0x000A, {}});
        auto wb = TXLSWorkbook::Create();
        return FeedDrawingRecords(*wb, recs);
    };
    // The container claims 16 bytes, but the child inside it claims 100.
    std::vector<uint8_t> childTooLong;
    PutHdr(childTooLong, 15, 0, 0xF002, 16);
    PutHdr(childTooLong, 0, 0, 0xF008, 100);
    // A 24-byte container holding a 0xF003 whose 8 bytes are one empty 0xF004 header, then a
    // second empty 0xF004 beside it: 8 + 8 + 8 = 24.
    std::vector<uint8_t> empties;
    PutHdr(empties, 15, 0, 0xF002, 24);
    PutHdr(empties, 15, 0, 0xF003, 8);
    PutHdr(empties, 15, 0, 0xF004, 0);
    PutHdr(empties, 15, 0, 0xF004, 0);
    std::vector<uint8_t> deep;
    // 40 nested 0xF003 headers. Each claims 8 bytes for every header inside it: the outermost 8 ×
    // 39 = 312 and the innermost 0.
    for (int i = 0; i < 40; ++i) PutHdr(deep, 15, 0, 0xF003, uint32_t(8 * (39 - i)));
    std::vector<uint8_t> badAnchor;
    PutHdr(badAnchor, 15, 0, 0xF002, 8 + 8 + 8 + 8 + 4);
    PutHdr(badAnchor, 15, 0, 0xF003, 8 + 8 + 8 + 4);
    PutHdr(badAnchor, 15, 0, 0xF004, 8 + 8 + 4);
    // The anchor record carries only 4 bytes of body.
    PutHdr(badAnchor, 0, 0, 0xF010, 4);
    badAnchor.insert(badAnchor.end(), 4, 0);
    std::vector<uint8_t> badOpt;
    PutHdr(badOpt, 15, 0, 0xF002, 8 + 8 + 8 + 6);
    PutHdr(badOpt, 15, 0, 0xF003, 8 + 8 + 6);
    PutHdr(badOpt, 15, 0, 0xF004, 8 + 6);
    // Instance 2 announces two properties, which need 12 bytes, but only 6 follow.
    PutHdr(badOpt, 3, 2, 0xF00B, 6); // two properties in six bytes
    badOpt.insert(badOpt.end(), 6, 0);

    const struct {
        const char* name;
        std::vector<Rec> recs;
        int expect;
    } cases[] = {
        {"child longer than parent", {{0x00EC, childTooLong}}, -1},
        {"zero-length containers", {{0x00EC, empties}}, 1},
        {"anchor of 4 bytes", {{0x00EC, badAnchor}}, -1},
        {"property table shorter than its count", {{0x00EC, badOpt}}, -1},
        {"OBJ sub-record past the body", {{0x005D, Bytes({0x15, 0, 18, 0, 25, 0})}}, -1},
        {"OBJ without shape", {{0x005D, Bytes({0x15, 0, 6, 0, 25, 0, 1, 0, 0, 0})}}, 1},
        {"TXO too short", {{0x01B6, Bytes({0x12, 0, 0, 0})}}, -1},
        {"TXO text missing", {{0x01B6, Bytes({0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 16, 0, 0, 0, 0, 0})}}, -1},
        {"TXO runs missing",
         {{0x01B6, Bytes({0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 16, 0, 0, 0, 0, 0})}, {0x003C, Bytes({0, 'a'})}},
         -1},
        {"NOTE too short", {{0x001C, Bytes({1, 0, 1, 0})}}, -1},
        {"NOTE author past the body", {{0x001C, Bytes({1, 0, 1, 0, 0, 0, 1, 0, 40, 0, 1, 'a', 0})}}, -1},
        {"NOTE for no shape", {{0x001C, Bytes({1, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0})}}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(feed(c.recs), c.expect) << c.name;
    // Groups nested past the reader's depth limit: too large for it, not damaged.
    EXPECT_THROW(feed({{0x00EC, deep}}), qm::xls::XLSReadRefused);
}

TEST(DrawingParse, DrawingGroupChecks) {
    TMSODrawingGroup g;
    // Not a DggContainer: nothing is read.
    std::vector<uint8_t> other;
    // A lone 0xF002 header with no body is not a group the reader takes, so it reads nothing and
    // reports success.
    PutHdr(other, 15, 0, 0xF002, 0);
    EXPECT_EQ(ReadDrawingGroup(g, other.data(), other.size()), 1);
    std::vector<uint8_t> longChild;
    // A 16-byte 0xF000 container whose 0xF006 child claims 64 bytes.
    PutHdr(longChild, 15, 0, 0xF000, 16);
    PutHdr(longChild, 0, 0, 0xF006, 64);
    longChild.insert(longChild.end(), 8, 0);
    EXPECT_EQ(ReadDrawingGroup(g, longChild.data(), longChild.size()), -1);
    std::vector<uint8_t> shortBse;
    PutHdr(shortBse, 15, 0, 0xF000, 8 + 8 + 20);
    // A 0xF001 container of instance 1 holding one 0xF007 entry of just 20 bytes.
    PutHdr(shortBse, 15, 1, 0xF001, 8 + 20);
    PutHdr(shortBse, 2, 6, 0xF007, 20);
    shortBse.insert(shortBse.end(), 20, 6);
    EXPECT_EQ(ReadDrawingGroup(g, shortBse.data(), shortBse.size()), -1);
    // A BLIP longer than its entry.
    auto wb = TXLSWorkbook::Create();
    wb->GetWorksheets().Add()->Pictures().InsertPicture(XLSPictureKind::PNG, Png(2), 0, 0, 1, 1);
    // A group as the writer makes it, read whole, gives one picture. Each cut below ends the
    // stream inside a record and must give -1.
    auto group = OnlyId(Substream(*wb, 0), 0x00EB).at(0).Body;
    EXPECT_EQ(ReadDrawingGroup(g, group.data(), group.size()), 1);
    EXPECT_EQ(g.Pictures().Count(), 1);
    for (size_t cut : {group.size() - 1, size_t(60), size_t(20)})
        EXPECT_EQ(ReadDrawingGroup(g, group.data(), cut), -1) << cut;
}

// The drawing's one kept slot is this format's only when this format filled it: another's is
// neither read as the .xls table nor overwritten by it.
TEST(DrawingParse, KeptSlotOfAnotherFormatIsNotTakenForTheXlsTable) {
    // A kept slot filled by some other format. WritesBack and Forget only need to exist for the
    // type to be complete.
    struct OtherKept final : XLSFormatKept {
        bool WritesBack(uint32_t) const override { return true; }
        void Forget(uint32_t) override {}
    };
    TMSODrawingGroup g;
    TMsoDrawing d(g);
    TMsoShapeContainer* note = d.AddCommentShape(0, 0);
    ASSERT_NE(note, nullptr);
    d.FormatKept = std::make_unique<OtherKept>();
    const TMsoShapeContainer& seen = *note;
    // KeptTableOf finds no .xls table in a slot that holds another format's object.
    EXPECT_EQ(qm::xls::KeptTableOf(&d), nullptr);
    // The const KeptOf reads such a slot as an empty table instead of failing.
    EXPECT_TRUE(qm::xls::KeptOf(seen).Segments.empty());
    // The non-const KeptOf throws rather than replacing the other format's object, which the next
    // line shows is still in place.
    EXPECT_THROW(qm::xls::KeptOf(*note), std::logic_error);
    EXPECT_NE(dynamic_cast<OtherKept*>(d.FormatKept.get()), nullptr);
    // Its own table, once made, is found again.
    d.FormatKept.reset();
    // With the slot empty, the non-const KeptOf creates the .xls table, and the const one then
    // finds the same data.
    qm::xls::KeptOf(*note).NoteRunFonts = {1};
    EXPECT_EQ(qm::xls::KeptOf(seen).NoteRunFonts, std::vector<uint16_t>{1});
    EXPECT_NE(qm::xls::KeptTableOf(&d), nullptr);
}

TEST(DrawingParse, TxoWithoutTextContinuesTheDrawing) {
    // A note whose TXO has no text: its CONTINUE body holds the next drawing records.
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    // The note has no text, so its TXO is written without a text CONTINUE after it.
    sh->Comments().GetOrAdd(2, 2); // empty text
    sh->Pictures().InsertPicture(XLSPictureKind::PNG, Png(5), 4, 0, 6, 2);
    auto recs = ReadRecords(Stream(*wb));
    // Move the picture's MSODRAWING into a CONTINUE of the TXO.
    size_t txo = 0;
    for (; recs[txo].Id != 0x01B6; ++txo) {}
    ASSERT_EQ(recs[txo + 1].Id, 0x00EC);
    // The first byte 0x0F is the version nibble of a container header, which shows that this
    // record is drawing data and not note text.
    EXPECT_EQ(recs[txo + 1].Body.at(0), 0x0F);
    // Relabelled as CONTINUE, the record is gathered into the TXO's bodies by FeedDrawingRecords.
    // The TXO reader must then hand those bytes on as drawing records for the picture to be found.
    recs[txo + 1].Id = 0x003C;
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(FeedDrawingRecords(*back, recs), 1);
    EXPECT_EQ(back->GetWorksheets().GetItem(1)->Comments().Count(), 1);
    EXPECT_EQ(back->GetWorksheets().GetItem(1)->Pictures().Count(), 1);
}

namespace {

// The directory of test files for drawings.
std::filesystem::path DrawingData() { return qmtest::DataFile("drawing"); }

std::vector<uint8_t> FileBytes(const std::filesystem::path& p) {
    const std::string s = TempDir::read(p);
    return {s.begin(), s.end()};
}

// What the fixture holds: two notes, the PNG and the JPEG, one group of two rectangles.
void ExpectFixtureDrawing(TXLSWorkbook& wb) {
    auto sh = wb.GetWorksheets().GetItem(1);
    ASSERT_NE(sh, nullptr);
    TXLSComments& c = sh->Comments();
    ASSERT_EQ(c.Count(), 2);
    ASSERT_NE(c.Find(0, 0), nullptr);
    EXPECT_EQ(c.Find(0, 0)->GetTextUtf8(), "第一条备注");
    EXPECT_EQ(c.Find(0, 0)->GetAuthor(), u"Qilmora");
    ASSERT_NE(c.Find(0, 2), nullptr);
    EXPECT_EQ(c.Find(0, 2)->GetTextUtf8(), "plain note");
    ASSERT_EQ(sh->Pictures().Count(), 2);
    EXPECT_EQ(sh->Pictures().GetItem(1)->Picture()->Data, FileBytes(DrawingData() / "red.png"));
    EXPECT_EQ(sh->Pictures().GetItem(2)->Picture()->Data, FileBytes(DrawingData() / "grey.jpg"));
    int kept = 0;
    // Only the group of two rectangles is held as records. Its kept shape ids count the group
    // shape and both children.
    for (const auto& s : sh->Drawing().Shapes().All())
        if (s->HeldAsRecords()) {
            ++kept;
            EXPECT_EQ(qm::xls::KeptOf(*s).ShapeIds.size(), 3u); // the group and its two shapes
        }
    EXPECT_EQ(kept, 1);
}

} // namespace

TEST(DrawingParse, LibreOfficeFileReadsAndWritesBackItsShapes) {
    // RecordsOfFile reads the file through the real record stream, which keeps each CONTINUE as
    // its own record the way the feed expects.
    const auto recs = RecordsOfFile(DrawingData() / "lo_drawing.xls");
    ASSERT_FALSE(recs.empty());
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(FeedDrawingRecords(*wb, recs), 1);
    ExpectFixtureDrawing(*wb);

    // Saved and read again: the same drawing, and the kept group's records unchanged.
    const auto saved = ReadRecords(Stream(*wb));
    auto again = TXLSWorkbook::Create();
    ASSERT_EQ(FeedDrawingRecords(*again, saved), 1);
    ExpectFixtureDrawing(*again);
    auto objs = [](const std::vector<Rec>& rs) {
        std::vector<std::vector<uint8_t>> out;
        for (const Rec& r : rs)
            if (r.Id == 0x005D && r.U16(4) == 2) out.push_back(r.Body); // the rectangles
        return out;
    };
    // The rectangles' OBJ bodies are written back exactly as the file had them.
    EXPECT_EQ(objs(saved), objs(recs));
    EXPECT_EQ(objs(saved).size(), 2u);
}

TEST(DrawingWrite, Biff5NotesCarryLongTextsInPieces) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    // 2047 and 2048 bytes fit in one NOTE record each. 5000 bytes become 2048 + 2048 + 904: the
    // first piece under the note's own row, then pieces marked with row 0xFFFF. The note at row
    // 70000 is off the grid and not written.
    sh->Comments().GetOrAdd(0, 0)->SetTextUtf8(std::string(2047, 'a'));
    sh->Comments().GetOrAdd(1, 0)->SetTextUtf8(std::string(2048, 'b'));
    sh->Comments().GetOrAdd(2, 0)->SetTextUtf8(std::string(5000, 'c'));
    sh->Comments().GetOrAdd(70000, 0)->SetTextUtf8("beyond");
    std::vector<uint8_t> s;
    ASSERT_EQ(qm::xls::BuildBiff5Stream(*wb, s), 1);
    std::vector<std::pair<int, size_t>> notes; // row, text bytes
    for (const Rec& r : ReadRecords(s))
        if (r.Id == 0x001C) notes.push_back({r.U16(0), r.Body.size() - 6});
    EXPECT_EQ(notes,
              (std::vector<std::pair<int, size_t>>{{0, 2047}, {1, 2048}, {2, 2048}, {0xFFFF, 2048}, {0xFFFF, 904}}));
}

TEST(Charts, ChartSubstreamIsKeptWithItsObjectAndWrittenBack) {
    std::vector<uint8_t> dg;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) dg.push_back(uint8_t(v >> (8 * i)));
    };
    // A drawing container of 130 bytes: a 0xF008 with the values 2 and 1025, then a group
    // container. The group holds the group shape (id 1024), and a second shape, id 1025 with
    // instance 201, with an 18-byte anchor and an empty 0xF011. Each declared length adds up: 106
    // = (8 + 40) + (8 + 50).
    PutHdr(dg, 15, 0, 0xF002, 130);
    PutHdr(dg, 0, 1, 0xF008, 8);
    u32(2), u32(1025);
    PutHdr(dg, 15, 0, 0xF003, 106);
    PutHdr(dg, 15, 0, 0xF004, 40);
    PutHdr(dg, 1, 0, 0xF009, 16);
    u32(0), u32(0), u32(0), u32(0);
    PutHdr(dg, 2, 0, 0xF00A, 8);
    u32(1024), u32(5);
    PutHdr(dg, 15, 0, 0xF004, 50);
    PutHdr(dg, 2, 201, 0xF00A, 8);
    u32(1025), u32(0x0A00);
    PutHdr(dg, 0, 0, 0xF010, 18);
    for (int v : {0, 1, 0, 2, 0, 5, 0, 12, 0}) dg.push_back(uint8_t(v)), dg.push_back(0);
    PutHdr(dg, 0, 0, 0xF011, 0);
    // A chart substream (BOF type 0x20) with a CONTINUE after the 0x1051 record. The feed passes
    // that CONTINUE to the chart hook as a body of the 0x1051.
    const std::vector<Rec> chart{{0x0809, Bytes({0, 6, 0x20, 0, 0xBB, 0x0D, 0xCC, 0x07, 0, 0, 0, 0, 6, 0, 0, 0})},
                                 {0x1002, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x20, 0})},
                                 {0x1033, {}},
                                 {0x1051, Bytes({1, 2, 0, 0, 0, 0, 0, 0})},
                                 {0x003C, Bytes({9, 9})},
                                 {0x1034, {}},
                                 {0x000A, {}}};
    // A globals BOF/EOF pair comes first, so the sheet's BOF is the second and the book gets one
    // worksheet.
    std::vector<Rec> recs{{0x0809, Bytes({0, 6, 5, 0})}, {0x000A, {}}, {0x0809, Bytes({0, 6, 0x10, 0})}, {0x00EC, dg}};
    // An OBJ of object type 5 at offset 4, the type the search below looks for.
    recs.push_back(
        {0x005D, Bytes({0x15, 0, 18, 0, 5, 0, 1, 0, 0x11, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})});
    recs.insert(recs.end(), chart.begin(), chart.end());
    recs.push_back({0x000A, {}});

    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(FeedDrawingRecords(*wb, recs), 1);
    const auto saved = Substream(*wb, 1);
    // The sheet's substream holds the chart's, so count records from the sheet's own BOF.
    std::vector<Rec> all = ReadRecords(Stream(*wb));
    size_t obj = 0;
    while (obj < all.size() && !(all[obj].Id == 0x005D && all[obj].U16(4) == 5)) ++obj;
    ASSERT_LT(obj + chart.size(), all.size());
    for (size_t i = 0; i < chart.size(); ++i) {
        EXPECT_EQ(all[obj + 1 + i].Id, chart[i].Id) << i;
        EXPECT_EQ(all[obj + 1 + i].Body, chart[i].Body) << i;
    }
    // The drawing container is written back at the size it was read.
    EXPECT_EQ(OnlyId(saved, 0x00EC).at(0).Body.size(), dg.size());
    // Read again: the chart comes back once.
    auto again = TXLSWorkbook::Create();
    ASSERT_EQ(FeedDrawingRecords(*again, all), 1);
    const auto& shapes = again->GetWorksheets().GetItem(1)->Drawing().Shapes();
    ASSERT_EQ(shapes.Count(), 1);
    auto* k = shapes.Get(0);
    ASSERT_NE(k->ChartValue(), nullptr);
    // The chart value holds all seven records listed above, the CONTINUE counted among them, so a
    // second read adds no copy.
    EXPECT_EQ(k->ChartValue()->Count(), static_cast<int>(chart.size()));
}

// Each shape is freed once, by its drawing; wrappers never outlive it (run under ASan).
TEST(Pictures, RemovedShapesTakeTheirWrappersAndTheRtfExportShowsPictures) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetCellValue(0, 0, 1.0);
    TXLSPicture* p1 = sh->Pictures().InsertPicture(XLSPictureKind::PNG, Png(7), 0, 0, 2, 2);
    TXLSPicture* p2 = sh->Pictures().InsertPicture(XLSPictureKind::JPEG, Bytes({0xFF, 0xD8, 0xFF, 0xD9}), 0, 0, 2, 2);
    ASSERT_TRUE(p1 && p2);
    TXLSComment* c = sh->Comments().GetOrAdd(0, 0);
    // While the PNG is on the sheet, the RTF of the sheet carries a PNG picture.
    EXPECT_NE(TXLSRTFExport().SheetDocument(*sh).find("\\pngblip"), std::string::npos);

    // Removing the shape also removes its picture wrapper: p2 moves up to item 1.
    sh->Drawing().RemoveShape(p1->Shape);
    EXPECT_EQ(sh->Pictures().Count(), 1);
    EXPECT_EQ(sh->Pictures().GetItem(1), p2);
    // Removing a note's shape removes the note too.
    sh->Drawing().RemoveShape(c->NoteShape());
    EXPECT_EQ(sh->Comments().Count(), 0);
    EXPECT_EQ(sh->Comments().Find(0, 0), nullptr);
    const std::string rtf = TXLSRTFExport().SheetDocument(*sh);
    EXPECT_EQ(rtf.find("\\pngblip"), std::string::npos);
    EXPECT_NE(rtf.find("\\jpegblip"), std::string::npos);
    // Finishing a load twice adds no second wrapper.
    EXPECT_EQ(FinishDrawing(sh->Drawing()), 1);
    EXPECT_EQ(sh->Pictures().Count(), 1);
    wb->GetWorksheets().Add();
    // Deleting the sheet frees its drawing, so a shape freed twice or a wrapper left behind would
    // show up here under ASan.
    EXPECT_TRUE(wb->GetWorksheets().Delete(1));
}

TEST(Charts, SeriesReferencesAreEncodedAgainOrKeptAsRead) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    TXLSCalculator& calc = wb->Calculator();
    // The range is compiled against sheet 1, the sheet the chart is created for below.
    auto f = calc.CompileFormula(std::string_view("$A$1:$A$3"), 1);
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> tokens;
    ASSERT_EQ(calc.EncodeFormula(*f, tokens, 0, 1, 0, 0), 1);
    // Six leading bytes, then the formula tokens, make the body of a 0x1051 record.
    std::vector<uint8_t> body = Bytes({1, 2, 0, 0, 0, 0});
    body.insert(body.end(), tokens.begin(), tokens.end());
    // With a calculator and a sheet, the chart parses 0x1051 formulas into `Formula` as records
    // are added.
    TXLSCustomChart chart(&calc, 1);
    qm::xls::AddChartRecord(chart, 0x1051, static_cast<uint32_t>(body.size()), body.data());
    ASSERT_NE(chart.Items[0].Formula, nullptr);
    // ChartRecord encodes the record again from its formula plus a 4-byte header (the id 0x1051
    // and a one-byte length, which fits while the body is under 256). It must equal the record
    // that came in.
    EXPECT_EQ(qm::xls::ChartRecord(chart, 0)->Data(), [&] {
        std::vector<uint8_t> r = Bytes({0x51, 0x10, int(body.size()), 0});
        r.insert(r.end(), body.begin(), body.end());
        return r;
    }());
    // Bytes that are no formula stay as they came.
    const std::vector<uint8_t> odd = Bytes({0, 1, 0, 0, 0, 0, 9, 0, 0xFF, 0xFF});
    qm::xls::AddChartRecord(chart, 0x1051, static_cast<uint32_t>(odd.size()), odd.data());
    EXPECT_EQ(qm::xls::ChartRecord(chart, 1)->Data(), [&] {
        std::vector<uint8_t> r = Bytes({0x51, 0x10, int(odd.size()), 0});
        r.insert(r.end(), odd.begin(), odd.end());
        return r;
    }());
    // An index past the last record gives null.
    EXPECT_EQ(qm::xls::ChartRecord(chart, 2), nullptr);
}

// With drawings skipped an .xls opens with its cells and settings but without notes or shapes.
TEST(Comments, SkippedDrawingsOpenWithoutNotes) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetCellValue(0, 0, std::string("值"));
    sh->Comments().GetOrAdd(0, 0)->SetTextUtf8("备注");
    // The selection starts at row 2, column 1, which the reopened book reports as its active cell.
    sh->SetSelectionArea(XLSArea{2, 1, 4, 3});
    const auto file = dir.path() / "notes.xls";
    ASSERT_EQ(wb->SaveAsFormat(file.string(), xlsFormatBIFF8), xlsOk);
    for (const bool skip : {false, true}) {
        auto back = TXLSWorkbook::Create();
        // SetSkipDrawings must be set before Open. The loop checks that cells and the active cell
        // are read the same with and without drawings.
        back->SetSkipDrawings(skip);
        EXPECT_EQ(back->GetSkipDrawings(), skip);
        ASSERT_EQ(back->Open(file.string()), xlsOk);
        IXLSWorksheet& s = *back->GetWorksheets().RawItem(1);
        EXPECT_EQ(s.GetCellValue(0, 0), XLSVariant(std::string("值")));
        EXPECT_EQ(s.Comments().Count(), skip ? 0 : 1) << skip;
        int32_t row = -1, column = -1;
        s.GetActiveCell(row, column);
        EXPECT_EQ(row, 2);
        EXPECT_EQ(column, 1);
        EXPECT_FALSE(back->HasVBA());
    }
}

// Showing a note and hiding a picture reach the shapes' written properties (the hidden bit of
// 0x03BF), and back again, through a save and an open each time.
TEST(Comments, VisibilityReachesTheSavedProperties) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->Comments().GetOrAdd(1, 1)->SetTextUtf8("备注");
    ASSERT_NE(sh->Pictures().InsertPicture(XLSPictureKind::PNG, Png(4), 3, 0, 5, 2), nullptr);
    // `book` starts as the built workbook and is replaced by each reopened one. The second pass
    // therefore changes and saves the book read back from the first file.
    std::shared_ptr<TXLSWorkbook> book = wb;
    for (const bool shown : {true, false}) {
        IXLSWorksheet& s = *book->GetWorksheets().RawItem(1);
        s.Comments().GetItem(1)->SetVisible(shown);
        s.Pictures().GetItem(1)->Shape->SetVisible(!shown);
        const auto file = dir.path() / (shown ? "shown.xls" : "hidden.xls");
        ASSERT_EQ(book->SaveAsFormat(file.string(), xlsFormatBIFF8), xlsOk);
        book = TXLSWorkbook::Create();
        ASSERT_EQ(book->Open(file.string()), xlsOk);
        IXLSWorksheet& back = *book->GetWorksheets().RawItem(1);
        const TXLSComment& note = *back.Comments().GetItem(1);
        EXPECT_EQ(note.GetVisible(), shown);
        // The note's Hidden flag, read from the shape's properties, must agree with the visibility
        // read from the note itself.
        EXPECT_EQ(note.NoteShape()->Hidden, !shown) << "the property table says the same as the note";
        EXPECT_EQ(back.Pictures().GetItem(1)->Shape->Visible(), !shown);
        EXPECT_EQ(back.Pictures().GetItem(1)->Picture()->Data, Png(4));
    }
}

// An .xls offset (1/1024 of the column, 1/256 of the row) goes to English metric units by the
// line's size and comes back unchanged, for every offset of lines from the narrowest to the widest.
TEST(DrawingAnchors, XlsOffsetsComeBackFromMetricUnits) {
    auto wb = TXLSWorkbook::Create();
    IXLSWorksheet& s = *wb->GetWorksheets().Add();
    // Widths from 0.15 to 255 and heights from 0.25 to 409.5 cover the narrowest and widest lines.
    // Column 2 is also hidden.
    const double widths[] = {0.15, 1, 8.43, 100, 255};
    const double heights[] = {0.25, 15, 409.5};
    for (int i = 0; i < 5; ++i) s.Columns().SetWidth(i, widths[i]);
    for (int i = 0; i < 3; ++i) s.Rows().SetRowHeight(i, heights[i]);
    s.Columns().SetHidden(2, true); // a hidden column counts by its size when shown
    for (uint16_t col = 0; col < 5; ++col)
        for (uint16_t row = 0; row < 3; ++row)
            for (uint16_t dx = 0; dx <= 1024; ++dx) {
                qm::xls::TMsoFbtClientAnchor c;
                c.Flags = 2;
                c.Col1 = c.Col2 = col, c.Row1 = c.Row2 = row;
                c.Dx1 = dx, c.Dx2 = uint16_t(1024 - dx), c.Dy1 = uint16_t(dx / 4), c.Dy2 = uint16_t(256 - dx / 4);
                // Goes to the model anchor and back. Only flags and offsets are compared, and
                // ASSERT stops at the first mismatch with the cell and offset named.
                const qm::xls::TMsoFbtClientAnchor back = qm::xls::ClientOfAnchor(qm::xls::AnchorOfClient(c, s), s);
                ASSERT_EQ(std::vector<int>({back.Flags, back.Dx1, back.Dy1, back.Dx2, back.Dy2}),
                          std::vector<int>({c.Flags, c.Dx1, c.Dy1, c.Dx2, c.Dy2}))
                    << "column " << col << " row " << row << " offset " << dx;
            }
}

namespace {

// The bodies of the client anchor records in an .xls file, in file order.
std::vector<std::string> ClientAnchorBodies(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 8-byte header of an anchor record: version and instance 0, type 0xF010, length 18.
    // Matches are found by searching the raw file bytes, without parsing records.
    const std::string head("\x00\x00\x10\xF0\x12\x00\x00\x00", 8);
    std::vector<std::string> out;
    // Each search restarts one byte past the last match and takes the 18 bytes after each header.
    for (size_t at = bytes.find(head); at != std::string::npos; at = bytes.find(head, at + 1))
        out.push_back(bytes.substr(at + 8, 18));
    return out;
}

} // namespace

// .xls -> .xls gives every anchor back byte for byte: by the metric units for lines of any size,
// and as read for an offset into a column that has no width by the time it is written (its metric
// units say nothing); an anchor changed since is written from its metric units.
TEST(DrawingAnchors, XlsAnchorsComeBackByteForByte) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    IXLSWorksheet& s = *wb->GetWorksheets().Add();
    s.Columns().SetWidth(1, 3);
    s.Columns().SetWidth(3, 40);
    s.Columns().SetHidden(3, true);
    s.Rows().SetRowHeight(2, 60);
    // Each row lists flags, Col1, Dx1, Row1, Dy1, Col2, Dx2, Row2 and Dy2, in the order the
    // assignments below use.
    const uint16_t anchors[][9] = {
        {2, 1, 300, 1, 17, 3, 1023, 2, 255}, {0, 0, 1, 2, 1, 1, 1024, 4, 256}, {3, 3, 512, 6, 100, 5, 7, 9, 3}};
    for (const auto& v : anchors) {
        // The picture is inserted at any cell, and its anchor is then replaced by the converted
        // client anchor.
        TXLSPicture* p = s.Pictures().InsertPicture(XLSPictureKind::PNG, Png(5), 0, 0, 1, 1);
        ASSERT_NE(p, nullptr);
        qm::xls::TMsoFbtClientAnchor c;
        c.Flags = v[0], c.Col1 = v[1], c.Dx1 = v[2], c.Row1 = v[3], c.Dy1 = v[4];
        c.Col2 = v[5], c.Dx2 = v[6], c.Row2 = v[7], c.Dy2 = v[8];
        p->Shape->Anchor() = qm::xls::AnchorOfClient(c, s);
    }
    const auto first = dir.path() / "first.xls", second = dir.path() / "second.xls", third = dir.path() / "third.xls";
    ASSERT_EQ(wb->SaveAsFormat(first.string(), xlsFormatBIFF8), xlsOk);
    const std::vector<std::string> written = ClientAnchorBodies(first);
    ASSERT_EQ(written.size(), 3u);
    // The first anchor written back: flags 2, column 1, dx 300 (2C 01), row 1, dy 17, column 3, dx
    // 1023 (FF 03), row 2, dy 255. This is the first row of `anchors` exactly.
    EXPECT_EQ(written[0], std::string("\x02\x00\x01\x00\x2C\x01\x01\x00\x11\x00\x03\x00\xFF\x03\x02\x00\xFF\x00", 18));

    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(back->Open(first.string()), xlsOk);
    IXLSWorksheet& b = *back->GetWorksheets().GetItem(1);
    // With column B at width 0, 300/1024 of the column has no size in metric units. The unchanged
    // anchor must still be written as it was read, which the next check confirms for all three.
    b.Columns().SetWidth(1, 0); // column B loses its width: 300/1024 of it is no metric size
    ASSERT_EQ(back->SaveAsFormat(second.string(), xlsFormatBIFF8), xlsOk);
    EXPECT_EQ(ClientAnchorBodies(second), written);

    // Fixed in place, the first anchor is written from its metric units: its offset in the column
    // of no width is gone, the others stay.
    b.Pictures().GetItem(1)->Shape->Anchor().Placement = XLSPlacement::Absolute;
    ASSERT_EQ(back->SaveAsFormat(third.string(), xlsFormatBIFF8), xlsOk);
    const std::vector<std::string> moved = ClientAnchorBodies(third);
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved[0], std::string("\x03\x00\x01\x00\x00\x00\x01\x00\x11\x00\x03\x00\xFF\x03\x02\x00\xFF\x00", 18));
    EXPECT_EQ(moved[1], written[1]);
    EXPECT_EQ(moved[2], written[2]);
}

} // namespace drawing_test
