// The names the styles and comments parts give the kinds of underline.
#pragma once

#include "spreadsheet/model/XLSFonts.h"

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

namespace qm::xls::xlsx {

// In the order of XLSUnderline.
inline constexpr const char* kUnderlineNames[] = {"none", "single", "double", "singleAccounting", "doubleAccounting"};
static_assert(std::size(kUnderlineNames) == static_cast<size_t>(XLSUnderline::DoubleAccounting) + 1);

inline const char* UnderlineName(XLSUnderline u) { return kUnderlineNames[static_cast<size_t>(u)]; }

// The underline a val names; none for a name the schema does not list.
inline std::optional<XLSUnderline> UnderlineNamed(std::string_view v) {
    for (size_t k = 0; k < std::size(kUnderlineNames); ++k)
        if (v == kUnderlineNames[k]) return static_cast<XLSUnderline>(k);
    return std::nullopt;
}

} // namespace qm::xls::xlsx
