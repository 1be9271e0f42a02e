/*
 * Interns a workbook's strings: each text gets an id counted from 1, with a reference count, and
 * ids freed by Release go on a stack for reuse. Entries live in chunked EntryStore memory and
 * their bytes in TextStore blocks. FSlots is an open-addressing index of hash and id that lets
 * AddString and FindString return the id already held for a text. AddFileString skips the lookup
 * and marks the index stale, and the next lookup rebuilds it from live entries. AssignSaveIndexes
 * numbers the live entries densely, in id order, for writing.
 */
#include "spreadsheet/model/XLSStringTable.h"

#include "spreadsheet/model/XLSBigMemory.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

// Builds Size entries in place in one block taken from FMemory; EntryStore::clear destroys them
// again with destroy_n.
void TXLSStringTable::EntryStore::AddChunk() {
    void* p = FMemory.Take(Size * sizeof(Entry));
    auto* entries = static_cast<Entry*>(p);
    std::uninitialized_default_construct_n(entries, Size);
    FChunks.push_back(entries);
}

char* TXLSStringTable::TextStore::Take(size_t N) {
    if (N > ChunkSize) {
        // Reserving first means push_back cannot throw after malloc and lose the block.
        FLarge.reserve(FLarge.size() + 1);
        auto* p = static_cast<char*>(std::malloc(N));
        if (!p) throw std::bad_alloc();
        FLarge.push_back(p);
        return p;
    }
    const int c = ClassOf(N);
    if (char* p = FFree[c]) {
        // A free block stores the next free pointer in its first bytes; memcpy reads it whatever
        // the alignment.
        std::memcpy(&FFree[c], p, sizeof(char*));
        return p;
    }
    // Blocks in class c are 16 << c bytes, so class 2 gives 64. When the current chunk is too
    // short, its rest is left unused and a fresh chunk starts.
    const size_t size = size_t(16) << c;
    if (FLeft < size) {
        FNext = static_cast<char*>(FMemory.Take(ChunkSize));
        FLeft = ChunkSize;
    }
    char* p = FNext;
    FNext += size;
    FLeft -= size;
    return p;
}

// N must be the size given to Take, so that the block returns to the class it came from.
void TXLSStringTable::TextStore::Give(char* P, size_t N) {
    if (!P) return;
    if (N > ChunkSize) {
        if (auto it = std::find(FLarge.begin(), FLarge.end(), P); it != FLarge.end()) {
            std::free(P);
            *it = FLarge.back();
            FLarge.pop_back();
        }
        return;
    }
    const int c = ClassOf(N);
    std::memcpy(P, &FFree[c], sizeof(char*));
    FFree[c] = P;
}

void TXLSStringTable::TextStore::clear() {
    for (char* p : FLarge) std::free(p);
    FLarge.clear();
    // The free lists point into FMemory, which is cleared next, so they must be reset too.
    for (char*& f : FFree) f = nullptr;
    FMemory.Clear();
    FNext = nullptr;
    FLeft = 0;
}

void TXLSStringTable::EntryStore::clear() {
    for (Entry* c : FChunks) std::destroy_n(c, Size);
    FChunks.clear();
    FMemory.Clear();
    FSize = 0;
}

// A zero slot means empty, which is why the memory starts zeroed. For example, 262144 slots make 2
// MiB and take the aligned path.
TXLSStringTable::SlotArray::SlotArray(size_t N) {
    if (N == 0) return;
    constexpr size_t huge = size_t(2) << 20;
    const size_t bytes = N * sizeof(uint64_t);
    if (bytes < huge) {
        FData = static_cast<uint64_t*>(std::calloc(N, sizeof(uint64_t)));
    } else {
        // Lookups land anywhere in a large index: whole huge pages keep the address lookups cheap.
        FData = static_cast<uint64_t*>(std::aligned_alloc(huge, bytes)); // bytes is a power of two
        if (FData) {
            qm::xls::AdviseHugePages(FData, bytes);
            std::memset(FData, 0, bytes);
        }
    }
    if (!FData) throw std::bad_alloc();
    FSize = N;
}

// Folds the 64-bit library hash to 32 bits by xoring its halves, because slots keep only 32 bits
// of hash.
uint32_t TXLSStringTable::Hash(std::string_view Text) {
    const uint64_t h = std::hash<std::string_view>()(Text);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// The index is sized for FUnique and gets only entries with references. Duplicates made by
// AddFileString each get a slot.
void TXLSStringTable::EnsureIndex() const {
    if (!FIndexStale) return;
    FIndexStale = false;
    FSlots.clear();
    FSlotsUsed = 0;
    IndexGrow(size_t(FUnique));
    for (int32_t id = 1; id <= FCount; ++id) {
        const Entry& e = FEntries[size_t(id - 1)];
        if (e.Refs > 0) IndexInsert(Hash(e.Text()), id);
    }
}

// A slot holds the hash in its high 32 bits and the id in its low 32. Ids start at 1, so a used
// slot is never 0, and a result of 0 means not found.
int32_t TXLSStringTable::IndexFind(std::string_view Text, uint32_t H) const {
    EnsureIndex();
    if (FSlots.empty()) return 0;
    const size_t mask = FSlots.size() - 1;
    for (size_t i = H & mask; FSlots[i] != 0; i = (i + 1) & mask) {
        const int32_t id = static_cast<int32_t>(FSlots[i] & 0xFFFFFFFFu);
        if ((FSlots[i] >> 32) == H && FEntries[size_t(id - 1)].Text() == Text) return id;
    }
    return 0;
}

// The capacity is a power of two, from 16, doubled until the load is at most two thirds: for 11
// entries, 32 < 33, so it grows to 32. It never shrinks. Entries are re-placed from the hash
// stored in each slot.
void TXLSStringTable::IndexGrow(size_t Count) const {
    size_t cap = FSlots.empty() ? 16 : FSlots.size();
    while (cap * 2 < Count * 3) cap *= 2;
    if (cap == FSlots.size()) return;
    SlotArray old(cap);
    old.swap(FSlots);
    const size_t mask = cap - 1;
    for (uint64_t slot : old) {
        if (!slot) continue;
        size_t i = (slot >> 32) & mask;
        while (FSlots[i]) i = (i + 1) & mask;
        FSlots[i] = slot;
    }
}

void TXLSStringTable::IndexInsert(uint32_t H, int32_t Id) const {
    // Grows first, so a free slot always exists and the probe below ends.
    IndexGrow(FSlotsUsed + 1);
    const size_t mask = FSlots.size() - 1;
    size_t i = H & mask;
    while (FSlots[i]) i = (i + 1) & mask;
    FSlots[i] = (uint64_t(H) << 32) | uint32_t(Id);
    ++FSlotsUsed;
}

// Backward-shift deletion keeps probe runs unbroken without tombstones.
void TXLSStringTable::IndexErase(uint32_t H, int32_t Id) {
    if (FSlots.empty() || FIndexStale) return; // a rebuild leaves the released text out
    const size_t mask = FSlots.size() - 1;
    const uint64_t want = (uint64_t(H) << 32) | uint32_t(Id);
    size_t i = H & mask;
    while (FSlots[i] && FSlots[i] != want) i = (i + 1) & mask;
    if (!FSlots[i]) return;
    // Later slots of the run move back into the gap unless their home lies after it.
    for (size_t j = i;;) {
        j = (j + 1) & mask;
        if (!FSlots[j]) break;
        const size_t k = (FSlots[j] >> 32) & mask;
        // A slot stays when its home k lies cyclically in (i, j]. With mask 15, gap 14, j 0 and k
        // 15, it stays.
        if (i <= j ? (i < k && k <= j) : (i < k || k <= j)) continue;
        FSlots[i] = FSlots[j];
        i = j;
    }
    FSlots[i] = 0;
    --FSlotsUsed;
}

int32_t TXLSStringTable::AddString(std::string_view Text) {
    // Every call counts a reference, whether the text is found or added.
    ++FTotalRefs;
    const uint32_t h = Hash(Text);
    if (const int32_t found = IndexFind(Text, h)) {
        ++FEntries[size_t(found - 1)].Refs;
        return found;
    }
    const int32_t id = NewEntry(Text);
    IndexInsert(h, id);
    return id;
}

// Loading may add the same text twice; each copy keeps its own id.
int32_t TXLSStringTable::AddFileString(std::string_view Text) {
    ++FTotalRefs;
    const int32_t id = NewEntry(Text);
    FIndexStale = true;
    return id;
}

int32_t TXLSStringTable::NewEntry(std::string_view Text) {
    int32_t id;
    // A freed id is reused before the count grows, latest freed first.
    if (!FFree.empty()) {
        id = FFree.back();
        FFree.pop_back();
    } else {
        id = ++FCount;
        FEntries.grow(size_t(id));
    }
    Entry& e = FEntries[size_t(id - 1)];
    if (!Text.empty()) {
        e.Data = FTexts.Take(Text.size());
        std::memcpy(e.Data, Text.data(), Text.size());
    }
    e.Size = static_cast<uint32_t>(Text.size());
    e.Refs = 1;
    // An id that was already numbered loses its old save index. Ids past FSaveIndex read -1
    // through GetSaveIndex's size check.
    if (size_t(id) <= FSaveIndex.size()) FSaveIndex[size_t(id - 1)] = -1;
    ++FUnique;
    return id;
}

void TXLSStringTable::Release(int32_t Id) {
    // A free id is ignored: releasing it again would put it on the free stack twice and hand
    // one id to two texts.
    if (!Live(Id)) return;
    Entry& e = FEntries[size_t(Id - 1)];
    --FTotalRefs;
    if (--e.Refs > 0) return;
    IndexErase(Hash(e.Text()), Id);
    FTexts.Give(e.Data, e.Size);
    e.Data = nullptr;
    e.Size = 0;
    if (size_t(Id) <= FSaveIndex.size()) FSaveIndex[size_t(Id - 1)] = -1;
    --FUnique;
    // Freeing the top id shrinks the table instead of stacking the id.
    if (Id < FCount) {
        FFree.push_back(Id);
    } else {
        --FCount;
        FEntries.pop_back();
    }
}

void TXLSStringTable::ReplaceRef(int32_t OldId, int32_t NewId) {
    // The old reference is released before the new one is counted.
    if (OldId > 0) Release(OldId);
    if (NewId > 0 && Live(NewId)) {
        ++FEntries[size_t(NewId - 1)].Refs;
        ++FTotalRefs;
    }
}

std::string_view TXLSStringTable::GetString(int32_t Id) const {
    // Outside 1..FCount the result is empty; a freed id inside that range gives its empty text.
    if (Id < 1 || Id > FCount) return {};
    return FEntries[size_t(Id - 1)].Text();
}

int32_t TXLSStringTable::FindString(std::string_view Text) const { return IndexFind(Text, Hash(Text)); }

int32_t TXLSStringTable::RefCount(int32_t Id) const {
    if (Id < 1 || Id > FCount) return 0;
    return FEntries[size_t(Id - 1)].Refs;
}

void TXLSStringTable::Clear() {
    FSlots.clear();
    FSlotsUsed = 0;
    FIndexStale = false;
    FEntries.clear();
    FTexts.clear();
    FSaveIndex.clear();
    FFree.clear();
    FCount = FUnique = 0;
    FTotalRefs = 0;
}

uint16_t TXLSStringTable::StringsPerBucket() const {
    if (FPerBucket > 0) return FPerBucket;
    // FPerBucket wins when set. Otherwise the value is ceil(FUnique/128) clamped to 8..65535: 5000
    // texts give 40, and 300 give 8.
    int32_t n = (FUnique + 127) / 128;
    return static_cast<uint16_t>(std::clamp<int32_t>(n, 8, 65535));
}

void TXLSStringTable::AssignSaveIndexes() {
    int32_t next = 0;
    FSaveIndex.resize(size_t(FCount));
    // For ids 1, 2 and 3 with id 2 freed, the indexes are 0, -1 and 1.
    for (int32_t i = 0; i < FCount; ++i) FSaveIndex[size_t(i)] = FEntries[size_t(i)].Refs > 0 ? next++ : -1;
}

int32_t TXLSStringTable::GetSaveIndex(int32_t Id) const {
    // -1 for an unknown id or one numbered after the last AssignSaveIndexes.
    if (Id < 1 || Id > FCount || size_t(Id) > FSaveIndex.size()) return -1;
    return FSaveIndex[size_t(Id - 1)];
}
