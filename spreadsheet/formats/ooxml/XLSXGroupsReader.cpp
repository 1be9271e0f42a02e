#include "spreadsheet/formats/ooxml/XLSXGroupsRead.h"

#include "spreadsheet/formats/ooxml/XLSXReadParts.h"

#include <algorithm>
#include <string_view>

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

// An attribute's value looked at without taking it: the drawing's watcher still hears of it.
const std::string* Peek(const TXMLReader& r, std::string_view name) {
    for (int i = 0; i < r.AttributeCount(); ++i)
        if (r.Attribute(i).Name == name) return &r.Attribute(i).Value;
    return nullptr;
}

// Extensions that hold nothing a save loses: a shape's creation id, the fill and line a program
// keeps hidden for when they are switched back on, a picture's "use its own resolution".
bool QuietExtension(std::string_view uri) {
    return uri == "{FF2B5EF4-FFF2-40B4-BE49-F238E27FC236}" || uri == "{909E8E84-426E-40DD-AFC4-6F175D3DCCD1}" ||
           uri == "{91240B29-F687-4F45-9708-019B960494DF}" || uri == "{28A0092B-C50C-407E-A947-70E740481C1C}";
}

// The xfrm inside a group's or picture's properties element; the plain rectangle outline every
// picture has, and extensions that say nothing, are taken. Anything else is named.
void ReadProperties(TXMLReader& r, Xfrm& f) {
    Children(r, [&] {
        if (Is(r, "xfrm")) return ReadXfrm(r, f);
        if (r.LocalName() == "prstGeom" && Peek(r, "prst") && *Peek(r, "prst") == "rect") {
            Is(r, "prstGeom");
            r.Use(r.IndexOfAttribute("prst"));
            Children(r, [&] {
                if (Is(r, "avLst")) return SkipToEnd(r); // a guide of a rectangle changes nothing; named if met
                SkipToEnd(r);
            });
            return;
        }
        if (Is(r, "ln")) {
            // No line: what a picture or group has anyway. Any other line is named.
            r.Use(r.IndexOfAttribute("w"));
            return Children(r, [&] {
                Is(r, "noFill");
                SkipToEnd(r);
            });
        }
        if (Is(r, "extLst")) return ReadExtensions(r);
        SkipToEnd(r);
    });
}

// A shape's style, taken when it says nothing: no theme line, fill or effect (index 0, whatever
// colour goes with it, as some writers give one) and the theme's body font in no colour or the
// theme's dark text colour, the one text has anyway. Anything else is named.
void ReadStyle(TXMLReader& r) {
    Children(r, [&] {
        const std::string_view name = r.LocalName();
        const std::string* idx = Peek(r, "idx");
        const bool none = name == "lnRef" || name == "fillRef" || name == "effectRef";
        if (idx && none && *idx == "0") {
            r.TakeWhole();
        } else if (idx && name == "fontRef" && *idx == "minor") {
            r.Take();
            r.Use(r.IndexOfAttribute("idx"));
            Children(r, [&] {
                // <a:schemeClr val="dk1"/> without changes of its own.
                if (Is(r, "schemeClr") && r.IsEmptyElement() && Str(r, "val") == "dk1") r.Take();
                SkipToEnd(r);
            });
            return;
        }
        SkipToEnd(r);
    });
}

// A colour element inside a fill (srgbClr, or a system colour's last value) as 0xRRGGBB; false
// for one that names a theme or preset colour, which the model does not hold.
bool ReadColor(TXMLReader& r, std::optional<uint32_t>& out) {
    bool known = true, seen = false;
    Children(r, [&] {
        seen = true;
        if (Is(r, "srgbClr")) {
            out = Hex(Str(r, "val"), 0) & 0xFFFFFF;
        } else if (Is(r, "sysClr") && AttrOf(r, "lastClr")) {
            out = Hex(Str(r, "lastClr"), 0) & 0xFFFFFF;
            // The system colour's name: lastClr is what it showed.
            r.Use(r.IndexOfAttribute("val"));
        } else {
            // Named by the caller as a look not read.
            known = false;
            r.TakeWhole();
        }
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
    // Named by the caller as a look not read.
    r.TakeWhole();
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
        } else if ((r.LocalName() == "ea" || r.LocalName() == "cs") && Peek(r, "typeface") &&
                   *Peek(r, "typeface") == look.FontName) {
            // The same font for another script: the one font the shape holds.
            r.Take();
            r.Use(r.IndexOfAttribute("typeface"));
            SkipToEnd(r);
        } else SkipToEnd(r);
    });
    return known;
}

bool SameFont(const XLSShapeLook& a, const XLSShapeLook& b) {
    return a.Bold == b.Bold && a.Italic == b.Italic && a.FontHeight == b.FontHeight && a.FontColor == b.FontColor &&
           a.FontName == b.FontName;
}

// What a paragraph's runs share while they are read: the shape's look, whether its font was
// read (from the first run's properties), that font, and whether a later one differs.
struct RunFonts {
    XLSShapeLook& Look;
    bool& LookLost;
    bool& RunsLost;
    bool Read = false;
    XLSShapeLook First;

    // A run's properties: the first is the shape's font; a later one in another font is told.
    void Take(TXMLReader& r) {
        if (!Read) {
            Read = true;
            if (!ReadRunFont(r, Look)) LookLost = true;
            First = Look;
            return;
        }
        XLSShapeLook other = First;
        other.Bold = other.Italic = false;
        other.FontHeight = 0;
        other.FontColor.reset();
        other.FontName.clear();
        if (!ReadRunFont(r, other) || !SameFont(other, First)) RunsLost = true;
    }
};

// A paragraph of a shape's body into text. Its own settings (pPr) are heard by the drawing's
// watcher.
void ReadParagraph(TXMLReader& r, std::string& text, RunFonts& fonts) {
    Children(r, [&] {
        if (Is(r, "r") || Is(r, "fld")) {
            return Children(r, [&] {
                if (Is(r, "t")) text += ReadText(r);
                else if (Is(r, "rPr")) fonts.Take(r);
                else SkipToEnd(r);
            });
        }
        if (Is(r, "br") || Is(r, "endParaRPr")) {
            // The font of a break, and of a paragraph's end, shows no text.
            if (r.LocalName() == "br") text += '\n';
            r.TakeWhole();
            return SkipToEnd(r);
        }
        if (Is(r, "pPr")) {
            // Single line spacing is what a paragraph has anyway; any other setting is named.
            return Children(r, [&] {
                if (Is(r, "lnSpc"))
                    return Children(r, [&] {
                        if (r.LocalName() == "spcPct" && Peek(r, "val") && *Peek(r, "val") == "100000") {
                            r.Take();
                            r.Use(r.IndexOfAttribute("val"));
                        }
                        SkipToEnd(r);
                    });
                SkipToEnd(r);
            });
        }
        SkipToEnd(r);
    });
}

// The text of a shape's body: its paragraphs a line each; the font of its first run into look.
// The body's own settings and list styles are heard by the drawing's watcher.
std::string ReadTextBody(TXMLReader& r, XLSShapeLook& look, bool& lookLost, bool& runsLost) {
    std::string text;
    bool first = true;
    RunFonts fonts{look, lookLost, runsLost, false, {}};
    Children(r, [&] {
        if (Is(r, "bodyPr")) {
            return Children(r, [&] {
                // Text that does not fit is not made to: what our save writes too.
                if (Is(r, "noAutofit")) return SkipToEnd(r);
                SkipToEnd(r);
            });
        }
        if (Is(r, "lstStyle")) return SkipToEnd(r);
        if (!Is(r, "p")) return SkipToEnd(r);
        if (!first) text += '\n';
        first = false;
        ReadParagraph(r, text, fonts);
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
                    r.TakeWhole();
                    SkipToEnd(r);
                } else if (Is(r, "round")) {
                    // The join every program draws a line with unless told.
                    SkipToEnd(r);
                } else if ((r.LocalName() == "headEnd" || r.LocalName() == "tailEnd") &&
                           (!Peek(r, "type") || *Peek(r, "type") == "none")) {
                    // No arrowhead: what a line has anyway.
                    r.TakeWhole();
                    SkipToEnd(r);
                } else SkipToEnd(r);
            });
        } else if (Is(r, "effectLst") && r.IsEmptyElement()) {
            // No effects: what a shape has anyway.
        } else if (Is(r, "extLst")) {
            ReadExtensions(r);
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
               std::string& name, bool& nested, int& deepest) {
    deepest = std::max(deepest, level);
    Children(r, [&] {
        if (Is(r, "grpSpPr")) return ReadProperties(r, group);
        if (Is(r, "nvGrpSpPr")) return ReadNonVisual(r, &name);
        if (Is(r, "extLst")) return ReadExtensions(r);
        if (budget == 0) {
            ++skipped;
            // Counted among the group's objects not read.
            r.TakeWhole();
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
                if (Is(r, "blipFill")) ReadBlipFill(r, p.Embed);
                else if (Is(r, "spPr")) ReadProperties(r, own);
                else if (Is(r, "nvPicPr")) ReadNonVisual(r, &p.Shape.Name);
                else SkipToEnd(r);
            });
        } else if (Is(r, "grpSp") && level < kMaxGroupReadDepth) {
            // A group inside: its pieces in its own box, which lies in ours.
            nested = true;
            p.Group = true;
            --budget;
            ReadGroup(r, p.Pieces, skipped, budget, level + 1, own, p.Shape.Name, nested, deepest);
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
            // Counted among the group's objects not read.
            r.TakeWhole();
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
        if (Is(r, "nvSpPr") || Is(r, "nvCxnSpPr")) ReadNonVisual(r, &s.Name, &textBox);
        else if (Is(r, "spPr")) ReadShapeProperties(r, s);
        else if (Is(r, "txBody")) s.Text = ReadTextBody(r, s.Value.Look, s.LookLost, s.RunsLost);
        else if (Is(r, "style")) ReadStyle(r);
        else SkipToEnd(r);
    });
    XLSShapeValue& v = s.Value;
    s.Kind.TextBox = textBox;
    if (v.Preset.empty()) v.Preset = connector ? "line" : "rect";
    // Values the writers give a shape by default are no look of its own: the default stays a
    // default in every format (an .xls draws it in the window's colours).
    XLSShapeLook& look = v.Look;
    if (look.NoFill || look.Fill == 0xFFFFFFu) look.Fill.reset();
    if (look.NoLine || look.Line == 0u) look.Line.reset();
    if (look.NoLine || look.LineWidth == 9525u) look.LineWidth.reset();
    if (look.FontHeight == 220) look.FontHeight = 0;
}

void ReadExtensions(TXMLReader& r) {
    Children(r, [&] {
        if (Is(r, "ext") && QuietExtension(Str(r, "uri"))) r.TakeWhole();
        SkipToEnd(r);
    });
}

void ReadNonVisual(TXMLReader& r, std::string* name, bool* textBox) {
    Children(r, [&] {
        if (Is(r, "cNvPr")) {
            // The caller keeps the name or names it; without one the watcher names a name of the user's.
            if (name) *name = Str(r, "name");
            return Children(r, [&] {
                if (Is(r, "extLst")) return ReadExtensions(r);
                SkipToEnd(r);
            });
        }
        if (Is(r, "cNvSpPr") || Is(r, "cNvPicPr") || Is(r, "cNvGrpSpPr") || Is(r, "cNvCxnSpPr") ||
            Is(r, "cNvGraphicFramePr")) {
            if (textBox && r.LocalName() == "cNvSpPr") *textBox = Bool(r, "txBox", false);
            return Children(r, [&] {
                // The locks' attributes are heard by the watcher.
                if (Is(r, "spLocks") || Is(r, "picLocks") || Is(r, "grpSpLocks") || Is(r, "cxnSpLocks") ||
                    Is(r, "graphicFrameLocks"))
                    return Children(r, [&] {
                        if (Is(r, "extLst")) return ReadExtensions(r);
                        SkipToEnd(r);
                    });
                if (Is(r, "extLst")) return ReadExtensions(r);
                SkipToEnd(r);
            });
        }
        SkipToEnd(r);
    });
}

void ReadBlipFill(TXMLReader& r, std::string& embed) {
    Children(r, [&] {
        if (Is(r, "blip")) {
            for (int i = 0; i < r.AttributeCount(); ++i) {
                if (EndsWith(r.Attribute(i).Name, ":embed")) {
                    embed = r.Attribute(i).Value;
                    r.Use(i);
                }
            }
            return Children(r, [&] {
                if (Is(r, "extLst")) return ReadExtensions(r);
                SkipToEnd(r);
            });
        }
        // The whole picture stretched over the box: what our save writes. A crop's sides are
        // heard by the watcher (0 says nothing).
        if (Is(r, "srcRect")) return SkipToEnd(r);
        if (Is(r, "stretch"))
            return Children(r, [&] {
                if (Is(r, "fillRect")) return SkipToEnd(r);
                SkipToEnd(r);
            });
        SkipToEnd(r);
    });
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
    std::string name;
    ReadGroup(r, out, skipped, budget, 1, box, name, nested, deepest);
    if (frame) {
        frame->ChX = static_cast<long long>(box.ChX), frame->ChY = static_cast<long long>(box.ChY);
        frame->ChCx = static_cast<long long>(box.ChCx), frame->ChCy = static_cast<long long>(box.ChCy);
        frame->Nested = nested;
        frame->Depth = deepest;
        frame->Rotation = box.Rot;
        frame->FlipH = box.FlipH, frame->FlipV = box.FlipV;
        frame->Name = std::move(name);
    }
}

} // namespace qm::xls::xlsxin
