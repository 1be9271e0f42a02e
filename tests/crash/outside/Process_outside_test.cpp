/*
 * Checks that the thread count the component reads agrees with `ps`. Three extra threads are
 * parked on a condition variable while `ps`, `ReadProcessInfo`, `CurrentThreadCount` and this
 * process's entry in the processes list are compared. Setting the flag under the lock and
 * notifying then releases them, so they can be joined.
 */
#include "Outside.h"
#include "crash/core/Process.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using crashtest::Shell;

TEST(ProcessOutside, ThreadCountAgreesWithPs) {
    REQUIRE_TOOL("ps -o nlwp= -p 1");
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return stop; });
        });
    std::string pid = std::to_string(getpid());
    // `ps` runs while the three parked threads are still alive, so every count compared against it
    // must include them.
    int ps = std::atoi(Shell("ps -o nlwp= -p " + pid).c_str());
    qm::crash::TTrivaneProcessInfo info;
    ASSERT_TRUE(qm::crash::ReadProcessInfo(getpid(), info));
    EXPECT_EQ(static_cast<int>(info.ThreadCount), ps);
    EXPECT_EQ(qm::crash::CurrentThreadCount(), ps);
    // The processes list sees the same count for this process.
    qm::crash::TTrivaneProcessesList list;
    qm::crash::BuildProcessesList(list);
    for (const auto& p : list) {
        if (p->ProcessID == static_cast<uint32_t>(getpid())) {
            EXPECT_EQ(static_cast<int>(p->ThreadCount), ps);
        }
    }
    {
        std::lock_guard lock(m);
        stop = true;
    }
    cv.notify_all();
    for (auto& t : threads) t.join();
}
