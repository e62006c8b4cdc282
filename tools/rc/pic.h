// Pictures kept as text: one character per pixel, with the legend of the characters in the same
// file, made into .ico and .cur files.
//
//   # a comment
//   icon                  (or: cursor HOTX HOTY, for a monochrome cursor)
//   colors
//   . transparent         (the screen shows through)
//   ~ inverted            (the screen is inverted)
//   K black               (one of the 16 Windows colours: black maroon green olive navy purple
//   W white                teal silver gray red lime yellow blue fuchsia aqua white)
//   image 32 32           (then 32 rows of 32 characters; further images may follow)
#pragma once

#include <string>

#include "icofile.h"

namespace rc {

// Reads a picture source; on failure returns false with "name:line: reason".
bool read_picture(const std::string& text, const std::string& name, IcoFile& out,
                  std::string& error);

// An icon image of 4 or 1 bits per pixel as 8-bit RGBA, top row first: its colour where the AND
// mask is clear, transparent where it is set (an inverting pixel has no colour of its own and
// shows nothing).
std::vector<std::uint8_t> image_rgba(const IcoImage& image);

}  // namespace rc
