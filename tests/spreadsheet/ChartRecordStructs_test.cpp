// The .xls chart records read into their structs from bodies made by hand: each option bit set
// alone gives its own field and no other (the bits and places as the file format has them, not
// as the code names them), and a body one byte short of the fields gives nothing.
#include "spreadsheet/formats/biff/XLSChartRecordStructs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace chart_record_structs_test {

using namespace qm::xls::chartrec;

// A record's option fields in a fixed order; nothing when the body is too short.
using FlagsOf = std::function<std::optional<std::vector<bool>>(const Body&)>;

template <typename R, typename... Fields>
FlagsOf Flags(Fields... fields) {
    return [=](const Body& b) -> std::optional<std::vector<bool>> {
        const std::optional<R> r = R::Of(b);
        if (!r) return std::nullopt;
        return std::vector<bool>{((*r).*fields)...};
    };
}

struct FlagRecord {
    const char* Name;
    uint32_t Size;              // the shortest body holding the fields
    uint32_t At;                // where the option word starts
    std::vector<uint16_t> Bits; // the bit of each field, in the order FlagsOf gives them
    FlagsOf Read;
};

TEST(ChartRecordStructs, EachOptionBitGivesItsOwnField) {
    const FlagRecord records[] = {
        {"TEXT", 26, 24, {0x0001, 0x0040}, Flags<TextRecord>(&TextRecord::AutoColor, &TextRecord::Deleted)},
        {"TICK", 30, 24, {0x0001, 0x0020}, Flags<TickRecord>(&TickRecord::AutoColor, &TickRecord::AutoRotation)},
        {"VALUERANGE",
         42,
         40,
         {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080},
         Flags<ValueRangeRecord>(&ValueRangeRecord::AutoMin, &ValueRangeRecord::AutoMax, &ValueRangeRecord::AutoMajor,
                                 &ValueRangeRecord::AutoMinor, &ValueRangeRecord::AutoCross, &ValueRangeRecord::Log,
                                 &ValueRangeRecord::Reversed, &ValueRangeRecord::MaxCross)},
        {"CHART3D",
         14,
         12,
         {0x0001, 0x0002, 0x0004},
         Flags<Chart3DRecord>(&Chart3DRecord::Perspective, &Chart3DRecord::Cluster, &Chart3DRecord::AutoScale)},
        {"AI", 6, 2, {0x0001}, Flags<AiRecord>(&AiRecord::CustomFormat)},
        {"BOPPOP", 22, 20, {0x0001}, Flags<BopPopRecord>(&BopPopRecord::Shadow)},
        // fEquation and fRSquare: a byte each.
        {"SERAUXTREND", 28, 10, {0x0001, 0x0100}, Flags<TrendRecord>(&TrendRecord::Equation, &TrendRecord::RSquared)},
        {"SERAUXERRBAR", 14, 2, {0x0001}, Flags<ErrorBarRecord>(&ErrorBarRecord::EndCaps)},
        {"CRTLAYOUT12A", 66, 16, {0x0001}, Flags<PlotLayoutRecord>(&PlotLayoutRecord::Inner)},
        {"CHARTFORMAT", 20, 16, {0x0001}, Flags<ChartFormatRecord>(&ChartFormatRecord::Varied)},
    };
    for (const FlagRecord& r : records) {
        SCOPED_TRACE(r.Name);
        std::vector<uint8_t> d(r.Size, 0);
        EXPECT_FALSE(r.Read(Body{d.data(), r.Size - 1})) << "one byte short";
        ASSERT_TRUE(r.Read(Body{d.data(), r.Size}));
        EXPECT_EQ(*r.Read(Body{d.data(), r.Size}), std::vector<bool>(r.Bits.size(), false));
        for (size_t i = 0; i < r.Bits.size(); ++i) {
            d[r.At] = static_cast<uint8_t>(r.Bits[i]);
            d[r.At + 1] = static_cast<uint8_t>(r.Bits[i] >> 8);
            std::vector<bool> alone(r.Bits.size(), false);
            alone[i] = true;
            EXPECT_EQ(*r.Read(Body{d.data(), r.Size}), alone) << "bit " << r.Bits[i];
        }
    }
}

// TICK's coded fields: the tick marks, the labels' place and the orientation bits.
TEST(ChartRecordStructs, TickCodes) {
    std::vector<uint8_t> d(30, 0);
    const auto tick = [&] { return *TickRecord::Of(Body{d.data(), 30}); };
    const std::pair<uint8_t, qm::xls::ChartAxisFormat::Tick> marks[] = {{0, qm::xls::ChartAxisFormat::TickNone},
                                                                        {1, qm::xls::ChartAxisFormat::TickInside},
                                                                        {2, qm::xls::ChartAxisFormat::TickOutside},
                                                                        {3, qm::xls::ChartAxisFormat::TickCross}};
    for (auto [code, mark] : marks) {
        d[0] = code, d[1] = code;
        EXPECT_EQ(tick().Major, mark) << int(code);
        EXPECT_EQ(tick().Minor, mark) << int(code);
    }
    const std::pair<uint8_t, qm::xls::ChartAxisFormat::LabelPosition> places[] = {
        {0, qm::xls::ChartAxisFormat::LabelNone},
        {1, qm::xls::ChartAxisFormat::LabelLow},
        {2, qm::xls::ChartAxisFormat::LabelHigh},
        {3, qm::xls::ChartAxisFormat::LabelNextTo}};
    for (auto [code, place] : places) {
        d[2] = code;
        EXPECT_EQ(tick().Labels, place) << int(code);
    }
    // Bits 2-4: the words' orientation, beside the colour and rotation bits.
    for (uint8_t o = 0; o < 8; ++o) {
        d[24] = static_cast<uint8_t>(0x01 | 0x02 | (o << 2) | 0x20);
        EXPECT_EQ(tick().Orientation, o);
        EXPECT_TRUE(tick().AutoColor && tick().AutoRotation);
    }
}

// GELFRAME: the fill type among other properties, its id with the flag bits above it, only
// properties within both the count and the body.
TEST(ChartRecordStructs, GelFrameFillType) {
    const auto gel = [](uint16_t count, std::vector<std::pair<uint16_t, uint32_t>> props) {
        std::vector<uint8_t> d = {
            static_cast<uint8_t>(count << 4 | 3), static_cast<uint8_t>(count >> 4), 0x0B, 0xF0, 0, 0, 0, 0};
        for (auto [id, v] : props)
            for (uint8_t byte :
                 {uint8_t(id), uint8_t(id >> 8), uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)})
                d.push_back(byte);
        return GelFrameRecord::Of(Body{d.data(), static_cast<uint32_t>(d.size())});
    };
    EXPECT_EQ(gel(2, {{0x0181, 0x00FF0000}, {0x0180, 7}})->FillType, 7u);
    EXPECT_EQ(gel(1, {{0x4180, 0x00010002}})->FillType, 0x00010002u); // a blip id's flag: still the fill type
    EXPECT_EQ(gel(3, {{0x0181, 5}, {0x0180, 4}})->FillType, 4u) << "counted past the body: those it holds";
    EXPECT_FALSE(gel(1, {{0x0181, 5}, {0x0180, 4}})->FillType) << "past the count";
    std::vector<uint8_t> cut(7, 0);
    EXPECT_FALSE(GelFrameRecord::Of(Body{cut.data(), 7}));
}

} // namespace chart_record_structs_test
