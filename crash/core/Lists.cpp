/*
 * Looks up and prunes entries in the module and thread lists. A module is found by address as the
 * first entry whose [Handle, End) range holds it. Thread lookups scan from the end, so the newest
 * entry wins when an id, handle or object repeats, and they take no lock themselves.
 * DeleteCurrentThread and PurgeEnded take the write lock around their lookup and delete, so no
 * other writer can shift indexes in between. A copy made from another list shares each entry's
 * stack copy and exit flag with the source.
 */
#include "crash/core/Lists.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm::crash {

int TTrivaneModulesList::IndexOfAddress(uint64_t address) const {
    // items() has no const overload, hence the cast; the list is only read. End is exclusive: a
    // module with Handle 0x1000 and End 0x2000 holds 0x1FFF but not 0x2000.
    const auto& v = const_cast<TTrivaneModulesList*>(this)->items();
    for (size_t i = 0; i < v.size(); ++i)
        if (address >= v[i]->Handle && address < v[i]->End) return static_cast<int>(i);
    return -1;
}

void TTrivaneModulesList::SortByHandle() {
    std::sort(items().begin(), items().end(), [](const auto& a, const auto& b) { return a->Handle < b->Handle; });
}

TTrivaneThreadsList::TTrivaneThreadsList(const TTrivaneThreadsList* source) {
    if (!source) return;
    // A copy's BeginRead/EndRead/BeginWrite/EndWrite do nothing, so it must stay with one thread.
    isCopy_ = true;
    source->BeginRead();
    // Entries are copied by value, so the StackCopy and Exited pointers are shared with the
    // source's entries.
    for (const auto& e : source->items_) items_.push_back(std::make_unique<TrivaneThreadEntry>(*e));
    source->EndRead();
}

TrivaneThreadEntry* TTrivaneThreadsList::NewEntry(bool add, std::unique_ptr<TrivaneThreadEntry>* owner) {
    auto e = std::make_unique<TrivaneThreadEntry>();
    e->Marker = 0x80000000u;
    TrivaneThreadEntry* p = e.get();
    if (add) items_.push_back(std::move(e));
    else if (owner) *owner = std::move(e);
    else return nullptr;
    return p;
}

void TTrivaneThreadsList::Delete(size_t index) {
    if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

int TTrivaneThreadsList::IndexOfThreadID(pid_t tid) const {
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i]->ThreadID == tid) return static_cast<int>(i);
    return -1;
}

int TTrivaneThreadsList::IndexOfHandle(uint64_t handle) const {
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i]->Handle == handle) return static_cast<int>(i);
    return -1;
}

int TTrivaneThreadsList::IndexOfThreadObject(const void* object) const {
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i]->ThreadObject == object) return static_cast<int>(i);
    return -1;
}

void TTrivaneThreadsList::DeleteCurrentThread() {
    // The kernel thread id, not pthread_t, because ThreadID holds the former.
    pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    BeginWrite();
    int i = IndexOfThreadID(tid);
    if (i >= 0) Delete(static_cast<size_t>(i));
    EndWrite();
}

bool ThreadHasEnded(const TrivaneThreadEntry& e) {
    if (e.Exited && e.Exited->load()) return true;
    // An entry whose id was never filled counts as ended.
    if (e.ThreadID <= 0) return true;
    struct stat st {};
    // Any stat failure counts as ended.
    return ::stat(("/proc/self/task/" + std::to_string(e.ThreadID)).c_str(), &st) != 0;
}

void TTrivaneThreadsList::PurgeEnded() {
    BeginWrite();
    // Backwards, so the entries that Delete shifts down have already been checked.
    for (size_t i = items_.size(); i-- > 0;)
        if (ThreadHasEnded(*items_[i])) Delete(i);
    EndWrite();
}

} // namespace qm::crash
