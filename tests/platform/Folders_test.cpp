/*
 * Checks the program folder and its test override, one-level folder creation, and the desktop
 * launcher file: its numbered name, its contents and the escaping of its Exec line. Launchers and
 * folders are made inside a temporary folder, and the program folder override is cleared again
 * after use.
 */
#include "platform/Folders.h"

#include "tests/common/QText.h"
#include "tests/common/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
using qmtest::Q;
}

// The override gains a trailing slash, and an empty override brings back the executable's folder.
TEST(Folders, ProgramDirIsTheExecutablesFolderUnlessOverridden) {
    const QString real = qm::ProgramDir();
    EXPECT_TRUE(real.endsWith('/'));
    EXPECT_TRUE(QFileInfo(real).isDir());
    qm::SetProgramDirForTesting("/tmp/x");
    EXPECT_EQ(qm::ProgramDir(), "/tmp/x/");
    qm::SetProgramDirForTesting(QString());
    EXPECT_EQ(qm::ProgramDir(), real);
}

TEST(Folders, EnsureDirCreatesOneLevel) {
    qmtest::TempDir dir;
    EXPECT_TRUE(qm::EnsureDir(Q(dir.path() / "打印记录")));
    EXPECT_TRUE(QFileInfo(Q(dir.path() / "打印记录")).isDir());
    EXPECT_TRUE(qm::EnsureDir(Q(dir.path() / "打印记录"))); // already there
    // A missing parent folder "a" means failure, as does an empty path.
    EXPECT_FALSE(qm::EnsureDir(Q(dir.path() / "a" / "b"))); // no parents
    EXPECT_FALSE(qm::EnsureDir(QString()));
}

// X.desktop and X(1).desktop are taken, so the .lnk name comes out as X(2).desktop. Path is the
// target's folder, and Comment is the third argument.
TEST(Folders, LauncherNumbersExistingNames) {
    qmtest::TempDir dir;
    dir.write("X.desktop", "old");
    dir.write("X(1).desktop", "old");
    const QString target = Q(dir.path() / "my app" / "qilmora");
    const QString written = qm::CreateDesktopLauncher(target, Q(dir.path() / "X.lnk"), "票据打印");
    EXPECT_EQ(written, Q(dir.path() / "X(2).desktop"));
    EXPECT_EQ(dir.read(dir.path() / "X.desktop"), "old");

    QFile f(written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("Exec=\"" + target + "\"\n"));
    EXPECT_TRUE(text.contains("Path=" + Q(dir.path() / "my app") + "\n"));
    EXPECT_TRUE(text.contains("Comment=票据打印\n"));
    EXPECT_TRUE(QFileInfo(written).permissions() & QFileDevice::ExeOwner);

    // A folder that cannot hold the file: failure is visible.
    EXPECT_TRUE(qm::CreateDesktopLauncher(target, Q(dir.path() / "X.desktop" / "Y.lnk"), "").isEmpty());
}

TEST(Folders, LauncherQuotesShellCharacters) {
    qmtest::TempDir dir;
    // The $, the double quote and the % in the target must come out escaped in the Exec line.
    const QString written = qm::CreateDesktopLauncher("/opt/a$b\"c%d", Q(dir.path() / "L"), "");
    QFile f(written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Exec value: "/opt/a\$b\"c%%d" with the backslashes doubled once more as a string value.
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(R"(Exec="/opt/a\\$b\\"c%%d")"));
}

TEST(Folders, DesktopAndTempEndInSlash) {
    EXPECT_TRUE(qm::DesktopDir().endsWith('/'));
    EXPECT_TRUE(qm::SystemTempDir().endsWith('/'));
}
