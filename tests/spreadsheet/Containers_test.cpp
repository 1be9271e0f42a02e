#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "spreadsheet/model/InternedList.h"
#include "spreadsheet/model/XLSContainers.h"

using Strings = std::vector<std::string>;

TEST(Hash, TextHashOverUtf16Units) {
    EXPECT_EQ(WideStringHash(std::string_view("")), 0u);
    EXPECT_EQ(WideStringHash(std::string_view("A")), 67u);
    EXPECT_EQ(WideStringHash(std::string_view("AB")), 2280u);
    EXPECT_EQ(WideStringHash(std::string_view("表A")), WideStringHash(std::u16string_view(u"表A")));
    EXPECT_EQ(HashCombine(65, 66), 2211u + 69u);
}

TEST(Hash, KeyOrderFollowsBucketsChainsAndGrowth) {
    // A I Q Y hash to 67 75 83 91: one bucket of 8, two buckets of 16.
    THashInteger h;
    for (const char* k : {"A", "I", "Q", "Y", "B", "C", "D", "E"}) h.SetValue(k, 1);
    auto only = [](const Strings& keys) {
        Strings out;
        for (const auto& k : keys)
            if (k == "A" || k == "I" || k == "Q" || k == "Y") out.push_back(k);
        return out;
    };
    EXPECT_EQ(h.Raw().BucketCount(), 8);
    EXPECT_EQ(only(h.GetKeys()), (Strings{"Y", "Q", "I", "A"})); // newest at the chain's head
    h.SetValue("F", 1);                                          // ninth key: 16 buckets first
    EXPECT_EQ(h.Raw().BucketCount(), 16);
    EXPECT_EQ(only(h.GetKeys()), (Strings{"Q", "A", "I", "Y"})); // movers pushed at their new head
    EXPECT_EQ(h.Count(), 9);
    EXPECT_TRUE(h.Remove("Q"));
    EXPECT_FALSE(h.Remove("Q"));
    EXPECT_EQ(h.GetValue("Q"), 0);
    EXPECT_EQ(h.Count(), 8);
}

TEST(Hash, TypedTablesAndArraysGiveTheirAbsentValues) {
    THashWideString s;
    EXPECT_EQ(s.GetValue("x"), "");
    s.SetValue("x", "值");
    s.SetValue("x", "新");
    EXPECT_EQ(s.GetValue("x"), "新");
    EXPECT_EQ(s.Count(), 1);
    EXPECT_NE(s.GetValue("X"), "新"); // case-sensitive

    TIntegerArray a;
    EXPECT_EQ(a.GetItem(5), -1);
    a.SetItem(5, 9);
    EXPECT_EQ(a.GetItem(5), 9);
    EXPECT_EQ(a.GetKeys(), Strings{"5"});
    a.SetItem(-1, 3);
    Strings keys = a.GetKeys();
    EXPECT_TRUE(std::count(keys.begin(), keys.end(), "4294967295"));
    a.Delete(-1);
    EXPECT_EQ(a.Length(), 6);
    TBoolArray b;
    EXPECT_FALSE(b.GetItem(0));
    TWideStringArray w;
    w.SetItem(2, "z");
    EXPECT_EQ(w.GetItem(2), "z");
    EXPECT_EQ(w.GetItem(1), "");
}

namespace {
struct Tracked {
    static inline std::set<const Tracked*> alive;
    Tracked() { alive.insert(this); }
    ~Tracked() { alive.erase(this); }
};
} // namespace

TEST(Hash, ObjectTablesFreeWhatTheyOwnAndKeepWhatTheyHold) {
    {
        THashObject<Tracked> h;
        auto* a = new Tracked;
        h.SetObject("k", a);
        h.SetObject("k", a); // the same object again: kept alive
        EXPECT_TRUE(Tracked::alive.count(a));
        h.SetObject("k", new Tracked); // another: the old one is freed
        EXPECT_FALSE(Tracked::alive.count(a));
        EXPECT_EQ(Tracked::alive.size(), 1u);
        TObjectArray<Tracked> arr;
        arr.SetItem(3, new Tracked);
        EXPECT_TRUE(arr.ItemExists(3));
        arr.Delete(3);
        EXPECT_EQ(arr.GetItem(3), nullptr);
    }
    EXPECT_TRUE(Tracked::alive.empty());
    Tracked kept;
    {
        TObjectArray<Tracked> notOwning(false);
        notOwning.SetItem(0, &kept);
    }
    EXPECT_TRUE(Tracked::alive.count(&kept));
}

TEST(Hash, KeyObjectTable) {
    struct Key {
        int a, b;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        uint32_t operator()(const Key& k) const {
            return HashCombine(static_cast<uint32_t>(k.a), static_cast<uint32_t>(k.b));
        }
    };
    THashtable<Key, int, KeyHash> t;
    t.SetValue({1, 2}, 5);
    EXPECT_TRUE(t.ContainsKey({1, 2}));
    EXPECT_FALSE(t.ContainsKey({2, 1}));
    EXPECT_EQ(t.GetValue({2, 1}), 0);
    EXPECT_EQ(t.GetValue({1, 2}), 5);
}

namespace {
struct CountingTree : TAVLTree<std::string> {
    int inserted = 0, removed = 0;
    void NodeInserted(Node&) override { ++inserted; }
    void NodeRemoved(Node&) override { ++removed; }
};
} // namespace

TEST(AVLTree, OrderedLookupsCacheAndStableEntries) {
    CountingTree t;
    for (int k : {5, 1, 3}) t.FindOrAdd(k).second = std::to_string(k);
    t.FindOrAdd(3); // present: no insertion
    EXPECT_EQ(t.inserted, 3);
    auto* three = t.Find(3);
    for (int k = 100; k < 1100; ++k) t.FindOrAdd(k);
    EXPECT_EQ(t.Find(3), three); // entries never move
    EXPECT_EQ(t.FindAtOrAfter(4)->first, 5);
    EXPECT_EQ(t.FindAtOrAfter(5)->first, 5);
    EXPECT_EQ(t.FindAfter(5)->first, 100);
    EXPECT_EQ(t.FindAfter(1099), nullptr);
    EXPECT_EQ(t.FindBefore(3)->first, 1);

    ASSERT_NE(t.Find(5), nullptr); // now the cached key
    auto node = t.Delete(5);
    ASSERT_FALSE(node.empty());
    EXPECT_EQ(node.mapped(), "5");
    EXPECT_EQ(t.Find(5), nullptr); // the cache forgot it
    EXPECT_TRUE(t.Delete(5).empty());
    EXPECT_EQ(t.removed, 1);
    std::vector<int> keys;
    for (auto& [k, v] : t)
        if (k < 100) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<int>{1, 3}));
    EXPECT_EQ(t.Count(), 1002);
}

TEST(StringList, AddFindAndPut) {
    TXLSStringList l;
    EXPECT_EQ(l.Add("a"), 0);
    EXPECT_EQ(l.Add("b"), 1);
    EXPECT_EQ(l.Add("a"), 0);
    EXPECT_EQ(l.IndexOf("zz"), 0);
    EXPECT_FALSE(l.Contains("zz"));
    EXPECT_EQ(l.GetItem(7), "");
    l.PutItem(-1, "neg");
    EXPECT_FALSE(l.Contains("neg"));
    l.PutItem(4, "d");
    EXPECT_EQ(l.Count(), 5);
    EXPECT_EQ(l.IndexOf("d"), 4);
    l.PutItem(1, "c"); // "b" is gone: it must not be found at 1 any more
    EXPECT_FALSE(l.Contains("b"));
    EXPECT_EQ(l.IndexOf("c"), 1);
    l.PutItem(3, "a");
    l.PutItem(3, "e"); // "a" still stands at 0
    EXPECT_EQ(l.IndexOf("a"), 0);
    l.PutItem(TXLSStringList::MaxIndex + 1, "huge"); // refused, not allocated
    EXPECT_EQ(l.Count(), 5);
}

// --- the interned list ---

namespace {
using List = TXLSObjectKeyList<std::string>;

// Entries "f0", "f1" fixed, then the given values through PutObject (one reference each).
List MakeList(int base, const Strings& values) {
    List l(base, "default");
    l.PutObject(base + 0, "f0");
    l.PutObject(base + 1, "f1");
    l.SetFixedCount(2);
    for (size_t i = 0; i < values.size(); ++i) l.PutObject(base + 2 + static_cast<int>(i), values[i]);
    return l;
}
} // namespace

TEST(InternedList, ReplaceRefInternsAndMovesOneReference) {
    List l = MakeList(0, {});
    int x = l.ReplaceRef(-1, "x"); // appended with one reference
    EXPECT_EQ(x, 2);
    EXPECT_EQ(l.RefCount(x), 1);
    EXPECT_EQ(l.ReplaceRef(-1, "x"), x); // equal value: found, one more reference
    EXPECT_EQ(l.RefCount(x), 2);
    int y = l.ReplaceRef(x, "y"); // a setter: the reference moves from x to the new value
    EXPECT_EQ(y, 3);
    EXPECT_EQ(l.RefCount(x), 1);
    EXPECT_EQ(l.RefCount(y), 1);
    EXPECT_EQ(l.ReplaceRef(y, "y"), y); // unchanged value: same index, counts untouched
    EXPECT_EQ(l.RefCount(y), 1);
    EXPECT_EQ(l.ReplaceRef(y, "x"), x); // back to an existing value
    EXPECT_EQ(l.RefCount(x), 2);
    EXPECT_EQ(l.RefCount(y), 0);
    EXPECT_EQ(l.UsedCount(), 1);
    EXPECT_EQ(l.ReplaceRef(x, "f0"), 0); // a fixed entry is found but never counted
    EXPECT_EQ(l.RefCount(0), 0);
    EXPECT_EQ(l.RefCount(x), 1);
    EXPECT_EQ(l.Count(), 4); // no value stored twice
    EXPECT_EQ(l.GetObject(99), "default");
    EXPECT_EQ(l.GetObject(-1), "default");
}

TEST(InternedList, CountsNeverGoNegativeAndFixedEntriesAreNotCounted) {
    List l = MakeList(1, {"a"});
    EXPECT_EQ(l.RefCount(3), 1);
    l.ReleaseRef(3);
    l.ReleaseRef(3);
    EXPECT_EQ(l.RefCount(3), 0);
    EXPECT_FALSE(l.IsReferenced(3));
    EXPECT_TRUE(l.IsReferenced(1));  // fixed
    EXPECT_FALSE(l.IsReferenced(0)); // below the base
    l.AddRef(1);
    EXPECT_EQ(l.RefCount(1), 0);
    l.ChangeRef(1, 3);
    EXPECT_EQ(l.RefCount(3), 1);
    l.ResetRefCounts();
    EXPECT_EQ(l.UsedCount(), 0);
}

TEST(InternedList, PutObjectReplacesAndKeepsTheKeyIndexRight) {
    List l = MakeList(0, {"a", "b"}); // a at 2, b at 3
    l.PutObject(6, "z");              // extends; 4 and 5 are unreferenced placeholders
    EXPECT_EQ(l.Count(), 7);
    EXPECT_EQ(l.RefCount(6), 1);
    EXPECT_FALSE(l.IsReferenced(4));
    l.PutObject(4, "a"); // a second "a": the key index now names 4
    EXPECT_EQ(l.Find("a"), 4);
    l.PutObject(4, "c"); // replacing it: "a" is found at 2 again
    EXPECT_EQ(l.Find("a"), 2);
    EXPECT_EQ(l.Find("c"), 4);
    EXPECT_EQ(l.ReplaceRef(-1, "a"), 2);
    EXPECT_FALSE(l.PutObject(-1, "neg"));
}

TEST(InternedList, CompactionWritesFixedAndReferencedEntriesInOrder) {
    // Fixed count 2, entries 0..4, only 3 referenced: 0, 1, 3 written as 1, 2, 3.
    List l = MakeList(0, {"a", "b", "c"});
    l.ResetRefCounts();
    l.AddRef(3);
    XLSReferredList r = l.CreateReferredList();
    EXPECT_EQ(r.Positions, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(r.GetReferredIndex(0), 1);
    EXPECT_EQ(r.GetReferredIndex(1), 2);
    EXPECT_EQ(r.GetReferredIndex(3), 3);
    EXPECT_EQ(r.GetReferredIndex(2), 0);
    EXPECT_EQ(r.GetReferredIndex(4), 0);
    EXPECT_EQ(r.GetReferredIndex(99), 0);
    EXPECT_EQ(r.IndexAt(2), 3);
    EXPECT_EQ(r.IndexAt(3), -1);
    EXPECT_EQ(l.RefCount(3), 1); // compaction changes nothing

    XLSReferredList based = MakeList(1, {"a"}).CreateReferredList();
    EXPECT_EQ(based.GetReferredIndex(3), 3);
    EXPECT_EQ(based.IndexAt(0), 1);
}

TEST(InternedList, CompactionForATargetMergesValuesEqualThere) {
    // The target format keeps only the first letter; fixed entries are written even when equal.
    List l(0, "default");
    l.PutObject(0, "f0");
    l.PutObject(1, "f1");
    l.SetFixedCount(2);
    for (const char* v : {"a1", "b1", "a2", "f9", "b2", "c1"}) l.ReplaceRef(-1, v); // 2..7
    l.ReleaseRef(7);                                                                // c1 unused
    auto firstLetter = [](const std::string& s) { return s.substr(0, 1); };
    XLSReferredList r = l.CreateReferredList(firstLetter);
    EXPECT_EQ(r.Positions, (std::vector<int>{0, 1, 2, 3})); // f0 f1 a1 b1
    EXPECT_EQ(r.GetReferredIndex(1), 2);                    // fixed, equal to f0 there, still its own record
    EXPECT_EQ(r.GetReferredIndex(4), 3);                    // a2 -> a1
    EXPECT_EQ(r.GetReferredIndex(5), 1);                    // f9 -> f0, a fixed entry
    EXPECT_EQ(r.GetReferredIndex(6), 4);                    // b2 -> b1
    EXPECT_EQ(r.GetReferredIndex(7), 0);
}
