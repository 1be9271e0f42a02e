// Associative containers of the spreadsheet library.
//
//  - THash family: tables keyed by texts (UTF-8, hashed over their UTF-16 code units with the
//    x33 hash) and sparse arrays keyed by the decimal text of an index. They keep the exact
//    bucket and chain layout (8 buckets, doubled when the count exceeds the mask, new entries
//    at the head of their chain), so GetKeys / ForEach visit entries in the same order as the
//    files this library writes expect.
//  - THashtable: the same table over key values that bring their own hash and equality.
//  - TAVLTree: an ordered map over 32-bit keys with a one-entry lookup cache; entries never
//    move while they are in the tree.
//  - TXLSStringList: a list of texts with an index from text to position.
// The interned style lists are in InternedList.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// One step of the text hash, for callers that hash incrementally.
inline uint32_t HashCombine(uint32_t h, uint32_t c) {
    uint32_t x = h * 33u + c;
    return x + (x >> 5);
}
// The hash of a text over its UTF-16 code units: h := h * 33 + c for each unit, then h + (h >> 5).
uint32_t WideStringHash(std::u16string_view Key);
uint32_t WideStringHash(std::string_view Utf8Key);

struct XLSTextHash {
    uint32_t operator()(const std::string& k) const { return WideStringHash(std::string_view(k)); }
};

// Chained hash table with the exact bucket layout described above. Not copyable.
template <class K, class V, class KeyHash, class KeyEq = std::equal_to<K>>
class XLSChainedHash {
public:
    XLSChainedHash() : Heads(8, nullptr) {}
    XLSChainedHash(const XLSChainedHash&) = delete;
    XLSChainedHash& operator=(const XLSChainedHash&) = delete;
    ~XLSChainedHash() { DeleteAll(); }

    int Count() const { return Num; }
    int BucketCount() const { return Mask + 1; }

    V* Find(const K& Key) {
        Entry* e = Lookup(Key, KeyHash()(Key));
        return e ? &e->Value : nullptr;
    }
    const V* Find(const K& Key) const { return const_cast<XLSChainedHash*>(this)->Find(Key); }
    bool Exists(const K& Key) const { return Find(Key) != nullptr; }

    // The value of Key, adding an entry with Init when there is none (Added tells which).
    V& GetOrAdd(const K& Key, const V& Init = V(), bool* Added = nullptr) {
        if (Num > Mask) Grow(1);
        uint32_t h = KeyHash()(Key);
        if (Entry* e = Lookup(Key, h)) {
            if (Added) *Added = false;
            return e->Value;
        }
        Entry*& head = Heads[h & static_cast<uint32_t>(Mask)];
        head = new Entry{head, h, Key, Init};
        ++Num;
        if (Added) *Added = true;
        return head->Value;
    }

    // Unlinks and frees the entry of Key; false when absent. Ownership of what V points to stays
    // with the caller.
    bool Remove(const K& Key) {
        uint32_t h = KeyHash()(Key);
        Entry** link = &Heads[h & static_cast<uint32_t>(Mask)];
        for (Entry* e = *link; e; link = &e->Next, e = e->Next) {
            if (e->Hash == h && KeyEq()(e->Key, Key)) {
                *link = e->Next;
                delete e;
                --Num;
                return true;
            }
        }
        return false;
    }

    void Clear() {
        DeleteAll();
        Heads.assign(8, nullptr);
        Mask = 7;
        Num = 0;
    }

    // Every entry in bucket order, chain order within a bucket.
    template <class F>
    void ForEach(F f) const {
        for (Entry* head : Heads)
            for (Entry* e = head; e; e = e->Next) f(static_cast<const K&>(e->Key), static_cast<const V&>(e->Value));
    }
    template <class F>
    void ForEachMutable(F f) {
        for (Entry* head : Heads)
            for (Entry* e = head; e; e = e->Next) f(static_cast<const K&>(e->Key), e->Value);
    }
    std::vector<K> GetKeys() const {
        std::vector<K> keys;
        keys.reserve(static_cast<size_t>(Num));
        ForEach([&](const K& k, const V&) { keys.push_back(k); });
        return keys;
    }

private:
    struct Entry {
        Entry* Next;
        uint32_t Hash;
        K Key;
        V Value;
    };

    Entry* Lookup(const K& Key, uint32_t h) const {
        for (Entry* e = Heads[h & static_cast<uint32_t>(Mask)]; e; e = e->Next)
            if (e->Hash == h && KeyEq()(e->Key, Key)) return e;
        return nullptr;
    }
    // Doubles the buckets; entries that move are pushed at the head of their new chain, the
    // others keep their order.
    void Grow(int Shift) {
        int oldCount = Mask + 1;
        int newCount = oldCount << Shift;
        Mask = newCount - 1;
        Heads.resize(static_cast<size_t>(newCount), nullptr);
        for (int i = 0; i < oldCount; ++i) {
            Entry** link = &Heads[static_cast<size_t>(i)];
            while (Entry* e = *link) {
                uint32_t b = e->Hash & static_cast<uint32_t>(Mask);
                if (b != static_cast<uint32_t>(i)) {
                    *link = e->Next;
                    e->Next = Heads[b];
                    Heads[b] = e;
                } else {
                    link = &e->Next;
                }
            }
        }
    }
    void DeleteAll() {
        for (Entry* head : Heads)
            while (head) {
                Entry* n = head->Next;
                delete head;
                head = n;
            }
    }

    std::vector<Entry*> Heads;
    int Mask = 7;
    int Num = 0;
};

// A text-keyed table of values with a fixed value-when-absent.
template <class V>
class HashOf {
public:
    explicit HashOf(V Absent = V()) : AbsentValue(std::move(Absent)) {}
    int Count() const { return Table.Count(); }
    bool Exists(const std::string& Key) const { return Table.Exists(Key); }
    V GetValue(const std::string& Key) const {
        const V* v = Table.Find(Key);
        return v ? *v : AbsentValue;
    }
    void SetValue(const std::string& Key, V Value) { Table.GetOrAdd(Key) = std::move(Value); }
    bool Remove(const std::string& Key) { return Table.Remove(Key); }
    void Clear() { Table.Clear(); }
    std::vector<std::string> GetKeys() const { return Table.GetKeys(); }
    template <class F>
    void ForEach(F f) const {
        Table.ForEach(f);
    }
    XLSChainedHash<std::string, V, XLSTextHash>& Raw() { return Table; }

private:
    XLSChainedHash<std::string, V, XLSTextHash> Table;
    V AbsentValue;
};

// THashWideString: "" when absent. THashInteger: 0 when absent. THashBool: false when absent.
class THashWideString : public HashOf<std::string> {};
class THashInteger : public HashOf<int32_t> {};
class THashBool : public HashOf<bool> {};

// The text key of an index-keyed array: the index as an unsigned 32-bit decimal (-1 -> "4294967295").
std::string IndexKey(int32_t Index);

// Sparse array addressed by an integer index, stored under IndexKey(index).
template <class V>
class IndexArrayOf {
public:
    explicit IndexArrayOf(V Absent) : Table(std::move(Absent)) {}
    V GetItem(int32_t Index) const { return Table.GetValue(IndexKey(Index)); }
    void SetItem(int32_t Index, V Value) { Table.SetValue(IndexKey(Index), std::move(Value)); }
    bool ItemExists(int32_t Index) const { return Table.Exists(IndexKey(Index)); }
    void Delete(int32_t Index) { Table.Remove(IndexKey(Index)); }
    // Number of entries.
    int Count() const { return Table.Count(); }
    // Highest index set (as an unsigned number) plus one; 0 when empty.
    int64_t Length() const {
        int64_t n = 0;
        Table.ForEach([&](const std::string& k, const V&) { n = std::max<int64_t>(n, std::stoll(k) + 1); });
        return n;
    }
    std::vector<std::string> GetKeys() const { return Table.GetKeys(); }

private:
    HashOf<V> Table;
};

class TIntegerArray : public IndexArrayOf<int32_t> {
public:
    TIntegerArray() : IndexArrayOf<int32_t>(-1) {}
};
class TWideStringArray : public IndexArrayOf<std::string> {
public:
    TWideStringArray() : IndexArrayOf<std::string>(std::string()) {}
};
class TBoolArray : public IndexArrayOf<bool> {
public:
    TBoolArray() : IndexArrayOf<bool>(false) {}
};

// Text-keyed table of objects, owning them unless told otherwise. Storing the object an entry
// already holds keeps it alive; storing another frees the old one (when owned).
template <class T>
class THashObject {
public:
    explicit THashObject(bool OwnsObjects = true) : Owns(OwnsObjects) {}
    THashObject(const THashObject&) = delete;
    THashObject& operator=(const THashObject&) = delete;
    ~THashObject() { FreeAll(); }

    int Count() const { return Table.Count(); }
    bool OwnsObjects() const { return Owns; }
    bool Exists(const std::string& Key) const { return Table.Exists(Key); }
    T* GetObject(const std::string& Key) const {
        T* const* p = Table.Find(Key);
        return p ? *p : nullptr;
    }
    void SetObject(const std::string& Key, T* Obj) {
        T*& slot = Table.GetOrAdd(Key, nullptr);
        if (slot != Obj && Owns) delete slot;
        slot = Obj;
    }
    // Removes the entry, freeing its object when owned.
    bool Remove(const std::string& Key) {
        T* o = GetObject(Key);
        if (!Table.Remove(Key)) return false;
        if (Owns) delete o;
        return true;
    }
    std::vector<std::string> GetKeys() const { return Table.GetKeys(); }
    template <class F>
    void ForEach(F f) const {
        Table.ForEach(f);
    }

private:
    void FreeAll() {
        if (Owns) Table.ForEach([](const std::string&, T* const& o) { delete o; });
    }
    XLSChainedHash<std::string, T*, XLSTextHash> Table;
    bool Owns;
};

// Sparse array of objects (owning by default).
template <class T>
class TObjectArray {
public:
    TObjectArray() : Table(true) {}
    explicit TObjectArray(bool Owns) : Table(Owns) {}
    T* GetItem(int32_t Index) const { return Table.GetObject(IndexKey(Index)); }
    void SetItem(int32_t Index, T* Obj) { Table.SetObject(IndexKey(Index), Obj); }
    bool ItemExists(int32_t Index) const { return Table.Exists(IndexKey(Index)); }
    void Delete(int32_t Index) { Table.Remove(IndexKey(Index)); }
    int Count() const { return Table.Count(); }

private:
    THashObject<T> Table;
};

// Table over key values that hash themselves (Hash) and compare (Eq); exact layout as THash.
template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class THashtable {
public:
    explicit THashtable(V Absent = V()) : AbsentValue(std::move(Absent)) {}
    int Count() const { return Table.Count(); }
    bool ContainsKey(const K& Key) const { return Table.Exists(Key); }
    V GetValue(const K& Key) const {
        const V* v = Table.Find(Key);
        return v ? *v : AbsentValue;
    }
    void SetValue(const K& Key, V Value) { Table.GetOrAdd(Key) = std::move(Value); }
    bool Remove(const K& Key) { return Table.Remove(Key); }
    template <class F>
    void ForEach(F f) const {
        Table.ForEach(f);
    }

private:
    struct Hash32 {
        uint32_t operator()(const K& k) const { return static_cast<uint32_t>(Hash()(k)); }
    };
    XLSChainedHash<K, V, Hash32, Eq> Table;
    V AbsentValue;
};

// Ordered map over 32-bit keys (non-negative in use) with a one-entry cache of the last key
// found or added. Entries stay where they are while in the tree, so pointers to them remain
// valid until they are deleted.
template <class V>
class TAVLTree {
public:
    using Map = std::map<int32_t, V>;
    using Node = typename Map::value_type;      // pair<const int32_t, V>
    using NodeHandle = typename Map::node_type; // an unlinked entry, owned by whoever holds it

    TAVLTree() = default;
    TAVLTree(const TAVLTree&) = delete;
    TAVLTree& operator=(const TAVLTree&) = delete;
    virtual ~TAVLTree() = default;

    int Count() const { return static_cast<int>(Items.size()); }
    bool Empty() const { return Items.empty(); }

    Node* Find(int32_t Key) {
        if (CacheNode && Key == CacheKey) return CacheNode;
        auto it = Items.find(Key);
        if (it == Items.end()) return nullptr;
        Remember(Key, &*it);
        return &*it;
    }
    // The entry of Key, else the one with the smallest greater key, else nullptr.
    Node* FindAtOrAfter(int32_t Key) {
        auto it = Items.lower_bound(Key);
        return it == Items.end() ? nullptr : &*it;
    }
    // The entry with the smallest key strictly greater than Key, or nullptr.
    Node* FindAfter(int32_t Key) {
        auto it = Items.upper_bound(Key);
        return it == Items.end() ? nullptr : &*it;
    }
    // The entry with the greatest key strictly smaller than Key, or nullptr.
    Node* FindBefore(int32_t Key) {
        auto it = Items.lower_bound(Key);
        if (it == Items.begin()) return nullptr;
        return &*--it;
    }
    Node* First() { return Items.empty() ? nullptr : &*Items.begin(); }
    Node* Last() { return Items.empty() ? nullptr : &*Items.rbegin(); }

    // The entry of Key, made (with a default value) when missing.
    Node& FindOrAdd(int32_t Key, bool* Added = nullptr) {
        if (CacheNode && Key == CacheKey) {
            if (Added) *Added = false;
            return *CacheNode;
        }
        auto [it, inserted] = Items.try_emplace(Key);
        Remember(Key, &*it);
        if (Added) *Added = inserted;
        if (inserted) NodeInserted(*it);
        return *it;
    }

    // Unlinks the entry of Key and hands it to the caller; an empty handle when absent.
    NodeHandle Delete(int32_t Key) {
        auto it = Items.find(Key);
        if (it == Items.end()) return {};
        if (CacheNode == &*it) Remember(-1, nullptr);
        NodeRemoved(*it);
        return Items.extract(it);
    }
    void Clear() {
        Items.clear();
        Remember(-1, nullptr);
    }

    // Ascending key order.
    typename Map::iterator begin() { return Items.begin(); }
    typename Map::iterator end() { return Items.end(); }
    typename Map::const_iterator begin() const { return Items.begin(); }
    typename Map::const_iterator end() const { return Items.end(); }

protected:
    virtual void NodeInserted(Node&) {}
    virtual void NodeRemoved(Node&) {}

private:
    void Remember(int32_t Key, Node* N) {
        CacheKey = Key;
        CacheNode = N;
    }
    Map Items;
    int32_t CacheKey = -1;
    Node* CacheNode = nullptr;
};

// List of texts with an index from text to position.
class TXLSStringList {
public:
    // Highest index PutItem accepts (a file that names a larger one is refused, not allocated).
    static constexpr int32_t MaxIndex = (1 << 24) - 1;

    int Count() const { return static_cast<int>(Items.size()); }
    // The index of an equal text, else appends it and returns the new index.
    int Add(const std::string& Text);
    // "" outside 0 .. Count - 1.
    std::string GetItem(int Index) const;
    // Stores Text at Index, extending the list; negative indexes (and ones above MaxIndex) are
    // ignored. The replaced text leaves the index when it pointed here.
    void PutItem(int Index, const std::string& Text);
    // The index of Text; 0 when absent (ask Contains first).
    int IndexOf(const std::string& Text) const;
    bool Contains(const std::string& Text) const { return Index.count(Text) != 0; }
    void Clear() {
        Items.clear();
        Index.clear();
    }

private:
    std::vector<std::string> Items;
    std::unordered_map<std::string, int> Index;
};
