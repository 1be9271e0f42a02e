#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"

#include "tests/common/FileSizeLimit.h"
#include "tests/common/QText.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <malloc.h>
#if defined(__has_include)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#endif
#endif

using qm::IniFile;

namespace {

using qmtest::Q;
std::string G(const char* utf8) { return qm::ToGbk(QString::fromUtf8(utf8)).toStdString(); }

// A hand-made settings file: comment, a line before any section, LF-only and CR LF lines, blank
// lines, quotes, spaces, a duplicate key and a duplicate section.
std::string Sample() {
    return G("; 设置\r\n"
             "orphan=1\r\n"
             "[Main]\r\n"
             "  金额大写类型 = 1 \r\n"
             "Name=\"quoted value\"\r\n"
             "single='x'\n"
             "dup=first\r\n"
             "DUP=second\r\n"
             "no equals line\r\n"
             "\r\n"
             "; about the list\r\n"
             "[模版列表]\r\n"
             "支票类=A,B\r\n"
             "[main]\r\n"
             "extra=hidden\r\n");
}

} // namespace

TEST(IniFile, ReadsByTheProfileRules) {
    qmtest::TempDir dir;
    IniFile ini(Q(dir.write("a.ini", Sample())));
    EXPECT_EQ(ini.ReadString("main", "金额大写类型"), "1"); // case-insensitive, trimmed
    EXPECT_EQ(ini.ReadInteger(" MAIN ", "金额大写类型", 0), 1);
    EXPECT_EQ(ini.ReadString("Main", "name"), "quoted value"); // one pair of quotes removed
    EXPECT_EQ(ini.ReadString("Main", "single"), "x");          // LF-only line read too
    EXPECT_EQ(ini.ReadString("Main", "dup"), "first");         // first match wins
    EXPECT_EQ(ini.ReadString("Main", "extra", "def"), "def");  // only the first [Main] counts
    EXPECT_EQ(ini.ReadString("Main", "no equals line", "def"), "def");
    EXPECT_EQ(ini.ReadString("", "orphan", "def"), "def");
    EXPECT_EQ(ini.ReadString("模版列表", "支票类"), "A,B");
    EXPECT_EQ(ini.ReadInteger("Main", "Name", 7), 7); // not a number
    EXPECT_TRUE(ini.ReadBool("Main", "金额大写类型", false));
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Main", "模版列表"}));
    EXPECT_EQ(ini.ReadSection("MAIN"), (QStringList{"金额大写类型", "Name", "single", "dup", "DUP"}));
    EXPECT_EQ(ini.ReadSectionValues("模版列表"), QStringList{"支票类=A,B"});
    EXPECT_TRUE(ini.ValueExists("main", "NAME"));
    EXPECT_FALSE(ini.SectionExists("none"));
}

// Sections are decoded when first asked for: whichever order they are read and written in, every
// one reads as a whole parse would, and the untouched bytes stay as they were. "[" also occurs as
// the second byte of a GBK pair and inside values; neither makes a header.
TEST(IniFile, SectionsReadInAnyOrderAroundWrites) {
    qmtest::TempDir dir;
    const std::string bytes = G("[A]\r\n"
                                "k=乕僛\r\n"
                                "v=a[b]\r\n"
                                "  [B]  \r\n"
                                "k=俒[\r\n"
                                "乕=1\n"
                                "[C]\r\n"
                                "k=c\r\n"
                                "[b]\r\n"
                                "k=late\r\n");
    const auto file = dir.write("lazy.ini", bytes);
    const QString path = Q(file);
    for (int order = 0; order < 2; ++order) {
        IniFile::ClearCache();
        IniFile ini(path);
        if (order == 1) {
            EXPECT_EQ(ini.ReadString("c", "K"), "c");
        }
        EXPECT_EQ(ini.ReadStrings("B", {"k", "乕", "none"}), (QStringList{"俒[", "1", ""}));
        EXPECT_EQ(ini.ReadString("A", "v"), "a[b]");
        EXPECT_EQ(ini.ReadSections(), (QStringList{"A", "B", "C"}));
        EXPECT_EQ(ini.Bytes().toStdString(), bytes);
    }
    IniFile::ClearCache();
    IniFile ini(path);
    ASSERT_TRUE(ini.WriteString("C", "new", "1")); // section C was never asked for before
    EXPECT_EQ(ini.ReadString("A", "k"), "乕僛");
    EXPECT_EQ(ini.ReadSectionValues("B"), (QStringList{"k=俒[", "乕=1"}));
    ASSERT_TRUE(ini.DeleteKey("A", "v"));
    EXPECT_EQ(ini.ReadString("C", "new"), "1");
    std::string expected = bytes;
    expected.replace(expected.find("k=c\r\n"), 5, "k=c\r\nnew=1\r\n");
    expected.erase(expected.find("v=a[b]\r\n"), 8);
    EXPECT_EQ(dir.read(file), expected);
}

TEST(IniFile, WritesChangeOnlyTheirLine) {
    qmtest::TempDir dir;
    const auto path = dir.write("a.ini", Sample());
    IniFile ini(Q(path));
    std::string expected = Sample();

    // Update in place, keeping the key's stored spelling.
    ASSERT_TRUE(ini.WriteInteger("MAIN", "金额大写类型", 0));
    expected.replace(expected.find(G("  金额大写类型 = 1 ")), G("  金额大写类型 = 1 ").size(), G("金额大写类型=0"));
    EXPECT_EQ(dir.read(path), expected);

    // New key: after the last key of the first [Main], before its blank line and comment.
    ASSERT_TRUE(ini.WriteBool("Main", "是否直接打印", true));
    expected.insert(expected.find("no equals line\r\n") + 16, G("是否直接打印=1\r\n"));
    EXPECT_EQ(dir.read(path), expected);

    // New section at the end of the file.
    ASSERT_TRUE(ini.WriteString("模版A", "票据号码", "00012345"));
    expected += G("[模版A]\r\n票据号码=00012345\r\n");
    EXPECT_EQ(dir.read(path), expected);
    EXPECT_EQ(ini.ReadString("模版a", "票据号码"), "00012345");

    // Writing the same value again leaves the file alone.
    ASSERT_TRUE(ini.WriteString("模版A", "票据号码", "00012345"));
    EXPECT_EQ(dir.read(path), expected);
}

TEST(IniFile, EraseKeyAndSection) {
    qmtest::TempDir dir;
    const auto path = dir.write("a.ini", G("[A]\r\nk=1\r\nj=2\r\n[B]\r\nx=1\r\n[a]\r\nk=3\r\n"));
    IniFile ini(Q(path));
    ASSERT_TRUE(ini.DeleteKey("a", "K"));
    EXPECT_EQ(dir.read(path), G("[A]\r\nj=2\r\n[B]\r\nx=1\r\n[a]\r\nk=3\r\n"));
    ASSERT_TRUE(ini.DeleteKey("A", "missing"));
    ASSERT_TRUE(ini.EraseSection("A")); // both sections of that name go
    EXPECT_EQ(dir.read(path), G("[B]\r\nx=1\r\n"));
    EXPECT_EQ(ini.ReadString("A", "k", "gone"), "gone");
}

TEST(IniFile, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
    qmtest::TempDir dir;
    IniFile ini(Q(dir.path() / "new.ini"));
    EXPECT_EQ(ini.ReadString("Main", "k", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("Main", "k", 6), 6);
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    ASSERT_TRUE(ini.WriteString("Main", "登录密码", "abc"));
    EXPECT_EQ(dir.read(dir.path() / "new.ini"), G("[Main]\r\n登录密码=abc\r\n"));
}

TEST(IniFile, LastLineWithoutLineEndAndLineBreaksInValues) {
    qmtest::TempDir dir;
    const auto path = dir.write("a.ini", "[S]\nk=1");
    IniFile ini(Q(path));
    ASSERT_TRUE(ini.WriteString("S", "j", "a\r\n[Evil]\r\nx=1")); // cannot forge a section
    EXPECT_EQ(dir.read(path), "[S]\nk=1\r\nj=a  [Evil]  x=1\r\n");
    EXPECT_FALSE(ini.SectionExists("Evil"));
}

TEST(IniFile, FailedWriteIsReportedAndKeepsNothingHalfDone) {
    qmtest::TempDir dir;
    dir.write("file", "x");
    // Tests may run as root: a parent that is a regular file fails for everyone.
    IniFile ini(Q(dir.path() / "file" / "a.ini"));
    EXPECT_FALSE(ini.WriteString("S", "k", "v"));
    EXPECT_FALSE(ini.LastError().isEmpty());
    EXPECT_EQ(dir.read(dir.path() / "file"), "x");
}

TEST(IniFile, BatchedWritesLandInOneWriteOrNotAtAll) {
    qmtest::TempDir dir;
    const auto path = dir.write("a.ini", Sample());
    IniFile ini(Q(path));
    ASSERT_TRUE(ini.BeginUpdate());
    ASSERT_TRUE(ini.WriteString("New", "k", "v"));
    ASSERT_TRUE(ini.DeleteKey("Main", "dup"));
    EXPECT_EQ(ini.ReadString("New", "k"), "v"); // reads see the batch
    EXPECT_EQ(ini.ReadString("Main", "dup"), "second");
    EXPECT_EQ(dir.read(path), Sample()); // the file does not, yet
    ASSERT_TRUE(ini.EndUpdate());
    EXPECT_EQ(IniFile(Q(path)).ReadString("New", "k"), "v");
    EXPECT_EQ(ini.ReadString("Main", "dup"), "second"); // after the batch, from the file again

    const std::string before = dir.read(path);
    ASSERT_TRUE(ini.BeginUpdate());
    ASSERT_TRUE(ini.WriteString("New", "k", "a longer value"));
    {
        const qmtest::FileSizeLimit full(before.size());
        EXPECT_FALSE(ini.EndUpdate());
    }
    EXPECT_FALSE(ini.LastError().isEmpty());
    EXPECT_EQ(dir.read(path), before);
}

TEST(IniFile, ParsesAFileOnceUntilItChanges) {
    qmtest::TempDir dir;
    const QString path = Q(dir.write("a.ini", G("[s]\r\nk=1\r\nj=2\r\n[t]\r\nx=y\r\n")));
    const int before = IniFile::FileParses();
    for (int i = 0; i < 50; ++i) {
        const IniFile ini(path); // each read through a new object, as start-up does
        EXPECT_EQ(ini.ReadString(Q("S"), Q("K")), Q("1"));
        EXPECT_EQ(ini.ReadSection(Q("t")), QStringList{Q("x")});
    }
    EXPECT_EQ(IniFile::FileParses() - before, 1);

    // A write through one object is seen by the others without another parse.
    IniFile writer(path);
    ASSERT_TRUE(writer.WriteString(Q("s"), Q("k"), Q("3")));
    EXPECT_EQ(IniFile(path).ReadString(Q("s"), Q("k")), Q("3"));
    EXPECT_EQ(IniFile::FileParses() - before, 1);
}

// As at start-up: a large profile parsed on a thread while the first reader comes; the reader waits
// for that parse (one parse in all), then reads, writes and sees its write as always.
TEST(IniFile, PrefetchedProfileIsParsedOnceForItsFirstReaders) {
    qmtest::TempDir dir;
    std::string text = G("[Main]\r\n证件名称=身份证\r\n");
    for (int s = 0; s < 200; ++s) {
        text += "[h" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 200; ++k)
            text += "k" + std::to_string(k) + "=" + G("北京某某科技有限公司第") + std::to_string(k) + "\r\n";
    }
    const QString path = Q(dir.write("Tessarin.ini", text));
    const int before = IniFile::FileParses();
    {
        const qm::IniPrefetch prefetch(path);
        const qm::IniPrefetch again(path); // already under way: no second thread
        EXPECT_EQ(IniFile(path).ReadString(Q("main"), Q("证件名称")), Q("身份证"));
        EXPECT_EQ(IniFile(path).ReadString(Q("h199"), Q("k199")), Q("北京某某科技有限公司第199"));
    }
    EXPECT_EQ(IniFile::FileParses() - before, 1);
    IniFile writer(path);
    ASSERT_TRUE(writer.WriteString(Q("Main"), Q("证件名称"), Q("护照")));
    EXPECT_EQ(IniFile(path).ReadString(Q("Main"), Q("证件名称")), Q("护照"));

    // A missing profile reads as empty after its prefetch too.
    const QString missing = Q(dir.str() + "/none.ini");
    {
        const qm::IniPrefetch prefetch(missing);
        EXPECT_EQ(IniFile(missing).ReadString(Q("Main"), Q("x"), Q("d")), Q("d"));
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(IniFile, SeesEveryChangeMadeBehindItsBack) {
    // Changes by other programs, each right after a read (within one tick of the file clock).
    struct Case {
        const char* name;
        void (*change)(const std::filesystem::path&);
        const char* expect; // value of [s] k afterwards; "" = missing
    } cases[] = {
        {"same size in place",
         [](const std::filesystem::path& p) {
             std::ofstream(p, std::ios::binary | std::ios::trunc) << "[s]\r\nk=2\r\n";
         },
         "2"},
        {"replaced by rename",
         [](const std::filesystem::path& p) {
             std::ofstream(p.string() + ".new", std::ios::binary) << "[s]\r\nk=renamed\r\n";
             std::filesystem::rename(p.string() + ".new", p);
         },
         "renamed"},
        {"emptied", [](const std::filesystem::path& p) { std::ofstream(p, std::ios::binary | std::ios::trunc); }, ""},
        {"deleted", [](const std::filesystem::path& p) { std::filesystem::remove(p); }, ""},
    };
    for (const Case& c : cases) {
        qmtest::TempDir dir;
        const auto file = dir.write("a.ini", "[s]\r\nk=1\r\n");
        const QString path = Q(file);
        ASSERT_EQ(IniFile(path).ReadString(Q("s"), Q("k")), Q("1")) << c.name;
        c.change(file);
        EXPECT_EQ(IniFile(path).ReadString(Q("s"), Q("k")), Q(c.expect)) << c.name;
        EXPECT_EQ(IniFile(path).SectionExists(Q("s")), *c.expect != 0) << c.name;
    }
}

TEST(IniFile, InMemoryProfileReadsAndWritesOnlyItsBytes) {
    const QByteArray bytes = QByteArray::fromStdString(Sample());
    IniFile ini = IniFile::InMemory(bytes);
    EXPECT_TRUE(ini.FileName().isEmpty());
    EXPECT_EQ(ini.Bytes(), bytes);
    EXPECT_EQ(ini.ReadString(Q("MAIN"), Q("dup")), Q("first"));
    ASSERT_TRUE(ini.WriteString(Q("新节"), Q("键"), Q("值")));
    EXPECT_TRUE(ini.Bytes().startsWith(bytes));
    EXPECT_EQ(IniFile::InMemory(ini.Bytes()).ReadString(Q("新节"), Q("键")), Q("值"));
    ASSERT_TRUE(ini.BeginUpdate());
    ASSERT_TRUE(ini.EraseSection(Q("main")));
    ASSERT_TRUE(ini.EndUpdate());
    EXPECT_FALSE(ini.SectionExists(Q("Main")));
    EXPECT_EQ(ini.ReadString(Q("模版列表"), Q("支票类")), Q("A,B"));
}

namespace {

// Heap bytes in use now (what a read keeps, once its passing buffers are gone).
long long HeapInUse() {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_HEAP_FROM_ASAN 1
#endif
#endif
#if defined(QM_HEAP_FROM_ASAN) || defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
#endif
}

} // namespace

// What a profile read keeps is bounded by the file's size, however the bytes are laid out: each
// kind of thing a read keeps (lines, keys of one section, one long name or value, section headers,
// bytes that are no text) made plentiful in a file of its own. Each is read within the allowance,
// or refused with the reason naming the file, and the clerk is told once.
TEST(IniFile, HostileProfilesAreReadWithinTheirAllowanceOrRefusedWithTheReason) {
    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs;
    std::string manyKeys = "[s]\r\n";
    for (int i = 0; i < 300000; ++i) manyKeys += "k" + std::to_string(i) + "=v\r\n";
    std::string manySections;
    for (int i = 0; i < 99999; ++i) manySections += "[s" + std::to_string(i) + "]\r\nk=" + std::to_string(i) + "\r\n";
    const std::string big(8 << 20, 'x');
    const struct {
        const char* name;
        std::string bytes;
        const char *section, *key, *value; // the value a read finds (nullptr: refused)
    } cases[] = {
        {"300,000 keys in one section", manyKeys, "s", "k299999", "v"},
        {"a key of one 8 MB line", "[s]\r\nk=" + big + "\r\nj=1\r\n", "s", "j", "1"},
        {"a name of one 8 MB line", "[s]\r\n" + big + "=1\r\nj=2\r\n", "s", "j", "2"},
        {"4 M headers on one line", std::string(), "s", "k", ""},
        {"8 MB of NULs", "[s]\r\n" + std::string(8 << 20, '\0') + "\r\nk=v\r\n", "s", "k", "v"},
        {"99,999 sections", manySections, "s99998", "k", "99998"},
        {"900,000 empty lines", std::string(900000, '\n') + "[s]\r\nk=v\r\n", "s", "k", nullptr},
    };
    std::string headers;
    headers.reserve(8 << 20);
    while (headers.size() < (8u << 20)) headers += "[]";
    const_cast<std::string&>(cases[3].bytes) = headers + "\r\n[s]\r\nk=\r\n";
    int refused = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Q(dir.write("hostile.ini", c.bytes));
        IniFile::ClearCache();
        const long long before = HeapInUse();
        {
            const IniFile ini(path);
            const QString got = ini.ReadString(Q(c.section), Q(c.key), Q("(none)"));
            const long long kept = HeapInUse() - before; // the shared parse stays while the file is unchanged
            if (c.value) {
                EXPECT_EQ(got, QString::fromUtf8(c.value)) << ini.LastError().toStdString();
                EXPECT_LE(kept, qm::TextKeepAllowance(qint64(c.bytes.size())));
            } else {
                ++refused;
                EXPECT_EQ(got, Q("(none)"));
                EXPECT_TRUE(ini.LastError().contains(path) && ini.LastError().contains(Q("过大")))
                    << ini.LastError().toStdString();
            }
        }
        EXPECT_EQ(msgs.Texts().size(), refused);
    }
    IniFile::ClearCache();
}
