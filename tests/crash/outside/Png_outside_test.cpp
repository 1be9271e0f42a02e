// Our PNG files checked by pngcheck.
#include "Outside.h"
#include "crash/core/PngWriter.h"

#include <random>
#include <unistd.h>

using namespace qm::crash;

TEST(PngOutside, PngcheckAcceptsSmallAndMultiChunkFiles) {
    REQUIRE_TOOL("pngcheck -h");
    struct Case {
        int W, H;
    };
    for (auto c : {Case{3, 2}, Case{5, 2}, Case{1, 1}, Case{1000, 1000}}) {
        std::vector<uint32_t> px(size_t(c.W) * c.H);
        std::mt19937 rng(c.W);
        for (auto& p : px) p = rng() & 0xFFFFFF;
        std::string file =
            testing::TempDir() + "qm_png_" + std::to_string(getpid()) + "_" + std::to_string(c.W) + ".png";
        ASSERT_TRUE(SaveScreenshotToFile(file, px.data(), c.W, c.H, size_t(c.W)));
        int rc = 0;
        std::string out = crashtest::Shell("pngcheck -v '" + file + "' 2>&1", &rc);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
        if (c.W == 1000) {
            EXPECT_NE(out.find("chunk IDAT at offset"), out.rfind("chunk IDAT at offset")) << out;
        }
        unlink(file.c_str());
    }
}
