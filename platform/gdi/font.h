// Fonts: a LOGFONT is matched to an installed face through fontconfig and drawn through FreeType,
// monochrome, so text pixels are exact and the same on every run. "System" (and an empty face
// name) is the 16-pixel bitmap face of GNU Unifont in its Japanese variant: 8 x 16 half-width and
// 16 x 16 full-width cells, ascent 14, descent 2.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "w16/types.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace w16 {

class Session;

struct Glyph {
    int advance = 0;
    int left = 0;  // ink box relative to the pen position on the baseline (top is above it)
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> ink;  // width * height, 1 where the glyph has ink
    // The same ink as one bit mask a row (bit x for column x) when the glyph is at most 64 wide.
    std::vector<std::uint64_t> rows;
};

// One face at one size and style, with its glyphs cached as they are first drawn.
class RealFont {
  public:
    ~RealFont();
    RealFont(const RealFont&) = delete;
    RealFont& operator=(const RealFont&) = delete;

    const Glyph& glyph(char32_t cp) {
        if (cp < 0x10000) {
            if (const auto& page = pages_[cp >> 8]) {
                if (const auto& g = (*page)[cp & 0xFF]) return *g;
            }
        }
        return load_glyph(cp);
    }

    // The advance of one character, from a table filled as characters are first measured.
    int advance(char32_t cp) {
        if (cp < 0x10000) {
            std::int16_t& a = advances_[cp];
            if (a < 0) a = static_cast<std::int16_t>(glyph(cp).advance);
            return a;
        }
        return glyph(cp).advance;
    }

    // Advances by byte of the session's code page: kLeadByte for a lead byte, kUnknown until the
    // byte is first measured. The font belongs to one session, so to one code page.
    static constexpr std::int16_t kUnknown = -2, kLeadByte = -1;
    std::array<std::int16_t, 256> byte_advances;
    // The advance every printable ASCII byte (0x20 to 0x7E) has, when they all have the same one
    // (a fixed-pitch face such as System); kLeadByte when they differ, kUnknown until measured.
    std::int16_t ascii_advance = kUnknown;
    std::int16_t ascii_overhang_left = 0;   // how far their ink reaches left of the pen
    std::int16_t ascii_overhang_right = 0;  // and right of the advance
    // The glyph of each byte that is not a lead byte, filled as the bytes are first drawn.
    std::array<const Glyph*, 256> byte_glyphs{};

    int height = 16;  // tmHeight: ascent + descent
    int ascent = 14;
    int descent = 2;
    int internal_leading = 0;
    int ave_width = 8;
    int max_width = 16;
    int weight = 400;
    bool italic = false;
    bool system = false;
    BYTE charset = 0;
    BYTE pitch_and_family = 0;
    std::string face_name;

  private:
    friend class FontSystem;
    RealFont() { byte_advances.fill(kUnknown); }
    const Glyph& load_glyph(char32_t cp);
    Glyph render(char32_t cp);
    Glyph render_ink(char32_t cp);

    std::shared_ptr<struct FT_LibraryRec_> lib_;  // outlives the faces made from it
    FT_Face face_ = nullptr;
    FT_Face fallback_ = nullptr;  // the System face at this size, for characters `face_` lacks
    bool synth_bold_ = false;
    // Glyphs by character: pages of 256 for the Basic Multilingual Plane, a map beyond it.
    std::array<std::unique_ptr<std::array<std::unique_ptr<Glyph>, 256>>, 256> pages_;
    std::unordered_map<char32_t, Glyph> cache_;
    std::vector<std::int16_t> advances_ = std::vector<std::int16_t>(0x10000, -1);
};

class FontSystem {
  public:
    explicit FontSystem(Session& session);
    ~FontSystem();
    FontSystem(const FontSystem&) = delete;
    FontSystem& operator=(const FontSystem&) = delete;

    // The face a LOGFONT maps to; never null (without any usable font file, a face of empty
    // cells with the System metrics).
    std::shared_ptr<RealFont> realize(const LOGFONT& lf);

    // The largest cell this system makes: a LOGFONT may ask for 32767 pixels, but one glyph of
    // that size would take more memory than the whole session.
    static constexpr int kMaxPixels = 512;

  private:
    std::shared_ptr<RealFont> make_system(int scale);
    FT_Face open_face(const std::string& file, int index, int pixels);

    Session& session_;
    std::shared_ptr<struct FT_LibraryRec_> lib_;
    std::string system_file_;
    int system_index_ = 0;
    std::map<std::string, std::shared_ptr<RealFont>> realized_;
};

}  // namespace w16
