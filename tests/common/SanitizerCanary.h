#pragma once
// A canary for the test programs whose code tunes the C heap (platform/Heap) or draws on it heavily:
// it proves that AddressSanitizer sees the whole heap of the program it is linked into, that is
// that nothing in it replaces the run-time's allocation entry points (only the program itself and
// the crash tests link those). Include it from one test file of each such program.
#include <gtest/gtest.h>

// g++ says so with __SANITIZE_ADDRESS__, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QM_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_TEST_ASAN 1
#endif
#endif

#if defined(QM_TEST_ASAN)
namespace qmtest_canary {

// Through a pointer, so that the compiler can't pair the new[] with the delete and warn.
inline void (*volatile ReleaseOne)(int*) = [](int* p) { delete p; };

TEST(SanitizerDeathTest, ArrayFreedAsOneObjectIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            int* p = new int[4];
            ReleaseOne(p);
        },
        "alloc-dealloc-mismatch");
}

} // namespace qmtest_canary
#endif
