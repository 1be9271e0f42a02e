// Conditional formats of a sheet (rules with their cell areas), kept so that files keep them. A
// rule's format says only what it changes: every empty field leaves the cell's own format.
#pragma once

#include "spreadsheet/model/XLSColors.h"
#include "spreadsheet/model/XLSFonts.h"
#include "spreadsheet/model/XLSValidation.h"

#include <optional>
#include <string>
#include <vector>

struct TCondFont {
    std::optional<bool> Bold, Italic, Strike;
    std::optional<XLSUnderline> Underline;
    std::optional<uint8_t> Escapement; // 0 none, 1 superscript, 2 subscript
    std::optional<uint32_t> Height;    // twips
    std::optional<TXLSStyleColor> Color;
    bool Any() const { return Bold || Italic || Strike || Underline || Escapement || Height || Color; }
    bool operator==(const TCondFont&) const = default;
};

struct TCondAlignment {
    std::optional<uint8_t> Horizontal, Vertical; // the cell format's codes
    std::optional<uint8_t> Rotation, Indent, ReadingOrder;
    std::optional<bool> Wrap, Shrink;
    bool Any() const { return Horizontal || Vertical || Rotation || Indent || ReadingOrder || Wrap || Shrink; }
    bool operator==(const TCondAlignment&) const = default;
};

struct TCondBorderLine {
    std::optional<uint8_t> Style; // line style code
    TXLSStyleColor Color{TXLSStyleColor::ctIndexed, 64};
    bool operator==(const TCondBorderLine&) const = default;
};

struct TCondBorder {
    enum { Left, Right, Top, Bottom, Diagonal };
    TCondBorderLine Lines[5];
    // The diagonal line is drawn where one of these is true.
    std::optional<bool> DiagonalUp, DiagonalDown;
    bool Any() const {
        for (const TCondBorderLine& l : Lines)
            if (l.Style) return true;
        return DiagonalUp || DiagonalDown;
    }
    bool operator==(const TCondBorder&) const = default;
};

struct TCondFill {
    std::optional<uint8_t> Pattern; // 0 none, 1 solid, then the hatchings
    std::optional<TXLSStyleColor> Foreground, Background;
    bool Any() const { return Pattern || Foreground || Background; }
    bool operator==(const TCondFill&) const = default;
};

struct TCondProtection {
    std::optional<bool> Locked, Hidden;
    bool Any() const { return Locked || Hidden; }
    bool operator==(const TCondProtection&) const = default;
};

// The differential format of a rule.
struct TCondDxf {
    TCondFont Font;
    // A built-in number format by its id, or the user's own by its text; neither leaves it.
    std::optional<uint16_t> NumFormatId;
    std::string NumFormatText;
    TCondAlignment Alignment;
    TCondBorder Border;
    TCondFill Fill;
    TCondProtection Protection;
    bool HasNumFormat() const { return NumFormatId || !NumFormatText.empty(); }
    bool Any() const {
        return Font.Any() || HasNumFormat() || Alignment.Any() || Border.Any() || Fill.Any() || Protection.Any();
    }
    bool operator==(const TCondDxf&) const = default;
};

// The kinds of rule (cfNone: a kind no file format names).
enum TCondType : uint8_t {
    cfNone,
    cfCellIs,
    cfExpression,
    cfContainsText,
    cfNotContainsText,
    cfBeginsWith,
    cfEndsWith,
    cfTimePeriod,
    cfAboveAverage,
    cfDuplicateValues,
    cfUniqueValues,
    cfTop10,
    cfContainsBlanks,
    cfNotContainsBlanks,
    cfContainsErrors,
    cfNotContainsErrors,
    cfColorScale,
    cfDataBar,
    cfIconSet,
    cfLastType = cfIconSet
};

// How a cell value rule compares its cells with its values; the other kinds compare nothing.
enum TCondOperator : uint8_t {
    coNone,
    coBetween,
    coNotBetween,
    coEqual,
    coNotEqual,
    coGreaterThan,
    coLessThan,
    coGreaterOrEqual,
    coLessOrEqual,
    coLastOperator = coLessOrEqual
};

// A threshold of a colour scale, data bar or icon set.
struct TCondThreshold {
    // AutoMin, AutoMax: the newer data bars' ends, from the values with zero included.
    enum Kind : uint8_t { Number, Percent, Max, Min, Formula, Percentile, AutoMin, AutoMax };
    Kind Type = Min;
    std::string Value; // a number or a formula, as written
    bool Gte = true;   // an icon starts at the value itself, not above it
    bool operator==(const TCondThreshold&) const = default;
};

// One icon of an icon set whose icons were chosen one by one: the set it comes from and its
// place there ("NoIcons": none drawn).
struct TCondIcon {
    std::string IconSet;
    uint32_t Id = 0;
    bool operator==(const TCondIcon&) const = default;
};

// How the newer data bars look: negative values, the axis, the border and the direction.
struct TCondBarLook {
    enum Direction : uint8_t { Context, LeftToRight, RightToLeft };
    enum Axis : uint8_t { AxisAutomatic, AxisMiddle, AxisNone };
    bool Gradient = true, Border = false;
    Direction Dir = Context;
    Axis AxisPosition = AxisAutomatic;
    bool NegativeSameAsPositive = false, NegativeBorderSameAsPositive = true;
    std::optional<TXLSStyleColor> BorderColor, NegativeFillColor, NegativeBorderColor, AxisColor;
    bool operator==(const TCondBarLook&) const = default;
};

// What a colour scale, data bar or icon set draws instead of a format.
struct TCondScale {
    std::vector<TCondThreshold> Thresholds;
    std::vector<TXLSStyleColor> Colors; // a colour scale's, one a threshold; a data bar's one
    std::string IconSet = "3TrafficLights1";
    bool ShowValue = true, Reverse = false, IconPercent = true;
    std::optional<uint32_t> MinLength, MaxLength; // a data bar's, in percent of the cell
    std::optional<TCondBarLook> BarLook;          // a data bar drawn the newer way
    std::vector<TCondIcon> Icons;                 // an icon set's own choice, one a threshold
    bool operator==(const TCondScale&) const = default;
};

struct TCondFormatRule {
    TCondType Type = cfCellIs;
    TCondOperator Operator = coNone; // of a cell value rule
    TCondDxf Format;
    std::shared_ptr<qm::xls::TXLSCompiledFormula> Formula1, Formula2;
    // A formula the engine can't read (a function it doesn't know), kept as the file's text in
    // place of its compiled form: a format that stores formulas as text writes it back unchanged.
    std::string FormulaText1, FormulaText2;
    bool HasTextOnlyFormula() const {
        return (!Formula1 && !FormulaText1.empty()) || (!Formula2 && !FormulaText2.empty());
    }
    int Priority = 0; // lower first across the sheet; 0: after the others, in their order
    bool StopIfTrue = false;
    std::u16string Text;    // the text of the text kinds
    uint8_t TimePeriod = 0; // today, yesterday, tomorrow, last 7 days, this/last/next month, this/last/next week
    // Top or bottom N (or N percent); above or below the average, by a number of deviations.
    uint32_t Rank = 10;
    bool Percent = false, Bottom = false;
    bool AboveAverage = true, EqualAverage = false;
    int StdDev = 0;
    TCondScale Scale; // colour scales, data bars and icon sets
};

struct TCondFormat {
    std::vector<XLSArea> Areas;
    std::vector<TCondFormatRule> Rules;
    uint16_t Flags = 0; // bit 0: recalculate always
};

class TCondFormatter : public XLSAreaItems<TCondFormatter, TCondFormat> {
public:
    static constexpr qm::xls::XLSReadKind kReadKind = qm::xls::XLSReadKind::CondFormat;
    // What a format keeps besides its areas: the rules a reader gave it before adding it, with their
    // texts (their formulas are charged as they are compiled).
    static size_t KeptBytes(const TCondFormat& f) {
        size_t bytes = 0;
        for (const TCondFormatRule& r : f.Rules)
            bytes += sizeof r + r.Text.size() * sizeof(char16_t) + r.FormulaText1.size() + r.FormulaText2.size();
        return bytes;
    }
    explicit TCondFormatter(IXLSWorksheet& sheet) : FSheet(sheet) {}
    ~TCondFormatter();
    IXLSWorksheet& Sheet() const { return FSheet; }
    // The format a reader adds the rules that follow to; nullptr when none (cleared when that
    // format goes).
    TCondFormat* GetOpenFormat() const { return FCurrent; }
    void SetOpenFormat(TCondFormat* f) { FCurrent = f; }

private:
    friend class XLSAreaItems<TCondFormatter, TCondFormat>;
    void Forget(const TCondFormat* f) {
        if (FCurrent == f) FCurrent = nullptr;
    }
    IXLSWorksheet& FSheet;
    TCondFormat* FCurrent = nullptr;
};
