#include "mainwindow/LoginPassword.h"

#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "print/TemplateFiles.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using qm::LoginResult;
using qmtest::ScriptedMessages;
using qmtest::Shown;

const QString kMain = QStringLiteral("Main");
const QString kKey = QStringLiteral("登录密码");
// Low iteration count for test values; the stored value carries its own count.
constexpr int kFast = 1000;

class LoginPassword : public ::testing::Test {
protected:
    qmtest::TempDir dir;
    QString ini = QString::fromStdString(dir.str()) + "/Tessarin.ini";

    void Store(const QString& value) {
        qm::IniFile f(ini);
        ASSERT_TRUE(f.WriteString(kMain, QStringLiteral("发证机关"), QStringLiteral("公安局")));
        ASSERT_TRUE(f.WriteString(kMain, kKey, value));
    }
    QString Stored() const { return qm::IniFile(ini).ReadString(kMain, kKey); }
    std::string Bytes() const { return qmtest::TempDir::read(ini.toStdString()); }
};

TEST_F(LoginPassword, LegacyDigestIsLengthThenPassword) {
    EXPECT_EQ(qm::LegacyLoginHash("abc"), "2f4fe09bb4f6bb9ad8ee6e7579e8f5e1");                  // MD5("3abc")
    EXPECT_EQ(qm::LegacyLoginHash(QStringLiteral("密码")), "8e75dae79cf7e60e38773e65b9165ab0"); // "2密码", GBK
}

TEST_F(LoginPassword, SaltedDigestForm) {
    const QString a = qm::MakeLoginHash("secret", kFast);
    const QString b = qm::MakeLoginHash("secret", kFast);
    EXPECT_TRUE(a.startsWith("pbkdf2-sha256$1000$")) << a.toStdString();
    EXPECT_NE(a, b); // fresh salt each time
    bool legacy = true;
    EXPECT_TRUE(qm::LoginHashMatches(a, "secret", &legacy));
    EXPECT_FALSE(legacy);
    EXPECT_FALSE(qm::LoginHashMatches(a, "Secret"));
    EXPECT_FALSE(qm::LoginHashMatches(a, ""));
}

TEST_F(LoginPassword, DamagedStoredValuesNeverMatch) {
    QString good = qm::MakeLoginHash("pw", kFast);
    const QStringList damaged = {
        qm::LegacyLoginHash("pw").toUpper(), // hand-edited letter case
        QString(good).replace("$1000$", "$0$"),
        QString(good).replace("$1000$", "$2000000000$"), // would hang the login
        QString(good).replace("pbkdf2-sha256", "pbkdf2-sha1"),
        good.left(good.size() - 2),
        good + "$x",
        "pbkdf2-sha256$1000$$" + good.section('$', 3),
        "garbage",
    };
    for (const QString& v : damaged) EXPECT_FALSE(qm::LoginHashMatches(v, "pw")) << v.toStdString();
}

TEST_F(LoginPassword, LoginWithEitherStoredForm) {
    struct Case {
        bool legacy;
        std::optional<QString> entry; // nullopt: cancelled
        LoginResult result;
    };
    const Case cases[] = {
        {true, "abc", LoginResult::Passed},
        {false, "abc", LoginResult::Passed},
        {true, "abd", LoginResult::Wrong},
        {false, "ab", LoginResult::Wrong},
        {true, std::nullopt, LoginResult::Cancelled},
        {false, std::nullopt, LoginResult::Cancelled},
    };
    for (const Case& c : cases) {
        const QString stored = c.legacy ? qm::LegacyLoginHash("abc") : qm::MakeLoginHash("abc", kFast);
        Store(stored);
        const std::string before = Bytes();
        ScriptedMessages msgs;
        if (c.entry) msgs.AnswerInput(*c.entry);
        else msgs.CancelInput();

        EXPECT_EQ(qm::CheckLogin(ini), c.result);
        ASSERT_GE(msgs.All().size(), 1u);
        EXPECT_EQ(msgs.All()[0].kind, Shown::Input);
        EXPECT_EQ(msgs.All()[0].text, "请输入登录密码");
        EXPECT_EQ(msgs.All()[0].caption, "Kelvanor");
        EXPECT_TRUE(msgs.All()[0].masked);
        if (c.result == LoginResult::Wrong) {
            ASSERT_EQ(msgs.All().size(), 2u);
            EXPECT_EQ(msgs.Last().kind, Shown::Error);
            EXPECT_EQ(msgs.Last().text, "密码错误！");
        } else {
            EXPECT_EQ(msgs.All().size(), 1u);
        }
        EXPECT_EQ(qm::LoginAllowsStart(c.result), c.result == LoginResult::Passed);
        if (c.result == LoginResult::Passed && c.legacy) {
            // The older digest is replaced by the salted one, which then lets the same password in.
            EXPECT_TRUE(Stored().startsWith("pbkdf2-sha256$100000$")) << Stored().toStdString();
            EXPECT_TRUE(qm::LoginHashMatches(Stored(), "abc"));
            EXPECT_EQ(qm::IniFile(ini).ReadString(kMain, "发证机关"), "公安局");
        } else {
            EXPECT_EQ(Bytes(), before); // nothing written
        }
    }
}

TEST_F(LoginPassword, NoLoginWithoutStoredValue) {
    ScriptedMessages msgs;
    EXPECT_EQ(qm::CheckLogin(ini), LoginResult::NoPassword); // no file at all
    Store("");
    EXPECT_EQ(qm::CheckLogin(ini), LoginResult::NoPassword);
    EXPECT_TRUE(msgs.Empty());
}

TEST_F(LoginPassword, SettingChangingAndClearing) {
    { // set
        ScriptedMessages msgs;
        msgs.AnswerInput(QStringLiteral("口令"));
        msgs.AnswerInput(QStringLiteral("口令"));
        EXPECT_TRUE(qm::CheckPws(ini));
        EXPECT_EQ(msgs.Texts(), QStringList({"请输入密码", "请再次输入密码", "密码设置完成！"}));
        EXPECT_TRUE(msgs.All()[0].masked && msgs.All()[1].masked);
        EXPECT_EQ(msgs.Last().kind, Shown::Information);
        EXPECT_TRUE(Stored().startsWith("pbkdf2-sha256$"));
        EXPECT_TRUE(qm::LoginHashMatches(Stored(), QStringLiteral("口令")));
    }
    const QString set = Stored();
    { // two different entries: refused, nothing stored
        ScriptedMessages msgs;
        msgs.AnswerInput("new1");
        msgs.AnswerInput("new2");
        EXPECT_FALSE(qm::CheckPws(ini));
        EXPECT_EQ(msgs.Last().kind, Shown::Error);
        EXPECT_EQ(msgs.Last().text, "两次输入的密码不同，无法设置密码！");
        EXPECT_EQ(Stored(), set);
    }
    for (int cancelAt : {0, 1}) { // cancelled at either entry: silent, nothing stored
        ScriptedMessages msgs;
        if (cancelAt == 1) msgs.AnswerInput("new1");
        msgs.CancelInput();
        EXPECT_FALSE(qm::CheckPws(ini));
        EXPECT_EQ(msgs.All().size(), size_t(cancelAt + 1));
        EXPECT_EQ(Stored(), set);
    }
    { // change
        ScriptedMessages msgs;
        msgs.AnswerInput("new");
        msgs.AnswerInput("new");
        EXPECT_TRUE(qm::CheckPws(ini));
        EXPECT_TRUE(qm::LoginHashMatches(Stored(), "new"));
        EXPECT_FALSE(qm::LoginHashMatches(Stored(), QStringLiteral("口令")));
    }
    { // two empty entries switch the login off
        ScriptedMessages msgs;
        msgs.AnswerInput("");
        msgs.AnswerInput("");
        EXPECT_TRUE(qm::CheckPws(ini));
        EXPECT_EQ(msgs.Last().text, "密码设置完成！");
        EXPECT_EQ(Stored(), "");
        EXPECT_EQ(qm::CheckLogin(ini), LoginResult::NoPassword);
    }
}

// The program's own settings file holds the digest: owner-only when any write creates it, and an
// older readable one is tightened when the password is set.
TEST_F(LoginPassword, TheProgramsSettingsFileIsOwnerOnly) {
    qm::SetProgramDirForTesting(QString::fromStdString(dir.str()));
    const QString main = qm::MainSettingsPath();
    const auto mode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(main).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    ASSERT_TRUE(
        qm::IniFile(main).WriteString(QStringLiteral("Main"), QStringLiteral("发证机关"), QStringLiteral("公安局")));
    EXPECT_EQ(mode(), 0600u);
    ASSERT_EQ(::chmod(QFile::encodeName(main).constData(), 0644), 0);
    {
        ScriptedMessages msgs;
        msgs.AnswerInput(QStringLiteral("口令"));
        msgs.AnswerInput(QStringLiteral("口令"));
        EXPECT_TRUE(qm::CheckPws());
    }
    EXPECT_EQ(mode(), 0600u);
    EXPECT_TRUE(qm::LoginHashMatches(qm::IniFile(main).ReadString(kMain, kKey), QStringLiteral("口令")));
    qm::SetProgramDirForTesting(QString());
}

TEST_F(LoginPassword, FailedSaveIsReportedNotConfirmed) {
    // A folder where the settings file should be: the write must fail.
    const QString blocked = QString::fromStdString(dir.str()) + "/blocked.ini";
    dir.write("blocked.ini/x", "");
    ScriptedMessages msgs;
    msgs.AnswerInput("pw");
    msgs.AnswerInput("pw");
    EXPECT_FALSE(qm::CheckPws(blocked));
    EXPECT_EQ(msgs.Last().kind, Shown::Error);
    EXPECT_FALSE(msgs.Texts().contains("密码设置完成！"));
}

} // namespace

namespace {

// A hand-edited iteration count is refused before any work once it is above the cap: 10,000,000
// made each login take many seconds.
TEST(LoginIterations, CountsAboveTheCapAreRefusedUnworked) {
    const QString good = qm::MakeLoginHash("pw", kFast);
    const auto with = [&](const char* count) {
        return QString(good).replace("$1000$", QStringLiteral("$%1$").arg(count));
    };
    struct Case {
        const char* count;
        int expect;
    } cases[] = {
        {"1000", 1000},   {"100000", 100000}, {"2000000", 2000000}, {"2000001", -1},
        {"10000000", -1}, {"999", -1},        {"-5", -1},           {"1e6", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(qm::StoredLoginIterations(with(c.count)), c.expect) << c.count;
    EXPECT_EQ(qm::StoredLoginIterations(qm::MakeLoginHash("pw")), qm::LoginIterations);
    EXPECT_FALSE(qm::LoginHashMatches(with("10000000"), "pw"));
}

} // namespace
