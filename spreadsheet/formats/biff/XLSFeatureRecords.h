// The BIFF8 records of a sheet's hyperlinks (HLINK, HLINKTOOLTIP), autofilter (FILTERMODE,
// AUTOFILTERINFO, AUTOFILTER), data validations (DVAL, DV) and conditional formats (CONDFMT, CF).
// Writers give (id, body) pairs in file order; readers take one record's body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TCondFormatter;
struct TCondFormat;
struct TCondFormatRule;
class TXLSColorManager;
struct TCondDxf;
class TDataValidator;
class TXLSAutofilter;
class TXLSCustomHyperlink;
class TXLSCustomHyperlinks;
class XLSSheetFeatures;
struct XLSArea;

using XLSRecordOut = std::vector<std::pair<uint16_t, std::vector<uint8_t>>>;

namespace qm::xls {

class BodyReader;
class TXLSCalculator;
class TXLSCompiledFormula;

// The areas a BIFF8 record can hold: clipped to the grid, those starting beyond it left out.
std::vector<XLSArea> Biff8Areas(const std::vector<XLSArea>& areas);
// A record's area list (a count, then first row, last row, first column, last column, 16 bits
// each; corners put in order); false when the count runs past the body.
bool ReadAreaList(BodyReader& r, std::vector<XLSArea>& areas);
// A formula of size token bytes at the reader (nullptr for size 0); false when it cannot be read.
bool ReadSizedFormula(TXLSCalculator& calc, BodyReader& r, size_t size, std::shared_ptr<TXLSCompiledFormula>& f);
// The token bytes of a formula (none for nullptr); false when it cannot be written.
bool EncodeSizedFormula(TXLSCalculator& calc, const TXLSCompiledFormula* f, int classMode, int sheet, int32_t column,
                        int32_t row, std::vector<uint8_t>& tokens);

// ---- data validations ----
// DVAL or DV. pieces is the number of bodies the record came in (a DV that
// continued is passed over). 1, or -1 when the body cannot be read.
// A DV record whose formula can't be decoded leaves its validation out: kValidationLeftOut.
inline constexpr int kValidationLeftOut = 2;
int ParseValidationRecord(TDataValidator& dv, uint16_t id, const uint8_t* data, size_t size, size_t pieces = 1);
// DVAL and the DVs; the bytes written (with headers).
size_t WriteValidationRecords(TDataValidator& dv, XLSRecordOut& out);

// ---- conditional formats ----
// The length of the format blocks the options announce (the number format from its own size),
// or -1 when the blocks do not fit in the bytes given.
long CFBlockLength(uint32_t options, uint16_t options2, const uint8_t* blocks, size_t avail);
// The rule's format a CF record's options, their second word and the blocks after them say
// (nothing when the blocks do not fit).
TCondDxf ReadCondDxf(uint32_t options, uint16_t options2, const uint8_t* blocks, size_t size);
// Appends the options, their second word and the blocks of a rule's format; colours become the
// palette's nearest.
void WriteCondDxf(const TCondDxf& format, const TXLSColorManager& colors, std::vector<uint8_t>& out);
// The part of a rule's format an .xls save writes: font, borders and fill, the blocks every
// reader of the CF record steps over (a number format, alignment or protection block makes
// other readers misread the rule or refuse the file).
TCondDxf XlsCondDxf(const TCondDxf& format);
// CONDFMT starts a format, CF adds a rule to it. 1, or -1.
int ParseCondFormatRecord(TCondFormatter& cf, uint16_t id, const uint8_t* data, size_t size, size_t pieces = 1);
size_t WriteCondFormatRecords(TCondFormatter& cf, XLSRecordOut& out);
// The rules of a format an .xls file holds, at most three: comparisons and formulas, and the
// kinds that carry the formula they stand for (text, blanks, errors, dates) as that formula.
// Colour scales, data bars, icon sets and the ranking kinds have no .xls form.
std::vector<const TCondFormatRule*> XlsCondRules(const TCondFormat& f);
// The kinds of rule of a sheet an .xls save leaves out, named for the user; empty when none.
std::string XlsUnwrittenCondRules(const TCondFormatter& cf);

// ---- autofilter ----
// FILTERMODE, AUTOFILTERINFO and the AUTOFILTERs of the active items (BIFF8, or BIFF5 when
// biff5); nothing when the filter lies beyond the BIFF8 grid. The bytes written.
size_t WriteAutofilterRecords(const TXLSAutofilter& af, XLSRecordOut& out, bool biff5 = false);
// One AUTOFILTER body: 1, or -1 when it cannot be read.
int ParseAutofilterRecord(TXLSAutofilter& af, const uint8_t* data, size_t size, uint16_t biffVersion = 0x0600);

// ---- hyperlinks ----
// The HLINK body; empty when the area lies beyond the BIFF8 grid.
std::vector<uint8_t> BuildHLinkBody(const TXLSCustomHyperlink& link);
// The HLINKTOOLTIP body; empty without a tip or when the link itself is not written.
std::vector<uint8_t> BuildTooltipBody(const TXLSCustomHyperlink& link);
// Every link's HLINK and HLINKTOOLTIP, in order.
void WriteHyperlinkRecords(const TXLSCustomHyperlinks& links, XLSRecordOut& out);
// The 1-based index of the new link, or -1 when the body cannot be read.
int LoadHLinkRecord(TXLSCustomHyperlinks& links, const uint8_t* data, size_t size);
// 1 (a tip whose area differs from the last link's is ignored), -1 for a short body.
int LoadTooltipRecord(TXLSCustomHyperlinks& links, const uint8_t* data, size_t size);

// ---- the sheet ----
// The autofilter's records, among the sheet's settings.
void WriteFeatureSettingsRecords(XLSSheetFeatures& f, XLSRecordOut& out);
// The conditional formats, hyperlinks and validations, near the end of the sheet.
void WriteFeatureTailRecords(XLSSheetFeatures& f, XLSRecordOut& out);

} // namespace qm::xls
