#include "spreadsheet/formats/biff/XLSClientAnchor.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"

#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <array>

namespace qm::xls {

namespace {

constexpr int64_t kColumnUnits = 1024, kRowUnits = 256;
// Placement flags: the shape doesn't move with its cells (bit 0), doesn't size with them (bit 1).
constexpr uint16_t kFixedPlace = 1, kFixedSize = 2;

// Units into a line rounded down to metric units, metric units back to the nearest unit: a line of
// more than 2 metric units a unit (a pixel column has 9.3, a quarter-point row 12.4) gives every
// unit back unchanged.
int64_t Emu(int64_t size, uint16_t units, int64_t whole) { return size * units / whole; }

uint16_t Units(int64_t size, int64_t emu, int64_t whole) {
    if (size <= 0 || emu <= 0) return 0;
    return static_cast<uint16_t>(std::min<int64_t>((emu * whole + size / 2) / size, whole));
}

XLSPlacement PlacementOf(uint16_t flags) {
    return (flags & kFixedPlace)  ? XLSPlacement::Absolute
           : (flags & kFixedSize) ? XLSPlacement::MoveOnly
                                  : XLSPlacement::MoveAndSize;
}

uint16_t FlagsOf(XLSPlacement p) {
    switch (p) {
    case XLSPlacement::MoveAndSize: return 0;
    case XLSPlacement::MoveOnly: return kFixedSize;
    case XLSPlacement::Absolute: return kFixedPlace | kFixedSize;
    }
    return 0;
}

// The record's body.
std::array<uint8_t, 18> BytesOf(const TMsoFbtClientAnchor& c) {
    std::array<uint8_t, 18> b;
    size_t i = 0;
    for (uint16_t v : {c.Flags, c.Col1, c.Dx1, c.Row1, c.Dy1, c.Col2, c.Dx2, c.Row2, c.Dy2}) {
        b[i++] = static_cast<uint8_t>(v);
        b[i++] = static_cast<uint8_t>(v >> 8);
    }
    return b;
}

// The client anchor kept from the file, false when none.
bool KeptClient(const TMsoShapeContainer& s, TMsoFbtClientAnchor& c) {
    return KeptOf(s).KeptAnchor &&
           c.Read(c.Header, KeptOf(s).KeptAnchor->data(), static_cast<uint32_t>(KeptOf(s).KeptAnchor->size())) > 0;
}

} // namespace

bool AnchorInBiff8Grid(const XLSShapeAnchor& a) { return InBiff8Grid(a.Row1, a.Col1) && InBiff8Grid(a.Row2, a.Col2); }

XLSShapeAnchor AnchorOfClient(const TMsoFbtClientAnchor& c, const IXLSWorksheet& sheet) {
    XLSShapeAnchor a;
    a.Placement = PlacementOf(c.Flags);
    a.Col1 = c.Col1, a.Row1 = c.Row1, a.Col2 = c.Col2, a.Row2 = c.Row2;
    a.Dx1Emu = Emu(sheet.DrawingColumnEmu(c.Col1), c.Dx1, kColumnUnits);
    a.Dy1Emu = Emu(sheet.DrawingRowEmu(c.Row1), c.Dy1, kRowUnits);
    a.Dx2Emu = Emu(sheet.DrawingColumnEmu(c.Col2), c.Dx2, kColumnUnits);
    a.Dy2Emu = Emu(sheet.DrawingRowEmu(c.Row2), c.Dy2, kRowUnits);
    return a;
}

TMsoFbtClientAnchor ClientOfAnchor(const XLSShapeAnchor& a, const IXLSWorksheet& sheet) {
    TMsoFbtClientAnchor c;
    c.Flags = FlagsOf(a.Placement);
    c.Col1 = ClipBiff8Column(a.Col1), c.Row1 = ClipBiff8Row(a.Row1);
    c.Col2 = ClipBiff8Column(a.Col2), c.Row2 = ClipBiff8Row(a.Row2);
    c.Dx1 = Units(sheet.DrawingColumnEmu(c.Col1), a.Dx1Emu, kColumnUnits);
    c.Dy1 = Units(sheet.DrawingRowEmu(c.Row1), a.Dy1Emu, kRowUnits);
    c.Dx2 = Units(sheet.DrawingColumnEmu(c.Col2), a.Dx2Emu, kColumnUnits);
    c.Dy2 = Units(sheet.DrawingRowEmu(c.Row2), a.Dy2Emu, kRowUnits);
    return c;
}

void SetReadAnchor(TMsoShapeContainer& s, const TMsoFbtClientAnchor& c) {
    s.Anchor() = AnchorOfClient(c, *s.Drawing->Sheet);
    KeptOf(s).KeptAnchor = BytesOf(c);
    KeptOf(s).KeptAnchorOf = *s.FAnchor;
}

void MeasureReadAnchors(TMsoDrawing& d) {
    for (const auto& s : d.Shapes().All()) {
        TMsoFbtClientAnchor c;
        if (!s->HasAnchor() || *s->GetAnchor() != KeptOf(*s).KeptAnchorOf || !KeptClient(*s, c)) continue;
        // The bytes kept are those of c already.
        s->Anchor() = AnchorOfClient(c, *s->Drawing->Sheet);
        KeptOf(*s).KeptAnchorOf = *s->FAnchor;
    }
}

TMsoFbtClientAnchor ClientAnchorOf(const TMsoShapeContainer& s) {
    const XLSShapeAnchor& a = *s.GetAnchor();
    TMsoFbtClientAnchor c;
    if (a == KeptOf(s).KeptAnchorOf && KeptClient(s, c)) return c;
    c = ClientOfAnchor(a, *s.Drawing->Sheet);
    // A filter's drop-down arrow is fixed in place but sizes with its cell, as spreadsheet programs
    // write it.
    if (s.Is(XLSShapeKind::FilterArrow) && a.Placement == XLSPlacement::Absolute) c.Flags = kFixedPlace;
    return c;
}

} // namespace qm::xls
