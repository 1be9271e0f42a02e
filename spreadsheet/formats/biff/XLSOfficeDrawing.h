// Office Drawing records (the drawing layer of BIFF8 files): the record classes, picture-store
// entries, and a shape's SpContainer built from the model's plain shape values.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "spreadsheet/model/XLSDrawing.h"

class TXLSBlob;
class TXLSColorManager;

namespace qm::xls {

// Office Drawing record types, named as the format's documentation names them.
inline constexpr uint16_t msofbtDggContainer = 0xF000;
inline constexpr uint16_t msofbtBstoreContainer = 0xF001;
inline constexpr uint16_t msofbtDgContainer = 0xF002;
inline constexpr uint16_t msofbtSpgrContainer = 0xF003;
inline constexpr uint16_t msofbtSpContainer = 0xF004;
inline constexpr uint16_t msofbtDgg = 0xF006;
inline constexpr uint16_t msofbtBSE = 0xF007;
inline constexpr uint16_t msofbtDg = 0xF008;
inline constexpr uint16_t msofbtSpgr = 0xF009;
inline constexpr uint16_t msofbtSp = 0xF00A;
inline constexpr uint16_t msofbtOPT = 0xF00B;
inline constexpr uint16_t msofbtClientTextbox = 0xF00D;
inline constexpr uint16_t msofbtChildAnchor = 0xF00F;
inline constexpr uint16_t msofbtClientAnchor = 0xF010;
inline constexpr uint16_t msofbtClientData = 0xF011;
inline constexpr uint16_t msofbtBlipFirst = 0xF018; // a picture's record: this plus its kind
inline constexpr uint16_t msofbtBlipLast = 0xF117;
inline constexpr uint16_t msofbtSplitMenuColors = 0xF11E;
inline constexpr uint16_t msofbtTertiaryOPT = 0xF122;

// Record header: version (bits 0-3), instance (bits 4-15), type, body length.
struct TMSOHeader {
    uint16_t Version = 0;
    uint16_t Instance = 0;
    uint16_t Type = 0;
    uint32_t Length = 0;
    bool IsContainer() const { return Version == 0xF; }
    // False when fewer than 8 bytes are there.
    static bool Read(const uint8_t* data, size_t size, TMSOHeader& h);
    void Write(TXLSBlob& out) const;
    void Write(std::vector<uint8_t>& out) const;
};

class TMsoFbt {
public:
    TMsoFbt() = default;
    explicit TMsoFbt(const TMSOHeader& h) : Header(h) {}
    virtual ~TMsoFbt() = default;
    // Bytes including the 8-byte header; 0 = nothing to write.
    virtual uint32_t Size() const = 0;
    virtual void Write(TXLSBlob& out) const = 0;
    std::unique_ptr<TXLSBlob> Build() const;
    // 1, or -1 when the body does not fit the record.
    virtual int Read(const TMSOHeader& h, const uint8_t* body, uint32_t length);
    TMSOHeader Header;
};

// Any record, kept as read and written back unchanged.
class TMsoFbtUnknown : public TMsoFbt {
public:
    TMsoFbtUnknown() = default;
    TMsoFbtUnknown(const TMSOHeader& h, std::vector<uint8_t> body) : TMsoFbt(h), Body(std::move(body)) {
        HasHeader = true;
        Header.Length = static_cast<uint32_t>(Body.size());
    }
    uint32_t Size() const override { return HasHeader ? 8 + static_cast<uint32_t>(Body.size()) : 0; }
    void Write(TXLSBlob& out) const override;
    int Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) override;
    std::vector<uint8_t> Body;
    bool HasHeader = false;
};

struct TMsoFbtOptItem {
    uint16_t IdWord = 0; // property number (bits 0-13), blip id 0x4000, complex 0x8000
    uint32_t Value = 0;
    std::vector<uint8_t> Extra; // complex data
    uint16_t Number() const { return IdWord & 0x3FFF; }
    bool Complex() const { return (IdWord & 0x8000) != 0; }
};

// Property table (msofbtOPT, or the tertiary one msofbtTertiaryOPT), sorted by property number.
class TMsoFbtOpt : public TMsoFbt {
public:
    explicit TMsoFbtOpt(uint16_t type = msofbtOPT) { Header.Type = type; }
    uint32_t Size() const override;
    void Write(TXLSBlob& out) const override;
    int Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) override;
    // The table from a whole record (header and body); -1 when damaged.
    int ReadRecord(const std::vector<uint8_t>& record);
    std::vector<uint8_t> Bytes() const;
    void Set(uint16_t idWord, uint32_t value);
    bool Get(uint16_t number, uint32_t& value) const;
    void Remove(uint16_t number) { Items.erase(number); }
    size_t Count() const { return Items.size(); }
    std::map<uint16_t, TMsoFbtOptItem> Items;
};

// The drawing group's shape-id bookkeeping (msofbtDgg) over the model's ids.
class TMsoFbtDGG : public TMsoFbt, public XLSShapeIds {
public:
    TMsoFbtDGG() { Header.Type = msofbtDgg; }
    explicit TMsoFbtDGG(const XLSShapeIds& ids) : XLSShapeIds(ids) { Header.Type = msofbtDgg; }
    uint32_t Size() const override;
    void Write(TXLSBlob& out) const override;
    int Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) override;
};

// A shape's anchor as an .xls holds it (XLSClientAnchor.h converts it to the model's): cells of the
// .xls grid, offsets in 1/1024 of the column and 1/256 of the row, and the placement flags (bit 0:
// doesn't move with the cells, bit 1: doesn't size with them).
class TMsoFbtClientAnchor : public TMsoFbt {
public:
    TMsoFbtClientAnchor() { Header.Type = msofbtClientAnchor; }
    uint32_t Size() const override { return 26; }
    void Write(TXLSBlob& out) const override;
    int Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) override;
    uint16_t Flags = 0, Col1 = 0, Dx1 = 0, Row1 = 0, Dy1 = 0, Col2 = 0, Dx2 = 0, Row2 = 0, Dy2 = 0;
};

class TMsoFbtSp : public TMsoFbt {
public:
    TMsoFbtSp() {
        Header.Type = msofbtSp;
        Header.Version = 2;
    }
    uint32_t Size() const override { return 16; }
    void Write(TXLSBlob& out) const override;
    int Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) override;
    uint16_t ShapeType() const { return Header.Instance; }
    uint32_t ShapeId = 0;
    uint32_t Flags = 0;
};

// MD4 digest (RFC 1320): the id of a picture.
class TMD4Hash {
public:
    TMD4Hash() { Init(); }
    void Init();
    void Update(const uint8_t* data, size_t size);
    std::array<uint8_t, 16> Final();
    static std::array<uint8_t, 16> Of(const std::vector<uint8_t>& data);

private:
    void Block(const uint8_t* p);
    uint32_t S[4];
    uint64_t Count = 0;
    uint8_t Buffer[64];
};

// ---- pictures ----

// The BLIP type number of a picture kind (0 for none), and the kind of a number (none for a
// number the store has no kind for).
uint8_t BlipTypeOf(XLSPictureKind kind);
XLSPictureKind PictureKindOf(uint8_t blipType);
// The BLIP instance of a picture kind (0 for none).
uint16_t BlipSignature(XLSPictureKind kind);
// The bytes a picture's BLIP carries: a metafile goes out deflated (readers take a metafile BLIP as
// compressed), under the digest of its bytes.
struct XLSBlipBytes {
    explicit XLSBlipBytes(const TMSOPicture& p);
    const TMSOPicture& Picture;
    std::array<uint8_t, 16> Id;
    std::vector<uint8_t> Deflated;
    bool UseDeflated = false;
    const std::vector<uint8_t>& Data() const { return UseDeflated ? Deflated : Picture.Data; }
};
// Size of its BSE record with the header, and the record.
uint32_t BseSize(const XLSBlipBytes& b);
void WriteBse(const XLSBlipBytes& b, TXLSBlob& out);

// ---- the drawing group's records ----

TMsoFbtOpt GroupProperties(const TMSODrawingGroup& group);
// The split-menu colours record every drawing group carries.
TMsoFbtUnknown SplitMenuColours();

// ---- shapes ----

// The shape's property table: the kept one with the model's changes (visibility, picture), or
// the defaults of a shape made here; HasProperties false when the shape writes none.
TMsoFbtOpt ShapeProperties(const TMsoShapeContainer& s, bool& hasProperties);
// A drawn shape's fill and line from its property table (colours through the workbook's palette).
void ReadShapeLook(const std::vector<uint8_t>& properties, const TXLSColorManager& colors, XLSShapeLook& look);
void ReadShapeLook(const TMsoFbtOpt& properties, const TXLSColorManager& colors, XLSShapeLook& look);
// A drawn shape's fill and line into its properties.
void SetShapeLook(const XLSShapeLook& look, TMsoFbtOpt& properties);
// A property colour as 0xRRGGBB; false for a system colour or one made from another.
bool OptColorRGB(uint32_t value, const TXLSColorManager& colors, uint32_t& rgb);
// Bytes of the shape's own drawing records: the SpContainer, plus 8 for a note's or drawn shape's
// ClientTextbox.
uint32_t ShapeDrawingSize(const TMsoShapeContainer& s);
// The SpContainer (Sp, OPT, tertiary OPT, anchor, empty ClientData); its length covers what a kind
// writes after it (a ClientTextbox).
void WriteSpContainer(const TMsoShapeContainer& s, TXLSBlob& out);

} // namespace qm::xls
