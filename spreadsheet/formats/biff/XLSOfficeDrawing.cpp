/*
 * Reads and writes Office drawing records for .xls: the eight-byte record header, property tables,
 * the drawing-group and client-anchor records, shape records, picture store entries and a shape's
 * whole container. A shape's properties come from what its file kept when they parse, else from
 * defaults by kind. They are then brought in line with the shape's hidden state and picture index.
 * ShapeDrawingSize and WriteSpContainer derive them the same way, so the length written in the
 * container header matches the bytes that follow. Pictures are identified by an MD4 digest of
 * their data, computed here.
 */
#include "spreadsheet/formats/biff/XLSOfficeDrawing.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"

#include "spreadsheet/formats/biff/XLSClientAnchor.h"
#include "spreadsheet/formats/biff/XLSDrawingIds.h"
#include "spreadsheet/formats/biff/XLSShapeTypes.h"

#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSColors.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace qm::xls {

namespace {
// Little-endian readers; the caller must have checked that the bytes exist.
uint16_t OfficeDrawingWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t OfficeDrawingDWord(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void PutHeader(TXLSBlob& out, uint16_t version, uint16_t instance, uint16_t type, uint32_t length) {
    TMSOHeader h;
    h.Version = version;
    h.Instance = instance;
    h.Type = type;
    h.Length = length;
    h.Write(out);
}
} // namespace

// ---- header and records ----

bool TMSOHeader::Read(const uint8_t* data, size_t size, TMSOHeader& h) {
    // The first word holds the version in its low four bits and the instance in the upper twelve;
    // then come the type word and the body length. For example, the bytes 33 00 give version 3 and
    // instance 3.
    if (size < 8) return false;
    const uint16_t w = OfficeDrawingWord(data);
    h.Version = w & kRecordVersionMask;
    h.Instance = w >> 4;
    h.Type = OfficeDrawingWord(data + 2);
    h.Length = OfficeDrawingDWord(data + 4);
    return true;
}

void TMSOHeader::Write(TXLSBlob& out) const {
    // The instance is shifted into the upper twelve bits; any bits beyond those are lost in the
    // 16-bit cast.
    out.AddWord(static_cast<uint16_t>((Version & 0xF) | (Instance << 4)));
    out.AddWord(Type);
    out.AddDWord(Length);
}

void TMSOHeader::Write(std::vector<uint8_t>& out) const {
    // Little-endian as the blob writes it, without a blob of its own for eight bytes.
    const uint16_t w = static_cast<uint16_t>((Version & kRecordVersionMask) | (Instance << 4));
    const uint8_t bytes[8] = {static_cast<uint8_t>(w),
                              static_cast<uint8_t>(w >> 8),
                              static_cast<uint8_t>(Type),
                              static_cast<uint8_t>(Type >> 8),
                              static_cast<uint8_t>(Length),
                              static_cast<uint8_t>(Length >> 8),
                              static_cast<uint8_t>(Length >> 16),
                              static_cast<uint8_t>(Length >> 24)};
    out.insert(out.end(), std::begin(bytes), std::end(bytes));
}

std::unique_ptr<TXLSBlob> TMsoFbt::Build() const {
    const uint32_t n = Size();
    // A record with nothing to write gives no blob at all, as a drawing group without clusters
    // does.
    if (n == 0) return nullptr;
    auto b = std::make_unique<TXLSBlob>(n);
    Write(*b);
    return b;
}

// A record type without a reader of its own fails to read.
int TMsoFbt::Read(const TMSOHeader&, const uint8_t*, uint32_t) { return -1; }

void TMsoFbtUnknown::Write(TXLSBlob& out) const {
    // An unknown record that never read a header writes nothing; one that did writes its body,
    // with the length recomputed from it.
    if (!HasHeader) return;
    TMSOHeader h = Header;
    h.Length = static_cast<uint32_t>(Body.size());
    h.Write(out);
    if (!Body.empty()) out.CopyBytesAt(Body.data(), 0, static_cast<uint32_t>(Body.size()), out.GetDataLength());
}

int TMsoFbtUnknown::Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) {
    Header = h;
    HasHeader = true;
    Body.assign(body, body + length);
    return 1;
}

uint32_t TMsoFbtOpt::Size() const {
    // Eight header bytes, six per property (id word and value), plus the data of each complex
    // property with a non-zero value. Two simple properties and one complex property with 10 bytes
    // of data come to 8 + 18 + 10 = 36.
    uint32_t n = 8;
    for (const auto& [k, it] : Items) {
        n += 6;
        if (it.Complex() && it.Value > 0) n += static_cast<uint32_t>(it.Extra.size());
    }
    return n;
}

void TMsoFbtOpt::Write(TXLSBlob& out) const {
    // Version 3 with the property count as instance; a table made without a header type is written
    // as a plain OPT.
    PutHeader(out, 3, static_cast<uint16_t>(Items.size()), Header.Type ? Header.Type : msofbtOPT, Size() - 8);
    for (const auto& [k, it] : Items) {
        out.AddWord(it.IdWord);
        // A complex value is the length of its data.
        out.AddDWord(it.Complex() ? static_cast<uint32_t>(it.Extra.size()) : it.Value);
    }
    // All id words and values come first, then the complex data in the same order, which is what
    // Read expects.
    for (const auto& [k, it] : Items)
        if (it.Complex() && it.Value > 0 && !it.Extra.empty())
            out.CopyBytesAt(it.Extra.data(), 0, static_cast<uint32_t>(it.Extra.size()), out.GetDataLength());
}

int TMsoFbtOpt::Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) {
    Header = h;
    Items.clear();
    const uint32_t count = h.Instance;
    // Each property takes six bytes of the body, so a count the body can't hold fails before any
    // property is read.
    if (uint64_t(count) * 6 > length) return -1;
    std::vector<uint16_t> order;
    for (uint32_t i = 0; i < count; ++i) {
        TMsoFbtOptItem it;
        it.IdWord = OfficeDrawingWord(body + 6 * i);
        it.Value = OfficeDrawingDWord(body + 6 * i + 2);
        // order keeps the file's sequence, because complex data follows in that sequence and not
        // in the map's. A repeated number overwrites the earlier property, and its second turn in
        // order is skipped once Extra is filled.
        order.push_back(it.Number());
        Items[it.Number()] = std::move(it);
    }
    uint32_t pos = count * 6;
    for (uint16_t n : order) {
        TMsoFbtOptItem& it = Items[n];
        if (!it.Complex() || it.Value == 0 || !it.Extra.empty()) continue;
        // pos never passes length: it starts at count*6, which is at most length, and grows only
        // by values checked against what remains.
        if (it.Value > length - pos) return -1;
        it.Extra.assign(body + pos, body + pos + it.Value);
        pos += it.Value;
    }
    return 1;
}

void TMsoFbtOpt::Set(uint16_t idWord, uint32_t value) {
    // Keyed by the property number alone, so setting a number again replaces its flags and value
    // and drops any complex data.
    TMsoFbtOptItem& it = Items[idWord & kOptIdMask];
    it.IdWord = idWord;
    it.Value = value;
    it.Extra.clear();
}

bool TMsoFbtOpt::Get(uint16_t number, uint32_t& value) const {
    auto it = Items.find(number);
    if (it == Items.end()) return false;
    value = it->second.Value;
    return true;
}

// Without clusters no record is written; otherwise the size is 8 header bytes, 16 fixed bytes and
// 8 per cluster.
uint32_t TMsoFbtDGG::Size() const { return Clusters.empty() ? 0 : 24 + 8 * static_cast<uint32_t>(Clusters.size()); }

void TMsoFbtDGG::Write(TXLSBlob& out) const {
    if (Clusters.empty()) return;
    PutHeader(out, 0, 0, msofbtDgg, Size() - 8);
    out.AddDWord(MaxShapeId + 1);
    out.AddDWord(static_cast<uint32_t>(Clusters.size()) + 1);
    out.AddDWord(ShapesSaved);
    out.AddDWord(DrawingsSaved);
    for (const XLSShapeIdCluster& c : Clusters) {
        out.AddDWord(c.DrawingId);
        out.AddDWord(c.Used);
    }
}

int TMsoFbtDGG::Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) {
    Header = h;
    // The 16 fixed bytes come first. Clusters are read from the whole 8-byte entries after them; a
    // trailing partial entry is ignored.
    if (length < 16) return -1;
    MaxShapeId = OfficeDrawingDWord(body);
    ShapesSaved = OfficeDrawingDWord(body + 8);
    DrawingsSaved = OfficeDrawingDWord(body + 12);
    Clusters.clear();
    // LastDrawingId ends as the highest drawing id that any cluster names.
    LastDrawingId = 0;
    for (uint32_t p = 16; p + 8 <= length; p += 8) {
        Clusters.push_back({OfficeDrawingDWord(body + p), OfficeDrawingDWord(body + p + 4)});
        LastDrawingId = std::max(LastDrawingId, Clusters.back().DrawingId);
    }
    return 1;
}

void TMsoFbtClientAnchor::Write(TXLSBlob& out) const {
    // Nine words make 18 bytes of body, 26 with the header, which is what ShapeDrawingSize counts.
    PutHeader(out, 0, 0, msofbtClientAnchor, 18);
    for (uint16_t v : {Flags, Col1, Dx1, Row1, Dy1, Col2, Dx2, Row2, Dy2}) out.AddWord(v);
}

int TMsoFbtClientAnchor::Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) {
    Header = h;
    // Any other length is refused, so an anchor that reads has all nine words.
    if (length != 18) return -1;
    uint16_t* f[] = {&Flags, &Col1, &Dx1, &Row1, &Dy1, &Col2, &Dx2, &Row2, &Dy2};
    for (int i = 0; i < 9; ++i) *f[i] = OfficeDrawingWord(body + 2 * i);
    return 1;
}

void TMsoFbtSp::Write(TXLSBlob& out) const {
    // Version 2, with the shape type carried as the instance (WriteSpContainer sets it from
    // XlsNumbersOf).
    PutHeader(out, 2, Header.Instance, msofbtSp, 8);
    out.AddDWord(ShapeId);
    out.AddDWord(Flags);
}

int TMsoFbtSp::Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) {
    Header = h;
    // A longer body is accepted; only its first eight bytes are read.
    if (length < 8) return -1;
    ShapeId = OfficeDrawingDWord(body);
    Flags = OfficeDrawingDWord(body + 4);
    return 1;
}

// ---- MD4 ----

namespace {
// Callers rotate only by 3 to 19, so the right shift by 32 - s always stays below 32.
uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }
} // namespace

void TMD4Hash::Init() {
    // MD4's starting state; Count is the number of bytes seen so far.
    S[0] = 0x67452301;
    S[1] = 0xEFCDAB89;
    S[2] = 0x98BADCFE;
    S[3] = 0x10325476;
    Count = 0;
}

void TMD4Hash::Block(const uint8_t* p) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = OfficeDrawingDWord(p + 4 * i);
    uint32_t a = S[0], b = S[1], c = S[2], d = S[3];
    auto F = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
    auto G = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
    auto H = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
    static const int r1[4] = {3, 7, 11, 19}, r2[4] = {3, 5, 9, 13}, r3[4] = {3, 9, 11, 15};
    // Round one takes the words in order, round two by columns (k = 0, 4, 8, 12, 1, 5, …) and
    // round three in the o3 order; each step rotates the roles of the four state words.
    for (int i = 0; i < 16; ++i) {
        const uint32_t t = Rotl(a + F(b, c, d) + x[i], r1[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    for (int i = 0; i < 16; ++i) {
        const int k = (i % 4) * 4 + i / 4;
        const uint32_t t = Rotl(a + G(b, c, d) + x[k] + 0x5A827999, r2[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    static const int o3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
        const uint32_t t = Rotl(a + H(b, c, d) + x[o3[i]] + 0x6ED9EBA1, r3[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    S[0] += a, S[1] += b, S[2] += c, S[3] += d;
}

void TMD4Hash::Update(const uint8_t* data, size_t size) {
    // fill is how much of Buffer an earlier call left; each time 64 bytes are gathered, they are
    // hashed at once.
    size_t fill = Count % 64;
    Count += size;
    while (size > 0) {
        const size_t n = std::min<size_t>(64 - fill, size);
        std::memcpy(Buffer + fill, data, n);
        fill += n, data += n, size -= n;
        if (fill == 64) {
            Block(Buffer);
            fill = 0;
        }
    }
}

std::array<uint8_t, 16> TMD4Hash::Final() {
    // The bit length is taken before the padding adds to Count. Padding is 0x80, then zeros up to
    // 56 bytes into a block, then the 8-byte length: with 3 bytes hashed, 52 zeros follow and the
    // length ends the block.
    const uint64_t bits = Count * 8;
    const uint8_t pad = 0x80;
    Update(&pad, 1);
    const uint8_t zero = 0;
    while (Count % 64 != 56) Update(&zero, 1);
    uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (8 * i));
    Update(len, 8);
    std::array<uint8_t, 16> out{};
    // The digest is the four state words, each written little-endian.
    for (int i = 0; i < 16; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(S[i / 4] >> (8 * (i % 4)));
    // Resets the state so the same object can hash again.
    Init();
    return out;
}

std::array<uint8_t, 16> TMD4Hash::Of(const std::vector<uint8_t>& data) {
    TMD4Hash h;
    h.Update(data.data(), data.size());
    return h.Final();
}

int TMsoFbtOpt::ReadRecord(const std::vector<uint8_t>& record) {
    TMSOHeader h;
    // The record must be exactly one header plus the body it declares; extra or missing bytes
    // fail.
    if (!TMSOHeader::Read(record.data(), record.size(), h) || h.Length != record.size() - 8) return -1;
    return Read(h, record.data() + 8, h.Length);
}

std::vector<uint8_t> TMsoFbtOpt::Bytes() const {
    TXLSBlob b;
    Write(b);
    return std::vector<uint8_t>(b.GetBuff(), b.GetBuff() + b.GetDataLength());
}

// ---- pictures ----

namespace {
// The BLIP type number and instance of each kind, in the order of XLSPictureKind.
struct BlipCodes {
    uint8_t Type;
    uint16_t Signature;
};
constexpr BlipCodes kBlipCodes[] = {{0, 0},     {2, 0x3D4}, {3, 0x216}, {4, 0x542},
                                    {5, 0x46A}, {6, 0x6E0}, {7, 0x7A8}, {17, 0x6E4}};
// The table is indexed by XLSPictureKind, so its size has to follow the enumeration.
static_assert(std::size(kBlipCodes) == static_cast<size_t>(XLSPictureKind::TIFF) + 1);
// A metafile BLIP's compression byte: deflated, or as is.
constexpr uint8_t kBlipDeflated = 0, kBlipAsIs = 0xFE;
} // namespace

uint8_t BlipTypeOf(XLSPictureKind kind) { return kBlipCodes[static_cast<size_t>(kind)].Type; }

XLSPictureKind PictureKindOf(uint8_t blipType) {
    // The search starts at 1, so no type matches None; an unknown type reads as None.
    for (size_t k = 1; k < std::size(kBlipCodes); ++k)
        if (kBlipCodes[k].Type == blipType) return static_cast<XLSPictureKind>(k);
    return XLSPictureKind::None;
}

uint16_t BlipSignature(XLSPictureKind kind) { return kBlipCodes[static_cast<size_t>(kind)].Signature; }

// The id is the MD4 digest of the data before deflating. Only a non-empty metafile is deflated,
// and if compress2 fails, UseDeflated stays false.
XLSBlipBytes::XLSBlipBytes(const TMSOPicture& p) : Picture(p), Id(TMD4Hash::Of(p.Data)) {
    if (!p.IsMetafile() || p.Data.empty()) return;
    // compressBound leaves room for the worst case; the buffer is then cut to what compress2
    // actually wrote.
    uLongf n = compressBound(static_cast<uLong>(p.Data.size()));
    Deflated.resize(n);
    if (compress2(Deflated.data(), &n, p.Data.data(), static_cast<uLong>(p.Data.size()), Z_BEST_COMPRESSION) != Z_OK)
        return;
    Deflated.resize(n);
    UseDeflated = true;
}

uint32_t BseSize(const XLSBlipBytes& b) {
    const TMSOPicture& p = b.Picture;
    // A BSE is 8 header bytes, 36 fixed bytes and the name. A picture adds its BLIP: 8 header
    // bytes, the 16-byte id, 34 metafile bytes or a 1-byte tag, and its data. An unnamed 1000-byte
    // bitmap comes to 44 + 8 + 16 + 1 + 1000 = 1069.
    uint32_t n = 8 + 36 + static_cast<uint32_t>(p.Name.size());
    if (p.Kind != XLSPictureKind::None)
        n += 8 + 16 + (p.IsMetafile() ? 34 : 1) + static_cast<uint32_t>(b.Data().size());
    return n;
}

void WriteBse(const XLSBlipBytes& b, TXLSBlob& out) {
    const TMSOPicture& p = b.Picture;
    const std::vector<uint8_t>& data = b.Data();
    const uint32_t size = BseSize(b);
    // The BLIP's full size, header included, is whatever follows the BSE's own 44 bytes and name.
    const uint32_t blipSize = p.Kind != XLSPictureKind::None ? size - 44 - static_cast<uint32_t>(p.Name.size()) : 0;
    const std::array<uint8_t, 16>& id = b.Id;
    const uint8_t type = BlipTypeOf(p.Kind);
    PutHeader(out, 2, type, msofbtBSE, size - 8);
    out.AddByte(type);
    // An EMF names PICT's BLIP type in the second type byte.
    out.AddByte(p.Kind == XLSPictureKind::EMF ? BlipTypeOf(XLSPictureKind::PICT) : type);
    for (uint8_t v : id) out.AddByte(v);
    out.AddWord(kBseTag);
    out.AddDWord(blipSize);
    out.AddDWord(p.RefCount);
    out.AddDWord(0);
    out.AddByte(0);
    out.AddByte(static_cast<uint8_t>(p.Name.size()));
    out.AddByte(0);
    out.AddByte(0);
    if (!p.Name.empty()) out.CopyBytesAt(p.Name.data(), 0, static_cast<uint32_t>(p.Name.size()), out.GetDataLength());
    if (p.Kind == XLSPictureKind::None) return;
    // The BLIP's record type is msofbtBlipFirst plus its type number, and its instance is the
    // kind's signature.
    PutHeader(out, 0, BlipSignature(p.Kind), static_cast<uint16_t>(msofbtBlipFirst + type), blipSize - 8);
    for (uint8_t v : id) out.AddByte(v);
    if (p.IsMetafile()) {
        const XLSMetafileFrame& f = p.Frame;
        // The uncompressed size comes first; the stored size, deflated or not, follows the frame.
        out.AddDWord(static_cast<uint32_t>(p.Data.size()));
        for (int32_t v : {f.Left, f.Top, f.Right, f.Bottom}) out.AddDWord(static_cast<uint32_t>(v));
        out.AddDWord(f.WidthEmu);
        out.AddDWord(f.HeightEmu);
        out.AddDWord(static_cast<uint32_t>(data.size()));
        out.AddByte(b.UseDeflated ? kBlipDeflated : kBlipAsIs);
        out.AddByte(kBlipAsIs);
    } else {
        // A picture that isn't a metafile has a single tag byte before its data.
        out.AddByte(0xFF);
    }
    if (!data.empty()) out.CopyBytesAt(data.data(), 0, static_cast<uint32_t>(data.size()), out.GetDataLength());
}

// ---- the drawing group ----

TMsoFbtOpt GroupProperties(const TMSODrawingGroup& group) {
    TMsoFbtOpt o;
    // Kept properties are used only when they parse. A failed read may already have filled o, so
    // it starts over.
    if (!group.KeptProperties.empty() && o.ReadRecord(group.KeptProperties) > 0) return o;
    o = TMsoFbtOpt();
    // Default text and line properties of the group, as spreadsheet files carry them.
    o.Set(opTextBooleans, kTextFitsShape);
    o.Set(opFillColor, kWindowColor);
    o.Set(opLineColor, kWindowTextColor);
    return o;
}

TMsoFbtUnknown SplitMenuColours() {
    TMSOHeader h;
    h.Version = 0;
    h.Instance = 4;
    h.Type = msofbtSplitMenuColors;
    std::vector<uint8_t> body;
    // Four values, each written as four little-endian bytes; the instance of 4 counts them.
    for (uint32_t v : {0x0800000Du, 0x0800000Cu, 0x08000017u, 0x100000F7u})
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return TMsoFbtUnknown(h, std::move(body));
}

// ---- shapes ----

namespace {

bool OptHidden(const TMsoFbtOpt& o) {
    uint32_t v = 0;
    return o.Get(opGroupBooleans, v) && (v & kHiddenBit);
}

// Colours of the properties: 0x00BBGGRR, or a palette index (64 window text, 65 window) with
// the scheme-index bit.
constexpr uint32_t kSchemeIndex = 0x08000000;

// Swaps the low and third bytes, so 0x123456 becomes 0x563412 and the same call converts in either
// direction.
uint32_t OptColor(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

} // namespace

void SetShapeLook(const XLSShapeLook& look, TMsoFbtOpt& p) {
    if (look.Fill) p.Set(opFillColor, OptColor(*look.Fill));
    if (look.NoFill) p.Set(opFillBooleans, kNotFilled);
    if (look.Line) p.Set(opLineColor, OptColor(*look.Line));
    if (look.LineWidth) p.Set(opLineWidth, *look.LineWidth);
    // Only what the look sets is written; a solid dash is left out.
    if (look.Dash != XLSLineDash::Solid) p.Set(opLineDashing, XlsLineDashing(look.Dash));
    if (look.NoLine) p.Set(opLineBooleans, kNoLine);
}

namespace {

// Properties of a shape made here, by kind.
void Defaults(const TMsoShapeContainer& s, TMsoFbtOpt& p) {
    // A shape written from its kept records gets no properties built for it.
    if (s.HeldAsRecords()) return;
    switch (s.GetKind()) {
    case XLSShapeKind::Note:
        p.Set(opTextId, kNoteTextId);
        p.Set(opTextDirection, 2);
        p.Set(opTextBooleans, kTextFitsShape);
        p.Set(opFillColor, kInfoBackColor);
        p.Set(opFillBackColor, kInfoBackColor);
        p.Set(opFillBooleans, kFilled);
        p.Set(opShadowColor, 0);
        p.Set(opShadowBooleans, kShadowed);
        p.Set(opGroupBooleans, kHidden);
        // A note's own fill replaces the default info colour in both the fill and fill-back
        // colours.
        if (const std::optional<uint32_t> fill = s.Shape.Look.Fill) {
            p.Set(opFillColor, OptColor(*fill));
            p.Set(opFillBackColor, OptColor(*fill));
        }
        break;
    case XLSShapeKind::FilterArrow:
        p.Set(opLockAgainstGrouping, kLockControl);
        p.Set(opTextBooleans, kTextFitsShape);
        p.Set(opLineBooleans, kNoLine);
        p.Set(opGroupBooleans, kHiddenInUse);
        break;
    case XLSShapeKind::Picture:
        p.Set(opLockAgainstGrouping, kLockAspectRatio); // aspect ratio locked
        SetXlsRotation(s.Shape, p);
        break;
    case XLSShapeKind::TextBox:
    case XLSShapeKind::Outline: {
        const uint16_t type = XlsShapeTypeOf(s);
        p.Set(opTextId, 0);                                               // text id
        p.Set(opWrapText, 1);                                             // text wraps
        p.Set(opTextBooleans, kTextFitsShape);                            // text fits the shape
        p.Set(opFillColor, kWindowColor);                                 // fill: window colour
        p.Set(opFillBooleans, type == msosptLine ? kNotFilled : kFilled); // a line has no fill
        p.Set(opLineColor, kWindowTextColor);                             // line: window text colour
        p.Set(opGroupBooleans, kPrinted);
        SetXlsAdjust(s.Shape, type, p);
        SetXlsRotation(s.Shape, p);
        // Applied last, so the shape's look overrides the window colours set above.
        SetShapeLook(s.Shape.Look, p);
        break;
    }
    default: break;
    }
}

} // namespace

TMsoFbtOpt ShapeProperties(const TMsoShapeContainer& s, bool& has) {
    TMsoFbtOpt o;
    has = false;
    // Kept properties come first. Defaults apply only to a shape not read from a file, so a file
    // shape without kept properties writes none unless the steps below add some.
    if (!KeptOf(s).KeptProperties.empty()) has = o.ReadRecord(KeptOf(s).KeptProperties) > 0;
    else if (!KeptOf(s).FromFile) {
        Defaults(s, o);
        has = o.Count() > 0;
    }
    // Properties that don't exist count as not hidden. Hiding sets the hidden bit and its in-use
    // bit; showing clears only the hidden bit.
    if (s.Hidden != (has && OptHidden(o))) {
        uint32_t cur = 0;
        o.Get(opGroupBooleans, cur);
        // The hidden bit and its in-use bit.
        o.Set(opGroupBooleans, s.Hidden ? (cur | kHidden) : (cur & ~kHiddenBit));
        has = true;
    }
    if (s.Is(XLSShapeKind::Picture)) {
        const uint32_t index = s.Shape.PictureIndex;
        uint32_t cur = 0;
        // The picture index is written only when the properties lack it or hold a different one;
        // the blip-id flag marks the value as a BLIP reference.
        if (index && (!o.Get(opPictureIndex, cur) || cur != index)) {
            o.Set(kOpBlipId | opPictureIndex, index);
            has = true;
        }
    }
    return o;
}

namespace {
// An unreadable kept tertiary table counts 0 bytes, and WriteSpContainer then leaves it out.
uint32_t TertiarySize(const TMsoShapeContainer& s, TMsoFbtOpt& t) {
    return !KeptOf(s).KeptTertiary.empty() && t.ReadRecord(KeptOf(s).KeptTertiary) > 0 ? t.Size() : 0;
}
bool HasClientTextbox(const TMsoShapeContainer& s) {
    return s.GetKind() == XLSShapeKind::Note || (s.IsDrawn() && !s.IsLine());
}
} // namespace

uint32_t ShapeDrawingSize(const TMsoShapeContainer& s) {
    // A shape held as records is exactly as long as its kept drawing bytes.
    if (const XLSKeptShape& k = KeptOf(s); HeldAsRecords(s, k)) return KeptDrawingSize(k);
    bool has = false;
    const TMsoFbtOpt o = ShapeProperties(s, has);
    TMsoFbtOpt t(msofbtTertiaryOPT);
    uint32_t n = 8 + 16 + 8; // container, Sp, ClientData
    if (has) n += o.Size();
    n += TertiarySize(s, t);
    // The anchor record takes 26 bytes; a client textbox adds its 8-byte header.
    if (s.HasAnchor()) n += 26;
    if (HasClientTextbox(s)) n += 8;
    return n;
}

void WriteSpContainer(const TMsoShapeContainer& s, TXLSBlob& out) {
    // The properties and tertiary table are derived as ShapeDrawingSize derives them, so this
    // length matches what follows.
    PutHeader(out, 0xF, 0, msofbtSpContainer, ShapeDrawingSize(s) - 8);
    const XlsShapeNumbers n = XlsNumbersOf(s);
    TMsoFbtSp sp;
    sp.Header.Instance = n.ShapeType;
    // Stays 0 unless AssignShapeIds has numbered the shape.
    sp.ShapeId = KeptOf(s).ShapeId;
    sp.Flags = n.ShapeFlags;
    sp.Write(out);
    bool has = false;
    const TMsoFbtOpt o = ShapeProperties(s, has);
    if (has) o.Write(out);
    TMsoFbtOpt t(msofbtTertiaryOPT);
    if (TertiarySize(s, t)) t.Write(out);
    if (s.HasAnchor()) ClientAnchorOf(s).Write(out);
    PutHeader(out, 0, 0, msofbtClientData, 0);
}

} // namespace qm::xls

namespace qm::xls {

bool OptColorRGB(uint32_t v, const TXLSColorManager& colors, uint32_t& rgb) {
    if (v & kSchemeIndex) {
        // For a scheme index, 64 reads as black, 65 as white and lower indexes come from the
        // palette; higher ones fail. For example, 0x08000041 reads as 0xFFFFFF.
        const uint32_t index = v & 0xFF;
        if (index == 64) rgb = 0x000000;
        else if (index == 65) rgb = 0xFFFFFF;
        else if (index < 64) rgb = OptColor(colors.GetPaletteEntry(static_cast<int>(index))); // held as 0x00BBGGRR
        else return false;
        return true;
    }
    if (v & 0xFF000000u) return false; // a system colour or one made from another
    rgb = OptColor(v);
    return true;
}

void ReadShapeLook(const std::vector<uint8_t>& properties, const TXLSColorManager& colors, XLSShapeLook& look) {
    TMsoFbtOpt o;
    // Empty or unreadable properties leave look unchanged.
    if (properties.empty() || o.ReadRecord(properties) <= 0) return;
    ReadShapeLook(o, colors, look);
}

void ReadShapeLook(const TMsoFbtOpt& o, const TXLSColorManager& colors, XLSShapeLook& look) {
    uint32_t v = 0, rgb = 0;
    if (o.Get(opFillColor, v) && OptColorRGB(v, colors, rgb)) look.Fill = rgb;
    // NoFill is set only when the not-filled bit is set and its used bit is clear; the line flags
    // follow the same rule.
    if (o.Get(opFillBooleans, v) && (v & kNotFilled) && !(v & kFillUsed)) look.NoFill = true;
    if (o.Get(opLineColor, v) && OptColorRGB(v, colors, rgb)) look.Line = rgb;
    if (o.Get(opLineWidth, v)) look.LineWidth = v;
    if (o.Get(opLineDashing, v)) look.Dash = LineDashOfXls(v);
    if (o.Get(opLineBooleans, v) && (v & kNoLine) && !(v & kLineUsed)) look.NoLine = true;
    // What isn't drawn has no colour.
    if (look.NoFill) look.Fill.reset();
    if (look.NoLine) look.Line.reset(), look.LineWidth.reset(), look.Dash = XLSLineDash::Solid;
}

} // namespace qm::xls
