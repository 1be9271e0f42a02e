// The .xls reader: record loop, substream states and the workbook globals.
#include "spreadsheet/formats/biff/XLSWorkbookReader.h"
#include "spreadsheet/formats/biff/XLSChartRead.h"
#include "spreadsheet/formats/biff/XLSChartRecords.h"
#include "spreadsheet/formats/biff/XLSKeptShapes.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"
#include "spreadsheet/formats/biff/XLSOfficeDrawing.h"
#include "spreadsheet/formats/biff/XLSPassedOverRecords.h"
#include "spreadsheet/formats/biff/XLSRecordFields.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formats/biff/XLSStyleRecordStructs.h"
#include "spreadsheet/formats/biff/XLSStyleRecords.h"

#include "spreadsheet/formats/biff/XLSRecordStream.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/vba/XLSVbaParts.h"
#include "spreadsheet/formula/XLSExternSheet.h"
#include "spreadsheet/formula/XLSFormula.h"
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <tuple>

namespace qm::xls {

namespace {

// 0x00BBGGRR (the object model's colour) as 0x00RRGGBB, and back.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF) << 16 | ((c >> 8) & 0xFF) << 8 | ((c >> 16) & 0xFF); }

// Cells keep their text in one format: formatting runs inside a text are joined.
constexpr const char* kRichTextJoined = "单元格文字中的分段格式（同一单元格内不同的字体、颜色等）未读入，文字已保留";
// Nor do they keep a phonetic guide above their text (the .xlsx reader names it alike).
constexpr const char* kPhoneticDropped = "单元格文字的注音（拼音指南）未读入，文字已保留";
// A character the file parted between two records (no writer that follows the format does): read
// joined, as the two halves most likely meant, but other programs may read it otherwise.
constexpr const char* kCharactersParted =
    "单元格文字中有字符被拆在两个记录之间（文件不合格式），已按前后两半拼合读出，请核对这些文字";

// A file names no more sheets than this (the rest of its substreams is passed over).

XLSBody WorkbookReaderView(const XLSBodyViews& bodies) { return bodies.empty() ? XLSBody{} : bodies.front(); }

// One UTF-16 code unit written as UTF-8 at o (at most 6 bytes: a lone high surrogate before it
// becomes U+FFFD); a high surrogate waits in pending for its partner. Returns the end.
char* PutUnit(char* o, char16_t c, char16_t& pending) {
    if (pending) {
        const char16_t high = pending;
        pending = 0;
        if (IsLowSurrogate(c)) return EncodeUtf8(CombineSurrogates(high, c), o);
        o = EncodeUtf8(kReplacementChar, o);
    }
    if (IsHighSurrogate(c)) {
        pending = c; // a high surrogate after a lone one waits for its own partner
        return o;
    }
    return EncodeUtf8(IsLowSurrogate(c) ? kReplacementChar : c, o);
}

// Characters of a BIFF8 string (UTF-16LE, or one byte per character: the low byte of UTF-16)
// written as UTF-8 at o, which has room for 3 bytes a character and 3 more. Returns the end.
char* WorkbookReaderPutChars(char* o, const uint8_t* p, size_t count, bool wide, char16_t& pending) {
    if (!wide) {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t c = p[i];
            if (c < 0x80 && !pending) {
                *o++ = static_cast<char>(c);
            } else if (!pending) {
                *o++ = static_cast<char>(0xC0 | (c >> 6));
                *o++ = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                o = PutUnit(o, c, pending);
            }
        }
        return o;
    }
    for (size_t i = 0; i < count; ++i) {
        const auto c = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        if (pending || qm::IsSurrogate(c)) {
            o = PutUnit(o, c, pending);
        } else if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *o++ = static_cast<char>(0xE0 | (c >> 12));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return o;
}

// The same appended to out, a run at a time.
void AppendChars(std::string& out, const uint8_t* p, size_t count, bool wide, char16_t& pending) {
    constexpr size_t run = 256;
    char buf[3 * run + 8]; // at most 3 bytes a unit, and 3 more for a surrogate left pending
    while (count > 0) {
        const size_t n = std::min(count, run);
        out.append(buf, static_cast<size_t>(WorkbookReaderPutChars(buf, p, n, wide, pending) - buf));
        p += wide ? 2 * n : n;
        count -= n;
    }
}

void FlushPending(std::string& out, char16_t& pending) {
    if (pending) out += "\xEF\xBF\xBD";
    pending = 0;
}

// Whether a name is the first of its text (letter case ignored) in the sheet's scope; remembered.
bool FirstInScope(std::unordered_set<std::u16string>& seen, const std::string& name, int sheetId) {
    std::u16string scope = qm::FoldCase(name);
    scope += char16_t(0);
    scope += char16_t(sheetId & 0xFFFF);
    scope += char16_t((sheetId >> 16) & 0xFFFF);
    return seen.insert(std::move(scope)).second;
}

} // namespace

double XLSBody::F64(size_t o) const {
    uint64_t bits = static_cast<uint64_t>(U32(o)) | (static_cast<uint64_t>(U32(o + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

TXLSReader::TXLSReader(TXLSWorkbook& Book, std::u16string Password) : FBook(Book), FPassword(std::move(Password)) {}

TXLSReader::~TXLSReader() {
    // The reader's own references of the shared strings and mapped formats; a failed read's
    // workbook is thrown away whole, and giving them back may need memory that is not there.
    if (std::uncaught_exceptions() > 0) return;
    for (size_t i = 0; i < FStrings.size(); ++i)
        if (const int32_t id = FStrings.At(i); id > 0) FBook.Strings().Release(id);
}

std::string TXLSReader::Decode8(std::string_view Bytes) const {
    bool ascii = true;
    for (char c : Bytes)
        if (static_cast<uint8_t>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return std::string(Bytes);
    return Utf16ToUtf8(Decode8Bit(Bytes, FCodePage));
}

bool TXLSReader::ReadString(const XLSBody& B, size_t& Pos, bool ByteCount, std::string& Utf8) const {
    Utf8.clear();
    size_t p = Pos;
    if (!B.Has(p, ByteCount ? 1 : 2)) return false;
    const size_t count = ByteCount ? B.U8(p) : B.U16(p);
    p += ByteCount ? 1 : 2;
    if (FBiff < biffVersion8) {
        if (!B.Has(p, count)) return false;
        Utf8 = Decode8(std::string_view(reinterpret_cast<const char*>(B.P + p), count));
        Pos = p + count;
        return true;
    }
    if (count == 0 && !B.Has(p, 1)) {
        Pos = p;
        return true;
    }
    if (!B.Has(p, 1)) return false;
    const uint8_t flags = B.U8(p++);
    size_t runs = 0, ext = 0;
    if (flags & 0x08) {
        if (!B.Has(p, 2)) return false;
        runs = B.U16(p);
        p += 2;
    }
    if (flags & 0x04) {
        if (!B.Has(p, 4)) return false;
        ext = B.U32(p);
        p += 4;
    }
    const bool wide = flags & 0x01;
    const size_t bytes = count * (wide ? 2 : 1);
    if (!B.Has(p, bytes)) return false;
    Utf8.reserve(count);
    char16_t pending = 0;
    AppendChars(Utf8, B.P + p, count, wide, pending);
    FlushPending(Utf8, pending);
    p += bytes;
    // Rich-text runs and extended data follow the characters; a body that stops short of them
    // still gave its text.
    const uint64_t skip = static_cast<uint64_t>(runs) * 4 + ext;
    Pos = skip <= B.N - p ? p + static_cast<size_t>(skip) : B.N;
    return true;
}

// ---- loading -----------------------------------------------------------------------------------

int TXLSReader::Load(std::vector<uint8_t> Bytes) {
    TXLSReadStream stream(FPassword);
    return Load(stream, stream.OpenFromBytes(std::move(Bytes)));
}

int TXLSReader::Load(const uint8_t* P, size_t N, const std::function<void()>& Opened, bool Discardable) {
    TXLSReadStream stream(FPassword);
    const int opened = stream.OpenFromBytes(P, N);
    stream.SetDiscardable(Discardable);
    if (stream.ReadsInPlace()) return Load(stream, opened);
    if (Opened) Opened();
    return Load(stream, opened);
}

int TXLSReader::Load(TXLSReadStream& stream, int Opened) {
    if (Opened != 1) {
        FError = "不是可读取的 Excel 97-2003 (.xls) 文件。";
        return xlsBiffNotBiff;
    }
    FStream = &stream;
    FBook.ExternSheet().ClearMacroNames();
    int r = RecordLoop(stream);
    FBook.ExternSheet().ClearMacroNames();
    FStream = nullptr;
    if (const qm::CompoundFile* file = stream.GetStorage(); file && r == 1) KeepVbaParts(*file, FBook, FBiff);
    if (const qm::CompoundFile* file = stream.GetStorage(); file && (r == 1 || r == 100)) NameStorageEntries(*file);
    if (r == 1 || r == 100) Finish();
    if (r == 100) {
        if (FBook.GetWorksheets().GetCount() > 0) {
            FError = "文件不完整（在工作表中途结束），已读出其前面的内容。";
            r = xlsBiffNoEndOfFile;
        } else {
            FError = "文件已损坏，无法读取。";
            r = xlsBiffDamaged;
        }
    }
    if ((r == 1 || r == xlsBiffNoEndOfFile) && FStringsDamaged) {
        FError = "文件已损坏（共享字符串表有误，部分文字无法正确读出），无法读取。";
        r = xlsBiffDamaged;
    }
    if (r == 1 && FBook.GetWorksheets().GetCount() == 0) {
        FError = "文件中没有工作表。";
        r = xlsBiffDamaged;
    }
    stream.Close();
    stream.CloseStorage();
    return r;
}

int TXLSReader::RecordLoop(TXLSReadStream& Stream) {
    uint16_t pendingId = 0;
    uint32_t pendingPos = 0;
    bool havePending = false;
    // Bodies are read where the stream holds them; only decrypted ones are copied, into blobs
    // that later records fill again.
    XLSBodyViews bodies;
    std::vector<std::unique_ptr<TXLSBlob>> owned, spare;
    int result = 1;
    for (;;) {
        if (!havePending) ValueRecords(Stream);
        const uint32_t pos = Stream.GetPosition();
        uint16_t id = 0, length = 0;
        int rd = Stream.ReadHeader(id, length);
        std::unique_ptr<TXLSBlob> scratch;
        if (!spare.empty()) {
            scratch = std::move(spare.back());
            spare.pop_back();
        }
        const uint8_t* p = nullptr;
        uint32_t n = 0;
        if (rd == 1) rd = Stream.ReadBodyView(length, p, n, scratch);
        if (rd != 1 && rd != 100) {
            FError = "文件已损坏（记录不完整），无法读取。";
            return xlsBiffDamaged;
        }
        const auto keep = [&] {
            if (n) bodies.push_back({p, n});
            if (scratch && n && p == scratch->GetBuff()) owned.push_back(std::move(scratch));
            else if (scratch && spare.size() < 16) spare.push_back(std::move(scratch));
        };
        if (rd == 1 && havePending && FState != 3 &&
            (id == rtCONTINUE || (id == rtMSODRAWINGGROUP && pendingId == rtMSODRAWINGGROUP) ||
             (id == rtCONTINUEFRT12 && pendingId == rtTHEME))) {
            keep();
            continue;
        }
        if (havePending) {
            FRecordPos = pendingPos;
            result = Dispatch(pendingId, bodies);
            for (auto& b : owned)
                if (spare.size() < 16) spare.push_back(std::move(b));
            owned.clear();
            bodies.clear();
            if (result != 1) {
                // A record the drawing or feature layer refused says nothing of its own.
                if (FError.empty()) FError = "文件已损坏（表格中的对象记录无效），无法读取。";
                return result;
            }
        }
        if (rd == 100) break;
        // Nothing before this record is looked at again.
        Stream.DiscardBefore(pos);
        if (FState == 2 && n && IsValueRecord(id) && !Stream.IsDecrypting()) {
            // A cell or row: read now (a CONTINUE after it is passed over either way), and the
            // ones after it in their own loop.
            FRecordPos = pos;
            if (FSheet) ValueRecord(id, XLSBody{p, n});
            if (scratch && spare.size() < 16) spare.push_back(std::move(scratch));
            havePending = false;
            continue;
        }
        pendingId = id;
        pendingPos = pos;
        havePending = true;
        keep();
    }
    return FState == 0 && FBiff != 0 ? 1 : 100;
}

XLSRecordBodies Blobs(const XLSBodyViews& Bodies) {
    XLSRecordBodies out;
    out.reserve(Bodies.size());
    for (const XLSBody& b : Bodies) {
        auto blob = std::make_unique<TXLSBlob>(static_cast<uint32_t>(b.N));
        if (b.N) std::memcpy(blob->GetBuff(), b.P, b.N);
        blob->SetDataLength(static_cast<uint32_t>(b.N));
        out.push_back(std::move(blob));
    }
    return out;
}

int TXLSReader::Dispatch(uint16_t Id, const XLSRecordBodies& Bodies) {
    XLSBodyViews views;
    for (const auto& b : Bodies)
        if (b && b->GetDataLength()) views.push_back({b->GetBuff(), b->GetDataLength()});
    return Dispatch(Id, views);
}

int TXLSReader::Dispatch(uint16_t Id, const XLSBodyViews& Bodies) {
    if (Id == rtEOF) return EndOfSubstream();
    switch (FState) {
    case 0: return Id == rtBOF ? Bof(WorkbookReaderView(Bodies)) : 1;
    case 1:
        if (Id == rtBOF) {
            EndOfSubstream();
            return Bof(WorkbookReaderView(Bodies));
        }
        return Globals(Id, Bodies);
    case 2:
        if (Id == rtBOF) {
            const XLSBody b = WorkbookReaderView(Bodies);
            if (b.Has(0, 4) && b.U16(2) == bofChart) {
                // A chart embedded in the sheet: kept with the object before it, from its BOF to its EOF.
                FState = 4;
                return ReadSheetChartRecord(Context(), Id, Blobs(Bodies));
            }
            EndOfSubstream();
            return Bof(b);
        }
        return Sheet(Id, Bodies);
    case 3: return ChartSheetRecord(Id, Bodies);
    case 4: return ReadSheetChartRecord(Context(), Id, Blobs(Bodies));
    default: return 1;
    }
}

int TXLSReader::EndOfSubstream() {
    switch (FState) {
    case 1:
        if (FBiff < biffVersion8) {
            for (auto& [number, body] : FBiff5Names) DecodeName(number, XLSBody{body.data(), body.size()});
            FBiff5Names.clear();
        }
        break;
    case 2: FinishSheet(); break;
    case 3:
        if (FChart) {
            AddChartRecord(*FChart, rtEOF, 0, nullptr);
            if (FSheet) FSheet->SetChart(std::move(FChart));
            FChart.reset();
        }
        break;
    case 4: {
        FState = 2;
        return ReadSheetChartRecord(Context(), rtEOF, XLSRecordBodies{});
    }
    default: break;
    }
    FState = 0;
    FSheet = nullptr;
    FBiff5Note = nullptr;
    return 1;
}

int TXLSReader::ChartSheetRecord(uint16_t Id, const XLSBodyViews& Bodies) {
    if (!FChart) return 1;
    // Past what an .xls chart holds the chart is left out anyway: the rest of it is not kept.
    if (Id == rtCHSERIES && ++FChartSeries > kMaxChartSeriesRecords) {
        FChart.reset();
        if (FSheet) FBook.LoadLosses().push_back("工作表“" + FSheet->GetName() + "”是图表工作表，图表未读入");
        return 1;
    }
    // Continued records stay separate records of the chart, as they stood in the file.
    for (size_t i = 0; i < Bodies.size(); ++i)
        AddChartRecord(*FChart, i == 0 ? Id : rtCONTINUE, static_cast<uint32_t>(Bodies[i].N), Bodies[i].P);
    if (Bodies.empty()) AddChartRecord(*FChart, Id, 0, nullptr);
    // WINDOW2: the sheet's tab is selected.
    const XLSBody b = WorkbookReaderView(Bodies);
    if (Id == rtWINDOW2 && FSheet && b.Has(0, 2) && (b.U16(0) & window2Selected)) FSheet->SetSelectedFlag(true);
    // What a chart sheet has of a sheet's settings goes into the sheet too, for the other format.
    if (!FSheet || !b.N) return 1;
    switch (Id) {
    case rtSCL: ReadWindowRecord(Id, b); break;
    case rtLEFTMARGIN:
    case rtRIGHTMARGIN:
    case rtTOPMARGIN:
    case rtBOTTOMMARGIN:
    case rtHCENTER:
    case rtVCENTER:
    case rtHEADER:
    case rtFOOTER:
    case rtSETUP: ReadPageSetupRecord(Id, b); break;
    case rtPROTECT:
    case rtOBJPROTECT:
    case rtPASSWORD: ReadProtectionRecord(Id, b); break;
    case rtSHEETEXT:
        if (b.Has(0, 20)) FSheet->SetTabColor(TXLSStyleColor(TXLSStyleColor::ctIndexed, b.U32(16) & 0x7F));
        break;
    default: break;
    }
    return 1;
}

int TXLSReader::Bof(const XLSBody& B) {
    FBiff5ExternNames.clear();
    if (!B.Has(0, 4)) return FBiff ? 1 : xlsBiffDamaged;
    const uint16_t version = B.U16(0), type = B.U16(2);
    switch (type) {
    case bofGlobals:
        FState = 1;
        // Locked only as far as the records say.
        FBook.Protection().Structure = FBook.Protection().Windows = false;
        if (version == biffVersion5 || version == biffVersion8) {
            FBiff = version;
            FBook.Calculator().SetBiffVersion(FBiff < biffVersion8 ? 1 : 2);
        }
        break;
    case bofWorksheet:
    case bofChart: {
        if (!FBiff) break;
        ++FSheetNumber;
        // The sheet whose BOUNDSHEET named this position, else the next one in order.
        int position = 0;
        for (const BoundSheet& s : FBound)
            if (s.Offset == FRecordPos) position = s.Position;
        if (position == 0) position = FSheetNumber;
        IXLSWorkSheets& sheets = FBook.GetWorksheets();
        XLSReadBudget::Sheets(static_cast<uint64_t>(position));
        while (sheets.GetCount() < position) sheets.Add();
        FSheet = sheets.RawItem(position);
        // Selected only when its window says so (the first sheet of a new list starts selected).
        if (FSheet) FSheet->SetSelectedFlag(false);
        FState = type == bofWorksheet ? 2 : 3;
        if (type == bofChart && FSheet) {
            FChart = std::make_unique<TXLSCustomChart>(&FBook.Calculator(), static_cast<uint16_t>(position));
            FChart->BiffVersion = FBiff;
            FChart->CodePage = static_cast<uint16_t>(FCodePage);
            FChartSeries = 0;
            AddChartRecord(*FChart, rtBOF, static_cast<uint32_t>(B.N), B.P);
        }
        FFrozen = FFitToPage = false;
        FDefaultRowTwips = 255;
        FShared.clear();
        FAnchorRow = FAnchorColumn = FStringRow = FStringColumn = -1;
        break;
    }
    default: break;
    }
    if (!FBiff) {
        FError = "不支持此 Excel 文件的版本（只读取 Excel 5.0 至 2003 的 .xls 文件）。";
        return xlsBiffDamaged;
    }
    return 1;
}

XLSReadContext TXLSReader::Context() const {
    XLSReadContext c;
    c.Book = &FBook;
    c.Sheet = FSheet;
    c.BiffVersion = FBiff ? FBiff : biffVersion8;
    c.CodePage = static_cast<uint16_t>(FCodePage);
    c.TextProtected = FBook.Protection().GetProtected() && FBook.Protection().GetHasPassword() &&
                      !(FStream && FStream->IsDecrypting());
    c.Fonts = &FFonts;
    return c;
}

// ---- workbook globals --------------------------------------------------------------------------

int TXLSReader::Globals(uint16_t Id, const XLSBodyViews& Bodies) {
    const XLSBody b = WorkbookReaderView(Bodies);
    if (!b.N) return 1;
    switch (Id) {
    case rtREFMODE:
        if (b.Has(0, 2)) FBook.SetRefModeA1(b.U16(0) != 0);
        break;
    case rtPROTECT:
    case rtWINDOWPROTECT:
        if (b.Has(0, 2)) {
            TXLSProtect& p = FBook.Protection();
            (Id == rtPROTECT ? p.Structure : p.Windows) = b.U16(0) == 1;
            p.SetProtected(p.Structure || p.Windows);
        }
        break;
    case rtPASSWORD:
        if (b.Has(0, 2)) FBook.Protection().SetPasswordHash(b.U16(0));
        break;
    case rtEXTERNSHEET: ReadExternSheet(b); break;
    case rtNAME: ReadName(b); break;
    case rtDATEMODE:
        if (b.Has(0, 2)) FBook.SetDate1904(b.U16(0) == 1);
        break;
    case rtEXTERNNAME: FBook.ExternSheet().ReadExternName(b.P, b.N); break;
    case rtFILEPASS: {
        const TXLSBlob empty;
        const XLSRecordBodies copy = Blobs(Bodies);
        const TXLSBlob& filePass = copy.empty() ? empty : *copy.front();
        const int r = FStream ? FStream->SetupDecryption(filePass) : -1002;
        // A save encrypts again with what opened the file.
        if (r == 1)
            FBook.SetOpenEncryption(
                {std::vector<uint8_t>(filePass.GetBuff(), filePass.GetBuff() + filePass.GetDataLength()),
                 FStream->GetOpeningPassword()});
        if (r != 1) {
            switch (r) {
            case -1003: FError = "此文件设有打开密码，请输入密码后再打开。"; break;
            case -1005: FError = "密码不正确，无法打开此文件。"; break;
            case -1004: FError = "密码过长。"; break;
            default: FError = "此文件的加密方式不受支持，无法打开。"; break;
            }
        }
        return r;
    }
    case rtFONT: return ReadFont(b);
    case rtWINDOW1: ReadBookWindow(b); break;
    case rtCODEPAGE:
        if (b.Has(0, 2)) {
            FCodePage = b.U16(0) == 1200 ? 1252 : b.U16(0);
            FBook.Calculator().SetCodePage(FCodePage);
        }
        break;
    case rtBOUNDSHEET: ReadBoundSheet(b); break;
    case rtPALETTE: {
        if (!b.Has(0, 2)) break;
        const size_t count = std::min<size_t>({b.U16(0), (b.N - 2) / 4, 56});
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = b.P + 2 + 4 * i;
            FBook.Colors().SetPaletteEntry(static_cast<int>(8 + i), static_cast<uint32_t>(p[0]) |
                                                                        (static_cast<uint32_t>(p[1]) << 8) |
                                                                        (static_cast<uint32_t>(p[2]) << 16));
        }
        break;
    }
    case rtXF: ReadXF(b); break;
    case rtXFCRC:
        FHasXFCrc = b.Has(14, 6);
        if (FHasXFCrc) std::tie(FXFCrcCount, FXFCrcFile) = std::pair<size_t, uint32_t>(b.U16(14), b.U32(16));
        break;
    case rtXFEXT: ReadXFExt(b); break;
    case rtTHEME: ReadTheme(Bodies); break;
    case rtMSODRAWINGGROUP:
        if (FBook.GetSkipDrawings()) break;
        return ReadDrawingGroupRecord(Context(), Blobs(Bodies));
    case rtSST: ReadSST(Bodies); break;
    case rtSUPBOOK: FBook.ExternSheet().ReadSupBook(b.P, b.N); break;
    case rtCODENAME: {
        size_t pos = 0;
        std::string name;
        if (ReadString(b, pos, false, name)) FBook.SetCodeName(std::move(name));
        break;
    }
    case rtSTYLE: ReadStyle(b); break;
    case rtFORMAT: {
        if (!b.Has(0, 2)) break;
        size_t pos = 2;
        std::string text;
        if (ReadString(b, pos, FBiff < biffVersion8, text)) FFormats[b.U16(0)] = text;
        XLSReadBudget::NumberFormats(FFormats.size());
        break;
    }
    default: PassOver(Id, b); break;
    }
    return 1;
}

void TXLSReader::PassOver(uint16_t Id, const XLSBody& B) {
    std::string what;
    if (const XLSPassedOverRecord* row = PassedOverRecord(Id)) {
        if (!row->What) return;
        // Switches that say something only when on.
        if ((Id == rtITERATION || Id == 0x01B7 /* REFRESHALL */) && B.Has(0, 2) && B.U16(0) == 0) return;
        if (Id == rtPRECISION && B.Has(0, 2) && B.U16(0) != 0) return;
        what = row->What;
    } else if ((Id == rtPROTECT || Id == rtWINDOWPROTECT || Id == rtOBJPROTECT || Id == rtSCENPROTECT) && B.Has(0, 2) &&
               B.U16(0) == 0) {
        // A protection switch of the other substream, as some writers put every one in both: off, it
        // says nothing.
        return;
    } else {
        char id[16];
        std::snprintf(id, sizeof id, "0x%04X", Id);
        what = std::string("记录 ") + id;
    }
    PassOverWhat(std::move(what));
}

namespace {

// A property set stream (summary or document summary information) holds something its user wrote:
// a title, subject, keywords, comments, category, manager or company, or a property of their own.
// The author, dates and the writing program are the writer's and say nothing.
bool PropertySetOfTheUser(const std::vector<uint8_t>& d) {
    static constexpr uint8_t kSummary[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                             0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
    static constexpr uint8_t kDocument[16] = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                              0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
    static constexpr uint8_t kCustom[16] = {0x05, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                            0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
    const auto u32 = [&](size_t at) -> uint32_t {
        return at + 4 <= d.size()
                   ? uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24
                   : 0;
    };
    if (d.size() < 28) return false;
    const uint32_t sections = std::min<uint32_t>(u32(24), 4);
    for (uint32_t k = 0; k < sections; ++k) {
        const size_t entry = 28 + 20 * size_t(k);
        if (entry + 20 > d.size()) break;
        const uint8_t* id = d.data() + entry;
        const size_t at = u32(entry + 16);
        const bool summary = std::equal(id, id + 16, kSummary), document = std::equal(id, id + 16, kDocument);
        const bool custom = std::equal(id, id + 16, kCustom);
        if (at + 8 > d.size()) continue;
        const uint32_t count = std::min<uint32_t>(u32(at + 4), uint32_t((d.size() - at - 8) / 8));
        // Of the section of properties by name: the names in its dictionary (property 0).
        std::map<uint32_t, std::string> names;
        for (uint32_t i = 0; custom && i < count; ++i) {
            if (u32(at + 8 + 8 * size_t(i)) != 0) continue;
            size_t p = at + u32(at + 12 + 8 * size_t(i));
            const uint32_t entries = std::min<uint32_t>(u32(p), 256);
            p += 4;
            for (uint32_t k = 0; k < entries && p + 8 <= d.size(); ++k) {
                const uint32_t pid = u32(p), n = u32(p + 4);
                if (n > d.size() - p - 8) break;
                std::string name;
                for (size_t c = p + 8; c < p + 8 + n; ++c)
                    if (d[c] != 0) name += static_cast<char>(d[c]);
                names[pid] = name;
                p += 8 + n;
            }
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t pid = u32(at + 8 + 8 * size_t(i));
            const size_t value = at + u32(at + 12 + 8 * size_t(i));
            if (custom) {
                // 0: the dictionary, 1: the code page; the writers' own: their version, the author.
                static const std::set<std::string> kWriters = {"AppVersion", "meta:initial-creator", "meta:generator",
                                                               "DocSecurity"};
                if (pid > 1 && !kWriters.count(names[pid])) return true;
                continue;
            }
            const bool user = summary    ? pid == 2 || pid == 3 || pid == 5 || pid == 6
                              : document ? pid == 2 || pid == 0x0E || pid == 0x0F
                                         : false;
            if (!user || value + 8 > d.size()) continue;
            // A text of more than its terminating zero, in 8-bit or UTF-16 characters.
            const uint32_t type = u32(value) & 0xFFFF, n = u32(value + 4);
            if (type == 0x1E && n > 1 && value + 9 <= d.size() && d[value + 8] != 0) return true;
            if (type == 0x1F && n > 1 && value + 10 <= d.size() && (d[value + 8] | d[value + 9]) != 0) return true;
            if (type != 0x1E && type != 0x1F) return true;
        }
    }
    return false;
}

std::string Lowered(std::u16string_view name) {
    std::string s;
    for (char16_t c : name) s += c < 0x80 ? static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c) : '?';
    return s;
}

} // namespace

// The file's other storages and streams beside the workbook stream: kept (the macro project and
// its controls), saying nothing (the file kind's class, an older copy of the workbook), or named.
void TXLSReader::NameStorageEntries(const qm::CompoundFile& File) {
    const auto& project = FBook.GetVbaProject();
    for (const auto& e : File.root().children()) {
        const std::u16string& name = e->name();
        const std::string low = Lowered(name);
        if (low == "workbook" || low == "book") continue;       // read, or the older copy beside it
        if (low == "\001compobj" || low == "\001ole") continue; // the file kind's class and link flags
        if (project && project->GetName() == name) continue;
        if (low == "ctls" && FBook.GetVbaCtls()) continue;
        if (low == "\005summaryinformation" || low == "\005documentsummaryinformation") {
            std::vector<uint8_t> bytes;
            if (e->isStream()) {
                if (const uint8_t* p = e->inPlaceData()) bytes.assign(p, p + e->size());
                else bytes = e->data();
            }
            if (PropertySetOfTheUser(bytes)) PassOverWhat("文档属性（标题、主题等）");
            continue;
        }
        const char* what = low == "_vba_project_cur" || low == "_vba_project" ? "宏（VBA 工程）"
                           : low == "_sx_db_cur" || low == "_sx_db"           ? "数据透视表"
                           : low.rfind("mbd", 0) == 0                         ? "嵌入对象"
                           : low.rfind("lnk", 0) == 0                         ? "链接的对象"
                           : low == "msodatastore"                            ? "自定义 XML 部件"
                           : low == "xcb"                                     ? "自定义工具栏"
                           : low == "revision log" || low == "user names"     ? "修订记录"
                           : low == "_signatures" || low == "_xmlsignatures" || low == "\005digitalsignature"
                               ? "数字签名"
                               : nullptr;
        if (what) {
            PassOverWhat(what);
            continue;
        }
        // Of no kind known: by its name, control characters shown by their numbers.
        std::u16string shown;
        for (char16_t c : name) {
            if (c >= 0x20) {
                shown += c;
                continue;
            }
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", unsigned(c));
            for (const char* p = code; *p; ++p) shown += static_cast<char16_t>(*p);
        }
        PassOverWhat((e->isStorage() ? "存储 " : "流 ") + qm::Utf16ToUtf8(shown));
    }
}

void TXLSReader::ReadBookWindow(const XLSBody& b) {
    if (!b.Has(0, 16)) return;
    if (FWindows++ == 0) {
        FActiveTab = b.U16(10);
        FFirstVisibleTab = b.U16(12);
        return;
    }
    // Another window on the book, kept beside the first.
    if (FBook.MoreWindows.size() >= 255) return PassOverWhat("窗口");
    TXLSWorkbook::Window v;
    v.X = b.U16(0), v.Y = b.U16(2), v.Width = b.U16(4), v.Height = b.U16(6);
    v.Hidden = b.U16(8) & window1Hidden;
    v.Minimized = b.U16(8) & window1Minimized;
    v.ActiveTab = b.U16(10), v.FirstTab = b.U16(12);
    FBook.MoreWindows.push_back(v);
}

void TXLSReader::PassOverWhat(std::string What) {
    if (std::find(FPassedOver.begin(), FPassedOver.end(), What) == FPassedOver.end() && FPassedOver.size() < 256)
        FPassedOver.push_back(std::move(What));
}

int TXLSReader::ReadFont(const XLSBody& B) {
    TXLSStyleFont f;
    bool ok = B.Has(0, 15);
    if (ok) {
        f.Height = B.U16(0);
        const uint16_t options = B.U16(2);
        f.Color = TXLSStyleColor(TXLSStyleColor::ctIndexed, B.U16(4));
        f.Bold = B.U16(6) >= 401;
        f.Italic = (options & fontItalic) != 0;
        f.Strikethrough = (options & fontStrikeout) != 0;
        f.Outline = (options & fontOutline) != 0;
        f.Shadow = (options & fontShadow) != 0;
        const uint16_t escapement = B.U16(8);
        f.Superscript = escapement == 1;
        f.Subscript = escapement == 2;
        if (!UnderlineOfBiff(B.U8(10), f.Underline))
            FBook.AddLoadLossOnce("有字体的下划线样式无法识别，按单下划线读入");
        f.Family = B.U8(11);
        f.Charset = B.U8(12);
        size_t pos = 14;
        std::string name;
        ok = ReadString(B, pos, true, name);
        if (ok && !name.empty()) f.Name = name;
    }
    XLSReadBudget::Fonts(FFonts.size() + 1);
    FFonts.push_back(ok ? f : TXLSStyleFont{});
    if (!ok) {
        FError = "文件已损坏（字体记录有误），无法读取。";
        return xlsBiffDamaged;
    }
    // The file's first font is the workbook's normal font.
    if (FFonts.size() == 1) FBook.XFs().Fonts().SetDefaultFont(f);
    return 1;
}

void TXLSReader::ReadXF(const XLSBody& B) {
    FLastFileXF = -1;
    const bool biff8 = FBiff >= biffVersion8;
    FileXFEntry e;
    if (const std::optional<stylerec::XfRecord> x = stylerec::XfRecord::Of(B.P, B.N, !biff8)) {
        e.Font = x->Font;
        e.Format = x->Format;
        e.XF.Protection = static_cast<uint8_t>((x->Locked ? 1 : 0) | (x->Hidden ? 2 : 0) | (x->Style ? 4 : 0));
        e.Style = x->Style;
        e.Parent = x->Parent == stylerec::XfRecord::kNoParent ? -1 : x->Parent;
        e.XF.HorizontalAlignment = x->HAlign;
        e.XF.WrapText = x->Wrap;
        e.XF.VerticalAlignment = x->VAlign;
        e.XF.Apply = x->Used;
        const auto line = [](TXLSStyleBorderLine& l, const stylerec::XfRecord::Line& from) {
            l.Code = from.Style;
            l.Color = TXLSStyleColor(TXLSStyleColor::ctIndexed, from.Color);
        };
        line(e.Border.Left, x->Left);
        line(e.Border.Right, x->Right);
        line(e.Border.Top, x->Top);
        line(e.Border.Bottom, x->Bottom);
        if (biff8) {
            e.XF.Rotation = x->Rotation;
            e.XF.Indent = x->Indent;
            e.XF.ShrinkToFit = x->Shrink;
            e.XF.ReadingOrder = x->ReadingOrder;
            line(e.Border.Diagonal, x->Diagonal);
            e.Border.DiagonalDown = x->DiagonalDown;
            e.Border.DiagonalUp = x->DiagonalUp;
        } else {
            static const uint8_t kRotation[4] = {0, 255, 90, 180};
            e.XF.Rotation = kRotation[x->Rotation & 3];
        }
        e.Fill.Pattern = x->Pattern <= 18 ? x->Pattern : 0;
        e.Fill.PatternColor = TXLSStyleColor(TXLSStyleColor::ctIndexed, x->Fore);
        e.Fill.BgColor = TXLSStyleColor(TXLSStyleColor::ctIndexed, x->Back);
    }
    // A short record still takes its number, so later numbers stay right.
    XLSReadBudget::CellFormats(FXFs.size() + 1);
    FXFs.push_back(e);
    FXFCrc = MsoCrc32(FXFCrc, B.P, B.N);
}

namespace {

// A FullColorExt: automatic and "not set" leave the XF's own colour; a palette colour is taken
// only with a tint (without one the XF says the same).
std::optional<TXLSStyleColor> FullColor(const XLSBody& B, size_t at) {
    if (!B.Has(at, 8)) return std::nullopt;
    const uint16_t type = B.U16(at);
    const double tint = std::clamp(static_cast<int16_t>(B.U16(at + 2)) / 32767.0, -1.0, 1.0);
    const uint32_t value = B.U32(at + 4);
    switch (type) {
    case 1:
        if (tint == 0 || value > 65) return std::nullopt;
        return TXLSStyleColor(TXLSStyleColor::ctIndexed, value, tint);
    case 2: return TXLSStyleColor(TXLSStyleColor::ctRGB, value & 0xFFFFFF, tint); // red, green, blue, alpha
    case 3:
        if (value >= 12) return std::nullopt;
        return TXLSStyleColor(TXLSStyleColor::ctTheme, value, tint);
    default: return std::nullopt;
    }
}

} // namespace

// XFEXT: an XF's colours as theme colours with tints or full RGB, and its indent past 15 levels.
// The record belongs to the XF records written with it: when the XFCRC record's count and
// checksum don't match them, a program that knows no XFEXT changed them since, and the XF's own
// colours stand.
void TXLSReader::ReadXFExt(const XLSBody& B) {
    if (!B.Has(0, 20)) return;
    if (FHasXFCrc && (FXFCrcCount != FXFs.size() || FXFCrcFile != FXFCrc)) {
        PassOverWhat("单元格的主题颜色和 RGB 颜色（格式记录已被其他程序改动）");
        return;
    }
    const size_t xf = B.U16(14);
    if (xf >= FXFs.size()) return; // of no XF: says nothing of a cell
    FileXFEntry& e = FXFs[xf];
    size_t pos = 20;
    for (uint16_t k = 0, count = B.U16(18); k < count && B.Has(pos, 4); ++k) {
        const uint16_t type = B.U16(pos), size = B.U16(pos + 2);
        if (size < 4 || !B.Has(pos, size)) break;
        const XLSBody d{B.P + pos + 4, size_t(size) - 4};
        pos += size;
        if (type == 6) {
            PassOverWhat("单元格的渐变填充");
            continue;
        }
        if (type == 14) continue; // the font is the theme's: its FONT record names it
        if (type == 15) {
            if (!d.Has(0, 2)) continue;
            e.XF.Indent = static_cast<uint8_t>(std::min<uint16_t>(d.U16(0), 15));
            if (d.U16(0) > 15) FBook.AddLoadLossOnce("有单元格的缩进超过 15 级，按 15 级读入");
            continue;
        }
        TXLSStyleColor* to = type == 4    ? &e.Fill.PatternColor
                             : type == 5  ? &e.Fill.BgColor
                             : type == 7  ? &e.Border.Top.Color
                             : type == 8  ? &e.Border.Bottom.Color
                             : type == 9  ? &e.Border.Left.Color
                             : type == 10 ? &e.Border.Right.Color
                             : type == 11 ? &e.Border.Diagonal.Color
                                          : nullptr;
        if (type != 13 && !to) {
            PassOverWhat("单元格格式的扩展属性");
            continue;
        }
        const std::optional<TXLSStyleColor> c = FullColor(d, 0);
        if (!c) continue;
        if (to) *to = *c;
        else e.FontColor = *c;
    }
}

// THEME: the workbook's theme, the one its theme colours come from; version 124226 without a
// package is the default theme, the model's own.
void TXLSReader::ReadTheme(const XLSBodyViews& Bodies) {
    std::string package;
    for (size_t i = 0; i < Bodies.size(); ++i) {
        const size_t skip = i == 0 ? 16 : 12; // the FrtHeader, and the version before the package
        if (Bodies[i].N > skip) package.append(reinterpret_cast<const char*>(Bodies[i].P) + skip, Bodies[i].N - skip);
    }
    const XLSBody b = WorkbookReaderView(Bodies);
    if (!b.Has(12, 4) || b.U32(12) == 124226) return;
    // A workbook has one theme: a second record (or a version of no package) is not read.
    const bool second = std::any_of(FBook.KeptParts().begin(), FBook.KeptParts().end(),
                                    [](const XLSKeptPart& p) { return p.What == XLSKeptPart::Kind::Theme; });
    if (b.U32(12) != 0 || second) PassOverWhat("工作簿的主题");
    else KeepXlsTheme(FBook, std::move(package));
}

void TXLSReader::ReadStyle(const XLSBody& B) {
    if (!B.Has(0, 2)) return;
    const uint16_t w = B.U16(0);
    const int xf = w & styleXFMask;
    TXLSStyleEntry e;
    if (w & styleBuiltIn) {
        if (!B.Has(2, 2)) return;
        e.BuiltInId = B.U8(2);
        e.OutlineLevel = B.U8(3) == 255 ? -1 : B.U8(3);
        // Normal and the number styles are the model's own fixed records.
        if (e.BuiltInId == 0 || (e.BuiltInId >= 3 && e.BuiltInId <= 7)) return;
    } else {
        size_t pos = 2;
        if (!ReadString(B, pos, FBiff < biffVersion8, e.Name) || e.Name.empty()) return;
        e.UserDefined = true;
    }
    e.XFIndex = StyleXF(xf);
    if (e.XFIndex <= 0 || FBook.XFs().Styles().Count() >= 65536) return;
    FBook.XFs().Styles().Add(e);
}

void TXLSReader::ReadBoundSheet(const XLSBody& B) {
    if (!B.Has(0, 7)) return;
    const uint8_t type = B.U8(5);
    if (type != 0 && type != 2) return;
    IXLSWorkSheets& sheets = FBook.GetWorksheets();
    XLSReadBudget::Sheets(static_cast<uint64_t>(sheets.GetCount()) + 1);
    auto sheet = sheets.Add();
    size_t pos = 6;
    std::string name;
    if (ReadString(B, pos, true, name) && !name.empty()) sheet->SetName(name);
    sheet->SetVisible(static_cast<int>(std::min<uint8_t>(B.U8(4) & 3, 2)));
    FBound.push_back({B.U32(0), sheets.GetCount()});
}

namespace {

// A read position in the SST record and its CONTINUE records.
struct SSTCursor {
    const XLSBodyViews& Bodies;
    size_t Index = 0, Pos = 8;
    // The formatting runs (first character, font number) of the string read last, at most a few.
    std::vector<std::pair<uint16_t, uint16_t>> Runs;

    // Moves to the next body with data when the current one is used up; false at the end.
    bool Ready() {
        while (Index < Bodies.size() && Pos >= Bodies[Index].N) {
            ++Index;
            Pos = 0;
        }
        return Index < Bodies.size();
    }
    bool Byte(uint8_t& v) {
        if (!Ready()) return false;
        v = Bodies[Index].P[Pos++];
        return true;
    }
    bool Word(uint16_t& v) {
        uint8_t a, b;
        if (!Byte(a) || !Byte(b)) return false;
        v = static_cast<uint16_t>(a | (b << 8));
        return true;
    }
    void Skip(uint64_t n) {
        while (n > 0 && Ready()) {
            const uint64_t here = std::min<uint64_t>(n, Bodies[Index].N - Pos);
            Pos += static_cast<size_t>(here);
            n -= here;
        }
    }
    // Passes over n runs, keeping the first few.
    void ReadRuns(size_t n) {
        Runs.clear();
        constexpr size_t kKept = 16;
        for (size_t i = 0; i < n && i < kKept; ++i) {
            uint16_t at, font;
            if (!Word(at) || !Word(font)) return;
            Runs.emplace_back(at, font);
        }
        if (n > kKept) Skip(static_cast<uint64_t>(n - kKept) * 4);
    }
    // Passes over a string's extension of n bytes, noting when its phonetic guide holds text.
    void ReadExtension(uint64_t n) {
        // Its start: reserved and size words, the guide's font and kind, then its run count,
        // character count and the length of its text.
        uint8_t head[14];
        size_t got = 0;
        while (got < sizeof head && got < n && Byte(head[got])) ++got;
        if (got == sizeof head && (head[10] | head[11] | head[12] | head[13])) Phonetic = true;
        if (n > got) Skip(n - got);
    }
    bool Phonetic = false; // a string of the table carries a phonetic guide's text
    bool Parted = false;   // a two-byte character was parted between two bodies
};

// A string lying whole in the current body, decoded straight from it into utf8 (room for the
// longest string and a pending surrogate); false when it doesn't lie whole there.
bool DecodeWholeString(SSTCursor& c, char* utf8, std::string& text, std::string_view& view, bool& cut) {
    if (c.Index >= c.Bodies.size() || c.Pos > c.Bodies[c.Index].N || c.Bodies[c.Index].N - c.Pos < 3) return false;
    const XLSBody& b = c.Bodies[c.Index];
    const uint8_t* q = b.P + c.Pos;
    const size_t count = q[0] | (q[1] << 8);
    const uint8_t flags = q[2];
    const size_t head = 3 + (flags & 0x08 ? 2 : 0) + (flags & 0x04 ? 4 : 0);
    const bool wide = flags & 0x01;
    const size_t bytes = count * (wide ? 2 : 1);
    if ((flags & 0xF2) || b.N - c.Pos < head || b.N - c.Pos - head < bytes) return false;
    const size_t runs = flags & 0x08 ? q[3] | (q[4] << 8) : 0;
    const size_t e = 3 + (flags & 0x08 ? 2 : 0);
    const uint32_t ext =
        flags & 0x04 ? q[e] | (q[e + 1] << 8) | (uint32_t(q[e + 2]) << 16) | (uint32_t(q[e + 3]) << 24) : 0;
    char16_t pending = 0;
    char* end = WorkbookReaderPutChars(utf8, q + head, count, wide, pending);
    if (pending) end = EncodeUtf8(kReplacementChar, end);
    c.Pos += head + bytes;
    c.ReadRuns(runs);
    c.ReadExtension(ext);
    view = std::string_view(utf8, static_cast<size_t>(end - utf8));
    if (view.size() > XLSMaxTextLength) {
        text.assign(view);
        cut = CutToCellText(text) || cut;
        view = text;
    }
    return true;
}

enum class SSTRead { Ok, End, Damaged, DamagedKept };

// A string whose header or characters may run on into the next body (each CONTINUE starts with
// its own flags byte). DamagedKept: the string is read but its length ran past the table.
SSTRead DecodeSpanningString(SSTCursor& c, std::string& text, bool& cutText) {
    uint16_t count;
    uint8_t flags;
    if (!c.Word(count) || !c.Byte(flags)) return SSTRead::End;
    // Only the wide, rich and extended bits exist: anything else is text read as a header,
    // after a string whose length was wrong.
    if (flags & 0xF2) return SSTRead::Damaged;
    uint16_t runs = 0;
    uint32_t ext = 0;
    if (flags & 0x08) {
        if (!c.Word(runs)) return SSTRead::End;
    }
    if (flags & 0x04) {
        uint16_t lo, hi;
        if (!c.Word(lo) || !c.Word(hi)) return SSTRead::End;
        ext = lo | (static_cast<uint32_t>(hi) << 16);
    }
    bool wide = flags & 0x01;
    text.clear();
    char16_t pending = 0;
    size_t left = count;
    bool cut = false;
    while (left > 0) {
        if (c.Index >= c.Bodies.size() || c.Pos >= c.Bodies[c.Index].N) {
            uint8_t f2;
            if (!c.Byte(f2)) {
                cut = true;
                break;
            }
            wide = f2 & 0x01;
            continue;
        }
        const XLSBody b = c.Bodies[c.Index];
        const size_t room = (b.N - c.Pos) / (wide ? 2 : 1);
        if (room == 0) {
            // Half a character at the end of a body: its other byte is the first after the next
            // record's flag, whatever width that flag gives the characters after it.
            const uint8_t low = b.P[c.Pos];
            c.Pos = b.N;
            uint8_t f2 = 0, high = 0;
            if (!c.Byte(f2) || !c.Byte(high)) {
                cut = true;
                break;
            }
            const uint8_t pair[2] = {low, high};
            AppendChars(text, pair, 1, true, pending);
            c.Parted = true;
            wide = f2 & 0x01;
            --left;
            continue;
        }
        const size_t n = std::min(left, room);
        AppendChars(text, b.P + c.Pos, n, wide, pending);
        c.Pos += n * (wide ? 2 : 1);
        left -= n;
    }
    FlushPending(text, pending);
    c.ReadRuns(runs);
    c.ReadExtension(ext);
    cutText = CutToCellText(text) || cutText;
    return cut ? SSTRead::DamagedKept : SSTRead::Ok;
}

} // namespace

// Whether a text's runs change how it looks: a size, weight, slant, line, colour or position
// other than the text's start has. Runs that only switch the font name (another writer's fonts for
// Chinese and Latin letters) change nothing the model keeps.
bool TXLSReader::RunsChangeLook(const std::vector<std::pair<uint16_t, uint16_t>>& runs) const {
    const auto font = [&](uint16_t number) -> const TXLSStyleFont* {
        const int i = number >= 5 ? number - 1 : number == 4 ? -1 : number;
        return i >= 0 && i < static_cast<int>(FFonts.size()) ? &FFonts[static_cast<size_t>(i)] : nullptr;
    };
    if (runs.empty()) return false;
    // Characters before the first run take the cell's font, mostly the plain one.
    const TXLSStyleFont* base = font(runs.front().first > 0 ? 0 : runs.front().second);
    for (const auto& [at, number] : runs) {
        const TXLSStyleFont* f = font(number);
        if (!base || !f) return true;
        if (f->Height != base->Height || f->Bold != base->Bold || f->Italic != base->Italic ||
            f->Underline != base->Underline || f->Strikethrough != base->Strikethrough ||
            f->Subscript != base->Subscript || f->Superscript != base->Superscript || !(f->Color == base->Color))
            return true;
    }
    return false;
}

void TXLSReader::ReadSST(const XLSBodyViews& Bodies) {
    if (!FStrings.empty()) return; // one table per file
    const XLSBody first = WorkbookReaderView(Bodies);
    if (!first.Has(0, 8)) return;
    const uint32_t unique = first.U32(4);
    size_t total = 0;
    for (const XLSBody& b : Bodies) total += b.N;
    // Every string takes at least 3 bytes: the count cannot promise more than the bytes hold.
    FStrings.Reserve(std::min<size_t>(unique, total / 3 + 1));

    SSTCursor c{Bodies, 0, 8, {}, false};
    TXLSStringTable& table = FBook.Strings();
    std::string text;
    // Room for the longest string a header can give (65,535 characters of 3 bytes) and a pending surrogate.
    std::unique_ptr<char[]> utf8(new char[3 * 65535 + 8]);
    bool cut = false, rich = false;
    for (size_t nDecoded = 0; nDecoded < unique; ++nDecoded) {
        FBudget.Strings(nDecoded + 1);
        // Most strings lie whole in one body.
        c.Runs.clear();
        if (std::string_view view; DecodeWholeString(c, utf8.get(), text, view, cut)) {
            rich = rich || RunsChangeLook(c.Runs);
            FBudget.Text(view.size());
            FStrings.Add(view.empty() ? 0 : table.AddFileString(view));
            continue;
        }
        const SSTRead r = DecodeSpanningString(c, text, cut);
        rich = rich || RunsChangeLook(c.Runs);
        FBudget.Text(text.size());
        if (r == SSTRead::End) break;
        if (r == SSTRead::Damaged) {
            FStringsDamaged = true;
            break;
        }
        FStrings.Add(text.empty() ? 0 : table.AddFileString(text));
        if (r == SSTRead::DamagedKept) {
            FStringsDamaged = true; // its length runs past the table: it swallowed what followed
            break;
        }
    }
    if (cut) FBudget.TextCut({});
    if (rich) FBook.LoadLosses().push_back(kRichTextJoined);
    if (c.Phonetic) FBook.LoadLosses().push_back(kPhoneticDropped);
    if (c.Parted) FBook.LoadLosses().push_back(kCharactersParted);
}

void TXLSReader::ReadExternSheet(const XLSBody& B) {
    if (FBiff < biffVersion8) {
        // One sheet name per record: type 3 names a sheet of this workbook.
        std::string name;
        if (B.Has(0, 2) && B.U8(1) == 3)
            name =
                Decode8(std::string_view(reinterpret_cast<const char*>(B.P + 2), std::min<size_t>(B.U8(0), B.N - 2)));
        if (FBiff5ExternNames.size() < 65536) FBiff5ExternNames.push_back(name);
        return;
    }
    if (!B.Has(0, 2)) return;
    const size_t count = std::min<size_t>(B.U16(0), (B.N - 2) / 6);
    TXLSExternSheet& ext = FBook.ExternSheet();
    for (size_t i = 0; i < count; ++i) {
        const size_t o = 2 + 6 * i;
        ext.ReadXti(B.U16(o), B.U16(o + 2), B.U16(o + 4));
    }
}

void TXLSReader::ReadName(const XLSBody& B) {
    const int number = ++FNameCount;
    if (!B.Has(0, 14)) return;
    if ((B.U16(0) & nameBuiltIn) == 0 && FBiff < biffVersion8) {
        // Decoded once the EXTERNSHEET records that its sheet refers to were read.
        if (FBiff5Names.size() < 65536) FBiff5Names.emplace_back(number, std::vector<uint8_t>(B.P, B.P + B.N));
        return;
    }
    DecodeName(number, B);
}

// Built-in names: print area, print titles and filter database, applied to their sheet.
void TXLSReader::DecodeBuiltInName(const XLSBody& B, size_t pos, size_t cce, uint8_t code) {
    const bool biff8 = FBiff >= biffVersion8;
    const int sheet = biff8 ? B.U16(8) : B.U16(8);
    if (sheet < 1 || (code != 6 && code != 7 && code != 13)) return;
    std::vector<TXLSSystemName> areas;
    size_t p = pos;
    const size_t end = pos + cce;
    while (p < end) {
        const uint8_t ptg = B.U8(p);
        if (ptg == 0x29 || ptg == 0x49 || ptg == 0x69) { // MemFunc: a list of areas follows
            p += 3;
        } else if (ptg == 0x10) { // the list operator
            ++p;
        } else if ((ptg == 0x3B || ptg == 0x5B || ptg == 0x7B) && biff8 && p + 11 <= end) {
            TXLSSystemName n;
            n.Row1 = B.U16(p + 3);
            n.Row2 = B.U16(p + 5);
            n.Column1 = B.U16(p + 7) & 0xFF;
            n.Column2 = B.U16(p + 9) & 0xFF;
            areas.push_back(n);
            p += 11;
        } else if ((ptg == 0x3B || ptg == 0x5B || ptg == 0x7B) && !biff8 && p + 21 <= end) {
            TXLSSystemName n;
            n.Row1 = B.U16(p + 15) & biff5RowMask;
            n.Row2 = B.U16(p + 17) & biff5RowMask;
            n.Column1 = B.U8(p + 19);
            n.Column2 = B.U8(p + 20);
            areas.push_back(n);
            p += 21;
        } else {
            break;
        }
    }
    const int32_t lastRow = biff8 ? 65535 : 16383;
    for (TXLSSystemName n : areas) {
        n.Kind = code;
        n.Sheet = sheet;
        if (code == 7) {
            if (n.Column1 == 0 && n.Column2 == 255) n.Column1 = n.Column2 = -1; // rows to repeat
            else if (n.Row1 == 0 && n.Row2 >= lastRow) n.Row1 = n.Row2 = -1;    // columns to repeat
            else continue;
        }
        if (FSystemNames.size() < 65536) FSystemNames.push_back(n);
        if (code == 6) break;
    }
}

void TXLSReader::DecodeName(int Number, const XLSBody& B) {
    if (!B.Has(0, 14)) return;
    const bool biff8 = FBiff >= biffVersion8;
    const uint16_t options = B.U16(0);
    const size_t length = B.U8(3), cce = B.U16(4);
    if (length == 0) return;
    size_t pos = 14;
    std::string text;
    uint8_t code = 0;
    if (biff8) {
        if (!B.Has(pos, 1)) return;
        const bool wide = B.U8(pos++) & 1;
        if (!B.Has(pos, length * (wide ? 2 : 1))) return;
        char16_t pending = 0;
        AppendChars(text, B.P + pos, length, wide, pending);
        FlushPending(text, pending);
        code = B.U8(pos);
        pos += length * (wide ? 2 : 1);
    } else {
        if (!B.Has(pos, length)) return;
        code = B.U8(pos);
        text = Decode8(std::string_view(reinterpret_cast<const char*>(B.P + pos), length));
        pos += length;
    }
    if (!B.Has(pos, cce)) return;
    // Macros: controls and shapes name theirs by the record's number (matched up in Finish).
    if (biff8 && (options & nameProcedure) && !(options & nameBuiltIn) && FProcNames.size() < 65536)
        FProcNames[Number] = text;
    if ((options & nameFunction) && biff8 && (cce == 0 || (cce == 2 && B.U8(pos) == 0x1C))) {
        // A function name without a formula (none, or just an error): formulas call it as a
        // function; it is no name of the workbook.
        FBook.ExternSheet().SetMacroName(Number, qm::Utf8ToUtf16(text));
        return;
    }
    if (options & nameBuiltIn) {
        DecodeBuiltInName(B, pos, cce, code);
        return;
    }
    int sheetId = 0;
    IXLSWorkSheets& sheets = FBook.GetWorksheets();
    if (biff8) {
        if (const int itab = B.U16(8); itab > 0) {
            IXLSWorksheet* s = sheets.RawItem(itab);
            if (!s) return;
            sheetId = s->GetId();
        }
    } else if (const int ixals = static_cast<int16_t>(B.U16(6)); ixals > 0) {
        if (static_cast<size_t>(ixals) > FBiff5ExternNames.size()) return;
        sheetId = sheets.GetSheetIdByName(FBiff5ExternNames[static_cast<size_t>(ixals - 1)]);
        if (sheetId < 1) return;
    }
    size_t p = pos;
    auto formula = FBook.Calculator().DecodeFormulaSized(B.P, B.N, p, FBiff, cce);
    if (!formula || RefersToOtherWorkbook(*formula, FBook.ExternSheet(), FOtherBookNames)) {
        // Cells through such a name keep their results as cells into another workbook do.
        if (formula && FOtherBookNames.size() < 65536) FOtherBookNames.insert(Number);
        if (FLostNames.Count++ == 0) FLostNames.First = text;
        return;
    }
    if (FirstInScope(FNameScopes, text, sheetId)) // numbers only grow: the scope tells a new name
        FBook.Names().AddCompiled(Number, text, std::move(formula), (options & 1) != 0, sheetId, true);
}

// ---- cell formats ------------------------------------------------------------------------------

TXLSStyleXFFullState TXLSReader::FullState(int FileXF) {
    TXLSStyleXFs& xfs = FBook.XFs();
    TXLSStyleXFFullState st = xfs.GetFullState(15);
    const FileXFEntry& e = FXFs[static_cast<size_t>(FileXF)];
    st.XF = e.XF;
    st.XF.ParentIndex = 0;
    // Font numbers skip 4: number 5 is the fifth font of the file.
    const int font = e.Font >= 5 ? e.Font - 1 : e.Font == 4 ? -1 : e.Font;
    if (font >= 0 && font < static_cast<int>(FFonts.size())) st.Font = FFonts[static_cast<size_t>(font)];
    if (e.FontColor) st.Font.Color = *e.FontColor;
    st.Border = e.Border;
    st.Fill = e.Fill;
    // A built-in number (no FORMAT record) takes the model's text for it (dates: the system's).
    if (auto it = FFormats.find(e.Format); it != FFormats.end()) st.NumFormat = it->second;
    else if (e.Format < 50) st.NumFormat = FBook.XFs().NumFormats().GetItem(e.Format);
    if (st.NumFormat.empty()) st.NumFormat = FBook.XFs().NumFormats().GetItem(0);
    return st;
}

int TXLSReader::StyleXF(int FileXF) {
    if (FileXF <= 0 || FileXF >= static_cast<int>(FXFs.size())) return 0;
    if (FStyleXFMap.size() < FXFs.size()) FStyleXFMap.resize(FXFs.size(), -1);
    int& m = FStyleXFMap[static_cast<size_t>(FileXF)];
    if (m >= 0) return m;
    TXLSStyleXFs& xfs = FBook.XFs();
    const int tmp = xfs.AddFullState(FullState(FileXF));
    TXLSStyleXF x = xfs.GetXF(tmp);
    x.SetIsStyle(true);
    x.ParentIndex = -1;
    m = xfs.ReplaceXF(tmp, x);
    return m;
}

int TXLSReader::CellXF(int FileXF) {
    if (FileXF < 0 || FileXF >= static_cast<int>(FXFs.size())) return 0;
    if (FXFMap.size() < FXFs.size()) FXFMap.resize(FXFs.size(), -1);
    int& m = FXFMap[static_cast<size_t>(FileXF)];
    if (m >= 0) return m;
    const FileXFEntry& e = FXFs[static_cast<size_t>(FileXF)];
    TXLSStyleXFs& xfs = FBook.XFs();
    int xf = xfs.AddFullState(FullState(FileXF));
    if (const int parent = e.Parent > 0 && e.Parent != FileXF ? StyleXF(e.Parent) : 0; parent > 0) {
        TXLSStyleXF x = xfs.GetXF(xf);
        x.ParentIndex = parent;
        xf = xfs.ReplaceXF(xf, x);
    }
    // The default cell format stays the model's own.
    m = xf == 15 ? 0 : xf;
    return m;
}

// ---- after the last record -----------------------------------------------------------------------

bool RefersToOtherWorkbook(const TXLSCompiledFormula& formula, const TXLSExternSheet& ext,
                           const std::set<int>& otherNames) {
    const auto& books = ext.SupBooks();
    auto other = [&](int entry) {
        int book = -1, first = 0, last = 0;
        if (ext.IsOwnWorkbook(entry) || ext.GetRefInfo(entry, book, first, last) != 1) return false;
        return book >= 0 && book < static_cast<int>(books.size()) && !books[static_cast<size_t>(book)].AddIn;
    };
    if (!formula.Tree) return false;
    std::vector<const TXLSSyntaxItem*> todo{formula.Tree.get()};
    while (!todo.empty()) {
        const TXLSSyntaxItem* n = todo.back();
        todo.pop_back();
        if (n->Range && n->Range->ExtSheet > 0 && other(n->Range->ExtSheet)) return true;
        if (n->Kind == nkName && n->Range && n->Range->ExtSheet == 0 && otherNames.count(n->Value)) return true;
        for (const auto& c : n->Children) todo.push_back(c.get());
    }
    return false;
}

bool LostReferenceWithResult(const TXLSCompiledFormula& formula, const XLSCalcValue& cached) {
    if (!formula.Tree || std::holds_alternative<std::monostate>(cached) || std::holds_alternative<XLSCalcError>(cached))
        return false;
    std::vector<const TXLSSyntaxItem*> todo{formula.Tree.get()};
    while (!todo.empty()) {
        const TXLSSyntaxItem* n = todo.back();
        todo.pop_back();
        if ((n->Kind == nkError && n->Value == 0x17) || (n->Kind == nkReference && n->Range && n->Range->Invalid()))
            return true;
        for (const auto& c : n->Children) todo.push_back(c.get());
    }
    return false;
}

void TXLSReader::Finish() {
    FBudget.ReportCuts(FBook.LoadLosses());
    // Links to other workbooks are not followed: the formulas through them keep their results
    // (named per sheet), the link itself is named in the words the .xlsx reader uses.
    const auto& books = FBook.ExternSheet().SupBooks();
    if (std::any_of(books.begin(), books.end(), [](const TXLSSupBookItem& b) { return !b.Own && !b.AddIn; }) &&
        std::find(FPassedOver.begin(), FPassedOver.end(), "外部链接") == FPassedOver.end())
        FPassedOver.push_back("外部链接");
    for (const std::string& what : FPassedOver) FBook.LoadLosses().push_back("文件中的" + what + "未读入");
    if (FLostNames.Count > 0) AddLostNameLine(FBook.LoadLosses(), FLostNames);
    IXLSWorkSheets& sheets = FBook.GetWorksheets();
    const int count = sheets.GetCount();
    for (const TXLSSystemName& n : FSystemNames) {
        IXLSWorksheet* s = sheets.RawItem(n.Sheet);
        if (!s) continue;
        TXLSPageSetup& p = s->PageSetup();
        if (n.Kind == 6) {
            p.SetPrintAreaByIndex(std::min(n.Row1, n.Row2), std::min(n.Column1, n.Column2), std::max(n.Row1, n.Row2),
                                  std::max(n.Column1, n.Column2));
        } else if (n.Kind == 7) {
            if (n.Row1 < 0) p.SetPrintTitleColumnsByIndex(n.Column1 + 1, std::max(n.Column1, n.Column2) + 1);
            else p.SetPrintTitleRowsByIndex(n.Row1 + 1, std::max(n.Row1, n.Row2) + 1);
        } else if (n.Kind == 13) {
            // The filter's area; its items (and conditions) came with the sheet.
            TXLSAutofilter& f = s->Features().Autofilter();
            f.FirstRow = std::min(n.Row1, n.Row2) + 1;
            f.FirstColumn = std::min(n.Column1, n.Column2) + 1;
            f.LastRow = std::max(n.Row1, n.Row2) + 1;
            f.LastColumn = std::max(n.Column1, n.Column2) + 1;
            if (f.GetCount() == 0) f.SetItemCount(f.LastColumn - f.FirstColumn + 1);
        }
    }
    if (count > 0) {
        IXLSWorksheet* active = sheets.RawItem(FActiveTab >= 0 && FActiveTab < count ? FActiveTab + 1 : 1);
        active->MakeActiveTab();
        active->SetSelectedFlag(true);
        if (FFirstVisibleTab > 0 && FFirstVisibleTab < count) FBook.SetFirstVisibleTab(FFirstVisibleTab);
    }
    AttachChartStyles();
    // A group's texts show their first run's font as a single shape's does.
    const qm::xls::TextFontReader textFont = [this](const std::vector<XLSKeptRecord>& records, size_t txo,
                                                    XLSShapeLook& look) { ReadTextFont(records, txo, look); };
    if (FBiff >= biffVersion8)
        for (int i = 1; i <= count; ++i) {
            IXLSWorksheet* s = sheets.RawItem(i);
            if (!s->GetDrawing()) continue;
            for (const auto& shape : s->Drawing().Shapes().All()) {
                qm::xls::ResolveShapeMacro(*shape, FBook, FProcNames);
                if (!shape->HeldAsRecords()) continue;
                ReadKeptLook(*shape);
                qm::xls::ReadKeptValues(*shape, FBook, textFont);
                KeepTextFonts(*shape);
            }
        }
    // The formats mapped for the file hold a reference of the reader's: given back, so a format
    // no cell uses is not written again.
    TXLSStyleXFs& xfs = FBook.XFs();
    for (int& m : FXFMap)
        if (m > 0) {
            xfs.ReleaseRef(m);
            m = -1;
        }
    FXFMap.clear();
}

// The text runs of a shape kept as read name fonts by the file's numbers, which a save numbers
// anew: each run's font joins the workbook's fonts, kept in place (as a chart's are) so that the
// number it is given now is the one it is written under.
void TXLSReader::KeepTextFonts(TMsoShapeContainer& k) {
    TXLSStyleFonts& fonts = FBook.XFs().Fonts();
    for (XLSKeptShape::Segment& seg : KeptOf(k).Segments)
        for (size_t i = 0; i < seg.Records.size(); ++i) {
            if (seg.Records[i].Id != rtTXO || seg.Records[i].Body.size() < 14) continue;
            const std::vector<uint8_t>& txo = seg.Records[i].Body;
            const size_t cch = txo[10] | (txo[11] << 8);
            size_t chars = 0, at = i + 1;
            for (; at < seg.Records.size() && seg.Records[at].Id == rtCONTINUE && chars < cch; ++at) {
                const std::vector<uint8_t>& b = seg.Records[at].Body;
                if (!b.empty()) chars += (b.size() - 1) / ((b[0] & 1) ? 2 : 1);
            }
            if (cch == 0 || at >= seg.Records.size() || seg.Records[at].Id != rtCONTINUE) continue;
            std::vector<uint8_t>& runs = seg.Records[at].Body;
            for (size_t r = 0; r + 4 <= runs.size(); r += 8) {
                const int number = runs[r + 2] | (runs[r + 3] << 8);
                const int font = number >= 5 ? number - 1 : number == 4 ? -1 : number;
                if (font < 0 || font >= static_cast<int>(FFonts.size())) continue;
                const int index = fonts.Intern(FFonts[static_cast<size_t>(font)]);
                if (fonts.List().GetFixedCount() <= index) fonts.SetFixedCount(index + 1);
                const int written = index < 4 ? index : index + 1;
                runs[r + 2] = static_cast<uint8_t>(written);
                runs[r + 3] = static_cast<uint8_t>(written >> 8);
            }
        }
}

// What other formats show of a drawn text box or shape kept as read: its fill and line, and the
// font of its text's first run.
void TXLSReader::ReadKeptLook(TMsoShapeContainer& k) {
    if (k.GetKind() == XLSShapeKind::Group || k.ChartValue()) return;
    qm::xls::ReadShapeLook(KeptOf(k).KeptProperties, FBook.XFs().Colors(), k.Shape.Look);
    for (const XLSKeptShape::Segment& seg : KeptOf(k).Segments)
        for (size_t i = 0; i < seg.Records.size(); ++i)
            if (seg.Records[i].Id == rtTXO) {
                ReadTextFont(seg.Records, i, k.Shape.Look);
                return;
            }
}

// The font of the first run of the text whose TXO is records[txo] (by the file's font numbers),
// when it is not the file's plain font.
void TXLSReader::ReadTextFont(const std::vector<XLSKeptRecord>& records, size_t txo, XLSShapeLook& look) const {
    const auto word = [](const std::vector<uint8_t>& b, size_t at) {
        return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] | (b[at + 1] << 8)) : uint16_t(0);
    };
    // The text's CONTINUE records up to its length, then the runs'.
    const size_t cch = word(records[txo].Body, 10);
    size_t chars = 0, at = txo + 1;
    for (; at < records.size() && records[at].Id == rtCONTINUE && chars < cch; ++at) {
        const std::vector<uint8_t>& b = records[at].Body;
        if (!b.empty()) chars += (b.size() - 1) / ((b[0] & 1) ? 2 : 1);
    }
    if (cch == 0 || at >= records.size() || records[at].Id != rtCONTINUE) return;
    const int number = word(records[at].Body, 2);
    const int font = number >= 5 ? number - 1 : number == 4 ? -1 : number;
    if (font <= 0 || font >= static_cast<int>(FFonts.size())) return;
    const TXLSStyleFont& f = FFonts[static_cast<size_t>(font)];
    look.Bold = f.Bold != 0;
    look.Italic = f.Italic != 0;
    look.FontHeight = f.Height;
    look.FontName = f.Name;
    if (!(f.Color.ColorType == TXLSStyleColor::ctIndexed && (f.Color.Value >= 64 || f.Color.Value == 0))) {
        // The colour as the object model gives it: 0x00BBGGRR.
        const uint32_t bgr = FBook.XFs().Colors().GetStyleColorRGB(f.Color);
        look.FontColor = SwapRedBlue(bgr);
    }
}

// Charts name fonts and number formats by the file's numbers: each chart keeps the file's lists.
void TXLSReader::AttachChartStyles() {
    std::shared_ptr<std::vector<TXLSCustomChart::FileFont>> fonts;
    std::shared_ptr<std::map<int, std::string>> formats;
    auto attach = [&](TXLSCustomChart& chart) {
        if (!fonts) {
            fonts = std::make_shared<std::vector<TXLSCustomChart::FileFont>>();
            for (const TXLSStyleFont& f : FFonts) {
                TXLSCustomChart::FileFont c;
                c.Name = f.Name;
                c.Height = f.Height;
                c.Bold = f.Bold;
                c.Italic = f.Italic;
                c.Underline = f.Underline != XLSUnderline::None;
                const uint32_t icv = f.Color.Value;
                if (f.Color.ColorType == TXLSStyleColor::ctIndexed && icv < 64) {
                    const uint32_t bgr = FBook.Colors().GetPaletteEntry(static_cast<int>(icv));
                    c.Color = SwapRedBlue(bgr);
                }
                fonts->push_back(std::move(c));
            }
            formats = std::make_shared<std::map<int, std::string>>(FFormats);
        }
        chart.Fonts = fonts;
        chart.NumFormats = formats;
        if (ChartInfo info; ReadChartInfo(chart, info)) chart.SetInfoOfRecords(std::move(info));
    };
    IXLSWorkSheets& sheets = FBook.GetWorksheets();
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet& sheet = *sheets.RawItem(i);
        if (TXLSCustomChart* chart = sheet.GetChart()) attach(*chart);
        if (const TMsoDrawing* d = sheet.GetDrawing())
            for (const auto& shape : d->Shapes().All())
                if (shape->HeldAsRecords())
                    if (TXLSCustomChart* chart = shape->ChartValue()) attach(*chart);
    }
}

// ---- entry -------------------------------------------------------------------------------------

int LoadBiffWorkbook(TXLSWorkbook& Book, const std::string& Bytes, const std::string& Password, std::string* Error,
                     int* FileFormat) {
    return LoadBiffWorkbookData(Book, reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(), Password, Error,
                                FileFormat);
}

int LoadBiffWorkbookData(TXLSWorkbook& Book, const uint8_t* Data, size_t Size, const std::string& Password,
                         std::string* Error, int* FileFormat, const std::function<void()>& Done, bool Discardable) {
    try {
        if (Book.GetWorksheets().GetCount() > 0) {
            if (Error) *Error = "Workbook is not empty";
            return xlsBiffDamaged;
        }
        const XLSReadAccount account(Size);
        TXLSReader reader(Book, Utf8ToUtf16(Password));
        // Read in place: the caller keeps the bytes, and a compound file's stream is copied out.
        const int r = reader.Load(Data, Size, Done, Discardable);
        if (Error) *Error = r == 1 ? std::string() : reader.Error();
        if (r == 1 && FileFormat) *FileFormat = reader.BiffVersion() >= biffVersion8 ? xlsFormatBIFF8 : xlsFormatBIFF5;
        return r;
    } catch (const XLSReadRefused& e) {
        if (Error) *Error = e.what();
        return xlsFileTooLarge;
    } catch (const std::bad_alloc&) {
        if (Error) *Error = kFileTooLargeMessage;
        return xlsFileTooLarge;
    } catch (const std::exception& e) {
        if (Error) *Error = std::string("文件已损坏，无法读取：") + e.what();
        return xlsBiffDamaged;
    }
}

} // namespace qm::xls
