#include "platform/Gbk.h"

#include <gtest/gtest.h>

using qm::FromGbk;
using qm::ToGbk;

TEST(Gbk, OrdinaryTextHasTheWindowsCodePageBytes) {
    struct Case {
        const char* utf8;
        QByteArray gbk;
    } cases[] = {
        {"中国银行", QByteArray("\xD6\xD0\xB9\xFA\xD2\xF8\xD0\xD0")},
        {"A1,b", QByteArray("A1,b")},
        {"€", QByteArray("\x80")},                // the code page's one single-byte extra
        {"乗亅", QByteArray("\x81\x5C\x81\x7C")}, // trail bytes "\" and "|"
        {"·—", QByteArray("\xA1\xA4\xA1\xAA")},
        {"", QByteArray()},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.utf8);
        EXPECT_EQ(ToGbk(text), c.gbk) << c.utf8;
        EXPECT_EQ(FromGbk(c.gbk), text) << c.utf8;
    }
}

TEST(Gbk, CharactersOutsideGbkUseGb18030AndComeBack) {
    // U+1F600 and U+20AD7 (astral), U+E5E5 (private use without GBK code), U+00C0.
    const QString text = QString::fromUtf8("甲😀乙𠫗\uE5E5À");
    const QByteArray bytes = ToGbk(text);
    EXPECT_FALSE(bytes.contains('?'));
    EXPECT_TRUE(bytes.startsWith("\xBC\xD7\x94\x39\xFC\x36")); // 甲, then the four-byte sequence
    EXPECT_EQ(FromGbk(bytes), text);

    // Tag characters (emoji flags) were once dropped silently by the converter.
    const QString tags = QStringLiteral("旗") + QString::fromUcs4(U"\U0001F3F4\U000E0067\U000E0062\U000E007F");
    EXPECT_EQ(ToGbk(tags).size(), 2 + 4 * 4);
    EXPECT_EQ(FromGbk(ToGbk(tags)), tags);

    // A lone surrogate is no character: it is written as U+FFFD's sequence, not dropped or crashed on.
    EXPECT_EQ(FromGbk(ToGbk(QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"))),
              QStringLiteral("a") + QChar(0xFFFD) + QStringLiteral("b"));
}

TEST(Gbk, InvalidBytesBecomeReplacementCharacters) {
    const QChar r(0xFFFD);
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray("a\xFF"
                    "b"),
         QStringLiteral("a") + r + QStringLiteral("b")},
        {QByteArray("\xD6"), QString(r)},                                   // lead byte at the end
        {QByteArray("\xD6 a"), QString(r) + QStringLiteral(" a")},          // lead byte before a non-trail byte
        {QByteArray("\x81\x30\x81"), QString(r) + QStringLiteral("0") + r}, // cut four-byte sequence
        {QByteArray("x\0y", 3), QStringLiteral("x") + QChar(0) + QStringLiteral("y")},
    };
    for (const Case& c : cases) EXPECT_EQ(FromGbk(c.bytes), c.text) << c.bytes.toHex().constData();
}

TEST(Gbk, ByteOrderMarkCharacterIsKeptWherever) {
    // U+FEFF is text here, not a byte-order mark: a leading one was once dropped on reading.
    const QChar bom(0xFEFF);
    const QString cases[] = {
        QString(bom) + QStringLiteral("票据"),
        QString(bom),
        QString(bom) + bom + QStringLiteral("a"),
        QStringLiteral("票") + bom + QStringLiteral("据"),
        QStringLiteral("据") + bom,
    };
    for (const QString& text : cases) {
        const QByteArray bytes = ToGbk(text);
        EXPECT_TRUE(bytes.contains(QByteArray("\x84\x31\x95\x33"))); // its GB18030 sequence
        EXPECT_EQ(FromGbk(bytes), text) << bytes.toHex().constData();
    }
}

// The table-driven paths give what the converters give, for every BMP character and every byte
// pair, and decline (false) exactly where the general path has work of its own to do.
TEST(GbkFast, AgreesWithTheGeneralCodecEverywhere) {
    int encoded = 0, declined = 0;
    for (char32_t u = 1; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const QString s = QString(QChar(static_cast<char16_t>(u)));
        QByteArray fast("x");
        if (qm::AppendGbkFast(s, fast)) {
            ++encoded;
            ASSERT_EQ(fast.mid(1), qm::ToGbk(s)) << std::hex << static_cast<unsigned>(u);
        } else {
            ++declined;
            ASSERT_EQ(fast, QByteArray("x")); // nothing left behind
        }
    }
    EXPECT_GT(encoded, 21000); // ASCII and GBK's two-byte characters
    EXPECT_GT(declined, 0);
    int decoded = 0;
    for (int lead = 0x80; lead <= 0xFF; ++lead)
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            QString fast;
            if (!qm::FromGbkFast(pair, 2, fast)) continue;
            ++decoded;
            ASSERT_EQ(fast, qm::FromGbk(QByteArray(pair, 2))) << std::hex << lead << " " << trail;
        }
    EXPECT_GT(decoded, 21000);
    QString text;
    ASSERT_TRUE(qm::FromGbkFast("a\xca\xe9", 3, text));
    EXPECT_EQ(text, QStringLiteral("a书"));
    EXPECT_FALSE(qm::FromGbkFast("\x81\x30\x81\x30", 4, text)); // a four-byte GB18030 sequence
    EXPECT_FALSE(qm::FromGbkFast("\xca", 1, text));             // a lead byte alone
}
