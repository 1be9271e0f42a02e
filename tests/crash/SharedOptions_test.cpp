// The options a module shares through its named mapping: made owner-only under the process's and
// module's name, published on every change, reloaded, removed at the end; whatever else holds the
// name (a link, another user's object, one open to others, a wrong size) is refused, never read.
#include "crash/core/Options.h"
#include "crash/core/SharedOptions.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sharedoptions {

using namespace qm::crash;

constexpr uint64_t kHandle = 0x7F12345AB000ull;

std::string shmPath(const std::string& name) { return "/dev/shm" + name; }

// An object under name with the given bytes and mode, made as another program would.
void plant(const std::string& name, const std::string& bytes, mode_t mode) {
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(fchmod(fd, mode), 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

std::string sized(const std::string& data) {
    const auto n = static_cast<uint32_t>(data.size());
    return std::string(reinterpret_cast<const char*>(&n), sizeof n) + data;
}

std::string published(const TTrivaneModuleOptions& o) {
    std::string s(1, '\1');
    o.SaveToStream(s);
    return s;
}

TEST(SharedOptions, PublishedOwnerOnlyUnderItsNameReloadedAndRemoved) {
    char expected[40];
    std::snprintf(expected, sizeof expected, "/%08X%016" PRIX64, static_cast<unsigned>(getpid()), kHandle);
    EXPECT_EQ(SharedOptionsName(getpid(), kHandle), expected);
    EXPECT_EQ(SharedOptionsName(0x1234, 0xAB), "/00001234"
                                               "00000000000000AB");

    const mode_t oldMask = umask(0); // the object is owner-only whatever the umask
    TTrivaneModuleOptionsEx options("/opt/lib/libmodule.so");
    std::string why;
    ASSERT_TRUE(options.ShareThroughMapping(kHandle, &why)) << why;
    umask(oldMask);
    ASSERT_EQ(options.SharedName(), expected);
    struct stat st {};
    ASSERT_EQ(lstat(shmPath(expected).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(ReadSharedOptions(getpid(), kHandle).value_or(""), published(options));
    EXPECT_EQ(static_cast<size_t>(st.st_size), 4 + published(options).size());

    // Every change is published; changes between BeginUpdate and EndUpdate once, at the end.
    options.SetText(3, "模块出错");
    EXPECT_EQ(ReadSharedOptions(getpid(), kHandle).value_or(""), published(options));
    const std::string beforeUpdate = published(options);
    options.BeginUpdate();
    options.SetText(4, "一");
    options.Set(&ModuleOptionsData::DialogType, uint8_t{0});
    EXPECT_EQ(ReadSharedOptions(getpid(), kHandle).value_or(""), beforeUpdate);
    options.EndUpdate();
    EXPECT_EQ(ReadSharedOptions(getpid(), kHandle).value_or(""), published(options));

    // Reload reads what the mapping holds now; an unsound mapping leaves the options as they are.
    TTrivaneModuleOptions other;
    other.SetText(3, "另一个模块");
    plant(expected, sized(published(other)), 0600);
    options.Reload();
    EXPECT_EQ(options.data().Texts[3], "另一个模块");
    plant(expected, sized(published(TTrivaneModuleOptions())), 0644);
    options.Reload();
    EXPECT_EQ(options.data().Texts[3], "另一个模块");
    EXPECT_FALSE(ReadSharedOptions(getpid(), kHandle).has_value());

    options.StopSharing();
    EXPECT_NE(lstat(shmPath(expected).c_str(), &st), 0);
    EXPECT_TRUE(options.SharedName().empty());
    {
        TTrivaneModuleOptionsEx scoped;
        ASSERT_TRUE(scoped.ShareThroughMapping(kHandle));
    }
    EXPECT_NE(lstat(shmPath(expected).c_str(), &st), 0) << "the name goes with the options";
}

// What holds the name already: a stale object of ours (a crashed process of the same number) is
// taken over; anything else is refused and left as it is, and never read.
TEST(SharedOptions, AnObjectNotOursIsRefusedNeverTrusted) {
    const std::string name = SharedOptionsName(getpid(), kHandle);
    const std::string other = SharedOptionsName(getpid(), kHandle + 0x1000);
    TTrivaneModuleOptions planted;
    planted.SetText(3, "planted");
    const std::string good = sized(published(planted));
    struct Case {
        const char* What;
        std::function<void()> Plant;
        bool TakenOver; // Open succeeds (the stale object replaced)
        bool Readable;  // ReadSharedOptions trusts what was planted
    };
    const Case cases[] = {
        {"a stale object of ours", [&] { plant(name, good, 0600); }, true, true},
        {"ours with a wrong size word", [&] { plant(name, good.substr(0, good.size() - 7), 0600); }, true, false},
        {"ours, shorter than its size word", [&] { plant(name, "ab", 0600); }, true, false},
        {"open to others", [&] { plant(name, good, 0644); }, false, false},
        {"a symbolic link to an object of ours",
         [&] {
             plant(other, good, 0600);
             ASSERT_EQ(symlink(shmPath(other).c_str(), shmPath(name).c_str()), 0);
         },
         false, false},
        {"a second name of an object of ours",
         [&] {
             plant(other, good, 0600);
             ASSERT_EQ(link(shmPath(other).c_str(), shmPath(name).c_str()), 0);
         },
         false, false},
        {"another user's object",
         [&] {
             plant(name, good, 0600);
             if (geteuid() == 0) ASSERT_EQ(chown(shmPath(name).c_str(), 65534, 65534), 0);
             else ASSERT_EQ(chmod(shmPath(name).c_str(), 0666), 0); // as untrusted as we can make it unprivileged
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        shm_unlink(name.c_str());
        shm_unlink(other.c_str());
        c.Plant();
        EXPECT_EQ(ReadSharedOptions(getpid(), kHandle).has_value(), c.Readable);
        struct stat before {};
        ASSERT_EQ(lstat(shmPath(name).c_str(), &before), 0);
        TTrivaneModuleOptionsEx options;
        std::string why;
        EXPECT_EQ(options.ShareThroughMapping(kHandle, &why), c.TakenOver) << why;
        struct stat after {};
        ASSERT_EQ(lstat(shmPath(name).c_str(), &after), 0);
        if (c.TakenOver) {
            EXPECT_EQ(ReadSharedOptions(getpid(), kHandle).value_or(""), published(options));
            EXPECT_EQ(after.st_mode & 07777, 0600u);
        } else {
            EXPECT_NE(why.find(name), std::string::npos) << why;
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_size, before.st_size);
            EXPECT_TRUE(options.SharedName().empty());
        }
        options.StopSharing();
        shm_unlink(name.c_str());
        shm_unlink(other.c_str());
    }
}

// Objects a crashed process left behind go at the next activation; a live process's stay.
TEST(SharedOptions, ObjectsOfEndedProcessesAreRemoved) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string ended = SharedOptionsName(child, kHandle), alive = SharedOptionsName(getpid(), kHandle);
    plant(ended, sized("\1"), 0600);
    plant(alive, sized("\1"), 0600);
    RemoveStaleSharedOptions();
    struct stat st {};
    EXPECT_NE(lstat(shmPath(ended).c_str(), &st), 0);
    EXPECT_EQ(lstat(shmPath(alive).c_str(), &st), 0);
    shm_unlink(alive.c_str());
}

} // namespace sharedoptions
