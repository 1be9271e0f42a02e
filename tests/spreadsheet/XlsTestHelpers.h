#pragma once
// Small helpers of the spreadsheet suites: record bytes as text, and a second cell style.
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSStyles.h"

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

} // namespace qmtest
