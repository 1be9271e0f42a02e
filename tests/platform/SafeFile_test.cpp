// The one save layer under the program's own files: stale temporaries swept, live ones left to
// their save, and a full or read-only disk reported in the user's words with the old file kept.
#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "platform/core/SafeFile.h"

#include "tests/common/QText.h"
#include "tests/common/SmallDisk.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qmtest::Q;

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A temporary whose save was killed is removed by the next save of the same file; one that a
// running save holds, and the temporaries of other files, are not.
TEST(SafeFile, StaleTemporariesAreSweptLiveOnesKept) {
    qmtest::TempDir dir;
    const fs::path target = dir.path() / "t.txt";
    dir.write(".t.txt.qmsave-0badf00d", "killed");
    dir.write(".u.txt.qmsave-0badf00d", "another file's");
    dir.write(".t.txt.qmsave-1234abcd", "running");
    const int live = ::open((dir.path() / ".t.txt.qmsave-1234abcd").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    EXPECT_TRUE(qm::IsSaveTemporaryName(".t.txt.qmsave-0badf00d"));
    EXPECT_FALSE(qm::IsSaveTemporaryName("t.txt"));

    ASSERT_TRUE(qm::WriteFileSafely(target.string(), "new"));
    EXPECT_EQ(qmtest::TempDir::read(target), "new");
    EXPECT_EQ(Names(dir.path()),
              (std::vector<std::string>{".t.txt.qmsave-1234abcd", ".u.txt.qmsave-0badf00d", "t.txt"}));
    ::close(live);
    ASSERT_TRUE(qm::WriteFileSafely(target.string(), "newer"));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{".u.txt.qmsave-0badf00d", "t.txt"}));

    // Abandoned and failed saves leave nothing.
    {
        qm::SafeFileWriter w;
        ASSERT_TRUE(w.Open(target.string()));
        ASSERT_TRUE(w.Write("half"));
    }
    int err = 0;
    EXPECT_FALSE(qm::WriteFileSafely((dir.path() / "no" / "x.txt").string(), "x", &err));
    EXPECT_EQ(qm::FileErrorText(err), "文件夹不存在");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{".u.txt.qmsave-0badf00d", "t.txt"}));
    EXPECT_EQ(qmtest::TempDir::read(target), "newer");

    // A name at the system's limit still gets its temporary.
    const std::string longest(255, 'n');
    EXPECT_TRUE(qm::WriteFileSafely((dir.path() / longest).string(), "long"));
    EXPECT_EQ(qmtest::TempDir::read(dir.path() / longest), "long");
}

// The program's own files (tables in GBK lines, settings) on a full and on a read-only disk, in a
// child process with a mount namespace of its own (it may be the only thread there).
TEST(SafeFile, ProgramFilesOnFullAndReadOnlyDisks) {
    QMTEST_NEED_SMALL_DISK(qmtest::CanMountSmallDisks());
    qmtest::TempDir dir;
    const fs::path disk = dir.path() / "disk";
    fs::create_directory(disk);
    EXPECT_TRUE(qmtest::InChildWithSmallDisk(disk, "256k", [&](qmtest::ChildChecks& check) {
        const QString table = Q(disk / "往来单位数据.txt"), ini = Q(disk / "Tessarin.ini");
        check(qm::WriteGbkLines(table, {Q("\"旧单位\"")}), "old table");
        qm::IniFile settings(ini);
        check(settings.WriteString(Q("Main"), Q("Key"), Q("旧值")), "old settings");
        const std::string oldTable = qmtest::TempDir::read(disk / "往来单位数据.txt");
        const std::string oldIni = qmtest::TempDir::read(disk / "Tessarin.ini");
        qmtest::FillDisk(disk);
        for (const char* reason : {"磁盘空间不足", "磁盘是只读的"}) {
            QString error;
            check(!qm::WriteGbkLines(table, QStringList(500, Q("\"新单位\"")), &error) &&
                      error.contains(QString::fromUtf8(reason)),
                  std::string("table: ") + error.toStdString());
            check(!settings.WriteString(Q("Main"), Q("Key"), QString(5000, QChar(u'新'))) &&
                      settings.LastError().contains(QString::fromUtf8(reason)),
                  std::string("settings: ") + settings.LastError().toStdString());
            check(qmtest::TempDir::read(disk / "往来单位数据.txt") == oldTable, "table kept");
            check(qmtest::TempDir::read(disk / "Tessarin.ini") == oldIni, "settings kept");
            // The table's lock file stays beside it, as it must.
            check(Names(disk) ==
                      std::vector<std::string>{".往来单位数据.txt.lock", "Tessarin.ini", "filler", "往来单位数据.txt"},
                  "nothing left behind");
            qmtest::RemountReadOnly(disk);
        }
    }));
}
