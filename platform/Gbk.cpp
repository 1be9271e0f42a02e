#include "platform/Gbk.h"

#include <algorithm>
#include <QList>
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

} // namespace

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
            o[3] = static_cast<char>(0x30 + linear % 10); linear /= 10;
            o[2] = static_cast<char>(0x81 + linear % 126); linear /= 126;
            o[1] = static_cast<char>(0x30 + linear % 10); linear /= 10;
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
