/*
 * Tests the compound file container in several ways. Streams and storages are written with toBytes
 * and read back with load; names and directory trees must follow the format's rules; large files
 * need DIFAT sectors; damaged input is refused; loadInPlace leaves contiguous streams in the
 * caller's buffer; nesting has a depth limit; version 4 input is read; and files are saved to disk
 * either by replacement or around a stream already written. The helpers read and patch
 * little-endian header and directory fields in the written bytes. Many checks therefore rely on
 * the writer putting 512-byte sectors after a 512-byte header and keeping the directory
 * contiguous. Pattern supplies repeatable contents, so a reloaded stream can be compared with a
 * fresh copy.
 */
#include "spreadsheet/formats/cfb/CompoundFile.h"

#include "platform/core/SafeFile.h"

#include "tests/common/Numbered.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

// Its own names, apart from those of the files compiled with it in one batch.
namespace compound_file_test {

using qm::CompoundEntry;
using qm::CompoundFile;

namespace {

// Fills n bytes from a linear congruential generator, taking bits 16..23 of the state for each
// byte. The seed is multiplied first so that nearby seeds start far apart, and the same n and seed
// always give the same bytes.
std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> v(n);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = std::uint8_t(x >> 16);
    }
    return v;
}

// Little-endian 32-bit read at a byte offset; Put32 below is its inverse.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t off) {
    return std::uint32_t(b[off]) | (std::uint32_t(b[off + 1]) << 8) | (std::uint32_t(b[off + 2]) << 16) |
           (std::uint32_t(b[off + 3]) << 24);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = std::uint8_t(v >> (8 * i));
}

// A failed toBytes is recorded as a test failure, but the buffer is still returned, so the caller
// goes on and fails its later checks.
std::vector<std::uint8_t> Bytes(const CompoundFile& cf) {
    std::vector<std::uint8_t> out;
    std::string err;
    EXPECT_TRUE(cf.toBytes(out, &err)) << err;
    return out;
}

// Writes cf to bytes and loads them into a new file, so round-trip tests see only what the format
// stores.
CompoundFile Reload(const CompoundFile& cf) {
    CompoundFile back;
    std::string err;
    EXPECT_TRUE(back.load(Bytes(cf), &err)) << err;
    return back;
}

// Offset of directory entry id in a file we wrote (contiguous directory sectors).
std::size_t DirOffset(const std::vector<std::uint8_t>& b, std::uint32_t id) {
    // Sector n starts at 512 + n*512 behind the header, the header word at 0x30 holds the first
    // directory sector, and each entry is 128 bytes. With the directory at sector 2, entry 5 sits
    // at 512 + 1024 + 640 = 2176.
    return 512 + std::size_t(Get32(b, 0x30)) * 512 + id * 128;
}

// A small file: root holding streams A (3 bytes, mini) and B (5000 bytes, regular).
std::vector<std::uint8_t> SmallFile() {
    // A, at 3 bytes, is under the 4096-byte cutoff and lands in the mini stream. B, at 5000 bytes,
    // takes ten regular sectors (5000/512 rounded up).
    CompoundFile cf;
    cf.root().createStream("A")->append("abc", 3);
    cf.root().createStream("B")->data() = Pattern(5000, 1);
    return Bytes(cf);
}

} // namespace

TEST(CompoundFile, StreamsRoundTripAcrossTheMiniStreamCutoff) {
    CompoundFile cf;
    // The sizes straddle the 64-byte mini sector and the 4096-byte cutoff, and include an empty
    // stream.
    const std::size_t sizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 20000};
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        cf.root().createStream(qmtest::Numbered("s", sizes[i]))->data() = Pattern(sizes[i], unsigned(i));
    std::vector<std::uint8_t> bytes = Bytes(cf);
    CompoundFile back;
    std::string err;
    ASSERT_TRUE(back.load(bytes, &err)) << err;
    ASSERT_EQ(back.root().children().size(), std::size(sizes));
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        // Streams are created with "s" and looked up with "S", so the lookup has to ignore letter
        // case.
        const CompoundEntry* s = back.root().openStream(qmtest::Numbered("S", sizes[i]));
        ASSERT_NE(s, nullptr) << sizes[i];
        EXPECT_EQ(s->data(), Pattern(sizes[i], unsigned(i))) << sizes[i];
    }
    // 4095 bytes must sit in the mini stream, 4096 in regular sectors: the mini stream holds
    // exactly the small streams rounded up to 64 bytes.
    std::uint32_t mini = 0;
    // Sizes 1, 63, 64, 65 and 4095 take 64 + 64 + 64 + 128 + 4096 = 4416 bytes of the mini stream,
    // and size 0 takes none. The root entry's size field at 0x78 records that total.
    for (std::size_t s : sizes)
        if (s > 0 && s < 4096) mini += std::uint32_t((s + 63) / 64 * 64);
    EXPECT_EQ(Get32(bytes, DirOffset(bytes, 0) + 0x78), mini);
    // Header: version 3, 512-byte sectors.
    EXPECT_EQ(bytes[0x1A], 3);
    EXPECT_EQ(bytes[0x1E], 9);
    // After the header, the file is a whole number of sectors.
    EXPECT_EQ((bytes.size() - 512) % 512, 0u);
}

TEST(CompoundFile, NestedStoragesNamesAndClsidsRoundTrip) {
    CompoundFile cf;
    // A CLSID, a modification time, an empty storage, a name with a control character, a non-ASCII
    // name and an empty stream all have to survive the round trip. Each lookup afterwards uses a
    // different letter case from the one used to create it.
    cf.root().clsid[0] = 0x20;
    CompoundEntry* vba = cf.root().createStorage("_VBA_PROJECT_CUR");
    vba->clsid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    vba->modifiedTime = 0x01D0000012345678ull;
    CompoundEntry* inner = vba->createStorage("VBA");
    inner->createStream("dir")->append("xyz", 3);
    inner->createStorage("empty");
    cf.root().createStream(u"\u0005SummaryInformation")->append("s", 1);
    cf.root().createStream("工作簿")->data() = Pattern(9000, 7);
    cf.root().createStream("Workbook");

    CompoundFile back = Reload(cf);
    EXPECT_EQ(back.root().clsid[0], 0x20);
    const CompoundEntry* v = back.root().openStorage("_vba_project_cur");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->clsid, vba->clsid);
    EXPECT_EQ(v->modifiedTime, vba->modifiedTime);
    const CompoundEntry* in = v->openStorage("vba");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(in->openStream("DIR"), nullptr);
    EXPECT_EQ(std::string(in->openStream("DIR")->data().begin(), in->openStream("DIR")->data().end()), "xyz");
    ASSERT_NE(in->openStorage("Empty"), nullptr);
    EXPECT_TRUE(in->openStorage("Empty")->children().empty());
    EXPECT_EQ(in->openStream("empty"), nullptr); // a storage is not a stream
    ASSERT_NE(back.root().openStream(u"\u0005summaryinformation"), nullptr);
    ASSERT_NE(back.root().openStream("工作簿"), nullptr);
    EXPECT_EQ(back.root().openStream("工作簿")->data(), Pattern(9000, 7));
    ASSERT_NE(back.root().openStream("WORKBOOK"), nullptr);
    EXPECT_EQ(back.root().openStream("WORKBOOK")->size(), 0u);
}

TEST(CompoundFile, NamesFollowTheFormatRules) {
    CompoundFile cf;
    CompoundEntry& r = cf.root();
    // An empty name and one of 32 characters are refused, while 31 characters fit. Each of the
    // four separator characters is refused inside a name.
    EXPECT_EQ(r.createStream(""), nullptr);
    EXPECT_EQ(r.createStream(std::string(32, 'a')), nullptr);
    EXPECT_NE(r.createStream(std::string(31, 'a')), nullptr);
    for (const char* bad : {"a/b", "a\\b", "a:b", "a!b"}) EXPECT_EQ(r.createStream(bad), nullptr) << bad;
    // Creating again under another letter case replaces the entry.
    r.createStream("Book")->append("1", 1);
    // createStorage under "BOOK" replaces the stream "Book", so only a storage remains under that
    // name.
    r.createStorage("BOOK");
    EXPECT_EQ(r.openStream("book"), nullptr);
    EXPECT_NE(r.openStorage("book"), nullptr);
    // A stream cannot hold children.
    EXPECT_EQ(r.createStream("s")->createStream("t"), nullptr);
    // Order: length first, then upper-cased units.
    EXPECT_LT(CompoundFile::compareNames(u"Z", u"aa"), 0);
    EXPECT_EQ(CompoundFile::compareNames(u"abc", u"ABC"), 0);
    // Upper-casing reaches beyond ASCII, so é and É compare equal.
    EXPECT_EQ(CompoundFile::compareNames(u"été", u"ÉTÉ"), 0);
    EXPECT_LT(CompoundFile::compareNames(u"ab", u"AC"), 0);
}

// Checks the sibling trees of a file we wrote: binary-search order by the format's name order,
// black root, no red node with a red child, the same number of black nodes on every path.
TEST(CompoundFile, DirectoryIsAValidRedBlackTreeForManyEntries) {
    // Five storages hold 1, 2, 3, 7 and 100 streams, and the root gets 300 more, so both tiny and
    // large sibling trees are written. Because 7919 % 1000 is 919 and shares no factor with 1000,
    // the 100 numbers in the largest storage are all different.
    CompoundFile cf;
    for (int n : {1, 2, 3, 7, 100}) {
        CompoundEntry* st = cf.root().createStorage(qmtest::Numbered("st", n));
        for (int i = 0; i < n; ++i)
            st->createStream(qmtest::Numbered(i % 2 ? "x" : "Y", i * 7919 % 1000))->append("v", 1);
    }
    for (int i = 0; i < 300; ++i)
        cf.root().createStream(qmtest::Numbered("r", i))->data() = Pattern(std::size_t(i * 37), unsigned(i));

    std::vector<std::uint8_t> b = Bytes(cf);
    auto name = [&](std::uint32_t id) {
        std::size_t d = DirOffset(b, id);
        std::u16string s;
        // Offset 0x40 holds the name length in bytes including the closing null, so the loop stops
        // two bytes short of it.
        for (std::size_t k = 0; k + 2 < std::size_t(b[d + 0x40] | (b[d + 0x41] << 8)); k += 2)
            s.push_back(char16_t(b[d + k] | (b[d + k + 1] << 8)));
        return s;
    };
    // Directory fields used here: 0x44 is the left sibling, 0x48 the right sibling, and 0x43 the
    // colour, with 1 meaning black.
    auto left = [&](std::uint32_t id) { return Get32(b, DirOffset(b, id) + 0x44); };
    auto right = [&](std::uint32_t id) { return Get32(b, DirOffset(b, id) + 0x48); };
    auto black = [&](std::uint32_t id) { return b[DirOffset(b, id) + 0x43] == 1; };
    const std::uint32_t none = 0xFFFFFFFF;

    // Returns the black height, or -1 on a violation; collects names in order.
    std::function<int(std::uint32_t, bool, std::vector<std::u16string>&)> check =
        [&](std::uint32_t id, bool parentRed, std::vector<std::u16string>& order) -> int {
        // An empty link counts as one black node, and a red node under a red parent fails at once.
        if (id == none) return 1;
        if (!black(id) && parentRed) return -1;
        int l = check(left(id), !black(id), order);
        // Names are collected in in-order position, so their sort order can be checked afterwards.
        order.push_back(name(id));
        int r = check(right(id), !black(id), order);
        // Both subtrees must report the same positive black height; otherwise -1 passes upward.
        if (l < 0 || r < 0 || l != r) return -1;
        return l + (black(id) ? 1 : 0);
    };
    // Returns the number of nodes in the sibling tree under child, or 0 when there is none. On the
    // way it fails the test if that tree is not a valid red-black tree in name order.
    std::function<int(std::uint32_t)> checkStorage = [&](std::uint32_t child) -> int {
        if (child == none) return 0;
        EXPECT_TRUE(black(child)) << "root of a sibling tree must be black";
        std::vector<std::u16string> order;
        EXPECT_GT(check(child, false, order), 0);
        for (std::size_t i = 1; i < order.size(); ++i) EXPECT_LT(CompoundFile::compareNames(order[i - 1], order[i]), 0);
        return int(order.size());
    };
    // The root holds 5 storages and 300 streams, 305 in all.
    EXPECT_EQ(checkStorage(Get32(b, DirOffset(b, 0) + 0x4C)), 305);
    CompoundFile back;
    ASSERT_TRUE(back.load(b));
    for (int n : {1, 2, 3, 7, 100}) {
        const CompoundEntry* st = back.root().openStorage(qmtest::Numbered("ST", n));
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->children().size(), std::size_t(n));
    }
    int storages = 0;
    // Ids 1..418 cover the 305 root children plus the 1 + 2 + 3 + 7 + 100 = 113 streams inside
    // storages. Exactly the 5 storages have type 1 at 0x42, and each must have a valid, non-empty
    // tree.
    for (std::uint32_t id = 1; id < 1 + 305 + 113; ++id)
        if (b[DirOffset(b, id) + 0x42] == 1) {
            ++storages;
            EXPECT_GE(checkStorage(Get32(b, DirOffset(b, id) + 0x4C)), 1);
        }
    EXPECT_EQ(storages, 5);
    EXPECT_EQ(back.root().openStream("r299")->data(), Pattern(299 * 37, 299));
}

// Over 109 FAT sectors (about 7 MB) the FAT list continues in DIFAT sectors; 16 MB needs two.
TEST(CompoundFile, LargeFilesUseDifatSectors) {
    // Each FAT sector covers 128 sectors (64 KB), so 8 MB needs more than 128 FAT sectors, past
    // the 109 slots in the header, and one DIFAT sector. 16 MB needs about 256, more than 109
    // header slots plus one DIFAT sector's 127, so it needs two. Header fields: 0x2C is the FAT
    // count, 0x48 the DIFAT count, and 0x44 the first DIFAT sector.
    for (std::size_t size : {std::size_t(8) << 20, std::size_t(16) << 20}) {
        CompoundFile cf;
        cf.root().createStream("Workbook")->data() = Pattern(size, 3);
        cf.root().createStream("small")->append("tail", 4);
        std::vector<std::uint8_t> b = Bytes(cf);
        const std::uint32_t difat = Get32(b, 0x48);
        EXPECT_EQ(difat, size == (std::size_t(8) << 20) ? 1u : 2u);
        EXPECT_GT(Get32(b, 0x2C), 109u);
        CompoundFile back;
        std::string err;
        ASSERT_TRUE(back.load(b, &err)) << err;
        EXPECT_TRUE(back.root().openStream("workbook")->data() == cf.root().openStream("Workbook")->data());
        EXPECT_EQ(back.root().openStream("small")->size(), 4u);
        if (difat == 2) {
            // The DIFAT chain pointing back at itself, or away from the file, is refused.
            const std::uint32_t first = Get32(b, 0x44);
            std::vector<std::uint8_t> bad = b;
            // The last four bytes of a DIFAT sector link to the next one; pointing the first
            // sector at itself makes a loop.
            Put32(bad, 512 + std::size_t(first) * 512 + 508, first);
            EXPECT_FALSE(back.load(bad, &err));
            EXPECT_NE(err.find("DIFAT"), std::string::npos) << err;
            bad = b;
            // A marker value stands where the first DIFAT sector should be, while the count still
            // says two.
            Put32(bad, 0x44, 0xFFFFFFFE);
            EXPECT_FALSE(back.load(bad, &err));
            EXPECT_NE(err.find("DIFAT"), std::string::npos) << err;
        }
    }
}

TEST(CompoundFile, EmptyFileRoundTrips) {
    CompoundFile cf;
    std::vector<std::uint8_t> b = Bytes(cf);
    EXPECT_EQ(b.size(), 512u * 3); // header, one FAT sector, one directory sector
    CompoundFile back;
    ASSERT_TRUE(back.load(b));
    EXPECT_TRUE(back.root().children().empty());
}

TEST(CompoundFile, DamagedFilesGiveErrors) {
    const std::vector<std::uint8_t> good = SmallFile();
    // The header word at 0x4C names the first FAT sector, so fat0 is the byte offset of FAT entry
    // 0, and fat0 + 4*n is where sector n's link is stored.
    const std::size_t dirSector = Get32(good, 0x30);
    const std::size_t fat0 = 512 + std::size_t(Get32(good, 0x4C)) * 512;
    // Entries: 0 root, 1 A, 2 B (written in name order).
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"short header", [](auto& b) { b.resize(100); }},
        {"bad signature", [](auto& b) { b[0] = 0; }},
        {"byte order", [](auto& b) { b[0x1C] = 0; }},
        {"sector shift 10", [](auto& b) { b[0x1E] = 10; }},
        {"sector shift 12 in a small file",
         [](auto& b) {
             // Version 4 with shift 12 is a consistent pair, so only the file's 512-byte layout
             // and size can make this case fail.
             b[0x1E] = 12;
             b[0x1A] = 4;
         }},
        {"mini sector shift", [](auto& b) { b[0x20] = 7; }},
        {"mini cutoff", [](auto& b) { Put32(b, 0x38, 100); }},
        {"version", [](auto& b) { b[0x1A] = 5; }},
        {"truncated after the directory", [&](auto& b) { b.resize(512 + (dirSector + 2) * 512); }},
        {"truncated mid-stream", [](auto& b) { b.resize(b.size() - 700); }},
        {"FAT sector count too large", [](auto& b) { Put32(b, 0x2C, 0x7FFFFFFF); }},
        {"FAT sector count zero", [](auto& b) { Put32(b, 0x2C, 0); }},
        {"FAT sector number outside", [](auto& b) { Put32(b, 0x4C, 5000); }},
        {"FAT sector is a marker", [](auto& b) { Put32(b, 0x4C, 0xFFFFFFFE); }},
        {"directory start outside", [](auto& b) { Put32(b, 0x30, 99999); }},
        {"directory chain loops", [&](auto& b) { Put32(b, fat0 + 4 * dirSector, std::uint32_t(dirSector)); }},
        {"stream chain loops",
         [&](auto& b) {
             // B's second sector links back to its first, making a loop.
             std::uint32_t start = Get32(b, DirOffset(b, 2) + 0x74);
             Put32(b, fat0 + 4 * (start + 1), start);
         }},
        {"stream chain ends early",
         [&](auto& b) {
             // B's chain ends after its first sector although its size needs ten.
             std::uint32_t start = Get32(b, DirOffset(b, 2) + 0x74);
             Put32(b, fat0 + 4 * start, 0xFFFFFFFE);
         }},
        {"stream chain leaves the FAT",
         [&](auto& b) {
             // 0x10000 points far past any FAT entry this small file has.
             std::uint32_t start = Get32(b, DirOffset(b, 2) + 0x74);
             Put32(b, fat0 + 4 * start, 0x10000);
         }},
        {"stream size beyond the file", [&](auto& b) { Put32(b, DirOffset(b, 2) + 0x78, 0x7FFFFFFF); }},
        {"mini stream size beyond the file", [&](auto& b) { Put32(b, DirOffset(b, 0) + 0x78, 0x7FFFFFF0); }},
        {"mini sector number invalid", [&](auto& b) { Put32(b, DirOffset(b, 1) + 0x74, 200); }},
        {"small stream outside the mini stream", [&](auto& b) { Put32(b, DirOffset(b, 1) + 0x78, 100); }},
        {"root is not a root", [&](auto& b) { b[DirOffset(b, 0) + 0x42] = 1; }},
        {"sibling points to itself",
         [&](auto& b) {
             // The root child's right sibling points at itself.
             std::uint32_t top = Get32(b, DirOffset(b, 0) + 0x4C);
             Put32(b, DirOffset(b, top) + 0x48, top);
         }},
        {"sibling points to the root",
         [&](auto& b) {
             // The root child's left sibling points at entry 0, the root.
             std::uint32_t top = Get32(b, DirOffset(b, 0) + 0x4C);
             Put32(b, DirOffset(b, top) + 0x44, 0);
         }},
        {"child id outside the directory", [&](auto& b) { Put32(b, DirOffset(b, 0) + 0x4C, 77); }},
        {"entry reached but unused", [&](auto& b) { Put32(b, DirOffset(b, 0) + 0x4C, 3); }},
        {"name length odd", [&](auto& b) { b[DirOffset(b, 1) + 0x40] = 3; }},
        {"name length too long", [&](auto& b) { b[DirOffset(b, 1) + 0x40] = 66; }},
        {"duplicate names",
         [&](auto& b) {
             // Rename B to A (same length): two children called "A".
             b[DirOffset(b, 2)] = 'A';
         }},
    };
    // The target already holds "old", which shows that a failed load leaves the tree empty rather
    // than partly filled.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b = good;
        c.damage(b);
        CompoundFile cf;
        cf.root().createStream("old");
        std::string err;
        EXPECT_FALSE(cf.load(b, &err)) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
        EXPECT_TRUE(cf.root().children().empty()) << c.what; // no half-read tree
        // Leaving B in place checks its chain just the same.
        err.clear();
        // The name is given as "b", so the in-place request matches B regardless of letter case.
        EXPECT_FALSE(cf.loadInPlace(b.data(), b.size(), {u"b"}, &err)) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
    }
    CompoundFile cf;
    // The undamaged file still loads, so each failure above comes from its damage alone.
    ASSERT_TRUE(cf.load(good));
    EXPECT_EQ(cf.root().openStream("B")->data(), Pattern(5000, 1));
}

// A named stream is left in the bytes only when its sectors run one after another; a small one
// (in the mini stream) or a chain that jumps is copied as load() would.
TEST(CompoundFile, LoadInPlaceLeavesARunOfSectorsWhereItIs) {
    const std::vector<std::uint8_t> good = SmallFile();
    {
        CompoundFile cf;
        std::string err;
        // B is left in place, while A, though also named, sits in the mini stream and is copied.
        ASSERT_TRUE(cf.loadInPlace(good.data(), good.size(), {u"a", u"B"}, &err)) << err;
        const CompoundEntry* b = cf.root().openStream("B");
        ASSERT_NE(b->inPlaceData(), nullptr);
        EXPECT_TRUE(b->data().empty());
        ASSERT_EQ(b->size(), 5000u);
        // The pointer is into good itself, at the start sector that B's directory entry holds at
        // 0x74.
        EXPECT_EQ(b->inPlaceData(), good.data() + 512 + std::size_t(Get32(good, DirOffset(good, 2) + 0x74)) * 512);
        EXPECT_EQ(std::vector<std::uint8_t>(b->inPlaceData(), b->inPlaceData() + 5000), Pattern(5000, 1));
        const CompoundEntry* a = cf.root().openStream("A");
        EXPECT_EQ(a->inPlaceData(), nullptr);
        EXPECT_EQ(a->data(), std::vector<std::uint8_t>({'a', 'b', 'c'}));
    }
    // B's first two sectors swapped in the file and in its chain: still B, but no longer one run.
    std::vector<std::uint8_t> swapped = good;
    // Sectors s and s+1 trade contents, the directory now starts B at s+1, and the chain runs s+1,
    // s, s+2, so the bytes read in chain order are unchanged.
    const std::size_t fat0 = 512 + std::size_t(Get32(good, 0x4C)) * 512;
    const std::uint32_t s = Get32(good, DirOffset(good, 2) + 0x74);
    std::swap_ranges(swapped.begin() + 512 + std::ptrdiff_t(s) * 512,
                     swapped.begin() + 512 + std::ptrdiff_t(s + 1) * 512,
                     swapped.begin() + 512 + std::ptrdiff_t(s + 1) * 512);
    Put32(swapped, DirOffset(swapped, 2) + 0x74, s + 1);
    Put32(swapped, fat0 + 4 * (s + 1), s);
    Put32(swapped, fat0 + 4 * s, s + 2);
    CompoundFile cf;
    std::string err;
    ASSERT_TRUE(cf.loadInPlace(swapped.data(), swapped.size(), {u"B"}, &err)) << err;
    const CompoundEntry* b = cf.root().openStream("B");
    EXPECT_EQ(b->inPlaceData(), nullptr);
    EXPECT_EQ(b->data(), Pattern(5000, 1));
}

TEST(CompoundFile, StorageLoopAndDeepNestingAreRefused) {
    // A storage whose child is its own parent storage.
    CompoundFile cf;
    // S is entry 1 in these bytes, so giving it itself as child forms the loop.
    cf.root().createStorage("S")->createStream("t")->append("1", 1);
    std::vector<std::uint8_t> b = Bytes(cf);
    std::vector<std::uint8_t> loop = b;
    Put32(loop, DirOffset(loop, 1) + 0x4C, 1); // S's child is S itself
    CompoundFile back;
    std::string err;
    EXPECT_FALSE(back.load(loop, &err));

    // Nesting deeper than the reader accepts.
    CompoundFile deep;
    CompoundEntry* e = &deep.root();
    // kMaxDepth + 1 storages nested one inside another go past the reader's limit.
    for (int i = 0; i < CompoundFile::kMaxDepth + 1; ++i) e = e->createStorage("d");
    EXPECT_FALSE(back.load(Bytes(deep), &err));
    EXPECT_NE(err.find("嵌套"), std::string::npos);
    EXPECT_TRUE(back.loadOverLimit()); // a limit of the reader, not damage
    // A later load that fails for damage resets the over-limit flag.
    EXPECT_FALSE(back.load(loop, &err));
    EXPECT_FALSE(back.loadOverLimit());

    CompoundFile ok;
    e = &ok.root();
    // Fifty nested levels plus a leaf stay within the limit and load.
    for (int i = 0; i < 50; ++i) e = e->createStorage("d");
    e->createStream("leaf")->append("x", 1);
    ASSERT_TRUE(back.load(Bytes(ok), &err)) << err;
}

// Files of the other sector size (4096 bytes, version 4) are read too.
TEST(CompoundFile, ReadsVersion4Files) {
    // Hand-built: header sector 4096 bytes, sector 0 FAT, 1 directory, 2 mini FAT, 3 mini stream,
    // 4-5 a 5000-byte stream.
    std::vector<std::uint8_t> b(4096 * 7, 0);
    const std::uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(b.data(), sig, 8);
    // Header fields: version 4 at 0x1A, byte order at 0x1C, sector shift 12 for 4096 bytes and
    // mini shift 6 for 64 bytes. The counts and starts follow: one directory sector at sector 1,
    // one FAT sector, cutoff 4096, mini FAT at sector 2, no DIFAT, FAT slot 0 pointing at sector
    // 0, and the other 108 slots free.
    b[0x18] = 0x3E;
    b[0x1A] = 4;
    b[0x1C] = 0xFE;
    b[0x1D] = 0xFF;
    b[0x1E] = 12;
    b[0x20] = 6;
    Put32(b, 0x28, 1);
    Put32(b, 0x2C, 1);
    Put32(b, 0x30, 1);
    Put32(b, 0x38, 4096);
    Put32(b, 0x3C, 2);
    Put32(b, 0x40, 1);
    Put32(b, 0x44, 0xFFFFFFFE);
    Put32(b, 0x4C, 0);
    for (int k = 1; k < 109; ++k) Put32(b, 0x4C + 4 * k, 0xFFFFFFFF);
    // Sector s starts after the 4096-byte header sector, so sector 0 is at byte 4096.
    auto sec = [](int s) { return std::size_t(s + 1) * 4096; };
    // Sector 0 is marked as a FAT sector, sectors 1 to 3 are one-sector chains, and 4 links to 5
    // for the big stream; every other sector is free.
    const std::uint32_t fat[] = {0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE, 5, 0xFFFFFFFE};
    for (std::size_t k = 0; k < 1024; ++k) Put32(b, sec(0) + 4 * k, k < std::size(fat) ? fat[k] : 0xFFFFFFFF);
    // Mini FAT entry 0 ends its chain, so Book occupies only mini sector 0.
    Put32(b, sec(2), 0xFFFFFFFE);
    for (std::size_t k = 1; k < 1024; ++k) Put32(b, sec(2) + 4 * k, 0xFFFFFFFF);
    // Writes one directory entry: the name with a length that counts its closing null, the type,
    // black colour, the sibling and child links, the start sector and a 64-bit size.
    auto entry = [&](int id, std::u16string name, int type, std::uint32_t l, std::uint32_t r, std::uint32_t c,
                     std::uint32_t start, std::uint64_t size) {
        std::size_t d = sec(1) + std::size_t(id) * 128;
        for (std::size_t k = 0; k < name.size(); ++k) b[d + 2 * k] = std::uint8_t(name[k]);
        b[d + 0x40] = std::uint8_t((name.size() + 1) * 2);
        b[d + 0x42] = std::uint8_t(type);
        b[d + 0x43] = 1;
        Put32(b, d + 0x44, l);
        Put32(b, d + 0x48, r);
        Put32(b, d + 0x4C, c);
        Put32(b, d + 0x74, start);
        Put32(b, d + 0x78, std::uint32_t(size));
        Put32(b, d + 0x7C, std::uint32_t(size >> 32));
    };
    const std::uint32_t none = 0xFFFFFFFF;
    // The root (type 5) owns the 64-byte mini stream in sector 3 and has child 1. Book (type 2, 5
    // bytes) is under the cutoff and starts at mini sector 0, with Big as its right sibling in
    // sectors 4 and 5.
    entry(0, u"Root Entry", 5, none, none, 1, 3, 64);
    entry(1, u"Book", 2, none, 2, none, 0, 5);
    entry(2, u"Big", 2, none, none, none, 4, 5000);
    // A 4096-byte sector holds 32 entries, so the unused ones get no-link values in their sibling
    // and child fields.
    for (int id = 3; id < 32; ++id) {
        std::size_t d = sec(1) + std::size_t(id) * 128;
        Put32(b, d + 0x44, none);
        Put32(b, d + 0x48, none);
        Put32(b, d + 0x4C, none);
    }
    // "hello" goes at the start of the mini stream, which is Book's mini sector 0.
    std::memcpy(b.data() + sec(3), "hello", 5);
    auto big = Pattern(5000, 9);
    std::memcpy(b.data() + sec(4), big.data(), big.size());

    CompoundFile cf;
    std::string err;
    ASSERT_TRUE(cf.load(b, &err)) << err;
    ASSERT_NE(cf.root().openStream("book"), nullptr);
    EXPECT_EQ(std::string(cf.root().openStream("book")->data().begin(), cf.root().openStream("book")->data().end()),
              "hello");
    EXPECT_EQ(cf.root().openStream("BIG")->data(), big);
}

TEST(CompoundFile, SaveReplacesAtomicallyAndFailureKeepsTheOldFile) {
    qmtest::TempDir dir;
    const auto target = dir.path() / "out.xls";
    CompoundFile cf;
    cf.root().createStream("Workbook")->data() = Pattern(6000, 4);
    std::string err;
    ASSERT_TRUE(cf.saveToFile(target, &err)) << err;
    CompoundFile back;
    ASSERT_TRUE(back.loadFile(target, &err)) << err;
    EXPECT_EQ(back.root().openStream("Workbook")->data(), Pattern(6000, 4));

    // Replacing works and leaves no temporary files.
    cf.root().openStream("Workbook")->data() = Pattern(100, 5);
    ASSERT_TRUE(cf.saveToFile(target, &err)) << err;
    ASSERT_TRUE(back.loadFile(target, &err)) << err;
    EXPECT_EQ(back.root().openStream("Workbook")->data(), Pattern(100, 5));
    int files = 0;
    // Only out.xls remains, so the replacing save left no temporary file behind.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);

    // A save into a folder that does not exist fails and says so.
    EXPECT_FALSE(cf.saveToFile(dir.path() / "missing" / "x.xls", &err));
    EXPECT_FALSE(err.empty());

    // Saving over a folder fails (rename refuses) and leaves the folder and its content.
    std::filesystem::create_directory(dir.path() / "isdir");
    dir.write("isdir/keep.txt", "k");
    EXPECT_FALSE(cf.saveToFile(dir.path() / "isdir", &err));
    // The folder and the file inside it survive the failed save.
    EXPECT_EQ(qmtest::TempDir::read(dir.path() / "isdir" / "keep.txt"), "k");

    // In a read-only folder (unless running as root, who may write anyway) the old file stays.
    if (::geteuid() != 0) {
        // Removing write permission on the folder stops the save from creating its file.
        // Permission is restored before reloading so the old contents can be read back.
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
        cf.root().openStream("Workbook")->data() = Pattern(10, 6);
        EXPECT_FALSE(cf.saveToFile(target, &err));
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        ASSERT_TRUE(back.loadFile(target, &err)) << err;
        // The file still holds the 100 bytes of the second save.
        EXPECT_EQ(back.root().openStream("Workbook")->data(), Pattern(100, 5));
    }

    // A missing file and a folder both fail to load.
    EXPECT_FALSE(back.loadFile(dir.path() / "nope.xls", &err));
    EXPECT_FALSE(back.loadFile(dir.path(), &err));
}

TEST(CompoundFile, SavesAroundAStreamAlreadyInTheSavedFile) {
    qmtest::TempDir dir;
    const auto target = dir.path() / "out.xls";
    dir.write("out.xls", "old");
    // The target starts as "old" with mode 0640 before anything else touches it.
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    // 9 MB: the FAT list goes on in DIFAT sectors, which now follow the stream.
    const auto big = Pattern(std::size_t(9) << 20, 7);
    qm::SafeFileWriter save;
    ASSERT_TRUE(save.Open(target.string()));
    // The 9 MB stream is written at byte 512, just after the header's place. The Workbook entry is
    // then told to take its bytes from the writer's descriptor at that offset rather than from
    // memory.
    ASSERT_TRUE(save.WriteAt(big.data(), big.size(), 512));
    CompoundFile cf;
    CompoundEntry* wb = cf.root().createStream("Workbook");
    wb->setExternalData(save.Fd(), big.size(), 512);
    cf.root().createStream("small")->append("x", 1);
    cf.root().createStorage("_VBA_PROJECT_CUR")->createStream("other")->data() = Pattern(5000, 3);

    // The copying save reads the stream from its offset too.
    std::string err;
    const auto copied = dir.path() / "copied.xls";
    ASSERT_TRUE(cf.saveToFile(copied, &err)) << err;
    // Although the writer already holds the big stream, the target still reads "old", so the
    // writer's output only reaches the target on commit.
    EXPECT_EQ(qmtest::TempDir::read(target), "old"); // nothing replaced before the commit
    bool fallback = true;
    // saveAroundStream writes the rest of the file around those bytes through the same writer and
    // replaces target. A fallback of false means no copy was needed.
    EXPECT_TRUE(cf.saveAroundStream(save, target, *wb, &fallback, &err)) << err;
    EXPECT_FALSE(fallback);
    for (const auto& file : {target, copied}) {
        CompoundFile back;
        ASSERT_TRUE(back.loadFile(file, &err)) << err;
        EXPECT_EQ(back.root().openStream("Workbook")->data(), big) << file;
        EXPECT_EQ(back.root().openStream("small")->data(), std::vector<std::uint8_t>{'x'});
        EXPECT_EQ(back.root().openStorage("_VBA_PROJECT_CUR")->openStream("other")->data(), Pattern(5000, 3));
    }
    // The replacement keeps the original file's mode 0640.
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
    // Only out.xls and copied.xls remain.
    EXPECT_EQ(files, 2);

    // A stream held in memory cannot be saved around: the caller copies instead.
    CompoundFile plain;
    CompoundEntry* s = plain.root().createStream("Workbook");
    s->data() = Pattern(6000, 1);
    qm::SafeFileWriter other;
    ASSERT_TRUE(other.Open(target.string()));
    // The writer is open on target, but the stream lives in memory, so saveAroundStream refuses
    // and sets fallback to true.
    EXPECT_FALSE(plain.saveAroundStream(other, target, *s, &fallback, &err));
    EXPECT_TRUE(fallback);
}

} // namespace compound_file_test
