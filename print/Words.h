#pragma once
// Amounts and dates in Chinese capital words (大写), as bank forms write them.
// Pure text functions without state.
#include <QString>

// Result of an amount conversion. Words is empty for a zero amount; an amount that the unit
// table cannot say (more than 15 digits of cents, or not a finite number) is refused: Words is
// empty and Error says why, so a caller never prints wrong words.
struct AmountWords {
    QString Words;
    QString Error;
    bool Refused() const { return !Error.isEmpty(); }
};

// Largest amount the unit table can say (15 digits of cents).
inline constexpr double kMaxWordsAmount = 9999999999999.99;

// Every occurrence of Old replaced by New, scanning from the left; replaced text is not scanned again.
QString StrReplaceAll(const QString& Text, const QString& Old, const QString& New);

// Capital amount words ("壹仟贰佰叁拾肆元伍角陆分"); empty for 0; "负" in front of a negative amount.
[[nodiscard]] AmountWords AmountToChineseWords(double Amount);
// Words with 零 inserted after the unit groups (the second amount-words style).
QString AmountWordsWithZero(const QString& Words);
// "," removed, the text read as a number (0 when unreadable), converted, then with zeros when WithZero.
[[nodiscard]] AmountWords AmountTextToWords(const QString& AmountText, bool WithZero);
// Dollar/cent words: the 角 digit becomes the tens of cents ("伍拾美分").
QString DollarCentWords(const QString& Words);

// "yyyy-mm-dd" as capital words: "贰零贰肆年零壹月零伍日" with units, "贰零贰肆-零壹-零伍" without.
// Empty for an empty text and for a date whose year is not digits or whose month or day has no
// table entry (month outside 1..12, day outside 1..31).
QString DateToChineseWords(const QString& DateText, bool ZeroStyle, bool WithUnits);
// "2024-01-05" -> "2024年01月05日" (fields as they stand); empty for an empty text.
QString DateToChineseDigits(const QString& DateText);
