/*
 * Resolves the upgrade site's addresses, the program file being replaced, its download cap and
 * version, and checks Ed25519 signatures on the site's files. Test overrides for the site and the
 * program path live in function-local statics that each getter reads on every call, so a later
 * override takes effect at once. VersionParts and CompareVersions rank version strings
 * numerically, and InfoValue pulls fields out of the information file. Both public signature
 * checks go through Verify, which builds the trusted key anew on every call, either from the
 * built-in raw key or from the override's PEM file.
 */
#include "upgrade/UpgradeConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <memory>

namespace {

// The public half of the key that signs the update site's files. A public key is no secret; the
// private half is kept by the release process and never enters the repository.
constexpr unsigned char kUpgradePublicKey[32] = {0xbc, 0x3a, 0x30, 0x86, 0x6c, 0x86, 0xfb, 0x55, 0x94, 0xfc, 0xbd,
                                                 0xdb, 0x60, 0xd2, 0xac, 0x44, 0xce, 0xca, 0x51, 0x78, 0x9a, 0xe3,
                                                 0x91, 0x9e, 0x6c, 0xe9, 0xe4, 0x17, 0x66, 0xdd, 0x2f, 0x48};

// Any signature of another length is refused before a key is even built.
constexpr int kEd25519SignatureSize = 64;

// An empty value means the running executable, as UpgradeProgramPath shows.
QString& ProgramOverride() {
    static QString path;
    return path;
}

qm::UpgradeSiteOverride& SiteOverride() {
    static qm::UpgradeSiteOverride site;
    return site;
}

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// When the override names a file that can't be opened or parsed, or holds a key that is not
// Ed25519, this returns null and every verification fails. It never falls back to the built-in
// key. At most 16 KiB of the PEM file is read.
Pkey TrustedKey() {
    const QString file = SiteOverride().PublicKeyFile;
    if (file.isEmpty())
        return Pkey(
            EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, kUpgradePublicKey, sizeof kUpgradePublicKey));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray pem = f.read(16 * 1024);
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    Pkey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // Only an Ed25519 key is accepted: another kind would change what a signature means.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

bool Verify(const unsigned char* data, size_t size, const QByteArray& signature) {
    if (signature.size() != kEd25519SignatureSize) return false;
    Pkey key = TrustedKey();
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // An empty message still gets a valid pointer, since an empty file reaches here with a null
    // one.
    static const unsigned char empty = 0;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()), size ? data : &empty, size) == 1;
}

// Each part's leading digits without leading zeros, of any length ("2b" counts as 2, a part without
// digits as 0, the empty string): two versions that differ anywhere in their digits never compare equal.
QStringList VersionParts(const QString& v) {
    // "1.02b" gives "1" and "2": the part "02b" has two digits, the one leading zero is dropped,
    // and "b" is ignored. A lone "0" becomes the empty string, so "1.0" ranks equal to "1".
    QStringList parts;
    for (const QString& p : v.trimmed().split(QLatin1Char('.'))) {
        qsizetype digits = 0;
        while (digits < p.size() && p[digits].unicode() >= '0' && p[digits].unicode() <= '9') ++digits;
        qsizetype zeros = 0;
        while (zeros < digits && p[zeros] == QLatin1Char('0')) ++zeros;
        parts.append(p.mid(zeros, digits - zeros));
    }
    return parts;
}

} // namespace

namespace qm {

void SetUpgradeSiteForTesting(const UpgradeSiteOverride& site) { SiteOverride() = site; }

QString UpgradeHost() {
    QString host = SiteOverride().Host;
    if (host.isEmpty()) host = kUpgradeHost;
    while (host.endsWith(QLatin1Char('/'))) host.chop(1);
    return host;
}

QString UpgradeCaFile() { return SiteOverride().CaFile; }

QString UpgradeInfoUrl() { return UpgradeHost() + QStringLiteral("/Tessarin/TessarinUpInfo.txt"); }

QString UpgradeProgramUrl() { return UpgradeHost() + QStringLiteral("/Tessarin/Tessarin.exe"); }

QString UpgradeProgramPath() {
    return ProgramOverride().isEmpty() ? QCoreApplication::applicationFilePath() : ProgramOverride();
}

void SetUpgradeProgramForTesting(const QString& path) { ProgramOverride() = path; }

qint64 UpgradeDownloadCap() {
    constexpr qint64 kFloor = 32LL * 1024 * 1024;
    const qint64 own = QFileInfo(UpgradeProgramPath()).size();
    // A 10 MB program gives 40 MB and a 4 MB one gives 32 MB, the floor. A 200 MB program gives
    // 512 MB, the ceiling. A missing file reads as size 0, which also gives the floor.
    return std::clamp<qint64>(4 * own, kFloor, kUpgradeProgramMaxBytes);
}

QString ProgramVersion() { return QStringLiteral(QM_PROGRAM_VERSION); }

int CompareVersions(const QString& a, const QString& b) {
    QStringList x = VersionParts(a);
    QStringList y = VersionParts(b);
    while (x.size() < y.size()) x.append(QString());
    while (y.size() < x.size()) y.append(QString());
    for (qsizetype i = 0; i < x.size(); ++i) {
        // Without leading zeros the longer digit string is the larger number.
        if (x[i].size() != y[i].size()) return x[i].size() < y[i].size() ? -1 : 1;
        // With equal lengths, comparing the characters matches comparing the numbers: "19" < "21".
        if (const int c = x[i].compare(y[i]); c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

QString InfoValue(const QByteArray& body, const QString& name) {
    // Splitting is on '\n' only. A trailing '\r' on the value is removed by trimmed(), and a line
    // without '=' is skipped.
    for (const QByteArray& raw : body.split('\n')) {
        const QString line = QString::fromLatin1(raw);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1).trimmed();
    }
    return QString();
}

bool VerifyUpgradeSignature(const QByteArray& data, const QByteArray& signature) {
    return Verify(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()),
                  signature);
}

bool VerifyUpgradeFileSignature(const QString& fileName, const QByteArray& signature) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const qint64 size = f.size();
    // An empty file is checked as the empty message without being mapped.
    if (size == 0) return Verify(nullptr, 0, signature);
    // The whole file is mapped at once and unmapped only after Verify returns.
    const uchar* data = f.map(0, size);
    if (!data) return false;
    const bool ok = Verify(data, static_cast<size_t>(size), signature);
    f.unmap(const_cast<uchar*>(data));
    return ok;
}

} // namespace qm
