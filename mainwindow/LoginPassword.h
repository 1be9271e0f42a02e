#pragma once
// The login password: asked for before the main window shows, set from its system menu.
// The stored value in [Main] 登录密码 of Tessarin.ini is empty (no login) or a digest of the
// password: "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>" (salted, slow), or the older form of
// 32 lower-case hex digits (MD5), still accepted and replaced by the salted form at the next login.
#include <QString>

#include <functional>

namespace qm {

inline constexpr int LoginIterations = 100000;
// A stored count above this is refused (the login fails closed): a hand-edited 10,000,000 made each
// login take many seconds. README says how to recover from a damaged stored value.
inline constexpr int LoginMaxIterations = 2000000;

// The older stored form: the MD5 digest of the password's length in characters (decimal) followed
// by the password, in the program's code page.
QString LegacyLoginHash(const QString& password);
// The iteration count a salted stored value is checked with; -1 when the value is damaged or its
// count is out of bounds (such a value never matches, without any work done).
int StoredLoginIterations(const QString& stored);
// A new salted digest of password (random salt each time).
QString MakeLoginHash(const QString& password, int iterations = LoginIterations);
// Whether password matches the stored value, in either form (compared in constant time, letter
// case significant). *legacy tells whether the stored value is in the older form.
bool LoginHashMatches(const QString& stored, const QString& password, bool* legacy = nullptr);

enum class LoginResult {
    NoPassword, // no login set: start-up goes on
    Passed,     // the right password: start-up goes on
    Wrong,      // "密码错误！" shown: the program ends
    Cancelled,  // the dialog was cancelled: the program ends
};
inline bool LoginAllowsStart(LoginResult r) { return r == LoginResult::NoPassword || r == LoginResult::Passed; }

// The login check of start-up against the settings file (default AppDir() + "Tessarin.ini").
// Writes nothing unless the login passed and the stored value is in the older form. Prompting, when
// given, is called just before the prompt shows.
LoginResult CheckLogin(const QString& settingsFile = QString(), const std::function<void()>& prompting = {});

// Sets, changes or (with two empty entries) clears the login password. True when stored.
bool CheckPws(const QString& settingsFile = QString());

} // namespace qm
