#include "spreadsheet/formats/ooxml/XLSXKeptParts.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"

#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <map>
#include <set>

namespace qm::xls::xlsxin {

namespace {

using KeptPartsReaderKind = XLSKeptPart::Kind;

// Where the save puts each kind; a part read from anywhere else is written there under a name of
// its own, so that it can never take the name of a part the writer makes.
const char* KindFolder(KeptPartsReaderKind k) {
    switch (k) {
    case KeptPartsReaderKind::VbaProject: return "xl/";
    case KeptPartsReaderKind::CustomXml: return "customXml/";
    case KeptPartsReaderKind::PrinterSettings: return "xl/printerSettings/";
    case KeptPartsReaderKind::ThreadedComments: return "xl/threadedComments/";
    case KeptPartsReaderKind::Persons: return "xl/persons/";
    case KeptPartsReaderKind::Slicers: return "xl/slicers/";
    case KeptPartsReaderKind::SlicerCache: return "xl/slicerCaches/";
    case KeptPartsReaderKind::Theme: return "xl/theme/";
    default: return "docProps/";
    }
}

const char* DefaultContentType(KeptPartsReaderKind k, bool child) {
    switch (k) {
    case KeptPartsReaderKind::VbaProject:
        return child ? "application/vnd.ms-office.vbaProjectSignature" : "application/vnd.ms-office.vbaProject";
    case KeptPartsReaderKind::CustomXml:
        return child ? "application/vnd.openxmlformats-officedocument.customXmlProperties+xml" : "application/xml";
    case KeptPartsReaderKind::PrinterSettings:
        return "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings";
    case KeptPartsReaderKind::CoreProperties: return "application/vnd.openxmlformats-package.core-properties+xml";
    case KeptPartsReaderKind::AppProperties:
        return "application/vnd.openxmlformats-officedocument.extended-properties+xml";
    case KeptPartsReaderKind::CustomProperties:
        return "application/vnd.openxmlformats-officedocument.custom-properties+xml";
    case KeptPartsReaderKind::ThreadedComments: return "application/vnd.ms-excel.threadedcomments+xml";
    case KeptPartsReaderKind::Persons: return "application/vnd.ms-excel.person+xml";
    case KeptPartsReaderKind::Slicers: return "application/vnd.ms-excel.slicer+xml";
    case KeptPartsReaderKind::SlicerCache: return "application/vnd.ms-excel.slicerCache+xml";
    case KeptPartsReaderKind::Theme: return "application/vnd.openxmlformats-officedocument.theme+xml";
    }
    return "application/octet-stream";
}

std::string Extension(const std::string& name) {
    const size_t dot = name.rfind('.'), slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = name.substr(dot);
    const bool plain = ext.size() <= 8 && std::all_of(ext.begin() + 1, ext.end(), [](unsigned char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                       });
    return plain ? ext : std::string();
}

// While the package is read, a kept part's ContentType holds the name it was read from, and its
// Name is empty; names and content types are given once, at the end (NameKeptParts,
// SetContentTypes).

// The mark of a sheet's printer settings that another sheet's page setup named first.
constexpr const char* kCopy = "<copy>";

// The name the part keeps: as read when it lies flat in its kind's folder (a macro project's
// parts: "xl/vbaProject…"), else one made in that folder.
std::string KeptName(KeptPartsReaderKind kind, const std::string& read, std::set<std::string>& taken) {
    const std::string folder = KindFolder(kind);
    const std::string rest = read.rfind(folder, 0) == 0 ? read.substr(folder.size()) : std::string();
    const bool flat = !rest.empty() && rest.find('/') == std::string::npos && rest.rfind("_rels", 0) != 0;
    const bool inPlace = flat && (kind != KeptPartsReaderKind::VbaProject || rest.rfind("vbaProject", 0) == 0);
    if (inPlace && taken.insert(read).second) return read;
    const std::string stem = folder + (kind == KeptPartsReaderKind::VbaProject ? "vbaProjectKept" : "kept");
    for (size_t n = taken.size();; ++n) {
        std::string name = stem + std::to_string(n) + Extension(read);
        if (taken.insert(name).second) return name;
    }
}

// The part at name with the parts its own relationships name, one level down; false when the
// package has no such part or a reader took it already.
bool ReadKept(PackageIn& package, KeptPartsReaderKind kind, const std::string& name, const std::string& relType,
              XLSKeptPart& out, int depth = 0) {
    const long at = package.Zip().Find(name);
    if (at < 0 || package.Seen(static_cast<size_t>(at))) return false;
    const long entry = package.FindPart(name);
    out.What = kind;
    out.RelType = relType;
    out.Bytes = package.Zip().Read(static_cast<size_t>(entry));
    XLSReadAccount::SpendObject(XLSReadKind::Part, out.Bytes.size() + name.size());
    out.ContentType = name;
    if (depth > 0) return true;
    TXLSXRelations rels;
    package.ReadRelations(name, rels);
    for (int i = 0; i < rels.Count(); ++i) {
        XLSKeptPart child;
        if (ReadKept(package, kind, rels.Item(i).Target, rels.Item(i).Type, child, depth + 1))
            out.Children.push_back(std::move(child));
    }
    return true;
}

// Every part kept its name; a sheet's printer settings read already for another sheet get a copy
// of their bytes.
void NameKeptParts(std::vector<XLSKeptPart>& parts) {
    std::map<std::string, const XLSKeptPart*> printers;
    for (const XLSKeptPart& p : parts)
        if (p.What == KeptPartsReaderKind::PrinterSettings && p.Name != kCopy) printers.emplace(p.ContentType, &p);
    std::vector<XLSKeptPart> copies;
    for (XLSKeptPart& p : parts)
        if (p.Name == kCopy)
            if (auto it = printers.find(p.ContentType); it != printers.end()) {
                copies.push_back(*it->second);
                copies.back().SheetId = p.SheetId;
                XLSReadAccount::SpendObject(XLSReadKind::Part, copies.back().Bytes.size());
            }
    // Those a reader of another kind took stay with it.
    parts.erase(std::remove_if(parts.begin(), parts.end(), [](const XLSKeptPart& p) { return p.Name == kCopy; }),
                parts.end());
    for (XLSKeptPart& c : copies) parts.push_back(std::move(c));
    std::set<std::string> taken;
    const auto name = [&taken](std::vector<XLSKeptPart>& list, const auto& self) -> void {
        for (XLSKeptPart& p : list) {
            p.Name = KeptName(p.What, p.ContentType, taken);
            self(p.Children, self);
        }
    };
    name(parts, name);
}

// The content types the package gives the parts kept by name (each still holding the name it
// was read from); a part it names none gets its kind's, never a type by extension (packages give
// ".bin" the printer settings' and ".xml" a plain one).
void SetContentTypes(PackageIn& package, std::vector<XLSKeptPart>& parts) {
    std::vector<std::pair<XLSKeptPart*, bool>> all; // with whether it is another kept part's child
    const auto collect = [&all](std::vector<XLSKeptPart>& list, bool child, const auto& self) -> void {
        for (XLSKeptPart& p : list) {
            all.emplace_back(&p, child);
            self(p.Children, true, self);
        }
    };
    collect(parts, false, collect);
    std::map<std::string, std::string> found;
    for (const auto& [part, child] : all) found.emplace("/" + part->ContentType, std::string());
    std::string types;
    if (!all.empty() && package.ReadPart("[Content_Types].xml", types)) {
        TXMLReader r(types);
        while (r.Read())
            if (r.NodeType() == ntElement && Is(r, "Override"))
                if (auto it = found.find(Str(r, "PartName")); it != found.end()) it->second = Str(r, "ContentType");
    }
    for (auto& [part, child] : all) {
        const std::string& type = found["/" + part->ContentType];
        part->ContentType = !type.empty() ? type : DefaultContentType(part->What, child);
    }
}

} // namespace

void KeepPrinterSettings(PackageIn& package, const TXLSXRelations& sheetRels, const std::string& relId, int sheetId,
                         TXLSWorkbook& book) {
    const TXLSXRelation* rel = sheetRels.ById(relId);
    if (!rel || !EndsWith(rel->Type, "/printerSettings")) return;
    const long at = package.Zip().Find(rel->Target);
    if (at < 0) return;
    XLSKeptPart part;
    // Read for another sheet already: a copy of the same bytes (NameKeptParts).
    if (!ReadKept(package, KeptPartsReaderKind::PrinterSettings, rel->Target, rel->Type, part)) {
        part.What = KeptPartsReaderKind::PrinterSettings;
        part.RelType = rel->Type;
        part.ContentType = rel->Target;
        part.Name = kCopy;
    }
    part.SheetId = sheetId;
    book.KeptParts().push_back(std::move(part));
}

void KeepThreadedComments(PackageIn& package, const TXLSXRelations& sheetRels, int sheetId, TXLSWorkbook& book) {
    for (int i = 0; i < sheetRels.Count(); ++i) {
        if (!EndsWith(sheetRels.Item(i).Type, "/threadedComment")) continue;
        XLSKeptPart part;
        if (!ReadKept(package, KeptPartsReaderKind::ThreadedComments, sheetRels.Item(i).Target, sheetRels.Item(i).Type,
                      part))
            continue;
        part.SheetId = sheetId;
        book.KeptParts().push_back(std::move(part));
    }
}

bool KeepSlicers(PackageIn& package, const TXLSXRelations& sheetRels, const std::string& relId, int sheetId,
                 const std::string& listedIn, TXLSWorkbook& book) {
    const TXLSXRelation* rel = sheetRels.ById(relId);
    XLSKeptPart part;
    if (!rel || !EndsWith(rel->Type, "/slicer") ||
        !ReadKept(package, KeptPartsReaderKind::Slicers, rel->Target, rel->Type, part))
        return false;
    part.SheetId = sheetId;
    part.ListedIn = listedIn;
    XLSReadAccount::SpendObject(XLSReadKind::Part, listedIn.size());
    book.KeptParts().push_back(std::move(part));
    return true;
}

namespace {

// A slicer cache's source: a table's column by the file's ids (tableId, column), or something
// else (a pivot table's cache, a data model) that is not kept.
struct CacheSource {
    long long TableId = 0, ColumnId = 0;
    bool Other = false;
};

CacheSource SourceOf(const std::string& bytes) {
    CacheSource out;
    try {
        TXMLReader r(bytes);
        while (r.Read()) {
            if (r.NodeType() != ntElement) continue;
            const std::string_view n = r.LocalName();
            if (r.Depth() == 1 && (n == "pivotTables" || n == "data")) out.Other = true;
            if (n == "tableSlicerCache") {
                const std::string* t = r.Attr("tableId");
                const std::string* c = r.Attr("column");
                out.TableId = t ? std::atoll(t->c_str()) : 0;
                out.ColumnId = c ? std::atoll(c->c_str()) : 0;
            }
        }
    } catch (const std::exception&) {
        out.Other = true;
    }
    return out;
}

} // namespace

void KeepSlicerCaches(PackageIn& package, const TXLSXRelations& bookRels, const std::vector<SlicerCacheRef>& refs,
                      TXLSWorkbook& book) {
    const auto lose = [&book](const std::string& what) { book.AddLoadLossOnce(what); };
    std::set<std::string> caches; // the names of those kept
    for (const SlicerCacheRef& ref : refs) {
        const TXLSXRelation* rel = bookRels.ById(ref.RelId);
        XLSKeptPart part;
        if (!rel || !EndsWith(rel->Type, "/slicerCache") ||
            !ReadKept(package, KeptPartsReaderKind::SlicerCache, rel->Target, rel->Type, part)) {
            lose("工作簿中的切片器未读入（文件中没有它的缓存部件）");
            continue;
        }
        const CacheSource source = SourceOf(part.Bytes);
        const auto table = package.Tables().find(source.TableId);
        const auto column = table == package.Tables().end() ? std::map<long long, std::string>::const_iterator()
                                                            : table->second.Columns.find(source.ColumnId);
        if (source.Other || table == package.Tables().end() || column == table->second.Columns.end()) {
            lose(source.Other || source.TableId == 0 ? "工作簿中数据透视表的切片器未读入（数据透视表未读入）"
                                                     : "工作簿中的切片器未读入（它所筛选的表格未读入）");
            continue;
        }
        part.Table = table->second.Name;
        part.Column = column->second;
        part.ListedIn = ref.ListedIn;
        XLSReadAccount::SpendObject(XLSReadKind::Part, part.Table.size() + part.Column.size() + ref.ListedIn.size());
        caches.insert(XlsxSlicerCacheName(part));
        book.KeptParts().push_back(std::move(part));
    }
    // A sheet's slicers go with the caches they show: a list showing one not kept is named.
    std::vector<XLSKeptPart>& kept = book.KeptParts();
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const XLSKeptPart& p) {
                                  if (p.What != KeptPartsReaderKind::Slicers) return false;
                                  for (const auto& [name, cache] : XlsxSlicersIn(p))
                                      if (!caches.count(cache)) {
                                          lose("工作簿中的切片器“" + name + "”未读入（它的缓存未读入）");
                                          return true;
                                      }
                                  return false;
                              }),
               kept.end());
}

void KeepPackageParts(PackageIn& package, TXLSWorkbook& book, const TXLSXRelations& bookRels) {
    const auto keep = [&](const TXLSXRelations& rels, const char* tail, KeptPartsReaderKind kind) {
        for (int i = 0; i < rels.Count(); ++i) {
            if (!EndsWith(rels.Item(i).Type, tail)) continue;
            XLSKeptPart part;
            if (ReadKept(package, kind, rels.Item(i).Target, rels.Item(i).Type, part))
                book.KeptParts().push_back(std::move(part));
        }
    };
    TXLSXRelations root;
    package.ReadRelations("", root);
    keep(root, "/metadata/core-properties", KeptPartsReaderKind::CoreProperties);
    keep(root, "/extended-properties", KeptPartsReaderKind::AppProperties);
    keep(root, "/custom-properties", KeptPartsReaderKind::CustomProperties);
    keep(bookRels, "/vbaProject", KeptPartsReaderKind::VbaProject);
    keep(bookRels, "/customXml", KeptPartsReaderKind::CustomXml);
    keep(bookRels, "/person", KeptPartsReaderKind::Persons);
    NameKeptParts(book.KeptParts());
    SetContentTypes(package, book.KeptParts());
}

} // namespace qm::xls::xlsxin
