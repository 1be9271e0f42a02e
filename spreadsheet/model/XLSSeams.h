// Interfaces through which the model's base calls code that lives elsewhere.
// (The calculator, extern-sheet table, string table and drawing layer are not called by the
// buffers, containers or reference helpers; their interfaces come with their users.)
#pragma once

#include <cstdint>

// A sequential output stream: the in-memory compound-file stream, a file, a test sink.
class ISequentialStream {
public:
    virtual ~ISequentialStream() = default;
    // Writes Count bytes from Data; Written receives how many were written. False on failure.
    virtual bool Write(const void* Data, uint32_t Count, uint32_t& Written) = 0;
};
