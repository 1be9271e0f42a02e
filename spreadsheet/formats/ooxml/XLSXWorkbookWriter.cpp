#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"

#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

namespace qm::xls::xlsxout {

namespace {

// Names the page setup and the autofilter write themselves ("Print_Area", "_xlnm.Print_Titles", any
// case): "print_area", "print_titles" or "_filterdatabase"; empty for any other name.
std::string PrintNameKey(std::string_view n) {
    std::string key(n);
    for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (key.rfind("_xlnm.", 0) == 0) key.erase(0, 6);
    return key == "print_area" || key == "print_titles" || key == "_filterdatabase" ? key : std::string();
}

// A model name as formula text.
struct NameText {
    std::string Name, Text;
    int LocalSheet;
    bool Hidden;
};

// A sheet's print area or titles held as a name of the model (not in its page setup) goes out as
// the built-in name; false when the page setup writes one already, or for the filter's area.
bool PrintNameWritten(IXLSWorkSheets& sheets, const std::string& key, int local, std::string& name) {
    if (local <= 0 || key == "_filterdatabase") return false;
    const TXLSPageSetup& p = sheets.RawItem(local)->PageSetup();
    if (key == "print_area" ? p.HasPrintArea() : !p.GetPrintTitleRows().empty() || !p.GetPrintTitleColumns().empty())
        return false;
    name = key == "print_area" ? "_xlnm.Print_Area" : "_xlnm.Print_Titles";
    return true;
}

void WriteBookHeader(WriteContext& c, TXMLWriter& w) {
    w.WriteStartElement("fileVersion");
    w.WriteRawAttribute("appName", "xl");
    w.WriteRawAttribute("lastEdited", "4");
    w.WriteRawAttribute("lowestEdited", "4");
    w.WriteRawAttribute("rupBuild", "4505");
    w.WriteEndElement();
    w.WriteStartElement("workbookPr");
    if (!c.Book.GetCodeName().empty()) w.WriteAttributeString("codeName", c.Book.GetCodeName());
    if (c.Book.GetDate1904()) w.WriteRawAttribute("date1904", "1");
    w.WriteRawAttribute("defaultThemeVersion", "124226");
    w.WriteEndElement();
    if (const TXLSProtect& p = c.Book.Protection(); p.GetProtected()) {
        w.WriteStartElement("workbookProtection");
        if (const uint16_t hash = p.GetPasswordHash()) w.WriteRawAttribute("workbookPassword", Hex4(hash));
        if (p.Structure) w.WriteRawAttribute("lockStructure", "1");
        if (p.Windows) w.WriteRawAttribute("lockWindows", "1");
        WriteStrongHash(w, p.StrongHash, "workbook");
        w.WriteEndElement();
    }
    IXLSWorkSheets& sheets = c.Book.GetWorksheets();
    w.WriteStartElement("bookViews");
    w.WriteStartElement("workbookView");
    const int active = sheets.GetActiveIndex();
    if (active > 1) w.WriteAttribute("activeTab", active - 1);
    if (c.Book.GetFirstVisibleTab() > 0) w.WriteAttribute("firstSheet", c.Book.GetFirstVisibleTab());
    w.WriteRawAttribute("xWindow", "120");
    w.WriteRawAttribute("yWindow", "120");
    w.WriteRawAttribute("windowWidth", "17040");
    w.WriteRawAttribute("windowHeight", "10560");
    w.WriteEndElement();
    // The other windows, each on sheets the book still has.
    const int count = sheets.GetCount();
    for (const TXLSWorkbook::Window& v : c.Book.MoreWindows) {
        w.WriteStartElement("workbookView");
        if (v.Hidden) w.WriteRawAttribute("visibility", "hidden");
        if (v.Minimized) w.WriteRawAttribute("minimized", "1");
        w.WriteAttribute("xWindow", v.X);
        w.WriteAttribute("yWindow", v.Y);
        w.WriteAttribute("windowWidth", v.Width);
        w.WriteAttribute("windowHeight", v.Height);
        if (v.FirstTab > 0 && v.FirstTab < count) w.WriteAttribute("firstSheet", v.FirstTab);
        if (v.ActiveTab > 0 && v.ActiveTab < count) w.WriteAttribute("activeTab", v.ActiveTab);
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

void WriteFunctionGroups(const TXLSWorkbook& book, TXMLWriter& w) {
    if (book.FunctionGroups.empty()) return;
    w.WriteStartElement("functionGroups");
    for (const std::string& name : book.FunctionGroups) {
        w.WriteStartElement("functionGroup");
        w.WriteAttributeString("name", name);
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

void WriteSheetList(WriteContext& c, TXMLWriter& w) {
    IXLSWorkSheets& sheets = c.Book.GetWorksheets();
    w.WriteStartElement("sheets");
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        const IXLSWorksheet& s = *sheets.RawItem(i);
        w.WriteStartElement("sheet");
        w.WriteAttributeString("name", s.GetName());
        w.WriteAttribute("sheetId", s.GetId());
        if (s.GetVisible() == 1) w.WriteRawAttribute("state", "hidden");
        if (s.GetVisible() == 2) w.WriteRawAttribute("state", "veryHidden");
        const std::string file = "sheet" + std::to_string(i) + ".xml";
        w.WriteRawAttribute("r:id", XlsxWritesChartSheet(s)
                                        ? c.BookRels.AddOrGet(RelType("chartsheet"), "chartsheets/" + file)
                                        : c.BookRels.AddOrGet(RelType("worksheet"), "worksheets/" + file));
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

// The model's names as formula text; the print area and titles come from the page setup, so a
// name of the same meaning is not written twice.
std::vector<NameText> ModelNames(WriteContext& c) {
    std::vector<NameText> names;
    IXLSWorkSheets& sheets = c.Book.GetWorksheets();
    // Names kept as the file wrote them go back as they were read.
    for (const TXLSKeptName& n : c.Book.Names().Kept())
        if (const int local = n.SheetId > 0 ? sheets.GetIndexById(n.SheetId) : 0; local >= 0)
            names.push_back({n.Name, n.Text, local, n.Hidden});
    if (c.Book.Names().Items().empty()) return names;
    TXLSCalculator& calc = c.Book.Calculator();
    calc.UseInvariantSeparators();
    for (const TXLSCustomName& n : c.Book.Names().Items()) {
        const int local = n.SheetId > 0 ? sheets.GetIndexById(n.SheetId) : 0;
        if (!n.Formula || local < 0) continue;
        std::string name = n.Name;
        if (const std::string key = PrintNameKey(n.Name); !key.empty() && !PrintNameWritten(sheets, key, local, name))
            continue;
        std::string text = Utf16ToUtf8(calc.GetExpressionText(*n.Formula, 0, 0));
        if (!text.empty()) names.push_back({std::move(name), std::move(text), local, n.Hidden});
    }
    calc.RestoreSeparators();
    return names;
}

void WriteDefinedNames(WriteContext& c, TXMLWriter& w) {
    IXLSWorkSheets& sheets = c.Book.GetWorksheets();
    bool namesOpen = false;
    const auto name = [&](const std::string& n, int localSheet, bool hidden, std::string text) {
        if (!namesOpen) {
            w.WriteStartElement("definedNames");
            namesOpen = true;
        }
        if (!text.empty() && text[0] == '=') text.erase(0, 1);
        w.WriteStartElement("definedName");
        if (hidden) w.WriteRawAttribute("hidden", "1");
        if (localSheet > 0) w.WriteAttribute("localSheetId", localSheet - 1);
        w.WriteAttributeString("name", n);
        w.WriteString(text);
        w.WriteEndElement();
    };
    const std::vector<NameText> names = ModelNames(c);
    for (const NameText& n : names)
        if (n.LocalSheet <= 0) name(n.Name, 0, n.Hidden, n.Text);
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        const std::string quoted = QuotedSheet(sheets.RawItem(i)->GetName());
        const TXLSPageSetup& p = sheets.RawItem(i)->PageSetup();
        if (p.HasPrintArea())
            name("_xlnm.Print_Area", i, false,
                 quoted + AbsoluteArea(p.AreaRow1, p.AreaColumn1, p.AreaRow2, p.AreaColumn2));
        const std::string rows = p.GetPrintTitleRows(), columns = p.GetPrintTitleColumns();
        if (!rows.empty() || !columns.empty()) {
            std::string t;
            if (!rows.empty()) t = quoted + rows;
            if (!columns.empty()) t += (t.empty() ? "" : ",") + quoted + columns;
            name("_xlnm.Print_Titles", i, false, t);
        }
        if (XLSArea filter; FilterArea(*sheets.RawItem(i), filter))
            name("_xlnm._FilterDatabase", i, true,
                 quoted + AbsoluteArea(filter.Row1, filter.Column1, filter.Row2, filter.Column2));
        for (const NameText& n : names)
            if (n.LocalSheet == i) name(n.Name, i, n.Hidden, n.Text);
    }
    if (namesOpen) w.WriteEndElement();
}

} // namespace

void WriteWorkbookPart(WriteContext& c) {
    c.Package.AddOverride("/xl/workbook.xml", c.Options.MacroEnabled ? kCtMacroBook : kCtBook);
    // Written before the workbook part is opened: the package takes one part at a time.
    const std::vector<SlicerListing> caches = WriteSlicerCaches(c);
    auto part = c.OpenPart("/xl/workbook.xml");
    TXMLWriter& w = part->Writer();
    w.WriteStartDocument();
    w.WriteStartElement({}, "workbook", kNsMain);
    w.WriteRawAttribute("xmlns:r", kNsRel);
    WriteBookHeader(c, w);
    WriteSheetList(c, w);
    WriteFunctionGroups(c.Book, w);
    WriteDefinedNames(c, w);
    w.WriteStartElement("calcPr");
    w.WriteRawAttribute("calcId", "124519");
    if (c.FullCalcOnLoad) w.WriteRawAttribute("fullCalcOnLoad", "1");
    if (!c.Book.GetRefModeA1()) w.WriteRawAttribute("refMode", "R1C1");
    w.WriteEndElement();
    if (!c.Book.AutoRecover) {
        w.WriteStartElement("fileRecoveryPr");
        w.WriteRawAttribute("autoRecover", "0");
        w.WriteEndElement();
    }
    if (!caches.empty()) {
        w.WriteStartElement("extLst");
        WriteSlicerLists(w, caches, "slicerCaches", "slicerCache");
        w.WriteEndElement();
    }
    w.WriteEndDocument();
    part->Close();
}

} // namespace qm::xls::xlsxout
