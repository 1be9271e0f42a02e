#include "spreadsheet/model/XLSSettings.h"

#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStrings.h"

#include <algorithm>

#include <openssl/evp.h>

namespace {

// The password's GBK bytes; characters GBK lacks fall back to their low UTF-16 byte.
std::string PasswordBytes(const std::string& utf8) {
    std::string out;
    if (qm::Utf8ToCodePageExact(utf8, 936, out)) return out;
    out.clear();
    for (char16_t c : qm::Utf8ToUtf16(utf8)) out += static_cast<char>(c & 0xFF);
    return out;
}

} // namespace

uint16_t XLSPasswordHash(const std::string& utf8Password) {
    const std::string bytes = PasswordBytes(utf8Password);
    if (bytes.empty()) return 0;
    uint32_t hash = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Each byte rotated left within 15 bits by its 1-based position.
        uint32_t v = static_cast<uint8_t>(bytes[i]);
        const unsigned shift = static_cast<unsigned>((i + 1) % 15);
        v = ((v << shift) | (v >> (15 - shift))) & 0x7FFF;
        hash ^= v;
    }
    hash ^= static_cast<uint32_t>(bytes.size());
    hash ^= 0xCE4B;
    return static_cast<uint16_t>(hash);
}

void TXLSProtect::Protect(const std::string& password) {
    if (FProtected) return;
    FProtected = true;
    FHash = XLSPasswordHash(password);
    Objects = Scenarios = Structure = Windows = true;
    StrongHash = {};
}

int TXLSProtect::Unprotect(const std::string& password, bool check) {
    if (!FProtected) return 1;
    if (check && FHash != 0 && XLSPasswordHash(password) != FHash) return 0;
    if (check && FHash == 0 && !StrongHash.Empty() && !XLSStrongHashMatches(StrongHash, password)) return 0;
    FProtected = false;
    FHash = 0;
    StrongHash = {};
    return 1;
}

namespace {

std::string Base64Decoded(const std::string& text) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : text) {
        int v = ch >= 'A' && ch <= 'Z'   ? ch - 'A'
                : ch >= 'a' && ch <= 'z' ? ch - 'a' + 26
                : ch >= '0' && ch <= '9' ? ch - '0' + 52
                : ch == '+'              ? 62
                : ch == '/'              ? 63
                                         : -1;
        if (v < 0) continue;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

const EVP_MD* DigestNamed(const std::string& name) {
    if (name == "SHA-512") return EVP_sha512();
    if (name == "SHA-384") return EVP_sha384();
    if (name == "SHA-256") return EVP_sha256();
    if (name == "SHA-1") return EVP_sha1();
    if (name == "MD5") return EVP_md5();
    return nullptr;
}

} // namespace

bool XLSStrongHashMatches(const XLSProtectionHash& hash, const std::string& utf8Password) {
    const EVP_MD* md = DigestNamed(hash.Algorithm);
    // A spin count past what any writer uses would only stall the check.
    if (!md || hash.SpinCount > 10000000) return false;
    std::string input = Base64Decoded(hash.Salt);
    for (char16_t c : qm::Utf8ToUtf16(utf8Password)) {
        input += static_cast<char>(c & 0xFF);
        input += static_cast<char>(c >> 8);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &size, md, nullptr) != 1) return false;
    for (uint32_t i = 0; i < hash.SpinCount; ++i) {
        unsigned char round[EVP_MAX_MD_SIZE + 4];
        std::copy(digest, digest + size, round);
        for (int k = 0; k < 4; ++k) round[size + k] = static_cast<unsigned char>(i >> (8 * k));
        if (EVP_Digest(round, size + 4, digest, &size, md, nullptr) != 1) return false;
    }
    return std::string(reinterpret_cast<const char*>(digest), size) == Base64Decoded(hash.Hash);
}

// ---- page setup ----

int TXLSPageSetup::SetOrientation(int v) {
    if (v != xlsPortrait && v != xlsLandscape) return 0;
    FOrientation = v;
    return 1;
}

int TXLSPageSetup::SetOrder(int v) {
    if (v != xlsDownThenOver && v != xlsOverThenDown) return 0;
    FOrder = v;
    return 1;
}

int TXLSPageSetup::SetPaperSize(int code) {
    if (code == 256) code = 0;
    else if (code < 1 || code > 255) return 0;
    FPaper = code;
    return 1;
}

int TXLSPageSetup::SetPaperCode(long long code) {
    if (code < 0 || code > kMaxPaperCode) return 0;
    FPaper = static_cast<int>(code);
    return 1;
}

int TXLSPageSetup::SetZoom(int percent) {
    if (percent < 10 || percent > 400) return 0;
    FZoom = percent;
    FZoomOn = true;
    return 1;
}

int TXLSPageSetup::SetFitToPagesTall(int pages) {
    if (pages < 0 || pages > kMaxFitPages) return 0;
    FFitTall = pages;
    return 1;
}

int TXLSPageSetup::SetFitToPagesWide(int pages) {
    if (pages < 0 || pages > kMaxFitPages) return 0;
    FFitWide = pages;
    return 1;
}

int TXLSPageSetup::SetMargin(double& which, double inches) {
    if (!(inches >= 0 && inches < 50)) return 0;
    which = inches;
    return 1;
}

int TXLSPageSetup::SetPrintArea(const std::string& a1) {
    if (a1.empty()) {
        FHasArea = false;
        return 1;
    }
    int32_t r1, c1, r2, c2;
    if (ParseAreaRef(a1, r1, c1, r2, c2) != 1) return 0;
    return SetPrintAreaByIndex(r1, c1, r2, c2);
}

int TXLSPageSetup::SetPrintAreaByIndex(int row1, int column1, int row2, int column2) {
    using namespace qm::xls;
    if (row1 < 0 || column1 < 0 || row2 < row1 || column2 < column1 || row2 > MaxRow || column2 > MaxColumn) return 0;
    AreaRow1 = row1, AreaColumn1 = column1, AreaRow2 = row2, AreaColumn2 = column2;
    FHasArea = true;
    return 1;
}

std::string TXLSPageSetup::GetPrintArea() const {
    return FHasArea ? CellAreaToRef(AreaRow1, AreaColumn1, AreaRow2, AreaColumn2) : std::string();
}

int TXLSPageSetup::SetPrintTitleRows(const std::string& rows) {
    if (rows.empty()) return SetPrintTitleRowsByIndex(0, 0);
    int32_t a, b;
    if (!ParseRowsRef(rows, a, b)) return 0;
    return SetPrintTitleRowsByIndex(a, b);
}

int TXLSPageSetup::SetPrintTitleColumns(const std::string& columns) {
    if (columns.empty()) return SetPrintTitleColumnsByIndex(0, 0);
    int32_t a, b;
    if (!ParseColumnsRef(columns, a, b)) return 0;
    return SetPrintTitleColumnsByIndex(a, b);
}

int TXLSPageSetup::SetPrintTitleRowsByIndex(int first, int last) {
    if (first == 0 && last == 0) {
        TitleRow1 = TitleRow2 = 0;
        return 1;
    }
    if (first < 1 || last < first || last > qm::xls::RowCount) return 0;
    TitleRow1 = first, TitleRow2 = last;
    return 1;
}

int TXLSPageSetup::SetPrintTitleColumnsByIndex(int first, int last) {
    if (first == 0 && last == 0) {
        TitleColumn1 = TitleColumn2 = 0;
        return 1;
    }
    if (first < 1 || last < first || last > qm::xls::ColumnCount) return 0;
    TitleColumn1 = first, TitleColumn2 = last;
    return 1;
}

std::string TXLSPageSetup::GetPrintTitleRows() const {
    return TitleRow1 > 0 ? RowsToAbsRef(TitleRow1, TitleRow2) : std::string();
}

std::string TXLSPageSetup::GetPrintTitleColumns() const {
    return TitleColumn1 > 0 ? ColumnsToAbsRef(TitleColumn1, TitleColumn2) : std::string();
}

std::string TXLSPageSetup::Compose(const std::string (&parts)[3]) {
    static const char* const codes[3] = {"&L", "&C", "&R"};
    std::string s;
    for (int i = 0; i < 3; ++i)
        if (!parts[i].empty()) s.append(codes[i]).append(parts[i]);
    return s;
}

std::string TXLSPageSetup::Plain(const std::string& codes) {
    std::string s;
    for (size_t i = 0; i < codes.size(); ++i) {
        s += codes[i];
        if (codes[i] == '&' && i + 1 < codes.size() && codes[i + 1] == '&') ++i;
    }
    return s;
}

int TXLSPageSetup::SetPart(std::string (&parts)[3], Part part, const std::string& codes, bool limited) {
    if (part < Left || part > Right) return 0;
    std::string next[3] = {parts[0], parts[1], parts[2]};
    next[part] = codes;
    if (limited && qm::Utf16Length(Compose(next)) > MaxHeaderLength) return 0;
    parts[part] = codes;
    return 1;
}

namespace {

std::string Escaped(const std::string& text) {
    std::string s;
    for (char c : text) {
        if (c == '&') s += '&';
        s += c;
    }
    return s;
}

} // namespace

int TXLSPageSetup::SetHeader(Part part, const std::string& text) { return SetPart(FHeader, part, Escaped(text), true); }
int TXLSPageSetup::SetFooter(Part part, const std::string& text) { return SetPart(FFooter, part, Escaped(text), true); }
int TXLSPageSetup::SetHeaderCodes(Part part, const std::string& codes) { return SetPart(FHeader, part, codes, false); }
int TXLSPageSetup::SetFooterCodes(Part part, const std::string& codes) { return SetPart(FFooter, part, codes, false); }

// ---- page breaks ----

int TXLSPageBreaks::Add(int32_t index) {
    if (index < 1 || index > Limit) return 0;
    auto it = std::lower_bound(FItems.begin(), FItems.end(), index);
    if (it != FItems.end() && *it == index) return 1;
    if (FItems.size() >= MaxBreaks) return 0;
    FItems.insert(it, index);
    return 1;
}

int TXLSPageBreaks::Remove(int32_t index) {
    auto it = std::lower_bound(FItems.begin(), FItems.end(), index);
    if (it == FItems.end() || *it != index) return 0;
    FItems.erase(it);
    return 1;
}

void TXLSPageBreaks::Shift(int32_t first, int32_t shift) {
    std::vector<int32_t> next;
    for (int32_t b : FItems) {
        if (b < first) {
            next.push_back(b);
            continue;
        }
        if (shift < 0 && b < first - shift) continue; // its row or column was deleted
        const int64_t moved = static_cast<int64_t>(b) + shift;
        if (moved >= 1 && moved <= Limit) next.push_back(static_cast<int32_t>(moved));
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    FItems = std::move(next);
}
