#include "spreadsheet/formats/ooxml/XLSXGroupsRead.h"

#include "spreadsheet/formats/ooxml/XLSXReadParts.h"

#include <algorithm>

namespace qm::xls::xlsxin {

namespace {

struct Xfrm {
    bool Found = false, FlipH = false, FlipV = false;
    double X = 0, Y = 0, Cx = 0, Cy = 0, ChX = 0, ChY = 0, ChCx = 0, ChCy = 0;
};

void ReadXfrm(TXMLReader& r, Xfrm& f) {
    f.Found = true;
    f.FlipH = Bool(r, "flipH", false), f.FlipV = Bool(r, "flipV", false);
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

// The xfrm inside a shape's properties element, and a shape's outline.
void ReadProperties(TXMLReader& r, Xfrm& f, GroupPiece* shape) {
    Children(r, [&] {
        if (Is(r, "xfrm")) return ReadXfrm(r, f);
        if (shape && Is(r, "prstGeom")) {
            shape->Geometry = Str(r, "prst");
            return Children(r, [&] {
                if (Is(r, "avLst")) return ReadAdjust(r, shape->Adjust, shape->OtherAdjust);
                SkipToEnd(r);
            });
        }
        SkipToEnd(r);
    });
}

std::string ReadBody(TXMLReader& r) {
    std::string text;
    bool first = true;
    Children(r, [&] {
        if (!Is(r, "p")) return SkipToEnd(r);
        if (!first) text += '\n';
        first = false;
        Children(r, [&] {
            if (Is(r, "r") || Is(r, "fld"))
                Children(r, [&] {
                    if (Is(r, "t")) text += ReadText(r);
                    else SkipToEnd(r);
                });
            else if (Is(r, "br")) text += '\n', SkipToEnd(r);
            else SkipToEnd(r);
        });
    });
    return text;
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
        if (Is(r, "grpSpPr")) return ReadProperties(r, group, nullptr);
        if (Is(r, "nvGrpSpPr") || Is(r, "extLst")) return SkipToEnd(r);
        if (budget == 0) {
            ++skipped;
            return SkipToEnd(r);
        }
        GroupPiece p;
        Xfrm own;
        if (Is(r, "sp") || Is(r, "cxnSp")) {
            const bool connector = Is(r, "cxnSp");
            Children(r, [&] {
                if (Is(r, "nvSpPr") || Is(r, "nvCxnSpPr"))
                    Children(r, [&] {
                        if (Is(r, "cNvPr")) p.Name = Str(r, "name");
                        else if (Is(r, "cNvSpPr")) p.TextBox = Bool(r, "txBox", false);
                        SkipToEnd(r);
                    });
                else if (Is(r, "spPr")) ReadProperties(r, own, &p);
                else if (Is(r, "txBody")) p.Text = ReadBody(r);
                else SkipToEnd(r);
            });
            if (connector && p.Geometry.empty()) p.Geometry = "line";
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
                else if (Is(r, "spPr")) ReadProperties(r, own, nullptr);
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
            p.FlipH = own.FlipH, p.FlipV = own.FlipV;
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
        p.FlipH = own.FlipH, p.FlipV = own.FlipV;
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

void ReadAdjust(TXMLReader& r, std::optional<long long>& adj, bool& others) {
    Children(r, [&] {
        if (Is(r, "gd")) {
            const std::string name = Str(r, "name"), fmla = Str(r, "fmla");
            if ((name == "adj" || name == "adj1") && !adj && fmla.rfind("val ", 0) == 0) {
                char* end = nullptr;
                const long long v = std::strtoll(fmla.c_str() + 4, &end, 10);
                if (end && *end == 0 && end != fmla.c_str() + 4) adj = v;
                else others = true;
            } else {
                others = true;
            }
        }
        SkipToEnd(r);
    });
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
    }
}

} // namespace qm::xls::xlsxin
