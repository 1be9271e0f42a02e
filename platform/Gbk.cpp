/*
 * Converts between QString and GBK bytes: ToGbk and FromGbk go through the shared codec on UTF-32
 * text, while the fast variants read the codec's encode and decode tables directly and give up on
 * anything those tables lack, so callers can fall back to the slow pair. FromGbk skips the codec
 * entirely for pure ASCII.
 */
#include "platform/Gbk.h"

#include "platform/core/TextCodec.h"

#include <QList>

namespace qm {

const unsigned short* GbkPairTable() { return GbkEncodeTable(); }

bool AppendGbkFast(QStringView text, QByteArray& out) {
    const uint16_t* const enc = GbkEncodeTable();
    const qsizetype start = out.size();
    // Two bytes per UTF-16 unit is the most any unit can produce here, so the loop never writes
    // past the buffer; e.g. "A中" reserves 4 bytes, writes 3, and the buffer is trimmed to that.
    out.resize(start + text.size() * 2);
    char* o = out.data() + start;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
            continue;
        }
        // A zero entry, such as one for a surrogate half, means the table has no pair for this
        // unit.
        const uint16_t pair = enc[c];
        if (pair == 0) {
            // On failure the buffer is cut back to its length before the call, dropping this
            // call's bytes.
            out.resize(start);
            return false;
        }
        *o++ = static_cast<char>(pair >> 8);
        *o++ = static_cast<char>(pair & 0xFF);
    }
    out.resize(o - out.constData());
    return true;
}

qsizetype FromGbkFast(const char* bytes, qsizetype size, QChar* out) {
    const char16_t* const dec = GbkDecodeTable();
    QChar* o = out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* const end = p + size;
    while (p < end) {
        const unsigned b = *p;
        if (b < 0x80) {
            *o++ = QChar(static_cast<char16_t>(b));
            ++p;
            continue;
        }
        // Rejects a bad lead byte, a lead byte at the last position, or an out-of-range trail byte
        // before the table is looked up.
        if (b == 0x80 || b == 0xFF || p + 1 == end || p[1] < 0x40 || p[1] == 0xFF) return -1;
        const char16_t c = dec[GbkPairIndex(b, p[1])];
        if (c == 0) return -1;
        *o++ = QChar(c);
        p += 2;
    }
    return o - out;
}

bool FromGbkFast(const char* bytes, qsizetype size, QString& out) {
    // Each byte yields at most one unit, so size units always suffice; e.g. a two-byte pair
    // becomes one unit.
    out.resize(size);
    const qsizetype n = FromGbkFast(bytes, size, out.data());
    if (n < 0) return false;
    out.resize(n);
    return true;
}

QByteArray ToGbk(const QString& text) {
    if (text.isEmpty()) return {};
    const QList<uint> ucs = text.toUcs4(); // invalid surrogates arrive as U+FFFD
    const std::string out = EncodeGbk(std::u32string(ucs.begin(), ucs.end()));
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

QString FromGbk(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    // Plain ASCII (most keys and numbers) is the same in GBK.
    bool ascii = true;
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return QString::fromLatin1(bytes);
    const std::u32string chars = DecodeGbk(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    // QString::fromUcs4 takes a leading U+FEFF for a byte-order mark and drops it: those are
    // kept apart.
    const char32_t* begin = chars.data();
    const char32_t* end = begin + chars.size();
    const char32_t* p = begin;
    while (p != end && *p == 0xFEFF) ++p;
    // Any leading U+FEFF characters are put in as plain characters here, so only the rest goes
    // through fromUcs4.
    QString out(static_cast<qsizetype>(p - begin), QChar(0xFEFF));
    out += QString::fromUcs4(p, static_cast<qsizetype>(end - p));
    return out;
}

} // namespace qm
