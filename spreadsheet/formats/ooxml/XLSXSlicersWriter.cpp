// Slicers kept from a read .xlsx: which of them a save writes (only while what each points at is
// still there), their parts with the ids this save gives tables, and the lists that name them.
#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"
#include "spreadsheet/formats/ooxml/XMLReader.h"
#include "spreadsheet/formats/ooxml/XMLWriter.h"

#include "spreadsheet/model/XLSKeptParts.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <exception>
#include <set>

namespace qm::xls {

namespace {

using SlicersWriterKind = XLSKeptPart::Kind;

// Two attributes of every element of a kept part whose local name is local, at depth (any when
// negative); empty for an attribute it lacks.
std::vector<std::pair<std::string, std::string>> AttributesOf(const std::string& bytes, std::string_view local,
                                                              const char* first, const char* second, int depth) {
    std::vector<std::pair<std::string, std::string>> out;
    try {
        TXMLReader r(bytes);
        while (r.Read()) {
            if (r.NodeType() != ntElement || r.LocalName() != local || (depth >= 0 && r.Depth() != depth)) continue;
            const std::string* a = r.Attr(first);
            const std::string* b = second ? r.Attr(second) : nullptr;
            out.emplace_back(a ? *a : std::string(), b ? *b : std::string());
        }
    } catch (const std::exception&) {
        out.emplace_back(); // damaged: a slicer of no cache, never written
    }
    return out;
}

// A table of the workbook by name, with its sheet.
const XLSTable* TableNamed(TXLSWorkbook& book, const std::string& name) {
    IXLSWorkSheets& sheets = book.GetWorksheets();
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet& s = *sheets.RawItem(i);
        if (!s.HasFeatures() || XlsxWritesChartSheet(s)) continue;
        for (const XLSTable& t : s.Features().Tables())
            if (t.Name == name) return &t;
    }
    return nullptr;
}

int ColumnOf(const XLSTable& t, const std::string& column) {
    for (size_t i = 0; i < t.Columns.size(); ++i)
        if (t.Columns[i].Name == column) return static_cast<int>(i) + 1;
    return 0;
}

const IXLSWorksheet* SheetWithId(TXLSWorkbook& book, int id) {
    IXLSWorkSheets& sheets = book.GetWorksheets();
    for (int i = 1; i <= sheets.GetCount(); ++i)
        if (sheets.RawItem(i)->GetId() == id) return sheets.RawItem(i);
    return nullptr;
}

} // namespace

std::string XlsxSlicerCacheName(const XLSKeptPart& cache) {
    const auto names = AttributesOf(cache.Bytes, "slicerCacheDefinition", "name", nullptr, 0);
    return names.empty() ? std::string() : names.front().first;
}

std::vector<std::pair<std::string, std::string>> XlsxSlicersIn(const XLSKeptPart& slicers) {
    return AttributesOf(slicers.Bytes, "slicer", "name", "cache", 1);
}

XlsxSlicers XlsxSlicersOf(TXLSWorkbook& book) {
    XlsxSlicers out;
    std::map<std::string, std::string> broken; // a cache's name -> why it can't be written
    std::map<std::string, const XLSKeptPart*> caches;
    for (const XLSKeptPart& p : book.KeptParts()) {
        if (p.What != SlicersWriterKind::SlicerCache) continue;
        const std::string name = XlsxSlicerCacheName(p);
        const XLSTable* t = TableNamed(book, p.Table);
        if (!t) broken[name] = "它所筛选的表格“" + p.Table + "”已被删除或改名";
        else if (!ColumnOf(*t, p.Column)) broken[name] = "它所筛选的列“" + p.Column + "”已不在表格“" + p.Table + "”中";
        else caches.emplace(name, &p);
    }
    std::set<std::string> shown;
    for (const XLSKeptPart& p : book.KeptParts()) {
        if (p.What != SlicersWriterKind::Slicers) continue;
        const auto slicers = XlsxSlicersIn(p);
        out.Count += static_cast<int>(slicers.size());
        std::string why = SheetWithId(book, p.SheetId) ? std::string() : "它所在的工作表已被删除";
        for (const auto& [name, cache] : slicers)
            if (why.empty() && !caches.count(cache)) why = broken.count(cache) ? broken[cache] : "文件中没有它的缓存";
        if (!why.empty()) {
            for (const auto& [name, cache] : slicers) out.Lost.push_back("切片器“" + name + "”未保存（" + why + "）");
            continue;
        }
        out.Parts.push_back(&p);
        for (const auto& [name, cache] : slicers) shown.insert(cache);
    }
    for (const auto& [name, part] : caches)
        if (shown.count(name)) out.Caches.push_back(part);
    // In the order the file had them.
    std::sort(out.Caches.begin(), out.Caches.end());
    return out;
}

} // namespace qm::xls

namespace qm::xls::xlsxout {

namespace {

// Sets attribute name of the first element whose local name is local to value, in place, as
// text (the rest of the part stays as the file had it).
void SetAttribute(std::string& bytes, std::string_view local, std::string_view name, const std::string& value) {
    for (size_t at = bytes.find(local); at != std::string::npos; at = bytes.find(local, at + 1)) {
        const char before = at > 0 ? bytes[at - 1] : '\0';
        const char after = at + local.size() < bytes.size() ? bytes[at + local.size()] : '\0';
        if ((before != '<' && before != ':') ||
            (after != ' ' && after != '/' && after != '>' && after != '\t' && after != '\r' && after != '\n'))
            continue;
        const size_t end = bytes.find('>', at);
        for (size_t a = bytes.find(name, at); a != std::string::npos && a < end; a = bytes.find(name, a + 1)) {
            const char pre = bytes[a - 1];
            size_t eq = a + name.size();
            while (eq < end && (bytes[eq] == ' ' || bytes[eq] == '\t' || bytes[eq] == '\r' || bytes[eq] == '\n')) ++eq;
            if ((pre != ' ' && pre != '\t' && pre != '\r' && pre != '\n') || eq >= end || bytes[eq] != '=') continue;
            const size_t open = bytes.find_first_of("\"'", eq);
            const size_t close = open == std::string::npos ? open : bytes.find(bytes[open], open + 1);
            if (close == std::string::npos || close > end) return;
            bytes.replace(open + 1, close - open - 1, value);
            return;
        }
        return;
    }
}

// A prefix for a namespace of the lists.
const char* PrefixOf(const std::string& ns) {
    if (ns == "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main") return "x14";
    if (ns == "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main") return "x15";
    return "xs";
}

} // namespace

std::vector<SlicerListing> WriteSlicerParts(WriteContext& c, const IXLSWorksheet& sheet, TXLSXRelations& sheetRels) {
    std::vector<SlicerListing> out;
    for (const XLSKeptPart* p : c.Slicers.Parts) {
        if (p->SheetId != sheet.GetId()) continue;
        WriteKept(c, *p);
        out.emplace_back(p->ListedIn,
                         sheetRels.AddOrGet(p->RelType, RelativeTarget("xl/worksheets/sheet.xml", p->Name)));
    }
    return out;
}

std::vector<std::string> SlicerFrames(const WriteContext& c, const IXLSWorksheet& sheet) {
    std::vector<std::string> out;
    for (const XLSKeptPart* p : c.Slicers.Parts)
        if (p->SheetId == sheet.GetId()) out.insert(out.end(), p->Frames.begin(), p->Frames.end());
    return out;
}

std::vector<SlicerListing> WriteSlicerCaches(WriteContext& c) {
    std::vector<SlicerListing> out;
    for (const XLSKeptPart* p : c.Slicers.Caches) {
        const auto id = c.TableIds.find(p->Table);
        const XLSTable* t = TableNamed(c.Book, p->Table);
        if (id == c.TableIds.end() || !t) continue; // planned, so never
        XLSKeptPart part = *p;
        SetAttribute(part.Bytes, "tableSlicerCache", "tableId", std::to_string(id->second));
        SetAttribute(part.Bytes, "tableSlicerCache", "column", std::to_string(ColumnOf(*t, p->Column)));
        WriteKept(c, part);
        out.emplace_back(p->ListedIn, c.BookRels.AddOrGet(p->RelType, RelativeTarget("xl/workbook.xml", p->Name)));
    }
    return out;
}

void WriteSlicerLists(TXMLWriter& w, const std::vector<SlicerListing>& listed, const char* list, const char* item) {
    std::vector<std::string> order;
    for (const SlicerListing& l : listed)
        if (std::find(order.begin(), order.end(), l.first) == order.end()) order.push_back(l.first);
    for (const std::string& listing : order) {
        const size_t a = listing.find('\n'), b = a == std::string::npos ? a : listing.find('\n', a + 1);
        if (b == std::string::npos) continue;
        const std::string uri = listing.substr(0, a), listNs = listing.substr(a + 1, b - a - 1),
                          itemNs = listing.substr(b + 1);
        const std::string lp = PrefixOf(listNs), other = PrefixOf(itemNs);
        const std::string ip = itemNs == listNs ? lp : other != lp ? other : std::string("xi");
        w.WriteStartElement("ext");
        w.WriteAttributeString("uri", uri);
        w.WriteAttributeString("xmlns:" + lp, listNs);
        w.WriteStartElement(lp + ":" + list);
        if (ip != lp) w.WriteAttributeString("xmlns:" + ip, itemNs);
        for (const SlicerListing& l : listed) {
            if (l.first != listing) continue;
            w.WriteStartElement(ip + ":" + item);
            w.WriteAttributeString("r:id", l.second);
            w.WriteEndElement();
        }
        w.WriteEndElement();
        w.WriteEndElement();
    }
}

} // namespace qm::xls::xlsxout
