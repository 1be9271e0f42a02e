// Our PNG files checked by pngcheck.
#include "Outside.h"
#include "crash/core/PngWriter.h"

#include <QImage>
#include <random>
#include <unistd.h>

using namespace qm::crash;

// The sizes run from a single pixel to a 1000 by 1000 image, which must be split over more than
// one IDAT chunk.
TEST(PngOutside, PngcheckAcceptsSmallAndMultiChunkFiles) {
    REQUIRE_TOOL("pngcheck -h");
    struct Case {
        int W, H;
    };
    for (auto c : {Case{3, 2}, Case{5, 2}, Case{1, 1}, Case{1000, 1000}}) {
        std::vector<uint32_t> px(size_t(c.W) * c.H);
        // Seeding by width makes each case's pixels the same on every run. The top byte is
        // cleared, so only the 24 colour bits are set.
        std::mt19937 rng(c.W);
        for (auto& p : px) p = rng() & 0xFFFFFF;
        std::string file =
            testing::TempDir() + "qm_png_" + std::to_string(getpid()) + "_" + std::to_string(c.W) + ".png";
        // The row stride equals the width, so rows are packed with no padding.
        ASSERT_TRUE(SaveScreenshotToFile(file, px.data(), c.W, c.H, size_t(c.W)));
        int rc = 0;
        std::string out = crashtest::Shell("pngcheck -v '" + file + "' 2>&1", &rc);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
        if (c.W == 1000) {
            // The first and last "chunk IDAT at offset" positions differ only when there are at
            // least two IDAT chunks.
            EXPECT_NE(out.find("chunk IDAT at offset"), out.rfind("chunk IDAT at offset")) << out;
        }
        unlink(file.c_str());
    }
}

// The dialogs' icons: pngcheck accepts them, and their script draws the same pixels again.
TEST(PngOutside, CommittedIconsAreWhatTheirScriptDraws) {
    REQUIRE_TOOL("pngcheck -h");
    REQUIRE_TOOL("/usr/bin/python3 -c 'import zlib'");
    const std::string icons = QM_CRASH_ICONS_DIR;
    const std::string out = testing::TempDir() + "qm_icons_" + std::to_string(getpid());
    int rc = 0;
    // The script is copied into a fresh temporary folder and run there. Its pictures are then read
    // from that folder, so the committed files are never touched.
    crashtest::Shell("mkdir -p '" + out + "' && cp '" + icons + "/make_icons.py' '" + out + "/' && /usr/bin/python3 '" +
                         out + "/make_icons.py'",
                     &rc);
    ASSERT_EQ(rc, 0);
    for (const char* name : {"error", "send", "plus", "minus", "library", "package", "program", "unit"}) {
        SCOPED_TRACE(name);
        const std::string committed = icons + "/" + name + ".png";
        std::string check = crashtest::Shell("pngcheck '" + committed + "' 2>&1", &rc);
        EXPECT_EQ(rc, 0) << check;
        // Pixels, not bytes: another zlib may pack the same pixels differently.
        const QImage want(QString::fromStdString(committed));
        const QImage drawn(QString::fromStdString(out + "/" + name + ".png"));
        ASSERT_FALSE(want.isNull());
        // Both images are converted to ARGB32, so a difference in stored format alone cannot fail
        // the comparison.
        EXPECT_EQ(want.convertToFormat(QImage::Format_ARGB32), drawn.convertToFormat(QImage::Format_ARGB32))
            << "run crash/ui/icons/make_icons.py again and commit its pictures";
    }
    // The temporary folder is removed whatever the comparisons found.
    crashtest::Shell("rm -rf '" + out + "'");
}
