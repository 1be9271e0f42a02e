// The BIFF8 workbook stream: the globals records, then every sheet's substream.
#include "spreadsheet/formats/biff/XLSRecordWriter.h"
#include "spreadsheet/formula/XLSExternSheet.h"
#include "spreadsheet/formula/XLSWorkbookCalc.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <cstring>

using qm::xls::Body;
using qm::xls::RecordSink;

int TXLSWorkbook::BuildWorkbookStream(std::vector<uint8_t>& out) {
  out.clear();
  FRecordSizeLimit = 8224;
  FStrings->SetMaxRecordSize(FRecordSizeLimit);
  if (FSheets->GetCount() == 0) FSheets->Add();
  if (FSheets->GetCount() == 0) return xlsNoTarget;

  FSelectedSheets = 0;
  for (int i = 1; i <= FSheets->GetCount(); ++i)
    if (FSheets->RawItem(i)->GetSelected()) ++FSelectedSheets;

  FFormulaLosses.clear();
  // Formula cells carry their current results as cached values.
  qm::xls::RecalculateWorkbook(*this);
  FXFs->PrepareReferredLists(0x600);
  FStrings->AssignSaveIndexes();

  RecordSink g(out, FRecordSizeLimit);
  g.Add(0x0809, Body().U16(0x0600).U16(5).U16(0x18AF).U16(1997).U32(0x000080C9).U32(0x00000106).Data());
  g.Add(0x0042, Body().U16(1200).Data());
  g.Add(0x0161, Body().U16(0).Data());
  const int active = FSheets->GetActiveIndex();
  g.Add(0x003D, Body()
                    .U16(0)
                    .U16(0)
                    .U16(9660)
                    .U16(5490)
                    .U16(0x0038)
                    .U16(active > 0 ? active - 1 : 0)
                    .U16(FFirstVisibleTab)
                    .U16(FSelectedSheets)
                    .U16(600)
                    .Data());
  g.Add(0x0040, Body().U16(0).Data());
  g.Add(0x0022, Body().U16(FDate1904).Data());
  g.Add(0x000E, Body().U16(1).Data());
  g.Add(0x000F, Body().U16(static_cast<uint32_t>(FRefMode)).Data());
  g.Add(0x009C, Body().U16(14).Data());
  g.Add(0x00DA, Body().U16(0).Data());

  for (int i = 0; i < FXFs->FontReferredCount(); ++i)
    if (auto b = FXFs->BuildFONT(i, xlsFormatBIFF8)) g.AddBlob(*b);
  for (int id : FXFs->NumFormats().OwnIds())
    if (auto b = FXFs->NumFormats().BuildFORMAT(id, xlsFormatBIFF8)) g.AddBlob(*b);
  for (int i = 0; i < FXFs->ReferredCount(); ++i)
    if (auto b = FXFs->BuildXF(i, xlsFormatBIFF8)) g.AddBlob(*b);
  for (int i = 0; i < FXFs->Styles().Count(); ++i)
    if (auto b = FXFs->Styles().BuildSTYLE(i, xlsFormatBIFF8)) g.AddBlob(*b);
  if (auto b = FColors.BuildPALETTE()) g.AddBlob(*b);

  // BOUNDSHEET records stand before the string table, as the format orders the globals; their
  // stream offsets are patched once each sheet's position is known.
  std::vector<size_t> boundOffsets;
  for (int i = 1; i <= FSheets->GetCount(); ++i) {
    IXLSWorksheet* s = FSheets->RawItem(i);
    boundOffsets.push_back(out.size() + 4);
    g.Add(0x0085, Body().U32(0).U8(s->GetVisible()).U8(0).Str(s->GetName(), true).Data());
  }
  g.Add(0x008C, Body().U16(1).U16(1).Data());
  g.Add(0x01C1, Body().U32(0x000001C1).U32(0x00FFFFFF).Data());
  if (HasCalculator()) {
    // Supporting workbooks and the external-sheet table that 3-D references and add-in calls
    // of the formulas point into.
    qm::xls::TXLSExternSheet& ext = ExternSheet();
    ext.PrepareSave();
    std::vector<uint8_t> sup;
    ext.WriteSupBookRecords(sup, FSheets->GetCount());
    g.AddRaw(sup.data(), sup.size());
    if (ext.SaveCount() > 0) g.Add(0x0017, ext.ExternSheetBody());
  }
  {
    TXLSBlobList sst;
    const int r = FStrings->WriteRecords(sst, static_cast<uint32_t>(out.size()));
    if (r != 1) return r;
    g.AddList(sst);
  }
  g.Add(0x000A, nullptr, 0);

  for (int i = 1; i <= FSheets->GetCount(); ++i) {
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const size_t p = boundOffsets[static_cast<size_t>(i - 1)];
    for (int k = 0; k < 4; ++k) out[p + k] = static_cast<uint8_t>(offset >> (8 * k));
    const int r = FSheets->RawItem(i)->WriteBIFF(out, offset);
    if (r != 1) return r;
  }
  return xlsOk;
}
