// Dates typed as a clerk types them, into the date edit that follows the main window's rule.
#include "platform/DateText.h"
#include "tests/common/QText.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using qmtest::Q;

// Today is fixed at 1 June 2026. A two-digit year 26 reads as 2026, and a bare month-day takes
// today's year. Surrounding blanks are dropped, while month 13 or seven digits give an invalid
// date.
TEST(DateText, ParsesTheMainWindowsForms) {
    const QDate today(2026, 6, 1);
    EXPECT_EQ(qm::ParseDateText(Q("20261215"), today), QDate(2026, 12, 15));
    EXPECT_EQ(qm::ParseDateText(Q("2026-12-15"), today), QDate(2026, 12, 15));
    EXPECT_EQ(qm::ParseDateText(Q("26-1-5"), today), QDate(2026, 1, 5));
    EXPECT_EQ(qm::ParseDateText(Q(" 12-15 "), today), QDate(2026, 12, 15));
    EXPECT_FALSE(qm::ParseDateText(Q("20261345"), today).isValid());
    EXPECT_FALSE(qm::ParseDateText(Q("2026121"), today).isValid());
}

// The edit is a QLineEdit, so the typed text stays as typed, replacing the selected old text,
// until Commit reads it into the date.
TEST(DateText, TypedTextIsReadOnCommit) {
    qm::TypedDateEdit e;
    e.setDate(QDate(2026, 1, 1));
    e.show();
    QTest::keyClick(&e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&e, Q("20261215"));
    QLineEdit* line = &e;
    EXPECT_EQ(line->text(), Q("20261215"));
    EXPECT_TRUE(e.Commit());
    EXPECT_EQ(e.date(), QDate(2026, 12, 15));
}
