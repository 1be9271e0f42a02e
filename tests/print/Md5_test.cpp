/*
 * Checks the MD5 helpers. String digests are compared with the standard test vectors. MD5String
 * must hash a QString's GBK bytes. MD5File must digest a file's bytes and report failure for paths
 * it cannot read.
 */
#include "print/Md5.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

TEST(Md5, Rfc1321Suite) {
    const std::pair<const char*, const char*> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Each pair is run through MD5String and then MD5DigestToHex, so the hex formatting is checked
    // along with the digest.
    for (const auto& [text, hex] : suite) EXPECT_EQ(MD5DigestToHex(MD5String(text)), hex) << text;
}

TEST(Md5, StringDigestsTheGbkBytes) {
    // MD5String must hash the same bytes as this four-byte GBK array, not the UTF-8 form of the
    // text.
    EXPECT_EQ(MD5String(QString::fromUtf8("中国")), MD5Bytes(QByteArray("\xD6\xD0\xB9\xFA")));
}

TEST(Md5, FileDigestAndUnreadableFile) {
    qmtest::TempDir dir;
    const auto path = dir.write("f.bin", std::string("message digest"));
    Md5Digest d{};
    ASSERT_TRUE(MD5File(QString::fromStdString(path.string()), d));
    EXPECT_EQ(MD5DigestToHex(d), "f96b697d7cb7938d525a2f31aaf161d0");

    // An empty file must digest like the empty string; it is not treated as a failure.
    ASSERT_TRUE(MD5File(QString::fromStdString(dir.write("empty", "").string()), d));
    EXPECT_EQ(d, MD5String(""));

    // Missing file or a folder: a failure the caller sees, not the empty digest passed off as a result.
    for (const auto& bad : {dir.path() / "missing", dir.path()}) {
        // Pre-filling with 0xAA shows that a failed call still overwrites the output with the
        // empty-input digest instead of leaving old bytes behind.
        d.fill(0xAA);
        EXPECT_FALSE(MD5File(QString::fromStdString(bad.string()), d));
        EXPECT_EQ(d, MD5String(""));
    }
}
