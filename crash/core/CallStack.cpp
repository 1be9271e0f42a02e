#include "crash/core/CallStack.h"

#include "crash/core/CoreHelpers.h"
#include "crash/core/DisAsm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>

namespace qm::crash {

namespace {

bool readBytes(const MemoryReader& read, uint64_t address, uint8_t* out, size_t n) {
    return address >= n && read(address, out, n);
}

// A ModRM byte's fields: mod (bits 7-6), reg (5-3), rm (2-0).
uint8_t modRMReg(uint8_t modrm) { return (modrm >> 3) & 0x7; }
uint8_t modRMRm(uint8_t modrm) { return modrm & 0x7; }
constexpr uint8_t kRmSib = 4;       // rm 4 with mod 0: a SIB byte follows
constexpr uint8_t kRmRipRel = 5;    // rm 5 with mod 0: rip-relative, a disp32 follows
constexpr uint8_t kRegCallNear = 2; // opcode FF's reg field 2: call near indirect

bool isCallRegisterModRM(uint8_t modrm) { return modRMReg(modrm) == kRegCallNear; }

} // namespace

bool IsReturnAddress(uint64_t v, const MemoryReader& read) {
    if (v < 4096 || v > 0x00007fffffffffffull) return false;
    // The up to 8 bytes before v, as far as they can be read; unread bytes stay 0 and match no
    // pattern's opcode.
    uint8_t b[8] = {};
    size_t got = 8;
    while (got >= 2 && !readBytes(read, v - got, b + (8 - got), got)) --got;
    if (got < 2) return false;
    // b[7] = V-1, b[6] = V-2 ... b[0] = V-8
    if (b[3] == 0xE8) { // call rel32
        int32_t disp;
        std::memcpy(&disp, b + 4, 4);
        uint64_t target = v + static_cast<int64_t>(disp);
        uint8_t t;
        return read(target, &t, 1);
    }
    if (b[6] == 0xFF && b[7] >= 0xD0 && b[7] <= 0xD7) return true;                 // call reg
    if (b[5] == 0xFF && b[6] >= 0x50 && b[6] <= 0x57 && b[6] != 0x54) return true; // call [reg+d8]
    if (b[2] == 0xFF && b[3] >= 0x90 && b[3] <= 0x97 && b[3] != 0x94) return true; // call [reg+d32]
    if (b[6] == 0xFF && b[7] <= 0x17 && isCallRegisterModRM(b[7]) && modRMRm(b[7]) != kRmSib &&
        modRMRm(b[7]) != kRmRipRel)
        return true;                                               // call [reg]
    if (b[1] == 0xFF && b[2] == 0x94 && b[3] == 0x24) return true; // call [rsp+d32]
    if (b[4] == 0xFF && b[5] == 0x54 && b[6] == 0x24) return true; // call [rsp+d8]
    if (b[5] == 0xFF && b[6] == 0x14 && b[7] == 0x24) return true; // call [rsp]
    if (b[2] == 0xFF && b[3] == 0x15) {                            // call [rip+d32]
        int32_t disp;
        std::memcpy(&disp, b + 4, 4);
        uint64_t ptr;
        return read(v + static_cast<int64_t>(disp), &ptr, 8);
    }
    return false;
}

void GetCallStack(TTrivaneStackList& list, const StackScan& scan, const MemoryReader& read,
                  const LocationLookup& lookup) {
    const size_t first = list.Count();
    int seen = 0, added = 0;
    auto add = [&](uint64_t address, bool exceptionThread) {
        if (list.Count() >= kMaxStackEntries) return;
        auto e = std::make_unique<TrivaneStackEntry>();
        e->Address = address;
        if (lookup) lookup(address, *e);
        e->Address = address;
        e->ThreadKind = scan.ThreadKind;
        e->ThreadID = scan.ThreadID;
        e->ExceptionThread = exceptionThread ? 1 : 0;
        if (e->Kind >= 8 || !scan.RowFilter.count(e->Kind)) return;
        ++seen;
        if (scan.Skip <= 0 || (seen > scan.Skip && (scan.MaxCount < 0 || added < scan.MaxCount))) {
            list.Add(std::move(e));
            ++added;
        }
    };
    if (scan.StartAddress) add(scan.StartAddress, true);
    const size_t size = std::min(scan.Size, kMaxStackCopy);
    for (size_t off = 0; off + 8 <= size && list.Count() < kMaxStackEntries; off += 8) {
        uint64_t v;
        std::memcpy(&v, scan.Data + off, 8);
        if (IsReturnAddress(v, read)) add(v, false);
    }
    auto& items = list.items();
    if (items.size() < first + 2) return;
    // A return address seen again right after itself (a saved copy) is shown once.
    for (size_t i = items.size() - 1; i-- > first;) {
        auto& e = *items[i];
        auto& next = *items[i + 1];
        if (e.Kind >= 2 && e.Kind <= 4 && e.Address == next.Address && e.ModuleHandle == next.ModuleHandle) {
            e.Kind = 0;
            next.ExceptionThread |= e.ExceptionThread; // the exception's own frame keeps its mark
        }
    }
    // Stale frames of the same line run before a full entry at the procedure's start line.
    for (size_t i = items.size() - 1; i > first; --i) {
        auto& e = *items[i];
        if (e.Kind != 4 || e.LineOffset != 0) continue;
        for (size_t j = i; j-- > first;) {
            auto& p = *items[j];
            if (p.UnitName != e.UnitName || p.ClassName != e.ClassName || p.ProcedureName != e.ProcedureName ||
                p.ThreadID != e.ThreadID || p.ThreadKind != e.ThreadKind)
                break;
            p.Kind = 0;
        }
    }
}

std::set<int> GetCallStackRowFilter(uint8_t callStackSet) {
    std::set<int> s{4};
    const bool procedures = (callStackSet & kCallStackProcedureRows) != 0;
    if (procedures) s.insert(2);
    if (procedures && (callStackSet & kCallStackUnitRows) != 0) s.insert(3);
    return s;
}

std::string GetLocationText(const TrivaneStackEntry& e) {
    std::string unit = e.UnitName;
    if (size_t dot = unit.rfind('.'); dot != std::string::npos) unit.resize(dot);
    std::string text;
    const std::string* parts[] = {&unit, &e.ClassName, &e.ProcedureName};
    for (const std::string* part : parts) {
        if (part->empty()) continue;
        if (!text.empty()) text += '.';
        text += *part;
    }
    if (e.LineNumber > 1) text += " (Line=" + std::to_string(e.LineNumber) + ")";
    return text;
}

namespace {

std::string hex16(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "%016llX", static_cast<unsigned long long>(v));
    return b;
}

struct ListedInstruction {
    uint64_t Address = 0;
    std::string Text;
    std::string Comment;
    uint8_t FirstByte = 0;
};

} // namespace

namespace {

// The bytes around Address, as far as they can be read; Lo gets the first one's address.
std::vector<uint8_t> ReadCodeAround(uint64_t address, const MemoryReader& read, uint64_t& lo) {
    uint8_t probe[1];
    constexpr uint64_t kReach = 70;
    lo = address >= kReach ? address - kReach : 0;
    while (lo < address && !read(lo, probe, 1)) ++lo;
    uint64_t hi = address + kReach + 16;
    while (hi > address + 4 && !read(hi - 1, probe, 1)) --hi;
    std::vector<uint8_t> code(hi - lo);
    for (size_t i = 0; i < code.size(); ++i)
        if (!read(lo + i, &code[i], 1)) {
            code.resize(i);
            break;
        }
    return code;
}

// Decodes one instruction of the code read at Lo, with the place its target names as comment.
class ListingDecoder {
public:
    ListingDecoder(const std::vector<uint8_t>& code, uint64_t lo, const LocationLookup& lookup)
        : code_(code), lo_(lo), dis_(TDisAsm::Mode::Bits64) {
        dis_.OnTarget = [this, &lookup](uint64_t, uint64_t value, std::string&) {
            if (!lookup) return;
            TrivaneStackEntry e;
            lookup(value, e);
            if (e.Kind >= 2) pendingComment_ = GetLocationText(e);
        };
    }
    ListingDecoder(const ListingDecoder&) = delete;
    ListingDecoder& operator=(const ListingDecoder&) = delete;

    // The instruction's size (at least 1); 0 past the code.
    int Decode(uint64_t at, ListedInstruction& ins) {
        size_t off = at - lo_;
        if (off >= code_.size()) return 0;
        int size = 0;
        pendingComment_.clear();
        dis_.Disassemble(code_.data() + off, code_.size() - off, at, size, ins.Text);
        ins.Address = at;
        ins.FirstByte = code_[off];
        ins.Comment = pendingComment_;
        return size > 0 ? size : 1;
    }
    uint64_t End() const { return lo_ + code_.size(); }
    uint64_t Lo() const { return lo_; }

private:
    const std::vector<uint8_t>& code_;
    uint64_t lo_;
    TDisAsm dis_;
    std::string pendingComment_;
};

// Up to ten instructions before the address (from the earliest start whose run lands exactly on
// it), the one at the address, and up to ten after it, ending at a return.
std::vector<ListedInstruction> ListedInstructions(ListingDecoder& decoder, uint64_t address) {
    std::vector<ListedInstruction> before;
    for (uint64_t start = decoder.Lo(); start <= address; ++start) {
        std::vector<ListedInstruction> run;
        uint64_t at = start;
        while (at < address) {
            ListedInstruction ins;
            int n = decoder.Decode(at, ins);
            if (ins.Text == "???") break;
            run.push_back(ins);
            at += static_cast<uint64_t>(n);
        }
        if (at == address) {
            before = std::move(run);
            break;
        }
    }
    if (before.size() > 10) before.erase(before.begin(), before.end() - 10);
    std::vector<ListedInstruction> lines = before;
    uint64_t at = address;
    for (int after = 0; after <= 10 && at < decoder.End(); ++after) {
        ListedInstruction ins;
        int n = decoder.Decode(at, ins);
        if (at == address) ins.Comment = "<-- EXCEPTION";
        lines.push_back(ins);
        at += static_cast<uint64_t>(n);
        if (ins.Address > address && ins.FirstByte >= 0xC2 && ins.FirstByte <= 0xCB) break;
        if (ins.Address == address && ins.FirstByte >= 0xC2 && ins.FirstByte <= 0xCB) break;
    }
    return lines;
}

// The listing's lines: a header where the procedure or the source line changes, comments aligned.
std::vector<std::string> ListingLines(const std::vector<ListedInstruction>& lines, const LocationLookup& lookup) {
    size_t width = 0;
    for (auto& l : lines) width = std::max(width, 18 + l.Text.size());
    std::vector<std::string> out;
    std::string lastName, lastLine;
    for (auto& l : lines) {
        if (lookup) {
            TrivaneStackEntry e;
            lookup(l.Address, e);
            std::string name, header;
            if (e.Kind >= 2) {
                TrivaneStackEntry n = e;
                n.LineNumber = 0;
                name = GetLocationText(n);
            }
            std::string lineText =
                e.Kind == 4 ? "Line=" + std::to_string(e.LineNumber) + " - Offset=" + std::to_string(e.LineOffset)
                            : std::string();
            if (name != lastName) header = name;
            if (!lineText.empty() && lineText != lastLine) header += header.empty() ? lineText : " (" + lineText + ")";
            lastName = name;
            lastLine = lineText;
            if (!header.empty()) {
                if (!out.empty()) out.push_back(";");
                out.push_back("; " + header);
                out.push_back("; " + std::string(header.size(), '-'));
            }
        }
        std::string text = hex16(l.Address) + "  " + l.Text;
        if (!l.Comment.empty()) {
            text.resize(std::max(text.size(), width + 2), ' ');
            text += "; " + l.Comment;
        }
        out.push_back(text);
    }
    return out;
}

} // namespace

std::string BuildInstructionListing(uint64_t address, const MemoryReader& read, const LocationLookup& lookup,
                                    const std::string& title) {
    uint8_t probe[4];
    if (!read(address, probe, 4)) return {};
    uint64_t lo = 0;
    const std::vector<uint8_t> code = ReadCodeAround(address, read, lo);
    ListingDecoder decoder(code, lo, lookup);
    const std::vector<std::string> out = ListingLines(ListedInstructions(decoder, address), lookup);
    size_t dash = title.size() + 1;
    for (auto& l : out) dash = std::max(dash, l.size());
    std::string result = title + ":\r\n" + std::string(dash, '-') + "\r\n";
    for (auto& l : out) result += l + "\r\n";
    return result;
}

MemoryReader OwnMemoryReader() { return ProcessMemoryReader(static_cast<int>(getpid())); }

MemoryReader ProcessMemoryReader(int pid) {
    return [pid](uint64_t address, void* buffer, size_t size) {
        return ReadProcessMemory(pid, reinterpret_cast<const void*>(address), buffer, size);
    };
}

} // namespace qm::crash
