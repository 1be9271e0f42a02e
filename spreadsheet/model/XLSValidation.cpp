#include "spreadsheet/model/XLSValidation.h"

#include "spreadsheet/model/XLSBodyReader.h"
#include "spreadsheet/model/XLSFormulaSeam.h"
#include "spreadsheet/model/XLSLimits.h"

#include <algorithm>

using namespace qm::xls;

// ---- areas ----------------------------------------------------------------------------------

void CutAreas(std::vector<XLSArea>& areas, const XLSArea& cut, bool move, int32_t rowOffset, int32_t columnOffset) {
    // Open bounds take every row or column.
    const int32_t a1 = cut.Row1 < 0 ? 0 : cut.Row1, a2 = cut.Row2 < 0 ? MaxRow : cut.Row2;
    const int32_t b1 = cut.Column1 < 0 ? 0 : cut.Column1, b2 = cut.Column2 < 0 ? MaxColumn : cut.Column2;
    const XLSArea eff{a1, b1, a2, b2};
    std::vector<XLSArea> out;
    for (XLSArea r : areas) {
        if (!r.Intersects(eff)) {
            out.push_back(r);
            continue;
        }
        if (r.Row1 < a1) {
            out.push_back({r.Row1, r.Column1, a1 - 1, r.Column2});
            r.Row1 = a1;
        }
        if (r.Column2 > b2) {
            out.push_back({r.Row1, b2 + 1, r.Row2, r.Column2});
            r.Column2 = b2;
        }
        if (r.Row2 > a2) {
            out.push_back({a2 + 1, r.Column1, r.Row2, r.Column2});
            r.Row2 = a2;
        }
        if (r.Column1 < b1) {
            out.push_back({r.Row1, r.Column1, r.Row2, b1 - 1});
            r.Column1 = b1;
        }
        if (!move) continue;
        int64_t r1 = int64_t(r.Row1) + rowOffset, r2 = int64_t(r.Row2) + rowOffset;
        int64_t c1 = int64_t(r.Column1) + columnOffset, c2 = int64_t(r.Column2) + columnOffset;
        if (r2 < 0 || c2 < 0 || r1 > MaxRow || c1 > MaxColumn) continue;
        out.push_back({static_cast<int32_t>(std::max<int64_t>(r1, 0)), static_cast<int32_t>(std::max<int64_t>(c1, 0)),
                       static_cast<int32_t>(std::min<int64_t>(r2, MaxRow)),
                       static_cast<int32_t>(std::min<int64_t>(c2, MaxColumn))});
    }
    areas = std::move(out);
}

bool AreasBox(const std::vector<XLSArea>& areas, XLSArea& box) {
    if (areas.empty()) return false;
    box = areas.front();
    for (const XLSArea& a : areas) {
        box.Row1 = std::min(box.Row1, a.Row1);
        box.Column1 = std::min(box.Column1, a.Column1);
        box.Row2 = std::max(box.Row2, a.Row2);
        box.Column2 = std::max(box.Column2, a.Column2);
    }
    return true;
}

TDataValidator::~TDataValidator() = default;
