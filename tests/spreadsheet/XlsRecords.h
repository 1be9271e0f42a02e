/*
 * Splits a workbook stream into records and reads fields back out of a record's body. Each record
 * is a 16-bit id, a 16-bit length and that many body bytes, all little-endian. Substream builds
 * the stream from a workbook and counts each 0x0809 record it meets. It keeps the records of
 * substream k up to the first 0x000A. OnlyId then filters a record list by id.
 */
#pragma once
// A workbook stream read back record by record (the settings and names suites).
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qmtest {

struct Rec {
    uint16_t Id;
    std::vector<uint8_t> Body;
    // Little-endian; Body.at throws std::out_of_range when the field runs past the body.
    uint16_t U16(size_t o) const { return uint16_t(Body.at(o) | (Body.at(o + 1) << 8)); }
    double F64(size_t o) const {
        uint64_t b = 0;
        // Assembles the eight bytes little-endian, then memcpy reinterprets the bits as a double.
        for (int i = 0; i < 8; ++i) b |= uint64_t(Body.at(o + i)) << (8 * i);
        double d;
        std::memcpy(&d, &b, 8);
        return d;
    }
    // "A1 00 22 00 ..." with the header, as the record stands in the file.
    std::string Hex() const {
        std::string s;
        char buf[4];
        auto put = [&](uint8_t v) {
            std::snprintf(buf, sizeof buf, "%02X ", v);
            s += buf;
        };
        // The header is rebuilt from Id and Body.size(), low byte first as in the stream.
        put(uint8_t(Id)), put(uint8_t(Id >> 8)), put(uint8_t(Body.size())), put(uint8_t(Body.size() >> 8));
        for (uint8_t v : Body) put(v);
        // Four header bytes are always put, so s is never empty here.
        s.pop_back();
        return s;
    }
};

inline std::vector<Rec> ReadRecords(const std::vector<uint8_t>& s) {
    std::vector<Rec> out;
    for (size_t p = 0; p + 4 <= s.size();) {
        const uint16_t len = uint16_t(s[p + 2] | (s[p + 3] << 8));
        // A record whose stated length runs past the end stops the scan, so a cut-off tail is left
        // out.
        if (p + 4 + len > s.size()) break;
        out.push_back({uint16_t(s[p] | (s[p + 1] << 8)),
                       std::vector<uint8_t>(s.begin() + long(p) + 4, s.begin() + long(p) + 4 + len)});
        p += 4 + len;
    }
    return out;
}

// Substream k: 0 the globals, 1.. the sheets.
inline std::vector<Rec> Substream(TXLSWorkbook& wb, int k) {
    std::vector<uint8_t> s;
    // A non-fatal check: on failure the scan still runs over whatever s holds.
    EXPECT_EQ(qm::xls::BuildWorkbookStream(wb, s), 1);
    // Starts at -1 so the first 0x0809 makes it 0, the globals.
    int seen = -1;
    std::vector<Rec> out;
    for (const Rec& r : ReadRecords(s)) {
        if (r.Id == 0x0809) ++seen;
        if (seen == k) {
            out.push_back(r);
            // Ends at the first 0x000A of substream k, so records of later substreams are never
            // taken.
            if (r.Id == 0x000A) break;
        }
    }
    return out;
}

inline std::vector<Rec> OnlyId(const std::vector<Rec>& rs, uint16_t id) {
    std::vector<Rec> out;
    for (const Rec& r : rs)
        if (r.Id == id) out.push_back(r);
    return out;
}

} // namespace qmtest
