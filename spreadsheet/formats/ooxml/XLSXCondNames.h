// The names the worksheet part gives the kinds and settings of conditional-format rules.
#pragma once

namespace qm::xls::xlsx {

// Rule kinds by their TCondType number.
inline constexpr const char* kCondRuleTypes[] = {"",
                                                 "cellIs",
                                                 "expression",
                                                 "containsText",
                                                 "notContainsText",
                                                 "beginsWith",
                                                 "endsWith",
                                                 "timePeriod",
                                                 "aboveAverage",
                                                 "duplicateValues",
                                                 "uniqueValues",
                                                 "top10",
                                                 "containsBlanks",
                                                 "notContainsBlanks",
                                                 "containsErrors",
                                                 "notContainsErrors",
                                                 "colorScale",
                                                 "dataBar",
                                                 "iconSet"};
inline constexpr const char* kCondTimePeriods[] = {"today",     "yesterday", "tomorrow", "last7Days", "thisMonth",
                                                   "lastMonth", "nextMonth", "thisWeek", "lastWeek",  "nextWeek"};
// By TCondThreshold::Kind.
inline constexpr const char* kCondThresholdTypes[] = {"num",     "percent",    "max",     "min",
                                                      "formula", "percentile", "autoMin", "autoMax"};

} // namespace qm::xls::xlsx
