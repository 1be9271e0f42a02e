#include "spreadsheet/model/XLSDrawing.h"

#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSShapes.h"

#include <algorithm>
#include <cstring>

namespace {
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t DWord(const uint8_t* p) {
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
    if (size < 8) return false;
    const uint16_t w = Word(data);
    h.Version = w & 0x000F;
    h.Instance = w >> 4;
    h.Type = Word(data + 2);
    h.Length = DWord(data + 4);
    return true;
}

void TMSOHeader::Write(TXLSBlob& out) const {
    out.AddWord(static_cast<uint16_t>((Version & 0xF) | (Instance << 4)));
    out.AddWord(Type);
    out.AddDWord(Length);
}

void TMSOHeader::Write(std::vector<uint8_t>& out) const {
    TXLSBlob b;
    Write(b);
    const auto d = b.Data();
    out.insert(out.end(), d.begin(), d.end());
}

std::unique_ptr<TXLSBlob> TMsoFbt::Build() const {
    const uint32_t n = Size();
    if (n == 0) return nullptr;
    auto b = std::make_unique<TXLSBlob>(n);
    Write(*b);
    return b;
}

int TMsoFbt::Read(const TMSOHeader&, const uint8_t*, uint32_t) { return -1; }

void TMsoFbtUnknown::Write(TXLSBlob& out) const {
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
    uint32_t n = 8;
    for (const auto& [k, it] : Items) {
        n += 6;
        if (it.Complex() && it.Value > 0) n += static_cast<uint32_t>(it.Extra.size());
    }
    return n;
}

void TMsoFbtOpt::Write(TXLSBlob& out) const {
    PutHeader(out, 3, static_cast<uint16_t>(Items.size()), Header.Type ? Header.Type : 0xF00B, Size() - 8);
    for (const auto& [k, it] : Items) {
        out.AddWord(it.IdWord);
        // A complex value is the length of its data.
        out.AddDWord(it.Complex() ? static_cast<uint32_t>(it.Extra.size()) : it.Value);
    }
    for (const auto& [k, it] : Items)
        if (it.Complex() && it.Value > 0 && !it.Extra.empty())
            out.CopyBytesAt(it.Extra.data(), 0, static_cast<uint32_t>(it.Extra.size()), out.GetDataLength());
}

int TMsoFbtOpt::Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) {
    Header = h;
    Items.clear();
    const uint32_t count = h.Instance;
    if (uint64_t(count) * 6 > length) return -1;
    std::vector<uint16_t> order;
    for (uint32_t i = 0; i < count; ++i) {
        TMsoFbtOptItem it;
        it.IdWord = Word(body + 6 * i);
        it.Value = DWord(body + 6 * i + 2);
        order.push_back(it.Number());
        Items[it.Number()] = std::move(it);
    }
    uint32_t pos = count * 6;
    for (uint16_t n : order) {
        TMsoFbtOptItem& it = Items[n];
        if (!it.Complex() || it.Value == 0 || !it.Extra.empty()) continue;
        if (it.Value > length - pos) return -1;
        it.Extra.assign(body + pos, body + pos + it.Value);
        pos += it.Value;
    }
    return 1;
}

void TMsoFbtOpt::Set(uint16_t idWord, uint32_t value) {
    TMsoFbtOptItem& it = Items[idWord & 0x3FFF];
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

uint32_t TMsoFbtDGG::Size() const { return Clusters.empty() ? 0 : 24 + 8 * static_cast<uint32_t>(Clusters.size()); }

void TMsoFbtDGG::Write(TXLSBlob& out) const {
    if (Clusters.empty()) return;
    PutHeader(out, 0, 0, 0xF006, Size() - 8);
    out.AddDWord(MaxShapeId + 1);
    out.AddDWord(static_cast<uint32_t>(Clusters.size()) + 1);
    out.AddDWord(ShapesSaved);
    out.AddDWord(DrawingsSaved);
    for (const TMsoFbtDGGItem& c : Clusters) {
        out.AddDWord(c.DrawingId);
        out.AddDWord(c.Used);
    }
}

int TMsoFbtDGG::Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) {
    Header = h;
    if (length < 16) return -1;
    MaxShapeId = DWord(body);
    ShapesSaved = DWord(body + 8);
    DrawingsSaved = DWord(body + 12);
    Clusters.clear();
    LastDrawingId = 0;
    for (uint32_t p = 16; p + 8 <= length; p += 8) {
        Clusters.push_back({DWord(body + p), DWord(body + p + 4)});
        LastDrawingId = std::max(LastDrawingId, Clusters.back().DrawingId);
    }
    return 1;
}

void TMsoFbtDGG::RegisterDrawing(uint32_t& drawingId) {
    ++DrawingsSaved;
    if (drawingId == 0) drawingId = ++LastDrawingId;
    else LastDrawingId = std::max(LastDrawingId, drawingId);
}

uint32_t TMsoFbtDGG::AllocateShapeId(uint32_t drawingId) {
    size_t k = Clusters.size();
    for (size_t i = Clusters.size(); i-- > 0;)
        if (Clusters[i].DrawingId == drawingId && Clusters[i].Used < 1024) {
            k = i;
            break;
        }
    if (k == Clusters.size()) Clusters.push_back({drawingId, 0});
    const uint32_t id = static_cast<uint32_t>(k + 1) * 1024 + Clusters[k].Used;
    ++Clusters[k].Used;
    return id;
}

void TMsoFbtDGG::RegisterShapeId(uint32_t shapeId) {
    MaxShapeId = std::max(MaxShapeId, shapeId);
    if (shapeId != 0) ++ShapesSaved;
}

void TMsoFbtDGG::ReleaseDrawing(uint32_t drawingId) {
    if (drawingId == 0) return;
    for (TMsoFbtDGGItem& c : Clusters)
        if (c.DrawingId == drawingId) c.DrawingId = 0;
}

void TMsoFbtClientAnchor::Write(TXLSBlob& out) const {
    PutHeader(out, 0, 0, 0xF010, 18);
    for (uint16_t v : {Flags, Col1, Dx1, Row1, Dy1, Col2, Dx2, Row2, Dy2}) out.AddWord(v);
}

int TMsoFbtClientAnchor::Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) {
    Header = h;
    if (length != 18) return -1;
    uint16_t* f[] = {&Flags, &Col1, &Dx1, &Row1, &Dy1, &Col2, &Dx2, &Row2, &Dy2};
    for (int i = 0; i < 9; ++i) *f[i] = Word(body + 2 * i);
    return 1;
}

void TMsoFbtSp::Write(TXLSBlob& out) const {
    PutHeader(out, 2, Header.Instance, 0xF00A, 8);
    out.AddDWord(ShapeId);
    out.AddDWord(Flags);
}

int TMsoFbtSp::Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) {
    Header = h;
    if (length < 8) return -1;
    ShapeId = DWord(body);
    Flags = DWord(body + 4);
    return 1;
}

// ---- MD4 ----

namespace {
uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }
} // namespace

void TMD4Hash::Init() {
    S[0] = 0x67452301;
    S[1] = 0xEFCDAB89;
    S[2] = 0x98BADCFE;
    S[3] = 0x10325476;
    Count = 0;
}

void TMD4Hash::Block(const uint8_t* p) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = DWord(p + 4 * i);
    uint32_t a = S[0], b = S[1], c = S[2], d = S[3];
    auto F = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
    auto G = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
    auto H = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
    static const int r1[4] = {3, 7, 11, 19}, r2[4] = {3, 5, 9, 13}, r3[4] = {3, 9, 11, 15};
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
    const uint64_t bits = Count * 8;
    const uint8_t pad = 0x80;
    Update(&pad, 1);
    const uint8_t zero = 0;
    while (Count % 64 != 56) Update(&zero, 1);
    uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (8 * i));
    Update(len, 8);
    std::array<uint8_t, 16> out{};
    for (int i = 0; i < 16; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(S[i / 4] >> (8 * (i % 4)));
    Init();
    return out;
}

std::array<uint8_t, 16> TMD4Hash::Of(const std::vector<uint8_t>& data) {
    TMD4Hash h;
    h.Update(data.data(), data.size());
    return h.Final();
}

// ---- pictures ----

uint16_t TMSOPicture::Signature(uint8_t blipType) {
    switch (blipType) {
    case btEMF: return 0x3D4;
    case btWMF: return 0x216;
    case btPICT: return 0x542;
    case btJPEG: return 0x46A;
    case btPNG: return 0x6E0;
    case btDIB: return 0x7A8;
    default: return 0;
    }
}

std::string TMSOPicture::IdText() const {
    static const char* hex = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : Id) {
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s;
}

uint32_t TMSOPicture::BseSize() const {
    uint32_t n = 8 + 36 + static_cast<uint32_t>(Name.size());
    if (BlipType != btNone) n += 8 + 16 + (IsMetafile() ? 34 : 1) + static_cast<uint32_t>(Data.size());
    return n;
}

void TMSOPicture::WriteBse(TXLSBlob& out) const {
    const uint32_t blipSize = BlipType != btNone ? BseSize() - 44 - static_cast<uint32_t>(Name.size()) : 0;
    PutHeader(out, 2, BlipType, 0xF007, BseSize() - 8);
    out.AddByte(BlipType);
    out.AddByte(BlipType == btEMF ? 4 : BlipType);
    for (uint8_t b : Id) out.AddByte(b);
    out.AddWord(0x00FF);
    out.AddDWord(blipSize);
    out.AddDWord(RefCount);
    out.AddDWord(0);
    out.AddByte(0);
    out.AddByte(static_cast<uint8_t>(Name.size()));
    out.AddByte(0);
    out.AddByte(0);
    if (!Name.empty()) out.CopyBytesAt(Name.data(), 0, static_cast<uint32_t>(Name.size()), out.GetDataLength());
    if (BlipType == btNone) return;
    PutHeader(out, 0, Signature(BlipType), static_cast<uint16_t>(0xF018 + BlipType), blipSize - 8);
    for (uint8_t b : Id) out.AddByte(b);
    if (IsMetafile()) {
        out.AddDWord(MetaSize);
        for (uint32_t v : Bounds) out.AddDWord(v);
        out.AddDWord(MetaWidth);
        out.AddDWord(MetaHeight);
        out.AddDWord(MetaCompressedSize);
        out.AddByte(Compression);
        out.AddByte(Filter);
    } else {
        out.AddByte(0xFF);
    }
    if (!Data.empty()) out.CopyBytesAt(Data.data(), 0, static_cast<uint32_t>(Data.size()), out.GetDataLength());
}

TMSOPicture* TMSOPictureList::Get(int index) const {
    return index >= 0 && index < Count() ? Items[static_cast<size_t>(index)].get() : nullptr;
}

TMSOPicture* TMSOPictureList::AddRead(std::unique_ptr<TMSOPicture> p) {
    p->Index = Count();
    TMSOPicture* raw = p.get();
    Items.push_back(std::move(p));
    ById.emplace(raw->IdText(), raw);
    return raw;
}

TMSOPicture* TMSOPictureList::AddData(uint8_t blipType, std::vector<uint8_t> data) {
    auto p = std::make_unique<TMSOPicture>();
    p->Id = TMD4Hash::Of(data);
    if (TMSOPicture* old = Find(p->IdText()); old && old->BlipType == blipType && old->Data == data) {
        ++old->RefCount;
        return old;
    }
    p->BlipType = blipType;
    p->Data = std::move(data);
    p->RefCount = 1;
    return AddRead(std::move(p));
}

TMSOPicture* TMSOPictureList::Find(const std::string& idText) const {
    auto it = ById.find(idText);
    return it == ById.end() ? nullptr : it->second;
}

uint32_t TMSOPictureList::StoreSize() const {
    if (Items.empty()) return 0;
    uint32_t n = 8;
    for (const auto& p : Items) n += p->BseSize();
    return n;
}

void TMSODrawingGroup::Clear() {
    FOpt = std::make_unique<TMsoFbtOpt>();
    // Default text and line properties of the group, as spreadsheet files carry them.
    FOpt->Set(0x00BF, 0x00080008);
    FOpt->Set(0x0181, 0x08000041);
    FOpt->Set(0x01C0, 0x08000040);
    FDGG = std::make_unique<TMsoFbtDGG>();
    FPictures = std::make_unique<TMSOPictureList>();
    TMSOHeader h;
    h.Version = 0;
    h.Instance = 4;
    h.Type = 0xF11E;
    std::vector<uint8_t> body;
    for (uint32_t v : {0x0800000Du, 0x0800000Cu, 0x08000017u, 0x100000F7u})
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
    FSplit = TMsoFbtUnknown(h, std::move(body));
}

void TMSODrawingGroup::ResetCounters() {
    FDGG->MaxShapeId = 0;
    FDGG->ShapesSaved = 0;
    FDGG->DrawingsSaved = 0;
}

// ---- shapes ----

TMsoShapeContainer::~TMsoShapeContainer() = default;

uint32_t TMsoShapeContainer::Size() const {
    uint32_t n = 8 + Sp.Size() + 8; // container, Sp, ClientData
    if (Opt) n += Opt->Size();
    if (TertiaryOpt) n += TertiaryOpt->Size();
    if (FAnchor) n += FAnchor->Size();
    return n;
}

bool TMsoShapeContainer::Visible() const {
    uint32_t v = 0;
    return !(Opt && Opt->Get(0x03BF, v) && (v & 2));
}

void TMsoShapeContainer::SetVisible(bool v) {
    uint32_t cur = 0;
    Props().Get(0x03BF, cur);
    Props().Set(0x03BF, v ? (cur & ~2u) : (cur | 0x00020002));
}

TMsoFbtOpt& TMsoShapeContainer::Props() {
    if (!Opt) Opt = std::make_unique<TMsoFbtOpt>();
    return *Opt;
}

TMsoFbtClientAnchor& TMsoShapeContainer::Anchor() {
    if (!FAnchor) FAnchor = std::make_unique<TMsoFbtClientAnchor>();
    return *FAnchor;
}

void TMsoShapeContainer::OffsetAnchor(int rows, int columns) {
    if (!FAnchor) return;
    auto row = [&](uint16_t& r) { r = qm::xls::ClampU16(int64_t(r) + rows); };
    auto col = [&](uint16_t& c) { c = qm::xls::ClipBiff8Column(int64_t(c) + columns); };
    row(FAnchor->Row1), row(FAnchor->Row2), col(FAnchor->Col1), col(FAnchor->Col2);
}

void TMsoShapeContainer::WriteSpContainer(TXLSBlob& out) const {
    PutHeader(out, 0xF, 0, 0xF004, Size() - 8);
    Sp.Write(out);
    if (Opt) Opt->Write(out);
    if (TertiaryOpt) TertiaryOpt->Write(out);
    if (FAnchor) FAnchor->Write(out);
    PutHeader(out, 0, 0, 0xF011, 0);
}

void TMSOShapeTextBox::SetVisible(bool v) {
    NoteOptions = v ? (NoteOptions | 2) : (NoteOptions & ~2);
    TMsoShapeContainer::SetVisible(v);
}

void TMSOShapePictureFrame::SetVisible(bool v) {
    uint32_t cur = 0;
    Props().Get(0x03BF, cur);
    // The hidden bit and its in-use bit.
    Props().Set(0x03BF, v ? (cur & ~2u) : (cur | 0x00020002));
}

uint32_t TMSOShapePictureFrame::BlipIndex() const {
    uint32_t v = 0;
    return Opt && Opt->Get(0x0104, v) ? v : 0;
}

uint32_t MSOShapeKept::Size() const {
    uint32_t n = 0;
    for (const Segment& s : Segments) n += static_cast<uint32_t>(s.Drawing.size());
    return n;
}

TMsoShapeContainer* TMsoShapeList::Add(std::unique_ptr<TMsoShapeContainer> s) {
    TMsoShapeContainer* raw = s.get();
    Items.push_back(std::move(s));
    if (raw->ObjId) ByObj[raw->ObjId] = raw;
    return raw;
}

TMsoShapeContainer* TMsoShapeList::FindObj(uint16_t objId) const {
    auto it = ByObj.find(objId);
    return it == ByObj.end() ? nullptr : it->second;
}

bool TMsoShapeList::Remove(TMsoShapeContainer* s) {
    auto it = std::find_if(Items.begin(), Items.end(), [&](const auto& p) { return p.get() == s; });
    if (it == Items.end()) return false;
    auto o = ByObj.find(s->ObjId);
    if (o != ByObj.end() && o->second == s) ByObj.erase(o);
    Items.erase(it);
    return true;
}

// ---- the sheet's drawing ----

TMsoDrawing::TMsoDrawing(TMSODrawingGroup& group)
    : FGroup(group), FComments(std::make_unique<TXLSComments>(*this)), FPictures(std::make_unique<TXLSShapes>(*this)) {}

TMsoDrawing::~TMsoDrawing() {
    // Wrappers before the shapes they point at.
    FComments.reset();
    FPictures.reset();
    LoadState.reset();
    FGroup.DGG().ReleaseDrawing(DrawingId);
}

TMSOShapeTextBox* TMsoDrawing::AddCommentShape(int32_t row, int32_t column) {
    if (!qm::xls::InGrid(row, column)) return nullptr;
    auto s = std::make_unique<TMSOShapeTextBox>(this);
    s->Sp.Header.Instance = 202;
    s->Sp.Flags = 0x0A00;
    s->ObjId = NextObjId();
    s->ObjType = 25;
    s->ObjFlags = 0x6011;
    s->Row = row;
    s->Column = column;
    TMsoFbtOpt& p = s->Props();
    p.Set(0x0080, 0x00BF0000);
    p.Set(0x008B, 2);
    p.Set(0x00BF, 0x00080008);
    p.Set(0x0181, 0x08000050);
    p.Set(0x0183, 0x08000050);
    p.Set(0x01BF, 0x00100010);
    p.Set(0x0201, 0);
    p.Set(0x023F, 0x00030003);
    p.Set(0x03BF, 0x00020002);
    TMsoFbtClientAnchor& a = s->Anchor();
    a.Flags = 3;
    if (PlaceNote) {
        PlaceNote(row, column, 96, 55.5, a);
        return static_cast<TMSOShapeTextBox*>(FShapes.Add(std::move(s)));
    }
    // About 96 x 55.5 points beside the cell: two default columns and four default rows.
    a.Col1 = qm::xls::ClipBiff8Column(int64_t(column) + 1);
    a.Dx1 = 15;
    a.Row1 = qm::xls::ClampU16(int64_t(row) - 1);
    a.Dy1 = 10;
    a.Col2 = qm::xls::ClipBiff8Column(int64_t(column) + 3);
    a.Dx2 = 15;
    a.Row2 = qm::xls::ClampU16(int64_t(row) + 3);
    a.Dy2 = 4;
    return static_cast<TMSOShapeTextBox*>(FShapes.Add(std::move(s)));
}

void TMSOShapeComboBox::PlaceAt(int32_t row, int32_t column) {
    Row = row;
    Column = column;
    TMsoFbtClientAnchor& a = Anchor();
    a.Flags = 1;
    a.Row1 = qm::xls::ClampU16(row);
    a.Col1 = qm::xls::ClipBiff8Column(column);
    a.Row2 = qm::xls::ClampU16(int64_t(row) + 1);
    a.Col2 = qm::xls::ClipBiff8Column(int64_t(column) + 1);
    a.Dx1 = a.Dy1 = a.Dx2 = a.Dy2 = 0;
}

TMSOShapeComboBox* TMsoDrawing::AddComboBox(int32_t row, int32_t column) {
    if (!qm::xls::InBiff8Grid(row, column)) return nullptr;
    auto s = std::make_unique<TMSOShapeComboBox>(this);
    s->Sp.Header.Instance = 201; // host control
    s->Sp.Flags = 0x0A00;
    s->ObjId = NextObjId();
    s->ObjType = 20;
    s->ObjFlags = 0x2101; // locked, filter arrow, auto-fill
    TMsoFbtOpt& p = s->Props();
    p.Set(0x007F, 0x01040104);
    p.Set(0x00BF, 0x00080008);
    p.Set(0x01FF, 0x00080000);
    p.Set(0x03BF, 0x00020000);
    s->PlaceAt(row, column);
    return static_cast<TMSOShapeComboBox*>(FShapes.Add(std::move(s)));
}

TMSOShapePictureFrame* TMsoDrawing::AddPictureShape(uint8_t blipType, std::vector<uint8_t> data, int32_t row1,
                                                    int32_t column1, int32_t row2, int32_t column2) {
    if (data.empty() || row2 < row1 || column2 < column1 || !qm::xls::InBiff8Grid(row1, column1) ||
        !qm::xls::InBiff8Grid(row2, column2))
        return nullptr;
    TMSOPicture* pic = FGroup.Pictures().AddData(blipType, std::move(data));
    auto s = std::make_unique<TMSOShapePictureFrame>(this);
    s->Sp.Header.Instance = 75;
    s->Sp.Flags = 0x0A00;
    s->ObjId = NextObjId();
    s->ObjType = 8;
    s->ObjFlags = 0x6011;
    s->ClipFormat = 9;
    s->PictureFlags = 1;
    s->Props().Set(0x007F, 0x00800080); // aspect ratio locked
    s->Props().Set(0x4104, static_cast<uint32_t>(pic->Index + 1));
    TMsoFbtClientAnchor& a = s->Anchor();
    a.Flags = 2;
    a.Col1 = static_cast<uint16_t>(column1);
    a.Row1 = static_cast<uint16_t>(row1);
    a.Col2 = static_cast<uint16_t>(column2);
    a.Row2 = static_cast<uint16_t>(row2);
    a.Dx2 = 1023;
    a.Dy2 = 255;
    return static_cast<TMSOShapePictureFrame*>(FShapes.Add(std::move(s)));
}

void TMsoDrawing::RemoveShape(TMsoShapeContainer* shape) {
    // Wrappers first, so none is left pointing at a freed shape.
    if (FComments) FComments->Forget(shape);
    if (FPictures) FPictures->Forget(shape);
    FShapes.Remove(shape);
}

uint32_t TMsoDrawing::NewShapeId() { return FGroup.DGG().AllocateShapeId(DrawingId); }

void TMsoDrawing::AssignShapeIds(const std::vector<TMsoShapeContainer*>& written) {
    TMsoFbtDGG& dgg = FGroup.DGG();
    dgg.RegisterDrawing(DrawingId);
    // Ids that kept shapes carry stay theirs; new ones skip them.
    std::vector<uint32_t> taken;
    for (TMsoShapeContainer* s : written) {
        if (s->GetKind() == TMsoShapeContainer::skKept) {
            auto& ids = static_cast<MSOShapeKept*>(s)->ShapeIds;
            taken.insert(taken.end(), ids.begin(), ids.end());
        } else if (s->Sp.ShapeId) {
            taken.push_back(s->Sp.ShapeId);
        }
    }
    auto fresh = [&] {
        for (int guard = 0; guard < 1 << 20; ++guard) {
            const uint32_t id = NewShapeId();
            if (std::find(taken.begin(), taken.end(), id) == taken.end() && id != GroupShapeId) return id;
        }
        return uint32_t(0);
    };
    if (GroupShapeId == 0) GroupShapeId = fresh();
    dgg.RegisterShapeId(GroupShapeId);
    LastShapeId = GroupShapeId;
    for (TMsoShapeContainer* s : written) {
        if (s->GetKind() == TMsoShapeContainer::skKept) {
            for (uint32_t id : static_cast<MSOShapeKept*>(s)->ShapeIds) {
                dgg.RegisterShapeId(id);
                LastShapeId = std::max(LastShapeId, id);
            }
            continue;
        }
        if (s->Sp.ShapeId == 0) {
            s->Sp.ShapeId = fresh();
            taken.push_back(s->Sp.ShapeId);
        }
        dgg.RegisterShapeId(s->Sp.ShapeId);
        LastShapeId = std::max(LastShapeId, s->Sp.ShapeId);
    }
}
