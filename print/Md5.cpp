/*
 * MD5 helpers over QCryptographicHash. Strings are first converted to GBK bytes, files are hashed
 * through a memory map or read as a stream, and a 16-byte digest is rendered as lower-case hex.
 */
#include "print/Md5.h"

#include "platform/Gbk.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cstring>

namespace {
Md5Digest ToDigest(const QByteArray& raw) {
    Md5Digest d{};
    // At most 16 bytes are copied; a shorter result leaves the remaining bytes at the zero of the
    // value-initialised array.
    std::memcpy(d.data(), raw.constData(), std::min<size_t>(d.size(), size_t(raw.size())));
    return d;
}
} // namespace

Md5Digest MD5Bytes(const QByteArray& bytes) {
    return ToDigest(QCryptographicHash::hash(bytes, QCryptographicHash::Md5));
}

Md5Digest MD5String(const QString& text) { return MD5Bytes(qm::ToGbk(text)); }

bool MD5File(const QString& fileName, Md5Digest& digest) {
    digest = MD5Bytes(QByteArray());
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    // An empty file skips both paths and returns true with the empty-input digest.
    if (f.size() > 0) {
        // A read-only mapping where the file system allows it, else reading in blocks.
        if (uchar* map = f.map(0, f.size())) {
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(map), f.size()));
            f.unmap(map);
        } else if (!hash.addData(&f)) {
            return false;
        }
    }
    if (f.error() != QFileDevice::NoError) return false;
    digest = ToDigest(hash.result());
    return true;
}

QString MD5DigestToHex(const Md5Digest& digest) {
    static const char kHex[] = "0123456789abcdef";
    QString s;
    s.reserve(32);
    for (std::uint8_t b : digest) {
        // High nibble first: byte 0xA5 gives "a5".
        s += QLatin1Char(kHex[b >> 4]);
        s += QLatin1Char(kHex[b & 0x0F]);
    }
    return s;
}
