// Pinyin initials against ICU's Han-Latin transliteration, the source the table was made from: the
// table over every Han code point, and the initials of every GB2312 and GBK Han character.
#include "platform/Gbk.h"
#include "print/HanInitials.h"
#include "print/ShareU.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utrans.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class Icu {
public:
    Icu() {
        UErrorCode err = U_ZERO_ERROR;
        const std::u16string id = u"Han-Latin; Latin-ASCII";
        trans_ = utrans_openU(reinterpret_cast<const UChar*>(id.data()), static_cast<int32_t>(id.size()),
                              UTRANS_FORWARD, nullptr, 0, nullptr, &err);
        if (U_FAILURE(err)) trans_ = nullptr;
    }
    ~Icu() {
        if (trans_) utrans_close(trans_);
    }
    bool Ok() const { return trans_ != nullptr; }
    // The upper-cased first letter of ICU's reading of one character; 0 when it has none.
    char Initial(char32_t cp) const {
        UChar buf[64];
        int32_t len = 0;
        UBool overflow = false;
        U16_APPEND(buf, len, 64, cp, overflow);
        if (overflow) return 0;
        int32_t limit = len;
        UErrorCode err = U_ZERO_ERROR;
        utrans_transUChars(trans_, buf, &len, 64, 0, &limit, &err);
        if (U_FAILURE(err) || len == 0 || buf[0] > 0x7F) return 0;
        const char c = static_cast<char>(buf[0]);
        if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
        return c >= 'A' && c <= 'Z' ? c : 0;
    }

private:
    UTransliterator* trans_ = nullptr;
};

// The Han characters of a GBK code range (lead bytes First..Last, trail bytes 40..FE but 7F).
std::vector<char32_t> GbkHan(int firstLead, int lastLead, int firstTrail) {
    std::vector<char32_t> out;
    for (int lead = firstLead; lead <= lastLead; ++lead)
        for (int trail = firstTrail; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const QList<uint> u = qm::FromGbk(QByteArray(bytes, 2)).toUcs4();
            if (u.size() == 1 && u_hasBinaryProperty(static_cast<UChar32>(u[0]), UCHAR_IDEOGRAPHIC))
                out.push_back(u[0]);
        }
    return out;
}

QString One(char32_t cp) { return QString::fromUcs4(&cp, 1); }

} // namespace

TEST(HanInitials, TheTableIsIcusReadingOfEveryHanCodePoint) {
    const Icu icu;
    ASSERT_TRUE(icu.Ok());
    const std::pair<char32_t, char32_t> blocks[] = {{0x3007, 0x3007},  {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
                                                    {0xF900, 0xFAFF},  {0x20000, 0x2EBEF}, {0x2F800, 0x2FA1F},
                                                    {0x30000, 0x3134F}};
    int differ = 0;
    for (const auto& [first, last] : blocks)
        for (char32_t cp = first; cp <= last; ++cp)
            if (qm::HanInitial(cp) != icu.Initial(cp) && ++differ <= 10)
                ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << ": table '" << qm::HanInitial(cp)
                              << "', ICU '" << icu.Initial(cp) << "'";
    EXPECT_EQ(differ, 0);
    // Outside the blocks nothing has an initial.
    for (char32_t cp : {U'A', U'，', U'€', U'ぁ', U'\U0001F600'}) EXPECT_EQ(qm::HanInitial(cp), 0);
}

// Every GB2312 character gets a letter, and ICU's reading is among those it is searched by.
TEST(HanInitials, EveryGb2312CharacterHasAnInitialIcuAgreesWith) {
    const Icu icu;
    ASSERT_TRUE(icu.Ok());
    const std::vector<char32_t> chars = GbkHan(0xB0, 0xF7, 0xA1);
    EXPECT_EQ(chars.size(), 6763u);
    QStringList missing, disagree;
    for (char32_t cp : chars) {
        const QString initials = PinyinInitials(One(cp));
        if (initials.size() != 1 || initials.at(0).isNull()) missing.append(One(cp));
        else if (!PinyinInitialReadings(One(cp)).value(0).contains(QLatin1Char(icu.Initial(cp))))
            disagree.append(One(cp));
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << ": " << missing.join(QString()).toStdString();
    EXPECT_TRUE(disagree.isEmpty()) << disagree.join(QString()).toStdString();
}

// The GBK characters beyond GB2312, names among them: each has ICU's initial, except the few ICU
// gives no Mandarin reading (measure units written as one character, characters of Japanese, the
// Suzhou numerals, the components at the end of GBK).
TEST(HanInitials, GbkCharactersHaveIcusInitial) {
    const Icu icu;
    ASSERT_TRUE(icu.Ok());
    for (const char* name : {"圳", "谯", "翀", "昇", "玥", "琍", "喆", "堃", "赟", "犇"}) {
        const QString c = QString::fromUtf8(name);
        const char expected = icu.Initial(c.toUcs4().at(0));
        ASSERT_NE(expected, 0) << name;
        EXPECT_EQ(PinyinInitials(c), QString(QLatin1Char(expected))) << name;
    }
    QString unread;
    int count = 0;
    for (char32_t cp : GbkHan(0x81, 0xFE, 0x40)) {
        ++count;
        const QString initials = PinyinInitials(One(cp));
        const char expected = icu.Initial(cp);
        if (expected == 0) {
            unread += One(cp);
            continue;
        }
        EXPECT_TRUE(initials.size() == 1 && !initials.at(0).isNull()) << One(cp).toStdString();
        EXPECT_TRUE(PinyinInitialReadings(One(cp)).value(0).contains(QLatin1Char(expected))) << One(cp).toStdString();
    }
    EXPECT_GT(count, 20900);
    EXPECT_EQ(unread.toStdString(),
              std::string("兙兡嗧桛烪〡〢〣〤〥〦〧〨〩〆瓧瓰瓱瓼甅﨎﨏﨑﨓﨔﨟﨡﨣﨤﨧﨨﨩𠂉龴龵龶龷龸龹龺龻"));
}
