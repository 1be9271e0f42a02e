#include "spreadsheet/formats/biff/XLSSSTRecords.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStrings.h"

#include "tests/common/Numbered.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct StreamRecord {
    uint16_t Id;
    uint32_t Pos; // stream position of the header
    std::vector<uint8_t> Body;
};

std::vector<StreamRecord> Split(const std::vector<uint8_t>& d, uint32_t base) {
    std::vector<StreamRecord> out;
    size_t p = 0;
    while (p + 4 <= d.size()) {
        uint16_t id = uint16_t(d[p] | d[p + 1] << 8), len = uint16_t(d[p + 2] | d[p + 3] << 8);
        EXPECT_LE(p + 4 + len, d.size());
        out.push_back({id, uint32_t(base + p), {d.begin() + long(p + 4), d.begin() + long(p + 4 + len)}});
        p += 4 + len;
    }
    EXPECT_EQ(p, d.size());
    return out;
}

uint16_t W(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }
uint32_t D(const std::vector<uint8_t>& b, size_t at) { return W(b, at) | uint32_t(W(b, at + 2)) << 16; }

// Reads the SST back by the continuation rules: a string's characters may go on in the next
// CONTINUE record after a fresh option byte. Each chunk is decoded on its own, so a chunk that
// ends inside a surrogate pair shows up as U+FFFD.
struct ReadSST {
    std::vector<std::string> Strings;
    std::vector<uint32_t> StartPos; // stream position of each string's count word
    uint32_t Total = 0, Unique = 0;
};
ReadSST Read(const std::vector<StreamRecord>& recs) {
    ReadSST r;
    size_t ri = 0;
    EXPECT_EQ(recs.at(0).Id, 0x00FC);
    r.Total = D(recs[0].Body, 0);
    r.Unique = D(recs[0].Body, 4);
    size_t p = 8;
    while (r.Strings.size() < r.Unique) {
        if (p >= recs[ri].Body.size()) {
            ++ri;
            EXPECT_EQ(recs.at(ri).Id, 0x003C);
            p = 0;
        }
        const auto* b = &recs[ri].Body;
        r.StartPos.push_back(recs[ri].Pos + 4 + uint32_t(p));
        uint16_t n = W(*b, p);
        EXPECT_EQ(b->at(p + 2), 1);
        p += 3;
        std::string s;
        uint32_t done = 0;
        for (;;) {
            std::u16string chunk;
            while (done < n && p + 1 < b->size()) {
                chunk.push_back(char16_t(W(*b, p)));
                p += 2;
                ++done;
            }
            s += qm::Utf16ToUtf8(chunk);
            if (done == n) break;
            EXPECT_EQ(p, b->size());
            ++ri;
            EXPECT_EQ(recs.at(ri).Id, 0x003C);
            b = &recs[ri].Body;
            EXPECT_EQ(b->at(0), 1) << "continuation starts with the option byte";
            p = 1;
        }
        r.Strings.push_back(s);
    }
    return r;
}
} // namespace

TEST(StringTable, EqualTextsShareAnIdAndReleaseFreesTheSlotForReuse) {
    TXLSStringTable t;
    int a = t.AddString("甲"), b = t.AddString("B"), c = t.AddString("C");
    EXPECT_EQ(t.AddString("甲"), a);
    EXPECT_EQ(t.RefCount(a), 2);
    EXPECT_EQ(t.TotalRefs(), 4);
    EXPECT_EQ(t.UniqueCount(), 3);

    t.Release(b); // a middle id goes onto the free list ...
    EXPECT_EQ(t.GetString(b), "");
    EXPECT_EQ(t.GetSaveIndex(b), -1);
    t.Release(b); // ... once: a second release of a free id changes nothing
    EXPECT_EQ(t.TotalRefs(), 3);
    int d = t.AddString("D");
    EXPECT_EQ(d, b);
    EXPECT_NE(t.AddString("E"), b) << "a freed id must not be handed out twice";

    t.Release(a);
    EXPECT_EQ(t.GetString(a), "甲");
    t.Release(a);
    EXPECT_EQ(t.FindString("甲"), 0);
    EXPECT_EQ(t.AddString("甲"), a);

    // ReplaceRef moves one reference; ids outside the table are ignored.
    t.ReplaceRef(c, d);
    EXPECT_EQ(t.RefCount(c), 0);
    EXPECT_EQ(t.RefCount(d), 2);
    t.Release(0);
    t.Release(99);
    EXPECT_EQ(t.GetString(-1), "");
}

TEST(StringTable, FileStringsAreIndexedWhenALookupFirstNeedsThem) {
    TXLSStringTable t;
    const int a = t.AddFileString("甲"), b = t.AddFileString("乙"), a2 = t.AddFileString("甲");
    EXPECT_NE(a, a2) << "a text the file lists twice keeps both ids";
    EXPECT_EQ(t.UniqueCount(), 3);
    t.Release(b); // released before the index exists: the rebuild must leave it out
    EXPECT_EQ(t.FindString("乙"), 0);
    const int found = t.AddString("甲");
    EXPECT_TRUE(found == a || found == a2);
    EXPECT_EQ(t.RefCount(found), 2);
    EXPECT_EQ(t.AddString("乙"), b) << "the freed id is reused";
    // Texts added after the index was built are found, and file strings added later too.
    const int c = t.AddFileString("丙");
    EXPECT_EQ(t.FindString("丙"), c);
    EXPECT_EQ(t.AddString("丙"), c);
    EXPECT_EQ(t.TotalRefs(), 6);
    t.Release(c);
    t.Release(c);
    EXPECT_EQ(t.FindString("丙"), 0);
}

TEST(StringTable, FileStringIdsKeepARunOrAList) {
    const std::vector<std::vector<int32_t>> cases = {{5, 6, 7}, {0, 1, 2}, {3, 4, 9, 10}, {7, 7}, {}, {1, 0, 2}};
    for (const auto& ids : cases) {
        XLSFileStringIds f;
        f.Reserve(2);
        for (int32_t id : ids) f.Add(id);
        ASSERT_EQ(f.size(), ids.size());
        for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(f.At(i), ids[i]) << i;
        EXPECT_EQ(f.At(ids.size()), 0);
    }
}

TEST(StringTable, SaveIndexesSkipFreeEntries) {
    TXLSStringTable t;
    int a = t.AddString("a"), b = t.AddString("b"), c = t.AddString("c");
    t.Release(b);
    t.AssignSaveIndexes();
    EXPECT_EQ(t.GetSaveIndex(a), 0);
    EXPECT_EQ(t.GetSaveIndex(b), -1);
    EXPECT_EQ(t.GetSaveIndex(c), 1);
    EXPECT_EQ(t.GetSaveIndex(4), -1);
}

TEST(StringTable, SmallTableIsWrittenByteExact) {
    TXLSStringTable t;
    t.AddString("A");
    t.AddString("中文");
    t.AddString("A");
    int gone = t.AddString("gone");
    t.Release(gone);
    t.AssignSaveIndexes();
    TXLSBlobList out;
    ASSERT_EQ(qm::xls::WriteSSTRecords(t, out, 100), 1);
    const std::vector<uint8_t> want = {
        0xFC,     0x00, 0x14, 0x00, 3,    0,    0,    0, 2, 0, 0, 0, // SST: 3 references, 2 strings
        0x01,     0x00, 0x01, 0x41, 0x00,                            // "A"
        0x02,     0x00, 0x01, 0x2D, 0x4E, 0x87, 0x65,                // "中文"
        0xFF,     0x00, 0x0A, 0x00, 0x08, 0x00,                      // EXTSST, 8 strings per bucket
        100 + 12, 0,    0,    0,    12,   0,    0,    0,             // bucket 0: stream position, offset in record
    };
    EXPECT_EQ(out.Data(), want);
}

TEST(StringTable, NothingIsWrittenWithoutReferencedStrings) {
    TXLSStringTable t;
    t.Release(t.AddString("x"));
    t.AssignSaveIndexes();
    TXLSBlobList out;
    EXPECT_EQ(qm::xls::WriteSSTRecords(t, out, 0), 1);
    EXPECT_EQ(out.GetTotalSize(), 0u);
}

TEST(StringTable, ThousandsOfStringsContinueAndExtSSTPointsAtEachBucket) {
    TXLSStringTable t;
    std::vector<std::string> want;
    for (int i = 0; i < 4000; ++i) {
        // Chinese and Latin, of varying length, so that record ends fall at every kind of place.
        std::string s = (i % 3 ? "户名" : "Name ") + std::to_string(i) + std::string(size_t(i % 17), 'x');
        if (i == 1500) s = std::string(5000, 'L'); // longer than a record
        want.push_back(s);
    }
    // A run of surrogate pairs with an odd start, so that a record end falls inside a pair.
    std::string pairs = "a";
    for (int i = 0; i < 3000; ++i) pairs += "😀";
    want[2500] = pairs;
    for (auto& s : want) t.AddString(s);
    t.AssignSaveIndexes();

    TXLSBlobList out;
    const uint32_t base = 777;
    ASSERT_EQ(qm::xls::WriteSSTRecords(t, out, base), 1);
    auto recs = Split(out.Data(), base);
    ASSERT_GT(recs.size(), 5u);
    size_t sstEnd = 0;
    while (sstEnd < recs.size() && recs[sstEnd].Id != 0x00FF) ++sstEnd;
    ASSERT_LT(sstEnd, recs.size());
    for (auto& r : recs) EXPECT_LE(r.Body.size(), 8224u);

    ReadSST sst = Read({recs.begin(), recs.begin() + long(sstEnd)});
    EXPECT_EQ(sst.Total, 4000u);
    EXPECT_EQ(sst.Strings, want);

    // EXTSST: one bucket per 8 strings, in one record here; each entry gives the stream position of
    // its string and the offset inside the record that holds it.
    const auto& ext = recs[sstEnd].Body;
    ASSERT_EQ(sstEnd + 1, recs.size());
    uint16_t per = W(ext, 0);
    EXPECT_EQ(per, 32); // 4000 strings: 8 per bucket would need more than 128 buckets
    ASSERT_EQ(ext.size(), 2 + 8 * ((4000 + per - 1) / per));
    for (size_t k = 0; 2 + 8 * k < ext.size(); ++k) {
        uint32_t pos = D(ext, 2 + 8 * k);
        uint16_t ib = W(ext, 6 + 8 * k);
        ASSERT_EQ(pos, sst.StartPos[k * per]) << "bucket " << k;
        // The record that holds the position starts ib bytes before it.
        bool found = false;
        for (size_t i = 0; i < sstEnd; ++i) found |= recs[i].Pos + ib == pos;
        EXPECT_TRUE(found) << "bucket " << k;
    }
}

TEST(StringTable, FixedBucketSizeWritesEntriesForEveryEighthString) {
    TXLSStringTable t;
    t.SetStringsPerBucket(8);
    for (int i = 0; i < 17; ++i) t.AddString(qmtest::Numbered("s", i));
    t.AssignSaveIndexes();
    TXLSBlobList out;
    qm::xls::WriteSSTRecords(t, out, 0);
    auto recs = Split(out.Data(), 0);
    ASSERT_EQ(recs.size(), 2u);
    ReadSST sst = Read({recs[0]});
    const auto& ext = recs[1].Body;
    ASSERT_EQ(ext.size(), 2u + 3 * 8); // ordinals 0, 8, 16
    for (int k = 0; k < 3; ++k) EXPECT_EQ(D(ext, 2 + 8 * size_t(k)), sst.StartPos[size_t(k) * 8]);
}
