#include "spreadsheet/formats/ooxml/XLSXReadParts.h"

#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qm::xls::xlsxin {

// The relationship id: "r:id" under whatever prefix the file bound to the relationships namespace.
const std::string* RelIdOf(const TXMLReader& r) {
    for (int i = 0; i < r.AttributeCount(); ++i) {
        const std::string& n = r.Attribute(i).Name;
        if (n.size() > 3 && n.compare(n.size() - 3, 3, ":id") == 0) {
            r.Use(i);
            return &r.Attribute(i).Value;
        }
    }
    return nullptr;
}

std::string Str(const TXMLReader& r, std::string_view name, std::string def) {
    const std::string* v = AttrOf(r, name);
    return v ? *v : def;
}

std::string CodeNameAttr(const TXMLReader& r) { return Str(r, "codeName"); }

// The i-th attribute's integer (none when i < 0).
long long IntAt(const TXMLReader& r, int i, long long def) {
    long long v = 0;
    if (i >= 0 && r.Attribute(i).AsInteger(v)) return v;
    if (i >= 0) { // "3.0" and the like
        double d = 0;
        if (r.Attribute(i).AsFloat(d) && std::isfinite(d) && std::fabs(d) < 9e15) return static_cast<long long>(d);
    }
    return def;
}

long long Int(const TXMLReader& r, std::string_view name, long long def) {
    return IntAt(r, r.IndexOfAttribute(name), def);
}

double Float(const TXMLReader& r, std::string_view name, double def) {
    const int i = r.IndexOfAttribute(name);
    double v = 0;
    if (i >= 0 && r.Attribute(i).AsFloat(v) && std::isfinite(v)) return v;
    return def;
}

bool Bool(const TXMLReader& r, std::string_view name, bool def) {
    const int i = r.IndexOfAttribute(name);
    return i >= 0 ? r.Attribute(i).AsBoolean(def) : def;
}

uint32_t Hex(std::string_view s, uint32_t def) {
    uint32_t v = 0;
    if (s.empty()) return def;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    return res.ec == std::errc() ? v : def;
}

// Passes over the element the reader stands on (start tag), ending on its end tag (or on the
// element itself when it is empty).
XLSProtectionHash ReadStrongHash(const TXMLReader& r, std::string_view prefix) {
    const auto name = [&](const char* lower, const char* upper) {
        return prefix.empty() ? std::string(lower) : std::string(prefix) + upper;
    };
    XLSProtectionHash h;
    h.Hash = Str(r, name("hashValue", "HashValue"));
    if (h.Hash.empty()) return h;
    h.Algorithm = Str(r, name("algorithmName", "AlgorithmName"));
    h.Salt = Str(r, name("saltValue", "SaltValue"));
    h.SpinCount =
        static_cast<uint32_t>(std::clamp<long long>(Int(r, name("spinCount", "SpinCount"), 0), 0, 0xFFFFFFFFLL));
    return h;
}

void SkipToEnd(TXMLReader& r) {
    if (r.NodeType() != ntElement || r.IsEmptyElement()) return;
    const int depth = r.Depth();
    while (r.Read())
        if (r.NodeType() == ntEndElement && r.Depth() == depth) return;
}

// phonetic guides are left out.
void NoteRichTextJoined(TXLSWorkbook& book) {
    static const std::string line = "单元格文字中的分段格式（同一单元格内不同的字体、颜色等）未读入，文字已保留";
    book.AddLoadLossOnce(line);
}

void NotePhoneticDropped(TXLSWorkbook& book) {
    static const std::string line = "单元格文字的注音（拼音指南）未读入，文字已保留";
    book.AddLoadLossOnce(line);
}

namespace {

// A piece of text: charged as read, kept only up to what a cell holds.
[[gnu::always_inline]] inline void Append(const std::string& v, std::string& out, XLSReadBudget* budget,
                                          bool& dropped) {
    if (budget) budget->Text(v.size());
    const size_t room = XLSReadBudget::kCellTextBytes - std::min(out.size(), XLSReadBudget::kCellTextBytes);
    out.append(v, 0, std::min(room, v.size()));
    dropped = dropped || v.size() > room;
}

// Appends the text of the element the reader stands on, taken whole.
void AppendText(TXMLReader& r, std::string& out, XLSReadBudget* budget, bool& dropped) {
    r.TakeWhole();
    if (r.IsEmptyElement()) return;
    const int depth = r.Depth();
    while (r.Read()) {
        if (r.NodeType() == ntEndElement && r.Depth() == depth) return;
        if (r.NodeType() == ntText || r.NodeType() == ntCDATA) Append(r.Value(), out, budget, dropped);
    }
}

// What a run's properties say of its look, the font's name and family left out: every other
// property with all its attributes, so none goes unweighed.
void RunLook(TXMLReader& r, std::vector<std::string>& looks) {
    r.TakeWhole();
    std::string look;
    Children(r, [&] {
        const std::string_view n = r.LocalName();
        if (n != "rFont" && n != "family" && n != "charset" && n != "scheme") {
            look.append(n);
            for (int i = 0; i < r.AttributeCount(); ++i)
                look.append("|").append(r.Attribute(i).Name).append("=").append(r.Attribute(i).Value);
            look += ";";
        }
        SkipToEnd(r);
    });
    if (looks.size() < 256) looks.push_back(std::move(look));
}

[[gnu::always_inline]] inline void Finish(std::string& out, bool dropped, bool* cut) {
    if (out.find("_x") != std::string::npos) out = DecodeXlsxEscapes(out);
    if (CutToCellText(out) || dropped)
        if (cut) *cut = true;
}

} // namespace

void ReadTextInto(TXMLReader& r, std::string& out, XLSReadBudget* budget, bool* cut) {
    out.clear();
    if (cut) *cut = false;
    bool dropped = false;
    if (r.NodeType() == ntElement) AppendText(r, out, budget, dropped);
    Finish(out, dropped, cut);
}

void ReadStringItem(TXMLReader& r, std::string& out, XLSReadBudget* budget, bool* cut, bool& rich, bool& phonetic) {
    std::vector<std::string> looks;
    out.clear();
    if (cut) *cut = false;
    r.Take();
    uint64_t runs = 0;
    bool dropped = false;
    // Taken here: the text, its runs and their looks, and the phonetic guides (named as a loss);
    // anything else is passed over for the part's dispatcher to name.
    const auto item = [&] {
        if (Is(r, "t")) return AppendText(r, out, budget, dropped);
        if (Is(r, "r")) {
            XLSReadBudget::Runs(++runs);
            Children(r, [&] {
                if (Is(r, "t")) AppendText(r, out, budget, dropped);
                else if (Is(r, "rPr")) RunLook(r, looks);
                else SkipToEnd(r);
            });
            return;
        }
        // The guide's text, not its settings alone, is what a reader would miss: the settings
        // come with most texts typed through an input method and set nothing without a guide.
        const bool guide = Is(r, "rPh");
        if (guide || Is(r, "phoneticPr")) {
            phonetic = phonetic || guide;
            r.TakeWhole();
        }
        SkipToEnd(r);
    };
    if (!r.IsEmptyElement()) {
        const int depth = r.Depth();
        while (r.Read()) {
            if (r.NodeType() == ntEndElement && r.Depth() == depth) break;
            if (r.NodeType() == ntElement) item();
            else if (r.NodeType() == ntText || r.NodeType() == ntCDATA) {
                // Text outside any <t>: not the schema's, but the text all the same.
                Append(r.Value(), out, budget, dropped);
            }
        }
    }
    // Runs that only switch the font name (a writer's fonts for Chinese and Latin letters) change
    // nothing the model keeps; a different size, weight, colour... or formatted and plain runs do.
    if (!looks.empty() &&
        (looks.size() < std::min<uint64_t>(runs, 256) ||
         std::any_of(looks.begin(), looks.end(), [&](const std::string& l) { return l != looks[0]; })))
        rich = true;
    Finish(out, dropped, cut);
}

std::string ReadText(TXMLReader& r) {
    std::string out;
    ReadTextInto(r, out);
    return out;
}

std::string Folder(std::string_view part) {
    const size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

std::string RelsPartOf(std::string_view part) {
    const size_t slash = part.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return Folder(part) + "_rels/" + std::string(name) + ".rels";
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// ---- the package -------------------------------------------------------------------------------

long PackageIn::FindPart(const std::string& name) {
    const long i = FZip.Find(name);
    if (i < 0) return -1;
    if (FSeen.size() < FZip.Count()) FSeen.resize(FZip.Count());
    FSeen[static_cast<size_t>(i)] = true;
    const ZipEntryInfo& e = FZip.Entry(static_cast<size_t>(i));
    if (e.Size > FOptions.MaxEntrySize) throw XLSReadRefused(PartTooLarge(name, FOptions.MaxEntrySize));
    // Deflate cannot shrink data beyond about 1:1032; a declared size beyond that is a lie.
    if (e.Method == 8 && e.Size > uint64_t(e.CompressedSize) * 1040 + 4096)
        throw ZipError("Entry size does not fit its data: " + name);
    FTotal += e.Size;
    if (FTotal > FOptions.MaxTotalSize)
        throw XLSReadRefused("文件过大：解压后超过 " + std::to_string(FOptions.MaxTotalSize >> 20) + " MB，无法读取。");
    return i;
}

bool PackageIn::ReadPart(const std::string& name, std::string& out) {
    const long i = FindPart(name);
    if (i < 0) return false;
    out = FZip.Read(static_cast<size_t>(i));
    return true;
}

void PackageIn::ReadRelations(const std::string& part, TXLSXRelations& rels) {
    std::string data;
    if (!ReadPart(RelsPartOf(part), data)) return;
    TXMLReader r(data);
    while (r.Read()) {
        if (r.NodeType() != ntElement || !Is(r, "Relationship")) continue;
        const std::string* id = AttrOf(r, "Id");
        const std::string* target = AttrOf(r, "Target");
        if (!id || !target) continue;
        const std::string mode = Str(r, "TargetMode");
        rels.Add(*id, Str(r, "Type"), mode == "External" ? *target : ResolveXlsxTarget(part, *target));
    }
}

} // namespace qm::xls::xlsxin
