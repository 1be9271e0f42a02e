/*
 * Stores, checks and sets the login password kept in the main settings file. New values are
 * written as "pbkdf2-sha256$iterations$saltHex$keyHex": a random 16-byte salt and a 32-byte
 * PBKDF2-SHA256 key, both lowercase hex. Older values are bare 32-character hex MD5 digests of the
 * password's length followed by the password. CheckLogin reads the stored value, prompts,
 * verifies, and upgrades a matching older value to the salted form. CheckPws asks for a new
 * password twice and writes its salted digest; an empty password writes an empty value, which
 * makes CheckLogin report NoPassword.
 */
#include "mainwindow/LoginPassword.h"

#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "print/Md5.h"
#include "print/ShareU.h"
#include "print/TemplateFiles.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace qm {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kMinIterations = 1000;

// An empty file name selects the main settings file.
QString SettingsPath(const QString& settingsFile) { return settingsFile.isEmpty() ? MainSettingsPath() : settingsFile; }

// Every byte is compared and the differences are OR-ed together, so the loop does not stop at the
// first mismatch. Only a length difference returns early.
bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool IsLowerHex(const QString& s) {
    for (QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
}

QByteArray DeriveKey(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kKeyBytes);
}

// The split below indexes parts 2 and 3 without checking, which relies on StoredLoginIterations
// having already confirmed exactly four parts.
bool SaltedMatches(const QString& stored, const QString& password) {
    const int iterations = StoredLoginIterations(stored);
    if (iterations < 0) return false;
    const QStringList parts = stored.split(QLatin1Char('$'));
    const QString& saltHex = parts[2];
    const QString& keyHex = parts[3];
    const QByteArray salt = QByteArray::fromHex(saltHex.toLatin1());
    return ConstantTimeEquals(DeriveKey(password, salt, iterations), QByteArray::fromHex(keyHex.toLatin1()));
}

// Exactly 32 lowercase hex characters mark the older digest; anything else is checked as the
// salted form.
bool IsLegacyForm(const QString& stored) { return stored.size() == 32 && IsLowerHex(stored); }

} // namespace

int StoredLoginIterations(const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme) return -1;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // Iteration counts below 1000 or above LoginMaxIterations are refused, as are non-numeric
    // ones.
    if (!ok || iterations < kMinIterations || iterations > LoginMaxIterations) return -1;
    const QString& saltHex = parts[2];
    const QString& keyHex = parts[3];
    // The salt hex must be non-empty, of even length, at most 256 characters (128 bytes) and
    // lowercase. The key must be exactly 64 hex characters, i.e. 32 bytes.
    if (saltHex.isEmpty() || saltHex.size() % 2 != 0 || saltHex.size() > 256 || !IsLowerHex(saltHex)) return -1;
    if (keyHex.size() != kKeyBytes * 2 || !IsLowerHex(keyHex)) return -1;
    return iterations;
}

QString LegacyLoginHash(const QString& password) {
    // The length prefix is the UTF-16 length in decimal: "abc" is hashed as "3abc".
    return MD5DigestToHex(MD5String(QString::number(password.size()) + password));
}

QString MakeLoginHash(const QString& password, int iterations) {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // Four 32-bit random words fill the 16 salt bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / 4);
    return kScheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toHex()) + QLatin1Char('$') +
           QString::fromLatin1(DeriveKey(password, salt, iterations).toHex());
}

bool LoginHashMatches(const QString& stored, const QString& password, bool* legacy) {
    const bool old = IsLegacyForm(stored);
    if (legacy) *legacy = old;
    // The legacy flag is reported before comparing, so the caller knows which form was stored even
    // when the password is wrong.
    if (old) return ConstantTimeEquals(LegacyLoginHash(password).toLatin1(), stored.toLatin1());
    return SaltedMatches(stored, password);
}

LoginResult CheckLogin(const QString& settingsFile, const std::function<void()>& prompting) {
    IniFile ini(SettingsPath(settingsFile));
    const QString stored = ini.ReadString(MainSettingsSection, LoginPasswordKey);
    // With no stored value, the prompting callback is not run and no dialog is shown.
    if (stored.isEmpty()) return LoginResult::NoPassword;
    if (prompting) prompting();
    QString entered;
    if (!InputTextDialog(kMsgCaption, QStringLiteral("请输入登录密码"), entered, true)) return LoginResult::Cancelled;
    bool legacy = false;
    if (!LoginHashMatches(stored, entered, &legacy)) {
        ShowError(QStringLiteral("密码错误！"));
        return LoginResult::Wrong;
    }
    // The older digest is unsalted and fast: replace it now that the password is known. A failed write
    // only keeps the older form; the login itself stands.
    if (legacy && !ini.WriteString(MainSettingsSection, LoginPasswordKey, MakeLoginHash(entered)))
        qWarning("login password: cannot update the stored digest: %s", qPrintable(ini.LastError()));
    return LoginResult::Passed;
}

bool CheckPws(const QString& settingsFile) {
    QString first;
    if (!InputTextDialog(kMsgCaption, QStringLiteral("请输入密码"), first, true)) return false;
    QString second;
    if (!InputTextDialog(kMsgCaption, QStringLiteral("请再次输入密码"), second, true)) return false;
    if (first != second) {
        ShowError(QStringLiteral("两次输入的密码不同，无法设置密码！"));
        return false;
    }
    IniFile ini(SettingsPath(settingsFile));
    // An empty entry clears the stored value instead of hashing it.
    const QString value = first.isEmpty() ? QString() : MakeLoginHash(first);
    if (!ini.WriteString(MainSettingsSection, LoginPasswordKey, value)) {
        ShowError(QStringLiteral("无法保存密码设置：") + ini.LastError());
        return false;
    }
    ShowInformation(QStringLiteral("密码设置完成！"));
    return true;
}

} // namespace qm
