#pragma once
// Dates as a clerk types them: the rule of the main window's date inputs, and a date input that
// follows it.
#include <QDate>
#include <QLineEdit>
#include <QString>

namespace qm {

// A date in the program's short date format: year, month and day separated by "-" (leading zeros
// optional, a two-digit year lies in 1950..2049), eight digits yyyymmdd, or month and day of the
// current year. Blanks around the text are ignored. Invalid when the day does not exist.
QDate ParseDateText(const QString& text, const QDate& today = QDate::currentDate());

// A "yyyy-MM-dd" date input typed like the main window's date inputs: the text is free while typed
// (20261215, 2026-12-15, 12-15) and read when the input is left or Enter is pressed; a click selects
// the section under it, so digits typed there replace it; BackSpace stops at a separator; Up and
// Down step the section at the cursor.
class TypedDateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TypedDateEdit(QWidget* parent = nullptr);
    QDate date() const { return date_; }
    void setDate(const QDate& date);
    // Reads the typed text into the date. False (with "日期无效或者格式错误", the focus kept) when
    // the text is no date.
    bool Commit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SelectSectionAt(int position);
    QDate date_;
    bool committing_ = false;
};

} // namespace qm
