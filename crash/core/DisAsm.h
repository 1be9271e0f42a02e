#pragma once
// Table-driven x86 instruction decoder: length and an Intel-order text for one instruction, in
// 32-bit mode and in 64-bit mode (REX, r8-r15, RIP-relative operands, 8-byte moffs and
// immediates; opcodes that 64-bit mode dropped are refused).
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
    // Returns false (size 1, text "???") when the bytes are not an instruction.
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

// Length of the 32-bit instruction at code (the hooking unit's own decoder). False when the
// opcode is not one it knows; the 0F 38 and 0F 3A maps are measured with their real lengths.
bool GetInstructionLength(const uint8_t* code, size_t available, int& length);
// Bytes up to and including the first return (C2 to CB) within maxSize, else maxSize.
int GetCodeSize(const uint8_t* code, int maxSize);
// The 5-byte E9 jump from "from" to "to" (32-bit displacement).
void MakeJump(uint64_t from, uint64_t to, uint8_t out[5]);

} // namespace qm::crash
