// Inside the .xlsx reader: the slicers of a sheet (its extension list names their part, its
// drawing shows them) and the namespaces their lists are written in. The parts are kept whole
// (XLSXKeptPartsReader.cpp); the drawing's anchors that show them are kept as the file held them.
#include "spreadsheet/formats/ooxml/XLSXKeptParts.h"
#include "spreadsheet/formats/ooxml/XLSXReadParts.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XMLWriter.h"

#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <map>

namespace qm::xls::xlsxin {

std::vector<TXMLAttribute> NamespacesOf(const TXMLReader& r) {
    std::vector<TXMLAttribute> out;
    for (int i = 0; i < r.AttributeCount(); ++i) {
        const TXMLAttribute& a = r.Attribute(i);
        if (a.Name == "xmlns" || a.Name.rfind("xmlns:", 0) == 0) out.push_back(a);
    }
    return out;
}

std::string NamespaceOfName(std::string_view name, const std::vector<TXMLAttribute>& scope) {
    const size_t colon = name.find(':');
    const std::string prefix(colon == std::string_view::npos ? std::string_view() : name.substr(0, colon));
    const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    for (auto it = scope.rbegin(); it != scope.rend(); ++it)
        if (it->Name == declaration) return it->Value;
    // Undeclared: the prefixes the slicers' writers use.
    return prefix == "x15" ? "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main"
                           : "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
}

void SheetReader::ReadSlicerList(TXMLReader& r, const std::string& uri, std::vector<TXMLAttribute> scope,
                                 IXLSWorksheet& sheet) {
    const std::vector<TXMLAttribute> own = NamespacesOf(r);
    scope.insert(scope.end(), own.begin(), own.end());
    const std::string listNs = NamespaceOfName(r.Name(), scope);
    r.TakeWhole();
    Children(r, [&] {
        if (Is(r, "slicer")) {
            std::vector<TXMLAttribute> inner = scope;
            const std::vector<TXMLAttribute> mine = NamespacesOf(r);
            inner.insert(inner.end(), mine.begin(), mine.end());
            const std::string listedIn = uri + "\n" + listNs + "\n" + NamespaceOfName(r.Name(), inner);
            const std::string* id = RelIdOf(r);
            if (!id || !KeepSlicers(FPackage, FSheetRels, *id, sheet.GetId(), listedIn, FBook)) Dropped("切片器");
        } else {
            Dropped("切片器");
        }
        SkipToEnd(r);
    });
}

namespace {

// The element the reader stands on with everything inside it, as XML text; slicer set when it
// holds a graphic frame of a slicer (name: the slicer's).
void Capture(TXMLReader& r, std::string& out, bool& slicer, std::string& name,
             const std::vector<TXMLAttribute>* inherited) {
    const std::string element = r.Name();
    out += '<';
    out += element;
    const auto attribute = [&out](const TXMLAttribute& a) {
        out += ' ';
        out += a.Name;
        out += "=\"";
        XmlEscape(a.Value, true, false, out);
        out += '"';
    };
    for (int i = 0; i < r.AttributeCount(); ++i) attribute(r.Attribute(i));
    if (inherited)
        for (const TXMLAttribute& a : *inherited)
            if (!r.HasAttribute(a.Name)) attribute(a);
    const std::string_view local = r.LocalName();
    if (local == "graphicData") {
        const std::string* uri = r.Attr("uri");
        if (uri && EndsWith(*uri, "/slicer")) slicer = true;
    } else if (local == "slicer" && slicer && name.empty()) {
        if (const std::string* n = r.Attr("name")) name = *n;
    }
    if (r.IsEmptyElement()) {
        out += "/>";
        return;
    }
    out += '>';
    const int depth = r.Depth();
    while (r.Read()) {
        if (r.NodeType() == ntEndElement && r.Depth() == depth) break;
        if (r.NodeType() == ntElement) Capture(r, out, slicer, name, nullptr);
        else if (r.NodeType() == ntText || r.NodeType() == ntCDATA) XmlEscape(r.Value(), false, false, out);
    }
    out += "</" + element + ">";
}

} // namespace

std::vector<SlicerFrameIn> SlicerFramesOf(const std::string& drawing) {
    std::vector<SlicerFrameIn> out;
    if (drawing.find("/drawing/2010/slicer") == std::string::npos) return out;
    TXMLReader r(drawing);
    std::vector<TXMLAttribute> root;
    int anchor = -1;
    while (r.Read()) {
        if (r.NodeType() != ntElement) continue;
        if (r.Depth() == 0) {
            root = NamespacesOf(r);
            continue;
        }
        // Counted as the drawing's reader counts them, at any depth.
        const std::string_view local = r.LocalName();
        if (local != "twoCellAnchor" && local != "oneCellAnchor" && local != "absoluteAnchor") continue;
        ++anchor;
        SlicerFrameIn frame;
        bool slicer = false;
        Capture(r, frame.Xml, slicer, frame.Name, &root);
        if (!slicer) continue;
        frame.Anchor = anchor;
        XLSReadAccount::SpendObject(XLSReadKind::Part, frame.Xml.size());
        out.push_back(std::move(frame));
    }
    return out;
}

void SheetReader::KeepSlicerFrames(std::vector<SlicerFrameIn>& frames, IXLSWorksheet& sheet) {
    if (frames.empty()) return;
    std::map<std::string, XLSKeptPart*> holder; // a slicer's name -> the sheet's part that holds it
    for (XLSKeptPart& p : FBook.KeptParts())
        if (p.What == XLSKeptPart::Kind::Slicers && p.SheetId == sheet.GetId())
            for (const auto& s : XlsxSlicersIn(p)) holder.emplace(s.first, &p);
    for (SlicerFrameIn& f : frames) {
        if (auto it = holder.find(f.Name); it != holder.end()) it->second->Frames.push_back(std::move(f.Xml));
        else Dropped("切片器");
    }
}

} // namespace qm::xls::xlsxin
