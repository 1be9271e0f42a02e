#include "spreadsheet/formats/ooxml/XLSXTablesRead.h"

#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>

namespace qm::xls::xlsxin {

namespace {

void ReadColumns(TXMLReader& r, XLSTable& t, PackageIn::TableIds& ids) {
    Children(r, [&] {
        if (!Is(r, "tableColumn")) return SkipToEnd(r);
        XLSTableColumn c;
        c.Name = DecodeXlsxEscapes(Str(r, "name"));
        if (const long long id = Int(r, "id", 0); id > 0) ids.Columns.emplace(id, c.Name);
        c.TotalsFunction = Str(r, "totalsRowFunction");
        c.TotalsLabel = DecodeXlsxEscapes(Str(r, "totalsRowLabel"));
        Children(r, [&] {
            if (Is(r, "calculatedColumnFormula")) c.ColumnFormula = ReadText(r);
            else if (Is(r, "totalsRowFormula")) c.TotalsFormula = ReadText(r);
            else SkipToEnd(r);
        });
        XLSReadAccount::SpendObject(XLSReadKind::Part, c.Name.size() + c.TotalsLabel.size() + c.ColumnFormula.size() +
                                                           c.TotalsFormula.size());
        t.Columns.push_back(std::move(c));
    });
}

// One table part; false when it is no table of the sheet's grid.
bool ReadTable(TXMLReader& r, XLSTable& t, PackageIn::TableIds& ids, long long& id, std::vector<std::string>& lost) {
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
    Children(r, [&] {
        if (Is(r, "autoFilter")) {
            t.Filter = true;
            Children(r, [&] {
                t.FilterCriteria = true;
                SkipToEnd(r);
            });
        } else if (Is(r, "tableColumns")) {
            ReadColumns(r, t, ids);
        } else if (Is(r, "tableStyleInfo")) {
            t.StyleName = Str(r, "name");
            t.FirstColumn = Bool(r, "showFirstColumn", false);
            t.LastColumn = Bool(r, "showLastColumn", false);
            t.RowStripes = Bool(r, "showRowStripes", false);
            t.ColumnStripes = Bool(r, "showColumnStripes", false);
        } else {
            lost.push_back("表格“" + t.Name + "”的" + (Is(r, "sortState") ? std::string("排序状态") : "部分设置"));
            SkipToEnd(r);
        }
    });
    if (t.FilterCriteria) lost.push_back("表格“" + t.Name + "”的筛选条件");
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
        if (entry >= 0) {
            XLSReadAccount::SpendObject(XLSReadKind::Part);
            try {
                package.StreamPart(entry, [&](TXMLReader& in) { read = ReadTable(in, t, ids, fileId, lost); });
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
        if (read) sheet.Features().Tables().push_back(std::move(t));
        else lost.push_back("表格（列表）");
    });
}

} // namespace qm::xls::xlsxin
