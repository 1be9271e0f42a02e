// Print records and batch files hold payment passwords: owner-only folders and files, records synced
// as soon as they are written; the counterpart table is never saved over when it could not be read.
#include "data/RecordViews.h"
#include "mainwindow/BatchFiles.h"
#include "mainwindow/PrintRecords.h"
#include "platform/Folders.h"
#include "platform/TableFile.h"
#include "platform/TextFile.h"
#include "print/ShareU.h"
#include "tests/common/QText.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

// Its own names, apart from those of the files compiled with it in one batch.
namespace private_records_test {

namespace {

using qmtest::Q;

mode_t ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QStringList syncs;
void RecordSync(const QString& what) { syncs.append(what); }

class PrivateRecords : public ::testing::Test {
protected:
    void SetUp() override {
        oldMask = ::umask(022);
        qm::SetProgramDirForTesting(Q(dir.path()) + QStringLiteral("/"));
        KhdwList.clear();
    }
    void TearDown() override {
        qm::SetSyncObserverForTesting(nullptr);
        qm::SetProgramDirForTesting(QString());
        KhdwList.clear();
        ::umask(oldMask);
    }
    qmtest::TempDir dir;
    mode_t oldMask = 0;
};

TEST_F(PrivateRecords, RecordAndBatchFilesAreOwnerOnly) {
    const QDate day(2024, 3, 9);
    struct Case {
        const char* name;
        const char* folder;
        const char* file;
        bool (*write)(const QDate&);
    } cases[] = {
        {"print record", "打印记录", "工行2024.txt",
         [](const QDate& d) {
             return AppendPrintRecord(QStringLiteral("工行"), QStringLiteral("\"1\",\"密码\""), nullptr, d);
         }},
        {"batch line", "批打数据", "工行.tsk",
         [](const QDate&) { return qm::AppendTskLine(QStringLiteral("工行"), QStringLiteral("\"密码\"")); }},
        {"batch save", "批打数据", "农行.tsk",
         [](const QDate&) {
             return qm::SaveTskRows(qm::TskFileName(QStringLiteral("农行")), {{QStringLiteral("密码")}});
         }},
        {"generated batch", "批打数据", "建行.tsk",
         [](const QDate&) {
             return qm::WriteGeneratedTsk(qm::TskFileName(QStringLiteral("建行")), {{QStringLiteral("密码")}}, false);
         }},
    };
    for (bool existedOpen : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (existedOpen ? ", folder and file were world-readable" : ""));
            const auto folder = dir.path() / c.folder;
            const auto file = folder / c.file;
            if (existedOpen) {
                std::filesystem::create_directories(folder);
                ::chmod(folder.c_str(), 0755);
                dir.write(std::string(c.folder) + "/" + c.file, "\"old\"\r\n");
                ::chmod(file.c_str(), 0644);
                qm::ForgetTablesForTesting(); // files found as the program starts, not written by it
            }
            ASSERT_TRUE(c.write(day));
            EXPECT_EQ(ModeOf(folder), 0700u);
            EXPECT_EQ(ModeOf(file), 0600u);
        }
        std::filesystem::remove_all(dir.path() / "打印记录");
        std::filesystem::remove_all(dir.path() / "批打数据");
    }
}

TEST_F(PrivateRecords, PrintRecordReachesTheDiskAtOnce) {
    qm::SetSyncObserverForTesting(RecordSync);
    syncs.clear();
    ASSERT_TRUE(AppendPrintRecord(QStringLiteral("工行"), QStringLiteral("\"1\""), nullptr, QDate(2024, 3, 9)));
    const QString file = Q(dir.path()) + QStringLiteral("/打印记录/工行2024.txt");
    EXPECT_TRUE(syncs.contains(QStringLiteral("file:") + file)) << syncs.join(' ').toStdString();
    EXPECT_TRUE(syncs.contains(QStringLiteral("folder:") + Q(dir.path()) + QStringLiteral("/打印记录")));
}

// A link at a record file's name is never followed: a dangling one makes no file where it points,
// one to another file leaves it as it was (its mode too); the check and the append both refuse.
TEST_F(PrivateRecords, PrintRecordNeverFollowsALink) {
    const QDate day(2024, 3, 9);
    for (const bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "dangling" : "to another file");
        const auto target = dir.path() / "elsewhere.txt";
        std::filesystem::remove(target);
        if (!dangling) {
            dir.write("elsewhere.txt", "mine\n");
            ::chmod(target.c_str(), 0644);
        }
        std::filesystem::create_directories(dir.path() / "打印记录");
        const auto record = dir.path() / "打印记录" / "工行2024.txt";
        std::filesystem::remove(record);
        std::filesystem::create_symlink(target, record);
        QString checkError, appendError;
        EXPECT_FALSE(CanAppendPrintRecord(QStringLiteral("工行"), &checkError, day));
        EXPECT_FALSE(AppendPrintRecord(QStringLiteral("工行"), QStringLiteral("\"1\",\"密码\""), &appendError, day));
        for (const QString& e : {checkError, appendError})
            EXPECT_TRUE(e.contains(QStringLiteral("链接"))) << e.toStdString();
        EXPECT_EQ(std::filesystem::exists(target), !dangling);
        if (!dangling) {
            EXPECT_EQ(qmtest::TempDir::read(target), "mine\n");
            EXPECT_EQ(ModeOf(target), 0644u);
        }
    }
}

// The counterpart table exists but can't be read (here: far too large): the built-in lines are
// shown, the user is told, and changing a counterpart never replaces the real file.
TEST_F(PrivateRecords, UnreadableCounterpartTableIsNeverSavedOver) {
    qmtest::ScriptedMessages msgs;
    const auto table = dir.path() / "往来单位数据.txt";
    { std::ofstream(table, std::ios::binary) << "x"; }
    std::filesystem::resize_file(table, std::uintmax_t(qm::kMaxWholeFileBytes) + 1);
    KhdwList = qm::ReadTableOrDefaults(qm::KhdwFileName(), {QStringLiteral("\"内置单位\"")});
    ASSERT_EQ(msgs.All().size(), 1u);
    EXPECT_EQ(KhdwList, QStringList{QStringLiteral("\"内置单位\"")});
    QString error;
    EXPECT_FALSE(SaveKhdwLine(QStringLiteral("\"改过的单位\""), false, 0, &error));
    EXPECT_FALSE(SaveKhdwLine(QStringLiteral("\"新单位\""), true, -1, &error));
    EXPECT_EQ(std::filesystem::file_size(table), std::uintmax_t(qm::kMaxWholeFileBytes) + 1);
}

} // namespace

} // namespace private_records_test
