#pragma once
// Table-driven x86 instruction decoder: length and an Intel-order text for one instruction, in
// 32-bit mode and in 64-bit mode (REX, r8-r15, RIP-relative operands, 8-byte moffs and
// immediates; opcodes that 64-bit mode dropped are refused). In 64-bit mode an instruction is as
// long as the hooks' decoder (DecodeCodeInstruction) reads it: the report's listing and the hooks
// never part on where an instruction ends.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qm::crash {

class TDisAsm {
public:
    enum class Mode { Bits32, Bits64 };
    explicit TDisAsm(Mode mode = Mode::Bits32) : mode_(mode) {}

    // Callbacks may extend the text built so far. operandAddress is where the operand's bytes sit.
    using Callback = std::function<void(uint64_t operandAddress, uint64_t value, std::string& text)>;
    Callback OnTarget;    // relative call and jump targets (absolute target)
    Callback OnImmediate; // 32-bit immediates and displacements
    Callback OnAddress;   // memory operands with an absolute address

    // Decodes one instruction from code (at most available bytes) that lives at address.
    // Returns false (text "???") when the templates can't spell the bytes: size 1, or in 64-bit mode
    // the hooks' decoder's length when it reads them.
    bool Disassemble(const uint8_t* code, size_t available, uint64_t address, int& size, std::string& text);
    // The same, reading the process's memory at address safely.
    bool Disassemble(const void* address, int& size, std::string& text);

    Mode mode() const { return mode_; }
    // Set by templates with the "@m" control.
    bool marker() const { return marker_; }

private:
    struct State;
    Mode mode_;
    bool marker_ = false;
};

// The 5-byte E9 jump from "from" to "to" (32-bit displacement).
void MakeJump(uint64_t from, uint64_t to, uint8_t out[5]);

} // namespace qm::crash
