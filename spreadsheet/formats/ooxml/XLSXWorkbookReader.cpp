#include "spreadsheet/formats/ooxml/XLSXReadParts.h"
#include "spreadsheet/formats/ooxml/XLSXSheetElements.h"

#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qm::xls::xlsxin {

void WorkbookReader::ReadDefinedName(TXMLReader& r) {
    FileName n;
    n.Name = Str(r, "name");
    n.Hidden = Bool(r, "hidden", false);
    const bool function = Bool(r, "function", false);
    const long long local = Int(r, "localSheetId", -1);
    n.Formula = ReadText(r);
    if (n.Name.empty() || n.Formula.empty() || function || FNames.size() >= 65535) return;
    if (local >= 4096) return; // no such sheet
    if (local >= 0) n.LocalSheet = static_cast<int>(local);
    FNames.push_back(std::move(n));
}

// The names go into the model once the sheets exist: the print area and titles into the
// sheet's page setup, the others as names with their formula. A name that refers to a name
// defined after it compiles on the second pass.
void WorkbookReader::AddNames() {
    IXLSWorkSheets& sheets = FBook.GetWorksheets();
    const auto afterBang = [](std::string_view s) {
        const size_t bang = s.rfind('!');
        std::string t(bang == std::string_view::npos ? s : s.substr(bang + 1));
        while (!t.empty() && t.front() == ' ') t.erase(0, 1);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    };
    const auto lower = [](std::string t) {
        for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return t;
    };
    std::vector<const FileName*> pending;
    for (const FileName& n : FNames) {
        if (n.LocalSheet >= sheets.GetCount()) continue; // names whose sheet does not exist
        std::string key = lower(n.Name);
        if (key.rfind("_xlnm.", 0) == 0) key.erase(0, 6);
        if (key == "print_area" || key == "print_titles") {
            if (n.LocalSheet < 0) continue;
            TXLSPageSetup& p = sheets.RawItem(n.LocalSheet + 1)->PageSetup();
            const std::string& text = n.Formula;
            if (key == "print_area") {
                int32_t r1, c1, r2, c2;
                if (ParseXlsxRange(afterBang(text.substr(0, text.find(','))), r1, c1, r2, c2))
                    p.SetPrintAreaByIndex(r1, c1, r2, c2);
                continue;
            }
            size_t from = 0;
            while (from <= text.size()) {
                size_t comma = text.find(',', from);
                if (comma == std::string::npos) comma = text.size();
                int32_t r1, c1, r2, c2;
                if (ParseXlsxRange(afterBang(std::string_view(text).substr(from, comma - from)), r1, c1, r2, c2)) {
                    if (r1 == 0 && r2 == MaxRow) p.SetPrintTitleColumnsByIndex(c1 + 1, c2 + 1);
                    else if (c1 == 0 && c2 == MaxColumn) p.SetPrintTitleRowsByIndex(r1 + 1, r2 + 1);
                }
                from = comma + 1;
            }
            continue;
        }
        if (n.Name.rfind("_xlnm.", 0) == 0) continue; // other built-in names have no place in the model
        pending.push_back(&n);
    }
    for (int pass = 0; pass < 2 && !pending.empty(); ++pass) {
        std::vector<const FileName*> failed;
        for (const FileName* n : pending) {
            const int sheetId = n->LocalSheet >= 0 ? sheets.RawItem(n->LocalSheet + 1)->GetId() : 0;
            if (FBook.Names().Add(n->Name, "=" + n->Formula, !n->Hidden, sheetId) == 0) failed.push_back(n);
        }
        pending = std::move(failed);
    }
}

void WorkbookReader::Read(PackageIn& package, const std::string& part) {
    std::string data;
    if (!package.ReadPart(part, data)) throw ZipError("Can't open /" + part);
    TXMLReader r(data);
    std::vector<std::string> dropped;
    while (r.Read()) {
        if (r.NodeType() != ntElement) continue;
        if (r.Depth() == 1) {
            const std::string_view name = r.LocalName();
            const auto* e = std::find_if(std::begin(kXlsxBookElements), std::end(kXlsxBookElements),
                                         [&](const XLSXSheetElement& x) { return name == x.Name; });
            std::string loss = e == std::end(kXlsxBookElements) ? "内容 <" + std::string(name) + ">"
                               : e->Loss                        ? std::string(e->Loss)
                               : name == "extLst"               ? "扩展内容"
                                                                : std::string();
            // An extension list that holds only what the reader has no use for says nothing.
            if (name == "extLst" && !r.IsEmptyElement()) {
                bool any = false;
                Children(r, [&] {
                    Children(r, [&] {
                        const std::string_view inner = r.LocalName();
                        if (inner != "workbookPr" && inner != "calcFeatures" && inner != "extCalcPr") any = true;
                        SkipToEnd(r);
                    });
                });
                if (!any) continue;
            } else if (!loss.empty()) {
                SkipToEnd(r);
            }
            if (!loss.empty()) {
                if (std::find(dropped.begin(), dropped.end(), loss) == dropped.end()) dropped.push_back(loss);
                continue;
            }
        }
        if (Is(r, "sheets")) {
            Children(r, [&] {
                if (Is(r, "sheet")) {
                    SheetEntry e;
                    e.Name = Str(r, "name");
                    if (const std::string* id = RelIdOf(r)) e.RelId = *id;
                    const std::string state = Str(r, "state", "visible");
                    e.Visible = state == "hidden" ? 1 : state == "veryHidden" ? 2 : 0;
                    if (FSheets.size() < 4096) FSheets.push_back(std::move(e));
                }
                SkipToEnd(r);
            });
        } else if (Is(r, "workbookView")) {
            FActiveTab = Int(r, "activeTab", 0);
            FFirstSheet = Int(r, "firstSheet", 0);
            SkipToEnd(r);
        } else if (Is(r, "calcPr")) {
            FBook.SetRefModeA1(Str(r, "refMode", "A1") != "R1C1");
            FBook.SetResultsToRecompute(Bool(r, "fullCalcOnLoad", false));
        } else if (Is(r, "workbookPr")) {
            FBook.SetDate1904(Bool(r, "date1904", false));
            FBook.SetCodeName(CodeNameAttr(r));
        } else if (Is(r, "definedName")) {
            ReadDefinedName(r);
        } else if (Is(r, "workbookProtection")) {
            ReadWorkbookProtection(r);
        }
    }
    for (const std::string& what : dropped) FBook.LoadLosses().push_back("工作簿中的" + what + "未读入");
}

void WorkbookReader::ReadWorkbookProtection(TXMLReader& r) {
    TXLSProtect& p = FBook.Protection();
    if (const std::string* pw = AttrOf(r, "workbookPassword"); pw && !pw->empty())
        p.SetPasswordHash(static_cast<uint16_t>(Hex(*pw, 0)));
    p.StrongHash = ReadStrongHash(r, "workbook");
    p.Structure = Bool(r, "lockStructure", false);
    p.Windows = Bool(r, "lockWindows", false);
    p.SetProtected(p.Structure || p.Windows);
    // Protection of the shared workbook's change history has no place in the model.
    if (Bool(r, "lockRevision", false) || AttrOf(r, "revisionsPassword") || AttrOf(r, "revisionsHashValue"))
        FBook.LoadLosses().push_back("工作簿的修订保护未读入");
}

} // namespace qm::xls::xlsxin
