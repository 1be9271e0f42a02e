#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"
#include "spreadsheet/formats/ooxml/XMLReader.h"

#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <exception>
#include <map>
#include <string_view>
#include <vector>

namespace qm::xls::xlsxout {

// Relative as other writers give it.
std::string RelativeTarget(std::string_view from, std::string_view to) {
    const size_t slash = from.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? std::string_view() : from.substr(0, slash + 1);
    std::string up;
    while (!folder.empty() && to.substr(0, folder.size()) != folder) {
        const size_t cut = folder.find_last_of('/', folder.size() - 2);
        folder = cut == std::string_view::npos ? std::string_view() : folder.substr(0, cut + 1);
        up += "../";
    }
    return up + std::string(to.substr(folder.size()));
}

void WriteKept(WriteContext& c, const XLSKeptPart& part) {
    ZipWriter& zip = c.Package.Zip();
    zip.BeginEntry(part.Name);
    zip.Write(part.Bytes);
    zip.EndEntry();
    c.Package.AddOverride("/" + part.Name, part.ContentType);
    if (part.Children.empty()) return;
    TXLSXRelations rels;
    for (const XLSKeptPart& child : part.Children) {
        rels.AddOrGet(child.RelType, RelativeTarget(part.Name, child.Name));
        WriteKept(c, child);
    }
    const size_t slash = part.Name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : part.Name.substr(0, slash + 1);
    c.WriteRelsPart("/" + folder + "_rels/" + part.Name.substr(folder.size()) + ".rels", rels);
}

namespace {

bool PackageLevel(XLSKeptPart::Kind k) {
    return k == XLSKeptPart::Kind::CoreProperties || k == XLSKeptPart::Kind::AppProperties ||
           k == XLSKeptPart::Kind::CustomProperties;
}

} // namespace

} // namespace qm::xls::xlsxout

namespace qm::xls {

bool XlsxKeptPartOfTheUser(const XLSKeptPart& part) {
    using Kind = XLSKeptPart::Kind;
    if (part.What != Kind::CoreProperties && part.What != Kind::AppProperties && part.What != Kind::CustomProperties)
        return true;
    static const std::string_view kUsers[] = {"title",    "subject",       "keywords", "description",
                                              "category", "contentStatus", "Company",  "Manager"};
    try {
        TXMLReader r(part.Bytes);
        bool inUsers = false;
        while (r.Read()) {
            if (r.NodeType() == ntElement) {
                if (part.What == Kind::CustomProperties && r.LocalName() == "property") return true;
                inUsers = std::find(std::begin(kUsers), std::end(kUsers), r.LocalName()) != std::end(kUsers);
            } else if (r.NodeType() == ntText && inUsers &&
                       r.Value().find_first_not_of(" \t\r\n") != std::string::npos) {
                return true;
            } else if (r.NodeType() == ntEndElement) {
                inUsers = false;
            }
        }
    } catch (const std::exception&) {
        return true; // not read: said to be lost rather than passed over
    }
    return false;
}

XlsxThreads XlsxThreadsOf(const XLSKeptPart& part, const IXLSWorksheet& sheet) {
    XlsxThreads out;
    const TMsoDrawing* drawing = sheet.GetDrawing();
    bool linked = true;
    // Each comment's parent (empty for a thread's first), cell and text.
    struct Entry {
        std::string Id, Parent, Ref, Text;
    };
    std::vector<Entry> entries;
    try {
        TXMLReader r(part.Bytes);
        bool inText = false;
        while (r.Read()) {
            if (r.NodeType() == ntEndElement && r.LocalName() == "text") inText = false;
            if (r.NodeType() == ntText && inText) entries.back().Text += r.Value();
            if (r.NodeType() != ntElement) continue;
            if (r.LocalName() == "text" && !entries.empty() && !r.IsEmptyElement()) inText = true;
            if (r.LocalName() != "threadedComment") continue;
            const auto attr = [&r](const char* name) {
                const std::string* v = r.Attr(name);
                return v ? *v : std::string();
            };
            entries.push_back({attr("id"), attr("parentId"), attr("ref"), {}});
        }
    } catch (const std::exception&) {
        linked = false;
    }
    // The legacy note of a thread names it as its author: "tc=" and the thread's id; its text
    // holds the replies as the thread's writer wrote them in, which an .xls keeps.
    std::map<std::string, const TXLSComment*> notes;
    for (const Entry& e : entries) {
        if (!e.Parent.empty()) continue;
        int32_t row = 0, column = 0;
        const TXLSComment* note = !e.Id.empty() && drawing && ParseCellRef(e.Ref, row, column) == 1
                                      ? drawing->Comments().Find(row, column)
                                      : nullptr;
        if (!note || note->GetAuthor() != Utf8ToUtf16("tc=" + e.Id)) linked = false;
        else notes.emplace(e.Id, note);
    }
    for (const Entry& e : entries) {
        if (e.Parent.empty()) continue;
        ++out.Replies;
        // Held when each of its lines is (the note may indent them and end them otherwise).
        const auto note = notes.find(e.Parent);
        bool held = note != notes.end();
        const std::string noteText = held ? note->second->GetTextUtf8() : std::string();
        for (size_t at = 0; held && at < e.Text.size();) {
            const size_t end = std::min(e.Text.find('\n', at), e.Text.size());
            const size_t first = e.Text.find_first_not_of(" \t\r", at);
            if (first < end) {
                const size_t last = e.Text.find_last_not_of(" \t\r", end - 1);
                held = noteText.find(e.Text.substr(first, last + 1 - first)) != std::string::npos;
            }
            at = end + 1;
        }
        if (!held) ++out.RepliesNotInNotes;
    }
    out.Linked = linked;
    return out;
}

} // namespace qm::xls

namespace qm::xls::xlsxout {

void WriteKeptBookParts(WriteContext& c, TXLSXRelations& rootRels) {
    for (const XLSKeptPart& part : c.Book.KeptParts()) {
        // A sheet's parts go with the sheet; slicer caches with the workbook part (WriteSlicerCaches).
        if (part.What == XLSKeptPart::Kind::PrinterSettings || part.What == XLSKeptPart::Kind::ThreadedComments ||
            part.What == XLSKeptPart::Kind::Slicers || part.What == XLSKeptPart::Kind::SlicerCache ||
            part.What == XLSKeptPart::Kind::Theme) // the theme goes where the writer's own would
            continue;
        if (part.What == XLSKeptPart::Kind::VbaProject && !c.Options.MacroEnabled) continue;
        WriteKept(c, part);
        if (PackageLevel(part.What)) rootRels.AddOrGet(part.RelType, part.Name);
        else c.BookRels.AddOrGet(part.RelType, RelativeTarget("xl/workbook.xml", part.Name));
    }
}

std::string WriteKeptSheetParts(WriteContext& c, const IXLSWorksheet& sheet, TXLSXRelations& sheetRels) {
    std::string printer;
    for (const XLSKeptPart& part : c.Book.KeptParts()) {
        if (part.SheetId != sheet.GetId()) continue;
        const bool take = part.What == XLSKeptPart::Kind::PrinterSettings
                              ? printer.empty()
                              : part.What == XLSKeptPart::Kind::ThreadedComments && XlsxThreadsOf(part, sheet).Linked;
        if (!take) continue;
        WriteKept(c, part);
        const std::string id = sheetRels.AddOrGet(part.RelType, RelativeTarget("xl/worksheets/sheet.xml", part.Name));
        if (part.What == XLSKeptPart::Kind::PrinterSettings) printer = id;
    }
    return printer;
}

} // namespace qm::xls::xlsxout
