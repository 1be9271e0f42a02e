#include "spreadsheet/formats/ooxml/XLSXGroupsRead.h"
#include "spreadsheet/formats/ooxml/XLSXImages.h"
#include "spreadsheet/formats/ooxml/XLSXReadParts.h"

#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace qm::xls::xlsxin {

namespace {

// A cell corner of an anchor: col and row (0-based) with their offsets, English metric units into
// the cell, as the anchor keeps them (1/1024 of the column, 1/256 of the row, by the sheet's real
// sizes); false when either cell number is missing.
bool ReadMarker(TXMLReader& r, int32_t& row, int32_t& col, int64_t& dy, int64_t& dx) {
    long long c = -1, rw = -1, co = 0, ro = 0;
    Children(r, [&] {
        if (Is(r, "col")) c = std::atoll(ReadText(r).c_str());
        else if (Is(r, "row")) rw = std::atoll(ReadText(r).c_str());
        else if (Is(r, "colOff")) co = std::atoll(ReadText(r).c_str());
        else if (Is(r, "rowOff")) ro = std::atoll(ReadText(r).c_str());
        else SkipToEnd(r);
    });
    if (c < 0 || rw < 0 || c > MaxColumn || rw > MaxRow) return false;
    row = static_cast<int32_t>(rw);
    col = static_cast<int32_t>(c);
    dx = std::max(0LL, co);
    dy = std::max(0LL, ro);
    return true;
}

// A size or position in English metric units: cx/cy (ext) or x/y (pos).
void ReadPoint(TXMLReader& r, const char* xName, const char* yName, long long& x, long long& y) {
    x = std::max<long long>(0, Int(r, xName, 0));
    y = std::max<long long>(0, Int(r, yName, 0));
    SkipToEnd(r);
}

// What a graphic frame holds, by the kind its graphic data names; a chart's relationship id.
// Another kind is named whole by the caller.
const char* FrameKind(TXMLReader& r, std::string& chartRel, std::string& name) {
    std::string uri;
    Children(r, [&] {
        if (Is(r, "graphic"))
            Children(r, [&] {
                if (Is(r, "graphicData")) {
                    uri = Str(r, "uri");
                    if (uri.find("chart") == std::string::npos) r.TakeWhole();
                    Children(r, [&] {
                        if (Is(r, "chart"))
                            if (const std::string* id = RelIdOf(r)) chartRel = *id;
                        SkipToEnd(r);
                    });
                } else SkipToEnd(r);
            });
        else if (Is(r, "nvGraphicFramePr")) ReadNonVisual(r, &name);
        else if (Is(r, "xfrm")) {
            // On a sheet the frame's place is its anchor's.
            r.TakeWhole();
            SkipToEnd(r);
        } else SkipToEnd(r);
    });
    if (uri.find("chart") != std::string::npos) return "图表";
    if (uri.find("diagram") != std::string::npos) return "图示";
    if (EndsWith(uri, "/ole")) return "嵌入对象";
    return "其他对象";
}

// A line pattern of the shape's own: read as a solid line.
std::string DashLoss(const std::string& name) { return "图形“" + name + "”的自定义线条虚线样式未读入，按实线读入"; }
// A name the user gave: our save names each shape as it makes it.
std::string NameLoss(const std::string& name) { return "图形名称“" + name + "”未读入"; }
// Later runs of a shape's text in other fonts: the text shows the first run's.
std::string RunsLoss(const std::string& name) {
    return "图形“" + name + "”中文字的分段格式未读入，按第一段文字的字体读入";
}

// A drawn shape as the model holds it, its look and adjust values it can't hold named.
template <class Lose>
void AddShape(IXLSWorksheet& sheet, const ShapeRead& shape, const XLSShapeAnchor& a, Lose& lose) {
    if (shape.Value.AdjustUnread) lose("图形“" + shape.Name + "”的形状调整值未读入");
    if (shape.LookLost) lose("图形“" + shape.Name + "”的主题颜色、渐变或图案填充未读入");
    if (shape.DashLost) lose(DashLoss(shape.Name));
    if (shape.RunsLost) lose(RunsLoss(shape.Name));
    XLSShapeValue value = shape.Value;
    value.Text = qm::Utf8ToUtf16(shape.Text);
    TMsoShapeContainer* s = sheet.Drawing().AddDrawnShape(shape.Kind, std::move(value), a);
    if (s) s->Macro = shape.Macro;
    // Our save names each shape as it makes it.
    if (s && !shape.Name.empty() && !MadeShapeName(shape.Name)) lose(NameLoss(shape.Name));
}

// The picture the relationship embed names, in the workbook's store with one more use; nullptr
// when it is missing or of a kind the store can't hold.
template <class Lose>
TMSOPicture* StorePicture(TXLSWorkbook& book, PackageIn& package, const TXLSXRelations& rels, const std::string& embed,
                          Lose& lose) {
    const TXLSXRelation* rel = embed.empty() ? nullptr : rels.ById(embed);
    std::string image;
    if (!rel || !package.ReadPart(rel->Target, image)) return nullptr;
    XLSXStoredImage stored = StoredImageOf(image, rel->Target);
    if (stored.Kind == XLSPictureKind::None || stored.Data.empty()) {
        lose("图片 " + rel->Target +
             (stored.FileKind.empty() ? " 的格式无法识别" : " 是 " + stored.FileKind + " 图片") + "，未读入");
        return nullptr;
    }
    // The store has no GIF: the picture goes in as PNG, which is what any save writes.
    if (!stored.FileKind.empty()) lose("图片 " + rel->Target + " 是 " + stored.FileKind + " 图片，按 PNG 图片读入");
    return book.DrawingGroup().Pictures().AddData(stored.Kind, std::move(stored.Data), stored.Frame);
}

// The picture with its name, macro, flips and rotation (of own).
template <class Lose>
void AddPicture(IXLSWorksheet& sheet, TXLSWorkbook& book, PackageIn& package, const TXLSXRelations& rels,
                const std::string& embed, const XLSShapeAnchor& a, const std::string& name, const std::string& macro,
                const XLSShapeValue& own, Lose& lose) {
    TMSOPicture* pic = StorePicture(book, package, rels, embed, lose);
    if (!pic) return;
    TMsoDrawing& d = sheet.Drawing();
    if (TMsoShapeContainer* f = d.AddPictureShape(*pic, a)) {
        f->Macro = macro;
        if (!name.empty() && !MadeShapeName(name)) lose(NameLoss(name));
        f->Shape.FlipH = own.FlipH, f->Shape.FlipV = own.FlipV, f->Shape.Rotation = own.Rotation;
        d.Pictures().AddPicture(f);
    } else {
        --pic->RefCount;
    }
}

// What the anchors of one drawing part share while they are read.
struct DrawingIn {
    IXLSWorksheet& Sheet;
    TXLSWorkbook& Book;
    PackageIn& Package;
    const TXLSXRelations& Rels;
    const SheetGrid& Grid;
    std::function<void(const std::string&)> Lose; // a loss of the sheet, named
    std::function<void(const char*)> Dropped;     // a kind of object left out
    // An embedded chart's part read over the anchor; false when it can't be.
    std::function<bool(const std::string&, const XLSShapeAnchor&)> Chart;
    int Objects = 0; // shapes read: drawing objects are numbered in 16 bits
};

// One anchor of the drawing part: its box and what it holds.
struct AnchorIn {
    XLSShapeAnchor A;
    int32_t R1 = -1, C1 = -1, R2 = -1, C2 = -1;
    bool Two = false, From = false, To = false, Picture = false;
    bool Slicer = false; // shows a slicer, kept whole with the sheet's slicers
    std::string Embed, PictureName, PictureMacro, ChartPart, FrameName;
    XLSShapeValue PictureOwn; // a picture's flips and rotation
    ShapeRead Shape;
    std::vector<GroupPiece> Pieces;
    GroupFrame Frame;
    int Skipped = 0;
};

// A picture's or shape's macro; another workbook's has no name in this one and is left out.
std::string ShapeMacro(const DrawingIn& in, const TXMLReader& r) {
    std::string name;
    if (const std::string* m = AttrOf(r, "macro"); m && !m->empty() && !OwnMacroName(*m, name))
        in.Dropped("图形所指定的宏");
    return name;
}

// A picture piece of a group that stays a group: its picture into the store (kept in stored).
bool GroupPicture(DrawingIn& in, const GroupPiece& p, TMsoShapeContainer& c, std::vector<TMSOPicture*>& stored,
                  std::vector<std::string>& losses) {
    auto quiet = [&](const std::string& what) { losses.push_back(what); };
    c.Payload = XLSPayload::Picture{};
    TMSOPicture* pic = StorePicture(in.Book, in.Package, in.Rels, p.Embed, quiet);
    if (!pic) return false;
    stored.push_back(pic);
    c.Shape.PictureIndex = static_cast<uint32_t>(pic->Index + 1);
    return true;
}

// The pieces of a group that stays a group as the model holds them, through every level.
struct GroupConvert {
    explicit GroupConvert(DrawingIn& in) : In(in) {}
    DrawingIn& In;
    size_t Nodes = 0;
    std::vector<TMSOPicture*> Stored;       // pictures taken into the store, given back on failure
    std::vector<std::string> PictureLosses; // named once the group is kept
    std::vector<std::string> Lost;          // adjust values and looks not read, named once kept
    std::vector<std::string> Names;         // names of its pieces given by a user, not kept

    static bool Fits(long long x, long long y, long long cx, long long cy) {
        constexpr long long kMax = 0x7FFFFFFF;
        return x >= -kMax && y >= -kMax && x + cx <= kMax && y + cy <= kMax;
    }

    bool Piece(const GroupPiece& p, TMsoShapeContainer& c) {
        if (!p.Shape.Name.empty() && !MadeShapeName(p.Shape.Name)) Names.push_back(p.Shape.Name);
        c.InGroup = {static_cast<int32_t>(p.X), static_cast<int32_t>(p.Y), static_cast<int32_t>(p.X + p.Cx),
                     static_cast<int32_t>(p.Y + p.Cy)};
        if (p.Group) {
            if (!Fits(p.ChX, p.ChY, p.ChCx, p.ChCy)) return false;
            c.Shape.FlipH = p.FlipH, c.Shape.FlipV = p.FlipV, c.Shape.Rotation = p.Rotation;
            XLSShapeGroup& g = c.Payload.emplace<XLSPayload::Group>().Value.emplace();
            g.Left = static_cast<int32_t>(p.ChX), g.Top = static_cast<int32_t>(p.ChY);
            g.Right = static_cast<int32_t>(p.ChX + p.ChCx), g.Bottom = static_cast<int32_t>(p.ChY + p.ChCy);
            return Pieces(p.Pieces, g.Children);
        }
        if (p.Picture) {
            c.Shape.FlipH = p.FlipH, c.Shape.FlipV = p.FlipV, c.Shape.Rotation = p.Rotation;
            return GroupPicture(In, p, c, Stored, PictureLosses);
        }
        const ShapeRead& s = p.Shape;
        if (s.Value.AdjustUnread) Lost.push_back("图形“" + s.Name + "”的形状调整值未读入");
        if (s.LookLost) Lost.push_back("图形“" + s.Name + "”的主题颜色、渐变或图案填充未读入");
        if (s.DashLost) Lost.push_back(DashLoss(s.Name));
        if (s.RunsLost) Lost.push_back(RunsLoss(s.Name));
        c.Payload = s.Kind;
        c.Shape = s.Value;
        c.Shape.Text = qm::Utf8ToUtf16(s.Text);
        return true;
    }

    bool Pieces(const std::vector<GroupPiece>& in, std::vector<std::unique_ptr<TMsoShapeContainer>>& out) {
        for (const GroupPiece& p : in) {
            if (!Fits(p.X, p.Y, p.Cx, p.Cy) || ++Nodes > kMaxGroupChildren) return false;
            if (!Piece(p, *out.emplace_back(std::make_unique<TMsoShapeContainer>(&In.Sheet.Drawing())))) return false;
        }
        return true;
    }

    bool Undo() {
        for (TMSOPicture* pic : Stored) --pic->RefCount;
        return false;
    }
};

// A group of pictures, drawn shapes and groups of these stays a group: false leaves it to be
// taken apart.
bool KeepGroup(DrawingIn& in, const AnchorIn& x) {
    if (x.Pieces.empty() || x.Frame.Depth > kMaxGroupDepth || x.R2 < x.R1 || x.C2 < x.C1 ||
        !GroupConvert::Fits(x.Frame.ChX, x.Frame.ChY, x.Frame.ChCx, x.Frame.ChCy))
        return false;
    XLSShapeGroup g;
    XLSShapeAnchor anchor = x.A;
    anchor.Row1 = x.R1, anchor.Col1 = x.C1, anchor.Row2 = x.R2, anchor.Col2 = x.C2;
    const GroupFrame& f = x.Frame;
    g.Left = static_cast<int32_t>(f.ChX), g.Top = static_cast<int32_t>(f.ChY);
    g.Right = static_cast<int32_t>(f.ChX + f.ChCx), g.Bottom = static_cast<int32_t>(f.ChY + f.ChCy);
    GroupConvert convert(in);
    if (!convert.Pieces(x.Pieces, g.Children) || in.Objects + 1 + static_cast<int>(convert.Nodes) > 65000)
        return convert.Undo();
    TMsoShapeContainer* added = in.Sheet.Drawing().AddShapeGroup(std::move(g), anchor);
    if (!added) return convert.Undo();
    added->Shape.Rotation = f.Rotation;
    added->Shape.FlipH = f.FlipH, added->Shape.FlipV = f.FlipV;
    in.Objects += 1 + static_cast<int>(convert.Nodes);
    for (const std::string& what : convert.Lost) in.Lose(what);
    for (const std::string& what : convert.PictureLosses) in.Lose(what);
    if (!convert.Names.empty())
        in.Lose("组合图形中 " + std::to_string(convert.Names.size()) + " 个图形的名称未读入（第一个为“" +
                convert.Names.front() + "”）");
    if (!f.Name.empty() && !MadeShapeName(f.Name)) in.Lose(NameLoss(f.Name));
    return true;
}

// A group taken apart: its pieces each at its own place in the group's box.
void AddGroupPieces(DrawingIn& in, const AnchorIn& x) {
    const SheetGrid& grid = in.Grid;
    const XLSShapeAnchor& box = x.A;
    const double x1 = double(grid.X(x.C1, box.Dx1Emu)), y1 = double(grid.Y(x.R1, box.Dy1Emu));
    const double x2 = double(grid.X(x.C2, box.Dx2Emu)), y2 = double(grid.Y(x.R2, box.Dy2Emu));
    const double w = std::max(0.0, x2 - x1), h = std::max(0.0, y2 - y1);
    if (x.Pieces.empty()) return in.Lose("组合图形未读入");
    in.Lose("组合图形已拆开");
    if (!x.Frame.Name.empty() && !MadeShapeName(x.Frame.Name)) in.Lose(NameLoss(x.Frame.Name));
    // Its pieces go in at their places, unturned and unmirrored as a whole.
    if (x.Frame.FlipH || x.Frame.FlipV) in.Lose("组合图形的翻转未读入");
    if (x.Frame.Rotation) in.Lose("组合图形的旋转未读入");
    if (x.Skipped) in.Lose("组合图形中有 " + std::to_string(x.Skipped) + " 个对象未读入");
    for (const GroupPiece& p : FlatGroupPieces(x.Pieces)) {
        if (++in.Objects > 65000) return;
        XLSShapeAnchor a;
        a.Placement = box.Placement;
        grid.CornerAt(static_cast<long long>(x1 + p.Left * w), static_cast<long long>(y1 + p.Top * h), a.Row1, a.Col1,
                      a.Dy1Emu, a.Dx1Emu);
        grid.CornerAt(static_cast<long long>(x1 + p.Right * w), static_cast<long long>(y1 + p.Bottom * h), a.Row2,
                      a.Col2, a.Dy2Emu, a.Dx2Emu);
        if (p.Picture) {
            XLSShapeValue own;
            own.FlipH = p.FlipH, own.FlipV = p.FlipV, own.Rotation = p.Rotation;
            AddPicture(in.Sheet, in.Book, in.Package, in.Rels, p.Embed, a, p.Shape.Name, std::string(), own, in.Lose);
            continue;
        }
        ShapeRead s = p.Shape;
        s.Value.FlipH = p.FlipH, s.Value.FlipV = p.FlipV;
        AddShape(in.Sheet, s, a, in.Lose);
    }
}

// A picture element: its image's relationship and its macro.
void ReadPicture(DrawingIn& in, TXMLReader& r, AnchorIn& x) {
    x.Picture = true;
    x.PictureMacro = ShapeMacro(in, r);
    Children(r, [&] {
        if (Is(r, "spPr")) return ReadPictureProperties(r, x.PictureOwn);
        if (Is(r, "nvPicPr")) return ReadNonVisual(r, &x.PictureName);
        if (Is(r, "blipFill")) return ReadBlipFill(r, x.Embed);
        SkipToEnd(r);
    });
}

// The children of an anchor element (two-cell, one-cell or absolute): its corners and what it
// holds. A one-cell or absolute anchor gets its far corner by the sheet's sizes.
void ReadAnchorChildren(DrawingIn& in, TXMLReader& r, AnchorIn& x) {
    const bool one = Is(r, "oneCellAnchor"), absolute = Is(r, "absoluteAnchor");
    x.Two = Is(r, "twoCellAnchor");
    const std::string editAs = Str(r, "editAs", x.Two ? "twoCell" : one ? "oneCell" : "absolute");
    x.A.Placement = editAs == "absolute"  ? XLSPlacement::Absolute
                    : editAs == "oneCell" ? XLSPlacement::MoveOnly
                                          : XLSPlacement::MoveAndSize;
    long long px = 0, py = 0, cx = -1, cy = -1;
    Children(r, [&] {
        if (Is(r, "from")) x.From = ReadMarker(r, x.R1, x.C1, x.A.Dy1Emu, x.A.Dx1Emu);
        else if (Is(r, "to")) x.To = ReadMarker(r, x.R2, x.C2, x.A.Dy2Emu, x.A.Dx2Emu);
        else if (!x.Two && Is(r, "ext")) ReadPoint(r, "cx", "cy", cx, cy);
        else if (absolute && Is(r, "pos")) {
            ReadPoint(r, "x", "y", px, py);
            in.Grid.CornerAt(px, py, x.R1, x.C1, x.A.Dy1Emu, x.A.Dx1Emu);
            x.From = true;
        } else if (Is(r, "pic")) ReadPicture(in, r, x);
        else if (Is(r, "sp") || Is(r, "cxnSp")) {
            x.Shape.Macro = ShapeMacro(in, r);
            ReadShape(r, x.Shape);
        } else if (Is(r, "graphicFrame")) {
            std::string relId;
            const char* kind = FrameKind(r, relId, x.FrameName);
            const TXLSXRelation* rel = relId.empty() ? nullptr : in.Rels.ById(relId);
            if (std::string_view(kind) != "图表" || !rel) in.Dropped(kind);
            else x.ChartPart = rel->Target;
        } else if (Is(r, "grpSp")) {
            ReadGroupPieces(r, x.Pieces, static_cast<size_t>(std::max(0, 65000 - in.Objects)), x.Skipped, &x.Frame);
        } else if (Is(r, "AlternateContent")) {
            // An object in a newer form with a stand-in: neither is read (a slicer's is kept whole).
            if (!x.Slicer) in.Dropped("其他对象");
            r.TakeWhole();
            SkipToEnd(r);
        } else if (Is(r, "clientData")) {
            // Its locks and print flag are heard by the drawing's watcher.
            SkipToEnd(r);
        } else SkipToEnd(r);
    });
    if (!x.Two && x.From && cx >= 0 && cy >= 0) {
        in.Grid.CornerAt(in.Grid.X(x.C1, x.A.Dx1Emu) + cx, in.Grid.Y(x.R1, x.A.Dy1Emu) + cy, x.R2, x.C2, x.A.Dy2Emu,
                         x.A.Dx2Emu);
        x.To = true;
    }
}

// What an anchor held, into the model: a group (kept or taken apart), a chart, a shape or a picture.
void PlaceAnchor(DrawingIn& in, AnchorIn& x) {
    if (x.From && x.To && (!x.Pieces.empty() || x.Skipped)) {
        if (!x.Skipped && KeepGroup(in, x)) return;
        return AddGroupPieces(in, x);
    }
    const bool chart = !x.ChartPart.empty();
    if (!x.From || !x.To || (!x.Picture && !x.Shape.Found && !chart) || ++in.Objects > 65000) {
        if (chart) in.Dropped("图表");
        return;
    }
    XLSShapeAnchor& a = x.A;
    // A far corner before the first is taken as the first.
    if (x.R2 < x.R1 || (x.R2 == x.R1 && a.Dy2Emu < a.Dy1Emu)) x.R2 = x.R1, a.Dy2Emu = a.Dy1Emu;
    if (x.C2 < x.C1 || (x.C2 == x.C1 && a.Dx2Emu < a.Dx1Emu)) x.C2 = x.C1, a.Dx2Emu = a.Dx1Emu;
    a.Row1 = x.R1, a.Col1 = x.C1, a.Row2 = x.R2, a.Col2 = x.C2;
    if (chart) {
        if (!in.Chart(x.ChartPart, a)) in.Dropped("图表");
        // The chart's frame is named by our save as it makes it.
        else if (!x.FrameName.empty() && !MadeShapeName(x.FrameName)) in.Lose(NameLoss(x.FrameName));
    } else if (x.Shape.Found) AddShape(in.Sheet, x.Shape, a, in.Lose);
    else
        AddPicture(in.Sheet, in.Book, in.Package, in.Rels, x.Embed, a, x.PictureName, x.PictureMacro, x.PictureOwn,
                   in.Lose);
}

// The anchors (numbered as the drawing's reader counts them) that hold a legacy shape's twin in
// the newer form: a form control's or an embedded object's hidden shape tied to its shape in the
// legacy drawing, where the object is taken or named.
std::vector<int> LegacyTwinAnchors(const std::string& drawing) {
    std::vector<int> out;
    if (drawing.find("compatExt") == std::string::npos) return out;
    TXMLReader r(drawing);
    int anchor = -1, current = -1, depth = 0;
    while (r.Read()) {
        if (r.NodeType() != ntElement) continue;
        const std::string_view local = r.LocalName();
        if (local == "twoCellAnchor" || local == "oneCellAnchor" || local == "absoluteAnchor") {
            current = ++anchor;
            depth = r.Depth();
        } else if (current >= 0 && r.Depth() <= depth) current = -1;
        else if (current >= 0 && local == "compatExt" && (out.empty() || out.back() != current)) out.push_back(current);
    }
    return out;
}

} // namespace

void SheetReader::ReadPictures(IXLSWorksheet& sheet) {
    std::string part;
    for (int i = 0; i < FSheetRels.Count() && part.empty(); ++i)
        if (EndsWith(FSheetRels.Item(i).Type, "/drawing")) part = FSheetRels.Item(i).Target;
    std::string data;
    if (part.empty() || !FPackage.ReadPart(part, data)) return;
    TXLSXRelations rels;
    FPackage.ReadRelations(part, rels);
    // Each told once, looked up by hash; past a few hundred (a name of its own on each of
    // thousands of shapes) counted in one line.
    XLSPassedOverList lost;
    DrawingIn in{sheet,
                 FBook,
                 FPackage,
                 rels,
                 Grid(sheet),
                 [&lost](const std::string& what) { lost.Add(what); },
                 [this](const char* what) { Dropped(what); },
                 [&](const std::string& chart, const XLSShapeAnchor& a) { return ReadChartFrame(sheet, chart, &a); }};
    std::vector<SlicerFrameIn> slicers = SlicerFramesOf(data);
    const std::vector<int> twins = LegacyTwinAnchors(data);
    size_t nextSlicer = 0;
    int anchor = -1;
    TXMLReader r(data);
    WatchDrawingPassedOver(r);
    while (r.Read()) {
        if (r.NodeType() != ntElement) continue;
        // The part's root, and markup-compatibility wrappers that hold anchors read below them.
        if (r.Depth() == 0 || Is(r, "AlternateContent") || Is(r, "Choice") || Is(r, "Fallback")) {
            r.Use(r.IndexOfAttribute("Requires"));
            r.Take();
            continue;
        }
        // A picture or shape anchored by its two corners, by one corner and its size, or by its
        // position and size on the sheet.
        if (!(Is(r, "twoCellAnchor") || Is(r, "oneCellAnchor") || Is(r, "absoluteAnchor"))) continue;
        AnchorIn x;
        ++anchor;
        if (std::binary_search(twins.begin(), twins.end(), anchor)) {
            r.TakeWhole();
            SkipToEnd(r);
            continue;
        }
        if (nextSlicer < slicers.size() && slicers[nextSlicer].Anchor == anchor) x.Slicer = true, ++nextSlicer;
        ReadAnchorChildren(in, r, x);
        // A chart sheet's chart is the sheet's; an embedded one is placed with the others.
        if (FChartSheet && !x.ChartPart.empty()) {
            ReadChartFrame(sheet, x.ChartPart, nullptr);
            x.ChartPart.clear();
        }
        PlaceAnchor(in, x);
    }
    KeepSlicerFrames(slicers, sheet);
    const std::string where = "工作表“" + sheet.GetName() + "”中";
    for (const std::string& what : lost) FBook.LoadLosses().push_back(where + "的" + what);
    if (lost.More() > 0) FBook.LoadLosses().push_back(lost.MoreLine(where + "的绘图中"));
}

} // namespace qm::xls::xlsxin
