// Per-sheet and per-workbook settings: protection, outline summary placement, page setup and
// manual page breaks. Plain values; the BIFF8 and .xlsx writers read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The 16-bit password verifier of the file formats. The password is hashed as the code-page-936
// (GBK) bytes a Chinese system writes, so Chinese passwords do not share one verifier. The
// verifier only tells a program which password was set; it protects nothing.
uint16_t XLSPasswordHash(const std::string& utf8Password);

// A password hash in the current form (an algorithm such as "SHA-512", the base-64 hash and salt,
// the spin count), kept as the file wrote it: only the password can make the 16-bit verifier, so a
// save that holds only that one names the loss.
struct XLSProtectionHash {
    std::string Algorithm, Hash, Salt;
    uint32_t SpinCount = 0;
    bool Empty() const { return Hash.empty(); }
    bool operator==(const XLSProtectionHash&) const = default;
};

// A range a protected sheet lets users edit, with its own password; the ranges as the file named
// them ("A1:B2 D4").
struct XLSProtectedRange {
    std::string Name, Ranges, SecurityDescriptor;
    uint16_t Password = 0;
    XLSProtectionHash Hash;
    bool operator==(const XLSProtectedRange&) const = default;
};

class TXLSProtect {
public:
    bool GetProtected() const { return FProtected; }
    bool GetHasPassword() const { return FHash != 0; }
    uint16_t GetPasswordHash() const { return FHash; }
    uint16_t GetOptions() const { return FOptions; }
    // Protects with the password ("" = none); an object already protected keeps its password.
    void Protect(const std::string& password);
    // 1 when unprotected; 0 when check is set and the password does not match (stays protected).
    int Unprotect(const std::string& password, bool check);
    void SetProtected(bool v) { FProtected = v; }
    void SetPasswordHash(uint16_t hash) { FHash = hash; }
    void SetOptions(uint16_t options) { FOptions = options; }
    // Whether the password the file gave can be checked or written only in its current form.
    bool HasStrongHashOnly() const { return FHash == 0 && !StrongHash.Empty(); }

    // What a protected object locks: a sheet its drawn objects and scenarios, a workbook its
    // structure and its windows. Protect() locks all of them; a reader sets what the file said.
    bool Objects = true, Scenarios = true, Structure = true, Windows = true;
    XLSProtectionHash StrongHash;
    std::vector<XLSProtectedRange> Ranges;

private:
    bool FProtected = false;
    uint16_t FHash = 0;
    uint16_t FOptions = 0x4400;
};

// Whether the password matches a hash in the current form (false for an algorithm not known).
bool XLSStrongHashMatches(const XLSProtectionHash& hash, const std::string& utf8Password);

class TXLSOutline {
public:
    bool GetSummaryRowBelow() const { return FSummaryRowBelow; }
    bool GetSummaryColumnRight() const { return FSummaryColumnRight; }
    void SetSummaryRow(bool below) { FSummaryRowBelow = below; }
    void SetSummaryColumn(bool right) { FSummaryColumnRight = right; }

private:
    bool FSummaryRowBelow = true, FSummaryColumnRight = true;
};

// Orientation codes.
enum : int { xlsPortrait = 1, xlsLandscape = 2 };
// Page order codes.
enum : int { xlsDownThenOver = 1, xlsOverThenDown = 2 };

class TXLSPageSetup {
public:
    // Longest header or footer text a BIFF8 record holds.
    static constexpr size_t MaxHeaderLength = 255;

    int GetOrientation() const { return FOrientation; }
    // 1 or 2; other values are refused (0).
    int SetOrientation(int v);
    int GetOrder() const { return FOrder; }
    int SetOrder(int v);
    // 256 ("not set") when no paper was chosen.
    int GetPaperSize() const { return FPaper == 0 ? 256 : FPaper; }
    int GetPaperCode() const { return FPaper; }
    // 1..255 (known paper codes fit in a byte), or 256 to unset; others refused (0).
    int SetPaperSize(int code);
    // Any paper code a printer gives, 1..kMaxPaperCode (above 255 a printer's own sizes), or 0 to
    // unset; others refused (0).
    static constexpr long long kMaxPaperCode = 65535;
    int SetPaperCode(long long code);
    // 100 unless set; 0 when zoom is off (fit to pages instead).
    int GetZoom() const { return FZoomOn ? FZoom : 0; }
    bool GetZoomOn() const { return FZoomOn; }
    // 10..400; other values refused (0).
    int SetZoom(int percent);
    // SetZoom(false): fit to pages; SetZoom(true): scale at the stored percentage.
    void SetZoom(bool on) { FZoomOn = on; }
    // 0 = not limited; 0..kMaxFitPages; others refused. (An .xls holds up to 32767.)
    static constexpr long long kMaxFitPages = 2147483647;
    int GetFitToPagesTall() const { return FFitTall; }
    int GetFitToPagesWide() const { return FFitWide; }
    int SetFitToPagesTall(int pages);
    int SetFitToPagesWide(int pages);
    bool IsFitToPages() const { return !FZoomOn; }

    // Margins in inches (negative values refused).
    double LeftMargin = 0.75, RightMargin = 0.75, TopMargin = 1.0, BottomMargin = 1.0;
    double HeaderMargin = 0.5, FooterMargin = 0.5;
    int SetMargin(double& which, double inches);
    bool PrintGridLines = false, PrintHeadings = false, CenterHorizontally = false, CenterVertically = false;
    bool Draft = false, BlackAndWhite = false, PrintNotes = false;
    int Copies = 1;
    int FirstPageNumber = 1;

    // Print area, 0-based corners; "A1:C10" text. Empty text: none.
    int SetPrintArea(const std::string& a1);
    int SetPrintAreaByIndex(int row1, int column1, int row2, int column2);
    void ClearPrintArea() { FHasArea = false; }
    bool HasPrintArea() const { return FHasArea; }
    std::string GetPrintArea() const;
    int32_t AreaRow1 = 0, AreaColumn1 = 0, AreaRow2 = 0, AreaColumn2 = 0;

    // Print titles: rows ("$1:$3") and columns ("$A:$B"); 1-based, 0 = none.
    int SetPrintTitleRows(const std::string& rows);
    int SetPrintTitleColumns(const std::string& columns);
    int SetPrintTitleRowsByIndex(int first, int last);
    int SetPrintTitleColumnsByIndex(int first, int last);
    std::string GetPrintTitleRows() const;
    std::string GetPrintTitleColumns() const;
    int32_t TitleRow1 = 0, TitleRow2 = 0, TitleColumn1 = 0, TitleColumn2 = 0;

    // Header and footer parts as the user typed them; an "&" is kept as a literal ampersand.
    // A part is refused (0) when the composed text would pass 255 characters.
    enum Part { Left = 0, Center = 1, Right = 2 };
    int SetHeader(Part part, const std::string& text);
    int SetFooter(Part part, const std::string& text);
    // A part as a file holds it: codes ("&P", "&\"Arial\"", "&12") kept, a literal "&" as "&&".
    // Kept at any length: a format whose records hold less cuts it on saving and says so.
    int SetHeaderCodes(Part part, const std::string& codes);
    int SetFooterCodes(Part part, const std::string& codes);
    // The part for showing: "&&" read as "&", other codes as they are.
    std::string GetHeader(Part part) const { return Plain(FHeader[part]); }
    std::string GetFooter(Part part) const { return Plain(FFooter[part]); }
    // The record text: "&L", "&C", "&R" before each non-empty part, user "&" doubled.
    std::string HeaderText() const { return Compose(FHeader); }
    std::string FooterText() const { return Compose(FFooter); }

    // Headers and footers of even pages and of the first page, as record text ("&L...&C...");
    // they print only with their flag on.
    bool DifferentOddEven = false, DifferentFirst = false;
    std::string EvenHeader, EvenFooter, FirstHeader, FirstFooter;
    // Headers and footers scale with the page and align with its margins.
    bool ScaleWithDoc = true, AlignWithMargins = true;
    bool HasEvenOrFirst() const {
        return DifferentOddEven || DifferentFirst || !EvenHeader.empty() || !EvenFooter.empty() ||
               !FirstHeader.empty() || !FirstFooter.empty();
    }

private:
    static std::string Compose(const std::string (&parts)[3]);
    static std::string Plain(const std::string& codes);
    int SetPart(std::string (&parts)[3], Part part, const std::string& codes, bool limited);

    int FOrientation = xlsPortrait;
    int FOrder = xlsDownThenOver;
    int FPaper = 0;
    int FZoom = 100;
    bool FZoomOn = true;
    int FFitTall = 0, FFitWide = 0;
    bool FHasArea = false;
    std::string FHeader[3], FFooter[3]; // as record text (codes kept, literal "&" doubled)
};

// Manual page breaks: 0-based first row / column of a new page, sorted, unique.
class TXLSPageBreaks {
public:
    // A BIFF8 break record holds at most this many breaks.
    static constexpr size_t MaxBreaks = 1026;
    // 1 added (or already there); 0 for row/column 0, beyond the grid, or a full list.
    int Add(int32_t index);
    int Remove(int32_t index);
    void Clear() { FItems.clear(); }
    const std::vector<int32_t>& Items() const { return FItems; }
    // Breaks at or after first move by shift; breaks inside a deleted block go.
    void Shift(int32_t first, int32_t shift);
    int32_t Limit = 0; // last valid index (set by the sheet)

private:
    std::vector<int32_t> FItems;
};
