#include "spreadsheet/formats/ooxml/XLSXTablesRead.h"
#include "spreadsheet/formats/ooxml/XMLReader.h"

#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace qm::xls::xlsxin {

namespace {

// Attributes that hold nothing a save could lose: what the save counts or numbers again, revision
// ids, and values the format takes when they are absent (what our save means by leaving them out).
constexpr SaysNothingRow kTablesReaderSaysNothing[] = {
    {"tableColumns", "count", nullptr},        {nullptr, "uid", nullptr},
    {"table", "tableType", "worksheet"},       {"table", "insertRow", "0"},
    {"table", "insertRowShift", "0"},          {"table", "published", "0"},
    {"calculatedColumnFormula", "array", "0"}, {"totalsRowFormula", "array", "0"},
};

// What the table part's dispatchers pass over (an element none took, an attribute of a taken one
// none looked at) goes into lost with the table's name.
void WatchPassedOver(TXMLReader& r, const XLSTable& t, XLSPassedOverList& lost) {
    r.SetPassedOver([&r, &t, &lost](std::string_view element, std::string_view attribute) {
        const std::string_view e = LocalPart(element);
        std::string what;
        if (attribute.empty()) {
            what = std::string(e == "sortState" ? "排序状态" : "内容") + " <" + std::string(e) + ">";
        } else {
            const std::string_view a = LocalPart(attribute);
            const std::string_view value = PassedOverValue(r, attribute);
            const bool nothing = SaysNothing(kTablesReaderSaysNothing, e, a, value);
            if (nothing) return;
            what = "<" + std::string(e) + "> 的属性 " + std::string(a);
        }
        lost.Add("表格“" + t.Name + "”的" + what);
    });
}

// A formula element's text, up to what a cell holds; its attributes and any element inside are
// left to the passed-over sink.
std::string FormulaText(TXMLReader& r, const XLSTable& t, XLSPassedOverList& lost) {
    std::string out;
    if (r.IsEmptyElement()) return out;
    const int depth = r.Depth();
    bool cut = false;
    while (r.Read()) {
        if (r.NodeType() == ntEndElement && r.Depth() == depth) break;
        if (r.NodeType() == ntText || r.NodeType() == ntCDATA) {
            const std::string& v = r.Value();
            const size_t room = XLSReadBudget::kCellTextBytes - std::min(out.size(), XLSReadBudget::kCellTextBytes);
            cut = cut || v.size() > room;
            out.append(v, 0, std::min(room, v.size()));
        } else if (r.NodeType() == ntElement) {
            SkipToEnd(r);
        }
    }
    if (cut) lost.Add("表格“" + t.Name + "”中过长的列公式");
    return out;
}

void ReadColumns(TXMLReader& r, XLSTable& t, PackageIn::TableIds& ids, XLSPassedOverList& lost) {
    Children(r, [&] {
        if (!Is(r, "tableColumn")) return SkipToEnd(r);
        XLSTableColumn c;
        c.Name = DecodeXlsxEscapes(Str(r, "name"));
        if (const long long id = Int(r, "id", 0); id > 0) ids.Columns.emplace(id, c.Name);
        c.TotalsFunction = Str(r, "totalsRowFunction");
        c.TotalsLabel = DecodeXlsxEscapes(Str(r, "totalsRowLabel"));
        Children(r, [&] {
            if (Is(r, "calculatedColumnFormula")) c.ColumnFormula = FormulaText(r, t, lost);
            else if (Is(r, "totalsRowFormula")) c.TotalsFormula = FormulaText(r, t, lost);
            else SkipToEnd(r);
        });
        XLSReadAccount::SpendObject(XLSReadKind::Part, c.Name.size() + c.TotalsLabel.size() + c.ColumnFormula.size() +
                                                           c.TotalsFormula.size());
        t.Columns.push_back(std::move(c));
    });
}

// The filter's range is the table's, its totals row left out or not; criteria are named whole.
void ReadFilter(TXMLReader& r, XLSTable& t) {
    t.Filter = true;
    const XLSArea& a = t.Area;
    // Looked at by index, so another range is left to the sink to name.
    for (int i = 0; i < r.AttributeCount(); ++i) {
        int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        if (LocalPart(r.Attribute(i).Name) == "ref" && ParseXlsxRange(r.Attribute(i).Value, r1, c1, r2, c2) &&
            r1 == a.Row1 && c1 == a.Column1 && c2 == a.Column2 && (r2 == a.Row2 || r2 == a.Row2 - t.TotalsRows))
            r.Use(i);
    }
    Children(r, [&] {
        r.TakeWhole();
        t.FilterCriteria = true;
        SkipToEnd(r);
    });
}
// One table part; false when it is no table of the sheet's grid.
bool ReadTable(TXMLReader& r, XLSTable& t, PackageIn::TableIds& ids, long long& id, XLSPassedOverList& lost) {
    WatchPassedOver(r, t, lost);
    while (r.Read() && r.NodeType() != ntElement) {}
    if (r.NodeType() != ntElement || !Is(r, "table")) return false;
    id = Int(r, "id", 0);
    t.Name = Str(r, "name");
    ids.Name = t.Name;
    t.DisplayName = Str(r, "displayName", t.Name);
    t.Comment = Str(r, "comment");
    t.HeaderRows = static_cast<int>(std::clamp<long long>(Int(r, "headerRowCount", 1), 0, 1));
    t.TotalsRows = static_cast<int>(std::clamp<long long>(Int(r, "totalsRowCount", 0), 0, 1));
    t.TotalsShown = Bool(r, "totalsRowShown", true);
    if (!ParseXlsxRange(Str(r, "ref"), t.Area.Row1, t.Area.Column1, t.Area.Row2, t.Area.Column2)) return false;
    t.Filter = false;
    // Whatever is not matched here is named by the sink.
    Children(r, [&] {
        if (Is(r, "autoFilter")) {
            ReadFilter(r, t);
        } else if (Is(r, "tableColumns")) {
            ReadColumns(r, t, ids, lost);
        } else if (Is(r, "tableStyleInfo")) {
            t.StyleName = Str(r, "name");
            t.FirstColumn = Bool(r, "showFirstColumn", false);
            t.LastColumn = Bool(r, "showLastColumn", false);
            t.RowStripes = Bool(r, "showRowStripes", false);
            t.ColumnStripes = Bool(r, "showColumnStripes", false);
        } else {
            SkipToEnd(r);
        }
    });
    if (t.FilterCriteria) lost.Add("表格“" + t.Name + "”的筛选条件");
    // A table's columns are those of its range, one each.
    return static_cast<int64_t>(t.Columns.size()) == int64_t(t.Area.Column2) - t.Area.Column1 + 1 &&
           t.Area.Row2 - t.Area.Row1 + 1 > t.HeaderRows + t.TotalsRows - 1;
}

} // namespace

void ReadTableParts(TXMLReader& r, PackageIn& package, const TXLSXRelations& sheetRels, IXLSWorksheet& sheet,
                    std::vector<std::string>& lost) {
    Children(r, [&] {
        const std::string* id = Is(r, "tablePart") ? RelIdOf(r) : nullptr;
        const TXLSXRelation* rel = id ? sheetRels.ById(*id) : nullptr;
        SkipToEnd(r);
        const long entry = rel && EndsWith(rel->Type, "/table") ? package.FindPart(rel->Target) : -1;
        XLSTable t;
        PackageIn::TableIds ids;
        long long fileId = 0;
        bool read = false;
        XLSPassedOverList named; // of a table read; one not read is named whole
        if (entry >= 0) {
            XLSReadAccount::SpendObject(XLSReadKind::Part);
            try {
                package.StreamPart(entry, [&](TXMLReader& in) { read = ReadTable(in, t, ids, fileId, named); });
            } catch (const XLSReadRefused&) {
                throw;
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception&) {
                read = false;
            }
        }
        // The first table of an id is the one a slicer of that id filters.
        if (read && fileId > 0) package.Tables().emplace(fileId, std::move(ids));
        if (read) lost.insert(lost.end(), named.begin(), named.end());
        // A part of ever new names is told in one line past a few hundred.
        if (read && named.More() > 0) lost.push_back("表格“" + t.Name + "”的更多内容");
        if (read) sheet.Features().Tables().push_back(std::move(t));
        else lost.push_back("表格（列表）");
    });
}

} // namespace qm::xls::xlsxin
