// Text layout shared by the text calls: the font a DC draws with and the characters of a string.
#pragma once

#include <vector>

#include "gdi/dc.h"
#include "gdi/font.h"

namespace w16 {

// The face of the DC's selected font, found on first use.
RealFont& realize_font(GdiState& g, DcObject& dc);
inline RealFont& real_font(GdiState& g, DcObject& dc) {
    FontObject* f = font_of(g, dc);
    if (f && f->real) [[likely]]
        return *f->real;
    return realize_font(g, dc);
}

struct TextChar {
    const Glyph* glyph;
    int advance;
};

// The width of `count` bytes of text.
int text_width(GdiState& g, RealFont& font, const char* text, size_t count);

// The characters of `count` bytes in the session's code page, with their advances (taken from
// `dx`, one entry per byte, when given). Returns the total width.
int layout_text(GdiState& g, RealFont& font, const char* text, size_t count, const INT* dx,
                std::vector<TextChar>& out);

}  // namespace w16
