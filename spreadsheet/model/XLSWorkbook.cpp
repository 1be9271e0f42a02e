#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSDrawing.h"

#include "spreadsheet/model/XLSFormulaSeam.h"

#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

// ---- the sheet list ----------------------------------------------------------------------------

IXLSWorkSheets::IXLSWorkSheets(TXLSWorkbook& book) : FBook(book) {}
IXLSWorkSheets::~IXLSWorkSheets() = default;

std::shared_ptr<IXLSWorksheet> IXLSWorkSheets::Add() { return AddAt(GetCount() + 1); }

std::shared_ptr<IXLSWorksheet> IXLSWorkSheets::AddAt(int position) {
    position = std::clamp(position, 1, GetCount() + 1);
    int n = GetCount() + 1;
    std::string name;
    for (;; ++n) {
        name = FBook.GetSheetNamePrefix() + std::to_string(n);
        if (IsValidSheetName(0, name)) break;
    }
    auto sheet = std::make_unique<IXLSWorksheet>(*this, FBook, NextSheetId());
    IXLSWorksheet* raw = sheet.get();
    FSheets.insert(FSheets.begin() + (position - 1), std::move(sheet));
    for (int i = 0; i < GetCount(); ++i) FSheets[static_cast<size_t>(i)]->SetIndex(i + 1);
    raw->SetName(name);
    if (GetCount() == 1) raw->Activate();
    // A new sheet between the ends of a 3-D reference joins it.
    FBook.Touch();
    return FBook.ShareSheet(raw);
}

IXLSWorksheet* IXLSWorkSheets::RawItem(int index) const {
    if (index < 1 || index > GetCount()) return nullptr;
    return FSheets[static_cast<size_t>(index - 1)].get();
}

std::shared_ptr<IXLSWorksheet> IXLSWorkSheets::GetItem(int index) const {
    IXLSWorksheet* s = RawItem(index);
    return s ? FBook.ShareSheet(s) : nullptr;
}

std::shared_ptr<IXLSWorksheet> IXLSWorkSheets::GetActiveSheet() const {
    return FActive ? FBook.ShareSheet(FActive) : nullptr;
}

int IXLSWorkSheets::GetActiveIndex() const { return FActive ? FActive->GetIndex() : 0; }

namespace {
// Sheet names compare without regard to letter case, as spreadsheet programs do.
std::u16string Folded(const std::string& s) { return qm::FoldCase(s); }
} // namespace

bool IXLSWorkSheets::IsValidSheetName(int index, const std::string& name) const {
    const std::u16string u = qm::Utf8ToUtf16(name);
    // An empty name cannot be written: readers refuse a sheet without a name.
    if (u.empty() || u.size() > 31) return false;
    if (u.find_first_of(u"[]:*?/\\") != std::u16string::npos) return false;
    // Other spreadsheet programs refuse a name that starts or ends with an apostrophe.
    if (u.front() == u'\'' || u.back() == u'\'') return false;
    const std::u16string f = Folded(name);
    for (int i = 1; i <= GetCount(); ++i)
        if (i != index && Folded(RawItem(i)->GetName()) == f) return false;
    return true;
}

int IXLSWorkSheets::GetSheetIdByName(const std::string& name) const {
    const std::u16string f = Folded(name);
    for (const auto& s : FSheets)
        if (Folded(s->GetName()) == f) return s->GetId() > 0 ? s->GetId() : -1;
    return -1;
}

int IXLSWorkSheets::GetIndexById(int id) const {
    for (const auto& s : FSheets)
        if (s->GetId() == id) return s->GetIndex();
    return -1;
}

bool IXLSWorkSheets::Delete(int index) {
    if (index < 1 || index > GetCount() || GetCount() <= 1) return false;
    std::unique_ptr<IXLSWorksheet> gone = std::move(FSheets[static_cast<size_t>(index - 1)]);
    FSheets.erase(FSheets.begin() + (index - 1));
    for (int i = 0; i < GetCount(); ++i) FSheets[static_cast<size_t>(i)]->SetIndex(i + 1);
    FBook.Names().DeleteSheetNames(gone->GetId());
    // Parts kept for the sheet (its threads, its printer settings) go with it.
    std::erase_if(FBook.KeptParts(), [&](const XLSKeptPart& p) { return p.SheetId == gone->GetId(); });
    const bool wasActive = FActive == gone.get();
    gone->SetIndex(0);
    gone->SetSelectedFlag(false);
    gone->Cells().Clear();
    gone->SetChart(nullptr);
    FDeleted.push_back(std::move(gone));
    if (wasActive) {
        FActive = nullptr;
        RawItem(std::min(index, GetCount()))->Activate();
    }
    if (FBook.GetFirstVisibleTab() >= GetCount()) FBook.SetFirstVisibleTab(0);
    FBook.Touch();
    return true;
}

bool IXLSWorkSheets::Move(int from, int to) {
    if (from < 1 || from > GetCount() || to < 1 || to > GetCount()) return false;
    if (from == to) return true;
    std::unique_ptr<IXLSWorksheet> s = std::move(FSheets[static_cast<size_t>(from - 1)]);
    FSheets.erase(FSheets.begin() + (from - 1));
    FSheets.insert(FSheets.begin() + (to - 1), std::move(s));
    for (int i = 0; i < GetCount(); ++i) FSheets[static_cast<size_t>(i)]->SetIndex(i + 1);
    FBook.Touch();
    return true;
}

void IXLSWorkSheets::ClearSelected() {
    for (auto& s : FSheets) s->SetSelectedFlag(false);
}

// ---- the workbook ------------------------------------------------------------------------------

std::shared_ptr<TXLSWorkbook> TXLSWorkbook::Create() { return std::make_shared<TXLSWorkbook>(Key{}); }

TXLSWorkbook::TXLSWorkbook(Key)
    : FXFs(std::make_unique<TXLSStyleXFs>(FColors)), FStrings(std::make_unique<TXLSStringTable>()),
      FSheets(std::make_unique<IXLSWorkSheets>(*this)), FNames(std::make_unique<TXLSCustomNames>(*this)) {
    FColors.SetDefaultPalette();
}

TXLSWorkbook::~TXLSWorkbook() {
    // Sheets give their string and XF references back to tables that still exist.
    FNames.reset();
    FCalc.reset();
    // The tables go with the workbook: cells need not give their references back one by one.
    if (FSheets)
        for (int i = 1; i <= FSheets->GetCount(); ++i)
            if (IXLSWorksheet* s = FSheets->RawItem(i)) s->Cells().SetReleaseOnDestroy(false);
    FSheets.reset();
    FCalculator.reset();
    FExternSheet.reset();
}

qm::xls::TXLSExternSheet& TXLSWorkbook::ExternSheet() {
    if (!FExternSheet) FExternSheet.reset(qm::xls::engine::NewExternSheet(*this));
    return *FExternSheet;
}

qm::xls::TXLSCalculator& TXLSWorkbook::Calculator() {
    if (!FCalculator) {
        FCalculator.reset(qm::xls::engine::NewCalculator(*this, ExternSheet(), FCodePage));
        FCalc.reset(qm::xls::engine::NewWorkbookCalc(*this));
    }
    return *FCalculator;
}

XLSVariant TXLSWorkbook::Evaluate(const std::string& text) {
    std::string_view body = text;
    while (!body.empty() && (body.front() == ' ' || body.front() == '\t')) body.remove_prefix(1);
    if (!body.empty() && body.front() == '=') body.remove_prefix(1);
    const int active = FSheets->GetActiveIndex();
    const int sheet = active > 0 ? active : 1;
    return qm::xls::engine::Evaluate(Calculator(), body, sheet);
}

TMSODrawingGroup& TXLSWorkbook::DrawingGroup() {
    if (!FDrawingGroup) FDrawingGroup = std::make_unique<TMSODrawingGroup>();
    return *FDrawingGroup;
}

std::shared_ptr<IXLSWorksheet> TXLSWorkbook::ShareSheet(IXLSWorksheet* sheet) {
    if (!sheet) return nullptr;
    return std::shared_ptr<IXLSWorksheet>(shared_from_this(), sheet);
}

uint32_t TXLSWorkbook::GetPaletteColor(int index) const { return FColors.GetColor(index); }

void TXLSWorkbook::SetPaletteColor(int index, uint32_t rgb) {
    if (index < 1 || index > 56)
        throw std::invalid_argument("Invalid color index value! (" + std::to_string(index) + ")");
    FColors.SetColor(index, rgb);
}

int TXLSWorkbook::SetCodePage(int codePage) {
    FCodePage = static_cast<uint16_t>(codePage);
    if (FCalculator) qm::xls::engine::SetCodePage(*FCalculator, codePage);
    return 1;
}

int TXLSWorkbook::ResetPalette() {
    FColors.SetDefaultPalette();
    return 1;
}

int TXLSWorkbook::SaveToFormat(const std::string& fileName, ISequentialStream* stream, int format) {
    FLastSaveError.clear();
    FFormulaLosses.clear();
    FXFLimitFallbacks = 0;
    FSaveLosses.clear();
    const int r = qm::xls::SaveWorkbookAs(*this, fileName, stream, format, FSaveLosses, FLastSaveError);
    if (r == xlsOk) {
        FFileFormat = format;
        if (!stream) FFileName = fileName;
    }
    return r;
}

int TXLSWorkbook::SaveAs(const std::string& fileName) {
    const std::filesystem::path path(fileName);
    std::string ext = path.has_filename() ? path.extension().string() : std::string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, int> kByExtension[] = {
        {".xlsx", xlsFormatXLSX}, {".xlsm", xlsFormatXLSX}, {".htm", xlsFormatHTML}, {".html", xlsFormatHTML},
        {".rtf", xlsFormatRTF},   {".csv", xlsFormatCSV},   {".tsv", xlsFormatTSV}};
    int format = FDefaultSaveFormat;
    if (!ext.empty() && ext != ".xls") {
        format = 0;
        for (const auto& [e, f] : kByExtension)
            if (ext == e) format = f;
    }
    if (format == 0) {
        FSaveLosses.clear();
        FFormulaLosses.clear();
        FLastSaveError =
            "文件扩展名“" + ext + "”不是可保存的格式（.xls、.xlsx、.xlsm、.html、.rtf、.csv、.tsv），未保存";
        return xlsNotSupported;
    }
    return SaveToFormat(fileName, nullptr, format);
}

int TXLSWorkbook::Open(const std::string& fileName) {
    int format = 0;
    const int r = qm::xls::OpenWorkbookFile(*this, fileName, format);
    if (r == xlsOk) {
        FFileName = fileName;
        FFileFormat = format;
        FChangeCounter = 1;
    }
    return r;
}

void TXLSWorkbook::AddLoadLossOnce(const std::string& line) {
    // Lines others added directly are hashed as they are met; a list cut short is hashed again.
    if (FLoadLossesHashed > FLoadLosses.size()) {
        FLoadLossSet.clear();
        FLoadLossesHashed = 0;
    }
    for (; FLoadLossesHashed < FLoadLosses.size(); ++FLoadLossesHashed)
        FLoadLossSet.insert(FLoadLosses[FLoadLossesHashed]);
    qm::xls::XLSReadAccount::Step(1, qm::xls::XLSWorkKind::Lookup);
    if (FLoadLossSet.insert(line).second) {
        FLoadLosses.push_back(line);
        ++FLoadLossesHashed;
    }
}

std::vector<std::string> TXLSWorkbook::GetSaveLosses() const {
    std::vector<std::string> out = FSaveLosses;
    if (!FFormulaLosses.empty()) {
        const FormulaLoss& f = FFormulaLosses.front();
        out.push_back(std::to_string(FFormulaLosses.size()) + " 个公式无法写入文件，只保存了计算结果（第一个在工作表“" +
                      f.Sheet + "”的 " + CellToRef(f.Row, f.Column) + "）");
    }
    if (FXFLimitFallbacks > 0)
        out.push_back(std::to_string(FXFLimitFallbacks) + " 处单元格格式超出文件可保存的格式数，按默认格式保存");
    return out;
}

int TXLSWorkbook::Save() {
    if (FFileName.empty() || FFileFormat < 1 || FFileFormat > 3) return xlsNoStoredName;
    return SaveAsFormat(FFileName, FFileFormat);
}
