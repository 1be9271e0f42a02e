#pragma once
// Small helpers of the spreadsheet suites: record bytes as text, a second cell style, and what a text
// export writes.
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSStyles.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace qmtest {

// "0A 1B ..." so a failing comparison shows which byte differs.
inline std::string Hex(const TXLSBlob& b) {
    std::string s;
    char buf[4];
    for (uint8_t v : b.Data()) {
        std::snprintf(buf, sizeof buf, "%02X ", v);
        s += buf;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

// "(none)" for a record that was not built.
inline std::string Hex(const std::unique_ptr<TXLSBlob>& b) { return b ? Hex(*b) : "(none)"; }

// The index of a bold variant of cell XF 15, held by nothing until a row, column or cell takes it.
inline int UnheldBoldXF(TXLSStyleXFs& xfs) {
    TXLSStyleXF x = xfs.GetXF(15);
    x.FontIndex = xfs.Fonts().SetBold(0, true);
    x.Apply = TXLSStyleXF::apFont;
    const int bold = xfs.ReplaceXF(-1, x);
    xfs.ReleaseRef(bold);
    return bold;
}

// A stream an export writes into, its bytes kept as a string.
class TextStream : public ISequentialStream {
public:
    bool Write(const void* d, uint32_t n, uint32_t& w) override {
        Bytes.append(static_cast<const char*>(d), n);
        w = n;
        return true;
    }
    std::string Bytes;
};

// How often what stands in s, not overlapping.
inline size_t CountOf(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size())) ++n;
    return n;
}

} // namespace qmtest
