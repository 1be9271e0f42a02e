// Saves of every format under kills, a full disk and a read-only disk: the target is always one
// whole file, old or new; the reason is one a user understands; no temporary stays behind.
#include "platform/core/SafeFile.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/SmallDisk.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Format {
    const char* Name;
    const char* Ext;
    int Code;
};
const Format kFormats[] = {{"xls", ".xls", xlsFormatBIFF8},
                           {"xlsx", ".xlsx", xlsFormatXLSX},
                           {"csv", ".csv", xlsFormatCSV},
                           {"html", ".htm", xlsFormatHTML},
                           {"rtf", ".rtf", xlsFormatRTF}};
void PrintTo(const Format& f, std::ostream* out) { *out << f.Name; }

// The first cell names the version; the last row closes it.
std::shared_ptr<TXLSWorkbook> Book(const std::string& version, int rows) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, version);
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < 6; ++c) {
            if (c % 2) s->SetCellValue(r, c, r * 10.25 + c);
            else s->SetCellValue(r, c, "文本" + std::to_string(r) + "-" + std::to_string(c) + version);
        }
    s->SetCellValue(rows, 0, "末行" + version);
    return wb;
}

std::vector<std::string> Temporaries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (qm::IsSaveTemporaryName(e.path().filename().string())) names.push_back(e.path().filename().string());
    return names;
}

std::string Text(const XLSVariant& v) {
    const auto* s = std::get_if<std::string>(&v);
    return s ? *s : std::string();
}

// The version of a whole workbook file read back by our reader, or "" when it is not one.
std::string WorkbookVersion(const fs::path& file, int rows) {
    auto wb = TXLSWorkbook::Create();
    if (wb->Open(file.string()) != xlsOk) return {};
    auto s = wb->GetWorksheets().GetItem(1);
    if (!s) return {};
    const std::string version = Text(s->GetCellValue(0, 0));
    return Text(s->GetCellValue(rows, 0)) == "末行" + version ? version : std::string();
}

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

mode_t CurrentUmask() {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
}

} // namespace

// 20 SIGKILLs at seeded pseudo-random times during big saves made by a child process: after
// each, the target is the old or the new file, whole; a temporary of a killed save is gone after
// the next save.
class KilledSave : public ::testing::TestWithParam<Format> {};

TEST_P(KilledSave, LeavesTheOldOrTheNewFile) {
    const Format f = GetParam();
    qmtest::TempDir temp;
    // In memory where possible: a sync of a busy disk can take seconds, and what is checked here
    // is what a kill leaves, not what a power cut does.
    const qmtest::SmallDisk disk(temp.path() / "disk", "256m");
    const fs::path& dir = disk.At;
    const fs::path target = dir / (std::string("book") + f.Ext);
    const int rows = f.Code == xlsFormatCSV ? 1500 : f.Code == xlsFormatXLSX ? 2500 : 6000;
    auto a = Book("A", rows), b = Book("B", rows);
    const bool csv = f.Code == xlsFormatCSV;
    // Delimited text is compared byte for byte with whole saves made beside.
    std::string bytesA, bytesB;
    if (csv) {
        ASSERT_EQ(a->SaveAsFormat((temp.path() / "a.ref").string(), f.Code), xlsOk);
        ASSERT_EQ(b->SaveAsFormat((temp.path() / "b.ref").string(), f.Code), xlsOk);
        bytesA = qmtest::TempDir::read(temp.path() / "a.ref");
        bytesB = qmtest::TempDir::read(temp.path() / "b.ref");
        ASSERT_NE(bytesA, bytesB);
    }
    const auto version = [&] {
        if (!csv) return WorkbookVersion(target, rows);
        const std::string got = qmtest::TempDir::read(target);
        return got == bytesA ? std::string("A") : got == bytesB ? std::string("B") : std::string();
    };
    const auto saveInChild = [&](TXLSWorkbook& book) {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(book.SaveAsFormat(target.string(), f.Code) == xlsOk ? 0 : 1);
        return pid;
    };
    ASSERT_EQ(a->SaveAsFormat(target.string(), f.Code), xlsOk) << a->GetLastSaveError();

    // How long one save takes here sets the range of the kill times.
    const auto start = std::chrono::steady_clock::now();
    const pid_t first = saveInChild(*b);
    ASSERT_GT(first, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(version(), "B");

    std::mt19937 random(36);
    std::string last = "B";
    for (int kill = 0; kill < 20; ++kill) {
        const std::string next = last == "A" ? "B" : "A";
        const pid_t pid = saveInChild(next == "A" ? *a : *b);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (span.count() * 11 / 10 + 1)));
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const std::string now = version();
        ASSERT_TRUE(now == last || now == next) << "kill " << kill << ": not a whole file";
        // At most the one temporary of the save just killed (the earlier ones were swept).
        EXPECT_LE(Temporaries(dir).size(), 1u) << "kill " << kill;
        last = now;
    }
    ASSERT_EQ(a->SaveAsFormat(target.string(), f.Code), xlsOk) << a->GetLastSaveError();
    EXPECT_EQ(version(), "A");
    EXPECT_TRUE(Temporaries(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, KilledSave, ::testing::Values(kFormats[0], kFormats[1], kFormats[2]),
                         [](const auto& info) { return std::string(info.param.Name); });

// A new file gets the usual permissions (the umask's, which the save leaves as it is); a replaced
// file keeps its own.
TEST(DurableSave, PermissionsAreKeptAndTheUmaskIsUntouched) {
    qmtest::TempDir dir;
    const mode_t before = ::umask(027);
    auto wb = Book("A", 50);
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.Name);
        const fs::path target = dir.path() / (std::string("m") + f.Ext);
        ASSERT_EQ(wb->SaveAsFormat(target.string(), f.Code), xlsOk) << wb->GetLastSaveError();
        EXPECT_EQ(ModeOf(target), 0640u);
        EXPECT_EQ(CurrentUmask(), 027u);
        fs::permissions(target, fs::perms(0604));
        ASSERT_EQ(wb->SaveAsFormat(target.string(), f.Code), xlsOk) << wb->GetLastSaveError();
        EXPECT_EQ(ModeOf(target), 0604u);
    }
    ::umask(before);
    EXPECT_TRUE(Temporaries(dir.path()).empty());
}

// A full disk and a read-only disk: every format says so in the user's words and keeps the old
// file; nothing is left on the disk.
TEST(DurableSave, FullAndReadOnlyDisksKeepTheOldFile) {
    qmtest::TempDir dir;
    const qmtest::SmallDisk small(dir.path() / "disk", "1m");
    QMTEST_NEED_SMALL_DISK(small.Ok());
    const fs::path& disk = small.At;

    auto old = Book("A", 5), big = Book("B", 3000);
    std::vector<std::string> olds;
    for (const Format& f : kFormats) {
        ASSERT_EQ(old->SaveAsFormat((disk / (std::string("t") + f.Ext)).string(), f.Code), xlsOk) << f.Name;
        olds.push_back(qmtest::TempDir::read(disk / (std::string("t") + f.Ext)));
    }
    // The rest of the disk filled up: the next byte written gets ENOSPC.
    ASSERT_EQ(qmtest::FillDisk(disk), ENOSPC);
    const auto check = [&](const char* reason) {
        for (size_t i = 0; i < std::size(kFormats); ++i) {
            const Format& f = kFormats[i];
            SCOPED_TRACE(std::string(f.Name) + " " + reason);
            const fs::path target = disk / (std::string("t") + f.Ext);
            EXPECT_NE(big->SaveAsFormat(target.string(), f.Code), xlsOk);
            const std::string error = big->GetLastSaveError();
            EXPECT_NE(error.find(reason), std::string::npos) << error;
            // Apart from the file's name, no English.
            std::string rest = error;
            for (size_t at; (at = rest.find(target.string())) != std::string::npos;)
                rest.erase(at, target.string().size());
            EXPECT_TRUE(std::none_of(rest.begin(), rest.end(), [](unsigned char c) { return std::isalpha(c); }))
                << error;
            EXPECT_EQ(qmtest::TempDir::read(target), olds[i]);
        }
        EXPECT_TRUE(Temporaries(disk).empty());
    };
    check("磁盘空间不足");
    fs::remove(disk / "filler");
    ASSERT_TRUE(qmtest::RemountReadOnly(disk)) << std::strerror(errno);
    check("磁盘是只读的");
}
