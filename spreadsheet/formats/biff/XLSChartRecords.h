// A chart's records as the model keeps them (in the order read): adding one read from a file, and
// each as it goes out, a series reference's formula encoded again for the sheets as they are now.
#pragma once

#include <cstdint>
#include <memory>

#include "spreadsheet/model/XLSShapes.h"

class TXLSBlob;
class TXLSBlobList;

namespace qm::xls {

class TXLSCalculator;

// An .xls chart holds at most 255 series, trend lines and error bars among them (each a SERIES
// record): a chart read past that is left out, and the rest of it is not kept.
inline constexpr int kMaxChartSeriesRecords = 255;
// What a reader of chart records gives for a chart left out that way (the caller names the loss).
inline constexpr int kChartLeftOut = 2;

// Keeps a record read from a file (a series reference of a BIFF8 chart has its formula compiled);
// the item's index.
int AddChartRecord(TXLSCustomChart& chart, uint16_t id, uint32_t length, const uint8_t* data);
// The record as it goes out: a series reference with its formula encoded again (as read when it
// has none or it cannot be encoded).
std::unique_ptr<TXLSBlob> ChartItemRecord(const TXLSCustomChart::Item& item, TXLSCalculator* calc = nullptr,
                                          uint16_t sheet = 0);
// The record at index as it goes out; nullptr outside the items.
std::unique_ptr<TXLSBlob> ChartRecord(const TXLSCustomChart& chart, int index);
// Every record, in order. 1.
int WriteChartRecords(const TXLSCustomChart& chart, TXLSBlobList& out);

} // namespace qm::xls
