// The records of a workbook's globals and worksheets that the .xls reader's dispatch passes
// over: what each holds, named on load as the .xlsx reader names its twins, or nothing (the
// table gives the reason). A record of no row is named by its number.
#pragma once

#include <cstdint>
#include <span>

namespace qm::xls {

struct XLSPassedOverRecord {
    uint16_t Id;
    const char* Name; // as the format's documentation spells it
    const char* What; // the load line's words; nullptr: says nothing
};

// The record's row; nullptr for an id the table does not know.
const XLSPassedOverRecord* PassedOverRecord(uint16_t id);
std::span<const XLSPassedOverRecord> PassedOverRecords();

} // namespace qm::xls
