#include "crash/core/ClassInfo.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qm::crash;

namespace app {
struct Abort : std::runtime_error {
    Abort() : std::runtime_error("abort") {}
};
struct Mixin {
    virtual ~Mixin() = default;
};
struct Both : Mixin, std::logic_error {
    Both() : std::logic_error("both") {}
};
} // namespace app

TEST(ClassInfo, NamesAndAncestorsByName) {
    auto abort = std::make_exception_ptr(app::Abort());
    EXPECT_EQ(ClassNameOf(abort), "app::Abort");
    EXPECT_TRUE(IsInstanceOfAny(abort, {" APP::ABORT "}));
    EXPECT_TRUE(IsInstanceOfAny(abort, {"other", "std::runtime_error"}));
    EXPECT_TRUE(IsInstanceOfAny(abort, {"std::exception"}));
    EXPECT_FALSE(IsInstanceOfAny(abort, {"std::logic_error"}));
    auto both = std::make_exception_ptr(app::Both());
    EXPECT_TRUE(InheritsFromName(typeid(app::Both), "app::Mixin"));
    EXPECT_TRUE(IsInstanceOfAny(both, {"std::logic_error"}));
    EXPECT_TRUE(IsLanguageException(both));
    auto number = std::make_exception_ptr(42);
    EXPECT_EQ(ClassNameOf(number), "int");
    EXPECT_FALSE(IsLanguageException(number));
    EXPECT_EQ(ClassNameOf(std::exception_ptr()), "");

    RememberExceptionClass("app::Abort", 0x1234);
    EXPECT_TRUE(IsRememberedException("app::Abort", 0x1234));
    EXPECT_FALSE(IsRememberedException("app::Abort", 0x1235));
    std::string longName(100, 'x');
    RememberExceptionClass(longName, 1);
    EXPECT_TRUE(IsRememberedException(longName.substr(0, 64) + "yy", 1));
}
