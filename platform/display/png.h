// PNG pictures of the screen.
#pragma once

#include <string>

#include "display/backend.h"

namespace w16 {

// The pixels as an 8-bit RGB PNG file's bytes; empty on failure.
std::string encode_png(const display::PixelView& pixels);

// Reads a PNG file's bytes into 0x00RRGGBB pixels (tests compare pictures with it).
bool decode_png(const std::string& bytes, int* width, int* height, std::vector<std::uint32_t>* out);

}  // namespace w16
