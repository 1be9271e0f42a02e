#include "spreadsheet/formats/ooxml/XLSXGroupsRead.h"

#include "spreadsheet/formats/ooxml/XLSXReadParts.h"

#include <algorithm>

namespace qm::xls::xlsxin {

namespace {

struct Xfrm {
    bool Found = false, FlipH = false, FlipV = false;
    int32_t Rot = 0;
    double X = 0, Y = 0, Cx = 0, Cy = 0, ChX = 0, ChY = 0, ChCx = 0, ChCy = 0;
};

void ReadXfrm(TXMLReader& r, Xfrm& f) {
    f.Found = true;
    f.FlipH = Bool(r, "flipH", false), f.FlipV = Bool(r, "flipV", false);
    f.Rot = NormalizedRotation(Int(r, "rot", 0));
    Children(r, [&] {
        if (Is(r, "off")) f.X = static_cast<double>(Int(r, "x", 0)), f.Y = static_cast<double>(Int(r, "y", 0));
        else if (Is(r, "ext")) f.Cx = static_cast<double>(Int(r, "cx", 0)), f.Cy = static_cast<double>(Int(r, "cy", 0));
        else if (Is(r, "chOff"))
            f.ChX = static_cast<double>(Int(r, "x", 0)), f.ChY = static_cast<double>(Int(r, "y", 0));
        else if (Is(r, "chExt"))
            f.ChCx = static_cast<double>(Int(r, "cx", 0)), f.ChCy = static_cast<double>(Int(r, "cy", 0));
        SkipToEnd(r);
    });
}

// The xfrm inside a group's or picture's properties element.
void ReadProperties(TXMLReader& r, Xfrm& f) {
    Children(r, [&] {
        if (Is(r, "xfrm")) return ReadXfrm(r, f);
        SkipToEnd(r);
    });
}

// A colour element inside a fill (srgbClr, or a system colour's last value) as 0xRRGGBB; false
// for one that names a theme or preset colour, which the model does not hold.
bool ReadColor(TXMLReader& r, std::optional<uint32_t>& out) {
    bool known = true, seen = false;
    Children(r, [&] {
        seen = true;
        if (Is(r, "srgbClr")) out = Hex(Str(r, "val"), 0) & 0xFFFFFF;
        else if (Is(r, "sysClr") && AttrOf(r, "lastClr")) out = Hex(Str(r, "lastClr"), 0) & 0xFFFFFF;
        else known = false;
        SkipToEnd(r);
    });
    return known && seen;
}

// A fill (solidFill, noFill) into colour and none; false for another kind of fill.
bool ReadFill(TXMLReader& r, std::optional<uint32_t>& color, bool& none) {
    if (Is(r, "noFill")) {
        none = true;
        SkipToEnd(r);
        return true;
    }
    if (Is(r, "solidFill")) return ReadColor(r, color);
    SkipToEnd(r);
    return false;
}

bool IsFill(TXMLReader& r) {
    return Is(r, "solidFill") || Is(r, "noFill") || Is(r, "gradFill") || Is(r, "pattFill") || Is(r, "blipFill");
}

// The look of a shape's first text run (a run's properties, else its paragraph's defaults).
bool ReadRunFont(TXMLReader& r, XLSShapeLook& look) {
    bool known = true;
    if (const std::string* b = AttrOf(r, "b")) look.Bold = *b == "1" || *b == "true";
    if (const std::string* i = AttrOf(r, "i")) look.Italic = *i == "1" || *i == "true";
    if (AttrOf(r, "sz")) look.FontHeight = static_cast<uint16_t>(std::clamp<long long>(Int(r, "sz", 0) / 5, 0, 8191));
    Children(r, [&] {
        bool none = false;
        if (IsFill(r)) {
            known = ReadFill(r, look.FontColor, none) && known;
        } else if (Is(r, "latin") || (Is(r, "ea") && look.FontName.empty())) {
            look.FontName = Str(r, "typeface");
            SkipToEnd(r);
        } else SkipToEnd(r);
    });
    return known;
}

// The text of a shape's body: its paragraphs a line each; the font of its first run into look.
std::string ReadTextBody(TXMLReader& r, XLSShapeLook& look, bool& lookLost) {
    std::string text;
    bool first = true, fontRead = false;
    Children(r, [&] {
        if (!Is(r, "p")) return SkipToEnd(r);
        if (!first) text += '\n';
        first = false;
        Children(r, [&] {
            if (Is(r, "r") || Is(r, "fld"))
                Children(r, [&] {
                    if (Is(r, "t")) text += ReadText(r);
                    else if (Is(r, "rPr") && !fontRead) {
                        fontRead = true;
                        if (!ReadRunFont(r, look)) lookLost = true;
                    } else SkipToEnd(r);
                });
            else if (Is(r, "br")) {
                text += '\n';
                SkipToEnd(r);
            } else SkipToEnd(r);
        });
    });
    return text;
}

// An outline's adjust values: each guide "val n"; one of another formula is unread.
void ReadAdjust(TXMLReader& r, XLSShapeValue& v) {
    Children(r, [&] {
        if (Is(r, "gd")) {
            const std::string name = Str(r, "name"), fmla = Str(r, "fmla");
            char* end = nullptr;
            const long long n = fmla.rfind("val ", 0) == 0 ? std::strtoll(fmla.c_str() + 4, &end, 10) : 0;
            if (!name.empty() && end && *end == 0 && end != fmla.c_str() + 4) v.Adjust.push_back({name, n});
            else v.AdjustUnread = true;
        }
        SkipToEnd(r);
    });
}

// The shape's properties: its box and flips, outline, fill and line.
void ReadShapeProperties(TXMLReader& r, ShapeRead& s) {
    XLSShapeValue& v = s.Value;
    Children(r, [&] {
        if (Is(r, "xfrm")) {
            Xfrm f;
            ReadXfrm(r, f);
            v.FlipH = f.FlipH, v.FlipV = f.FlipV;
            v.Rotation = f.Rot;
            s.HasBox = true;
            s.X = static_cast<long long>(f.X), s.Y = static_cast<long long>(f.Y);
            s.Cx = static_cast<long long>(f.Cx), s.Cy = static_cast<long long>(f.Cy);
        } else if (Is(r, "prstGeom")) {
            v.Preset = Str(r, "prst");
            Children(r, [&] {
                if (Is(r, "avLst")) return ReadAdjust(r, v);
                SkipToEnd(r);
            });
        } else if (IsFill(r)) {
            if (!ReadFill(r, v.Look.Fill, v.Look.NoFill)) s.LookLost = true;
        } else if (Is(r, "ln")) {
            if (AttrOf(r, "w"))
                v.Look.LineWidth = static_cast<uint32_t>(std::clamp<long long>(Int(r, "w", 9525), 0, 20116800));
            Children(r, [&] {
                if (IsFill(r)) {
                    if (!ReadFill(r, v.Look.Line, v.Look.NoLine)) s.LookLost = true;
                } else if (Is(r, "prstDash")) {
                    if (!XLSLineDashOfName(Str(r, "val", "solid"), v.Look.Dash)) s.DashLost = true;
                    SkipToEnd(r);
                } else if (Is(r, "custDash")) {
                    // A pattern of its own: no preset holds it.
                    s.DashLost = true;
                    SkipToEnd(r);
                } else SkipToEnd(r);
            });
        } else SkipToEnd(r);
    });
}

// A piece's box in its group's child coordinates, turned into shares of the group's box.
bool Place(const Xfrm& group, const Xfrm& own, GroupPiece& p) {
    if (!own.Found || group.ChCx <= 0 || group.ChCy <= 0) return false;
    p.Left = (own.X - group.ChX) / group.ChCx;
    p.Top = (own.Y - group.ChY) / group.ChCy;
    p.Right = (own.X + own.Cx - group.ChX) / group.ChCx;
    p.Bottom = (own.Y + own.Cy - group.ChY) / group.ChCy;
    auto clamp = [](double& v) { v = std::clamp(v, 0.0, 1.0); };
    clamp(p.Left), clamp(p.Top), clamp(p.Right), clamp(p.Bottom);
    return true;
}

// group gets the group's own xfrm; level is the group's (the outer one 1).
void ReadGroup(TXMLReader& r, std::vector<GroupPiece>& mine, int& skipped, size_t& budget, int level, Xfrm& group,
               bool& nested, int& deepest) {
    deepest = std::max(deepest, level);
    Children(r, [&] {
        if (Is(r, "grpSpPr")) return ReadProperties(r, group);
        if (Is(r, "nvGrpSpPr") || Is(r, "extLst")) return SkipToEnd(r);
        if (budget == 0) {
            ++skipped;
            return SkipToEnd(r);
        }
        GroupPiece p;
        Xfrm own;
        if (Is(r, "sp") || Is(r, "cxnSp")) {
            ReadShape(r, p.Shape);
            own.Found = p.Shape.HasBox, own.FlipH = p.Shape.Value.FlipH, own.FlipV = p.Shape.Value.FlipV;
            own.Rot = p.Shape.Value.Rotation;
            own.X = double(p.Shape.X), own.Y = double(p.Shape.Y), own.Cx = double(p.Shape.Cx),
            own.Cy = double(p.Shape.Cy);
        } else if (Is(r, "pic")) {
            p.Picture = true;
            Children(r, [&] {
                if (Is(r, "blipFill"))
                    Children(r, [&] {
                        if (Is(r, "blip"))
                            for (int i = 0; i < r.AttributeCount(); ++i)
                                if (EndsWith(r.Attribute(i).Name, ":embed")) p.Embed = r.Attribute(i).Value;
                        SkipToEnd(r);
                    });
                else if (Is(r, "spPr")) ReadProperties(r, own);
                else SkipToEnd(r);
            });
        } else if (Is(r, "grpSp") && level < kMaxGroupReadDepth) {
            // A group inside: its pieces in its own box, which lies in ours.
            nested = true;
            p.Group = true;
            --budget;
            ReadGroup(r, p.Pieces, skipped, budget, level + 1, own, nested, deepest);
            p.ChX = static_cast<long long>(own.ChX), p.ChY = static_cast<long long>(own.ChY);
            p.ChCx = static_cast<long long>(own.ChCx), p.ChCy = static_cast<long long>(own.ChCy);
            if (p.Pieces.empty() || !Place(group, own, p)) {
                skipped += std::max<int>(1, static_cast<int>(FlatGroupPieces(p.Pieces).size()));
                return;
            }
            p.X = static_cast<long long>(own.X), p.Y = static_cast<long long>(own.Y);
            p.Cx = static_cast<long long>(own.Cx), p.Cy = static_cast<long long>(own.Cy);
            p.FlipH = own.FlipH, p.FlipV = own.FlipV, p.Rotation = own.Rot;
            mine.push_back(std::move(p));
            return;
        } else {
            ++skipped;
            return SkipToEnd(r);
        }
        if (!Place(group, own, p)) {
            ++skipped;
            return;
        }
        --budget;
        p.X = static_cast<long long>(own.X), p.Y = static_cast<long long>(own.Y);
        p.Cx = static_cast<long long>(own.Cx), p.Cy = static_cast<long long>(own.Cy);
        p.FlipH = own.FlipH, p.FlipV = own.FlipV, p.Rotation = own.Rot;
        mine.push_back(std::move(p));
    });
}

void Flatten(const std::vector<GroupPiece>& pieces, double left, double top, double width, double height,
             std::vector<GroupPiece>& out) {
    for (const GroupPiece& p : pieces) {
        const double l = left + p.Left * width, t = top + p.Top * height;
        const double w = (p.Right - p.Left) * width, h = (p.Bottom - p.Top) * height;
        if (p.Group) {
            Flatten(p.Pieces, l, t, w, h, out);
            continue;
        }
        GroupPiece q = p;
        q.Left = l, q.Top = t, q.Right = l + w, q.Bottom = t + h;
        out.push_back(std::move(q));
    }
}

} // namespace

void ReadShape(TXMLReader& r, ShapeRead& s) {
    s.Found = true;
    const bool connector = Is(r, "cxnSp");
    bool textBox = false;
    Children(r, [&] {
        if (Is(r, "nvSpPr") || Is(r, "nvCxnSpPr"))
            Children(r, [&] {
                if (Is(r, "cNvPr")) s.Name = Str(r, "name");
                else if (Is(r, "cNvSpPr")) textBox = Bool(r, "txBox", false);
                SkipToEnd(r);
            });
        else if (Is(r, "spPr")) ReadShapeProperties(r, s);
        else if (Is(r, "txBody")) s.Text = ReadTextBody(r, s.Value.Look, s.LookLost);
        else SkipToEnd(r);
    });
    XLSShapeValue& v = s.Value;
    v.Kind = textBox ? XLSShapeKind::TextBox : XLSShapeKind::Outline;
    if (v.Preset.empty()) v.Preset = connector ? "line" : "rect";
    // Values the writers give a shape by default are no look of its own: the default stays a
    // default in every format (an .xls draws it in the window's colours).
    XLSShapeLook& look = v.Look;
    if (look.NoFill || look.Fill == 0xFFFFFFu) look.Fill.reset();
    if (look.NoLine || look.Line == 0u) look.Line.reset();
    if (look.NoLine || look.LineWidth == 9525u) look.LineWidth.reset();
    if (look.FontHeight == 220) look.FontHeight = 0;
}

void ReadPictureProperties(TXMLReader& r, XLSShapeValue& v) {
    Xfrm f;
    ReadProperties(r, f);
    v.FlipH = f.FlipH, v.FlipV = f.FlipV, v.Rotation = f.Rot;
}

std::vector<GroupPiece> FlatGroupPieces(const std::vector<GroupPiece>& pieces) {
    std::vector<GroupPiece> out;
    Flatten(pieces, 0, 0, 1, 1, out);
    return out;
}

void ReadGroupPieces(TXMLReader& r, std::vector<GroupPiece>& out, size_t limit, int& skipped, GroupFrame* frame) {
    Xfrm box;
    bool nested = false;
    size_t budget = limit;
    int deepest = 1;
    ReadGroup(r, out, skipped, budget, 1, box, nested, deepest);
    if (frame) {
        frame->ChX = static_cast<long long>(box.ChX), frame->ChY = static_cast<long long>(box.ChY);
        frame->ChCx = static_cast<long long>(box.ChCx), frame->ChCy = static_cast<long long>(box.ChCy);
        frame->Nested = nested;
        frame->Depth = deepest;
        frame->Rotation = box.Rot;
    }
}

} // namespace qm::xls::xlsxin
