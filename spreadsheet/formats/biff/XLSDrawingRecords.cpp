#include "spreadsheet/formats/biff/XLSDrawingRecords.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"

#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/biff/XLSChartRecords.h"
#include "spreadsheet/formats/biff/XLSDrawingIds.h"
#include "spreadsheet/formats/biff/XLSKeptShapes.h"
#include "spreadsheet/formats/biff/XLSRecordFields.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formats/biff/XLSShapeTypes.h"
#include "spreadsheet/model/XLSReadBudget.h"

#include "spreadsheet/formats/biff/XLSClientAnchor.h"
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

namespace qm::xls {

namespace {
uint16_t DrawingRecordsWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t DrawingRecordsDWord(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
const uint8_t* DrawingRecordsBytes(const TXLSBlob* b) { return b ? b->GetBuff() : nullptr; }
uint32_t Len(const TXLSBlob* b) { return b ? b->GetDataLength() : 0; }
} // namespace

// ---- TXLSBiffWriter ----

void TXLSBiffWriter::Open(uint16_t id, uint32_t length) {
    Cur = std::make_unique<TXLSBlob>(length + 4);
    Cur->AddWord(id);
    Cur->AddWord(static_cast<uint16_t>(length));
    Room = length;
}

void TXLSBiffWriter::BeginRecord(uint16_t id, uint32_t total) {
    Finish();
    const uint32_t first = std::min<uint32_t>(total, Max);
    Open(id, first);
    Remaining = total - first;
}

void TXLSBiffWriter::Write(std::unique_ptr<TXLSBlob> blob) {
    if (blob) Write(blob->GetBuff(), blob->GetDataLength());
}

void TXLSBiffWriter::Write(const uint8_t* data, uint32_t size) {
    while (size > 0 && Cur) {
        const uint32_t n = std::min(Room, size);
        Cur->CopyBytesAt(data, 0, n, Cur->GetDataLength());
        data += n, size -= n, Room -= n;
        if (Room == 0) {
            Dest.TakeBlob(std::move(Cur));
            if (Remaining > 0) {
                const uint32_t next = std::min<uint32_t>(Remaining, Max);
                Open(rtCONTINUE, next);
                Remaining -= next;
            }
        }
    }
}

void TXLSBiffWriter::Finish() {
    if (Cur) Dest.TakeBlob(std::move(Cur));
}

// ---- TXLSDrawingParser ----

int TXLSDrawingParser::EndNode(const TMSOHeader& h, bool container) {
    if (OnEnd) {
        const int r = OnEnd(h, container);
        if (r < 0) return r;
    }
    return 1;
}

// Ends every container whose children are all read; the tree ends with its top record.
int TXLSDrawingParser::Climb() {
    while (!Stack.empty() && Stack.back().Consumed >= Stack.back().H.Length) {
        const TMSOHeader h = Stack.back().H;
        Stack.pop_back();
        if (const int r = EndNode(h, true); r < 0) return r;
    }
    if (Stack.empty()) {
        FDone = true;
        if (OnTreeEnd) OnTreeEnd();
    }
    return 1;
}

int TXLSDrawingParser::Feed(const uint8_t* data, size_t size) {
    while (size > 0 && !FDone) {
        if (InAtom) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(AtomNeed, size));
            if (!AtomSkip) Atom.insert(Atom.end(), data, data + n);
            if (Capture) Capture->insert(Capture->end(), data, data + n);
            data += n, size -= n, AtomNeed -= n;
            if (AtomNeed > 0) break;
            InAtom = false;
            if (!AtomSkip && OnAtom) {
                const int r = OnAtom(AtomH, Atom.data(), static_cast<uint32_t>(Atom.size()));
                if (r < 0) return r;
            }
            Atom.clear();
            if (const int r = EndNode(AtomH, false); r < 0) return r;
            if (const int r = Climb(); r < 0) return r;
            continue;
        }
        const size_t n = std::min<size_t>(8 - HdrFill, size);
        std::memcpy(Hdr + HdrFill, data, n);
        HdrFill += n, data += n, size -= n;
        if (HdrFill < 8) break;
        HdrFill = 0;
        TMSOHeader h;
        TMSOHeader::Read(Hdr, 8, h);
        if (!Stack.empty()) {
            Node& parent = Stack.back();
            if (uint64_t(h.Length) + 8 > parent.H.Length - parent.Consumed) return -1; // longer than its parent
            parent.Consumed += h.Length + 8;
        } else if (FStarted) {
            return -1;
        }
        FStarted = true;
        const bool container = h.IsContainer();
        // A limit of the reader, not damage.
        if (container && Stack.size() >= MaxDepth)
            throw XLSReadRefused("文件过大：其中图形的嵌套超过 " + std::to_string(MaxDepth) + " 层，无法读取。");
        bool skip = false;
        if (OnBegin) {
            const int r = OnBegin(h, container, skip);
            if (r < 0) return r;
        }
        if (Capture) Capture->insert(Capture->end(), Hdr, Hdr + 8);
        if (container) {
            Stack.push_back({h, 0});
            if (const int r = Climb(); r < 0) return r; // an empty container ends at once
        } else {
            InAtom = true;
            AtomSkip = skip;
            AtomH = h;
            AtomNeed = h.Length;
            Atom.clear();
            if (AtomNeed == 0) {
                InAtom = false;
                if (!skip && OnAtom) {
                    const int r = OnAtom(h, nullptr, 0);
                    if (r < 0) return r;
                }
                if (const int r = EndNode(h, false); r < 0) return r;
                if (const int r = Climb(); r < 0) return r;
            }
        }
    }
    return 1;
}

// ---- the drawing group ----

namespace {

// A compressed metafile never inflates past this.
constexpr uint32_t kMaxMetafile = 256u << 20;

// A metafile BLIP's bytes as the picture: inflated (a zlib stream, else raw deflate) to the size its
// header gives when compressed; false when that fails.
bool MetafileBytes(const uint8_t* p, uint32_t n, uint8_t compression, uint32_t size, std::vector<uint8_t>& out) {
    if (compression != 0) {
        out.assign(p, p + n);
        return true;
    }
    if (size == 0 || size > kMaxMetafile) return false;
    XLSReadAccount::Spend(size, XLSReadKind::Shape);
    for (int bits : {15, -15}) {
        z_stream z{};
        if (inflateInit2(&z, bits) != Z_OK) return false;
        out.assign(size, 0);
        z.next_in = const_cast<Bytef*>(p);
        z.avail_in = n;
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int r = inflate(&z, Z_FINISH);
        const size_t got = out.size() - z.avail_out;
        inflateEnd(&z);
        if (r == Z_STREAM_END || (r == Z_BUF_ERROR && z.avail_out == 0)) {
            out.resize(got);
            return true;
        }
    }
    out.clear();
    return false;
}

// A BSE entry into the store; an entry whose picture can't be read keeps its place without it and
// counts in unread.
int ReadBse(TMSODrawingGroup& group, const TMSOHeader& h, const uint8_t* p, uint32_t len, int& unread) {
    if (h.Type != msofbtBSE || len < 36) return -1;
    auto pic = std::make_unique<TMSOPicture>();
    const uint32_t blipSize = DrawingRecordsDWord(p + 20);
    pic->RefCount = DrawingRecordsDWord(p + 24);
    const uint8_t nameLen = p[33];
    uint32_t pos = 36;
    if (nameLen > len - pos) return -1;
    pic->Name.assign(p + pos, p + pos + nameLen);
    pos += nameLen;
    if (p[0] == 0 || blipSize == 0 || pos == len) {
        // An entry without its picture keeps its place in the store.
        group.Pictures().AddRead(std::move(pic));
        return 1;
    }
    TMSOHeader b;
    if (!TMSOHeader::Read(p + pos, len - pos, b)) return -1;
    if (b.Type < msofbtBlipFirst || b.Type > msofbtBlipLast || uint64_t(b.Length) + 8 > len - pos) return -1;
    const XLSPictureKind kind = PictureKindOf(static_cast<uint8_t>(b.Type - msofbtBlipFirst));
    if (kind == XLSPictureKind::None) {
        ++unread;
        group.Pictures().AddRead(std::move(pic));
        return 1;
    }
    const uint8_t* q = p + pos + 8;
    const uint32_t qlen = b.Length;
    const uint16_t sig = BlipSignature(kind);
    // Instances with a second id (and JPEG's CMYK variants) carry 16 more bytes.
    uint32_t at = 16;
    if (b.Instance == (sig ^ 1) || (kind == XLSPictureKind::JPEG && b.Instance == 0x6E3)) at += 16;
    const bool meta = kind == XLSPictureKind::EMF || kind == XLSPictureKind::WMF || kind == XLSPictureKind::PICT;
    if (qlen < at + (meta ? 34u : 1u)) return -1;
    if (meta) {
        const uint8_t* m = q + at;
        XLSMetafileFrame& f = pic->Frame;
        f.Left = static_cast<int32_t>(DrawingRecordsDWord(m + 4));
        f.Top = static_cast<int32_t>(DrawingRecordsDWord(m + 8));
        f.Right = static_cast<int32_t>(DrawingRecordsDWord(m + 12));
        f.Bottom = static_cast<int32_t>(DrawingRecordsDWord(m + 16));
        f.WidthEmu = DrawingRecordsDWord(m + 20);
        f.HeightEmu = DrawingRecordsDWord(m + 24);
        at += 34;
        if (!MetafileBytes(q + at, qlen - at, m[32], DrawingRecordsDWord(m), pic->Data)) {
            pic->Frame = {};
            ++unread;
            group.Pictures().AddRead(std::move(pic));
            return 1;
        }
    } else {
        pic->Data.assign(q + at + 1, q + qlen);
    }
    pic->Kind = kind;
    group.Pictures().AddRead(std::move(pic));
    return 1;
}

int ReadDrawingGroupRecords(TMSODrawingGroup& group, const uint8_t* data, size_t size, int& unread) {
    TMSOHeader top;
    if (!TMSOHeader::Read(data, size, top) || top.Type != msofbtDggContainer) return 1;
    const size_t end = std::min<size_t>(size, 8 + uint64_t(top.Length));
    size_t pos = 8;
    group.Pictures().Clear();
    while (end - pos >= 8) {
        TMSOHeader h;
        TMSOHeader::Read(data + pos, end - pos, h);
        pos += 8;
        if (h.Length > end - pos) return -1; // longer than what remains
        const uint8_t* body = data + pos;
        if (h.Type == msofbtBstoreContainer) {
            size_t p = 0;
            while (h.Length - p >= 8) {
                TMSOHeader e;
                TMSOHeader::Read(body + p, h.Length - p, e);
                p += 8;
                if (e.Length > h.Length - p) return -1;
                if (ReadBse(group, e, body + p, e.Length, unread) < 0) return -1;
                p += e.Length;
            }
        } else if (h.Type == msofbtDgg) {
            TMsoFbtDGG dgg(group.ShapeIds());
            if (dgg.Read(h, body, h.Length) < 0) return -1;
            group.ShapeIds() = dgg;
        } else if (h.Type == msofbtOPT) {
            TMsoFbtOpt props;
            if (props.Read(h, body, h.Length) < 0) return -1;
            group.KeptProperties.assign(data + pos - 8, body + h.Length);
        }
        pos += h.Length;
    }
    return 1;
}

} // namespace

int ReadDrawingGroup(TMSODrawingGroup& group, const uint8_t* data, size_t size, int* unreadPictures) {
    int unread = 0;
    const int r = ReadDrawingGroupRecords(group, data, size, unread);
    if (unreadPictures) *unreadPictures = unread;
    return r;
}

void WriteDrawingGroup(TMSODrawingGroup& group, TXLSBlobList& out, uint16_t maxData) {
    TMSOPictureList& pics = group.Pictures();
    const TMsoFbtDGG dgg(group.ShapeIds());
    const TMsoFbtOpt props = GroupProperties(group);
    const TMsoFbtUnknown split = SplitMenuColours();
    std::vector<XLSBlipBytes> blips;
    blips.reserve(static_cast<size_t>(pics.Count()));
    uint32_t store = pics.Count() ? 8 : 0;
    for (int i = 0; i < pics.Count(); ++i) store += BseSize(blips.emplace_back(*pics.Get(i)));
    const uint32_t total = dgg.Size() + 8 + store + props.Size() + split.Size();
    TXLSBiffWriter w(out, maxData);
    w.BeginRecord(rtMSODRAWINGGROUP, total);
    TXLSBlob b;
    TMSOHeader h;
    h.Version = 0xF;
    h.Type = msofbtDggContainer;
    h.Length = total - 8;
    h.Write(b);
    dgg.Write(b);
    if (store) {
        h.Type = msofbtBstoreContainer;
        h.Instance = static_cast<uint16_t>(pics.Count());
        h.Length = store - 8;
        h.Write(b);
    }
    w.Write(b.GetBuff(), b.GetDataLength());
    for (int i = 0; i < pics.Count(); ++i) {
        TXLSBlob e;
        WriteBse(blips[static_cast<size_t>(i)], e);
        w.Write(e.GetBuff(), e.GetDataLength());
    }
    w.Write(props.Build());
    w.Write(split.Build());
    w.Finish();
}

// ---- reading a sheet's drawing ----

namespace {

enum State : uint8_t {
    psNone,
    psDg,       // in DgContainer
    psDgAtom,   // Dg
    psGroup,    // the top SpgrContainer
    psShape,    // a top-level SpContainer
    psSp,       // its Sp
    psOpt,      // its OPT
    psTertiary, // its tertiary OPT
    psAnchor,   // its ClientAnchor
    psNested,   // anything inside a nested group
    psOther,    // a record kept as bytes only
};

class SheetDrawingReader : public XLSDrawingLoadState {
public:
    explicit SheetDrawingReader(TMsoDrawing& d) : D(d) { Reset(); }

    void Reset() {
        Parser = std::make_unique<TXLSDrawingParser>();
        States.clear();
        Parser->OnBegin = [this](const TMSOHeader& h, bool c, bool& skip) { return Begin(h, c, skip); };
        Parser->OnAtom = [this](const TMSOHeader& h, const uint8_t* p, uint32_t n) { return AtomData(h, p, n); };
        Parser->OnEnd = [this](const TMSOHeader& h, bool c) { return End(h, c); };
    }

    int Feed(const uint8_t* p, size_t n) {
        if (n == 0) return 1;
        if (Parser->Finished()) Reset(); // a new tree
        return Parser->Feed(p, n);
    }

    int Begin(const TMSOHeader& h, bool, bool& skip) {
        const State cur = States.empty() ? psNone : States.back();
        State next = psOther;
        switch (cur) {
        case psNone: next = h.Type == msofbtDgContainer ? psDg : psOther; break;
        case psDg: next = h.Type == msofbtDg ? psDgAtom : h.Type == msofbtSpgrContainer ? psGroup : psOther; break;
        case psGroup:
            if (h.Type == msofbtSpContainer || h.Type == msofbtSpgrContainer) {
                StartShape(h.Type == msofbtSpgrContainer);
                next = h.Type == msofbtSpContainer ? psShape : psNested;
            }
            break;
        case psShape:
            next = h.Type == msofbtSp             ? psSp
                   : h.Type == msofbtOPT          ? psOpt
                   : h.Type == msofbtTertiaryOPT  ? psTertiary
                   : h.Type == msofbtClientAnchor ? psAnchor
                                                  : psOther;
            if (h.Type == msofbtSpgr && Cur) Patriarch = true;
            break;
        case psNested: next = psNested; break;
        default: next = psOther; break;
        }
        States.push_back(next);
        skip = next == psOther || (next == psNested && h.Type != msofbtSp);
        return 1;
    }

    int AtomData(const TMSOHeader& h, const uint8_t* p, uint32_t n) {
        const State s = States.empty() ? psNone : States.back();
        if (s == psDgAtom) {
            D.DrawingId = h.Instance;
            XLSShapeIds& dgg = D.Group().ShapeIds();
            dgg.LastDrawingId = std::max(dgg.LastDrawingId, D.DrawingId);
            if (n >= 8) D.LastShapeId = DrawingRecordsDWord(p + 4);
            return 1;
        }
        if (!Cur || Typed) return 1;
        switch (s) {
        case psSp:
        case psNested:
            if (h.Type == msofbtSp) {
                TMsoFbtSp sp;
                if (sp.Read(h, p, n) < 0) return -1;
                XLSKeptShape& kept = KeptOf(*Cur);
                if (s == psSp) {
                    kept.ShapeType = sp.ShapeType();
                    kept.ShapeId = sp.ShapeId;
                    kept.ShapeFlags = sp.Flags;
                }
                kept.ShapeIds.push_back(sp.ShapeId);
            }
            return 1;
        case psOpt:
        case psTertiary: {
            TMsoFbtOpt o(h.Type);
            if (o.Read(h, p, n) < 0) return -1;
            std::vector<uint8_t>& kept = s == psOpt ? KeptOf(*Cur).KeptProperties : KeptOf(*Cur).KeptTertiary;
            kept.clear();
            h.Write(kept);
            kept.insert(kept.end(), p, p + n);
            uint32_t v = 0;
            if (s == psOpt) {
                Cur->Hidden = o.Get(opGroupBooleans, v) && (v & kHiddenBit);
                // Kept parsed for the shape's OBJ, which reads its value from them.
                Props = std::move(o);
                HasProps = true;
            }
            return 1;
        }
        case psAnchor: {
            TMsoFbtClientAnchor a;
            if (a.Read(h, p, n) < 0) return -1;
            SetReadAnchor(*Cur, a);
            return 1;
        }
        default: return 1;
        }
    }

    int End(const TMSOHeader&, bool) {
        if (States.empty()) return -1;
        const State s = States.back();
        States.pop_back();
        const bool topLevel = !States.empty() && States.back() == psGroup && (s == psShape || s == psNested);
        if (topLevel) EndShape();
        return 1;
    }

    void StartShape(bool group) {
        FlushCapture();
        auto k = std::make_unique<TMsoShapeContainer>(&D);
        KeptOf(*k).FromFile = true;
        if (group) k->Payload = XLSPayload::Group{};
        Cur = D.Shapes().Add(std::move(k));
        Last = Cur;
        Typed = false;
        Decided = false;
        IsGroup = group;
        Patriarch = false;
        HasProps = false;
        Parser->Capture = &Capture;
    }

    void EndShape() {
        FlushCapture();
        Parser->Capture = nullptr;
        // The shape stays the target of the OBJ and TXO records that follow it.
        if (Cur && Patriarch) {
            if (D.GroupShapeId == 0) D.GroupShapeId = KeptOf(*Cur).ShapeId;
            D.Shapes().Remove(Cur);
            Last = nullptr;
            Cur = nullptr;
        }
    }

    // Drawing bytes taken so far go to the kept shape they belong to.
    void FlushCapture() {
        if (Capture.empty()) return;
        TMsoShapeContainer* k = KeptTarget();
        if (k) {
            std::vector<XLSKeptShape::Segment>& segments = KeptOf(*k).Segments;
            if (segments.empty() || !segments.back().Records.empty()) segments.emplace_back();
            auto& d = segments.back().Drawing;
            d.insert(d.end(), Capture.begin(), Capture.end());
        }
        Capture.clear();
    }

    // The open shape kept as read (not one turned into a note or a picture).
    TMsoShapeContainer* KeptTarget() const { return Cur; }

    void Keep(uint16_t id, const TXLSBlob* b) {
        TMsoShapeContainer* k = KeptTarget();
        if (!k) return;
        std::vector<XLSKeptShape::Segment>& segments = KeptOf(*k).Segments;
        if (segments.empty()) segments.emplace_back();
        XLSKeptRecord r;
        r.Id = id;
        if (b && b->GetDataLength()) r.Body.assign(b->GetBuff(), b->GetBuff() + b->GetDataLength());
        segments.back().Records.push_back(std::move(r));
    }

    // The shape the next OBJ, TXO or NOTE belongs to.
    TMsoShapeContainer* Target() const { return Cur ? Cur : Last; }

    TMsoDrawing& D;
    std::unique_ptr<TXLSDrawingParser> Parser;
    std::vector<State> States;
    std::vector<uint8_t> Capture;
    TMsoShapeContainer* Cur = nullptr; // the open top-level shape (kept until its OBJ says otherwise)
    TMsoShapeContainer* Last = nullptr;
    TMsoFbtOpt Props; // the open shape's properties as read, when HasProps
    bool HasProps = false;
    int ChartSeries = 0;    // SERIES records of the chart being read
    bool ChartOver = false; // past the limit: the rest of the chart is passed over

    // Takes a shape out of the sheet, nothing left pointing at it.
    void Drop(TMsoShapeContainer* s) {
        if (Cur == s) Cur = nullptr;
        if (Last == s) Last = nullptr;
        D.RemoveShape(s);
    }
    bool Typed = false, Decided = false, IsGroup = false, Patriarch = false;
};

SheetDrawingReader& ReaderOf(TMsoDrawing& d) {
    auto* r = dynamic_cast<SheetDrawingReader*>(d.LoadState.get());
    if (!r) {
        d.LoadState = std::make_unique<SheetDrawingReader>(d);
        r = static_cast<SheetDrawingReader*>(d.LoadState.get());
    }
    return *r;
}

int FeedBodies(SheetDrawingReader& r, const std::vector<const TXLSBlob*>& bodies, size_t from) {
    for (size_t i = from; i < bodies.size(); ++i)
        if (r.Feed(DrawingRecordsBytes(bodies[i]), Len(bodies[i])) < 0) return -1;
    return 1;
}

struct ObjCommon {
    bool Found = false;
    uint16_t Type = 0, Id = 0, Flags = 0;
    int32_t ClipFormat = -1, PictureFlags = -1;
    std::vector<uint8_t> Formula;
    std::vector<uint8_t> Macro; // the macro sub-record, header included
};

// The sub-records of an OBJ body: -1 when one runs past the body.
int ParseObjBody(const uint8_t* p, uint32_t len, ObjCommon& o) {
    uint32_t pos = 0;
    while (len - pos >= 4) {
        const uint16_t ft = DrawingRecordsWord(p + pos), cb = DrawingRecordsWord(p + pos + 2);
        if (ft == 0) break;
        // List data of a drop-down runs to the end of the record whatever its length says.
        if (ft == ftLbsData) break;
        if (cb > len - pos - 4) return -1;
        const uint8_t* d = p + pos + 4;
        if (ft == ftCmo) {
            if (cb < 6) return -1;
            o.Found = true;
            o.Type = DrawingRecordsWord(d);
            o.Id = DrawingRecordsWord(d + 2);
            o.Flags = DrawingRecordsWord(d + 4);
        } else if (ft == ftCf && cb >= 2) {
            o.ClipFormat = DrawingRecordsWord(d);
        } else if (ft == ftPioGrbit && cb >= 2) {
            o.PictureFlags = DrawingRecordsWord(d);
        } else if (ft == ftPictFmla) {
            o.Formula.assign(p + pos, p + pos + 4 + cb);
        } else if (ft == ftMacro) {
            o.Macro.assign(p + pos, p + pos + 4 + cb);
        }
        pos += 4 + cb;
    }
    return 1;
}

} // namespace

int ReadMsoDrawing(TMsoDrawing& d, const std::vector<const TXLSBlob*>& bodies) {
    return FeedBodies(ReaderOf(d), bodies, 0);
}

// The value of a shape read: its kind, flips and adjust values by its .xls numbers and its
// properties (null when it has none).
void ReadShapeValue(TMsoShapeContainer& s, const TMsoFbtOpt* props) {
    ReadXlsShapeValue(s, KeptOf(s).ShapeType, KeptOf(s).ObjType, KeptOf(s).ShapeFlags, props);
}

int ReadObj(TMsoDrawing& d, const std::vector<const TXLSBlob*>& bodies) {
    SheetDrawingReader& r = ReaderOf(d);
    if (bodies.empty()) return -1;
    ObjCommon o;
    if (ParseObjBody(DrawingRecordsBytes(bodies[0]), Len(bodies[0]), o) < 0) return -1;
    TMsoShapeContainer* t = r.Target();
    if (o.Found) d.SeenObjId(o.Id);
    if (t && r.Cur == t && !r.Decided && !r.IsGroup && o.Found) {
        r.Decided = true;
        TMsoShapeContainer* k = r.Cur;
        XLSKeptShape& read = KeptOf(*k);
        std::unique_ptr<TMsoShapeContainer> typed;
        if (read.ShapeType == msosptTextBox && o.Type == otNote) {
            typed = std::make_unique<TMsoShapeContainer>(&d);
        } else if (read.ShapeType == msosptPictureFrame && o.Type == otPicture) {
            auto f = std::make_unique<TMsoShapeContainer>(&d);
            uint32_t index = 0;
            if (r.HasProps && r.Props.Get(opPictureIndex, index)) f->Shape.PictureIndex = index;
            XLSKeptShape& picture = KeptOf(*f);
            picture.ClipFormat = o.ClipFormat;
            picture.PictureFlags = o.PictureFlags;
            picture.FormulaSubRecord = o.Formula;
            // Named once the file's names are known.
            picture.MacroRead = std::move(o.Macro);
            typed = std::move(f);
        }
        if (typed && k->HasAnchor()) {
            XLSKeptShape& kept = KeptOf(*typed);
            kept.ShapeType = read.ShapeType;
            kept.ShapeId = read.ShapeId;
            kept.ShapeFlags = read.ShapeFlags;
            typed->Hidden = k->Hidden;
            kept.FromFile = true;
            kept.KeptProperties = std::move(read.KeptProperties);
            kept.KeptTertiary = std::move(read.KeptTertiary);
            typed->FAnchor = k->FAnchor;
            kept.KeptAnchor = std::move(read.KeptAnchor);
            kept.KeptAnchorOf = read.KeptAnchorOf;
            typed->ObjId = o.Id;
            kept.ObjType = o.Type;
            kept.ObjFlags = o.Flags;
            ReadShapeValue(*typed, r.HasProps ? &r.Props : nullptr);
            if (o.Type == otNote) typed->Payload = XLSPayload::Note{};
            r.Capture.clear();
            r.Parser->Capture = nullptr;
            d.Shapes().Remove(k);
            TMsoShapeContainer* added = d.Shapes().Add(std::move(typed));
            r.Cur = nullptr;
            r.Last = added;
            r.Typed = true;
            return FeedBodies(r, bodies, 1);
        }
        k->ObjId = o.Id;
        read.ObjType = o.Type;
        read.ObjFlags = o.Flags;
        ReadShapeValue(*k, r.HasProps ? &r.Props : nullptr);
        if (o.Type == otComboBox && (o.Flags & kObjFilterArrow)) k->Payload = XLSPayload::FilterArrow{};
    }
    r.FlushCapture();
    r.Keep(rtOBJ, bodies[0]);
    return FeedBodies(r, bodies, 1);
}

namespace {

uint8_t RotatedLeft3(uint8_t v) { return static_cast<uint8_t>((v << 3) | (v >> 5)); }

bool Printable(const std::u16string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char16_t c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r'; });
}

// One text body, plain or with every byte rotated right by 3 bits (the protected form).
std::u16string TxoText(const uint8_t* q, uint32_t n, size_t limit, bool rotated) {
    // Read in place and sized once: a sheet of many notes made a copy and a growing text for each.
    const auto byte = [&](uint32_t k) { return rotated ? RotatedLeft3(q[k]) : q[k]; };
    const bool wide = byte(0) & 1;
    const uint32_t step = wide ? 2 : 1;
    std::u16string text;
    text.reserve(std::min<size_t>(limit, (n - 1) / step));
    for (uint32_t k = 1; k + step <= n && text.size() < limit; k += step)
        text.push_back(wide ? static_cast<char16_t>(byte(k) | (byte(k + 1) << 8)) : static_cast<char16_t>(byte(k)));
    return text;
}

// The text of a protected workbook's object: writers give it plain or rotated. The flags byte
// tells a wide text apart; an 8-bit one is taken in the form that reads as text. Empty with
// unreadable set when neither form does.
std::u16string ProtectedTxoText(const uint8_t* q, uint32_t n, size_t limit, bool& unreadable) {
    const bool plainFlags = (q[0] & 0xFE) == 0, rotatedFlags = (RotatedLeft3(q[0]) & 0xFE) == 0;
    if (plainFlags && (q[0] & 1)) return TxoText(q, n, limit, false);
    if (rotatedFlags && (RotatedLeft3(q[0]) & 1)) return TxoText(q, n, limit, true);
    if (plainFlags) {
        std::u16string plain = TxoText(q, n, limit, false);
        if (Printable(plain)) return plain;
        if (std::u16string turned = TxoText(q, n, limit, true); Printable(turned)) return turned;
    }
    unreadable = true;
    return {};
}

} // namespace

int ReadTxo(TMsoDrawing& d, const std::vector<const TXLSBlob*>& bodies, bool textProtected, bool* textDropped,
            const std::vector<TXLSStyleFont>* fonts) {
    SheetDrawingReader& r = ReaderOf(d);
    if (bodies.empty() || Len(bodies[0]) < 14) return -1;
    const uint8_t* p = DrawingRecordsBytes(bodies[0]);
    const uint16_t cch = DrawingRecordsWord(p + 10), cbRuns = DrawingRecordsWord(p + 12);
    // Text bodies until cch characters, then run bodies until cbRuns bytes; the rest continue the
    // drawing.
    std::u16string text;
    bool unreadable = false;
    size_t i = 1;
    while (text.size() < cch) {
        if (i >= bodies.size() || Len(bodies[i]) < 1) return -1;
        const uint8_t* q = DrawingRecordsBytes(bodies[i]);
        const uint32_t n = Len(bodies[i]);
        const size_t limit = cch - text.size();
        std::u16string part = textProtected ? ProtectedTxoText(q, n, limit, unreadable) : TxoText(q, n, limit, false);
        if (text.empty()) text = std::move(part);
        else text += part;
        ++i;
        // Its length unknown, the unreadable body is taken as the whole text (as writers give it).
        if (unreadable) break;
    }
    if (unreadable) text.clear();
    if (unreadable && textDropped) *textDropped = true;
    std::vector<uint8_t> runs;
    while (runs.size() < cbRuns) {
        if (i >= bodies.size()) return -1;
        runs.insert(runs.end(), DrawingRecordsBytes(bodies[i]), DrawingRecordsBytes(bodies[i]) + Len(bodies[i]));
        ++i;
    }
    TMsoShapeContainer* t = r.Target();
    if (t && t->GetKind() == XLSShapeKind::Note) {
        t->Shape.Text = std::move(text);
        TXLSComment note(t);
        if (fonts && !fonts->empty()) note.SetRuns(NoteRunsOfTxo(runs, t->Shape.Text.size(), *fonts));
    } else {
        r.FlushCapture();
        for (size_t k = 0; k < i; ++k) r.Keep(k == 0 ? rtTXO : rtCONTINUE, bodies[k]);
        // Other formats show a drawn shape's text.
        if (TMsoShapeContainer* kept = r.KeptTarget()) kept->Shape.Text = std::move(text);
    }
    return FeedBodies(r, bodies, i);
}

int ReadNote(TMsoDrawing& d, const TXLSBlob* body) {
    const uint32_t n = Len(body);
    if (n < 8) return -1;
    const uint8_t* p = DrawingRecordsBytes(body);
    const uint16_t row = DrawingRecordsWord(p), col = DrawingRecordsWord(p + 2), options = DrawingRecordsWord(p + 4),
                   objId = DrawingRecordsWord(p + 6);
    std::u16string author;
    if (n >= 11) {
        const uint16_t cch = DrawingRecordsWord(p + 8);
        const bool wide = p[10] & 1;
        if (uint64_t(cch) * (wide ? 2 : 1) > n - 11) return -1;
        for (uint32_t k = 0; k < cch; ++k)
            author.push_back(wide ? static_cast<char16_t>(DrawingRecordsWord(p + 11 + 2 * k))
                                  : static_cast<char16_t>(p[11 + k]));
    }
    TMsoShapeContainer* s = d.Shapes().FindObj(objId);
    if (XLSPayload::Note* note = s ? s->Note() : nullptr) {
        note->Row = row;
        note->Column = col;
        note->Options = options;
        note->Author = std::move(author);
    }
    return 1;
}

int ReadChartRecord(TMsoDrawing& d, uint16_t id, const std::vector<const TXLSBlob*>& bodies, TXLSCalculator* calc,
                    uint16_t sheet) {
    SheetDrawingReader& r = ReaderOf(d);
    if (r.ChartOver) {
        if (id != rtEOF) return 1;
        r.ChartOver = false;
        if (TMsoShapeContainer* k = r.KeptTarget()) r.Drop(k);
        return kChartLeftOut;
    }
    TMsoShapeContainer* k = r.KeptTarget();
    if (!k) return 1;
    XLSKeptShape& kept = KeptOf(*k);
    if (kept.ObjType != otChart || kept.Segments.empty()) return 1;
    auto* frame = k->As<XLSPayload::Chart>();
    if (!frame) return 1;
    if (!frame->Value) {
        if (id != rtBOF) return 1; // a chart starts with its BOF
        frame->Value = std::make_unique<TXLSCustomChart>(calc, sheet);
        kept.ChartSegment = static_cast<int>(kept.Segments.size()) - 1;
        r.ChartSeries = 0;
    }
    // Past what an .xls chart holds the chart is left out anyway: the rest of it is not kept.
    if (id == rtCHSERIES && ++r.ChartSeries > kMaxChartSeriesRecords) {
        frame->Value.reset();
        r.ChartOver = true;
        return 1;
    }
    for (size_t i = 0; i < bodies.size(); ++i)
        AddChartRecord(*frame->Value, i == 0 ? id : rtCONTINUE, Len(bodies[i]), DrawingRecordsBytes(bodies[i]));
    if (bodies.empty()) AddChartRecord(*frame->Value, id, 0, nullptr);
    return 1;
}

int FinishDrawing(TMsoDrawing& d) {
    if (auto* r = dynamic_cast<SheetDrawingReader*>(d.LoadState.get())) r->FlushCapture();
    d.LoadState.reset();
    MeasureReadAnchors(d);
    // The shapes the lists hold already, looked up once each (asking the lists shape by shape made
    // a sheet of 100,000 notes quadratic).
    std::unordered_set<const TMsoShapeContainer*> held;
    for (int i = 1; i <= d.Comments().Count(); ++i) held.insert(d.Comments().GetItem(i)->NoteShape());
    for (int i = 1; i <= d.Pictures().Count(); ++i) held.insert(d.Pictures().GetItem(i)->Shape);
    for (const auto& s : d.Shapes().All()) {
        if (held.count(s.get())) continue;
        if (s->GetKind() == XLSShapeKind::Note) d.Comments().AddComment(s.get());
        else if (s->Is(XLSShapeKind::Picture)) d.Pictures().AddPicture(s.get());
    }
    return 1;
}

// ---- writing a sheet's drawing ----

std::vector<TMsoShapeContainer*> ShapesToWrite(TMsoDrawing& d) {
    std::vector<TMsoShapeContainer*> out;
    // A shape beyond the .xls grid is left out (the save names it); a note or a filter arrow on a
    // cell of the grid has its box cut to the grid.
    const auto inGrid = [](const TMsoShapeContainer& s) { return s.HasAnchor() && AnchorInBiff8Grid(*s.GetAnchor()); };
    for (const auto& s : d.Shapes().All()) {
        const XLSKeptShape& k = KeptOf(std::as_const(*s));
        if (!XlsNumbersObject(*s, k)) continue;
        if (HeldAsRecords(*s, k)) {
            // Kept as read: its anchor lies in the bytes; made from a value: built inside the grid.
            if (KeptDrawingSize(k) > 0 && (!s->HasAnchor() || k.FromFile || inGrid(*s))) out.push_back(s.get());
        } else if (s->GetKind() == XLSShapeKind::Note) {
            if (InBiff8Grid(s->Note()->Row, s->Note()->Column) && s->HasAnchor()) out.push_back(s.get());
        } else if (s->GetKind() == XLSShapeKind::FilterArrow) {
            if (s->HasAnchor() && InBiff8Grid(s->GetAnchor()->Row1, s->GetAnchor()->Col1)) out.push_back(s.get());
        } else if (s->GetKind() == XLSShapeKind::Picture || s->IsText()) {
            if (inGrid(*s)) out.push_back(s.get());
        }
    }
    return out;
}

namespace {

// Whether the shape is a combo box marked as a filter's arrow.
bool IsFilterArrow(const TMsoShapeContainer& s) {
    const XlsShapeNumbers n = XlsNumbersOf(s);
    return n.ObjType == otComboBox && (n.ObjFlags & kObjFilterArrow);
}

// A filter arrow read from a file: a combo box marked as a filter's, anchored on the cell.
TMsoShapeContainer* FindArrow(const TMsoDrawing& d, int32_t row, int32_t column) {
    for (const auto& s : d.Shapes().All())
        if (s->HasAnchor() && s->GetAnchor()->Row1 == row && s->GetAnchor()->Col1 == column && IsFilterArrow(*s))
            return s.get();
    return nullptr;
}

// Each filter column gets its drop-down arrow on the header cell: the one it has (moved to where
// the column now is), one read from the file at that cell, or a new one. Arrows made here for an
// earlier filter area go.
void PlaceFilterArrows(IXLSWorksheet& sheet) {
    TXLSAutofilter& f = sheet.Features().Autofilter();
    XLSArea area;
    const bool active = f.IsActive() && f.GetArea(area) && InBiff8Grid(area.Row1, area.Column2);
    if (!active && !sheet.GetDrawing()) return;
    TMsoDrawing& d = sheet.Drawing();
    std::vector<const TMsoShapeContainer*> used;
    for (int i = 0; active && i < f.GetCount(); ++i) {
        TXLSAutofilterItem& item = *f.GetItem(i);
        const int32_t row = area.Row1, column = area.Column1 + i;
        TMsoShapeContainer* s =
            item.DropDownShape > 0 ? d.Shapes().FindObj(static_cast<uint16_t>(item.DropDownShape)) : nullptr;
        if (s && s->Is(XLSShapeKind::FilterArrow)) s->PlaceAt(row, column);
        else if (s && !IsFilterArrow(*s)) s = nullptr; // the id names some other object
        if (!s) s = FindArrow(d, row, column);
        if (!s) s = d.AddComboBox(row, column);
        if (!s) continue;
        item.DropDownShape = s->ObjId;
        used.push_back(s);
    }
    std::vector<TMsoShapeContainer*> stale;
    for (const auto& s : d.Shapes().All())
        if (s->Is(XLSShapeKind::FilterArrow) && std::find(used.begin(), used.end(), s.get()) == used.end())
            stale.push_back(s.get());
    for (TMsoShapeContainer* s : stale) d.RemoveShape(s);
}

} // namespace

bool PrepareDrawingSave(TXLSWorkbook& book) {
    IXLSWorkSheets& sheets = book.GetWorksheets();
    for (int i = 1; i <= sheets.GetCount(); ++i) PlaceFilterArrows(*sheets.RawItem(i));
    bool any = false;
    for (int i = 1; i <= sheets.GetCount(); ++i)
        if (sheets.RawItem(i)->GetDrawing()) any = true;
    if (!any && !book.HasDrawingGroup()) return false;
    TMSODrawingGroup& group = book.DrawingGroup();
    group.ResetCounters();
    bool write = group.Pictures().Count() > 0;
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet* s = sheets.RawItem(i);
        if (!s->GetDrawing()) continue;
        TMsoDrawing& d = s->Drawing();
        const auto shapes = ShapesToWrite(d);
        if (shapes.empty()) continue;
        AssignShapeIds(d, shapes);
        write = true;
    }
    return write;
}

namespace {

void Hdr(TXLSBlob& b, uint16_t version, uint16_t instance, uint16_t type, uint32_t length) {
    TMSOHeader h;
    h.Version = version;
    h.Instance = instance;
    h.Type = type;
    h.Length = length;
    h.Write(b);
}

// The note's comment-object data: a note id derived from its sheet drawing and object id.
void NoteSubRecord(TXLSBlob& b, const TMsoDrawing& d, uint16_t objId) {
    std::vector<uint8_t> seed = {static_cast<uint8_t>(d.DrawingId), static_cast<uint8_t>(d.DrawingId >> 8),
                                 static_cast<uint8_t>(objId), static_cast<uint8_t>(objId >> 8)};
    const auto guid = TMD4Hash::Of(seed);
    b.AddWord(ftNts);
    b.AddWord(22);
    for (uint8_t v : guid) b.AddByte(v);
    b.AddWord(0);
    b.AddDWord(0);
}

// A sheet drawing on its way out: the drawing tree gathers in Buf and goes out as MSODRAWING
// records before each record of another kind.
struct SheetDrawingOut {
    SheetDrawingOut(const std::function<void(uint16_t, const uint8_t*, size_t)>& add, uint16_t limit)
        : Add(add), Limit(limit) {}

    const std::function<void(uint16_t, const uint8_t*, size_t)>& Add;
    uint16_t Limit;
    TXLSBlob Buf;

    void Flush() {
        // Long drawing runs go out as several MSODRAWING records: the tree continues across them.
        const uint32_t n = Buf.GetDataLength();
        for (uint32_t at = 0; at < n; at += Limit)
            Add(rtMSODRAWING, Buf.GetBuff() + at, std::min<uint32_t>(Limit, n - at));
        Buf.Reset();
    }
    void Record(uint16_t id, const TXLSBlob& b) { Add(id, b.GetBuff(), b.GetDataLength()); }
};

// The drawing container's header, its drawing record and the group shape, sized for all shapes.
void WriteDrawingHead(TXLSBlob& buf, const TMsoDrawing& d, const std::vector<TMsoShapeContainer*>& shapes) {
    uint32_t sizes = 0, count = 0;
    for (TMsoShapeContainer* s : shapes) {
        sizes += ShapeDrawingSize(*s);
        const XLSKeptShape& k = KeptOf(std::as_const(*s));
        count += HeldAsRecords(*s, k) ? std::max<uint32_t>(1, static_cast<uint32_t>(k.ShapeIds.size())) : 1;
    }
    const uint32_t total = 80 + sizes;
    Hdr(buf, 0xF, 0, msofbtDgContainer, total - 8);
    Hdr(buf, 0, static_cast<uint16_t>(d.DrawingId), msofbtDg, 8);
    buf.AddDWord(count + 1);
    buf.AddDWord(d.LastShapeId);
    Hdr(buf, 0xF, 0, msofbtSpgrContainer, total - 32);
    Hdr(buf, 0xF, 0, msofbtSpContainer, 40);
    Hdr(buf, 1, 0, msofbtSpgr, 16);
    for (int i = 0; i < 4; ++i) buf.AddDWord(0);
    Hdr(buf, 2, 0, msofbtSp, 8);
    buf.AddDWord(d.GroupShapeId);
    buf.AddDWord(5);
}

// A shape kept from the file as read: its drawing pieces and records, the chart among them.
void WriteKeptShape(SheetDrawingOut& out, const TMsoShapeContainer& k) {
    bool first = true; // the shape's own OBJ record, whose macro goes by its name's new number
    const XLSKeptShape& kept = KeptOf(k);
    for (size_t i = 0; i < kept.Segments.size(); ++i) {
        const XLSKeptShape::Segment& seg = kept.Segments[i];
        if (!seg.Drawing.empty())
            out.Buf.CopyBytesAt(seg.Drawing.data(), 0, static_cast<uint32_t>(seg.Drawing.size()),
                                out.Buf.GetDataLength());
        if (seg.Records.empty()) continue;
        out.Flush();
        for (const XLSKeptRecord& r : seg.Records) {
            if (r.Id == rtOBJ && first) {
                first = false;
                if (!k.Macro.empty()) {
                    const std::vector<uint8_t> obj =
                        qm::xls::ObjWithMacroRecord(r.Body, kept.MacroXti, kept.MacroRecord);
                    out.Add(r.Id, obj.data(), obj.size());
                    continue;
                }
            }
            out.Add(r.Id, r.Body.data(), r.Body.size());
        }
        if (const TXLSCustomChart* chart = k.ChartValue(); chart && static_cast<int>(i) == kept.ChartSegment)
            for (int c = 0; c < chart->Count(); ++c) {
                const auto rec = ChartRecord(*chart, c);
                out.Add(chart->Items[static_cast<size_t>(c)].Id, rec->GetBuff() + 4, rec->GetDataLength() - 4);
            }
    }
}

TXLSBlob ComboBoxObj(const TMsoShapeContainer& s) {
    // Common data, scroll-bar data, then the list data, which runs to the record's end.
    const XlsShapeNumbers n = XlsNumbersOf(s);
    TXLSBlob obj;
    obj.AddWord(ftCmo);
    obj.AddWord(18);
    obj.AddWord(n.ObjType);
    obj.AddWord(static_cast<uint16_t>(s.ObjId));
    obj.AddWord(n.ObjFlags);
    for (int i = 0; i < 12; ++i) obj.AddByte(0);
    obj.AddWord(ftSbs);
    obj.AddWord(20);
    for (uint16_t w : {0, 0, 0, 0, 100, 1, 10, 0, 16, 1}) obj.AddWord(w);
    obj.AddWord(ftLbsData);
    obj.AddWord(kLbsFilterContinued);
    for (uint16_t w : {0, 0, 4, 769, 0, 2, 8, 162, 0, 0}) obj.AddWord(w);
    return obj;
}

// The OBJ body of a picture, note or drawn shape.
// The macro the shape runs, by the number its name was written under.
void AddMacro(TXLSBlob& obj, const TMsoShapeContainer& s) {
    const XLSKeptShape& kept = KeptOf(s);
    if (s.Macro.empty() || !kept.MacroRecord) return;
    const std::vector<uint8_t> sub = qm::xls::MacroSubRecord(kept.MacroXti, kept.MacroRecord);
    obj.CopyBytesAt(sub.data(), 0, static_cast<uint32_t>(sub.size()), obj.GetDataLength());
}

TXLSBlob ShapeObj(const TMsoDrawing& d, TMsoShapeContainer& s) {
    const XlsShapeNumbers n = XlsNumbersOf(s);
    TXLSBlob obj;
    obj.AddWord(ftCmo);
    obj.AddWord(18);
    obj.AddWord(n.ObjType);
    obj.AddWord(static_cast<uint16_t>(s.ObjId));
    obj.AddWord(s.IsDrawn() ? n.ObjFlags : kObjPrinted);
    for (int i = 0; i < 12; ++i) obj.AddByte(0);
    if (s.Is(XLSShapeKind::Picture)) {
        const TMsoShapeContainer* f = &s;
        if (const int32_t clip = XlsClipFormatOf(*f); clip >= 0) {
            obj.AddWord(ftCf);
            obj.AddWord(2);
            obj.AddWord(static_cast<uint16_t>(clip));
        }
        if (const int32_t options = XlsPictureOptionsOf(*f); options >= 0) {
            obj.AddWord(ftPioGrbit);
            obj.AddWord(2);
            obj.AddWord(static_cast<uint16_t>(options));
        }
        AddMacro(obj, s);
        if (const std::vector<uint8_t>& formula = KeptOf(*f).FormulaSubRecord; !formula.empty())
            obj.CopyBytesAt(formula.data(), 0, static_cast<uint32_t>(formula.size()), obj.GetDataLength());
    } else if (s.GetKind() == XLSShapeKind::Note) {
        NoteSubRecord(obj, d, static_cast<uint16_t>(s.ObjId));
    } else if (s.IsDrawn()) {
        AddMacro(obj, s);
    }
    obj.AddDWord(0); // end
    return obj;
}

// The text box record of a note or drawn shape, its text and its formatting runs.
void WriteShapeText(SheetDrawingOut& out, TMsoShapeContainer& s, bool note) {
    Hdr(out.Buf, 0, 0, msofbtClientTextbox, 0);
    out.Flush();
    // The count field holds 16 bits; a longer text keeps its first 65535 units (not inside a
    // surrogate pair).
    std::u16string_view text = s.Shape.Text;
    if (text.size() > 65535) {
        size_t n = 65535;
        if (qm::IsHighSurrogate(text[n - 1])) --n;
        text = text.substr(0, n);
    }
    TXLSBlob txo;
    txo.AddWord(note ? kTxoLeftTop : kTxoLeftTopLocked); // a drawn box's text locked
    txo.AddWord(0);
    for (int i = 0; i < 6; ++i) txo.AddByte(0);
    const std::vector<uint8_t> runs = text.empty() ? std::vector<uint8_t>() : NoteRunBytes(s, text.size());
    txo.AddWord(static_cast<uint16_t>(text.size()));
    txo.AddWord(static_cast<uint16_t>(runs.size()));
    txo.AddDWord(0);
    out.Record(rtTXO, txo);
    if (text.empty()) return;
    // Every text CONTINUE starts with its own flags byte.
    const size_t perRecord = (out.Limit - 1u) / 2u;
    for (size_t at = 0; at < text.size();) {
        size_t n = std::min(perRecord, text.size() - at);
        if (at + n < text.size() && qm::IsHighSurrogate(text[at + n - 1])) --n;
        TXLSBlob c;
        c.AddByte(1);
        c.AddWideString(text.substr(at, n));
        out.Record(rtCONTINUE, c);
        at += n;
    }
    // Runs of 8 bytes, as many as a record holds in each.
    const size_t perRunRecord = std::max<size_t>(8, out.Limit / 8u * 8u);
    for (size_t at = 0; at < runs.size(); at += perRunRecord) {
        TXLSBlob c;
        const size_t n = std::min(perRunRecord, runs.size() - at);
        c.CopyBytesAt(runs.data() + at, 0, static_cast<uint32_t>(n), 0);
        out.Record(rtCONTINUE, c);
    }
}

// The NOTE records of the notes, after the drawing.
void WriteNoteRecords(SheetDrawingOut& out, const std::vector<TMsoShapeContainer*>& shapes) {
    for (TMsoShapeContainer* s : shapes) {
        const XLSPayload::Note* tb = s->Note();
        if (!tb) continue;
        TXLSBlob note;
        note.AddWord(static_cast<uint16_t>(tb->Row));
        note.AddWord(static_cast<uint16_t>(tb->Column));
        note.AddWord(tb->Options);
        note.AddWord(static_cast<uint16_t>(s->ObjId));
        const std::u16string author = tb->Author.substr(0, 54);
        note.AddWord(static_cast<uint16_t>(author.size()));
        note.AddByte(author.empty() ? 0 : 1);
        if (!author.empty()) note.AddWideString(std::u16string_view(author));
        note.AddByte(0);
        out.Record(rtNOTE, note);
    }
}

} // namespace

void WriteSheetDrawing(TMsoDrawing& d, const std::function<void(uint16_t, const uint8_t*, size_t)>& add,
                       uint16_t limit) {
    const auto shapes = ShapesToWrite(d);
    if (shapes.empty()) return;
    SheetDrawingOut out(add, limit);
    WriteDrawingHead(out.Buf, d, shapes);
    for (TMsoShapeContainer* s : shapes) {
        if (HeldAsRecords(*s, KeptOf(std::as_const(*s)))) {
            WriteKeptShape(out, *s);
            continue;
        }
        // Not held as records from here on: its kind alone says what it is.
        WriteSpContainer(*s, out.Buf);
        out.Flush();
        if (s->GetKind() == XLSShapeKind::FilterArrow) {
            out.Record(rtOBJ, ComboBoxObj(*s));
            continue;
        }
        out.Record(rtOBJ, ShapeObj(d, *s));
        const bool note = s->GetKind() == XLSShapeKind::Note;
        if (!note && (!s->IsText() || s->IsLine())) continue;
        WriteShapeText(out, *s, note);
    }
    out.Flush();
    WriteNoteRecords(out, shapes);
}

void WriteNotesBiff5(TMsoDrawing& d, const std::function<void(uint16_t, const uint8_t*, size_t)>& add,
                     const std::function<std::string(std::string_view)>& encode) {
    for (const auto& s : d.Shapes().All()) {
        const XLSPayload::Note* tb = s->Note();
        if (!tb || !InBiff8Grid(tb->Row, tb->Column)) continue;
        std::string bytes = encode(qm::Utf16ToUtf8(s->Shape.Text));
        if (bytes.size() > 65535) bytes.resize(65535);
        size_t at = 0;
        bool first = true;
        do {
            // Pieces of at most 2048 bytes that never split a double-byte character.
            size_t n = 0;
            while (at + n < bytes.size()) {
                const size_t step = static_cast<uint8_t>(bytes[at + n]) >= 0x81 && at + n + 1 < bytes.size() ? 2 : 1;
                if (n + step > 2048) break;
                n += step;
            }
            TXLSBlob b;
            b.AddWord(first ? static_cast<uint16_t>(tb->Row) : noteContinuationRow);
            b.AddWord(first ? static_cast<uint16_t>(tb->Column) : 0);
            b.AddWord(static_cast<uint16_t>(first ? bytes.size() : n));
            b.AddString(std::string_view(bytes).substr(at, n));
            add(rtNOTE, b.GetBuff(), b.GetDataLength());
            at += n;
            first = false;
        } while (at < bytes.size());
    }
}

} // namespace qm::xls
