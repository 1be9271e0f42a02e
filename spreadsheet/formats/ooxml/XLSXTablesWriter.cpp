/*
 * Writes each worksheet table into its own table part and returns the relationship ids that
 * WriteTablePartList then writes into the sheet. Table ids come from the shared counter c.Tables,
 * so they run on across all sheets of one save. Each table's name is recorded against its id in
 * c.TableIds. Column ids are renumbered from 1 in the order of the model's columns.
 */
#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"

#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSWorksheet.h"

namespace qm::xls::xlsxout {

namespace {

// Rows are zero-based in the model and one-based in the text, so rows 0 and 9 print as 1 and 10.
std::string AreaText(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
    return XlsxColumnName(c1) + std::to_string(r1 + 1) + ":" + XlsxColumnName(c2) + std::to_string(r2 + 1);
}

// Column ids are renumbered 1, 2, 3 in vector order, whatever ids the columns were read with.
void WriteColumns(TXMLWriter& w, const XLSTable& t) {
    w.WriteStartElement("tableColumns");
    w.WriteAttribute("count", static_cast<long long>(t.Columns.size()));
    long long id = 0;
    for (const XLSTableColumn& col : t.Columns) {
        w.WriteStartElement("tableColumn");
        w.WriteAttribute("id", ++id);
        w.WriteAttributeString("name", col.Name);
        if (!col.TotalsFunction.empty()) w.WriteAttributeString("totalsRowFunction", col.TotalsFunction);
        if (!col.TotalsLabel.empty()) w.WriteAttributeString("totalsRowLabel", col.TotalsLabel);
        if (!col.ColumnFormula.empty()) WriteTextElement(w, "calculatedColumnFormula", col.ColumnFormula);
        if (!col.TotalsFormula.empty()) WriteTextElement(w, "totalsRowFormula", col.TotalsFormula);
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

void WriteTable(TXMLWriter& w, const XLSTable& t, int id) {
    w.WriteStartDocument();
    w.WriteStartElement({}, "table", kNsMain);
    w.WriteAttribute("id", id);
    w.WriteAttributeString("name", t.Name);
    w.WriteAttributeString("displayName", t.DisplayName);
    const XLSArea& a = t.Area;
    w.WriteRawAttribute("ref", AreaText(a.Row1, a.Column1, a.Row2, a.Column2));
    if (t.HeaderRows == 0) w.WriteRawAttribute("headerRowCount", "0");
    if (t.TotalsRows > 0) w.WriteAttribute("totalsRowCount", t.TotalsRows);
    if (!t.TotalsShown) w.WriteRawAttribute("totalsRowShown", "0");
    if (!t.Comment.empty()) w.WriteAttributeString("comment", t.Comment);
    // An autoFilter is written only for a table with a header row, and its range stops above the
    // totals rows. For example, rows 0 to 10 with one totals row give a filter ending at row 9,
    // printed as 10.
    if (t.Filter && t.HeaderRows > 0) {
        w.WriteStartElement("autoFilter");
        w.WriteRawAttribute("ref", AreaText(a.Row1, a.Column1, a.Row2 - t.TotalsRows, a.Column2));
        w.WriteEndElement();
    }
    WriteColumns(w, t);
    // The style info element is written only when a style name or any display flag is set.
    if (!t.StyleName.empty() || t.FirstColumn || t.LastColumn || t.RowStripes || t.ColumnStripes) {
        w.WriteStartElement("tableStyleInfo");
        if (!t.StyleName.empty()) w.WriteAttributeString("name", t.StyleName);
        BoolAttr(w, "showFirstColumn", t.FirstColumn);
        BoolAttr(w, "showLastColumn", t.LastColumn);
        BoolAttr(w, "showRowStripes", t.RowStripes);
        BoolAttr(w, "showColumnStripes", t.ColumnStripes);
        w.WriteEndElement();
    }
    w.WriteEndDocument();
}

} // namespace

std::vector<std::string> WriteTableParts(WriteContext& c, IXLSWorksheet& sheet, TXLSXRelations& sheetRels) {
    std::vector<std::string> ids;
    // A sheet without features has no tables, so it returns no ids and writes no parts.
    if (!sheet.HasFeatures()) return ids;
    for (const XLSTable& t : sheet.Features().Tables()) {
        if (t.Torn) continue; // named by the save's losses
        // Skipped torn tables take no number, so the ids of written tables stay consecutive.
        const int id = ++c.Tables;
        c.TableIds.emplace(t.Name, id);
        const std::string name = "tables/table" + std::to_string(id) + ".xml";
        c.Package.AddOverride("/xl/" + name, "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml");
        auto part = c.OpenPart("/xl/" + name);
        WriteTable(part->Writer(), t, id);
        part->Close();
        ids.push_back(sheetRels.AddOrGet(RelType("table"), "../" + name));
    }
    return ids;
}

// With no ids, nothing is written, so the sheet gets no tableParts element.
void WriteTablePartList(TXMLWriter& w, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    w.WriteStartElement("tableParts");
    w.WriteAttribute("count", static_cast<long long>(ids.size()));
    for (const std::string& id : ids) {
        w.WriteStartElement("tablePart");
        w.WriteAttributeString("r:id", id);
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

} // namespace qm::xls::xlsxout
