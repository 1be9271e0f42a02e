#pragma once
// Typed lists of the collected data: call-stack entries, modules, processes, functions, threads.
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qm::crash {

class TTrivaneModuleOptionsEx;

struct TTrivaneModuleInfo {
    uint64_t Handle = 0; // load address
    uint64_t End = 0;    // one past the module's last mapped byte
    std::string FileName;
    std::string Description, Version;
    int64_t FileDate = 0;
    uint32_t DataVersion = 0;
    uint64_t DataValue = 0; // the 8 bytes kept from the module data block
    bool Complete = true;
    std::shared_ptr<TTrivaneModuleOptionsEx> Options;
    std::shared_ptr<void> DebugSource; // the module's DWARF source, when made
    std::shared_ptr<void> DebugData;   // the module's appended data block, when read
};

// Call-stack entry kinds: 0 removed/nothing, 1 module, 2 procedure, 3 unit, 4 full location with line.
struct TrivaneStackEntry {
    uint8_t Kind = 0;
    uint32_t ThreadID = 0;
    uint8_t ThreadKind = 0;
    uint8_t ExceptionThread = 0;
    uint8_t IsLeak = 0;
    uint64_t Address = 0;
    std::string UnitName, ClassName, ProcedureName;
    int32_t LineNumber = 0;
    int32_t LineOffset = 0;
    uint64_t ModuleHandle = 0;
    std::string ModuleFileName;
    std::string ThreadName;
};

struct TTrivaneProcessInfo {
    uint32_t ProcessID = 0;
    std::string FileName;
    std::string Description;
    std::string Version;
    int PriorityClass = 0;
    uint64_t MemoryUsage = 0; // resident set in bytes
    uint32_t ThreadCount = 0;
};

struct TTrivaneFunctionInfo {
    std::string Name;
    uint64_t Address = 0;
    bool InCode = true;
    uint64_t Size = 0; // 0 until measured
};

// Owning list of records; Delete and Clear free them.
template <class T>
class TrivaneList {
public:
    size_t Count() const { return items_.size(); }
    T* GetItem(size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }
    T* Add(std::unique_ptr<T> item) {
        items_.push_back(std::move(item));
        return items_.back().get();
    }
    T* Add() { return Add(std::make_unique<T>()); }
    void Delete(size_t index) {
        if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void Clear() { items_.clear(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    std::vector<std::unique_ptr<T>>& items() { return items_; }

private:
    std::vector<std::unique_ptr<T>> items_;
};

class TTrivaneStackList : public TrivaneList<TrivaneStackEntry> {};
class TTrivaneModulesList : public TrivaneList<TTrivaneModuleInfo> {
public:
    int IndexOfAddress(uint64_t address) const; // -1 when no module holds it
    void SortByHandle();
};
class TTrivaneProcessesList : public TrivaneList<TTrivaneProcessInfo> {};
class TTrivaneFunctionsList : public TrivaneList<TTrivaneFunctionInfo> {};

// Thread entry (filled by the thread tracking).
struct TrivaneThreadEntry {
    pid_t ThreadID = 0;
    uint64_t Handle = 0;       // pthread_t
    pid_t CallingThreadID = 0; // the creating thread
    uint32_t Marker = 0;       // 0x80000000 from NewEntry
    void* ThreadObject = nullptr;
    uint64_t StackBase = 0;
    void* (*StartRoutine)(void*) = nullptr;
    void* StartParameter = nullptr;
    // Copy of the creating thread's stack, shared by list copies so that freeing a copy never
    // frees the original's bytes.
    std::shared_ptr<const std::vector<uint8_t>> StackCopy;
    uint64_t StackCopyAddress = 0;
    uint8_t ForeignStackCopy = 0;
    std::shared_ptr<std::atomic<bool>> Exited = std::make_shared<std::atomic<bool>>(false);
};

class TTrivaneThreadsList {
public:
    TTrivaneThreadsList() = default;
    // A copy, made under the source's read lock; it has no lock of its own.
    explicit TTrivaneThreadsList(const TTrivaneThreadsList* source);
    TTrivaneThreadsList(const TTrivaneThreadsList&) = delete;
    TTrivaneThreadsList& operator=(const TTrivaneThreadsList&) = delete;

    bool IsCopy() const { return isCopy_; }
    size_t Count() const { return items_.size(); }
    TrivaneThreadEntry* GetItem(size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }
    // A zeroed entry with Marker 0x80000000, added only when add is true (it is then owned by the
    // list); otherwise the caller owns it.
    TrivaneThreadEntry* NewEntry(bool add, std::unique_ptr<TrivaneThreadEntry>* owner = nullptr);
    void Delete(size_t index);
    void Clear() { items_.clear(); }
    int IndexOfThreadID(pid_t tid) const;
    int IndexOfHandle(uint64_t handle) const;
    int IndexOfThreadObject(const void* object) const;
    void DeleteCurrentThread();
    // Deletes entries whose thread has ended: its exit flag is set or /proc/self/task/<tid> is gone.
    void PurgeEnded();

    void BeginRead() const {
        if (!isCopy_) lock_.lock_shared();
    }
    void EndRead() const {
        if (!isCopy_) lock_.unlock_shared();
    }
    void BeginWrite() {
        if (!isCopy_) lock_.lock();
    }
    void EndWrite() {
        if (!isCopy_) lock_.unlock();
    }

private:
    mutable std::shared_mutex lock_;
    bool isCopy_ = false;
    std::vector<std::unique_ptr<TrivaneThreadEntry>> items_;
};

bool ThreadHasEnded(const TrivaneThreadEntry& e);

} // namespace qm::crash
