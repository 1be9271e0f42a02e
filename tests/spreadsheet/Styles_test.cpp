/*
 * Exercises the workbook style model (the XF list with its fonts, fills, borders, number formats
 * and named styles) and the BIFF record builders that write it. Book stands in for a workbook:
 * each cell stores the XF index a setter returns, and Audit afterwards checks that every reference
 * count equals the number of holders, so setters must move a reference from the old XF to the one
 * they return. PrepareReferredLists compacts the live entries for a target format, 0x600 with
 * builders at version 2 and 0x500 at version 1. The Build*Record calls then take positions in
 * those compacted lists. Expected records are compared as hex text.
 */
#include "spreadsheet/formats/biff/XLSStyleRecords.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSStyles.h"

#include "tests/spreadsheet/XlsTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace styles_test {

namespace {
using qmtest::Hex;

// Appends the UTF-16LE bytes of ASCII text as hex so the result joins straight onto a Hex string:
// "Ar" gives " 41 00 72 00". Each byte becomes one code unit, so only single-byte characters come
// out right.
std::string Utf16Hex(const std::string& ascii) {
    std::string s;
    // Eight bytes hold the six characters " XX 00" plus the terminating NUL.
    char buf[8];
    for (unsigned char c : ascii) {
        std::snprintf(buf, sizeof buf, " %02X 00", c);
        s += buf;
    }
    return s;
}

// A workbook's style side: colours, the XF list and the cells that hold XF indexes. Every change
// goes the way a range does it: the cell stores the index the setter returns.
struct Book {
    // Declared before xfs because members are built in declaration order and xfs is constructed
    // from colors.
    TXLSColorManager colors;
    TXLSStyleXFs xfs{colors};
    // A cell missing from the map reads as XF 0 through operator[] in Set, so its first change
    // starts from the default.
    std::map<int, int> cells; // cell -> XF index (0 = the default)

    template <class Fn>
    void Set(int cell, Fn fn) {
        // operator[] inserts 0 for a new cell; the setter's result then replaces the stored index.
        cells[cell] = fn(cells[cell]);
    }
    void ClearCell(int cell) {
        // The hold on the XF is dropped before the cell is forgotten; skipping the release would
        // leave a count above its holders and fail Audit.
        xfs.ReleaseRef(cells[cell]);
        cells.erase(cell);
    }
    // The audit: every XF count equals the number of cells holding it, and every font, border and
    // fill count equals the number of live XFs holding it.
    void Audit() const {
        std::map<int, int> holders;
        for (auto [cell, xf] : cells) ++holders[xf];
        // Only XFs past the fixed ones are compared, so cells left on a default such as XF 0 are
        // never checked against a count.
        for (int i = xfs.List().GetFixedCount(); i < xfs.Count(); ++i)
            EXPECT_EQ(xfs.RefCount(i), holders[i]) << "XF " << i;
        EXPECT_EQ(xfs.CheckStyleRefs(), "");
    }
};
} // namespace

// A new workbook holds 21 XFs (0 to 20); later tests rely on the first new XF being 21.
TEST(Styles, DefaultRecordsOfANewWorkbook) {
    Book b;
    // Must run before any Build* call, since the builders take positions in the referred lists it
    // fills.
    b.xfs.PrepareReferredLists(0x600);

    ASSERT_EQ(b.xfs.FontReferredCount(), 4);
    // Length 0x1A = 26: 14 fixed bytes, the name length 5, the option byte 01, then ten bytes for
    // the five UTF-16 characters of the name.
    const std::string arial = "31 00 1A 00 C8 00 00 00 FF 7F 90 01 00 00 00 00 00 00 05 01" + Utf16Hex("Arial");
    for (int pos = 0; pos < 4; ++pos) EXPECT_EQ(Hex(qm::xls::BuildFontRecord(b.xfs, pos, 2)), arial);
    // A position past the last referred font builds nothing, which Hex shows as "(none)".
    EXPECT_EQ(Hex(qm::xls::BuildFontRecord(b.xfs, 4, 2)), "(none)");

    ASSERT_EQ(b.xfs.ReferredCount(), 21);
    const std::string tail = " 00 00 00 00 00 00 00 00 C0 20";
    // Body length 0x14 = 20. Font and format words come first, then the protection word F5 FF: by
    // the XF layout that sets locked and style with parent 0xFFF. XF 15 below has 01 00, a locked
    // cell XF whose parent is style XF 0.
    EXPECT_EQ(Hex(qm::xls::BuildXFRecord(b.xfs, 0, 2)), "E0 00 14 00 00 00 00 00 F5 FF 20 00 00 00" + tail);
    EXPECT_EQ(Hex(qm::xls::BuildXFRecord(b.xfs, 1, 2)), "E0 00 14 00 01 00 00 00 F5 FF 20 00 00 D0" + tail);
    EXPECT_EQ(Hex(qm::xls::BuildXFRecord(b.xfs, 3, 2)), "E0 00 14 00 02 00 00 00 F5 FF 20 00 00 D0" + tail);
    EXPECT_EQ(Hex(qm::xls::BuildXFRecord(b.xfs, 5, 2)), "E0 00 14 00 00 00 00 00 F5 FF 20 00 00 D0" + tail);
    EXPECT_EQ(Hex(qm::xls::BuildXFRecord(b.xfs, 15, 2)), "E0 00 14 00 00 00 00 00 01 00 20 00 00 00" + tail);
    // Style XFs 16 and 20 carry built-in formats 0x2C = 44 and 0x29 = 41; a cell XF based on 16
    // inherits 44 later.
    EXPECT_EQ(Hex(qm::xls::BuildXFRecord(b.xfs, 16, 2)), "E0 00 14 00 01 00 2C 00 F5 FF 20 00 00 F8" + tail);
    EXPECT_EQ(Hex(qm::xls::BuildXFRecord(b.xfs, 20, 2)), "E0 00 14 00 01 00 29 00 F5 FF 20 00 00 F8" + tail);

    // Built-in styles: the XF index word has its top bit set (0x8013 is XF 19), followed by a
    // built-in id and the level byte FF. The user style in UserStyleRecordAndStyleHoldsItsXF has
    // no top bit and carries a name instead.
    const char* styles[6] = {"93 02 04 00 13 80 03 FF", "93 02 04 00 10 80 04 FF", "93 02 04 00 14 80 06 FF",
                             "93 02 04 00 11 80 07 FF", "93 02 04 00 12 80 05 FF", "93 02 04 00 00 80 00 FF"};
    ASSERT_EQ(b.xfs.Styles().Count(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Hex(qm::xls::BuildStyleRecord(b.xfs, i, 2)), styles[i]);

    // The four currency formats are own formats and so written; built-in ones are not.
    EXPECT_EQ(b.xfs.NumFormats().OwnIds(), (std::vector<int>{5, 6, 7, 8}));
    const std::string five = "\"$\"#,##0_);(\"$\"#,##0)";
    char head[64];
    // FORMAT body length is 2*n + 5: a 2-byte id, a 2-byte count, an option byte and two bytes per
    // character. Format 5 has 21 characters, giving 47 = 0x2F.
    std::snprintf(head, sizeof head, "1E 04 %02X 00 05 00 %02X 00 01", unsigned(2 * five.size() + 5),
                  unsigned(five.size()));
    EXPECT_EQ(Hex(qm::xls::BuildFormatRecord(b.xfs.NumFormats(), 5, 2)), head + Utf16Hex(five));
    // Id 2 is built in, so no record is written.
    EXPECT_EQ(Hex(qm::xls::BuildFormatRecord(b.xfs.NumFormats(), 2, 2)), "(none)");
    b.Audit();
}

TEST(Styles, BIFF5RecordsOfTheDefaults) {
    Book b;
    b.xfs.PrepareReferredLists(0x500);
    // BIFF5 keeps the same 14 fixed bytes but has no option byte and stores the name in 8-bit
    // characters: 14 + 1 + 5 = 20 = 0x14.
    EXPECT_EQ(Hex(qm::xls::BuildFontRecord(b.xfs, 0, 1)),
              "31 00 14 00 C8 00 00 00 FF 7F 90 01 00 00 00 00 00 00 05 41 72 69 61 6C");
    // A BIFF5 XF body is 16 bytes (0x10) against 20 in BIFF8.
    EXPECT_EQ(Hex(qm::xls::BuildXFRecord(b.xfs, 15, 1)), "E0 00 10 00 00 00 00 00 01 00 20 00 C0 20 00 00 00 00 00 00");
    // The first 23 characters cover eight bytes. 0x18 = 24 is a 2-byte id, a 1-byte length and the
    // 21 characters; 0x15 = 21 is that length.
    EXPECT_EQ(Hex(qm::xls::BuildFormatRecord(b.xfs.NumFormats(), 5, 1)).substr(0, 23), "1E 04 18 00 05 00 15 22");
    // Rotation 90 becomes orientation 2.
    const int x = b.xfs.SetRotation(0, 90);
    b.cells[1] = x;
    // Called again so that the new XF x is counted; the referred lists reflect the state at the
    // time of each call.
    b.xfs.PrepareReferredLists(0x500);
    // GetReferredIndex is 1-based, with 0 meaning not written (see
    // CompactionAfterValuesAreReleased), so subtracting 1 gives the builder's position.
    const auto rec = qm::xls::BuildXFRecord(b.xfs, b.xfs.GetReferredIndex(x) - 1, 1)->Data();
    // rec includes the 4-byte header, so rec[11] is body byte 7; its two low bits hold the BIFF5
    // orientation.
    EXPECT_EQ(rec[11] & 3, 2);
    // The upper six bits are the used-attribute flags, and only the alignment one is set.
    EXPECT_EQ(rec[11] >> 2, TXLSStyleXF::apAlignment);

    // BIFF5 has no medium dashed line (code 8): it is written as dashed (3), bottom at bits 22-24.
    int d = b.xfs.SetBorderWeight(0, 8, -4138);
    d = b.xfs.SetBorderLineStyle(d, 8, -4115);
    ASSERT_EQ(b.xfs.GetBorderLineStyleCode(d, 8), 8);
    b.cells[2] = d;
    b.xfs.PrepareReferredLists(0x500);
    // substr(36) skips 12 bytes (three characters each), leaving body bytes 8 to 15. The word
    // 0x80C020C0 gives bits 22-24 = 3 (dashed) and bits 25-31 = 64 for the bottom line.
    EXPECT_EQ(Hex(qm::xls::BuildXFRecord(b.xfs, b.xfs.GetReferredIndex(d) - 1, 1)).substr(36),
              "C0 20 C0 80 00 00 00 00");
}

TEST(Styles, FontFillAndBorderChangesProduceNewXFRecords) {
    Book b;
    // The first bold change on a default cell makes XF 21, right after the 21 defaults.
    b.Set(1, [&](int x) { return b.xfs.SetFontBold(x, true); });
    b.Set(2, [&](int x) { return b.xfs.SetFontBold(x, true); });
    EXPECT_EQ(b.cells[1], 21);
    EXPECT_EQ(b.cells[2], 21) << "one shared XF";
    EXPECT_EQ(b.xfs.RefCount(21), 2);
    // Font 4 is the first font after the four defaults; its count is one because one XF holds it,
    // however many cells share that XF.
    EXPECT_EQ(b.xfs.Fonts().List().RefCount(4), 1) << "the font is held by one XF";
    EXPECT_EQ(b.xfs.SetFontBold(b.cells[1], true), 21) << "no change, no new XF";

    b.Set(3, [&](int x) { return b.xfs.SetFillColorIndex(x, 3 + 7); });
    b.Set(4, [&](int x) { return b.xfs.SetBorderLineStyle(x, 8, 1); });
    b.Audit();

    b.xfs.PrepareReferredLists(0x600);
    // 24 = 21 defaults + the bold, fill and border XFs.
    ASSERT_EQ(b.xfs.ReferredCount(), 24);
    ASSERT_EQ(b.xfs.FontReferredCount(), 5);
    // The font word of XF 21 below shows 05 00, so a new font's written number jumps over 4. The
    // builder still takes the 0-based position 4.
    EXPECT_EQ(b.xfs.GetFontReferredIndex(4), 5) << "BIFF font index 4 is never used";
    EXPECT_EQ(Hex(qm::xls::BuildFontRecord(b.xfs, 4, 2)),
              "31 00 1A 00 C8 00 00 00 FF 7F BC 02 00 00 00 00 00 00 05 01" + Utf16Hex("Arial"));
    // Bold: font 5, apply-font bit.
    EXPECT_EQ(Hex(qm::xls::BuildXFRecord(b.xfs, 21, 2)),
              "E0 00 14 00 05 00 00 00 01 00 20 00 00 08 00 00 00 00 00 00 00 00 C0 20");
    // Solid fill, pattern colour 10 (red), background 64: pattern in bits 26-31 at 18, colours at 22.
    EXPECT_EQ(Hex(qm::xls::BuildXFRecord(b.xfs, 22, 2)),
              "E0 00 14 00 00 00 00 00 01 00 20 00 00 40 00 00 00 00 00 00 00 04 0A 20");
    // Thin bottom line in the automatic colour: code 1 at bits 12-15, colour 64 at bits 7-13 of 18.
    EXPECT_EQ(Hex(qm::xls::BuildXFRecord(b.xfs, 23, 2)),
              "E0 00 14 00 00 00 00 00 01 00 20 00 00 20 00 10 00 00 00 20 00 00 C0 20");
}

TEST(Styles, CompactionAfterValuesAreReleased) {
    Book b;
    b.Set(1, [&](int x) { return b.xfs.SetFontBold(x, true); });   // XF 21, font 4
    b.Set(2, [&](int x) { return b.xfs.SetFontItalic(x, true); }); // XF 22, font 5
    b.Set(3, [&](int x) { return b.xfs.SetFontSize(x, 10.5); });   // XF 23, font 6
    // Cell 3 moves from XF 23 to XF 24, and since no other cell held 23 its count falls to zero.
    b.Set(3, [&](int x) { return b.xfs.SetFontName(x, "宋体"); }); // XF 24, font 7; XF 23 released
    b.ClearCell(1);
    b.Audit();
    // Heights are in twentieths of a point: 10.5 gives 210. The released font stays readable at
    // index 6 with count 0.
    EXPECT_EQ(b.xfs.Fonts().GetFont(6).Height, 210) << "10.5 points";
    EXPECT_EQ(b.xfs.Fonts().List().RefCount(4), 0);
    EXPECT_EQ(b.xfs.Fonts().List().RefCount(6), 0);

    b.xfs.PrepareReferredLists(0x600);
    // 23 = 21 defaults + XFs 22 and 24; XFs 21 and 23 have no holders and are left out.
    EXPECT_EQ(b.xfs.ReferredCount(), 23);
    EXPECT_EQ(b.xfs.GetReferredIndex(21), 0);
    // XF 22 moves into the slot XF 21 left, 1-based 22 (position 21), and XF 24 follows at 23.
    EXPECT_EQ(b.xfs.GetReferredIndex(22), 22);
    EXPECT_EQ(b.xfs.GetReferredIndex(23), 0);
    EXPECT_EQ(b.xfs.GetReferredIndex(24), 23);
    // Four fixed fonts plus fonts 5 and 7. Font 5 keeps written number 5 (4 is skipped) and font 7
    // closes up to 6.
    EXPECT_EQ(b.xfs.FontReferredCount(), 6);
    EXPECT_EQ(b.xfs.GetFontReferredIndex(5), 5);
    EXPECT_EQ(b.xfs.GetFontReferredIndex(7), 6);
    // Position 22 is XF 24, whose font word is 6, the compacted number of font 7.
    EXPECT_EQ(Hex(qm::xls::BuildXFRecord(b.xfs, 22, 2)).substr(0, 17), "E0 00 14 00 06 00");
    // Position 5 is font 7, which carries both the 10.5-point height (D2 00 = 210) and the
    // two-character name. The length is 14 + 1 + 1 + 4 = 20 = 0x14.
    EXPECT_EQ(Hex(qm::xls::BuildFontRecord(b.xfs, 5, 2)),
              "31 00 14 00 D2 00 00 00 FF 7F 90 01 00 00 00 00 00 00 02 01 8B 5B 53 4F");
    // Compaction is a function of the lists: a second run gives the same numbers.
    b.xfs.PrepareReferredLists(0x600);
    EXPECT_EQ(b.xfs.GetReferredIndex(24), 23);
    b.Audit();
}

TEST(Styles, ValuesEqualInTheTargetFormatShareOneRecord) {
    Book b;
    TXLSStyleXF x = b.xfs.GetXF(15);
    x.RelativeIndent = 1;
    // ReplaceXF with -1 adds x as a new entry. The two entries differ only in RelativeIndent, so
    // the model keeps them apart, as the check below confirms.
    b.cells[1] = b.xfs.ReplaceXF(-1, x);
    x.RelativeIndent = 2;
    b.cells[2] = b.xfs.ReplaceXF(-1, x);
    // A font coloured by RGB red and one by palette red are one BIFF8 font.
    b.Set(3, [&](int i) { return b.xfs.SetFontColor(i, 0x0000FF); });
    b.Set(4, [&](int i) { return b.xfs.SetFontColorIndex(i, 3); });
    b.Audit();
    ASSERT_NE(b.cells[1], b.cells[2]);
    ASSERT_NE(b.cells[3], b.cells[4]);

    b.xfs.PrepareReferredLists(0x600);
    EXPECT_EQ(b.xfs.GetReferredIndex(b.cells[1]), b.xfs.GetReferredIndex(b.cells[2]));
    EXPECT_EQ(b.xfs.GetReferredIndex(b.cells[3]), b.xfs.GetReferredIndex(b.cells[4]));
    EXPECT_EQ(b.xfs.GetReferredIndex(b.cells[1]), 16) << "equal to XF 15 once the relative indent is dropped";
    // 22 = 21 defaults + one XF for both red fonts; the two indent XFs fold into XF 15.
    EXPECT_EQ(b.xfs.ReferredCount(), 22);
    EXPECT_EQ(b.xfs.FontReferredCount(), 5);
    // Offset 24 in the hex is body byte 4, the colour word of the font record.
    EXPECT_EQ(Hex(qm::xls::BuildFontRecord(b.xfs, 4, 2)).substr(24, 5), "0A 00")
        << "colour written as palette index 10";

    b.xfs.PrepareReferredLists(0); // no target format: every distinct value is written
    // 25 = 21 defaults + the four XFs, none merged.
    EXPECT_EQ(b.xfs.ReferredCount(), 25);
}

TEST(Styles, EffectiveValuesAndParentStyles) {
    Book b;
    TXLSStyleXFs& s = b.xfs;
    EXPECT_EQ(s.GetFontIndex(0), s.GetFontIndex(15));
    // Count stays 21, so no XF was added.
    EXPECT_EQ(s.SetFontIndex(0, 0), 15) << "same font: the XF's own index, no new XF";
    EXPECT_EQ(s.Count(), 21);
    EXPECT_TRUE(s.GetLocked(0));
    EXPECT_EQ(s.GetNumFormat(0), "General");

    // Editing the format of style XF 16 gives a cell XF based on it.
    const int x = s.SetFontItalic(16, true);
    EXPECT_EQ(s.GetXF(x).ParentIndex, 16);
    EXPECT_FALSE(s.GetXF(x).IsStyle());
    // The cell XF carries no format of its own and reads its parent's 44.
    EXPECT_EQ(s.GetNumFormatIndex(x), 44);
    EXPECT_TRUE(s.GetFontItalic(x));

    // Indent and horizontal alignment keep each other consistent.
    int y = s.SetHorizontalAlignment(0, 2);
    y = s.SetIndent(y, 2);
    EXPECT_EQ(s.GetHorizontalAlignment(y), 1);
    EXPECT_EQ(s.GetIndent(y), 2);
    y = s.SetHorizontalAlignment(y, 2);
    EXPECT_EQ(s.GetIndent(y), 0);

    int z = s.SetLocked(0, false);
    EXPECT_FALSE(s.GetLocked(z));
    // An unchanged value gives back the same index.
    EXPECT_EQ(s.SetLocked(z, false), z);
    z = s.SetHidden(z, true);
    EXPECT_TRUE(s.GetHidden(z));

    int d = s.SetNumFormat(0, "yyyy-mm-dd");
    EXPECT_TRUE(s.IsDateTimeXF(d));
    EXPECT_EQ(s.GetNumFormat(d), "yyyy-mm-dd");

    // Border getters answer for the first edge of the mask.
    int e = s.SetBorderWeight(0, 1 | 8, -4138);
    EXPECT_EQ(s.GetBorderLineStyleCode(e, 8), 2);
    // Edge 1 is set while edge 4 is not, and the answer is 2, so only the first edge named is
    // consulted.
    EXPECT_EQ(s.GetBorderLineStyleCode(e, 4 | 1), 2);
    EXPECT_EQ(s.GetBorderLineStyleCode(e, 4), 0);
    EXPECT_EQ(s.GetBorderWeight(e, 0), 0);
    EXPECT_EQ(s.SetBorderWeight(e, 64, 4), e) << "a mask naming no edge changes nothing";
}

TEST(Styles, NumberFormats) {
    TXLSNumFormatList f;
    // Texts of built-in formats get their built-in ids (2, 49); the first custom text gets 164,
    // and a repeat of a custom text gets its old id back.
    EXPECT_EQ(f.Add("0.00"), 2);
    EXPECT_EQ(f.Add("@"), 49);
    EXPECT_EQ(f.Add("YY\"年\"M\"月\""), 164);
    EXPECT_TRUE(f.IsDateTimeId(164));
    EXPECT_EQ(f.Add("0.0"), 165);
    EXPECT_FALSE(f.IsDateTimeId(165));
    EXPECT_EQ(f.Add("0.0"), 165);
    EXPECT_EQ(f.GetItem(165), "0.0");
    EXPECT_EQ(f.GetItem(14), "YYYY/M/D");
    EXPECT_EQ(f.GetItem(22), "YYYY/M/D H:mm");
    EXPECT_TRUE(f.IsDateTimeId(14));
    EXPECT_TRUE(f.IsDateTimeId(47));
    EXPECT_FALSE(f.IsDateTimeId(48));
    // Built-in slot 30 has no text, and 500 was never assigned; both give an empty string.
    EXPECT_EQ(f.GetItem(30), "");
    EXPECT_EQ(f.GetItem(500), "");
    EXPECT_TRUE(TXLSNumFormatList::IsDateTimeFormat("[h]:mm:ss"));
    EXPECT_FALSE(TXLSNumFormatList::IsDateTimeFormat("#,##0.00"));

    // A format read from a file: its id is kept and the next added one follows it.
    f.PutItem(200, "0.000");
    // A stored id is found by its text, and new ids continue after the highest one: 201.
    EXPECT_EQ(f.Add("0.000"), 200);
    EXPECT_EQ(f.Add("0.0000"), 201);
    f.PutItem(200, "0.00000");
    EXPECT_EQ(f.Add("0.000"), 202) << "a replaced text no longer answers with the old id";
    // A negative id is ignored.
    f.PutItem(-1, "x");
    EXPECT_FALSE(f.HasFormat("x"));

    // BIFF8: 0x0B = 11 = 2-byte id + 2-byte count + option byte + 6 bytes for "0.0". BIFF5: 2 + 1
    // + 3 = 6.
    EXPECT_EQ(Hex(qm::xls::BuildFormatRecord(f, 165, 2)), "1E 04 0B 00 A5 00 03 00 01 30 00 2E 00 30 00");
    EXPECT_EQ(Hex(qm::xls::BuildFormatRecord(f, 165, 1)), "1E 04 06 00 A5 00 03 30 2E 30");
    EXPECT_EQ(Hex(qm::xls::BuildFormatRecord(f, 14, 2)), "(none)");
}

TEST(Styles, UserStyleRecordAndStyleHoldsItsXF) {
    Book b;
    TXLSStyleXF st = b.xfs.GetXF(0);
    st.FontIndex = b.xfs.Fonts().Intern([&] {
        TXLSStyleFont f;
        f.Bold = 1;
        return f;
    }());
    // The reference ReplaceXF hands out is released here, so only the style holds the XF, as the
    // count of 1 shows.
    const int x = b.xfs.ReplaceXF(-1, st);
    b.xfs.ReleaseRef(x);
    b.xfs.Styles().AddUserStyle("Title", x);
    EXPECT_EQ(b.xfs.RefCount(x), 1);
    b.xfs.PrepareReferredLists(0x600);
    // Style position 6 follows the six built-ins. The XF word 0x15 = 21 has no top bit, and the
    // name follows, 0x0F = 15 = 2 + 1 + 1 + 10.
    EXPECT_EQ(Hex(qm::xls::BuildStyleRecord(b.xfs, 6, 2)), "93 02 0F 00 15 00 05 00 01" + Utf16Hex("Title"));
    EXPECT_EQ(Hex(qm::xls::BuildXFRecord(b.xfs, 21, 2)).substr(24, 5), "F5 FF") << "a style XF";
    b.xfs.Styles().Clear();
    // Clearing the styles releases the hold each style had on its XF.
    EXPECT_EQ(b.xfs.RefCount(x), 0);
    EXPECT_EQ(b.xfs.CheckStyleRefs(), "");
}

TEST(Styles, FillColoursFollowTheSolidRule) {
    TXLSColorManager cm;
    TXLSStyleFills fills(cm);
    fills.InitFixed();
    // A colour on an empty fill makes a solid fill (pattern 1) with the colour as pattern colour
    // and 64 as background.
    const int a = fills.SetColorIndex(0, 3);
    EXPECT_EQ(fills.GetFill(a).Pattern, 1);
    EXPECT_EQ(fills.GetFill(a).PatternColor.Value, 3u);
    EXPECT_EQ(fills.GetFill(a).BgColor.Value, 64u);
    EXPECT_EQ(fills.GetColorIndex(a), 3);
    EXPECT_EQ(fills.GetPatternColorIndex(a), -4105);
    const int c = fills.SetPattern(a, 17);
    EXPECT_EQ(fills.GetFill(c).BgColor.Value, 3u) << "colours swap so that the interior stays";
    EXPECT_EQ(fills.GetColorIndex(c), 3);
    // Colour 0 and pattern 0 both lead back to fill 0, the empty one.
    EXPECT_EQ(fills.SetColorIndex(c, 0), 0);
    EXPECT_EQ(fills.SetPattern(c, 0), 0);
    EXPECT_EQ(fills.GetColorIndex(0), 0) << "no pattern: all colour getters 0";
    EXPECT_EQ(fills.SetPattern(0, 17), 1) << "the fixed grey fill";
    const int t = fills.SetThemeColor(0, 4);
    EXPECT_EQ(fills.GetThemeColor(t), 4);
    EXPECT_EQ(fills.GetColor(t), 0xBD814Fu);
}

TEST(Styles, BorderLineStyleWeightAndColourRules) {
    TXLSColorManager cm;
    TXLSStyleBorders bs(cm);
    const int e = bs.Intern(TXLSStyleBorder());
    // Weight -4138 on a missing line gives code 2, and weight 4 later gives code 5.
    int m = bs.SetWeight(e, beBottom, -4138);
    EXPECT_EQ(bs.GetLineStyleCode(m, beBottom), 2);
    EXPECT_EQ(bs.SetLineStyle(m, beBottom, 1), m) << "continuous medium stays code 2";
    m = bs.SetWeight(m, beBottom, 4);
    EXPECT_EQ(bs.GetLineStyleCode(m, beBottom), 5);
    EXPECT_EQ(bs.GetBorder(m).Bottom.Color.Value, 64u) << "a drawn line gets the automatic colour";
    EXPECT_EQ(bs.GetColorIndex(m, beBottom), -4105);
    m = bs.SetLineStyle(m, beBottom, -4115);
    EXPECT_EQ(bs.GetLineStyleCode(m, beBottom), 3) << "dash keeps the weight (thick is not medium)";

    int c = bs.SetColorIndex(e, beTop, 5);
    EXPECT_EQ(bs.GetLineStyleCode(c, beTop), 1) << "a coloured empty line is drawn thin";
    EXPECT_EQ(bs.GetColorIndex(c, beTop), 5);
    c = bs.SetColorIndex(c, beTop, -4142);
    EXPECT_EQ(c, e) << "the default colour removes the line";

    // Diagonals share one line; each has its own flag.
    int d = bs.SetLineStyle(e, beDiagonalUp, 1);
    d = bs.SetLineStyle(d, beDiagonalDown, 1);
    EXPECT_TRUE(bs.GetBorder(d).DiagonalUp && bs.GetBorder(d).DiagonalDown);
    int u = bs.SetLineStyle(d, beDiagonalUp, -4142);
    EXPECT_FALSE(bs.GetBorder(u).DiagonalUp);
    EXPECT_TRUE(bs.GetBorder(u).DiagonalDown);
    EXPECT_EQ(bs.GetBorder(u).Diagonal.Code, 1) << "the other diagonal keeps the line";
    EXPECT_EQ(bs.GetLineStyle(u, beDiagonalUp), -4142);
    EXPECT_EQ(bs.GetWeight(u, beDiagonalUp), 2);
    EXPECT_EQ(bs.GetColorIndex(u, beDiagonalUp), -4142);
    u = bs.SetLineStyle(u, beDiagonalDown, -4142);
    EXPECT_EQ(u, e) << "both flags clear: the diagonal is gone";
    EXPECT_EQ(bs.GetColorIndex(u, beDiagonalDown), 0);

    struct Code {
        int code, style, weight;
    };
    for (Code k : {Code{0, -4142, 2}, Code{6, -4119, 4}, Code{7, 1, 1}, Code{8, -4115, -4138}, Code{11, 5, 2},
                   Code{13, 13, -4138}, Code{14, -4142, 2}}) {
        EXPECT_EQ(LineStyleOfCode(k.code), k.style) << k.code;
        EXPECT_EQ(WeightOfCode(k.code), k.weight) << k.code;
        // Codes 0 and 14 both read as style -4142 at weight 2, so the reverse mappings can return
        // only one of them; only codes 1 to 13 are checked both ways.
        if (k.code > 0 && k.code < 14) {
            EXPECT_EQ(CodeForLineStyle(k.style, k.weight), k.code) << k.code;
            EXPECT_EQ(CodeForWeight(k.weight, k.style), k.code) << k.code;
        }
    }
}

TEST(Styles, FontSettersAndColourIndexes) {
    TXLSColorManager cm;
    TXLSStyleFonts f(cm);
    f.InitFixed();
    int sup = f.SetSuperscript(0, true);
    // Setting subscript clears superscript: the two exclude each other.
    int sub = f.SetSubscript(sup, true);
    EXPECT_TRUE(f.GetSubscript(sub));
    EXPECT_FALSE(f.GetSuperscript(sub));
    EXPECT_EQ(f.SetSize(0, 10), 0);
    // 10.525 * 20 = 210.5, which rounds to 210; 10.125 * 20 = 202.5 also rounds to the even
    // neighbour, 202.
    EXPECT_EQ(f.GetFont(f.SetSize(0, 10.525)).Height, 210);
    EXPECT_EQ(f.GetFont(f.SetSize(0, 10.125)).Height, 202) << "202.5 rounds to even";
    EXPECT_EQ(f.GetFont(f.SetSize(0, 1e9)).Height, 65535) << "clamped, not wrapped";
    EXPECT_EQ(f.GetColorIndex(0), -4105);
    EXPECT_EQ(f.SetColorIndex(0, 99), 0) << "ignored";
    const int red = f.SetColorIndex(0, 3);
    // Colour index 3 is stored as value 10, and the getter maps it back to 3.
    EXPECT_EQ(f.GetFont(red).Color.Value, 10u);
    EXPECT_EQ(f.GetColorIndex(red), 3);
    EXPECT_EQ(f.GetColorIndex(f.SetColorIndex(red, -4142)), -4142);
    // Setting the automatic index on the red font gives back font 0.
    EXPECT_EQ(f.SetColorIndex(red, -4105), 0);
}

TEST(Styles, FullStateCopiesAFormatIntoAnotherWorkbook) {
    Book src;
    int x = src.xfs.SetFontBold(0, true);
    x = src.xfs.SetFillColorIndex(x, 12);
    x = src.xfs.SetBorderLineStyle(x, 1 | 2 | 4 | 8, 1);
    x = src.xfs.SetNumFormat(x, "0.000");
    x = src.xfs.SetHorizontalAlignment(x, 2);
    src.cells[1] = x;

    Book dst;
    // GetFullState carries the whole format as values, so it can be added to a list with its own
    // colour manager; each getter below checks one of the source's changes.
    const int y = dst.xfs.AddFullState(src.xfs.GetFullState(x));
    dst.cells[1] = y;
    EXPECT_TRUE(dst.xfs.GetFontBold(y));
    EXPECT_EQ(dst.xfs.GetFillColorIndex(y), 5);
    EXPECT_EQ(dst.xfs.GetBorderLineStyleCode(y, 8), 1);
    EXPECT_EQ(dst.xfs.GetNumFormat(y), "0.000");
    EXPECT_EQ(dst.xfs.GetHorizontalAlignment(y), 2);
    EXPECT_TRUE(dst.xfs.GetLocked(y));
    dst.Audit();

    // The default format comes back as the default values: no own font, fill or border.
    const int z = dst.xfs.AddFullState(src.xfs.GetFullState(0));
    dst.cells[2] = z;
    const TXLSStyleXF& zx = dst.xfs.GetXF(z);
    EXPECT_EQ(zx.Apply & (TXLSStyleXF::apFont | TXLSStyleXF::apFill | TXLSStyleXF::apBorder), 0);
    EXPECT_EQ(dst.xfs.GetFontIndex(z), 0);
    dst.Audit();

    // RedirectRef: the cell holding y now holds a copy of XF x of this list.
    const int r = dst.xfs.RedirectRef(z, y);
    dst.cells[1] = r;
    dst.cells.erase(2);
    // Audit then expects z held once and y not at all, so the cell-2 entry is erased without a
    // release.
    EXPECT_EQ(r, z);
    dst.Audit();
}

TEST(Styles, CountsStayEqualToHoldersThroughAMixOfChanges) {
    Book b;
    for (int round = 0; round < 3; ++round) {
        for (int cell = 0; cell < 12; ++cell) {
            // (cell + round) % 6 rotates which change each cell gets, so every cell meets every
            // kind of change over the rounds.
            switch ((cell + round) % 6) {
            case 0: b.Set(cell, [&](int x) { return b.xfs.SetFontBold(x, !b.xfs.GetFontBold(x)); }); break;
            case 1: b.Set(cell, [&](int x) { return b.xfs.SetFillColorIndex(x, 8 + cell); }); break;
            case 2: b.Set(cell, [&](int x) { return b.xfs.SetBorderColorIndex(x, 2 | 16, cell % 4); }); break;
            case 3: b.Set(cell, [&](int x) { return b.xfs.SetFontIndex(x, 0); }); break;
            case 4: b.Set(cell, [&](int x) { return b.xfs.SetWrapText(x, true); }); break;
            default: b.Set(cell, [&](int x) { return b.xfs.SetNumFormat(x, cell % 2 ? "0.0" : "0.00"); }); break;
            }
            b.Audit();
        }
        // Each round clears a different third of the cells (round, round+3, ...); the next round's
        // Set starts them again from XF 0.
        for (int cell = round; cell < 12; cell += 3) b.ClearCell(cell);
        b.Audit();
    }
    // Compaction must leave the counts untouched, so Audit still holds afterwards.
    b.xfs.PrepareReferredLists(0x600);
    b.Audit();
}

} // namespace styles_test
