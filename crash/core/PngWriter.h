#pragma once
// Screenshot encoding: an octree quantizer down to 256 colours and an 8-bit indexed PNG writer.
// No Qt here; the capture itself lives in crash/ui.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::crash {

struct PaletteEntry {
    uint8_t Red = 0, Green = 0, Blue = 0;
};

struct IndexedImage {
    int Width = 0, Height = 0;
    std::array<PaletteEntry, 256> Palette{}; // unused entries stay zero
    int ColorCount = 0;
    std::vector<uint8_t> Indices; // Width x Height, top row first
};

// Pixels are 32-bit words 0xAARRGGBB (alpha ignored), rows strideWords apart, top row first.
// A zero width or height is treated as 1 (a black pixel when there are no pixels).
IndexedImage ConvertTo8Bit(const uint32_t* pixels, int width, int height, size_t strideWords);

constexpr size_t kPngIdatChunkSize = 262143;

// The PNG file bytes: signature, IHDR (colour type 3), PLTE of 256 entries, IDAT chunks of at
// most kPngIdatChunkSize bytes (zlib level 9, filter 0 on every row), IEND.
std::string WriteScreenshotPNG(const IndexedImage& image);

// Writes the PNG of the pixels to fileName (temp file and rename). Nothing for an empty name;
// false on any failure, which the report flow ignores.
bool SaveScreenshotToFile(const std::string& fileName, const uint32_t* pixels, int width, int height,
                          size_t strideWords);

} // namespace qm::crash
