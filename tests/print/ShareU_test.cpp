/*
 * Exercises the text, amount, date, lookup, folder, resource and check-box helpers of
 * print/ShareU.h, mostly by running tables of inputs and expected outputs through a loop. The date
 * and lookup tests change the program-wide EnDateStyle and KhdwList and put the saved values back
 * at the end. The folder test points the program folder at a temporary directory and then clears
 * that setting again.
 */
#include "print/ShareU.h"

#include "platform/Folders.h"
#include "tests/common/QText.h"
#include "tests/common/TempDir.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDate>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
using qmtest::Q;
}

// The trailing run of digits is treated as a number and written back at no less than its old
// width. For example, "A0099" plus 1 keeps four digits as "A0100", "999" grows to "1000", and
// "0000" minus 1 pads the text "-1" to "00-1". Text without trailing digits comes back unchanged
// with success; an overflow reports failure and returns the input untouched.
TEST(ShareU, IncTrailingNumber) {
    struct Case {
        const char* text;
        int step;
        const char* result;
        bool ok;
    } cases[] = {
        {"00012345", 1, "00012346", true},
        {"A0099", 1, "A0100", true},
        {"12-12", 1, "12-13", true},
        {"999", 1, "1000", true},
        {"ABC", 1, "ABC", true},
        {"", 1, "", true},
        {"0000", -1, "00-1", true},
        {"支票0010", -1, "支票0009", true},
        {"No.9223372036854775807", 0, "No.9223372036854775807", true},
        {"No.9223372036854775807", 1, "No.9223372036854775807", false}, // sum overflows
        {"X99999999999999999999", 1, "X99999999999999999999", false},   // beyond 64 bits
    };
    for (const Case& c : cases) {
        // ok starts as the opposite of the expected flag, so the check below passes only if the
        // function writes it.
        bool ok = !c.ok;
        EXPECT_EQ(IncTrailingNumber(QString::fromUtf8(c.text), c.step, &ok), QString::fromUtf8(c.result)) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(ShareU, PinyinInitials) {
    // A NUL QChar is the expected mark for a character above U+00FF that has no initial, while
    // characters up to U+00FF are dropped without a mark; the emoji yields one NUL although it
    // takes two UTF-16 units.
    const QChar z(0);
    struct Case {
        const char* text;
        QString initials;
    } cases[] = {
        {"中国银行", "ZGYH"}, // 行 sorts under X (D0D0) but reads háng here
        {"长沙", "CS"},
        {"重庆", "CQ"},
        {"西藏", "XZ"},
        {"厦门", "XM"},
        {"工商", "GS"},
        {"A1 b", ""},                                              // up to U+00FF: nothing
        {"ABC公司2号楼", "GSHL"},                                  // Latin and digits in between
        {"中，国", QStringLiteral("Z") + z + QStringLiteral("G")}, // full-width comma
        {"啊座", "AZ"},                                            // first and last first-level characters
        {"亍深圳谯翀", "CSZQC"},                                   // second level and GBK by their reading
        {"衢州江山蜂业合作社", "QZJSFYHZS"},                       // second level in place names
        {"南浔鄞州婺源嵊州", "NXYZWYSZ"},
        {"亳州漯河鑫昊", "BZLHXH"},
        {"学校迅达", "XXXD"},   // the last first-level X characters (D1A1..D1B8)
        {"€😀", QString(z) + z}, // single-byte and four-byte codes
    };
    for (const Case& c : cases) EXPECT_EQ(PinyinInitials(QString::fromUtf8(c.text)), c.initials) << c.text;
}

// The key matches the initials case-insensitively as a contiguous run, and a character with
// several readings may match any of them: "YX" matches through 行, "zs" through 长, "zq" through 重.
// An empty key matches, a key longer than the text does not, and the NUL left by a full-width
// comma breaks the run "zg".
TEST(ShareU, PinyinInitialsMatchAnyReading) {
    struct Case {
        const char* text;
        const char* key;
        bool match;
    } cases[] = {
        {"中国银行", "yh", true},
        {"中国银行", "YX", true},
        {"中国银行", "zgyh", true},
        {"中国银行", "gy", true},
        {"中国银行", "yz", false},
        {"长沙银行", "zs", true},
        {"重庆", "zq", true},
        {"中，国", "zg", false},
        {"中国银行", "", true},
        {"中国", "zgy", false},
        {"衢州江山蜂业合作社", "qz", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PinyinInitialsContain(QString::fromUtf8(c.text), QString::fromUtf8(c.key)), c.match)
            << c.text << " " << c.key;
}

// The count and the item lookup treat quotes differently: the count splits "\"b,c\"" into two at
// the inner comma, while GetCommaItem returns b,c as one item. Blank-only text counts as zero
// items, a trailing comma adds an empty item, and the ideographic space U+3000 is not treated as
// blank.
TEST(ShareU, CommaItems) {
    struct Count {
        const char* text;
        int count;
    } counts[] = {{"", 0}, {" \t", 0}, {"abc", 1}, {"a,b,", 3}, {"\"b,c\"", 2}, {"\u3000", 1}};
    for (const Count& c : counts) EXPECT_EQ(CommaItemCount(QString::fromUtf8(c.text)), c.count) << c.text;

    const QString line = QStringLiteral("a,\"b,c\",d");
    EXPECT_EQ(GetCommaItem(line, 0), "a");
    EXPECT_EQ(GetCommaItem(line, 1), "b,c");
    // An index past the last item, or below zero, yields empty text rather than failing.
    EXPECT_EQ(GetCommaItem(line, 3), "");
    EXPECT_EQ(GetCommaItem(line, -1), "");
}

// The index is zero-based and the text is split as GBK, so a delimiter byte that is the trail byte
// of a two-byte character does not split it. Quote characters are kept as plain text, which is why
// field 1 of "\"a|b\"|c" is b followed by a quote.
TEST(ShareU, DelimitedFieldsQuotesAndCommas) {
    struct Case {
        const char* text;
        int index;
        const char* field;
    } cases[] = {
        {"a|b|c", 2, "c"},       {"a|b|c", 3, ""}, {"a||c", 1, ""}, {"", 0, ""},
        {"亅|乗", 1, "乗"},      // GBK trail byte "|" inside 亅 is no delimiter
        {"\"a|b\"|c", 1, "b\""}, // quotes not honoured
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDelimitedField(QString::fromUtf8(c.text), c.index, '|'), QString::fromUtf8(c.field)) << c.text;

    // QuoteField wraps the text in the given quote character, double quote by default, and doubles
    // each one inside.
    EXPECT_EQ(QuoteField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(QuoteField("it's", '\''), "'it''s'");
    EXPECT_EQ(StripCommas("1,234,5"), "12345");
}

// Results carry two decimals and comma thousands separators, and text that does not parse as a
// finite number, including "inf" and "1.2.3", gives 0.00. "1.005" must round to 1.01 although the
// nearest double lies just below it. "999.995" carries into a new group as 1,000.00, and "-0.001"
// gives 0.00 without a minus sign.
TEST(ShareU, FormatAmountText) {
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"1,234.5", "1,234.50"},
        {"0", "0.00"},
        {"abc", "0.00"},
        {"", "0.00"},
        {"1234567.891", "1,234,567.89"},
        {"-1234.5", "-1,234.50"},
        {" 12 ", "12.00"},
        {"1.005", "1.01"},
        {"999.995", "1,000.00"},
        {".5", "0.50"},
        {"1e3", "1,000.00"},
        {"-0.001", "0.00"},
        {"1.2.3", "0.00"},
        {"inf", "0.00"},
        {"100", "100.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatAmountText(c.text), c.result) << c.text;
}

// EnDateStyle 0 pads month and day to two digits, and 1 writes them unpadded; the old style is
// restored for later tests.
TEST(ShareU, DateFormatFollowsTheSetting) {
    const int saved = EnDateStyle;
    EnDateStyle = 0;
    EXPECT_EQ(GetDateFormatSetting(), "yyyy-mm-dd");
    EXPECT_EQ(FormatShortDate(QDate(2010, 8, 3)), "2010-08-03");
    EnDateStyle = 1;
    EXPECT_EQ(GetDateFormatSetting(), "yyyy-m-d");
    EXPECT_EQ(FormatShortDate(QDate(2010, 8, 3)), "2010-8-3");
    EnDateStyle = saved;
}

// FindKhdwIndex compares the comma item at the given column, with its quotes removed, against the
// text exactly and returns the first matching entry. So the duplicate 乙公司 is found at 1, not 2,
// and the partial "11" finds nothing (-1).
TEST(ShareU, FindKhdwIndex) {
    const QStringList saved = KhdwList;
    KhdwList = {"\"甲公司\",\"JGS\",\"111\"", "乙公司,YGS,222", "乙公司,YGS,333"};
    EXPECT_EQ(FindKhdwIndex("乙公司", 0), 1);
    EXPECT_EQ(FindKhdwIndex("111", 2), 0);
    EXPECT_EQ(FindKhdwIndex("11", 2), -1);
    EXPECT_EQ(FindKhdwIndex("", 5), 0); // a missing item is the empty text
    KhdwList = saved;
}

TEST(ShareU, FoldersAndShortcut) {
    qmtest::TempDir dir;
    qm::SetProgramDirForTesting(Q(dir.path()));
    // AppDir reports the folder set for testing with a slash appended.
    EXPECT_EQ(AppDir(), Q(dir.path()) + "/");
    qm::SetProgramDirForTesting(QString());

    // AddTrailingBackslash appends '/' only when it is missing and leaves empty text empty.
    EXPECT_EQ(AddTrailingBackslash(""), "");
    EXPECT_EQ(AddTrailingBackslash("/a"), "/a/");
    EXPECT_EQ(AddTrailingBackslash("/a/"), "/a/");
    EXPECT_TRUE(GetTempDir().endsWith('/'));
    EXPECT_TRUE(GetDesktopDir().endsWith('/'));

    // A .lnk target name yields a .desktop file. Because a file of that name already exists, the
    // new one takes the "(1)" suffix, and its path comes back through the last argument. Creation
    // fails when the destination folder does not exist.
    dir.write("Qilmora.desktop", "x");
    QString written;
    ASSERT_TRUE(CreateDesktopShortcut(Q(dir.path() / "qilmora"), Q(dir.path() / "Qilmora.lnk"), "d", &written));
    EXPECT_EQ(written, Q(dir.path() / "Qilmora(1).desktop"));
    EXPECT_FALSE(CreateDesktopShortcut("/bin/true", Q(dir.path() / "none" / "x.lnk"), "d"));
}

TEST(ShareU, SaveResourceToStream) {
    // Any resource compiled into the program (Qt's widgets carry some) will do.
    QString name;
    // Takes the first non-empty compiled-in resource, so the comparison below checks real bytes.
    for (QDirIterator it(":/", QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        name = it.next();
        if (QFileInfo(name).size() > 0) break;
    }
    ASSERT_FALSE(name.isEmpty());
    QFile res(name);
    ASSERT_TRUE(res.open(QIODevice::ReadOnly));
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    EXPECT_TRUE(SaveResourceToStream(name, &buffer));
    EXPECT_EQ(buffer.data(), res.readAll());

    // Each of these fails: an unknown resource, a null device, and a device opened only for
    // reading.
    EXPECT_FALSE(SaveResourceToStream(":/no/such/resource", &buffer));
    EXPECT_FALSE(SaveResourceToStream(name, nullptr));
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(SaveResourceToStream(name, &readOnly));
}

// CheckControlByCaption checks the first box whose caption matches, disabled or not, and emits
// clicked(true). clicks ends at 1, not 100, so the box is already checked when its handler runs,
// and the later box c with the same caption is left alone. A box that is already checked gets no
// second click, and an unknown caption changes nothing.
TEST(ShareU, CheckControlByCaptionChecksTheFirstMatchAndRunsItsHandler) {
    QCheckBox a("普通"), b("加急"), c("加急");
    int clicks = 0;
    QObject::connect(&b, &QCheckBox::clicked, [&](bool checked) { clicks += checked ? 1 : 100; });
    QObject::connect(&c, &QCheckBox::clicked, [&] { clicks += 1000; });
    b.setEnabled(false); // checked by code even when disabled, as the handler expects
    const std::array<QCheckBox*, 3> marks{&a, &b, &c};
    CheckControlByCaption(marks, "加急");
    EXPECT_FALSE(a.isChecked());
    EXPECT_TRUE(b.isChecked());
    EXPECT_FALSE(c.isChecked());
    EXPECT_EQ(clicks, 1);
    CheckControlByCaption(marks, "加急"); // already checked: no second click
    EXPECT_EQ(clicks, 1);
    CheckControlByCaption(marks, "none");
    EXPECT_EQ(clicks, 1);
}
