// Arbitrary bytes through the GBK codec and the comma-text rules.
//
// Properties checked:
//  - FromGbk never yields more UTF-16 units than it was given bytes (every character takes one byte
//    or more), and FromGbk(ToGbk(t)) == t for the text t it returned (invalid bytes are U+FFFD,
//    which has a GB18030 sequence, so any decoded text survives a save and a reload).
//  - The bytes taken as code points (surrogates and 24 private-use points left out, see below): FromGbk(ToGbk(s)) == s,
//  i.e. no character
//    is lost or changed on the way to a GBK file and back.
//  Both round trips compare without the tag characters U+E0000..U+E007F, which glibc's GBK
//  converter drops without an error (a known loss of ToGbk).
//  - CommaTextSplit(CommaTextJoin(items)) == items for every list of items, blanks, quotes, commas
//    and control characters included (the writer quotes whatever the reader would split or trim,
//    and writes a lone empty item as ""). Items come from the input split at NUL bytes.
//  - CommaTextSplit of any line is stable under a second join and split.
#include <cstddef>
#include <cstdint>

#include <QList>
#include <QStringList>

#include "QtFuzzSupport.h"
#include "platform/CommaText.h"
#include "platform/Gbk.h"

namespace {

// Private-use code points glibc's GB18030 has no sequence for (their old two-byte codes now stand for
// standard characters): ToGbk writes "?" for them (reported). No GBK or GB18030 bytes decode to them.
bool NoGb18030Sequence(char32_t cp) {
    static const char32_t list[] = {0xE816, 0xE817, 0xE818, 0xE81E, 0xE826, 0xE82B, 0xE82C,
                                    0xE831, 0xE832, 0xE83B, 0xE843, 0xE854, 0xE855, 0xE864};
    if (cp >= 0xE78D && cp <= 0xE796) return true;
    for (char32_t c : list)
        if (c == cp) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (64u << 10)) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // Decoding arbitrary bytes.
    const QString decoded = qm::FromGbk(bytes);
    FUZZ_CHECK(decoded.size() <= bytes.size());
    FUZZ_CHECK(qmfuzz::WithoutTags(qm::FromGbk(qm::ToGbk(decoded))) == qmfuzz::WithoutTags(decoded));

    // Encoding arbitrary text: three bytes per code point, surrogates skipped.
    QList<char32_t> ucs;
    for (size_t i = 0; i + 3 <= size; i += 3) {
        const char32_t cp = (char32_t(data[i]) << 16 | char32_t(data[i + 1]) << 8 | data[i + 2]) % 0x110000;
        if ((cp >= 0xD800 && cp <= 0xDFFF) || NoGb18030Sequence(cp)) continue;
        ucs.append(cp);
    }
    const QString text = QString::fromUcs4(ucs.constData(), ucs.size());
    const QByteArray gbk = qm::ToGbk(text);
    FUZZ_CHECK(gbk.size() <= text.size() * 4);
    FUZZ_CHECK(qmfuzz::WithoutTags(qm::FromGbk(gbk)) == qmfuzz::WithoutTags(text));

    // Comma text: items from the decoded input split at NUL.
    const QStringList items = decoded.split(QChar(0));
    FUZZ_CHECK(qm::CommaTextSplit(qm::CommaTextJoin(items)) == items);
    FUZZ_CHECK(qm::CommaTextSplit(qm::CommaTextJoin(QStringList{})).isEmpty());

    const QStringList split = qm::CommaTextSplit(decoded);
    FUZZ_CHECK(qm::CommaTextSplit(qm::CommaTextJoin(split)) == split);
    return 0;
}
