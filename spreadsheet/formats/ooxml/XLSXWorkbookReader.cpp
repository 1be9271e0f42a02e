#include "spreadsheet/formats/ooxml/XLSXReadParts.h"
#include "spreadsheet/formats/ooxml/XLSXSheetElements.h"
#include "spreadsheet/formats/ooxml/XMLReader.h"

#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qm::xls::xlsxin {

namespace {

// Attributes that hold nothing a save could lose: numbers made again by every save, the window
// of the program that wrote the file (its place, size and the share of its tab bar), the version
// of the theme and calculation engine it wrote, and values that say what is so anyway.
constexpr SaysNothingRow kWorkbookReaderSaysNothing[] = {
    {"workbook", "conformance", "transitional"},
    {"sheet", "sheetId", nullptr},
    {"workbookPr", "defaultThemeVersion", nullptr},
    // The office suite says "false" on every file: it differs only for serials before March 1900.
    {"workbookPr", "dateCompatibility", nullptr},
    {"workbookView", "xWindow", nullptr},
    {"workbookView", "yWindow", nullptr},
    {"workbookView", "windowWidth", nullptr},
    {"workbookView", "windowHeight", nullptr},
    {"workbookView", "tabRatio", nullptr},
    {"workbookView", "showHorizontalScroll", "1"},
    {"workbookView", "showVerticalScroll", "1"},
    {"workbookView", "showSheetTabs", "1"},
    {"workbookView", "minimized", "0"},
    {"workbookView", "visibility", "visible"},
    {"workbookView", "autoFilterDateGrouping", "1"},
    {"calcPr", "calcId", nullptr},
    {"calcPr", "calcMode", "auto"},
    {"calcPr", "calcCompleted", "1"},
    {"calcPr", "calcOnSave", "1"},
    {"calcPr", "concurrentCalc", "1"},
    {"calcPr", "forceFullCalc", "0"},
    {"calcPr", "fullPrecision", "1"},
    {"calcPr", "iterate", "0"},
    {"calcPr", "iterateCount", "100"},
    {"calcPr", "iterateDelta", "0.001"},
    {"definedName", "function", "0"},
    {"definedName", "vbProcedure", "0"},
    {"definedName", "xlm", "0"},
    {"definedName", "publishToServer", "0"},
    {"definedName", "workbookParameter", "0"},
    {"workbookPr", "showObjects", "all"},
    {"workbookPr", "updateLinks", "userSet"},
    {"workbookPr", "backupFile", "0"},
    {"workbookPr", "saveExternalLinkValues", "1"},
    {"workbookPr", "showBorderUnselectedTables", "1"},
    {"workbookPr", "filterPrivacy", "0"},
    {"workbookPr", "promptedSolutions", "0"},
    {"workbookPr", "showInkAnnotation", "1"},
    {"workbookPr", "publishItems", "0"},
    {"workbookPr", "checkCompatibility", "0"},
    {"workbookPr", "autoCompressPictures", "1"},
    {"workbookPr", "refreshAllConnections", "0"},
    {"workbookPr", "allowRefreshQuery", "0"},
    {"workbookPr", "hidePivotFieldList", "0"},
    {"workbookPr", "showPivotChartFilter", "0"},
};

} // namespace

// Names among dropped an element passed over (attribute empty) or an attribute of a taken one,
// unless it says nothing.
void WorkbookReader::PassedOver(const TXMLReader& r, XLSPassedOverList& dropped, std::string_view element,
                                std::string_view attribute) {
    std::string what;
    if (attribute.empty()) {
        what = "内容 <" + std::string(LocalPart(element)) + ">";
    } else {
        const std::string_view e = LocalPart(element), a = LocalPart(attribute);
        const std::string_view value = PassedOverValue(r, attribute);
        const bool nothing = SaysNothing(kWorkbookReaderSaysNothing, e, a, value);
        if (nothing) return;
        what = "<" + std::string(e) + "> 的属性 " + std::string(a);
    }
    dropped.Add(std::move(what));
}

bool WorkbookReader::ReadDefinedName(TXMLReader& r, XLSPassedOverList& dropped) {
    FileName n;
    n.Name = Str(r, "name");
    n.Hidden = Bool(r, "hidden", false);
    const bool function = Bool(r, "function", false);
    const long long local = Int(r, "localSheetId", -1);
    // The text is read whole, which takes every attribute: the others are named first.
    for (int i = 0; i < r.AttributeCount(); ++i)
        if (!r.Used(i) && !r.Attribute(i).Name.starts_with("xmlns"))
            PassedOver(r, dropped, r.Name(), r.Attribute(i).Name);
    // Kept until the names compile (a name may refer to one defined after it): a flood of long
    // texts is refused as it is read, not once it is all kept.
    n.Formula = XLSReadAccount::Kept(XLSReadKind::Formula, ReadText(r));
    // A name of a macro function runs code of its own: the model has no place for it.
    if (function) return false;
    if (n.Name.empty() || n.Formula.empty() || FNames.size() >= 65535) return true;
    // Past the last sheet there can be: named with the others whose sheet is missing.
    if (local >= 0) n.LocalSheet = static_cast<int>(std::min<long long>(local, 4096));
    FNames.push_back(std::move(n));
    return true;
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
        if (n.LocalSheet >= sheets.GetCount()) {
            FBook.LoadLosses().push_back("工作簿中的名称“" + n.Name + "”所属的工作表不存在，未读入");
            continue;
        }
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
    std::vector<bool> formulaFailed; // per pending name, from its last try
    for (int pass = 0; pass < 2 && !pending.empty(); ++pass) {
        std::vector<const FileName*> failed;
        formulaFailed.clear();
        for (const FileName* n : pending) {
            const int sheetId = n->LocalSheet >= 0 ? sheets.RawItem(n->LocalSheet + 1)->GetId() : 0;
            std::string why;
            if (FBook.Names().Add(n->Name, "=" + n->Formula, !n->Hidden, sheetId, &why) == 0) {
                failed.push_back(n);
                formulaFailed.push_back(why == "引用无法识别");
            }
        }
        pending = std::move(failed);
    }
    // Names whose formula does not compile (macro-sheet functions, unknown ones) are kept as the
    // file wrote them and named; a name that is invalid or given twice is named as not read.
    XLSLostCells kept, lost;
    for (size_t i = 0; i < pending.size(); ++i) {
        const FileName* n = pending[i];
        const int sheetId = n->LocalSheet >= 0 ? sheets.RawItem(n->LocalSheet + 1)->GetId() : 0;
        XLSLostCells& into =
            formulaFailed[i] && FBook.Names().Keep({n->Name, n->Formula, sheetId, n->Hidden}) ? kept : lost;
        if (into.Count++ > 0) continue;
        size_t cut = std::min<size_t>(n->Formula.size(), 80);
        while (cut > 0 && cut < n->Formula.size() && (static_cast<unsigned char>(n->Formula[cut]) & 0xC0) == 0x80)
            --cut;
        into.First = n->Name + "：=" + n->Formula.substr(0, cut);
    }
    if (kept.Count > 0)
        FBook.LoadLosses().push_back("文件中 " + std::to_string(kept.Count) +
                                     " 个名称的公式无法识别，按文件中的原文保留，不能计算（第一个是 " + kept.First +
                                     "）");
    AddLostNameLine(FBook.LoadLosses(), lost);
}

namespace {
const char* const kFunction = "宏函数名称";
// Windows on the book and function groups a file keeps, at most.
constexpr size_t kMaxWindows = 255;

// Another window on the book: kept as it is, not merged into the first.
void AddWindow(TXMLReader& r, TXLSWorkbook& book, XLSPassedOverList& dropped) {
    if (book.MoreWindows.size() >= kMaxWindows) return dropped.Add("窗口");
    TXLSWorkbook::Window v;
    const auto number = [&](const char* name) {
        return static_cast<int>(std::clamp<long long>(Int(r, name, 0), 0, 65535));
    };
    v.ActiveTab = number("activeTab"), v.FirstTab = number("firstSheet");
    v.X = number("xWindow"), v.Y = number("yWindow");
    v.Width = number("windowWidth"), v.Height = number("windowHeight");
    v.Hidden = Str(r, "visibility", "visible") != "visible";
    v.Minimized = Bool(r, "minimized", false);
    book.MoreWindows.push_back(v);
}

void ReadFunctionGroups(TXMLReader& r, TXLSWorkbook& book) {
    // The built-in groups' count is the writer's own.
    r.Use(r.IndexOfAttribute("builtInGroupCount"));
    Children(r, [&] {
        if (Is(r, "functionGroup") && book.FunctionGroups.size() < kMaxWindows)
            book.FunctionGroups.push_back(XLSReadAccount::Kept(XLSReadKind::Name, Str(r, "name")));
        SkipToEnd(r);
    });
}
} // namespace

void WorkbookReader::Read(PackageIn& package, const std::string& part) {
    std::string data;
    if (!package.ReadPart(part, data)) throw ZipError("Can't open /" + part);
    TXMLReader r(data);
    XLSPassedOverList dropped;
    r.SetPassedOver([&r, &dropped](std::string_view element, std::string_view attribute) {
        PassedOver(r, dropped, element, attribute);
    });
    std::vector<TXMLAttribute> scope; // the namespaces the root declares
    int views = 0;
    while (r.Read()) {
        if (r.NodeType() != ntElement) continue;
        if (r.Depth() == 0) {
            r.Take();
            scope = NamespacesOf(r);
            continue;
        }
        if (r.Depth() == 1) {
            const std::string_view name = r.LocalName();
            const auto* e = std::find_if(std::begin(kXlsxBookElements), std::end(kXlsxBookElements),
                                         [&](const XLSXSheetElement& x) { return name == x.Name; });
            std::string loss = e == std::end(kXlsxBookElements) ? "内容 <" + std::string(name) + ">"
                               : e->Loss                        ? std::string(e->Loss)
                               : name == "extLst"               ? "扩展内容"
                                                                : std::string();
            // An extension list that holds only what the reader has no use for says nothing.
            if (!loss.empty() || name == "extLst") r.TakeWhole();
            if (name == "extLst" && !r.IsEmptyElement()) {
                if (!ReadExtensions(r, scope)) continue;
            } else if (!loss.empty()) {
                SkipToEnd(r);
            }
            if (!loss.empty()) {
                dropped.Add(loss);
                continue;
            }
            // Written again by every save, or the writing program's own: nothing to keep.
            if (name == "fileVersion") {
                r.TakeWhole();
                SkipToEnd(r);
                continue;
            }
        }
        if (Is(r, "bookViews") || Is(r, "definedNames")) continue;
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
            if (views++ == 0) {
                FActiveTab = Int(r, "activeTab", 0);
                FFirstSheet = Int(r, "firstSheet", 0);
            } else AddWindow(r, FBook, dropped);
            SkipToEnd(r);
        } else if (Is(r, "fileRecoveryPr")) {
            FBook.AutoRecover = Bool(r, "autoRecover", true);
            // The rest says how the last load went.
            r.TakeWhole();
            SkipToEnd(r);
        } else if (Is(r, "functionGroups")) {
            ReadFunctionGroups(r, FBook);
        } else if (Is(r, "calcPr")) {
            // How far iteration goes says nothing while it is off.
            bool iterate = false; // looked at by index: the watcher still hears of it
            for (int i = 0; i < r.AttributeCount(); ++i)
                if (r.Attribute(i).Name == "iterate")
                    iterate = r.Attribute(i).Value == "1" || r.Attribute(i).Value == "true";
            if (!iterate) {
                r.Use(r.IndexOfAttribute("iterateCount"));
                r.Use(r.IndexOfAttribute("iterateDelta"));
            }
            FBook.SetRefModeA1(Str(r, "refMode", "A1") != "R1C1");
            FBook.SetResultsToRecompute(Bool(r, "fullCalcOnLoad", false));
        } else if (Is(r, "workbookPr")) {
            FBook.SetDate1904(Bool(r, "date1904", false));
            FBook.SetCodeName(CodeNameAttr(r));
        } else if (Is(r, "definedName")) {
            if (!ReadDefinedName(r, dropped)) dropped.Add(kFunction);
        } else if (Is(r, "workbookProtection")) {
            ReadWorkbookProtection(r);
        }
    }
    for (const std::string& what : dropped) FBook.LoadLosses().push_back("工作簿中的" + what + "未读入");
    if (dropped.More() > 0) FBook.LoadLosses().push_back(dropped.MoreLine("工作簿中"));
}

bool WorkbookReader::ReadExtensions(TXMLReader& r, const std::vector<TXMLAttribute>& scope) {
    bool any = false;
    Children(r, [&] {
        const std::string uri = Str(r, "uri");
        std::vector<TXMLAttribute> inner = scope;
        const std::vector<TXMLAttribute> own = NamespacesOf(r);
        inner.insert(inner.end(), own.begin(), own.end());
        Children(r, [&] {
            const std::string_view local = r.LocalName();
            if (local == "slicerCaches") return ReadSlicerCacheList(r, uri, inner);
            if (local != "workbookPr" && local != "calcFeatures" && local != "extCalcPr") any = true;
            SkipToEnd(r);
        });
    });
    return any;
}

void WorkbookReader::ReadSlicerCacheList(TXMLReader& r, const std::string& uri, std::vector<TXMLAttribute> scope) {
    const std::vector<TXMLAttribute> own = NamespacesOf(r);
    scope.insert(scope.end(), own.begin(), own.end());
    const std::string listNs = NamespaceOfName(r.Name(), scope);
    Children(r, [&] {
        std::vector<TXMLAttribute> inner = scope;
        const std::vector<TXMLAttribute> mine = NamespacesOf(r);
        inner.insert(inner.end(), mine.begin(), mine.end());
        const std::string* id = r.LocalName() == "slicerCache" ? RelIdOf(r) : nullptr;
        if (id && FSlicerCaches.size() < 65536) {
            FSlicerCaches.push_back({*id, uri + "\n" + listNs + "\n" + NamespaceOfName(r.Name(), inner)});
            XLSReadAccount::SpendObject(XLSReadKind::Part, id->size() + FSlicerCaches.back().ListedIn.size());
        }
        SkipToEnd(r);
    });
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
    const bool revisions = Bool(r, "lockRevision", false) || AttrOf(r, "revisionsPassword") ||
                           !ReadStrongHash(r, "revisions").Hash.empty();
    if (revisions) FBook.LoadLosses().push_back("工作簿的修订保护未读入");
}

} // namespace qm::xls::xlsxin
