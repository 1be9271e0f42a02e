#include "mainwindow/StartupChecks.h"

#include "platform/Folders.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

namespace {

struct LocationCase {
    const char* app;
    const char* temp;
    const char* desktop;
    const char* home;
    QString expected;
};

TEST(StartupChecks, RefusesTemporaryAndDesktopFolders) {
    const QString none;
    const LocationCase cases[] = {
        {"/tmp/rar$1/", "/tmp/", "/home/u/Desktop/", "/home/u/", qm::RunFromTempMessage},
        {"/TMP/Extract/", "/tmp", "/home/u/Desktop", "/home/u", qm::RunFromTempMessage}, // letter case
        {"/tmpfiles/prog/", "/tmp/", "/home/u/Desktop/", "/home/u/", none},              // whole folder names
        {"/home/u/Desktop/prog/", "/tmp/", "/home/u/Desktop/", "/home/u/", qm::RunFromDesktopMessage},
        {"/home/u/Desktop/", "/tmp/", "/home/u/Desktop/", "/home/u/", qm::RunFromDesktopMessage},
        {"/home/u/Desktop/../prog/", "/tmp/", "/home/u/Desktop/", "/home/u/", none},
        {"/home/u/prog/", "/tmp/", "/home/u/", "/home/u/", none},     // desktop = home
        {"/home/u/prog/", "/tmp/", "/", "/home/u/", none},            // desktop unknown
        {"/home/u/prog/", "/", "/home/u/Desktop/", "/home/u/", none}, // odd TMPDIR
        {"/opt/qilmora/", "/tmp/", "/home/u/Desktop/", "/home/u/", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qm::StartLocationProblem(c.app, c.temp, c.desktop, c.home), c.expected) << c.app << " " << c.temp;
}

TEST(StartupChecks, ShowsTheRefusalAsWarning) {
    qmtest::TempDir dir; // below the system's temporary folder
    qm::SetProgramDirForTesting(QString::fromStdString(dir.str()));
    qmtest::ScriptedMessages msgs;
    EXPECT_FALSE(qm::CheckStartLocation());
    qm::SetProgramDirForTesting(QString());
    ASSERT_EQ(msgs.All().size(), 1u);
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Warning);
    EXPECT_EQ(msgs.Last().text, qm::RunFromTempMessage);
    EXPECT_EQ(msgs.Last().caption, qm::kMsgCaption);
}

TEST(StartupChecks, NoAdministratorRightsNeededOnLinux) {
    qmtest::ScriptedMessages msgs;
    EXPECT_TRUE(qm::CheckAdminRights());
    EXPECT_TRUE(msgs.Empty());
}

} // namespace
