// Load-loss lines both readers give in the same words, so a file says the same whichever format
// it came in.
#pragma once

#include "spreadsheet/model/XLSReadBudget.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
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

// What a reader's dispatchers passed over, each named once: looked up by hash, one step a name
// on the read's account, so a part of ever new names costs the same for each. Past kNamed names
// nothing more is kept, only counted (each time something not named is passed over).
class XLSPassedOverList {
public:
    static constexpr size_t kNamed = 256;

    void Add(std::string what) {
        XLSReadAccount::Step(1, XLSWorkKind::Lookup);
        if (FSeen.contains(what)) return;
        if (FNamed.size() >= kNamed) {
            ++FMore;
            return;
        }
        FSeen.insert(what);
        FNamed.push_back(std::move(what));
    }
    bool Contains(const std::string& what) const { return FSeen.contains(what); }
    // Something passed over, not named, counted.
    void AddUnnamed() { ++FMore; }
    const std::vector<std::string>& Named() const { return FNamed; }
    uint64_t More() const { return FMore; }
    bool empty() const { return FNamed.empty() && FMore == 0; }
    size_t size() const { return FNamed.size(); }
    std::vector<std::string>::const_iterator begin() const { return FNamed.begin(); }
    std::vector<std::string>::const_iterator end() const { return FNamed.end(); }
    void clear() {
        FNamed.clear();
        FSeen.clear();
        FMore = 0;
    }
    // The line for what was passed over past the names (none when nothing was), after where
    // ("工作表“S”中").
    std::string MoreLine(const std::string& where) const {
        return FMore == 0 ? std::string()
                          : where + "另有 " + std::to_string(FMore) + " 处内容未读入（名目过多，未一一列出）";
    }

private:
    std::vector<std::string> FNamed;
    std::unordered_set<std::string> FSeen;
    uint64_t FMore = 0;
};

} // namespace qm::xls
