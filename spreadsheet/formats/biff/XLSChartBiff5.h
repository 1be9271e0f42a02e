// A chart read from a BIFF5 file (Excel 5.0/95) in the record form of BIFF8, so that one reader
// takes the charts of both versions.
#pragma once

#include <memory>

class TXLSCustomChart;

namespace qm::xls {

// The chart's records with those whose layout differs made BIFF8's: texts (8-bit in the file's
// code page) as UTF-16, and the shorter tick and marker records with the fields BIFF8 added.
// nullptr for a chart that is already BIFF8.
std::unique_ptr<TXLSCustomChart> Biff8FormOfBiff5Chart(const TXLSCustomChart& chart);

} // namespace qm::xls
