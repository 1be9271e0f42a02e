// Sheet protection options as <sheetProtection> attributes: each names what a protected sheet
// forbids ("1") or allows ("0"); the matching option bit is set when the action is allowed.
#pragma once

#include <cstdint>

namespace qm::xls {

struct XLSXProtectionOption {
    const char* Attribute;
    uint16_t Bit;
    bool Forbidden; // the attribute's default
};

// Objects and scenarios follow the sheet's own protection flags, not these bits.
inline constexpr XLSXProtectionOption kXlsxProtectionOptions[] = {
    {"formatCells", 1u << 2, true},
    {"formatColumns", 1u << 3, true},
    {"formatRows", 1u << 4, true},
    {"insertColumns", 1u << 5, true},
    {"insertRows", 1u << 6, true},
    {"insertHyperlinks", 1u << 7, true},
    {"deleteColumns", 1u << 8, true},
    {"deleteRows", 1u << 9, true},
    {"selectLockedCells", 1u << 10, false},
    {"sort", 1u << 11, true},
    {"autoFilter", 1u << 12, true},
    {"pivotTables", 1u << 13, true},
    {"selectUnlockedCells", 1u << 14, false},
};

} // namespace qm::xls
