// The XF record read into its struct from bodies made by hand: each field's bits set alone, at the
// place the file format gives them in BIFF8 and in BIFF5, give that field and no other; the struct
// gives the same body back; a body too short gives nothing.
#include "spreadsheet/formats/biff/XLSStyleRecordStructs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace style_record_structs_test {

using qm::xls::stylerec::XfRecord;

// Every field, in one order.
std::vector<int> Fields(const XfRecord& x) {
    // The order must match the Field enum below, since Check indexes this vector with a Field
    // value; a new field goes in at the same place in both.
    return {x.Font,           x.Format,         x.Locked,       x.Hidden,     x.Style,        x.Prefix123,
            x.Parent,         x.HAlign,         x.Wrap,         x.VAlign,     x.JustifyLast,  x.Rotation,
            x.Indent,         x.Shrink,         x.ReadingOrder, x.Used,       x.Left.Style,   x.Left.Color,
            x.Right.Style,    x.Right.Color,    x.Top.Style,    x.Top.Color,  x.Bottom.Style, x.Bottom.Color,
            x.Diagonal.Style, x.Diagonal.Color, x.DiagonalDown, x.DiagonalUp, x.HasXFExt,     x.SxButton,
            x.Pattern,        x.Fore,           x.Back};
}
// Each enumerator is its field's position in the vector Fields returns: kFont is 0 and kBack is
// 32, 33 entries in all.
enum Field {
    kFont,
    kFormat,
    kLocked,
    kHidden,
    kStyle,
    kPrefix,
    kParent,
    kHAlign,
    kWrap,
    kVAlign,
    kJustifyLast,
    kRotation,
    kIndent,
    kShrink,
    kReadingOrder,
    kUsed,
    kLeftStyle,
    kLeftColor,
    kRightStyle,
    kRightColor,
    kTopStyle,
    kTopColor,
    kBottomStyle,
    kBottomColor,
    kDiagStyle,
    kDiagColor,
    kDiagDown,
    kDiagUp,
    kXFExt,
    kSxButton,
    kPattern,
    kFore,
    kBack
};

// One case: a bit pattern written alone into an otherwise zero body, and the single field it must
// decode to.
struct Row {
    size_t At;     // the byte of the body the bits start in
    uint32_t Bits; // little-endian from there
    Field Which;
    // The field read with all its bits set, i.e. Bits shifted down to the field's low bit: 0x70 in
    // byte 6 gives VAlign 7.
    int Value;
};

// Each row yields a decode, a check that only one field is nonzero, and a re-encode that must
// match the body byte for byte. A body one byte short must be refused.
void Check(const std::vector<Row>& rows, size_t size, bool biff5) {
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "field " << r.Which << " at " << r.At << " bits " << std::hex << r.Bits);
        std::vector<uint8_t> body(size, 0);
        // The bound keeps a row near the end inside the body: at byte 18 of a 20-byte body only
        // two bytes of Bits are written.
        for (size_t i = 0; i < 4 && r.At + i < size; ++i) body[r.At + i] = static_cast<uint8_t>(r.Bits >> (8 * i));
        const auto x = XfRecord::Of(body.data(), body.size(), biff5);
        ASSERT_TRUE(x);
        // Sized from a default record so it follows Fields; every other field must be zero because
        // the body is zero apart from the row's bits.
        std::vector<int> want(Fields(XfRecord{}).size(), 0);
        want[r.Which] = r.Value;
        EXPECT_EQ(Fields(*x), want);
        std::vector<uint8_t> again;
        x->Put(again, biff5);
        EXPECT_EQ(again, body);
    }
    const std::vector<uint8_t> shortBody(size - 1, 0);
    EXPECT_FALSE(XfRecord::Of(shortBody.data(), shortBody.size(), biff5));
}

// The head both versions share: ifnt, ifmt, the protection word, the alignment byte.
const std::vector<Row> kHead = {
    {0, 0x1234, kFont, 0x1234}, {2, 0x00A4, kFormat, 0xA4}, {4, 0x0001, kLocked, 1},     {4, 0x0002, kHidden, 1},
    {4, 0x0004, kStyle, 1},     {4, 0x0008, kPrefix, 1},    {4, 0xFFF0, kParent, 0xFFF}, {4, 0x0010, kParent, 1},
    {6, 0x07, kHAlign, 7},      {6, 0x08, kWrap, 1},        {6, 0x70, kVAlign, 7},       {6, 0x80, kJustifyLast, 1},
};

TEST(StyleRecordStructs, Biff8XfFieldsSitWhereTheFormatPutsThem) {
    std::vector<Row> rows = kHead;
    // Byte 9 bits 2-7 hold the used flags: 0x04 alone reads 1 and 0xFC reads 0x3F. Borders and
    // colours are packed into 32-bit words at bytes 10 and 14.
    const std::vector<Row> biff8 = {
        {7, 0xFF, kRotation, 255},
        {8, 0x0F, kIndent, 15},
        {8, 0x10, kShrink, 1},
        {8, 0xC0, kReadingOrder, 3},
        {9, 0x04, kUsed, 1},
        {9, 0xFC, kUsed, 0x3F},
        {10, 0x0000000F, kLeftStyle, 15},
        {10, 0x000000F0, kRightStyle, 15},
        {10, 0x00000F00, kTopStyle, 15},
        {10, 0x0000F000, kBottomStyle, 15},
        {10, 0x007F0000, kLeftColor, 127},
        {10, 0x3F800000, kRightColor, 127},
        {10, 0x40000000, kDiagDown, 1},
        {10, 0x80000000, kDiagUp, 1},
        {14, 0x0000007F, kTopColor, 127},
        {14, 0x00003F80, kBottomColor, 127},
        {14, 0x001FC000, kDiagColor, 127},
        {14, 0x01E00000, kDiagStyle, 15},
        {14, 0x02000000, kXFExt, 1},
        {14, 0xFC000000, kPattern, 63},
        {18, 0x007F, kFore, 127},
        {18, 0x3F80, kBack, 127},
        {18, 0x4000, kSxButton, 1},
    };
    rows.insert(rows.end(), biff8.begin(), biff8.end());
    // 20 is the BIFF8 body length; false selects that layout.
    Check(rows, 20, false);
}

TEST(StyleRecordStructs, Biff5XfFieldsSitWhereTheFormatPutsThem) {
    std::vector<Row> rows = kHead;
    // In BIFF5 byte 7 holds rotation in two bits with the used flags above, and fill comes before
    // the borders. No row sets indent, shrink, diagonals or the extension flags, so Check requires
    // them to read as zero.
    const std::vector<Row> biff5 = {
        {7, 0x03, kRotation, 3},
        {7, 0xFC, kUsed, 0x3F},
        {8, 0x0000007F, kFore, 127},
        {8, 0x00003F80, kBack, 127},
        {8, 0x003F0000, kPattern, 63},
        {8, 0x01C00000, kBottomStyle, 7},
        {8, 0xFE000000, kBottomColor, 127},
        {12, 0x00000007, kTopStyle, 7},
        {12, 0x00000038, kLeftStyle, 7},
        {12, 0x000001C0, kRightStyle, 7},
        {12, 0x0000FE00, kTopColor, 127},
        {12, 0x007F0000, kLeftColor, 127},
        {12, 0x3F800000, kRightColor, 127},
    };
    rows.insert(rows.end(), biff5.begin(), biff5.end());
    // 16 is the BIFF5 body length; true selects that layout.
    Check(rows, 16, true);
}

} // namespace style_record_structs_test
