#include "platform/Gbk.h"

#include <QList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace qm {
namespace {

// One pair of converters per thread, opened once; iconv descriptors are not thread-safe.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of [in, in + inLen) as possible into out; returns errno (0 when all done).
    int Convert(const char*& in, size_t& inLen, char*& out, size_t& outLen) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd_, const_cast<char**>(&in), &inLen, &out, &outLen);
        return r == static_cast<size_t>(-1) ? errno : 0;
    }

private:
    iconv_t cd_;
};

struct Codecs {
    Converter toGbk{"GBK", "UTF-32LE"};
    Converter toGb18030{"GB18030", "UTF-32LE"};
    Converter fromGbk{"UTF-32LE", "GBK"};
    Converter fromGb18030{"UTF-32LE", "GB18030"};
};

Codecs& codecs() {
    thread_local Codecs c;
    return c;
}

// The GBK pairs as glibc decodes and encodes them, read from its converters once: pair index
// (lead - 0x81) * 191 + (trail - 0x40) -> UTF-16 unit (0: not a plain pair), and UTF-16 unit ->
// lead << 8 | trail (0: not a plain character).
struct PairTables {
    std::vector<char16_t> decode = std::vector<char16_t>(126 * 191, 0);
    std::vector<uint16_t> encode = std::vector<uint16_t>(0x10000, 0);
};

size_t PairIndex(unsigned lead, unsigned trail) { return (lead - 0x81) * 191 + (trail - 0x40); }

PairTables BuildPairTables() {
    PairTables t;
    Converter from("UTF-32LE", "GBK");
    Converter to("GBK", "UTF-32LE");
    if (!from.ok() || !to.ok()) return t;
    std::vector<char> pairs;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            pairs.push_back(static_cast<char>(lead));
            pairs.push_back(static_cast<char>(trail));
        }
    const size_t count = pairs.size() / 2;
    std::vector<char32_t> chars(count);
    // Converted in runs; a pair the converter refuses is skipped (and stays 0).
    size_t next = 0;
    while (next < count) {
        const char* in = pairs.data() + next * 2;
        size_t inLen = (count - next) * 2;
        char* o = reinterpret_cast<char*>(chars.data() + next);
        size_t oLen = (count - next) * 4;
        const char* const inStart = in;
        char* const oStart = o;
        const int err = from.Convert(in, inLen, o, oLen);
        const size_t done = static_cast<size_t>(in - inStart) / 2;
        if ((in - inStart) % 2 != 0 || static_cast<size_t>(o - oStart) != done * 4) return PairTables{};
        for (size_t k = next; k < next + done; ++k) {
            const char32_t ch = chars[k];
            const unsigned lead = static_cast<unsigned char>(pairs[k * 2]),
                           trail = static_cast<unsigned char>(pairs[k * 2 + 1]);
            if (ch >= 0x80 && ch < 0x10000 && (ch < 0xD800 || ch > 0xDFFF) && ch != 0xFEFF)
                t.decode[PairIndex(lead, trail)] = static_cast<char16_t>(ch);
        }
        next += done + (err == 0 ? 0 : 1);
        if (err == 0) break;
    }
    // Encoding: each character as the converter writes it, checked in one run.
    std::vector<char32_t> candidates;
    for (char16_t ch : t.decode)
        if (ch != 0 && t.encode[ch] == 0) {
            t.encode[ch] = 1;
            candidates.push_back(ch);
        }
    std::fill(t.encode.begin(), t.encode.end(), 0);
    std::vector<unsigned char> bytes(candidates.size() * 2);
    size_t at = 0;
    while (at < candidates.size()) {
        const char* in = reinterpret_cast<const char*>(candidates.data() + at);
        size_t inLen = (candidates.size() - at) * 4;
        char* o = reinterpret_cast<char*>(bytes.data() + at * 2);
        size_t oLen = (candidates.size() - at) * 2;
        const char* const inStart = in;
        char* const oStart = o;
        const int err = to.Convert(in, inLen, o, oLen);
        const size_t done = static_cast<size_t>(in - inStart) / 4;
        if (static_cast<size_t>(o - oStart) != done * 2) {
            // Some character took other than two bytes: no encoding table.
            std::fill(t.encode.begin(), t.encode.end(), 0);
            return t;
        }
        for (size_t k = at; k < at + done; ++k)
            if (bytes[k * 2] >= 0x81 && bytes[k * 2] <= 0xFE)
                t.encode[candidates[k]] = static_cast<uint16_t>(bytes[k * 2] << 8 | bytes[k * 2 + 1]);
        at += done + (err == 0 ? 0 : 1);
        if (err == 0) break;
    }
    return t;
}

const PairTables& Tables() {
    static const PairTables t = BuildPairTables();
    return t;
}

} // namespace

const unsigned short* GbkPairTable() { return Tables().encode.data(); }

bool AppendGbkFast(QStringView text, QByteArray& out) {
    const std::vector<uint16_t>& enc = Tables().encode;
    const qsizetype start = out.size();
    out.resize(start + text.size() * 2);
    char* o = out.data() + start;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
            continue;
        }
        const uint16_t pair = enc[c];
        if (pair == 0) {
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
    const char16_t* const dec = Tables().decode.data();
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
        if (b == 0x80 || b == 0xFF || p + 1 == end || p[1] < 0x40 || p[1] == 0xFF) return -1;
        const char16_t c = dec[PairIndex(b, p[1])];
        if (c == 0) return -1;
        *o++ = QChar(c);
        p += 2;
    }
    return o - out;
}

bool FromGbkFast(const char* bytes, qsizetype size, QString& out) {
    out.resize(size);
    const qsizetype n = FromGbkFast(bytes, size, out.data());
    if (n < 0) return false;
    out.resize(n);
    return true;
}

QByteArray ToGbk(const QString& text) {
    if (text.isEmpty()) return {};
    const QList<uint> ucs = text.toUcs4(); // invalid surrogates arrive as U+FFFD
    Codecs& c = codecs();
    QByteArray out;
    out.resize(ucs.size() * 4 + 16);
    const char* in = reinterpret_cast<const char*>(ucs.constData());
    size_t inLen = static_cast<size_t>(ucs.size()) * 4;
    char* o = out.data();
    size_t oLen = static_cast<size_t>(out.size());
    while (inLen > 0) {
        // Characters beyond the BMP have no GBK form; their GB18030 four-byte sequence is a plain
        // function of the code point. They are encoded here because glibc's converters silently
        // drop some of them (the tag characters U+E0000..U+E007F) instead of reporting them.
        const char32_t first = *reinterpret_cast<const char32_t*>(in);
        if (first >= 0x10000) {
            uint32_t linear = std::min<uint32_t>(first, 0x10FFFF) - 0x10000;
            o[3] = static_cast<char>(0x30 + linear % 10);
            linear /= 10;
            o[2] = static_cast<char>(0x81 + linear % 126);
            linear /= 126;
            o[1] = static_cast<char>(0x30 + linear % 10);
            linear /= 10;
            o[0] = static_cast<char>(0x90 + linear);
            o += 4;
            oLen -= 4;
            in += 4;
            inLen -= 4;
            continue;
        }
        // Convert up to the next character beyond the BMP.
        size_t runLen = 0;
        while (runLen < inLen && *reinterpret_cast<const char32_t*>(in + runLen) < 0x10000) runLen += 4;
        size_t runLeft = runLen;
        if (c.toGbk.ok()) c.toGbk.Convert(in, runLeft, o, oLen); // stops at a character GBK lacks
        inLen -= runLen - runLeft;
        if (runLeft == 0) continue;
        // A character GBK lacks: its GB18030 sequence (four bytes at most).
        const char* one = in;
        size_t oneLen = 4;
        int err2 = c.toGb18030.ok() ? c.toGb18030.Convert(one, oneLen, o, oLen) : EILSEQ;
        if (err2 != 0) {
            *o++ = '?'; // a few private-use code points have no sequence in glibc's GB18030
            --oLen;
        }
        in += 4;
        inLen -= 4;
    }
    out.truncate(static_cast<qsizetype>(o - out.data()));
    return out;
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
    Codecs& c = codecs();
    std::vector<char32_t> buf(static_cast<size_t>(bytes.size()) + 4);
    const char* in = bytes.constData();
    size_t inLen = static_cast<size_t>(bytes.size());
    char* o = reinterpret_cast<char*>(buf.data());
    size_t oLen = buf.size() * 4;
    while (inLen > 0) {
        int err = c.fromGbk.ok() ? c.fromGbk.Convert(in, inLen, o, oLen) : EILSEQ;
        if (err == 0) break;
        // Not a GBK sequence here: a GB18030 two- or four-byte sequence (one character), or an
        // invalid byte.
        bool taken = false;
        for (size_t n : {size_t(2), size_t(4)}) {
            if (inLen < n || !c.fromGb18030.ok()) break;
            const char* seq = in;
            size_t seqLen = n;
            char* o2 = o;
            size_t o2Len = oLen;
            if (c.fromGb18030.Convert(seq, seqLen, o2, o2Len) == 0 && o2 - o == 4) {
                in += n;
                inLen -= n;
                o = o2;
                oLen = o2Len;
                taken = true;
                break;
            }
        }
        if (taken) continue;
        const char32_t replacement = 0xFFFD;
        std::memcpy(o, &replacement, 4);
        o += 4;
        oLen -= 4;
        ++in;
        --inLen;
    }
    // QString::fromUcs4 takes a leading U+FEFF for a byte-order mark and drops it: those are
    // kept apart.
    const char32_t* begin = buf.data();
    const char32_t* end = reinterpret_cast<char32_t*>(o);
    const char32_t* p = begin;
    while (p != end && *p == 0xFEFF) ++p;
    QString out(static_cast<qsizetype>(p - begin), QChar(0xFEFF));
    out += QString::fromUcs4(p, static_cast<qsizetype>(end - p));
    return out;
}

} // namespace qm
