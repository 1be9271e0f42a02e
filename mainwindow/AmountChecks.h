#pragma once
// The amount rules a form must pass before it is printed: the same text rules as the amount
// edits, and no more digits than the pre-printed figure boxes hold.
#include <QDate>
#include <QString>

namespace qm {

// The figure boxes of the bank forms: 亿 千 百 十 万 千 百 十 元 角 分.
inline constexpr int kAmountFigureBoxes = 11;

// Digits the amount puts into the figure boxes: cents included, leading zeros left out
// ("1,234.50" gives 6, "0.05" gives 1); 0 for an empty or invalid text.
int AmountFigureDigitCount(const QString& text);

// True when the form's amount may be printed: empty (filled in by hand), or valid and within the
// boxes. Otherwise the error box (ReadAmountText's reason, or the box count) and false.
bool CheckAmountBeforePrint(const QString& text, int boxes = kAmountFigureBoxes);
// CheckAmountBeforePrint at the print button: an amount of 0.00 is also asked about (No: false).
// The Yes holds for the form being printed (the preview's print button and the print road check
// the same form one after the other) until ForgetZeroAmountAnswer, which the print road calls
// after each press and before each further row of a batch job.
bool CheckAmountAtPrint(const QString& text);
void ForgetZeroAmountAnswer();

// True when the form's date is a date: an empty one would print no date and record none, and
// the joint query never finds a record without a date. Otherwise "日期无效或者格式错误" and false.
// A date far from today (more than a year either way) is asked about.
bool CheckDateBeforePrint(const QString& text);

// True for a date within a year of today, or one the clerk already confirmed in this run; otherwise
// the clerk is asked once whether the date is meant (No: false).
bool ConfirmFarDate(const QDate& date, const QDate& today = QDate::currentDate());
// Tests whose forms carry fixed dates (they drift from today as the years pass) switch the question
// off; it is on in the program. Also forgets the dates confirmed so far.
void SetFarDateQuestionForTesting(bool on);

} // namespace qm
