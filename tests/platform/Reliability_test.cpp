// Writes and reads under the conditions a real office meets: a full disk, a file-size limit, a power
// cut, files too large to read, files that can't be read, private folders.
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"

#include "tests/common/FileSizeLimit.h"
#include "tests/common/QText.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Its own names, apart from those of the files compiled with it in one batch.
namespace reliability_test {

namespace {

using qmtest::Q;

QStringList syncs;
void RecordSync(const QString& what) { syncs.append(what); }

// A file of the given size without its bytes on disk.
void MakeSparse(const std::filesystem::path& p, std::uintmax_t size) {
    { std::ofstream(p, std::ios::binary); }
    std::filesystem::resize_file(p, size);
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

} // namespace

// The reason of a failed write is the system's, in words a user understands: never "Unknown error".
TEST(Reliability, FailedWritesSayWhy) {
    qmtest::TempDir dir;
    const QByteArray big(256 << 10, 'x');
    struct Case {
        const char* name;
        bool (*write)(const QString& path, const QByteArray& bytes, QString* error);
        QString path;
        const char* reason;
    } cases[] = {
        {"atomic save past the size limit", qm::WriteFileAtomic, Q(dir.path() / "a.txt"), "文件超过了系统允许的大小"},
        {"append past the size limit", qm::AppendFileSynced, Q(dir.path() / "b.txt"), "文件超过了系统允许的大小"},
        {"append to a full disk", qm::AppendFileSynced, QStringLiteral("/dev/full"), "磁盘空间不足"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        {
            const qmtest::FileSizeLimit limit(64 << 10);
            EXPECT_FALSE(c.write(c.path, big, &error));
        }
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("Unknown"))) << error.toStdString();
    }
    // A cut-short append leaves nothing behind.
    EXPECT_FALSE(QFileInfo::exists(Q(dir.path() / "b.txt")));
    EXPECT_FALSE(QFileInfo::exists(Q(dir.path() / "a.txt")));
    EXPECT_EQ(qm::SystemErrorText(ENOSPC), QStringLiteral("磁盘空间不足"));
    EXPECT_EQ(qm::SystemErrorText(EROFS), QStringLiteral("磁盘是只读的"));
}

// Under a file-size limit a large save must fail and be reported, not end the program (a child
// process, with the signal's default action, as the program starts).
TEST(Reliability, SaveBeyondTheFileSizeLimitFailsInsteadOfKilling) {
    qmtest::TempDir dir;
    const QString path = Q(dir.path() / "big.txt");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        qm::SetUpProcess();
        rlimit r{};
        ::getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = 16 << 10;
        ::setrlimit(RLIMIT_FSIZE, &r);
        QString error;
        const bool saved = qm::WriteFileAtomic(path, QByteArray(1 << 20, 'x'), &error);
        ::_exit(!saved && error.contains(QStringLiteral("文件超过了系统允许的大小")) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// What is saved reaches the disk: the file, and the folder entry of a rename or a new file.
TEST(Reliability, SavesAndAppendsAreSynced) {
    qmtest::TempDir dir;
    const QString folder = Q(dir.path());
    qm::SetSyncObserverForTesting(RecordSync);
    struct Case {
        const char* name;
        bool (*write)(const QString&, const QByteArray&, QString*);
        QString path;
        QStringList expect;
    } cases[] = {
        {"atomic save", qm::WriteFileAtomic, folder + "/a.txt", {"file:" + folder + "/a.txt", "folder:" + folder}},
        {"append to a new file",
         qm::AppendFileSynced,
         folder + "/r.txt",
         {"file:" + folder + "/r.txt", "folder:" + folder}},
        {"append to that file", qm::AppendFileSynced, folder + "/r.txt", {"file:" + folder + "/r.txt"}},
    };
    for (const Case& c : cases) {
        syncs.clear();
        EXPECT_TRUE(c.write(c.path, "line\r\n", nullptr)) << c.name;
        EXPECT_EQ(syncs, c.expect) << c.name;
    }
    qm::SetSyncObserverForTesting(nullptr);
    EXPECT_EQ(qmtest::TempDir::read(dir.path() / "r.txt"), "line\r\nline\r\n");
}

// Whole-file reads stop at a limit no office file reaches, with a message, instead of filling the
// memory; every reader built on them refuses the same way.
TEST(Reliability, FilesBeyondTheLimitAreRefused) {
    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs; // the refused profile is reported
    const auto huge = dir.path() / "huge.txt";
    MakeSparse(huge, std::uintmax_t(qm::kMaxWholeFileBytes) + 1);
    const QString path = Q(huge);
    QByteArray bytes;
    QString error;
    EXPECT_FALSE(qm::ReadFileBytes(path, bytes, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("太大"))) << error.toStdString();
    EXPECT_TRUE(bytes.isEmpty());
    QStringList lines;
    EXPECT_FALSE(qm::ReadGbkLines(path, lines, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("64 MB"))) << error.toStdString();
    // A profile that large reads as nothing and is never written over.
    qm::IniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_FALSE(ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(std::filesystem::file_size(huge), std::uintmax_t(qm::kMaxWholeFileBytes) + 1);
    // Just below the limit is read.
    const auto small = dir.path() / "small.txt";
    MakeSparse(small, 1 << 20);
    EXPECT_TRUE(qm::ReadFileBytes(Q(small), bytes, &error));
    EXPECT_EQ(bytes.size(), 1 << 20);
}

// Texts read as lines cost memory per line and per item however short they are: a file far under
// the byte limit that is nothing but line ends, commas or section headers is refused the same way,
// naming the file and the reason, and a profile refused so is never written over.
TEST(Reliability, TextsOfTooManyLinesItemsOrSectionsAreRefused) {
    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs;
    // The count the budget uses is the count of lines the split makes.
    for (const char* t : {"", "a", "a\r", "a\r\n", "\r\r", "\r\n\n", "a\nb", "\n\r\r\nx"})
        EXPECT_EQ(qm::CountTextLines(t), qm::SplitGbkLines(t).size()) << QByteArray(t).toHex().toStdString();
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* why;
    } cases[] = {
        {"bare CR", QByteArray(qm::kMaxTextLines + 1, '\r'), "行"},
        {"LF after text", "x" + QByteArray(qm::kMaxTextLines, '\n') + "y", "行"},
        {"commas", QByteArray(qm::kMaxTextItems + 1, ','), "栏目"},
        {"LF under the line count", QByteArray(900000, '\n'), "过大"}, // a line costs more than its byte
        {"letters between blanks", QByteArray("a ").repeated(qm::kMaxTextItems + 1), "栏目"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.write("表.txt", c.bytes.toStdString());
        QStringList lines;
        QString error;
        EXPECT_FALSE(qm::ReadGbkLines(Q(file), lines, &error));
        EXPECT_TRUE(lines.isEmpty());
        EXPECT_TRUE(error.contains(Q(file)) && error.contains(QString::fromUtf8(c.why))) << error.toStdString();
    }
    // Just under the budgets is read.
    const auto fine = dir.write("fine.txt", std::string(1000, ',') + "\r\n" + std::string(1000, '\n'));
    QStringList lines;
    EXPECT_TRUE(qm::ReadGbkLines(Q(fine), lines));
    EXPECT_EQ(lines.size(), 1001);
    // A profile of nothing but section headers.
    const auto ini = dir.write("qilmora.ini", QByteArray("[s]\r\n").repeated(100001).toStdString());
    qm::IniFile profile(Q(ini));
    EXPECT_EQ(profile.ReadString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("def")),
              QStringLiteral("def"));
    EXPECT_FALSE(profile.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_TRUE(profile.LastError().contains(Q(ini)) && profile.LastError().contains(QStringLiteral("节")))
        << profile.LastError().toStdString();
    EXPECT_EQ(std::filesystem::file_size(ini), 500005u);
    // The clerk is told once which profile was refused and why, however often it is read.
    ASSERT_EQ(msgs.Texts().size(), 1);
    EXPECT_TRUE(msgs.Texts().at(0).contains(QDir::toNativeSeparators(Q(ini))) &&
                msgs.Texts().at(0).contains(QStringLiteral("节")))
        << msgs.Texts().at(0).toStdString();
    // One section header fewer is a profile like any other.
    dir.write("qilmora.ini", QByteArray("[s]\r\n").repeated(100000).toStdString());
    EXPECT_TRUE(profile.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(profile.ReadString(QStringLiteral("s"), QStringLiteral("k")), QStringLiteral("v"));
}

// A table that exists but can't be read: the defaults stand in on screen, the user is told, and no
// save replaces the file until it has been read.
TEST(Reliability, UnreadableTableIsReportedAndNeverWrittenOver) {
    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs;
    const QStringList defaults{QStringLiteral("默认")};
    struct Case {
        const char* name;
        void (*make)(const std::filesystem::path&);
    } cases[] = {
        {"too large",
         [](const std::filesystem::path& p) { MakeSparse(p, std::uintmax_t(qm::kMaxWholeFileBytes) + 10); }},
        {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.path() / ("表" + std::to_string(++n) + ".txt");
        c.make(file);
        const QString path = Q(file);
        msgs.Clear();
        EXPECT_EQ(qm::ReadTableOrDefaults(path, defaults), defaults);
        ASSERT_EQ(msgs.All().size(), 1u);
        EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Error);
        EXPECT_TRUE(msgs.Last().text.contains(path)) << msgs.Last().text.toStdString();
        EXPECT_TRUE(qm::IsGuardedUnreadFile(path));
        QString error;
        EXPECT_FALSE(qm::WriteGbkLines(path, defaults, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("没有写入"))) << error.toStdString();
        EXPECT_FALSE(qm::AppendFileSynced(path, "x", &error));
    }
    // Once the file reads, it may be saved again.
    const auto file = dir.path() / "表1.txt";
    std::filesystem::resize_file(file, 0);
    QStringList lines;
    ASSERT_TRUE(qm::ReadGbkLines(Q(file), lines));
    EXPECT_FALSE(qm::IsGuardedUnreadFile(Q(file)));
    EXPECT_TRUE(qm::WriteGbkLines(Q(file), defaults));
    // A missing table is no failure: the defaults, silently.
    msgs.Clear();
    EXPECT_EQ(qm::ReadTableOrDefaults(Q(dir.path() / "无.txt"), defaults), defaults);
    EXPECT_TRUE(msgs.Empty());
}

// Folders of private data are owner-only, their files too; existing ones are tightened on the next
// write.
TEST(Reliability, PrivateFoldersAndTheirFilesAreOwnerOnly) {
    qmtest::TempDir dir;
    const mode_t oldMask = ::umask(022);
    const QString fresh = Q(dir.path() / "新");
    const QString old = Q(dir.path() / "旧");
    ASSERT_TRUE(QDir().mkdir(old));
    ::chmod(QFile::encodeName(old).constData(), 0755);
    dir.write("旧/a.txt", "a");
    dir.write("旧/b.txt", "b");
    ::chmod((dir.path() / "旧" / "a.txt").c_str(), 0644);
    ::chmod((dir.path() / "旧" / "b.txt").c_str(), 0644);
    for (const QString& folder : {fresh, old}) {
        ASSERT_TRUE(qm::EnsurePrivateDir(folder));
        EXPECT_EQ(ModeOf(folder), 0700u) << folder.toStdString();
        ASSERT_TRUE(qm::WriteFileAtomic(folder + "/a.txt", "new"));
        ASSERT_TRUE(qm::AppendFileSynced(folder + "/b.txt", "more"));
        EXPECT_EQ(ModeOf(folder + "/a.txt"), 0600u) << folder.toStdString();
        EXPECT_EQ(ModeOf(folder + "/b.txt"), 0600u) << folder.toStdString();
    }
    // Elsewhere files keep the usual mode.
    ASSERT_TRUE(qm::WriteFileAtomic(Q(dir.path() / "open.txt"), "x"));
    EXPECT_EQ(ModeOf(Q(dir.path() / "open.txt")), 0644u);
    ::umask(oldMask);
}

} // namespace reliability_test
