/*
 * Keeps a numbered table of external-sheet entries, each pointing at a supporting workbook (an
 * index into FSupBooks) and a sheet range, and reads, looks up and writes those entries and books.
 * Entries come either from BIFF8 records read in file order (SUPBOOK, then its EXTERNNAMEs, then
 * XTIs numbered by order of reading) or from formulas asking for a reference. A string key in
 * FKeys lets a second request for the same sheets reuse its entry number. Own-workbook entries
 * hold sheet ids, which the callbacks turn into current positions on lookup and save. PrepareSave
 * must run before ExternSheetBody, which writes the save order and positions PrepareSave fixes.
 */
#include "spreadsheet/formula/XLSExternSheet.h"

#include <algorithm>

namespace qm::xls {

namespace {
// Little-endian, low byte first, keeping only the low 16 bits of v: 0x01AE gives AE 01, and -2
// gives FE FF.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Frames a record as a 16-bit id, a 16-bit body length, then the body.
void PutRecord(std::vector<uint8_t>& out, uint16_t id, const std::vector<uint8_t>& body) {
    Put16(out, id);
    Put16(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}
// Always writes option byte 1 (16-bit characters), so each character takes two bytes; text longer
// than the length field allows (255 or 65535) is cut.
void PutWide(std::vector<uint8_t>& b, const std::u16string& s, bool byteLength) {
    const size_t n = std::min<size_t>(s.size(), byteLength ? 255 : 65535);
    if (byteLength) b.push_back(static_cast<uint8_t>(n));
    else Put16(b, static_cast<uint32_t>(n));
    b.push_back(1);
    for (size_t i = 0; i < n; ++i) Put16(b, s[i]);
}

// Reads a string with a u8 / u16 length and an option byte; 8-bit characters are Latin-1.
bool ReadString(const uint8_t* p, size_t size, size_t& pos, bool byteLength, std::u16string& out) {
    // Every read is checked against size first; on false, out and pos may already be partly
    // changed.
    size_t n;
    if (byteLength) {
        if (pos + 1 > size) return false;
        n = p[pos++];
    } else {
        if (pos + 2 > size) return false;
        n = p[pos] | (p[pos + 1] << 8);
        pos += 2;
    }
    if (pos + 1 > size) return false;
    // Only bit 0 of the option byte is used: it picks 16-bit units over 8-bit ones.
    const bool wide = p[pos++] & 1;
    if (pos + n * (wide ? 2 : 1) > size) return false;
    out.clear();
    for (size_t i = 0; i < n; ++i) {
        if (wide) {
            out.push_back(static_cast<char16_t>(p[pos] | (p[pos + 1] << 8)));
            pos += 2;
        } else {
            out.push_back(p[pos++]);
        }
    }
    return true;
}
} // namespace

// Quotes are needed for an empty name, a leading digit, or any ASCII character other than a
// letter, digit or underscore; characters from 0x80 up count as plain.
bool SheetNameNeedsQuotes(const std::u16string& name) {
    if (name.empty()) return true;
    if (name[0] >= u'0' && name[0] <= u'9') return true;
    for (char16_t c : name) {
        const bool plain =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c >= 0x80;
        if (!plain) return true;
    }
    // A name that reads as a cell (A1, XFD3) or as a boolean would be taken for one.
    size_t i = 0;
    while (i < name.size() && ((name[i] >= u'A' && name[i] <= u'Z') || (name[i] >= u'a' && name[i] <= u'z'))) ++i;
    // One to three letters followed by digits only, such as "AB12", reads as a cell, so it is
    // quoted; "ABCD1" has four letters and is not.
    if (i > 0 && i <= 3 && i < name.size()) {
        size_t j = i;
        while (j < name.size() && name[j] >= u'0' && name[j] <= u'9') ++j;
        if (j == name.size()) return true;
    }
    std::u16string up;
    // Upper-cases ASCII letters only, enough to compare with TRUE and FALSE.
    for (char16_t c : name) up.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c);
    return up == u"TRUE" || up == u"FALSE";
}

TXLSExternSheet::TXLSExternSheet(XLSExternSheetCallbacks callbacks) : FCb(std::move(callbacks)) {}

// The own workbook's supporting book is added on first need, at the end of the list; FOwn holds
// its index.
int TXLSExternSheet::EnsureOwnSupBook() {
    if (FOwn < 0) {
        FSupBooks.push_back(TXLSSupBookItem{});
        FOwn = static_cast<int>(FSupBooks.size()) - 1;
    }
    return FOwn;
}

int TXLSExternSheet::EnsureAddInSupBook() {
    if (FAddIn < 0) {
        // On an empty list the own book is put in first, so it comes before the add-in book.
        if (FSupBooks.empty()) EnsureOwnSupBook();
        TXLSSupBookItem it;
        it.Own = false;
        it.AddIn = true;
        FSupBooks.push_back(it);
        FAddIn = static_cast<int>(FSupBooks.size()) - 1;
    }
    return FAddIn;
}

// Reuse applies only when the caller lets the table pick the number (entry < 0); 0 means not
// found, as real numbers start at 1.
int TXLSExternSheet::Lookup(int entry, const std::string& key) {
    if (entry < 0) {
        auto it = FKeys.find(key);
        if (it != FKeys.end()) return it->second;
    }
    return 0;
}

// Example: on an empty table Create(-1, "1:3", ...) gives 1, and a second call with that key finds
// 1 again. An explicit entry replaces FItems[entry], but emplace leaves an existing key on its
// first number.
int TXLSExternSheet::Create(int entry, const std::string& key, int supBook, int first, int last) {
    if (const int found = Lookup(entry, key)) return found;
    int n;
    if (entry > 0) {
        n = entry;
        // Raising FHighest keeps later automatic numbers clear of entries numbered by the caller.
        FHighest = std::max(FHighest, entry);
    } else {
        n = ++FHighest;
    }
    TXLSExternSheetItem it;
    it.FirstSheet = first;
    it.LastSheet = last;
    it.SupBook = supBook;
    FItems[n] = it;
    FKeys.emplace(key, n);
    return n;
}

int TXLSExternSheet::AddRef(int entry, int supBook, int firstSheet, int lastSheet) {
    // Own-book positions go through names to ids, so the entry survives sheets being moved.
    if (supBook >= 0 && supBook == FOwn) {
        if (!FCb.SheetNameByPosition) return -1;
        return GetSheetRefByName(entry, FCb.SheetNameByPosition(firstSheet), FCb.SheetNameByPosition(lastSheet));
    }
    if (supBook < 0 || supBook >= static_cast<int>(FSupBooks.size())) return -1;
    // Keys of other books carry "book!" before the sheets (such as "2!0:1"), so they never match
    // own-sheet keys, which are "lo:hi" only.
    const std::string key =
        std::to_string(supBook) + "!" + std::to_string(firstSheet) + ":" + std::to_string(lastSheet);
    return Create(entry, key, supBook, firstSheet, lastSheet);
}

int TXLSExternSheet::GetSheetRefByName(int entry, const std::u16string& first, const std::u16string& last) {
    if (!FCb.SheetIdByName || first.empty()) return -1;
    int a = FCb.SheetIdByName(first);
    int b = last.empty() ? a : FCb.SheetIdByName(last);
    // Ids below 1 are names that did not resolve. Reversed names are put in order: ids 5 and 3
    // give the key "3:5".
    if (a < 1 || b < 1) return -1;
    const int lo = std::min(a, b), hi = std::max(a, b);
    return Create(entry, std::to_string(lo) + ":" + std::to_string(hi), EnsureOwnSupBook(), lo, hi);
}

int TXLSExternSheet::GetSheetRefByIds(int firstId, int lastId) {
    if (firstId < 1 || lastId < 1) return -1;
    const int a = std::min(firstId, lastId), b = std::max(firstId, lastId);
    // Same key form as GetSheetRefByName, so both routes find one entry for the same sheets.
    return Create(-1, std::to_string(a) + ":" + std::to_string(b), EnsureOwnSupBook(), a, b);
}

int TXLSExternSheet::GetSheetRef(int firstPosition, int lastPosition) {
    if (!FCb.SheetNameByPosition) return -1;
    return GetSheetRefByName(-1, FCb.SheetNameByPosition(firstPosition), FCb.SheetNameByPosition(lastPosition));
}

int TXLSExternSheet::AddInRef() {
    const int s = EnsureAddInSupBook();
    // The add-in entry names no sheet: -1 for both ends.
    return Create(-1, std::to_string(s) + "!-1:-1", s, -1, -1);
}

// Name indexes are 1-based; a name already present returns its index, so the first name added is 1
// and a repeat of it is 1 again.
int TXLSExternSheet::AddInNameIndex(const std::u16string& name) {
    auto& book = FSupBooks[static_cast<size_t>(EnsureAddInSupBook())];
    for (size_t i = 0; i < book.Names.size(); ++i)
        if (book.Names[i] == name) return static_cast<int>(i) + 1;
    book.Names.push_back(name);
    return static_cast<int>(book.Names.size());
}

std::u16string TXLSExternSheet::ExternalNameText(int entry, int nameIndex) const {
    auto it = FItems.find(entry);
    if (it == FItems.end()) return {};
    const int s = it->second.SupBook;
    if (s < 0 || s >= static_cast<int>(FSupBooks.size())) return {};
    const auto& names = FSupBooks[static_cast<size_t>(s)].Names;
    // Empty text when the entry, its book or the index is out of range.
    if (nameIndex < 1 || nameIndex > static_cast<int>(names.size())) return {};
    return names[static_cast<size_t>(nameIndex - 1)];
}

bool TXLSExternSheet::IsOwnWorkbook(int entry) const {
    auto it = FItems.find(entry);
    // An unknown entry counts as the own workbook.
    if (it == FItems.end()) return true;
    return it->second.SupBook == FOwn;
}

int TXLSExternSheet::GetSaveIndex(int entry) const {
    auto it = FItems.find(entry);
    return it == FItems.end() ? -1 : it->second.SavePosition;
}

int TXLSExternSheet::DoGetSheetIndex(int sheetId) const {
    return FCb.SheetPositionById ? FCb.SheetPositionById(sheetId) : -1;
}

int TXLSExternSheet::GetRefInfo(int entry, int& supBook, int& firstSheet, int& lastSheet) const {
    auto it = FItems.find(entry);
    if (it == FItems.end()) return -1;
    const TXLSExternSheetItem& e = it->second;
    supBook = e.SupBook;
    // Entries of other books, and own entries without a sheet (FirstSheet < 0, as OwnBookRef
    // makes), are returned as stored; only own sheet ids are mapped to positions.
    if (e.SupBook != FOwn || e.FirstSheet < 0) {
        firstSheet = e.FirstSheet;
        lastSheet = e.LastSheet;
        return 1;
    }
    int a = DoGetSheetIndex(e.FirstSheet), b = DoGetSheetIndex(e.LastSheet);
    // A sheet id without a position is a deleted sheet: both ends become -1.
    if (a < 1 || b < 1) {
        firstSheet = lastSheet = -1;
        return -1;
    }
    firstSheet = std::min(a, b);
    lastSheet = std::max(a, b);
    return 1;
}

int TXLSExternSheet::GetRefInfoByPos(int savePosition, int& supBook, int& firstSheet, int& lastSheet) const {
    if (savePosition < 1 || savePosition > static_cast<int>(FSaveOrder.size())) return -1;
    return GetRefInfo(FSaveOrder[static_cast<size_t>(savePosition - 1)], supBook, firstSheet, lastSheet);
}

std::u16string TXLSExternSheet::SheetRefText(int entry) const {
    int s, a, b;
    // Only references into this workbook's own sheets can be written as text.
    if (GetRefInfo(entry, s, a, b) != 1 || s != FOwn || !FCb.SheetNameByPosition) return {};
    const std::u16string first = FCb.SheetNameByPosition(a);
    const std::u16string last = b != a ? FCb.SheetNameByPosition(b) : std::u16string();
    if (first.empty() || (b != a && last.empty())) return {};
    // Doubles each apostrophe, so "Bob's" becomes "Bob''s".
    auto quote = [](const std::u16string& n) {
        std::u16string q;
        for (char16_t c : n) {
            q.push_back(c);
            if (c == u'\'') q.push_back(c);
        }
        return q;
    };
    // A single sheet is always quoted, even when its name is plain.
    if (b == a) return u"'" + quote(first) + u"'";
    // A range quotes each name only where it needs it (Sheet2:'My Sheet'): the one form that
    // other programs read back.
    auto part = [&](const std::u16string& n) {
        if (!SheetNameNeedsQuotes(n)) return n;
        std::u16string q = u"'"; // built by appends: g++ 12 warns falsely on "'" + s (-Wrestrict)
        q += quote(n);
        q += u'\'';
        return q;
    };
    return part(first) + u":" + part(last);
}

int TXLSExternSheet::OwnBookRef() {
    const int own = EnsureOwnSupBook();
    // Keyed as a read entry of the same kind is, so a file's own entry is found again.
    return Create(-1, std::to_string(own) + "!-1:-1", own, -1, -1);
}

// Positions are reset on every entry first, so a skipped entry keeps SavePosition -1. Entries go
// in entry-number order (std::map), and SavePosition is 1-based.
void TXLSExternSheet::PrepareSave() {
    FSaveOrder.clear();
    for (auto& [n, e] : FItems) {
        e.SavePosition = e.FirstPosition = e.LastPosition = -1;
        // Entries no longer referenced are left out of the save.
        if (e.RefCount <= 0) continue;
        if (e.SupBook == FOwn && e.FirstSheet >= 0) {
            int a = DoGetSheetIndex(e.FirstSheet);
            int b = e.LastSheet == e.FirstSheet ? a : DoGetSheetIndex(e.LastSheet);
            if (a < 1 || b < 1) {
                // The sheet was deleted: the entry stays, written as a sheet that does not exist
                // (0xFFFF), so that formulas on it are saved as #REF! instead of stopping the save.
                a = b = 0;
            }
            e.FirstPosition = std::min(a, b);
            e.LastPosition = std::max(a, b);
        } else {
            // Other workbooks and the add-in entry keep their sheet numbers as they are.
            e.FirstPosition = e.FirstSheet;
            e.LastPosition = e.LastSheet;
        }
        FSaveOrder.push_back(n);
        e.SavePosition = static_cast<int>(FSaveOrder.size());
    }
}

// FItems.at throws if an entry in the save order has been removed since PrepareSave.
std::vector<uint8_t> TXLSExternSheet::ExternSheetBody() const {
    std::vector<uint8_t> b;
    Put16(b, static_cast<uint32_t>(FSaveOrder.size()));
    for (int n : FSaveOrder) {
        const TXLSExternSheetItem& e = FItems.at(n);
        Put16(b, static_cast<uint32_t>(e.SupBook));
        // Own positions are written 0-based. An own entry without a sheet has position -1, written
        // as -2, that is 0xFFFE.
        if (e.SupBook == FOwn) {
            Put16(b, static_cast<uint32_t>(e.FirstPosition - 1));
            Put16(b, static_cast<uint32_t>(e.LastPosition - 1));
        } else if (e.FirstSheet < 0) {
            Put16(b, 0xFFFE); // the add-in entry refers to no sheet
            Put16(b, 0xFFFE);
        } else {
            Put16(b, static_cast<uint32_t>(e.FirstPosition));
            Put16(b, static_cast<uint32_t>(e.LastPosition));
        }
    }
    return b;
}

// The own book is ensured so that one SUPBOOK always stands for this workbook. Books are written
// in FSupBooks order, which is the index the XTIs store, so the order must not change between
// PrepareSave and here.
void TXLSExternSheet::WriteSupBookRecords(std::vector<uint8_t>& out, int sheetCount) {
    EnsureOwnSupBook();
    for (const auto& s : FSupBooks) {
        std::vector<uint8_t> b;
        if (s.Own) {
            Put16(b, static_cast<uint32_t>(sheetCount));
            // The same marks ReadSupBook tests for, so a written file reads back as own and add-in
            // books.
            Put16(b, 0x0401);
            PutRecord(out, 0x01AE, b);
        } else if (s.AddIn) {
            Put16(b, 1);
            Put16(b, 0x3A01);
            PutRecord(out, 0x01AE, b);
            // One EXTERNNAME per add-in name, in list order, which is the 1-based name index used
            // in formulas.
            for (const auto& name : s.Names) {
                std::vector<uint8_t> n;
                Put16(n, 0);
                Put16(n, 0);
                Put16(n, 0);
                PutWide(n, name, true);
                Put16(n, 2);
                n.push_back(0x1C);
                n.push_back(0x17);
                PutRecord(out, 0x0023, n);
            }
        } else {
            Put16(b, static_cast<uint32_t>(s.SheetNames.size()));
            PutWide(b, s.DocumentName, false);
            for (const auto& sn : s.SheetNames) PutWide(b, sn, false);
            PutRecord(out, 0x01AE, b);
        }
    }
}

bool TXLSExternSheet::ReadSupBook(const uint8_t* p, size_t size) {
    if (size < 4) return false;
    // The first four bytes hold the sheet count and a mark that tells own, add-in and external
    // books apart.
    const int count = p[0] | (p[1] << 8);
    const int mark = p[2] | (p[3] << 8);
    TXLSSupBookItem it;
    if (mark == 0x0401) {
        FSupBooks.push_back(it);
        FOwn = static_cast<int>(FSupBooks.size()) - 1;
        return true;
    }
    it.Own = false;
    if (count == 1 && mark == 0x3A01) {
        it.AddIn = true;
        FSupBooks.push_back(it);
        FAddIn = static_cast<int>(FSupBooks.size()) - 1;
        return true;
    }
    // For an external book, bytes 2 and 3 are the document name's length, so reading starts again
    // at offset 2.
    size_t pos = 2;
    if (!ReadString(p, size, pos, false, it.DocumentName)) return false;
    for (int i = 0; i < count; ++i) {
        std::u16string s;
        if (!ReadString(p, size, pos, false, s)) return false;
        it.SheetNames.push_back(s);
    }
    FSupBooks.push_back(std::move(it));
    return true;
}

bool TXLSExternSheet::ReadExternName(const uint8_t* p, size_t size) {
    if (FSupBooks.empty()) return false;
    // The name text follows a six-byte header. It joins the last book read, so each EXTERNNAME
    // must follow its SUPBOOK.
    size_t pos = 6;
    std::u16string name;
    if (!ReadString(p, size, pos, true, name)) return false;
    // Names of every supporting workbook are kept, so that a NameX into another workbook keeps
    // its name text.
    FSupBooks.back().Names.push_back(name);
    return true;
}

int TXLSExternSheet::ReadXti(int supBook, int first, int last) {
    // Each XTI takes the next number after the highest, so read entries are numbered 1, 2, 3... in
    // file order.
    const int n = FHighest + 1;
    if (supBook == FOwn && FOwn >= 0 && first >= 0 && first < 0xFFFE) {
        // Own workbook: 0-based positions in the file.
        if (FCb.SheetNameByPosition && FCb.SheetIdByName) {
            // File positions are 0-based, while the callbacks take 1-based positions, hence first
            // + 1; names turn positions into sheet ids.
            const int a = FCb.SheetIdByName(FCb.SheetNameByPosition(first + 1));
            const int b = FCb.SheetIdByName(FCb.SheetNameByPosition(last + 1));
            if (a >= 1 && b >= 1) {
                TXLSExternSheetItem it;
                it.FirstSheet = std::min(a, b);
                it.LastSheet = std::max(a, b);
                it.SupBook = supBook;
                FItems[n] = it;
                // Keyed as GetSheetRefByName keys, so a later reference to the same sheets reuses
                // this entry. When two XTIs name the same sheets, emplace keeps the first key,
                // though each XTI still gets its own number.
                FKeys.emplace(std::to_string(it.FirstSheet) + ":" + std::to_string(it.LastSheet), n);
                FHighest = n;
                return n;
            }
        }
    }
    TXLSExternSheetItem it;
    // Sheet values of 0xFFFE and above are stored as -1, meaning no sheet.
    it.FirstSheet = first >= 0xFFFE ? -1 : first;
    it.LastSheet = last >= 0xFFFE ? -1 : last;
    it.SupBook = supBook;
    FItems[n] = it;
    FKeys.emplace(std::to_string(supBook) + "!" + std::to_string(it.FirstSheet) + ":" + std::to_string(it.LastSheet),
                  n);
    FHighest = n;
    return n;
}

} // namespace qm::xls
