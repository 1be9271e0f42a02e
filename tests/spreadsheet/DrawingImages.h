// Small picture files of every kind the picture store holds, and a sheet carrying one of each
// with drawn shapes beside them.
#pragma once

#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/spreadsheet/XlsxFeaturesFixture.h"

#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace qmtest {

inline void Le(std::vector<uint8_t>& v, uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// 2 x 2, 24 bits, bottom-up: red, green / blue, white.
inline std::vector<uint8_t> TinyDib() {
    std::vector<uint8_t> v;
    for (uint32_t x : {40u, 2u, 2u}) Le(v, x, 4);
    Le(v, 1, 2);
    Le(v, 24, 2);
    for (int i = 0; i < 6; ++i) Le(v, 0, 4);
    for (uint8_t b : {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0})
        v.push_back(b);
    return v;
}

// A rectangle, 100 x 50 device units in a 26.45 x 13.22 mm frame.
inline std::vector<uint8_t> TinyEmf() {
    std::vector<uint8_t> v;
    const uint32_t total = 88 + 24 + 20;
    for (uint32_t x : {1u, 88u, 0u, 0u, 99u, 49u, 0u, 0u, 2645u, 1322u, 0x464D4520u, 0x10000u, total, 3u}) Le(v, x, 4);
    Le(v, 1, 2); // handles
    Le(v, 0, 2);
    for (uint32_t x : {0u, 0u, 0u, 1024u, 768u, 320u, 240u}) Le(v, x, 4);
    for (uint32_t x : {43u, 24u, 10u, 10u, 90u, 40u}) Le(v, x, 4); // EMR_RECTANGLE
    for (uint32_t x : {14u, 20u, 0u, 16u, 20u}) Le(v, x, 4);       // EMR_EOF
    return v;
}

// A rectangle; no placeable header, as the store keeps it.
inline std::vector<uint8_t> TinyWmf() {
    std::vector<uint8_t> v;
    for (uint32_t x : {1u, 9u, 0x300u}) Le(v, x, 2);
    Le(v, 9 + 7 + 3, 4);
    Le(v, 0, 2);
    Le(v, 7, 4);
    Le(v, 0, 2);
    Le(v, 7, 4); // META_RECTANGLE: bottom, right, top, left
    for (uint32_t x : {0x041Bu, 40u, 90u, 10u, 10u}) Le(v, x, 2);
    Le(v, 3, 4);
    Le(v, 0, 2);
    return v;
}

// One grey pixel.
inline std::vector<uint8_t> TinyTiff() {
    std::vector<uint8_t> v = {'I', 'I', 42, 0};
    Le(v, 8, 4);
    const uint16_t tags[][2] = {{256, 1},   {257, 1}, {258, 8}, {259, 1}, {262, 1},
                                {273, 122}, {277, 1}, {278, 1}, {279, 1}};
    Le(v, 9, 2);
    for (const auto& t : tags) {
        Le(v, t[0], 2);
        Le(v, 3, 2); // SHORT
        Le(v, 1, 4);
        Le(v, t[1], 4);
    }
    Le(v, 0, 4);
    v.push_back(0x80);
    return v;
}

// 16 x 16 grey baseline JPEG: one-code Huffman tables, four blocks of DC 0 and end-of-block.
inline std::vector<uint8_t> TinyJpeg() {
    std::vector<uint8_t> v = {0xFF, 0xD8};
    auto seg = [&](uint8_t marker, std::vector<uint8_t> body) {
        v.insert(v.end(),
                 {0xFF, marker, static_cast<uint8_t>((body.size() + 2) >> 8), static_cast<uint8_t>(body.size() + 2)});
        v.insert(v.end(), body.begin(), body.end());
    };
    seg(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    std::vector<uint8_t> quant(65, 1);
    quant[0] = 0;
    seg(0xDB, quant);
    seg(0xC0, {8, 0, 16, 0, 16, 1, 1, 0x11, 0});
    for (uint8_t table : {0x00, 0x10}) {
        std::vector<uint8_t> h(18, 0);
        h[0] = table;
        h[1] = 1;
        seg(0xC4, h);
    }
    seg(0xDA, {1, 1, 0, 0, 0x3F, 0});
    v.insert(v.end(), {0x00, 0xFF, 0xD9});
    return v;
}

inline XLSShapeAnchor At(int row, int column, int rows = 2, int columns = 1) {
    XLSShapeAnchor a;
    a.Placement = XLSPlacement::MoveOnly;
    a.Row1 = row;
    a.Col1 = column;
    a.Row2 = row + rows;
    a.Col2 = column + columns;
    a.Dx2Emu = 304800; // half a default column (64 pixels)
    a.Dy2Emu = 80962;  // half a default row (12.75 points)
    return a;
}

// Pictures in rows 0, 3, 6, ... of column B: PNG, JPEG, bitmap, EMF, WMF, TIFF; a text box,
// an ellipse and a line in column E.
inline std::shared_ptr<TXLSWorkbook> PicturesAndShapesBook() {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetName("图片");
    sh->SetCellValue(0, 0, std::string("收款人"));
    TMsoDrawing& d = sh->Drawing();
    TMSOPictureList& store = wb->DrawingGroup().Pictures();
    int row = 0;
    auto place = [&](TMSOPicture* p) {
        d.Pictures().AddPicture(d.AddPictureShape(*p, At(row, 1)));
        row += 3;
    };
    place(store.AddData(XLSPictureKind::PNG, TinyPng()));
    place(store.AddData(XLSPictureKind::JPEG, TinyJpeg()));
    place(store.AddData(XLSPictureKind::DIB, TinyDib()));
    place(store.AddData(XLSPictureKind::EMF, TinyEmf(), {0, 0, 99, 49, 2645 * 360, 1322 * 360}));
    place(store.AddData(XLSPictureKind::WMF, TinyWmf(), {10, 10, 90, 40, 80 * 9525, 30 * 9525}));
    place(store.AddData(XLSPictureKind::TIFF, TinyTiff()));
    const auto drawn = [](XLSShapeKind kind, const char* preset, std::u16string text) {
        XLSShapeValue v;
        v.Preset = preset;
        v.Text = std::move(text);
        return std::pair{XLSPayload::Drawn{.TextBox = kind == XLSShapeKind::TextBox}, v};
    };
    const auto add = [&](std::pair<XLSPayload::Drawn, XLSShapeValue> s, const XLSShapeAnchor& a) {
        d.AddDrawnShape(s.first, std::move(s.second), a);
    };
    add(drawn(XLSShapeKind::TextBox, "rect", u"请核对金额\n第二行 <&>"), At(1, 4, 3, 2));
    add(drawn(XLSShapeKind::Outline, "ellipse", u"圆"), At(6, 4));
    add(drawn(XLSShapeKind::Outline, "line", u""), At(10, 4));
    return wb;
}

} // namespace qmtest
