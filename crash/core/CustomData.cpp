/*
 * Keeps program-set name/value items in a list guarded by gCustomDataMutex. After each change it
 * renders them into the spare half of a two-part text buffer and switches gCurrent, so a
 * crash-time writer can put the current half on disk with only open, write and close.
 * SetCustomReportData and ClearCustomReportData are the only callers of Publish, and
 * CustomReportData copies the list under the lock. At a caught exception the second file writer
 * merges the items with the lines that RaiseCustomDataRequest handlers add, and
 * ReadCustomReportDataFile reads the file back line by line.
 */
#include "crash/core/CustomData.h"

#include "crash/core/Events.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace qm::crash {

namespace {

// Size of each text half; Publish drops whole trailing items beyond it.
constexpr size_t kBufferSize = 16384;

std::mutex gCustomDataMutex;
std::vector<std::pair<std::string, std::string>> gItems;
// Two copies of the items' text: a setter fills the one not in use and then switches, so that a
// capture reads a whole text (unless two more items are set while it writes the file).
char gText[2][kBufferSize];
// Byte count of each half's text, stored before gCurrent switches so that a reader loading
// gCurrent sees the matching length.
size_t gLength[2];
// Index (0 or 1) of the half a capture reads; Publish fills the other half and then stores the new
// index.
std::atomic<int> gCurrent{0};

// Turns line breaks (and '=' in names) into blanks so each item stays one Name=Value line, then
// trims blanks and tabs from both ends; e.g. " a\nb " becomes "a b". An all-blank string returns
// empty, which the setter takes as no name or as removal.
std::string Clean(std::string s, bool name) {
    for (char& c : s)
        if (c == '\r' || c == '\n' || (name && c == '=')) c = ' ';
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string ItemsText() {
    std::string text;
    for (const auto& [n, v] : gItems) text += n + "=" + v + "\n";
    return text;
}

// Under gCustomDataMutex.
void Publish() {
    // The whole text is built before the buffer is touched so that a too-long list can be cut at a
    // line end.
    std::string text = ItemsText();
    // Items that don't fit are left out whole.
    if (text.size() > kBufferSize) text.resize(text.rfind('\n', kBufferSize - 1) + 1);
    // Writes into the half gCurrent does not name; the lock keeps two setters from choosing the
    // same half.
    const int next = 1 - gCurrent.load();
    std::memcpy(gText[next], text.data(), text.size());
    gLength[next] = text.size();
    gCurrent.store(next);
}

// Loops because write may store fewer bytes than asked; an error or a zero-byte write returns
// false.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The file name without allocating.
bool FilePath(char* out, size_t size, const char* folder) {
    // Needs room for folder, '/', the file name and its terminating zero; e.g. folder "/tmp" with
    // the 14-character name needs 4+1+14+1 = 20 bytes.
    size_t a = std::strlen(folder), b = std::strlen(kCustomDataFile);
    if (a + 1 + b + 1 > size) return false;
    std::memcpy(out, folder, a);
    out[a] = '/';
    std::memcpy(out + a + 1, kCustomDataFile, b + 1);
    return true;
}

void WriteText(const char* folder, const char* text, size_t size) {
    char path[1024];
    // An empty text writes no file, so a capture with no items leaves no CustomData.txt.
    if (size == 0 || !FilePath(path, sizeof path, folder)) return;
    // O_TRUNC replaces an earlier capture's file; mode 0600 limits it to the owner.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    WriteAll(fd, text, size);
    close(fd);
}

} // namespace

void SetCustomReportData(const std::string& name, const std::string& value) {
    // Both strings are cleaned before the lock is taken, so the mutex is held only for the list
    // update.
    const std::string n = Clean(name, true), v = Clean(value, false);
    if (n.empty()) return;
    std::lock_guard lock(gCustomDataMutex);
    // A linear search keeps first-set order; a replaced item keeps its place.
    auto it = gItems.begin();
    while (it != gItems.end() && it->first != n) ++it;
    if (v.empty()) {
        if (it != gItems.end()) gItems.erase(it);
    } else if (it != gItems.end()) {
        it->second = v;
    } else {
        gItems.emplace_back(n, v);
    }
    Publish();
}

void ClearCustomReportData() {
    std::lock_guard lock(gCustomDataMutex);
    gItems.clear();
    Publish();
}

std::vector<std::string> CustomReportData() {
    std::lock_guard lock(gCustomDataMutex);
    std::vector<std::string> lines;
    for (const auto& [n, v] : gItems) lines.push_back(n + "=" + v);
    return lines;
}

void WriteCustomReportDataFile(const char* folder) {
    // Takes no lock and allocates nothing: it reads only the half that gCurrent names.
    const int current = gCurrent.load();
    WriteText(folder, gText[current], gLength[current]);
}

void WriteCustomReportDataFile(const char* folder, const TExceptNotifyParams& params) {
    // The items are copied under the lock first, so handlers run without holding gCustomDataMutex.
    std::vector<std::string> lines = CustomReportData();
    try {
        RaiseCustomDataRequest(params, lines);
    } catch (...) {
        // A failing handler must not cost the report: its lines are left out.
    }
    std::string text;
    // Handler lines are cleaned as values (line breaks become blanks, '=' is kept), so one added
    // line cannot split into several.
    for (const std::string& l : lines) text += Clean(l, false) + "\n";
    WriteText(folder, text.data(), text.size());
}

std::vector<std::string> ReadCustomReportDataFile(const std::string& folder) {
    std::vector<std::string> lines;
    std::ifstream in(folder + "/" + kCustomDataFile, std::ios::binary);
    std::string line;
    size_t total = 0;
    // Stops after about 64 KB of text, counting each line with its newline; lines of only blanks,
    // tabs or carriage returns are skipped.
    while (total < 65536 && std::getline(in, line)) {
        total += line.size() + 1;
        if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
    }
    return lines;
}

} // namespace qm::crash
