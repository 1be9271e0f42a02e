#pragma once
// Where the upgrade comes from and how its files are trusted.
//
// The site: <host>/Tessarin/TessarinUpInfo.txt ("name=value" lines: MD5String=<md5 of the program>,
// optionally Version=<dotted version> and Size=<the program's size in bytes>) and <host>/Tessarin/Tessarin.exe, each
// with a detached Ed25519 signature of its bytes beside it (".sig", 64 raw bytes), as made by
//   openssl pkeyutl -sign -rawin -inkey <release key> -in <file> -out <file>.sig
//
// Tests point the program at a site of their own through SetUpgradeSiteForTesting; the program
// itself reads no switch that could replace the site, its authorities or its key.
#include <QByteArray>
#include <QString>

namespace qm {

inline const QString kUpgradeHost = QStringLiteral("https://update.qilmora.cn");
inline const QString kUpgradeAgent =
    QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; CIBA)");
inline const QString kSignatureSuffix = QStringLiteral(".sig");

// Size caps: the information file, a signature file, the program.
constexpr qint64 kUpgradeInfoMaxBytes = 64 * 1024;
constexpr qint64 kUpgradeSignatureMaxBytes = 4 * 1024;
constexpr qint64 kUpgradeProgramMaxBytes = 512LL * 1024 * 1024;
// The cap of a program download whose size the information does not give: four times the running
// program's size, at least 32 MB, at most kUpgradeProgramMaxBytes (a site that claims more is refused
// at once, and the time limit follows the cap).
qint64 UpgradeDownloadCap();

// Another site for tests: its base URL ("https://host[:port]"), a PEM file of the certificate
// authorities trusted instead of the system's, and a PEM file of the Ed25519 public key that signs
// its files instead of the built-in one. An empty field keeps the program's own.
struct UpgradeSiteOverride {
    QString Host;
    QString CaFile;
    QString PublicKeyFile;
};
void SetUpgradeSiteForTesting(const UpgradeSiteOverride& site);

QString UpgradeHost();
QString UpgradeCaFile();     // empty: the system's authorities
QString UpgradeInfoUrl();    // <host>/Tessarin/TessarinUpInfo.txt
QString UpgradeProgramUrl(); // <host>/Tessarin/Tessarin.exe

// The running program's file, which the upgrade replaces. Tests point it at a copy.
QString UpgradeProgramPath();
void SetUpgradeProgramForTesting(const QString& path);

// The running program's version ("1.0.0").
QString ProgramVersion();
// Numeric comparison of dotted versions ("1.10" > "1.9"; missing parts count as 0): <0, 0, >0.
int CompareVersions(const QString& a, const QString& b);

// The value of the first "name=value" line whose name matches (case-insensitive, blanks around
// name and value ignored); empty when there is none.
QString InfoValue(const QByteArray& body, const QString& name);

// Ed25519 detached signature (64 bytes) over the bytes, checked against the trusted key.
bool VerifyUpgradeSignature(const QByteArray& data, const QByteArray& signature);
// The same over a whole file's bytes (mapped, not read into memory).
bool VerifyUpgradeFileSignature(const QString& fileName, const QByteArray& signature);

} // namespace qm
