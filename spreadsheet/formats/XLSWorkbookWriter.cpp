// The BIFF8 workbook stream: the globals records, then every sheet's substream.
#include "spreadsheet/formats/XLSSheetWriter.h"
#include "spreadsheet/formats/XLSStringTable.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <cstring>

namespace qm::xls {

void RecordSink::Add(uint16_t id, const uint8_t* body, size_t size) {
  size_t done = 0;
  bool first = true;
  do {
    const size_t chunk = std::min<size_t>(size - done, Limit);
    const uint16_t rid = first ? id : 0x003C;
    const uint8_t head[4] = {static_cast<uint8_t>(rid), static_cast<uint8_t>(rid >> 8),
                             static_cast<uint8_t>(chunk), static_cast<uint8_t>(chunk >> 8)};
    Out.insert(Out.end(), head, head + 4);
    if (chunk) Out.insert(Out.end(), body + done, body + done + chunk);
    done += chunk;
    first = false;
  } while (done < size);
}

void RecordSink::AddBlob(const TXLSBlob& record) {
  if (record.GetDataLength() < 4) return;
  const uint8_t* p = record.GetBuff();
  const uint16_t id = static_cast<uint16_t>(p[0] | (p[1] << 8));
  Add(id, p + 4, record.GetDataLength() - 4);
}

void RecordSink::AddList(const TXLSBlobList& list) {
  for (int i = 0; i < list.Count(); ++i) {
    const TXLSBlob* b = list.GetBlob(i);
    if (b && b->GetDataLength()) AddRaw(b->GetBuff(), b->GetDataLength());
  }
}

Body& Body::F64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  U32(static_cast<uint32_t>(bits));
  return U32(static_cast<uint32_t>(bits >> 32));
}

Body& Body::Str(std::string_view utf8, bool byteLength) {
  std::u16string u = qm::Utf8ToUtf16(utf8);
  const size_t max = byteLength ? 255 : 65535;
  if (u.size() > max) {
    size_t n = max;
    if (n && u[n - 1] >= 0xD800 && u[n - 1] <= 0xDBFF) --n;  // never cut a surrogate pair
    u.resize(n);
  }
  if (byteLength)
    U8(static_cast<uint32_t>(u.size()));
  else
    U16(static_cast<uint32_t>(u.size()));
  bool compressed = true;
  for (char16_t c : u)
    if (c > 0xFF) compressed = false;
  U8(compressed ? 0 : 1);
  for (char16_t c : u) {
    if (compressed)
      U8(c);
    else
      U16(c);
  }
  return *this;
}

}  // namespace qm::xls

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
