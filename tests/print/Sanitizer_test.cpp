// The sanitizer sees the whole heap of the print library's programs: nothing in them replaces the
// run-time's allocation entry points (only the program and the crash tests link those).
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
namespace {

// Through a pointer, so that the compiler can't pair the new[] with the delete and warn.
void (*volatile ReleaseOne)(int*) = [](int* p) { delete p; };

TEST(SanitizerDeathTest, ArrayFreedAsOneObjectIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            int* p = new int[4];
            ReleaseOne(p);
        },
        "alloc-dealloc-mismatch");
}

} // namespace
#endif
