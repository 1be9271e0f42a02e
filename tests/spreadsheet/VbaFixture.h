#pragma once
// A hand-made VBA project for the macro tests: a "_VBA_PROJECT_CUR" storage with the "VBA"
// storage ("_VBA_PROJECT", a compressed "dir" stream, one module stream), a "PROJECT" stream, and
// a 10-byte "Ctls" stream beside it.
#include "spreadsheet/formats/cfb/CompoundFile.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qmtest {

// The compressed form of "#aaabcdefaaaaghijaaaaaklaaamnopqaaaaaaaaaaaarstuvwxyzaaa" from the
// published compression examples (literals and copy tokens).
inline const std::vector<uint8_t> kVbaExampleCompressed = {
    0x01, 0x2F, 0xB0, 0x00, 0x23, 0x61, 0x61, 0x61, 0x62, 0x63, 0x64, 0x65, 0x82, 0x66, 0x00, 0x70, 0x61,
    0x67, 0x68, 0x69, 0x6A, 0x01, 0x38, 0x08, 0x61, 0x6B, 0x6C, 0x00, 0x20, 0x6D, 0x6E, 0x6F, 0x70, 0x06,
    0x71, 0x02, 0x70, 0x04, 0x00, 0x72, 0x73, 0x74, 0x75, 0x76, 0x10, 0x77, 0x78, 0x79, 0x7A, 0x00, 0x2C};
inline const char* kVbaExampleText = "#aaabcdefaaaaghijaaaaaklaaamnopqaaaaaaaaaaaarstuvwxyzaaa";

// A container of literal-only compressed chunks (3584 bytes each: the most whole flag groups a
// chunk of at most 4098 bytes holds).
inline std::vector<uint8_t> VbaCompressLiterally(const std::string& text) {
    std::vector<uint8_t> out{1};
    for (size_t at = 0; at < text.size(); at += 3584) {
        std::vector<uint8_t> body;
        const size_t end = std::min(text.size(), at + 3584);
        for (size_t k = at; k < end; k += 8) {
            body.push_back(0);
            for (size_t j = k; j < std::min(end, k + 8); ++j) body.push_back(uint8_t(text[j]));
        }
        const uint16_t header = uint16_t(0xB000 | (body.size() + 2 - 3));
        out.push_back(uint8_t(header));
        out.push_back(uint8_t(header >> 8));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

struct VbaDirWriter {
    std::vector<uint8_t> d;
    void W16(uint16_t v) {
        d.push_back(uint8_t(v));
        d.push_back(uint8_t(v >> 8));
    }
    void W32(uint32_t v) {
        W16(uint16_t(v));
        W16(uint16_t(v >> 16));
    }
    void Rec(uint16_t id, const std::string& data) {
        W16(id);
        W32(uint32_t(data.size()));
        d.insert(d.end(), data.begin(), data.end());
    }
    void Rec32(uint16_t id, uint32_t v) {
        W16(id);
        W32(4);
        W32(v);
    }
    // A text record followed by its Unicode form.
    void Pair(uint16_t id, const std::string& text, uint16_t unicodeId) {
        Rec(id, text);
        W16(unicodeId);
        W32(uint32_t(text.size() * 2));
        for (char c : text) W16(uint8_t(c));
    }
};

// The decompressed "dir" stream: project records, a reference, and two modules, "Module1" (its
// stream holds the example text after 10 bytes of cache) and "Missing" (no stream). The project's
// code page and the first module's name (in that code page) can be given.
inline std::vector<uint8_t> VbaDirStream(uint16_t codePage = 1252, const std::string& firstModule = "Module1") {
    VbaDirWriter w;
    w.Rec32(0x0001, 1);
    w.Rec32(0x0002, 0x409);
    w.Rec32(0x0014, 0x409);
    w.Rec(0x0003, std::string{char(codePage & 0xFF), char(codePage >> 8)});
    w.Rec(0x0004, "VBAProject");
    w.Pair(0x0005, "", 0x0040);
    w.Pair(0x0006, "", 0x003D);
    w.Rec32(0x0007, 0);
    w.Rec32(0x0008, 0);
    w.W16(0x0009); // version: reserved size 4, then 4 + 2 bytes
    w.W32(4);
    w.W32(0x5D2D9B0B);
    w.W16(0x0011);
    w.Pair(0x000C, "", 0x003C);
    w.Pair(0x0016, "stdole", 0x003E);
    w.Rec(0x000D, std::string(30, '\x01'));
    w.Rec(0x000F, std::string("\x02\x00", 2));
    w.Rec(0x0013, std::string("\xFF\xFF", 2));
    for (const std::string& m : {firstModule, std::string("Missing")}) {
        w.Pair(0x0019, m, 0x0047);
        w.Pair(0x001A, m, 0x0032);
        w.Pair(0x001C, "", 0x0048);
        w.Rec32(0x0031, 10);
        w.Rec32(0x001E, 0);
        w.Rec(0x002C, std::string("\xFF\xFF", 2));
        w.Rec(0x0021, "");
        w.Rec(0x002B, "");
    }
    w.Rec(0x0010, "");
    return w.d;
}

// The project's streams and storages into a storage: "_VBA_PROJECT_CUR" of an .xls, the root of an
// .xlsm's vbaProject.bin.
inline void FillVbaProject(qm::CompoundEntry* project, bool compressedDir = true) {
    auto* vba = project->createStorage("VBA");
    const std::vector<uint8_t> sig = {0xCC, 0x61, 0xB5, 0x00, 0x00, 0x01, 0x00};
    vba->createStream("_VBA_PROJECT")->append(sig.data(), sig.size());
    const std::string dirText(reinterpret_cast<const char*>(VbaDirStream().data()), VbaDirStream().size());
    std::vector<uint8_t> dir = VbaCompressLiterally(dirText);
    if (!compressedDir) dir[0] = 0;
    vba->createStream("dir")->append(dir.data(), dir.size());
    std::vector<uint8_t> module(10, 0xEE);
    module.insert(module.end(), kVbaExampleCompressed.begin(), kVbaExampleCompressed.end());
    vba->createStream("Module1")->append(module.data(), module.size());
    const std::string projectText = "ID=\"{00000000-0000-0000-0000-000000000000}\"\r\nModule=Module1\r\n";
    project->createStream("PROJECT")->append(projectText.data(), projectText.size());
    project->createStream("PROJECTwm")->append("Module1\0M\0o\0d\0u\0l\0e\0001\0\0\0\0", 26);
}

// Adds the project and "Ctls" to a compound file's root.
inline void AddVbaProject(qm::CompoundFile& cf, bool compressedDir = true) {
    auto* project = cf.root().createStorage("_VBA_PROJECT_CUR");
    project->clsid[0] = 0x42;
    FillVbaProject(project, compressedDir);
    cf.root().createStream("Ctls")->append("0123456789", 10);
}

// An .xlsm's vbaProject.bin holding the same project.
inline std::string VbaProjectBin() {
    qm::CompoundFile cf;
    FillVbaProject(&cf.root());
    std::vector<uint8_t> bytes;
    cf.toBytes(bytes);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace qmtest
