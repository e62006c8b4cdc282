/*
 * Decodes a bitmap held in memory, or read whole from disk, into a Surface of 0x00RRGGBB pixels.
 * Checks run from the outside in: header sizes, dimensions, depth and compression, then the
 * palette or colour masks, then the pixel data; a failed check gives nullopt, not part of a
 * picture. Run-length data first becomes one palette index per pixel and is then looked up, while
 * other data is converted straight from its padded rows. Rows are turned over on the way when the
 * file stores the bottom one first.
 */
#include "gdi/bmp.h"

#include <fstream>
#include <vector>

namespace w16 {

namespace {

std::uint32_t u16(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}
std::uint32_t u32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3;

// Runs of an RLE8 or RLE4 bitmap into palette indices (rows from the bottom, as stored).
bool decode_rle(std::span<const std::uint8_t> d, int w, int h, bool four,
                std::vector<std::uint8_t>& idx) {
    size_t i = 0;
    int x = 0, y = 0;
    auto put = [&](std::uint8_t v) {
        // Pixels outside the picture are dropped, but x still moves on, so a run that is too long
        // spills neither past the buffer nor into the next row.
        if (x < w && y < h) idx[static_cast<size_t>(y) * w + x] = v;
        ++x;
    };
    // Codes come in pairs, so a single byte left over at the end is ignored.
    while (i + 1 < d.size()) {
        std::uint8_t n = d[i], v = d[i + 1];
        i += 2;
        if (n > 0) {
            // An RLE4 run alternates the two halves of v, high half first: n = 5 with v = 0x12
            // gives 1 2 1 2 1.
            for (int k = 0; k < n; ++k) put(four ? ((k & 1) ? (v & 15) : (v >> 4)) : v);
            continue;
        }
        if (v == 0) {  // end of line
            x = 0;
            ++y;
        } else if (v == 1) {  // end of bitmap
            return true;
        } else if (v == 2) {  // delta
            if (i + 1 >= d.size()) return false;
            x += d[i];
            y += d[i + 1];
            i += 2;
        } else {  // v pixels given as they are, padded to 16 bits
            // Two RLE4 pixels share a byte, and the block takes an even number of bytes: v = 5 is
            // 3 bytes of pixels, and i moves on by 4.
            size_t bytes = four ? (v + 1u) / 2 : v;
            if (i + bytes > d.size()) return false;
            for (int k = 0; k < v; ++k) {
                std::uint8_t b = d[i + (four ? k / 2 : k)];
                put(four ? ((k & 1) ? (b & 15) : (b >> 4)) : b);
            }
            i += (bytes + 1) & ~size_t{1};
        }
        // y may equal h, as the last row can have its own end-of-line mark before the end of the
        // bitmap.
        if (y > h) return false;
    }
    return true;  // data that ends without its end mark: what was given is the picture
}

}  // namespace

std::optional<Surface> decode_bmp(std::span<const std::uint8_t> data) {
    if (data.size() < 14 + 12 || data[0] != 'B' || data[1] != 'M') return std::nullopt;
    const std::uint8_t* info = data.data() + 14;
    const std::uint32_t info_size = u32(info);
    if (info_size < 12 || 14 + static_cast<size_t>(info_size) > data.size()) return std::nullopt;
    long long w = 0, h = 0;
    std::uint32_t planes = 0, bpp = 0, compression = kRgb, colors_used = 0;
    size_t entry = 4;  // bytes of one palette entry
    // The 12-byte core header has 16-bit sides and three-byte palette entries; any other header
    // must have at least the 40 bytes read below.
    if (info_size == 12) {
        w = u16(info + 4);
        h = static_cast<std::int16_t>(u16(info + 6));
        planes = u16(info + 8);
        bpp = u16(info + 10);
        entry = 3;
    } else {
        if (info_size < 40) return std::nullopt;
        w = static_cast<std::int32_t>(u32(info + 4));
        h = static_cast<std::int32_t>(u32(info + 8));
        planes = u16(info + 12);
        bpp = u16(info + 14);
        compression = u32(info + 16);
        colors_used = u32(info + 32);
    }
    const bool top_down = h < 0;
    // Negated as a long long, so even -2147483648 turns positive and is then refused by the side
    // limit.
    if (top_down) h = -h;
    if (planes != 1 || w <= 0 || h <= 0 || w > kMaxBmpSide || h > kMaxBmpSide ||
        w * h > kMaxBmpPixels) {
        return std::nullopt;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        return std::nullopt;
    }
    if (compression == kRle8 && (bpp != 8 || top_down)) return std::nullopt;
    if (compression == kRle4 && (bpp != 4 || top_down)) return std::nullopt;
    if (compression == kBitfields && bpp != 16 && bpp != 32) return std::nullopt;
    if (compression > kBitfields) return std::nullopt;

    // The palette follows the header (and, for BI_BITFIELDS in a 40-byte header, the masks).
    size_t pal_at = 14 + info_size;
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (compression == kBitfields) {
        // A header of 52 bytes or more holds the three masks itself, at offset 40 (40 + 3 * 4 =
        // 52). After a 40-byte header they stand before the palette, which then starts 12 bytes
        // later.
        const std::uint8_t* m = info + 40;
        if (info_size == 40) {
            if (pal_at + 12 > data.size()) return std::nullopt;
            m = data.data() + pal_at;
            pal_at += 12;
        } else if (info_size < 52) {
            return std::nullopt;
        }
        for (int k = 0; k < 3; ++k) masks[k] = u32(m + 4 * k);
    }
    std::vector<std::uint32_t> palette;
    if (bpp <= 8) {
        // Zero stands for the full count of the depth, such as 16 at 4 bits.
        size_t n = colors_used ? colors_used : (1u << bpp);
        if (n > 256) return std::nullopt;
        if (pal_at + n * entry > data.size()) return std::nullopt;
        for (size_t k = 0; k < n; ++k) {
            const std::uint8_t* e = data.data() + pal_at + k * entry;
            palette.push_back((std::uint32_t(e[2]) << 16) | (std::uint32_t(e[1]) << 8) | e[0]);
        }
        palette.resize(256, 0);  // indices past the palette are black
    }
    const std::uint32_t off = u32(data.data() + 10);
    if (off >= data.size()) return std::nullopt;
    std::span<const std::uint8_t> bits = data.subspan(off);

    const int W = static_cast<int>(w), H = static_cast<int>(h);
    Surface out(W, H);
    if (compression == kRle8 || compression == kRle4) {
        // Index 0 fills what the runs skip or never reach, so those pixels get the first palette
        // colour.
        std::vector<std::uint8_t> idx(static_cast<size_t>(W) * H, 0);
        if (!decode_rle(bits, W, H, compression == kRle4, idx)) return std::nullopt;
        for (int y = 0; y < H; ++y) {
            std::uint32_t* row = out.row(H - 1 - y);
            for (int x = 0; x < W; ++x) row[x] = palette[idx[static_cast<size_t>(y) * W + x]];
        }
        return out;
    }
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, so (120 + 31) / 32 * 4 = 16
    // bytes. The next test wants the padding of the last row too.
    const size_t stride = ((static_cast<size_t>(W) * bpp + 31) / 32) * 4;
    if (stride * static_cast<size_t>(H) > bits.size()) return std::nullopt;
    auto channel = [](std::uint32_t v, std::uint32_t mask) -> std::uint32_t {
        // An empty mask must return here, since the loop below would find no set bit to stop at.
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        std::uint32_t max = mask >> shift;
        // Scales the channel to 0..255: mask 0x7C00 has shift 10 and max 31, so 31 gives 255 and
        // 16 gives 131.
        return ((v & mask) >> shift) * 255 / max;
    };
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* src = bits.data() + stride * static_cast<size_t>(y);
        std::uint32_t* row = out.row(top_down ? y : H - 1 - y);
        for (int x = 0; x < W; ++x) {
            switch (bpp) {
                case 1:
                    row[x] = palette[(src[x / 8] >> (7 - x % 8)) & 1];
                    break;
                case 4:
                    row[x] = palette[(x & 1) ? (src[x / 2] & 15) : (src[x / 2] >> 4)];
                    break;
                case 8:
                    row[x] = palette[src[x]];
                    break;
                case 16:
                case 32: {
                    std::uint32_t v = bpp == 16 ? u16(src + 2 * x) : u32(src + 4 * x);
                    row[x] = (channel(v, masks[0]) << 16) | (channel(v, masks[1]) << 8) |
                             channel(v, masks[2]);
                    break;
                }
                default: {
                    const std::uint8_t* p = src + 3 * x;
                    row[x] = (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
                }
            }
        }
    }
    return out;
}

std::optional<Surface> read_bmp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which the size test refuses before any memory is taken.
    std::streamoff size = in.tellg();
    // A bitmap of the largest accepted size at 32 bits, with its headers.
    if (size <= 0 || size > kMaxBmpPixels * 4 + 4096) return std::nullopt;
    std::vector<std::uint8_t> data(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(data.data()), size)) return std::nullopt;
    return decode_bmp(data);
}

}  // namespace w16
