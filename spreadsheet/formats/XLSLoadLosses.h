// Load-loss lines both readers give in the same words, so a file says the same whichever format
// it came in.
#pragma once

#include <string>
#include <vector>

namespace qm::xls {

// Cells of a sheet a reader could not take whole: how many, and where the first one is.
struct XLSLostCells {
    int Count = 0;
    std::string First;
};

// The lines for a sheet's formulas that were not read: those kept as the file's results, and
// those left empty because the file carries no result.
inline void AddLostFormulaLines(std::vector<std::string>& losses, const std::string& sheet,
                                const XLSLostCells& keptResult, const XLSLostCells& noResult) {
    if (keptResult.Count > 0)
        losses.push_back(sheet + "中 " + std::to_string(keptResult.Count) +
                         " 个公式未读入，只保留了计算结果（第一个在 " + keptResult.First + "）");
    if (noResult.Count > 0)
        losses.push_back(sheet + "中 " + std::to_string(noResult.Count) +
                         " 个公式未读入，文件中也没有计算结果，单元格为空（第一个在 " + noResult.First + "）");
}

// The line for defined names whose formula was not read: such names are not kept.
inline void AddLostNameLine(std::vector<std::string>& losses, const XLSLostCells& names) {
    if (names.Count > 0)
        losses.push_back("文件中 " + std::to_string(names.Count) + " 个名称的公式未读入，名称未保留（第一个是 " +
                         names.First + "）");
}

} // namespace qm::xls
