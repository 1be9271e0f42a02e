#pragma once
// Small pieces the main window's pages share: the rules of the amount, date and item-number inputs,
// a label that reports clicks and hovering, and the "Tag" integer that controls carry.
#include "platform/DateText.h"

#include <QDate>
#include <QLabel>
#include <QString>

class QObject;

namespace qm {

// Empty, or digits with an optional decimal point once the thousands separators "," and the
// surrounding blanks are removed; no sign, no exponent.
bool IsValidAmountText(const QString& text);
// An integer from 1 to Count (the item count of a list).
bool IsItemNumberText(const QString& text, int count);
// The integer a control carries for the page logic (page loaded marks, list reload marks, the
// kind of a party combo). 0 when never set.
int Tag(const QObject* object);
void SetTag(QObject* object, int tag);

// A label that reports clicks and mouse hovering (the stub labels and the party switches).
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void clicked();
    void mouseEntered();
    void mouseLeft();
    void mouseMoved();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

} // namespace qm
