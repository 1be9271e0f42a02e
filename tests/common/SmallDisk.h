#pragma once
// A small memory file system (tmpfs) in a mount namespace of its own, for the tests of full and
// read-only disks. Mounting needs root; without it such a test skips, and fails under CI.
#include "tests/common/Outside.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace qmtest {

bool CanMountSmallDisks();

// Mounts a tmpfs of Size ("256k") at the folder At in a new private mount namespace of the calling
// process; false when the system allows none.
bool MountSmallDisk(const std::filesystem::path& at, const char* size);
// One more tmpfs at At in the namespace MountSmallDisk made; Options as mount takes them
// ("size=1m,mode=1777").
bool MountAnotherSmallDisk(const std::filesystem::path& at, const char* options);
// Fills the file system that holds Folder: a file "filler" there grows until not one more byte
// goes. Returns the errno of the first refused chunk (ENOSPC on a full disk).
int FillDisk(const std::filesystem::path& folder);
bool RemountReadOnly(const std::filesystem::path& at);

// A small disk for the rest of the calling process: Ok() is false when none could be mounted, and
// At is then an ordinary folder.
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& at, const char* size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Ok() const { return ok_; }
    std::filesystem::path At;

private:
    bool ok_ = false;
};

// What a child process checks: each failed check adds a line to the report.
class ChildChecks {
public:
    void operator()(bool ok, const std::string& what) {
        if (!ok) report_ += what + "\n";
    }
    const std::string& Report() const { return report_; }

private:
    std::string report_;
};

// Runs Body in a forked child with a small disk at At (an existing folder): the child may be the
// only thread there, so the mount namespace it makes is its own. Success when every check held;
// else the child's report.
::testing::AssertionResult InChildWithSmallDisk(const std::filesystem::path& at, const char* size,
                                                const std::function<void(ChildChecks& check)>& body);

} // namespace qmtest

// Opens a test that needs a small disk when Available is false: fails under CI, else skips.
#define QMTEST_NEED_SMALL_DISK(Available)                                                                              \
    do {                                                                                                               \
        if (!(Available)) {                                                                                            \
            if (::qmtest::InCI()) FAIL() << "no private mount namespace for a small file system";                      \
            GTEST_SKIP() << "not root: no small file system can be mounted";                                           \
        }                                                                                                              \
    } while (0)
