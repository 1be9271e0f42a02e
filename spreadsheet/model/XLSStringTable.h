// The workbook's shared-string table. Every text cell holds an id of this table instead of its
// text; equal texts share one entry with a reference count. A save numbers the referenced
// strings (AssignSaveIndexes) and writes them in that order.
//
// Texts are UTF-8; lengths, splitting and the written bytes are in UTF-16 code units.
// Ids are 1-based and stable while referenced; a freed id is reused by the next new text.
#pragma once

#include "spreadsheet/model/XLSBigMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TXLSStringTable {
public:
    TXLSStringTable() = default;
    TXLSStringTable(const TXLSStringTable&) = delete;
    TXLSStringTable& operator=(const TXLSStringTable&) = delete;

    // The id of an equal text with one more reference, else a new entry (a freed id first, else
    // Count() + 1) with one reference.
    int32_t AddString(std::string_view Text);
    // A text of a file's shared-string list: a new entry with one reference, without looking for
    // an equal text (a file lists each text once; one listed twice keeps two ids, which is
    // harmless). The index is built when a lookup first needs it, so a file read costs no hashing.
    int32_t AddFileString(std::string_view Text);
    // Drops one reference; at zero the text leaves the table and its id becomes free. Ids outside
    // 1 .. Count() and ids already free are ignored.
    void Release(int32_t Id);
    // Release(OldId) when OldId > 0, then one more reference to NewId when it is a live id.
    void ReplaceRef(int32_t OldId, int32_t NewId);
    // The text (valid until the entry is released); empty outside 1 .. Count() and for a free id.
    std::string_view GetString(int32_t Id) const;
    // The id of an equal live text, 0 when none (adds no reference).
    int32_t FindString(std::string_view Text) const;
    int32_t RefCount(int32_t Id) const;
    // Room for this many texts in the index (readers that know the count up front).
    void Reserve(size_t Count) {
        if (!FIndexStale) IndexGrow(Count);
    }
    // A hint only: starts loading the part of the index that AddString(Text) will look at first,
    // so that a reader adding many texts can overlap that wait with decoding the next ones.
    void Prefetch(std::string_view Text) const {
        if (!FSlots.empty() && !FIndexStale) __builtin_prefetch(FSlots.begin() + (Hash(Text) & (FSlots.size() - 1)));
    }

    // Highest id in use (free ids below it included).
    int32_t Count() const { return FCount; }
    // Entries with a reference.
    int32_t UniqueCount() const { return FUnique; }
    // Sum of all references.
    int64_t TotalRefs() const { return FTotalRefs; }
    void Clear();

    // --- writing ---
    // Record data limit: 8224 for BIFF8 (the default), 2080 for BIFF5. Values below 16 are raised
    // to 16 so that every record can hold a string header and one character.
    void SetMaxRecordSize(uint32_t Size) { FMaxRecordSize = Size < 16 ? 16 : Size; }
    uint32_t GetMaxRecordSize() const { return FMaxRecordSize; }
    // Strings per bucket of the written table's index; 0 (the default) chooses max(8, unique / 128
    // rounded up), which keeps the index within one record.
    void SetStringsPerBucket(uint16_t N) { FPerBucket = N; }
    uint16_t StringsPerBucket() const;

    // Numbers the live entries 0, 1, 2, ... in id order; free entries get -1.
    void AssignSaveIndexes();
    // The 0-based index in the written table; -1 outside 1 .. Count() or for a free entry.
    int32_t GetSaveIndex(int32_t Id) const;

private:
    struct Entry {
        char* Data = nullptr; // the text's bytes in FTexts; nullptr when empty
        uint32_t Size = 0;
        int32_t Refs = 0;
        std::string_view Text() const { return {Data, Size}; }
    };
    bool Live(int32_t Id) const { return Id >= 1 && Id <= FCount && FEntries[size_t(Id - 1)].Refs > 0; }

    // Fixed-size chunks: growing never moves a text (GetString's references stay valid), and a
    // large table costs one allocation per chunk rather than one per few entries. A large table
    // carves its chunks from 2 MB slabs that may be backed by huge pages.
    class EntryStore {
    public:
        EntryStore() = default;
        EntryStore(const EntryStore&) = delete;
        EntryStore& operator=(const EntryStore&) = delete;
        ~EntryStore() { clear(); }
        Entry& operator[](size_t I) { return FChunks[I >> Bits][I & (Size - 1)]; }
        const Entry& operator[](size_t I) const { return FChunks[I >> Bits][I & (Size - 1)]; }
        size_t size() const { return FSize; }
        void grow(size_t N) {
            while ((FChunks.size() << Bits) < N) AddChunk();
            if (N > FSize) FSize = N;
        }
        void pop_back() { (*this)[--FSize] = Entry(); }
        void clear();

    private:
        static constexpr size_t Bits = 10, Size = size_t(1) << Bits;
        void AddChunk();
        std::vector<Entry*> FChunks;
        qm::xls::ChunkMemory FMemory; // what the chunks were carved from
        size_t FSize = 0;
    };
    // The texts' bytes: blocks of size classes 16 B .. 64 KB carved from chunks of the shared
    // huge-page slabs, freed blocks kept per class for reuse; a longer text is
    // an allocation of its own. Many short texts then cost neither an allocation each nor the
    // room of a string object.
    class TextStore {
    public:
        TextStore() = default;
        TextStore(const TextStore&) = delete;
        TextStore& operator=(const TextStore&) = delete;
        ~TextStore() { clear(); }
        char* Take(size_t N); // N > 0; throws std::bad_alloc
        void Give(char* P, size_t N);
        void clear();

    private:
        static constexpr int Classes = 13;
        static constexpr size_t ChunkSize = size_t(64) << 10;
        static int ClassOf(size_t N) { return N <= 16 ? 0 : 64 - __builtin_clzll(N - 1) - 4; }
        char* FFree[Classes] = {};
        qm::xls::ChunkMemory FMemory;
        char* FNext = nullptr;
        size_t FLeft = 0;
        std::vector<char*> FLarge;
    };
    // Zero-filled slots whose pages are touched only when used (a reserved index costs nothing
    // until the texts arrive).
    class SlotArray {
    public:
        SlotArray() = default;
        explicit SlotArray(size_t N);
        SlotArray(const SlotArray&) = delete;
        SlotArray& operator=(const SlotArray&) = delete;
        ~SlotArray() { std::free(FData); }
        bool empty() const { return FSize == 0; }
        size_t size() const { return FSize; }
        uint64_t& operator[](size_t I) { return FData[I]; }
        uint64_t operator[](size_t I) const { return FData[I]; }
        const uint64_t* begin() const { return FData; }
        const uint64_t* end() const { return FData + FSize; }
        void swap(SlotArray& O) noexcept {
            std::swap(FData, O.FData);
            std::swap(FSize, O.FSize);
        }
        void clear() {
            std::free(FData);
            FData = nullptr;
            FSize = 0;
        }

    private:
        uint64_t* FData = nullptr;
        size_t FSize = 0;
    };
    EntryStore FEntries;
    TextStore FTexts;
    std::vector<int32_t> FSaveIndex; // by id - 1, from AssignSaveIndexes
    // The index of the live texts: open addressing with linear probing, each slot the text's
    // 32-bit hash above its id (0: empty), kept at most two thirds full. Flat, so that a table of many
    // texts costs a few bytes per text and a lookup touches one slot run and one text.
    // Built on demand (lookups are const): texts added by AddFileString are not in it yet.
    mutable SlotArray FSlots;
    mutable size_t FSlotsUsed = 0;
    mutable bool FIndexStale = false;
    void EnsureIndex() const;
    // A new entry with one reference (a freed id first), not yet in the index.
    int32_t NewEntry(std::string_view Text);
    static uint32_t Hash(std::string_view Text);
    int32_t IndexFind(std::string_view Text, uint32_t H) const;
    void IndexInsert(uint32_t H, int32_t Id) const;
    void IndexErase(uint32_t H, int32_t Id);
    // Room for Count texts.
    void IndexGrow(size_t Count) const;
    std::vector<int32_t> FFree;
    int32_t FCount = 0;
    int32_t FUnique = 0;
    int64_t FTotalRefs = 0;
    uint32_t FMaxRecordSize = 8224;
    uint16_t FPerBucket = 0;
};

// Shared-string index -> string-table id while a file is read. A fresh table hands out ids one
// after another, so while they run on from the first only that id and the count are kept; the
// first id out of the run (an empty text's 0, a reused id) turns this into a full list.
class XLSFileStringIds {
public:
    // Room for this many ids should the list be needed.
    void Reserve(size_t Count) { FHint = Count; }
    void Add(int32_t Id) {
        if (!FListed) {
            if (FRun == 0 && Id > 0) {
                FFirst = Id;
                FRun = 1;
                return;
            }
            if (FRun > 0 && int64_t(Id) == int64_t(FFirst) + int64_t(FRun)) {
                ++FRun;
                return;
            }
            FListed = true;
            FList.reserve(std::max(FHint, FRun + 1));
            for (size_t i = 0; i < FRun; ++i) FList.push_back(FFirst + int32_t(i));
        }
        FList.push_back(Id);
    }
    size_t size() const { return FListed ? FList.size() : FRun; }
    bool empty() const { return size() == 0; }
    // The id at Index; 0 outside.
    int32_t At(size_t Index) const {
        if (FListed) return Index < FList.size() ? FList[Index] : 0;
        return Index < FRun ? FFirst + int32_t(Index) : 0;
    }

private:
    int32_t FFirst = 0;
    size_t FRun = 0;
    bool FListed = false;
    size_t FHint = 0;
    std::vector<int32_t, qm::xls::BigAllocator<int32_t>> FList;
};
