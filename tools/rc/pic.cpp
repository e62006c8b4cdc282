/*
 * Parses a picture drawn as text into icon or cursor images, and turns such an image back into
 * RGBA pixels. read_picture reads the source line by line, building a legend from characters to
 * colour indices, and passes each finished grid to make_dib, which encodes it as a bitmap of 4
 * bits for icons or 1 bit for cursors. image_rgba decodes the same layout, so its offsets, row
 * padding and bit order must change together with those of make_dib.
 */
#include "pic.h"

#include <map>
#include <sstream>

namespace rc {

namespace {

struct Named {
    const char* name;
    std::uint32_t rgb;
};

// The 16 colours of the Windows palette, in the order of a 4-bit bitmap's colour table.
const Named kColors[16] = {
    {"black", 0x000000}, {"maroon", 0x800000},  {"green", 0x008000}, {"olive", 0x808000},
    {"navy", 0x000080},  {"purple", 0x800080},  {"teal", 0x008080},  {"silver", 0xC0C0C0},
    {"gray", 0x808080},  {"red", 0xFF0000},     {"lime", 0x00FF00},  {"yellow", 0xFFFF00},
    {"blue", 0x0000FF},  {"fuchsia", 0xFF00FF}, {"aqua", 0x00FFFF},  {"white", 0xFFFFFF},
};

// Both special values are negative, apart from the palette indices 0 to 15. The AND mask and the
// cursor check rely on that sign.
constexpr int kTransparent = -1;
constexpr int kInverted = -2;

void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// One image as a DIB: XOR colour indices and AND bits, rows bottom-up, each padded to 4 bytes.
std::vector<std::uint8_t> make_dib(const std::vector<std::vector<int>>& px, int bits) {
    // The grid must have at least one row, and its rows must be equally long; read_picture makes
    // sure of both.
    int h = static_cast<int>(px.size());
    int w = static_cast<int>(px[0].size());
    int xor_row = ((w * bits + 31) / 32) * 4;
    int and_row = ((w + 31) / 32) * 4;
    std::vector<std::uint8_t> b;
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(w));
    // The header counts the XOR and AND rows together, so a 32-row picture is stored with height
    // 64.
    put32(b, static_cast<std::uint32_t>(2 * h));
    put16(b, 1);
    put16(b, static_cast<std::uint32_t>(bits));
    put32(b, 0);
    put32(b, static_cast<std::uint32_t>((xor_row + and_row) * h));
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    if (bits == 4) {
        for (const Named& c : kColors) {
            // Table entries are blue, green, red and a zero byte: maroon, 0x800000, becomes 00 00
            // 80 00.
            b.push_back(c.rgb & 0xFF);
            b.push_back((c.rgb >> 8) & 0xFF);
            b.push_back((c.rgb >> 16) & 0xFF);
            b.push_back(0);
        }
    } else {
        put32(b, 0x000000);
        put32(b, 0xFFFFFF);
    }
    // Turns a grid value into an index of the table just written. In a 1-bit image white (15)
    // becomes 1 and other colours 0; read_picture lets a cursor use black and white only.
    auto index = [&](int v) {
        if (v == kTransparent) return 0;                // black XOR: the screen stays
        if (v == kInverted) return bits == 4 ? 15 : 1;  // white XOR: the screen inverts
        return bits == 4 ? v : (v == 15 ? 1 : 0);
    };
    for (int y = h - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(xor_row), 0);
        for (int x = 0; x < w; ++x) {
            int i = index(px[y][x]);
            // At 4 bits the left pixel of a pair takes the high half: red (9) then white (15)
            // gives 0x9F. At 1 bit the leftmost pixel is the top bit.
            if (bits == 4)
                row[x / 2] |= static_cast<std::uint8_t>(x % 2 ? i : i << 4);
            else if (i)
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    for (int y = h - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(and_row), 0);
        for (int x = 0; x < w; ++x) {
            // A set bit keeps the screen under the pixel, so both transparent and inverted set it;
            // the XOR value then tells the two apart. Pixel 9 is bit 0x40 of byte 1.
            if (px[y][x] < 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

}  // namespace

bool read_picture(const std::string& text, const std::string& name, IcoFile& out,
                  std::string& error) {
    out = IcoFile{};
    std::istringstream in(text);
    std::string line;
    int n = 0;
    bool kind_seen = false, in_colors = false;
    int hot_x = 0, hot_y = 0;
    // Shared by the whole file, so later images can use the characters defined before earlier
    // ones.
    std::map<char, int> legend;
    // n is the number of the last line read, so both loops that call getline must count it.
    auto fail = [&](const std::string& why) {
        error = name + ":" + std::to_string(n) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++n;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "icon" || word == "cursor") {
            if (kind_seen) return fail("the kind is given twice");
            kind_seen = true;
            out.is_cursor = word == "cursor";
            if (out.is_cursor && !(words >> hot_x >> hot_y))
                return fail("expected the hot spot: cursor X Y");
            continue;
        }
        if (!kind_seen) return fail("expected 'icon' or 'cursor' first");
        if (word == "colors") {
            in_colors = true;
            continue;
        }
        if (word == "image") {
            in_colors = false;
            int w = 0, h = 0;
            if (!(words >> w >> h) || w < 1 || h < 1 || w > 256 || h > 256)
                return fail("expected: image WIDTH HEIGHT (1 to 256)");
            std::vector<std::vector<int>> px;
            for (int y = 0; y < h; ++y) {
                // Pixel rows are read here and not by the outer loop, so a row that starts with #
                // or looks like a keyword is still taken as pixels.
                if (!std::getline(in, line)) return fail("the image ends before its last row");
                ++n;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (static_cast<int>(line.size()) != w)
                    return fail("a row of " + std::to_string(line.size()) +
                                " characters, expected " + std::to_string(w));
                std::vector<int> row;
                for (char c : line) {
                    auto it = legend.find(c);
                    if (it == legend.end())
                        return fail(std::string("the character '") + c + "' is not in the legend");
                    if (out.is_cursor && it->second >= 0 && it->second != 0 && it->second != 15)
                        return fail("a cursor has black, white, transparent and inverted only");
                    row.push_back(it->second);
                }
                px.push_back(std::move(row));
            }
            IcoImage img;
            img.width = w;
            img.height = h;
            img.bit_count = out.is_cursor ? 1 : 4;
            img.color_count = out.is_cursor ? 2 : 16;
            img.hotspot_x = hot_x;
            img.hotspot_y = hot_y;
            // Checked for each image, because the one hot spot of the file applies to all of its
            // images and they may differ in size.
            if (out.is_cursor && (hot_x < 0 || hot_y < 0 || hot_x >= w || hot_y >= h))
                return fail("the hot spot lies outside the image");
            img.dib = make_dib(px, img.bit_count);
            out.images.push_back(std::move(img));
            continue;
        }
        if (in_colors && word.size() == 1) {
            std::string color;
            words >> color;
            // 99 lies outside -2 to 15 and marks a name not found.
            int v = color == "transparent" ? kTransparent : color == "inverted" ? kInverted : 99;
            for (int i = 0; i < 16; ++i) {
                if (color == kColors[i].name) v = i;
            }
            if (v == 99) return fail("unknown colour '" + color + "'");
            // emplace leaves an existing entry alone and reports it, so a repeated character is an
            // error and does not replace the first meaning.
            if (!legend.emplace(word[0], v).second)
                return fail(std::string("the character '") + word[0] + "' is given twice");
            continue;
        }
        return fail("unexpected line '" + line + "'");
    }
    if (out.images.empty()) return fail("the picture holds no image");
    return true;
}

// Expects the layout of make_dib: a 40-byte header, a full table of 16 or 2 colours, then XOR and
// AND rows. The sizes are not checked against dib here, so the caller must pass a complete bitmap
// of 4 or 1 bits.
std::vector<std::uint8_t> image_rgba(const IcoImage& img) {
    const std::vector<std::uint8_t>& d = img.dib;
    int w = img.width, h = img.height, bits = img.bit_count;
    std::size_t table = 40;
    std::size_t colors = bits == 4 ? 16 : 2;
    std::size_t xor_row = static_cast<std::size_t>(((w * bits + 31) / 32) * 4);
    std::size_t and_row = static_cast<std::size_t>(((w + 31) / 32) * 4);
    std::size_t xor_at = table + colors * 4, and_at = xor_at + xor_row * h;
    // Starts as zeros, so a pixel skipped below is left with alpha 0.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y) {
        std::size_t row = static_cast<std::size_t>(h - 1 - y);  // DIB rows go bottom-up
        for (int x = 0; x < w; ++x) {
            bool keep = d[and_at + row * and_row + x / 8] & (0x80 >> (x % 8));
            std::uint8_t byte = d[xor_at + row * xor_row + (bits == 4 ? x / 2 : x / 8)];
            // Undoes the packing of make_dib: from 0x9F an even x gets 9 and an odd x gets 15.
            std::size_t i =
                bits == 4 ? (x % 2 ? byte & 0x0F : byte >> 4) : ((byte >> (7 - x % 8)) & 1);
            std::uint8_t* px = &out[(static_cast<std::size_t>(y) * w + x) * 4];
            if (keep) continue;
            px[0] = d[table + i * 4 + 2];
            px[1] = d[table + i * 4 + 1];
            px[2] = d[table + i * 4];
            px[3] = 0xFF;
        }
    }
    return out;
}

}  // namespace rc
