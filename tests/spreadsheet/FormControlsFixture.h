// Form controls as an .xls file gives them to the model: kept shapes with their OBJ records.
#pragma once

#include "spreadsheet/formats/biff/XLSKeptShapes.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"
#include "spreadsheet/formats/biff/XLSShapeTypes.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qmtest::controls {

// An OBJ body: the common data (kind, id, flags), then the given sub-records and the end.
inline std::vector<uint8_t> Obj(uint16_t type, uint16_t id, const std::vector<std::vector<uint8_t>>& subs,
                                uint16_t flags = 0x11) {
    std::vector<uint8_t> b = {0x15,           0x00,
                              0x12,           0x00,
                              uint8_t(type),  uint8_t(type >> 8),
                              uint8_t(id),    uint8_t(id >> 8),
                              uint8_t(flags), uint8_t(flags >> 8)};
    b.resize(b.size() + 12);
    for (const auto& s : subs) b.insert(b.end(), s.begin(), s.end());
    b.insert(b.end(), {0, 0, 0, 0});
    return b;
}

inline std::vector<uint8_t> Sub(uint16_t ft, std::vector<uint16_t> words) {
    std::vector<uint8_t> b = {uint8_t(ft), uint8_t(ft >> 8), uint8_t(words.size() * 2),
                              uint8_t((words.size() * 2) >> 8)};
    for (uint16_t w : words) b.push_back(uint8_t(w)), b.push_back(uint8_t(w >> 8));
    return b;
}

inline std::vector<uint8_t> SubBytes(uint16_t ft, std::vector<uint8_t> data) {
    const uint8_t head[] = {uint8_t(ft), uint8_t(ft >> 8), uint8_t(data.size()), uint8_t(data.size() >> 8)};
    data.insert(data.begin(), std::begin(head), std::end(head));
    return data;
}

inline TMsoShapeContainer& AddControl(IXLSWorksheet& s, uint16_t type, std::vector<uint8_t> obj,
                                      std::u16string text = {}) {
    auto k = std::make_unique<TMsoShapeContainer>(&s.Drawing());
    qm::xls::KeptOf(*k).FromFile = true;
    qm::xls::KeptOf(*k).ObjType = type;
    const int32_t row = 2 + s.Drawing().Shapes().Count() * 2;
    k->Anchor() = {XLSPlacement::MoveOnly, 1, row, 3, row + 1};
    k->Shape.Text = std::move(text);
    qm::xls::XLSKeptShape::Segment seg;
    seg.Drawing = {0x0F, 0x00, 0x04, 0xF0, 0x00, 0x00, 0x00, 0x00};
    seg.Records.push_back({0x005D, std::move(obj)});
    qm::xls::KeptOf(*k).Segments.push_back(std::move(seg));
    // As the .xls reader leaves it: its macro resolved (no names here), its value read.
    qm::xls::ReadXlsShapeValue(*k, 201, type, 0, nullptr);
    qm::xls::ResolveShapeMacro(*k, s.GetWorkbook(), {});
    qm::xls::ReadKeptValues(*k, s.GetWorkbook());
    return *s.Drawing().Shapes().Add(std::move(k));
}

} // namespace qmtest::controls
