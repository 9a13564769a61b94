// BMP images of every variant the reader reads, made in code with the pixels each must give: the tests'
// table (every variant, every truncation, files and memory, the image-info query) and the BMP fuzzer's
// seeds come from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dibfuzz {

// What goes into one file; Build lays it out as the format does.
struct BmpBuild {
    uint32_t headerSize = 40;
    int32_t width = 1;
    int32_t height = 1;  // negative: top-down
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;
    std::vector<uint32_t> masks;    // in the header from 52 bytes on, else after it
    std::vector<uint32_t> palette;  // 0x00RRGGBB; 3 bytes each after a 12-byte header, else 4
    std::vector<uint8_t> pixels;    // as stored
    uint32_t gap = 0;               // bytes between the colour table and the pixels
};

inline void PutLe(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline std::vector<uint8_t> Build(const BmpBuild& b) {
    const bool core = b.headerSize == 12;
    const bool masksInHeader = b.headerSize >= 52 && b.headerSize != 64;
    const size_t tableStart = 14 + b.headerSize + (masksInHeader ? 0 : 4 * b.masks.size());
    const size_t entry = core ? 3 : 4;
    const size_t offset = tableStart + entry * b.palette.size() + b.gap;
    std::vector<uint8_t> out(offset, 0);
    out.insert(out.end(), b.pixels.begin(), b.pixels.end());
    PutLe(out, 0, 0x4D42, 2);
    PutLe(out, 2, static_cast<uint32_t>(out.size()), 4);
    PutLe(out, 10, static_cast<uint32_t>(offset), 4);
    PutLe(out, 14, b.headerSize, 4);
    if (core) {
        PutLe(out, 18, static_cast<uint32_t>(b.width), 2);
        PutLe(out, 20, static_cast<uint32_t>(b.height), 2);
        PutLe(out, 22, 1, 2);
        PutLe(out, 24, b.bits, 2);
    } else {
        PutLe(out, 18, static_cast<uint32_t>(b.width), 4);
        PutLe(out, 22, static_cast<uint32_t>(b.height), 4);
        PutLe(out, 26, 1, 2);
        PutLe(out, 28, b.bits, 2);
        if (b.headerSize >= 20) PutLe(out, 30, b.compression, 4);
        if (b.headerSize >= 36) PutLe(out, 46, b.clrUsed, 4);
    }
    for (size_t i = 0; i < b.masks.size(); ++i)
        PutLe(out, (masksInHeader ? 14 + 40 : 14 + b.headerSize) + 4 * i, b.masks[i], 4);
    if (b.headerSize >= 108) PutLe(out, 14 + 56, 0x73524742, 4);  // 'sRGB'
    for (size_t i = 0; i < b.palette.size(); ++i) PutLe(out, tableStart + entry * i, b.palette[i], 3);
    return out;
}

// Rows of pixel values (file order) packed at `bits` per pixel (below 8: the first pixel in the high bits;
// 16 and 32 little-endian; 24 as B, G, R of 0x00RRGGBB), each row filled to 4 bytes.
inline std::vector<uint8_t> Pack(int bits, const std::vector<std::vector<uint32_t>>& rows) {
    std::vector<uint8_t> out;
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<uint8_t> row((rows[r].size() * bits + 31) / 32 * 4, 0);
        for (size_t x = 0; x < rows[r].size(); ++x) {
            const uint32_t v = rows[r][x];
            if (bits < 8) {
                const size_t bit = x * bits;
                row[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
            } else {
                PutLe(row, x * (bits / 8), v, bits / 8);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// One variant: the file and what reading it must give.
struct BmpVariant {
    std::string name;
    std::vector<uint8_t> file;
    size_t needed;  // the shortest prefix that still reads (the pixels' end; an RLE stream's end marker)
    int width, height;
    bool alpha;                    // the loaded bitmap's flag
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
    int headerKind;                // DibBmpHeaderKind
    int paletteSize;
};

// Colours of the tables below, opaque.
constexpr uint32_t kP0 = 0x102030, kP1 = 0x405060, kP2 = 0x708090, kP3 = 0xA0B0C0, kP4 = 0xD0E0F0;
constexpr uint32_t kOpaque = 0xFF000000u;

inline std::vector<BmpVariant> Variants() {
    std::vector<BmpVariant> v;
    auto add = [&](std::string name, const BmpBuild& b, int kind, int paletteSize, bool alpha,
                   std::vector<uint32_t> pixels) {
        std::vector<uint8_t> file = Build(b);
        const int rows = b.height < 0 ? -b.height : b.height;
        // Uncompressed: the last row needs no filler after its pixels.
        const size_t offset = file[10] | (file[11] << 8) | (file[12] << 16) | (static_cast<size_t>(file[13]) << 24);
        const size_t rowBits = static_cast<size_t>(b.width) * b.bits;
        const bool rle = b.compression == 1 || b.compression == 2;
        const size_t needed = rle ? file.size() : offset + (rowBits + 31) / 32 * 4 * (rows - 1) + (rowBits + 7) / 8;
        v.push_back({std::move(name), file, needed, b.width, rows, alpha, std::move(pixels), kind, paletteSize});
    };
    const uint32_t A = kOpaque;

    // OS/2 1.x: 12-byte header, 3-byte table entries, always 2^bits of them.
    {
        BmpBuild b;
        b.headerSize = 12, b.width = 3, b.height = 2, b.bits = 1, b.palette = {kP0, kP1};
        b.pixels = Pack(1, {{1, 0, 1}, {0, 1, 1}});  // bottom row first
        add("OS/2 1.x, 1-bit", b, 1, 2, false, {A | kP0, A | kP1, A | kP1, A | kP1, A | kP0, A | kP1});
    }
    {
        BmpBuild b;
        b.headerSize = 12, b.width = 2, b.height = 2, b.bits = 24;
        b.pixels = Pack(24, {{0x010203, 0x040506}, {0x070809, 0x0A0B0C}});
        add("OS/2 1.x, 24-bit", b, 1, 0, false, {A | 0x070809, A | 0x0A0B0C, A | 0x010203, A | 0x040506});
    }
    // OS/2 2.x: 16 and 64-byte headers, 4-byte entries.
    {
        BmpBuild b;
        b.headerSize = 16, b.width = 3, b.height = 1, b.bits = 4;
        b.palette = std::vector<uint32_t>(16, kP4);
        b.palette[2] = kP2, b.palette[15] = kP3;
        b.pixels = Pack(4, {{2, 15, 7}});
        add("OS/2 2.x 16-byte header, 4-bit", b, 2, 16, false, {A | kP2, A | kP3, A | kP4});
    }
    {
        BmpBuild b;
        b.headerSize = 64, b.width = 2, b.height = 2, b.bits = 8, b.clrUsed = 3, b.palette = {kP0, kP1, kP2};
        b.pixels = Pack(8, {{2, 1}, {0, 2}});
        add("OS/2 2.x 64-byte header, 8-bit, 3 colours", b, 2, 3, false, {A | kP0, A | kP2, A | kP2, A | kP1});
    }
    // Windows headers, palette images.
    {
        BmpBuild b;
        b.width = 9, b.height = -2, b.bits = 1, b.palette = {kP0, kP1}, b.gap = 6;
        b.pixels = Pack(1, {{1, 0, 0, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 1, 0, 1, 0}});  // top row first
        const uint32_t a = A | kP0, c = A | kP1;
        add("1-bit, top-down, width past a byte, a gap before the pixels", b, 3, 2, false,
            {c, a, a, a, a, a, a, c, c, a, c, a, c, a, c, a, c, a});
    }
    {
        BmpBuild b;
        b.width = 5, b.height = 2, b.bits = 4, b.clrUsed = 2, b.palette = {kP1, kP2};
        b.pixels = Pack(4, {{0, 1, 9, 15, 1}, {1, 1, 0, 0, 2}});
        // Indices past the table read as opaque black.
        add("4-bit, 2 colours, indices past them", b, 3, 2, false,
            {A | kP2, A | kP2, A | kP1, A | kP1, A, A | kP1, A | kP2, A, A, A | kP2});
    }
    {
        BmpBuild b;
        b.width = 3, b.height = -3, b.bits = 8;
        for (uint32_t i = 0; i < 256; ++i) b.palette.push_back(i * 0x010101u);
        b.pixels = Pack(8, {{0, 255, 7}, {128, 1, 2}, {3, 4, 5}});
        add("8-bit, 256 colours, top-down", b, 3, 256, false,
            {A, A | 0xFFFFFF, A | 0x070707, A | 0x808080, A | 0x010101, A | 0x020202, A | 0x030303, A | 0x040404,
             A | 0x050505});
    }
    {
        BmpBuild b;
        b.headerSize = 124, b.width = 2, b.height = 1, b.bits = 8, b.clrUsed = 2, b.palette = {kP3, kP4};
        b.pixels = Pack(8, {{1, 0}});
        add("8-bit, 124-byte header", b, 7, 2, false, {A | kP4, A | kP3});
    }
    // 16 bits per pixel.
    {
        BmpBuild b;
        b.width = 3, b.height = 1, b.bits = 16;
        // 5-5-5: 31 -> 255, 16 -> round(16 * 255 / 31) = 132, 1 -> 8.
        b.pixels = Pack(16, {{0x7FFF, (16u << 10) | (1u << 5) | 31u, 0x8000}});
        add("16-bit 5-5-5 (BI_RGB), the top bit unused", b, 3, 0, false, {A | 0xFFFFFF, A | 0x8408FF, A});
    }
    {
        BmpBuild b;
        b.headerSize = 52, b.width = 2, b.height = 2, b.bits = 16, b.compression = 3,
        b.masks = {0xF800, 0x07E0, 0x001F};
        // 5-6-5: green 32 of 63 -> round(32 * 255 / 63) = 130 (0x82).
        b.pixels = Pack(16, {{0xF800, 0x07E0}, {0x001F, 32u << 5}});
        add("16-bit 5-6-5 masks, 52-byte header", b, 4, 0, false,
            {A | 0x0000FF, A | 0x008200, A | 0xFF0000, A | 0x00FF00});
    }
    {
        BmpBuild b;
        b.width = 2, b.height = 1, b.bits = 16, b.compression = 6, b.masks = {0x7C00, 0x03E0, 0x001F, 0x8000};
        b.pixels = Pack(16, {{0xFC00, 0x001F}});
        add("16-bit 1-5-5-5 with alpha (BI_ALPHABITFIELDS)", b, 3, 0, true, {0xFFFF0000u, 0x000000FFu});
    }
    {
        BmpBuild b;
        b.headerSize = 108, b.width = 1, b.height = 1, b.bits = 16, b.compression = 3,
        b.masks = {0x0F00, 0x00F0, 0x000F, 0xF000};
        b.pixels = Pack(16, {{0x0F84}});  // alpha 0 throughout: opaque
        add("16-bit 4-4-4-4, alpha all zero", b, 6, 0, false, {A | 0xFF8844});
    }
    // 24 and 32 bits.
    {
        BmpBuild b;
        b.headerSize = 56, b.width = 3, b.height = 1, b.bits = 24;
        b.pixels = Pack(24, {{0x010203, 0x040506, 0x070809}});
        add("24-bit, 56-byte header", b, 5, 0, false, {A | 0x010203, A | 0x040506, A | 0x070809});
    }
    {
        BmpBuild b;
        b.width = 2, b.height = 1, b.bits = 32;
        b.pixels = Pack(32, {{0x00112233, 0x00445566}});
        add("32-bit BI_RGB, alpha all zero: opaque", b, 3, 0, false, {A | 0x112233, A | 0x445566});
    }
    {
        BmpBuild b;
        b.width = 2, b.height = -1, b.bits = 32;
        b.pixels = Pack(32, {{0x00112233, 0x80445566}});
        add("32-bit BI_RGB with alpha, top-down", b, 3, 0, true, {0x00112233, 0x80445566});
    }
    {
        BmpBuild b;
        b.width = 2, b.height = 1, b.bits = 32, b.compression = 3, b.masks = {0xFF000000u, 0x00FF0000, 0x0000FF00};
        b.pixels = Pack(32, {{0x112233FF, 0xAABBCC00}});
        add("32-bit masks, red in the high byte, no alpha mask", b, 3, 0, false, {A | 0x112233, A | 0xAABBCC});
    }
    {
        BmpBuild b;
        b.headerSize = 124, b.width = 2, b.height = 1, b.bits = 32, b.compression = 3,
        b.masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000u};
        // 10 bits: 512 -> round(512 * 255 / 1023) = 128, 1023 -> 255, 1 -> 0; 2-bit alpha 1 -> 85.
        b.pixels = Pack(32, {{(1u << 30) | (512u << 20) | (1023u << 10) | 1u, (3u << 30) | 1023u}});
        add("32-bit 10-10-10-2, 124-byte header", b, 7, 0, true, {0x5580FF00u, 0xFF0000FFu});
    }
    {
        BmpBuild b;
        b.headerSize = 56, b.width = 1, b.height = 2, b.bits = 32, b.compression = 3,
        b.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000u};
        b.pixels = Pack(32, {{0x40102030}, {0xFF405060}});
        add("32-bit B, G, R, A masks, 56-byte header", b, 5, 0, true, {0xFF405060u, 0x40102030u});
    }
    {
        BmpBuild b;
        b.width = 1, b.height = 1, b.bits = 32, b.compression = 6,
        b.masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000u};
        b.pixels = Pack(32, {{0x00332211}});  // R, G, B, A bytes; alpha all zero: opaque
        add("32-bit R, G, B, A masks (BI_ALPHABITFIELDS), alpha all zero", b, 3, 0, false, {A | 0x112233});
    }
    // RLE8: runs, absolute runs (padded), a delta, end of line and an early end. Undrawn pixels are
    // transparent black.
    {
        BmpBuild b;
        b.width = 4, b.height = 3, b.bits = 8, b.compression = 1, b.clrUsed = 3, b.palette = {kP0, kP1, kP2};
        b.pixels = {4, 1, 0, 0,        // row 0: four of 1, end of line
                    0, 3, 2, 0, 1, 0,  // row 1: absolute 2, 0, 1 (padded)
                    0, 2, 0, 1,        // delta: (3, 1) -> (3, 2)
                    1, 2,              // one of 2 at (3, 2)
                    0, 1};             // end of bitmap
        add("RLE8 with a delta and an early end", b, 3, 3, true,
            {0, 0, 0, A | kP2, A | kP2, A | kP0, A | kP1, 0, A | kP1, A | kP1, A | kP1, A | kP1});
    }
    {
        BmpBuild b;
        b.width = 3, b.height = 2, b.bits = 8, b.compression = 1, b.palette = {kP0, kP1, kP2};
        b.pixels = {5, 2, 0, 0,  // a run past the row's end is cut there
                    2, 1, 1, 0, 0, 0, 0, 1};
        add("RLE8 drawn whole, a run cut at the row's end", b, 3, 3, false,
            {A | kP1, A | kP1, A | kP0, A | kP2, A | kP2, A | kP2});
    }
    {
        BmpBuild b;
        b.width = 5, b.height = 2, b.bits = 4, b.compression = 2, b.palette = {kP0, kP1, kP2, kP3};
        b.pixels = {5, 0x12, 0,    0,     // row 0: 1, 2, 1, 2, 1
                    0, 3,    0x31, 0x20,  // row 1: absolute 3, 1, 2
                    0, 1};
        add("RLE4 with an absolute run and an early end", b, 3, 4, true,
            {A | kP3, A | kP1, A | kP2, 0, 0, A | kP1, A | kP2, A | kP1, A | kP2, A | kP1});
    }
    return v;
}

}  // namespace dibfuzz
