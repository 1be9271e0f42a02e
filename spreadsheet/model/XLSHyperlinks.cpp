#include "spreadsheet/model/XLSHyperlinks.h"

#include "spreadsheet/model/XLSBodyReader.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSFontViews.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>

using namespace qm::xls;

namespace {

const uint8_t kStdLink[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                              0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
const uint8_t kURLMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
const uint8_t kFileMoniker[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Links over more cells than this keep the cells as they are (a whole column would otherwise
// create a million cells).
constexpr int64_t kMaxFormattedCells = 65536;

std::string Lower(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// "http:", "mailto:", "C:", a leading slash or backslash; "www." and "ftp." are URLs as well.
bool IsAbsolute(const std::string& address) {
    const std::string a = Lower(address);
    if (a.empty()) return false;
    if (a[0] == '\\' || a[0] == '/') return true;
    if (StartsWith(a, "www.") || StartsWith(a, "ftp.")) return true;
    const size_t colon = a.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i)
        if (!((a[i] >= 'a' && a[i] <= 'z') ||
              (i > 0 && ((a[i] >= '0' && a[i] <= '9') || a[i] == '+' || a[i] == '.' || a[i] == '-'))))
            return false;
    return true;
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}
void PutChars(std::vector<uint8_t>& b, const std::u16string& s) {
    for (char16_t c : s) Put16(b, c);
}
// Character count with the terminator, the characters, the terminator.
void PutCounted(std::vector<uint8_t>& b, const std::u16string& s) {
    Put32(b, static_cast<uint32_t>(s.size() + 1));
    PutChars(b, s);
    Put16(b, 0);
}

// A counted string of the HLINK body; the terminator is dropped.
bool ReadCounted(TBodyReader& r, std::string& out) {
    const uint32_t n = r.U32();
    if (!r.Ok() || n > r.Left() / 2) return false;
    std::u16string s = r.Utf16(n);
    if (!r.Ok()) return false;
    const size_t nul = s.find(u'\0');
    if (nul != std::u16string::npos) s.resize(nul);
    out = qm::Utf16ToUtf8(s);
    return true;
}

bool Meets(const TXLSCustomHyperlink& l, const TXLSArea& a) { return l.Area().Intersects(a); }

TXLSArea Ordered(TXLSArea a) {
    if (a.Row1 > a.Row2) std::swap(a.Row1, a.Row2);
    if (a.Column1 > a.Column2) std::swap(a.Column1, a.Column2);
    return a;
}

} // namespace

uint8_t HyperlinkKindOf(const std::string& address) {
    const std::string a = Lower(address);
    if (StartsWith(a, "http://") || StartsWith(a, "https://") || StartsWith(a, "mailto:") || StartsWith(a, "www.") ||
        StartsWith(a, "ftp."))
        return xlsLinkURL;
    if (StartsWith(a, "\\\\")) return xlsLinkUNC;
    if (a.find('/') != std::string::npos) return xlsLinkURL;
    return a.empty() ? xlsLinkNone : xlsLinkFile;
}

// ---- records --------------------------------------------------------------------------------

std::vector<uint8_t> TXLSCustomHyperlink::BuildHLinkBody() const {
    int32_t r1 = Row1, c1 = Column1, r2 = Row2, c2 = Column2;
    if (!NormalizeArea(r1, c1, r2, c2)) return {};
    const std::u16string text = qm::Utf8ToUtf16(TextToDisplay), frame = qm::Utf8ToUtf16(Frame),
                         address = qm::Utf8ToUtf16(Address), sub = qm::Utf8ToUtf16(SubAddress);
    uint32_t flags = 0;
    if (!text.empty()) flags |= 0x14;
    if (!frame.empty()) flags |= 0x80;
    if (Kind == xlsLinkURL || Kind == xlsLinkFile) {
        flags |= 0x01;
        // A relative path stays relative, so the link still works next to the file.
        if (IsAbsolute(Address)) flags |= 0x02;
    } else if (Kind == xlsLinkUNC) {
        flags |= 0x103;
    }
    if (!sub.empty()) flags |= 0x08;

    std::vector<uint8_t> b;
    Put16(b, static_cast<uint32_t>(r1));
    Put16(b, static_cast<uint32_t>(r2));
    Put16(b, static_cast<uint32_t>(c1));
    Put16(b, static_cast<uint32_t>(c2));
    b.insert(b.end(), kStdLink, kStdLink + 16);
    Put32(b, 2);
    Put32(b, flags);
    if (!text.empty()) PutCounted(b, text);
    if (!frame.empty()) PutCounted(b, frame);
    switch (Kind) {
    case xlsLinkURL:
        b.insert(b.end(), kURLMoniker, kURLMoniker + 16);
        Put32(b, static_cast<uint32_t>((address.size() + 1) * 2));
        PutChars(b, address);
        Put16(b, 0);
        break;
    case xlsLinkUNC: PutCounted(b, address); break;
    case xlsLinkFile: {
        b.insert(b.end(), kFileMoniker, kFileMoniker + 16);
        Put16(b, 0); // no up-level steps
        Put32(b, 0); // no short 8.3 form on this system
        const uint8_t fixed[4] = {0xFF, 0xFF, 0xAD, 0xDE};
        b.insert(b.end(), fixed, fixed + 4);
        b.insert(b.end(), 20, 0);
        Put32(b, static_cast<uint32_t>(address.size() * 2 + 6));
        Put32(b, static_cast<uint32_t>(address.size() * 2));
        b.push_back(3);
        b.push_back(0);
        PutChars(b, address);
        break;
    }
    default: break;
    }
    if (!sub.empty()) PutCounted(b, sub);
    return b;
}

std::vector<uint8_t> TXLSCustomHyperlink::BuildTooltipBody() const {
    int32_t r1 = Row1, c1 = Column1, r2 = Row2, c2 = Column2;
    // No tip without its link: readers tie a tip to the link record before it.
    if (ScreenTip.empty() || !NormalizeArea(r1, c1, r2, c2)) return {};
    std::vector<uint8_t> b;
    Put16(b, 0x0800);
    Put16(b, static_cast<uint32_t>(r1));
    Put16(b, static_cast<uint32_t>(r2));
    Put16(b, static_cast<uint32_t>(c1));
    Put16(b, static_cast<uint32_t>(c2));
    PutChars(b, qm::Utf8ToUtf16(ScreenTip));
    Put16(b, 0);
    return b;
}

void TXLSCustomHyperlinks::WriteRecords(std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& out) const {
    for (const auto& l : FItems) {
        std::vector<uint8_t> body = l->BuildHLinkBody();
        if (body.empty()) continue;
        out.emplace_back(0x01B8, std::move(body));
        std::vector<uint8_t> tip = l->BuildTooltipBody();
        if (!tip.empty()) out.emplace_back(0x0800, std::move(tip));
    }
}

int TXLSCustomHyperlinks::LoadHLinkRecord(const uint8_t* data, size_t size) {
    TBodyReader r(data, size);
    TXLSArea a;
    a.Row1 = r.U16();
    a.Row2 = r.U16();
    a.Column1 = r.U16();
    a.Column2 = r.U16();
    r.Skip(16);
    r.U32();
    const uint32_t flags = r.U32();
    if (!r.Ok()) return -1;
    std::string text, frame, address, sub;
    uint8_t kind = xlsLinkNone;
    if ((flags & 0x10) && !ReadCounted(r, text)) return -1;
    if ((flags & 0x80) && !ReadCounted(r, frame)) return -1;
    bool monikerKnown = true;
    if (flags & 0x100) {
        if (!ReadCounted(r, address)) return -1;
        kind = xlsLinkUNC;
    } else if (flags & 0x01) {
        if (!r.Has(16)) return -1;
        const uint8_t* clsid = r.Here();
        r.Skip(16);
        if (std::equal(clsid, clsid + 16, kURLMoniker)) {
            const uint32_t bytes = r.U32();
            if (!r.Ok() || bytes > r.Left()) return -1;
            std::u16string s = r.Utf16(bytes / 2);
            if (bytes % 2) r.Skip(1);
            const size_t nul = s.find(u'\0');
            if (nul != std::u16string::npos) s.resize(nul);
            address = qm::Utf16ToUtf8(s);
            kind = xlsLinkURL;
        } else if (std::equal(clsid, clsid + 16, kFileMoniker)) {
            const uint16_t up = r.U16();
            const uint32_t ansi = r.U32();
            if (!r.Ok() || ansi > r.Left()) return -1;
            std::u16string path = r.Latin1(ansi);
            const size_t nul = path.find(u'\0');
            if (nul != std::u16string::npos) path.resize(nul);
            r.Skip(24);
            const uint32_t extended = r.U32();
            if (!r.Ok() || extended > r.Left()) return -1;
            if (extended > 0) {
                const uint32_t bytes = r.U32();
                r.Skip(2);
                if (!r.Ok() || bytes > r.Left() || bytes + 6 > extended) return -1;
                path = r.Utf16(bytes / 2);
                if (bytes % 2) r.Skip(1);
            }
            if (!r.Ok() || up > 1024) return -1;
            std::u16string prefix;
            for (uint16_t i = 0; i < up; ++i) prefix += u"..\\";
            address = qm::Utf16ToUtf8(prefix + path);
            kind = xlsLinkFile;
        } else {
            // A moniker kind not kept; what follows it cannot be found.
            monikerKnown = false;
        }
    }
    if (monikerKnown && (flags & 0x08) && !ReadCounted(r, sub)) return -1;
    auto* l = Append(Ordered(a));
    l->Kind = kind;
    l->Address = address;
    l->SubAddress = sub;
    l->TextToDisplay = text;
    l->Frame = frame;
    return GetCount();
}

int TXLSCustomHyperlinks::LoadTooltipRecord(const uint8_t* data, size_t size) {
    TBodyReader r(data, size);
    r.U16();
    TXLSArea a;
    a.Row1 = r.U16();
    a.Row2 = r.U16();
    a.Column1 = r.U16();
    a.Column2 = r.U16();
    if (!r.Ok()) return -1;
    if (FItems.empty()) return 1;
    TXLSCustomHyperlink& l = *FItems.back();
    if (!l.ScreenTip.empty() || !(l.Area() == Ordered(a))) return 1;
    std::u16string tip = r.Utf16(r.Left() / 2);
    const size_t nul = tip.find(u'\0');
    if (nul != std::u16string::npos) tip.resize(nul);
    l.ScreenTip = qm::Utf16ToUtf8(tip);
    return 1;
}

// ---- the store ------------------------------------------------------------------------------

TXLSCustomHyperlinks::~TXLSCustomHyperlinks() = default;

TXLSCustomHyperlink* TXLSCustomHyperlinks::GetItem(int index) const {
    if (index < 1 || index > GetCount()) return nullptr;
    return FItems[static_cast<size_t>(index - 1)].get();
}

TXLSCustomHyperlink* TXLSCustomHyperlinks::FindById(int id) const {
    for (const auto& l : FItems)
        if (l->Id == id) return l.get();
    return nullptr;
}

int TXLSCustomHyperlinks::IndexOf(int id) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Id == id) return static_cast<int>(i + 1);
    return 0;
}

TXLSCustomHyperlink* TXLSCustomHyperlinks::Append(const TXLSArea& area) {
    auto l = std::make_unique<TXLSCustomHyperlink>();
    const TXLSArea a = Ordered(area);
    l->Row1 = a.Row1;
    l->Row2 = a.Row2;
    l->Column1 = a.Column1;
    l->Column2 = a.Column2;
    l->Id = ++FLastId;
    FItems.push_back(std::move(l));
    return FItems.back().get();
}

TXLSCustomHyperlink* TXLSCustomHyperlinks::AddLink(const TXLSArea& area, const std::string& address,
                                                   const std::string& subAddress, const std::string& screenTip,
                                                   const std::string& textToDisplay) {
    auto* l = Append(area);
    l->SetAddress(address);
    l->SetSubAddress(subAddress);
    l->ScreenTip = screenTip;
    l->TextToDisplay = textToDisplay;
    return l;
}

TXLSCustomHyperlink* TXLSCustomHyperlinks::Add(const TXLSArea& area, const std::string& address,
                                               const std::string& subAddress, const std::string& screenTip,
                                               const std::string& textToDisplay) {
    const TXLSArea a = Ordered(area);
    if (!InGrid(a.Row1, a.Column1) || !InGrid(a.Row2, a.Column2)) return nullptr;
    auto* l = Append(a);
    Format(*l);
    l->SetAddress(address);
    l->SetSubAddress(subAddress);
    std::string text = textToDisplay;
    if (text.empty()) text = address.empty() ? subAddress : subAddress.empty() ? address : address + "#" + subAddress;
    SetTextToDisplay(*l, text);
    l->ScreenTip = screenTip;
    return l;
}

void TXLSCustomHyperlinks::Format(TXLSCustomHyperlink& l) {
    l.FSaved.clear();
    l.FFormatted = false;
    const int64_t cells = int64_t(l.Row2 - l.Row1 + 1) * (l.Column2 - l.Column1 + 1);
    if (cells > kMaxFormattedCells) return;
    for (int32_t r = l.Row1; r <= l.Row2; ++r)
        for (int32_t c = l.Column1; c <= l.Column2; ++c) {
            bool own = false;
            const int xf = FSheet.GetCellXF(r, c, &own);
            l.FSaved.push_back({r, c, xf, own});
        }
    // The cell keeps its own font (name, size, weight); only underline and colour mark the link.
    TXLSFont font(std::make_shared<TXLSRange>(FSheet.Share(), l.Area()));
    font.SetUnderline(2);
    font.SetColor(0xFF0000);
    l.FFormatted = true;
}

void TXLSCustomHyperlinks::ClearFormat(TXLSCustomHyperlink& l) {
    if (l.FFormatted) {
        for (const auto& s : l.FSaved) FSheet.SetCellXF(s.Row, s.Column, s.Own ? s.XF : 0);
    } else if (int64_t(l.Row2 - l.Row1 + 1) * (l.Column2 - l.Column1 + 1) <= kMaxFormattedCells) {
        // A link read from a file: the link look goes, the rest of the cell's font stays.
        TXLSFont font(std::make_shared<TXLSRange>(FSheet.Share(), l.Area()));
        font.SetUnderline(xlNone);
        font.SetColorIndex(xlAutomatic);
    }
    l.FSaved.clear();
    l.FFormatted = false;
}

void TXLSCustomHyperlinks::SetArea(TXLSCustomHyperlink& l, const TXLSArea& area) {
    const TXLSArea a = Ordered(area);
    if (!InGrid(a.Row1, a.Column1) || !InGrid(a.Row2, a.Column2)) return;
    ClearFormat(l);
    l.Row1 = a.Row1;
    l.Row2 = a.Row2;
    l.Column1 = a.Column1;
    l.Column2 = a.Column2;
    Format(l);
}

void TXLSCustomHyperlinks::SetTextToDisplay(TXLSCustomHyperlink& l, const std::string& text) {
    l.TextToDisplay = text;
    FSheet.SetCellValue(l.Row1, l.Column1, TXLSVariant(std::string("'") + text));
}

void TXLSCustomHyperlinks::Delete(int index) {
    TXLSCustomHyperlink* l = GetItem(index);
    if (!l) return;
    ClearFormat(*l);
    FItems.erase(FItems.begin() + (index - 1));
}

void TXLSCustomHyperlinks::Clear() {
    for (int i = GetCount(); i >= 1; --i) Delete(i);
}

void TXLSCustomHyperlinks::DeleteInRange(const TXLSArea& area) {
    for (int i = GetCount(); i >= 1; --i)
        if (Meets(*GetItem(i), area)) Delete(i);
}

void TXLSCustomHyperlinks::DeleteInside(const TXLSArea& area) {
    for (int i = GetCount(); i >= 1; --i) {
        const TXLSArea a = GetItem(i)->Area();
        if (a.Row1 >= area.Row1 && a.Row2 <= area.Row2 && a.Column1 >= area.Column1 && a.Column2 <= area.Column2)
            Delete(i);
    }
}

int TXLSCustomHyperlinks::CountInRange(const TXLSArea& area) const {
    return static_cast<int>(
        std::count_if(FItems.begin(), FItems.end(), [&](const auto& l) { return Meets(*l, area); }));
}

TXLSCustomHyperlink* TXLSCustomHyperlinks::ItemInRange(const TXLSArea& area, int n) const {
    if (n < 1) return nullptr;
    for (const auto& l : FItems)
        if (Meets(*l, area) && --n == 0) return l.get();
    return nullptr;
}

void TXLSCustomHyperlinks::DeleteInArea(const TXLSArea& area) {
    std::erase_if(FItems, [&](const auto& l) { return Meets(*l, area); });
}

void TXLSCustomHyperlinks::ShiftInArea(const TXLSArea& area, int32_t rowOffset, int32_t columnOffset) {
    std::erase_if(FItems, [&](const auto& l) {
        if (!area.Contains(l->Row1, l->Column1)) return false;
        const int64_t r1 = int64_t(l->Row1) + rowOffset, r2 = int64_t(l->Row2) + rowOffset,
                      c1 = int64_t(l->Column1) + columnOffset, c2 = int64_t(l->Column2) + columnOffset;
        // Only a link that leaves the model's grid goes; one beyond the BIFF8 grid stays.
        if (!InGrid(r1, c1) || !InGrid(r2, c2)) return true;
        l->Row1 = static_cast<int32_t>(r1);
        l->Row2 = static_cast<int32_t>(r2);
        l->Column1 = static_cast<int32_t>(c1);
        l->Column2 = static_cast<int32_t>(c2);
        for (auto& s : l->FSaved) {
            s.Row += rowOffset;
            s.Column += columnOffset;
        }
        return false;
    });
}

// ---- views ----------------------------------------------------------------------------------

namespace {

TXLSCustomHyperlinks* StoreOf(const std::weak_ptr<TXLSWorkbook>& book, int sheetId) {
    auto b = book.lock();
    if (!b) return nullptr;
    IXLSWorkSheets& sheets = b->GetWorksheets();
    const int index = sheets.GetIndexById(sheetId);
    IXLSWorksheet* s = index > 0 ? sheets.RawItem(index) : nullptr;
    return s ? &s->Features().Hyperlinks() : nullptr;
}

} // namespace

TXLSCustomHyperlinks* IXLSHyperLinks::Store() const { return StoreOf(FBook, FSheetId); }

int IXLSHyperLinks::GetCount() const {
    TXLSCustomHyperlinks* s = Store();
    if (!s) return 0;
    return FHasArea ? s->CountInRange(FArea) : s->GetCount();
}

std::shared_ptr<IXLSHyperLink> IXLSHyperLinks::GetItem(int index) const {
    TXLSCustomHyperlinks* s = Store();
    TXLSCustomHyperlink* l = !s ? nullptr : FHasArea ? s->ItemInRange(FArea, index) : s->GetItem(index);
    return std::make_shared<IXLSHyperLink>(FBook, FSheetId, l ? l->Id : 0);
}

void IXLSHyperLinks::Delete() {
    TXLSCustomHyperlinks* s = Store();
    if (!s) return;
    // A range's view counts the links meeting it but deletes only those inside it.
    if (FHasArea) s->DeleteInside(FArea);
    else s->Clear();
}

std::shared_ptr<IXLSHyperLink> IXLSHyperLinks::Add(const TXLSRange& anchor, const std::string& address,
                                                   const std::string& subAddress, const std::string& screenTip,
                                                   const std::string& textToDisplay) {
    TXLSCustomHyperlinks* s = Store();
    if (!s || &anchor.GetWorksheet() != &s->Sheet()) return nullptr;
    TXLSCustomHyperlink* l = s->Add(anchor.Area(), address, subAddress, screenTip, textToDisplay);
    return l ? std::make_shared<IXLSHyperLink>(FBook, FSheetId, l->Id) : nullptr;
}

TXLSCustomHyperlinks* IXLSHyperLink::Store() const { return StoreOf(FBook, FSheetId); }

TXLSCustomHyperlink* IXLSHyperLink::Item() const {
    TXLSCustomHyperlinks* s = FId ? Store() : nullptr;
    return s ? s->FindById(FId) : nullptr;
}

void IXLSHyperLink::Delete() {
    if (TXLSCustomHyperlinks* s = Store()) s->Delete(s->IndexOf(FId));
}

std::string IXLSHyperLink::GetAddress() const {
    const auto* l = Item();
    return l ? l->Address : std::string();
}
void IXLSHyperLink::SetAddress(const std::string& v) {
    if (auto* l = Item()) l->SetAddress(v);
}
std::string IXLSHyperLink::GetSubAddress() const {
    const auto* l = Item();
    return l ? l->SubAddress : std::string();
}
void IXLSHyperLink::SetSubAddress(const std::string& v) {
    if (auto* l = Item()) l->SetSubAddress(v);
}
std::string IXLSHyperLink::GetScreenTip() const {
    const auto* l = Item();
    return l ? l->ScreenTip : std::string();
}
void IXLSHyperLink::SetScreenTip(const std::string& v) {
    if (auto* l = Item()) l->ScreenTip = v;
}
std::string IXLSHyperLink::GetTextToDisplay() const {
    const auto* l = Item();
    return l ? l->TextToDisplay : std::string();
}
void IXLSHyperLink::SetTextToDisplay(const std::string& v) {
    if (auto* l = Item()) Store()->SetTextToDisplay(*l, v);
}

std::shared_ptr<TXLSRange> IXLSHyperLink::GetRange() const {
    const auto* l = Item();
    if (!l) return nullptr;
    return std::make_shared<TXLSRange>(Store()->Sheet().Share(), l->Area());
}

void IXLSHyperLink::SetRange(const TXLSRange& range) {
    auto* l = Item();
    if (!l || &range.GetWorksheet() != &Store()->Sheet()) return;
    Store()->SetArea(*l, range.Area());
}

IXLSHyperLinks TXLSRange::GetHyperlinks() const {
    IXLSWorksheet& sheet = GetWorksheet();
    return IXLSHyperLinks(sheet.GetWorkbook().weak_from_this(), sheet.GetId(), true, Area());
}
