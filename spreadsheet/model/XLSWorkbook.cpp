#include "spreadsheet/model/XLSWorkbook.h"

#include "spreadsheet/formats/CompoundFile.h"
#include "spreadsheet/formats/XLSSaveFormats.h"
#include "spreadsheet/formats/XLSStringTable.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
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
// Sheet names compare without regard to letter case, as spreadsheet programs do (ASCII letters).
std::u16string Folded(const std::string& s) {
  std::u16string u = qm::Utf8ToUtf16(s);
  for (auto& c : u)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return u;
}
}  // namespace

bool IXLSWorkSheets::IsValidSheetName(int index, const std::string& name) const {
  const std::u16string u = qm::Utf8ToUtf16(name);
  // An empty name cannot be written: readers refuse a sheet without a name.
  if (u.empty() || u.size() > 31) return false;
  if (u.find_first_of(u"[]:*?/\\") != std::u16string::npos) return false;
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

void IXLSWorkSheets::ClearSelected() {
  for (auto& s : FSheets) s->SetSelectedFlag(false);
}

// ---- the workbook ------------------------------------------------------------------------------

std::shared_ptr<TXLSWorkbook> TXLSWorkbook::Create() { return std::make_shared<TXLSWorkbook>(Key{}); }

TXLSWorkbook::TXLSWorkbook(Key)
    : FXFs(std::make_unique<TXLSStyleXFs>(FColors)),
      FStrings(std::make_unique<TXLSStringTable>()),
      FSheets(std::make_unique<IXLSWorkSheets>(*this)) {
  FColors.SetDefaultPalette();
}

TXLSWorkbook::~TXLSWorkbook() {
  // Sheets give their string and XF references back to tables that still exist.
  FSheets.reset();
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
  return 1;
}

int TXLSWorkbook::ResetPalette() {
  FColors.SetDefaultPalette();
  return 1;
}

int TXLSWorkbook::Save() {
  if (FFileName.empty() || FFileFormat < 1 || FFileFormat > 3) return xlsNoStoredName;
  return SaveAsFormat(FFileName, FFileFormat);
}

int TXLSWorkbook::Open(const std::string&) { return xlsNotSupported; }

namespace {
bool Blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c <= ' '; });
}
}  // namespace

int TXLSWorkbook::SaveToFormat(const std::string& fileName, ISequentialStream* stream, int format) {
  // BIFF8, .xlsx and delimited text are written by this build; the other writers (BIFF5, HTML,
  // RTF) are refused with a code of their own rather than written as something else.
  if (!stream && Blank(fileName)) return xlsNoTarget;
  if (format == xlsFormatXLSX || (format >= xlsFormatCSV && format <= xlsFormatTSVUnicode)) {
    const int r = format == xlsFormatXLSX ? qm::xls::SaveXLSX(*this, fileName, stream)
                                          : qm::xls::SaveDelimited(*this, fileName, stream, format);
    if (r == xlsOk) {
      FFileFormat = format;
      if (!stream) FFileName = fileName;
    }
    return r;
  }
  if (format != xlsFormatBIFF8) return xlsNotSupported;

  std::vector<uint8_t> workbook;
  const int r = BuildWorkbookStream(workbook);
  if (r != 1) return r;
  workbook.resize((workbook.size() + 511) / 512 * 512, 0);

  qm::CompoundFile cf;
  qm::CompoundEntry* s = cf.root().createStream(std::string_view("Workbook"));
  if (!s) return xlsCannotCreate;
  s->data() = std::move(workbook);

  if (stream) {
    std::vector<uint8_t> bytes;
    if (!cf.toBytes(bytes)) return xlsStreamFailed;
    size_t done = 0;
    while (done < bytes.size()) {
      const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 30));
      uint32_t written = 0;
      if (!stream->Write(bytes.data() + done, chunk, written) || written != chunk) return xlsStreamFailed;
      done += chunk;
    }
    FFileFormat = format;
    return xlsOk;
  }
  if (!cf.saveToFile(fileName)) return xlsCannotCreate;
  FFileFormat = format;
  FFileName = fileName;
  return xlsOk;
}
