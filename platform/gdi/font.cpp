/*
 * Maps a requested LOGFONT to a font file through fontconfig and renders its characters to one-bit
 * glyphs through FreeType. The constructor of FontSystem first settles which file serves as the
 * System face, because later requests fall back to it. realize() then normalises a request, looks
 * it up in realized_, and on a miss matches a file, opens it at the right size, fills in the
 * metrics and stores the result. Glyphs are rendered later, on first use: load_glyph() calls
 * render(), which draws the ink, adds synthetic bold and last packs the rows.
 */
#include "gdi/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/session.h"
#include "kernel/text.h"
#include "w16/constants.h"

namespace w16 {

namespace {

constexpr int kSystemPixels = 16;
// Not a hard limit: from this count on, realize() drops entries nobody holds before it adds one,
// so the map still grows past it while fonts are in use.
constexpr size_t kKeptFaces = 64;

// Where Debian's fonts-unifont keeps the Japanese face. Found there, the System font needs no
// font configuration, which takes milliseconds to read and some hundred kilobytes to keep; it is
// read only when a program asks for another face. A configuration named in the environment
// decides for itself.
constexpr const char* kUnifontJpFile = "/usr/share/fonts/opentype/unifont/unifont_jp.otf";

bool own_font_configuration() {
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH"}) {
        // A variable set to the empty string counts as not set.
        if (const char* v = std::getenv(name); v && *v) return true;
    }
    return false;
}

std::string face_of(const LOGFONT& lf) {
    size_t n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;  // the name may fill all 32 bytes
    return std::string(lf.lfFaceName, n);
}

// fontconfig keeps one configuration for the process; it is loaded once, and let go when the
// process ends (fontconfig holds memory until it is told to finish).
bool fc_ready() {
    static std::once_flag once;
    static bool ok = false;
    // A failed start is remembered as well: later calls return false without trying again.
    std::call_once(once, [] {
        ok = FcInit();
        if (ok) std::atexit([] { FcFini(); });
    });
    return ok;
}

// The defaults describe an upright, regular face. An empty `file` means nothing was found, and
// open_face() turns that into a null face.
struct Match {
    std::string file;
    int index = 0;
    std::string family;
    int weight = 400;
    bool italic = false;
    bool mono = false;
    bool japanese = false;
};

// Fills `out` from the nearest installed font. On false `out` is untouched, so the caller's
// defaults still stand. The substitutions change `pat`, which stays the caller's to destroy.
bool match(FcPattern* pat, Match& out) {
    if (!fc_ready()) return false;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* m = FcFontMatch(nullptr, pat, &res);
    if (!m) return false;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL;
    bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        // The strings and the language set belong to `m`, so what is needed must be copied out
        // before `m` is destroyed below.
        out.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(m, FC_INDEX, 0, &out.index);
        if (FcPatternGetString(m, FC_FAMILY, 0, &family) == FcResultMatch) {
            out.family = reinterpret_cast<const char*>(family);
        }
        FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(m, FC_SLANT, 0, &slant);
        FcPatternGetInteger(m, FC_SPACING, 0, &spacing);
        // fontconfig has its own weight scale, where bold is 200; this gives the 100 to 1000 scale
        // of lfWeight, where bold is 700.
        out.weight = FcWeightToOpenType(weight);
        // Oblique counts as italic too, so such a face is not slanted a second time in realize().
        out.italic = slant != FC_SLANT_ROMAN;
        out.mono = spacing >= FC_MONO;
        FcLangSet* langs = nullptr;
        out.japanese =
            FcPatternGetLangSet(m, FC_LANG, 0, &langs) == FcResultMatch &&
            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
    }
    FcPatternDestroy(m);
    return ok;
}

}  // namespace

// The faces go in the body, while the member lib_ still keeps the FreeType library alive; members
// are released only after it.
RealFont::~RealFont() {
    if (fallback_) FT_Done_Face(fallback_);
    if (face_) FT_Done_Face(face_);
}

// The slow path of glyph(). U+3042, for example, lives in page 0x30 at slot 0x42, and a page is
// allocated when its first character is drawn. An empty glyph is cached like any other, so a
// character that fails to load is not tried again. References stay valid while the font lives,
// since neither container moves a stored Glyph.
const Glyph& RealFont::load_glyph(char32_t cp) {
    if (cp < 0x10000) {
        auto& page = pages_[cp >> 8];
        if (!page) page = std::make_unique<std::array<std::unique_ptr<Glyph>, 256>>();
        auto& g = (*page)[cp & 0xFF];
        if (!g) g = std::make_unique<Glyph>(render(cp));
        return *g;
    }
    auto it = cache_.find(cp);
    if (it == cache_.end()) it = cache_.emplace(cp, render(cp)).first;
    return it->second;
}

namespace {
void make_rows(Glyph& g) {
    g.rows.clear();
    // A shift by 64 or more would be undefined, so wider glyphs keep `rows` empty and must be read
    // from `ink`.
    if (g.width > 64) return;
    g.rows.resize(static_cast<size_t>(g.height));
    for (int y = 0; y < g.height; ++y) {
        std::uint64_t m = 0;
        for (int x = 0; x < g.width; ++x) {
            // Column 0 is the lowest bit: ink 1, 0, 1 gives the mask 5.
            if (g.ink[static_cast<size_t>(y) * g.width + x]) m |= std::uint64_t{1} << x;
        }
        g.rows[static_cast<size_t>(y)] = m;
    }
}
}  // namespace

Glyph RealFont::render(char32_t cp) {
    Glyph g = render_ink(cp);
    // Has to follow render_ink(), because synthetic bold changes both the width and the ink.
    make_rows(g);
    return g;
}

Glyph RealFont::render_ink(char32_t cp) {
    Glyph g;
    g.advance = ave_width;
    FT_Face f = face_;
    // The fallback is taken only if it really has the character. When both faces lack it, the main
    // face draws its own missing-character glyph.
    if (f && fallback_ && FT_Get_Char_Index(f, cp) == 0 && FT_Get_Char_Index(fallback_, cp) != 0) {
        f = fallback_;
    }
    // Without a face, or when loading fails, the result is a cell of ave_width with no ink.
    if (!f || FT_Load_Char(f, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) {
        return g;
    }
    const FT_GlyphSlot s = f->glyph;
    const FT_Bitmap& bm = s->bitmap;
    // FreeType advances are in 1/64 pixel; adding 32 rounds to the nearest, so 500 (7.8 pixels)
    // becomes 8.
    g.advance = static_cast<int>((s->advance.x + 32) >> 6);
    g.left = s->bitmap_left;
    g.top = s->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.ink.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height), 0);
    for (int y = 0; y < g.height; ++y) {
        // Rows lie `pitch` bytes apart, which may include padding, so the offset cannot be worked
        // out from the width.
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
            // One-bit rows hold the leftmost pixel in the highest bit: x = 10 is bit 5 of byte 1.
            // Other bitmaps are read as one byte a pixel and cut at half intensity.
            bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x / 8] >> (7 - x % 8)) & 1
                                                          : row[x] >= 128;
            g.ink[static_cast<size_t>(y) * g.width + x] = on;
        }
    }
    if (synth_bold_) {
        // Bold made from a regular face, as Windows makes it from a raster font: every column of
        // ink struck again one pixel to the right, each character one pixel wider.
        Glyph b = g;
        b.width = g.width + 1;
        b.ink.assign(static_cast<size_t>(b.width) * static_cast<size_t>(b.height), 0);
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                if (!g.ink[static_cast<size_t>(y) * g.width + x]) continue;
                // The two buffers have different row lengths, hence the separate index for each.
                // Ink in columns 2 and 3 comes out in columns 2, 3 and 4.
                b.ink[static_cast<size_t>(y) * b.width + x] = 1;
                b.ink[static_cast<size_t>(y) * b.width + x + 1] = 1;
            }
        }
        b.advance = g.advance + 1;
        return b;
    }
    return g;
}

FontSystem::FontSystem(Session& session) : session_(session) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) == 0) {
        // Each RealFont copies this pointer, so the library is shut down only when the last font
        // and the FontSystem have let go of it.
        lib_ = std::shared_ptr<FT_LibraryRec_>(lib, [](FT_Library l) { FT_Done_FreeType(l); });
    } else {
        session_.log("FreeType could not start; text is drawn as empty cells");
    }
    if (!own_font_configuration() && ::access(kUnifontJpFile, R_OK) == 0) {
        system_file_ = kUnifontJpFile;
        system_index_ = 0;
        return;
    }
    // In a fontconfig name a plain hyphen starts the point size, so the one in the family name is
    // escaped.
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("Unifont\\-JP"));
    Match m;
    // fontconfig answers with its nearest font even when the family is not installed, so the name
    // that came back has to be checked.
    if (pat && match(pat, m) &&
        equal_nocase(std::string_view(m.family).substr(0, 7), "unifont", CodePage{false})) {
        system_file_ = m.file;
        system_index_ = m.index;
    } else {
        session_.log(
            "the Unifont-JP face is not installed (Debian package fonts-unifont); "
            "the System font falls back to " +
            (m.file.empty() ? std::string("empty cells") : m.file));
        // The nearest font still serves as the System face. If there was none the path stays
        // empty, and fonts get a null face with fixed metrics.
        system_file_ = m.file;
        system_index_ = m.index;
    }
    if (pat) FcPatternDestroy(pat);
}

FontSystem::~FontSystem() = default;

// Returns null without a library, without a path or when the file cannot be opened. The caller
// owns the face and must release it with FT_Done_Face.
FT_Face FontSystem::open_face(const std::string& file, int index, int pixels) {
    if (!lib_ || file.empty()) return nullptr;
    FT_Face f = nullptr;
    if (FT_New_Face(lib_.get(), file.c_str(), index, &f)) return nullptr;
    if (FT_IS_SCALABLE(f)) {
        FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixels));
    } else if (f->num_fixed_sizes > 0) {
        // A bitmap-only face: the strike nearest the size asked for.
        int best = 0;
        for (int i = 1; i < f->num_fixed_sizes; ++i) {
            // The strict comparison keeps the earlier strike on a tie: of 12 and 20, listed in
            // that order, a request for 16 takes 12.
            if (std::abs(f->available_sizes[i].height - pixels) <
                std::abs(f->available_sizes[best].height - pixels)) {
                best = i;
            }
        }
        FT_Select_Size(f, best);
    }
    return f;
}

// The metrics are fixed multiples and do not depend on the file: scale 2 gives height 32, ascent
// 28 and descent 4. The bare "system/2" key cannot clash with those of realize(), which all
// contain a bar.
std::shared_ptr<RealFont> FontSystem::make_system(int scale) {
    std::string key = "system/" + std::to_string(scale);
    if (auto it = realized_.find(key); it != realized_.end()) return it->second;
    std::shared_ptr<RealFont> rf(new RealFont);
    rf->lib_ = lib_;
    rf->system = true;
    rf->face_name = "System";
    rf->height = kSystemPixels * scale;
    rf->ascent = 14 * scale;
    rf->descent = 2 * scale;
    rf->ave_width = 8 * scale;
    rf->max_width = 16 * scale;
    rf->pitch_and_family = FF_MODERN;  // TEXTMETRIC's low bit set would mean variable pitch
    rf->face_ = open_face(system_file_, system_index_, kSystemPixels * scale);
    realized_[key] = rf;
    return rf;
}

std::shared_ptr<RealFont> FontSystem::realize(const LOGFONT& lf) {
    const std::string face = face_of(lf);
    const bool dbcs_session = CodePage::of(session_).shift_jis;
    // The default charset is settled before the key is built, so it shares an entry with the same
    // charset asked for by name.
    const BYTE charset = lf.lfCharSet == DEFAULT_CHARSET
                             ? static_cast<BYTE>(dbcs_session ? SHIFTJIS_CHARSET : ANSI_CHARSET)
                             : lf.lfCharSet;
    // A weight of zero or less means no preference and is taken as normal.
    const int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::min<int>(lf.lfWeight, 1000);
    const bool bold = weight >= FW_SEMIBOLD;
    const bool italic = lf.lfItalic != 0;
    // The sign of lfHeight: negative asks for the character height (the em), positive for the
    // cell height (ascent + descent), 0 for the default cell of 16 pixels.
    const int asked = lf.lfHeight == 0 ? kSystemPixels : std::abs(static_cast<int>(lf.lfHeight));
    const bool cell = lf.lfHeight >= 0;
    const int pixels = std::clamp(asked, 1, kMaxPixels);

    std::shared_ptr<RealFont> base;
    std::string key;
    // Folding the case lets "Arial" and "ARIAL" share one entry.
    const std::string folded = fold_upper(face, CodePage::of(session_));
    if (face.empty() || folded == "SYSTEM") {
        // A raster face: it comes in whole multiples of its one size, never smaller.
        key = "system";
        // Rounds down to whole multiples: 40 pixels gives scale 2, a 32-pixel cell, and 10 pixels
        // still gives scale 1.
        int scale = std::max(1, pixels / kSystemPixels);
        base = make_system(scale);
        key += "/" + std::to_string(scale);
    }
    // A bold Arial with a 16-pixel cell in the ANSI charset gets "|ARIAL|16cb|0". The "c" or "e"
    // is needed because the same number as cell or as em leads to different sizes.
    key += "|" + folded + "|" + std::to_string(pixels) + (cell ? "c" : "e") + (bold ? "b" : "") +
           (italic ? "i" : "") + "|" + std::to_string(charset);
    if (auto it = realized_.find(key); it != realized_.end()) return it->second;
    if (realized_.size() >= kKeptFaces) {
        // Faces no font object uses any more go, so that a program making fonts of ever new sizes
        // does not fill the memory with them.
        std::erase_if(realized_, [](const auto& e) { return e.second.use_count() == 1; });
    }

    std::shared_ptr<RealFont> rf(new RealFont);
    rf->lib_ = lib_;
    Match m;
    if (!base) {
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
        FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight));
        FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        if (charset == SHIFTJIS_CHARSET) {
            FcLangSet* ls = FcLangSetCreate();
            FcLangSetAdd(ls, reinterpret_cast<const FcChar8*>("ja"));
            FcPatternAddLangSet(pat, FC_LANG, ls);
            FcLangSetDestroy(ls);
        }
        bool found = match(pat, m);
        FcPatternDestroy(pat);
        // A Japanese font that cannot show Japanese is no match: the System face can.
        if (!found || (charset == SHIFTJIS_CHARSET && !m.japanese)) {
            m = Match{};
            m.file = system_file_;
            m.index = system_index_;
            m.family = "System";
            m.mono = true;
            m.japanese = true;
        }
    } else {
        m.file = system_file_;
        m.index = system_index_;
        m.family = "System";
        m.mono = true;
        m.japanese = true;
    }

    int ppem = pixels;
    if (!base && cell) {
        // Find the em that gives the cell height asked for.
        if (FT_Face probe = open_face(m.file, m.index, kSystemPixels)) {
            // Both heights are in design units, so the size the probe was opened at does not
            // matter. With 2288 units from top to bottom and an em of 2048, a cell of 16 gives 16
            // * 2048 / 2288 = 14.3, so an em of 14.
            int units = probe->ascender - probe->descender;
            // The Windows ascent and descent are preferred; the general ones serve when the table
            // is missing or its sum is zero.
            if (TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(probe, FT_SFNT_OS2));
                os2 && os2->usWinAscent + os2->usWinDescent > 0) {
                units = os2->usWinAscent + os2->usWinDescent;
            }
            if (units > 0) {
                ppem = static_cast<int>(
                    std::lround(static_cast<double>(pixels) * probe->units_per_EM / units));
            }
            FT_Done_Face(probe);
        }
        ppem = std::clamp(ppem, 1, kMaxPixels);
    }
    if (base) ppem = base->height;

    // A face of its own even when `base` has the same file open: each RealFont frees its faces,
    // and the slant set below must not reach another font.
    rf->face_ = open_face(m.file, m.index, ppem);
    if (m.file != system_file_) rf->fallback_ = open_face(system_file_, system_index_, ppem);
    rf->system = static_cast<bool>(base);
    rf->face_name = base ? "System" : m.family;
    // The System face is the code page's own: Shift-JIS in a Japanese session.
    rf->charset =
        base ? static_cast<BYTE>(dbcs_session ? SHIFTJIS_CHARSET : ANSI_CHARSET) : charset;
    if (base) {
        rf->height = base->height;
        rf->ascent = base->ascent;
        rf->descent = base->descent;
        rf->ave_width = base->ave_width;
        rf->max_width = base->max_width;
        rf->internal_leading = 0;
    } else if (rf->face_) {
        const FT_Size_Metrics& sm = rf->face_->size->metrics;
        // Both are rounded up from 1/64 pixel so that no part is cut: an ascender of 833 (13.02
        // pixels) gives 14. The height is the sum of the rounded values and may differ from the
        // cell asked for.
        rf->ascent = static_cast<int>((sm.ascender + 63) >> 6);
        rf->descent = static_cast<int>((-sm.descender + 63) >> 6);
        rf->height = rf->ascent + rf->descent;
        rf->internal_leading = std::max(0, rf->height - ppem);
        rf->max_width = static_cast<int>((sm.max_advance + 32) >> 6);
    } else {
        rf->height = kSystemPixels;
        rf->ascent = 14;
        rf->descent = 2;
    }
    // In a TEXTMETRIC the low bit (TMPF_FIXED_PITCH) set means a variable pitch; 4 is TrueType.
    rf->pitch_and_family =
        static_cast<BYTE>(m.mono ? (FF_MODERN | 0x04) : (FF_SWISS | TMPF_FIXED_PITCH | 0x04));
    // Drops the TrueType bit set just above, since System is presented as a raster face.
    if (base) rf->pitch_and_family = FF_MODERN;
    // Matches that are already semibold or heavier are left alone. The System entry keeps the
    // default weight of 400, so its bold is made by restriking.
    rf->synth_bold_ = bold && m.weight < FW_SEMIBOLD;
    rf->weight = rf->synth_bold_ ? weight : (base ? FW_NORMAL : m.weight);
    if (bold && base) rf->weight = weight;
    rf->italic = italic;
    if (italic && !m.italic && rf->face_ && FT_IS_SCALABLE(rf->face_)) {
        // Italic made by slanting the upright face.
        FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
        // FreeType keeps the transform with the face and applies it at each later load. The slant
        // term is about 0.21 in 16.16 fixed point, so ink 10 pixels above the baseline moves about
        // 2 to the right.
        FT_Set_Transform(rf->face_, &shear, nullptr);
        if (rf->fallback_) FT_Set_Transform(rf->fallback_, &shear, nullptr);
    }
    if (!base) {
        // This renders and caches 'x', so the faces, the slant and synth_bold_ must be set by now;
        // otherwise the cached glyph would lack the style.
        rf->ave_width = rf->glyph('x').advance;
        // The average must stay positive: DrawText multiplies it into the tab width and divides by
        // that.
        if (rf->ave_width <= 0) rf->ave_width = std::max(1, ppem / 2);
    }
    if (rf->synth_bold_) rf->max_width += 1;
    // Stored only once complete, so a lookup does not find a half-built font.
    realized_[key] = rf;
    return rf;
}

}  // namespace w16
