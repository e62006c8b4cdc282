// Windows bitmap files (.BMP): the Windows 3.x BITMAPINFOHEADER and the older BITMAPCOREHEADER,
// 1, 4, 8, 16, 24 and 32 bits a pixel, uncompressed or RLE8/RLE4.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "gdi/surface.h"

namespace w16 {

// The picture of a BMP file's bytes; nothing when the data is not a whole, sane bitmap.
std::optional<Surface> decode_bmp(std::span<const std::uint8_t> data);
std::optional<Surface> read_bmp(const std::filesystem::path& file);

// The largest picture read: bigger files are taken as broken rather than filling the memory.
constexpr int kMaxBmpSide = 16384;
constexpr long long kMaxBmpPixels = 64LL * 1024 * 1024;

}  // namespace w16
