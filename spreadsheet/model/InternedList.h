// TXLSObjectKeyList<T>: the one list of shared, immutable style values (fonts, fills, borders,
// number formats, XFs). Each distinct value is stored once; holders (cells, rows, columns, XFs,
// styles) keep its index and a reference count says how many hold it.
//
// How to use it:
//   - T is a value type with operator== (or pass Eq) and a hash (std::hash<T> or pass Hash).
//     Values are never changed in place.
//   - Index = IndexBase + position (base 1 unless the owner passes 0). GetObject of an index
//     out of range gives the default value.
//   - Defaults: PutObject(base + i, value) for each fixed entry, then SetFixedCount(n). Fixed
//     entries are always written and never reference-counted.
//   - A setter: take GetObject(old), make a copy that differs in one attribute, and call
//     ReplaceRef(old, copy). It returns the index of the equal stored value (appending the copy
//     when there is none) and moves one reference from old to it. ReplaceRef(-1, v) just adds.
//   - A holder that goes away: ReleaseRef(index). A holder copied: AddRef(index).
//   - File readers place each record at the index the file gives it: PutObject(index, value)
//     (one reference each, so everything loaded is written back).
//   - Before a save: the owner recounts (ResetRefCounts + AddRef per holder), then
//     CreateReferredList() (or CreateReferredList(copyKey) to merge values that are equal once
//     converted for the target format) gives the written order and the old index -> written
//     number map. It is a pure function of the list: it changes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

// The result of compaction: which entries are written, in which order, as which number.
struct XLSReferredList {
    int IndexBase = 1;
    // By position: the 1-based number of the written record the entry is written as; 0 = not written.
    std::vector<int> Referred;
    // Positions[k - 1]: the position of the entry written as record number k (written order).
    std::vector<int> Positions;

    // Referred index of a list index (base included); 0 when out of range or not written.
    int GetReferredIndex(int Index) const {
        long long p = static_cast<long long>(Index) - IndexBase;
        if (p < 0 || p >= static_cast<long long>(Referred.size())) return 0;
        return Referred[static_cast<size_t>(p)];
    }
    // Number of written records.
    int Count() const { return static_cast<int>(Positions.size()); }
    // The list index of the record written at 0-based written position Pos; -1 outside.
    int IndexAt(int Pos) const {
        if (Pos < 0 || Pos >= Count()) return -1;
        return IndexBase + Positions[static_cast<size_t>(Pos)];
    }
};

template <class T, class Hash = std::hash<T>, class Eq = std::equal_to<T>>
class TXLSObjectKeyList {
public:
    explicit TXLSObjectKeyList(int IndexBase = 1, T DefaultObject = T())
        : Base(IndexBase), Default(std::move(DefaultObject)) {}

    // --- shape ---
    int Count() const { return static_cast<int>(Entries.size()); }
    int GetIndexBase() const { return Base; }
    int GetFixedCount() const { return Fixed; }
    // The leading n entries become fixed (always written, not counted).
    void SetFixedCount(int n) {
        Fixed = n < 0 ? 0 : n;
        for (size_t p = 0; p < Entries.size() && static_cast<int>(p) < Fixed; ++p) Entries[p].Refs = 0;
    }
    const T& GetDefaultObject() const { return Default; }
    void SetDefaultObject(T Obj) { Default = std::move(Obj); }
    // All entries gone (the fixed count is kept; the owner refills the fixed entries).
    void Clear() {
        Entries.clear();
        KeyIndex.clear();
    }

    bool InRange(int Index) const { return Pos(Index) >= 0; }
    // The value at Index; the default value when out of range.
    const T& GetObject(int Index) const {
        int p = Pos(Index);
        return p < 0 ? Default : Entries[static_cast<size_t>(p)].Object;
    }
    // Index of the stored value equal to Obj (the key index's choice), -1 when none.
    int Find(const T& Obj) const {
        auto it = KeyIndex.find(Obj);
        return it == KeyIndex.end() ? -1 : it->second;
    }
    // Enters Obj under Index in the key index (Find(Obj) then gives Index).
    void SetKeyIndex(const T& Obj, int Index) { KeyIndex.insert_or_assign(Obj, Index); }

    // --- references ---
    int RefCount(int Index) const {
        int p = Pos(Index);
        return p < 0 ? 0 : Entries[static_cast<size_t>(p)].Refs;
    }
    // Entries at or above the fixed count that have references.
    int UsedCount() const {
        int n = 0;
        for (size_t p = Fixed < 0 ? 0 : static_cast<size_t>(Fixed); p < Entries.size(); ++p)
            if (Entries[p].Refs > 0) ++n;
        return n;
    }
    // True for an index in range that is fixed or has references.
    bool IsReferenced(int Index) const {
        int p = Pos(Index);
        return p >= 0 && (p < Fixed || Entries[static_cast<size_t>(p)].Refs > 0);
    }
    void AddRef(int Index) {
        if (Counted(Index)) ++Entries[static_cast<size_t>(Pos(Index))].Refs;
    }
    void ReleaseRef(int Index) {
        if (!Counted(Index)) return;
        int& r = Entries[static_cast<size_t>(Pos(Index))].Refs;
        if (r > 0) --r;
    }
    void ChangeRef(int OldIndex, int NewIndex) {
        ReleaseRef(OldIndex);
        AddRef(NewIndex);
    }
    void ResetRefCounts() {
        for (auto& e : Entries) e.Refs = 0;
    }

    // The index of a value equal to Obj; a new value is entered without a reference.
    int Intern(const T& Obj) {
        int i = Find(Obj);
        if (i >= 0) return i;
        i = ReplaceRef(-1, Obj);
        ReleaseRef(i);
        return i;
    }

    // The index of a value equal to Obj, moving one reference from OldIndex to it.
    int ReplaceRef(int OldIndex, T Obj) {
        int op = Pos(OldIndex);
        if (op >= 0 && Eq()(Entries[static_cast<size_t>(op)].Object, Obj)) return OldIndex;
        auto it = KeyIndex.find(Obj);
        if (it == KeyIndex.end() || !InRange(it->second)) {
            int p = Count();
            int index = Base + p;
            KeyIndex.insert_or_assign(Obj, index);
            Entries.push_back(Entry{std::move(Obj), p >= Fixed ? 1 : 0});
            ReleaseRef(OldIndex);
            return index;
        }
        int found = it->second;
        ReleaseRef(OldIndex);
        AddRef(found);
        return found;
    }

    // Places Obj at Index (file readers), replacing what stood there and extending the list.
    // An entry at or above the fixed count gets one reference. Indexes below the base are ignored
    // (false).
    bool PutObject(int Index, T Obj) {
        long long p = static_cast<long long>(Index) - Base;
        if (p < 0) return false;
        size_t up = static_cast<size_t>(p);
        if (up >= Entries.size()) {
            Entries.resize(up + 1, Entry{Default, 0});
            // The filler entries are not entered in the key index: they are placeholders.
        } else {
            const T& old = Entries[up].Object;
            auto it = KeyIndex.find(old);
            if (it != KeyIndex.end()) {
                int other = it->second;
                KeyIndex.erase(it);
                int op = Pos(other);
                if (other != Index && op >= 0) {
                    KeyIndex.insert_or_assign(Entries[static_cast<size_t>(op)].Object, other);
                } else {
                    // The value may stand elsewhere too: keep it findable there, or ReplaceRef would
                    // store it a second time.
                    for (size_t k = 0; k < Entries.size(); ++k)
                        if (k != up && Eq()(Entries[k].Object, Entries[up].Object)) {
                            KeyIndex.emplace(Entries[k].Object, Base + static_cast<int>(k));
                            break;
                        }
                }
            }
        }
        KeyIndex.insert_or_assign(Obj, Index);
        Entries[up] = Entry{std::move(Obj), static_cast<long long>(p) >= Fixed ? 1 : 0};
        return true;
    }

    // Compaction without a target format: fixed entries and referenced entries, in list order,
    // numbered 1, 2, ...
    XLSReferredList CreateReferredList() const {
        XLSReferredList r;
        r.IndexBase = Base;
        r.Referred.assign(Entries.size(), 0);
        for (size_t i = 0; i < Entries.size(); ++i) {
            if (!Written(i)) continue;
            r.Positions.push_back(static_cast<int>(i));
            r.Referred[i] = r.Count();
        }
        return r;
    }

    // Compaction for a target format: CopyKey(value) -> T is the value as the target format
    // stores it. Non-fixed entries whose converted values are equal share one written record,
    // the one of the first written entry of the group; fixed entries are always written.
    template <class CopyKeyFn>
    XLSReferredList CreateReferredList(CopyKeyFn CopyKey) const {
        XLSReferredList r;
        r.IndexBase = Base;
        r.Referred.assign(Entries.size(), 0);
        // converted value -> position of the group's representative (the first written member)
        std::unordered_map<T, int, Hash, Eq> representative;
        for (size_t i = 0; i < Entries.size(); ++i) {
            if (!Written(i)) continue;
            auto [it, added] = representative.try_emplace(CopyKey(Entries[i].Object), static_cast<int>(i));
            int rep = it->second;
            if (!added && static_cast<int>(i) >= Fixed && rep != static_cast<int>(i)) {
                r.Referred[i] = r.Referred[static_cast<size_t>(rep)];
                continue;
            }
            r.Positions.push_back(static_cast<int>(i));
            r.Referred[i] = r.Count();
        }
        return r;
    }

private:
    struct Entry {
        T Object;
        int Refs = 0;
    };

    int Pos(int Index) const {
        long long p = static_cast<long long>(Index) - Base;
        return (p < 0 || p >= static_cast<long long>(Entries.size())) ? -1 : static_cast<int>(p);
    }
    bool Counted(int Index) const {
        int p = Pos(Index);
        return p >= 0 && p >= Fixed;
    }
    bool Written(size_t i) const { return static_cast<int>(i) < Fixed || Entries[i].Refs > 0; }

    int Base;
    T Default;
    int Fixed = 0;
    std::vector<Entry> Entries;
    std::unordered_map<T, int, Hash, Eq> KeyIndex;
};
