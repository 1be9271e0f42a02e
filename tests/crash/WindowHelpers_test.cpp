#include "crash/ui/IniHelpers.h"
#include "crash/ui/WindowHelpers.h"
#include "tests/common/TempDir.h"

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QClipboard>
#include <QWidget>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qm::crash;

TEST(WindowHelpers, WindowsRectAndSnapshot) {
    int pid = static_cast<int>(getpid());
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    EXPECT_EQ(GetProcessWindowsRect(pid), QRect(QPoint(-1, -1), QPoint(-1, -1)));
    EXPECT_EQ(FindProcessWindow(pid), nullptr);
    SnapshotProcessWindows();
    QWidget a, b;
    a.setGeometry(10, 20, 100, 50);
    b.setGeometry(300, 40, 20, 20);
    a.show();
    b.show();
    QRect r = GetProcessWindowsRect(pid);
    EXPECT_EQ(r.left(), a.frameGeometry().left());
    EXPECT_EQ(r.right(), b.frameGeometry().right());
    EXPECT_NE(FindProcessWindow(pid), nullptr);
    EXPECT_EQ(FindProcessWindow(pid + 100000), nullptr);
    EXPECT_EQ(GetProcessWindowsRect(pid + 100000), QRect(QPoint(-1, -1), QPoint(-1, -1)));
    QWidget tool(nullptr, Qt::Tool);
    tool.setGeometry(0, 0, 10, 10);
    tool.show();
    EXPECT_FALSE(IsApplicationWindow(&tool));
    EXPECT_TRUE(IsApplicationWindow(&a));
    EXPECT_TRUE(IsOwnProcessWindow(&a));
    EXPECT_FALSE(IsPreexistingWindow(&a));
    SnapshotProcessWindows();
    EXPECT_TRUE(IsPreexistingWindow(&a));
}

TEST(WindowHelpers, Clipboard) {
    QApplication::clipboard()->setText("keep");
    CopyTextToClipboard("");
    EXPECT_EQ(QApplication::clipboard()->text(), "keep");
    CopyTextToClipboard("报告 report");
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("报告 report"));
}

TEST(IniHelpers, ReadAndWriteInTheUserFolder) {
    qmtest::TempDir dir;
    std::string old = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1);
    EXPECT_EQ(ReadIniString("TrivaneLog.ini", "Dialog", "Col0", "80"), "80");
    ASSERT_TRUE(WriteIniString("TrivaneLog.ini", "Dialog", "Col0", "120"));
    EXPECT_EQ(ReadIniString("TrivaneLog.ini", "dialog", "COL0", "80"), "120");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "TrivaneLog" / "TrivaneLog.ini"));
    std::string other = (dir.path() / "x.ini").string();
    ASSERT_TRUE(WriteIniString(other, "S", "名字", "值"));
    EXPECT_EQ(ReadIniString(other, "S", "名字", ""), "值");
    if (old.empty()) unsetenv("XDG_CONFIG_HOME");
    else setenv("XDG_CONFIG_HOME", old.c_str(), 1);
}
