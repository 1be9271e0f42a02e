/*
 * Exercises the GBK line reader and writer and the atomic file writer on real files in a temporary
 * directory. Reading accepts CR, LF and CRLF endings, and writing ends every line with CRLF. A
 * failure empties the output list and fills the error text. A completed or failed atomic write
 * leaves exactly one file in the directory.
 */
#include "platform/TextFile.h"

#include "tests/common/FileSizeLimit.h"
#include "tests/common/QText.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

namespace {
using qmtest::Q;
}

TEST(TextFile, GbkLinesReadAnyLineEndAndWriteCrLf) {
    qmtest::TempDir dir;
    // The content mixes all three line-end styles, has an empty line between two CRLFs and ends
    // without a newline, so six lines are expected with an empty fifth.
    const auto path = dir.write("t.txt", "\xD6\xD0\r\na\nb\rc\r\n\r\nlast");
    QStringList lines;
    ASSERT_TRUE(qm::ReadGbkLines(Q(path), lines));
    EXPECT_EQ(lines, (QStringList{"中", "a", "b", "c", "", "last"}));

    ASSERT_TRUE(qm::WriteGbkLines(Q(path), {"中", ""}));
    EXPECT_EQ(dir.read(path), "\xD6\xD0\r\n\r\n");
    ASSERT_TRUE(qm::ReadGbkLines(Q(path), lines));
    EXPECT_EQ(lines, (QStringList{"中", ""}));
}

TEST(TextFile, MissingFileAndFailedWriteAreReported) {
    qmtest::TempDir dir;
    QStringList lines{"old"};
    QString error;
    EXPECT_FALSE(qm::ReadGbkLines(Q(dir.path() / "none.txt"), lines, &error));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_FALSE(error.isEmpty());

    // A regular file used as the parent directory makes creating x.txt fail, and the blocker's own
    // contents must come through unchanged.
    const auto blocker = dir.write("plain", "keep");
    error.clear();
    EXPECT_FALSE(qm::WriteFileAtomic(Q(blocker / "x.txt"), "data", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(dir.read(blocker), "keep");
}

TEST(TextFile, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
    qmtest::TempDir dir;
    const auto path = dir.write("t.txt", "old contents");
    ASSERT_TRUE(qm::WriteFileAtomic(Q(path), "new"));
    EXPECT_EQ(dir.read(path), "new");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
}

TEST(TextFile, WriteThatRunsOutOfSpaceFailsAndKeepsTheOldFile) {
    qmtest::TempDir dir;
    const auto path = dir.write("t.txt", "old contents");
    for (const QByteArray& bytes : {QByteArray(40, 'x'), QByteArray(100000, 'y')}) { // buffered and not
        QString error;
        {
            // The limit holds only inside this block, so the read and the file count after it run
            // unrestricted; both payloads exceed its 20 bytes.
            const qmtest::FileSizeLimit full(20);
            EXPECT_FALSE(qm::WriteFileAtomic(Q(path), bytes, &error)) << bytes.size();
        }
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(dir.read(path), "old contents");
        int files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
        EXPECT_EQ(files, 1);
    }
}
