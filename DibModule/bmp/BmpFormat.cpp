// The BMP reader's header examination and pixel decoding, for every variant the format has and Windows
// opens: see BmpFormat.h for the two steps and DibModule.h (LoadAs32) for the rules a caller sees.
#include "bmp/BmpFormat.h"

#include "bmp/BmpPixels.h"
#include "compose/Kernels.h"
#include "errors/LastError.h"
#include "limits/ReaderLimits.h"

#include <climits>
#include <cstring>
#include <vector>

namespace DibNS {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kJpeg = 4, kPng = 5, kAlphaBitfields = 6;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// A field of the info header, or 0 where a short header does not hold it.
struct InfoFields {
    const uint8_t* p;
    uint32_t size;
    uint32_t U32(uint32_t at) const { return at + 4 <= size ? Get32(p + at) : 0; }
    uint16_t U16(uint32_t at) const { return at + 2 <= size ? Get16(p + at) : 0; }
};

int KindOf(uint32_t size) {
    if (size == 12) return DibBmpCore;
    if (size == 64 || (size >= 16 && size < 40)) return DibBmpOs2;
    if (size >= 124) return DibBmpV5;
    if (size >= 108) return DibBmpV4;
    if (size >= 56) return DibBmpV3;
    if (size >= 52) return DibBmpV2;
    return DibBmpInfo;
}

const char* CompressionName(uint32_t compression, bool os2) {
    switch (compression) {
        case kJpeg: return os2 ? "OS/2 RLE24" : "BI_JPEG (an embedded JPEG)";
        case kPng: return "BI_PNG (an embedded PNG)";
        case kBitfields: return os2 ? "OS/2 Huffman 1D" : "BI_BITFIELDS";
        case 11:
        case 12:
        case 13: return "CMYK";
        default: return "an unknown compression";
    }
}

// A mask is usable when its bits are one run (or it is empty).
bool Contiguous(uint32_t mask) {
    if (!mask) return true;
    while (!(mask & 1)) mask >>= 1;
    return (mask & (mask + 1)) == 0;
}

}  // namespace

bool CheckSectionLimit(uint64_t width, uint64_t height, const char* format) {
    if (width <= UINT32_MAX && height <= UINT32_MAX && width * height <= static_cast<uint64_t>(INT_MAX) / 4)
        return true;
    SetLastDibError(DibError::TooLarge, "%s image of %llu x %llu pixels exceeds the section limit (2 GiB)", format,
                    static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
    return false;
}

BmpExamine ExamineBmp(const uint8_t* data, size_t available, uint64_t total, BmpLayout& out, uint64_t& needed,
                      bool readerLimits) {
    const auto refused = BmpExamine::Refused;
    if (total < 2 || data[0] != 'B' || data[1] != 'M') {
        SetLastDibError(DibError::NotAnImage, "not a BMP: no 'BM' signature");
        return refused;
    }
    if (total < kFileHeaderSize + 4) {
        SetLastDibError(DibError::Corrupt, "BMP truncated: %llu bytes, cut short in its headers",
                        static_cast<unsigned long long>(total));
        return refused;
    }
    if (available < kFileHeaderSize + 4) {
        needed = kFileHeaderSize + 4;
        return BmpExamine::NeedMore;
    }
    const uint32_t headerSize = Get32(data + 14);
    if (headerSize < 12 || (headerSize > 12 && headerSize < 16)) {
        SetLastDibError(DibError::Corrupt, "BMP info header of %u bytes (no such header)", headerSize);
        return refused;
    }
    const uint64_t infoEnd = uint64_t(kFileHeaderSize) + headerSize;
    if (infoEnd > total) {
        SetLastDibError(DibError::Corrupt,
                        "BMP truncated: its info header of %u bytes runs past the end of the %llu-byte input",
                        headerSize, static_cast<unsigned long long>(total));
        return refused;
    }
    // Only the fields of the largest known header are read; the rest of a longer one is skipped.
    const uint32_t readable = headerSize < 124 ? headerSize : 124;
    if (available < kFileHeaderSize + readable) {
        needed = kFileHeaderSize + readable;
        return BmpExamine::NeedMore;
    }
    const int kind = KindOf(headerSize);
    const bool core = kind == DibBmpCore, os2 = kind == DibBmpOs2;
    const InfoFields info{data + kFileHeaderSize, readable};

    BmpLayout layout;
    layout.headerSize = headerSize;
    layout.headerKind = kind;
    layout.pixelOffset = Get32(data + 10);
    int64_t width, height;
    if (core) {
        width = info.U16(4);  // unsigned in this header: no top-down images
        height = info.U16(6);
        layout.bitCount = info.U16(10);
    } else {
        width = static_cast<int32_t>(info.U32(4));
        height = static_cast<int32_t>(info.U32(8));
        layout.bitCount = info.U16(14);
        layout.compression = info.U32(16);
    }
    const int bits = layout.bitCount;
    const uint32_t compression = layout.compression;

    // The kind of pixels first: an image of a kind this reader does not read says so whatever its size.
    if (compression == kJpeg || compression == kPng || (os2 && compression == kBitfields) ||
        (compression > kAlphaBitfields)) {
        SetLastDibError(DibError::Unsupported, "BMP with %s (compression %u)", CompressionName(compression, os2),
                        compression);
        return refused;
    }
    const bool masked = compression == kBitfields || compression == kAlphaBitfields;
    bool depthOk;
    if (core) depthOk = compression == kRgb && (bits == 1 || bits == 4 || bits == 8 || bits == 24);
    else if (compression == kRgb)
        depthOk = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    else if (compression == kRle8) depthOk = bits == 8;
    else if (compression == kRle4) depthOk = bits == 4;
    else depthOk = bits == 16 || bits == 32;
    if (!depthOk) {
        if (compression == kRgb) SetLastDibError(DibError::Unsupported, "BMP with %d bits per pixel", bits);
        else
            SetLastDibError(DibError::Corrupt, "BMP with %d bits per pixel and compression %u (no such pairing)", bits,
                            compression);
        return refused;
    }
    if (width <= 0 || height == 0 || height == INT32_MIN) {
        SetLastDibError(DibError::Corrupt, "BMP of %lld x %lld pixels", static_cast<long long>(width),
                        static_cast<long long>(height));
        return refused;
    }
    const bool rle = compression == kRle8 || compression == kRle4;
    if (rle && height < 0) {
        SetLastDibError(DibError::Corrupt, "top-down BMP with RLE compression (RLE images are bottom-up)");
        return refused;
    }
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
    if (readerLimits ? !CheckImageLimits(static_cast<uint64_t>(width), rows, total, "BMP")
                     : !CheckSectionLimit(static_cast<uint64_t>(width), rows, "BMP"))
        return refused;
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(rows);
    layout.topDown = height < 0;

    // Colour masks: in the header from 52 bytes on (all but OS/2), else after a 40-byte header. A 40-byte
    // header whose pixels start before the masks would end has none: its pixels are read as BI_RGB ones.
    uint64_t tableStart = infoEnd;
    if (bits == 16 || bits == 32) {
        uint32_t masks[4] = {};
        bool haveMasks = false;
        if (masked && kind >= DibBmpV2) {
            for (int i = 0; i < 4; ++i) masks[i] = info.U32(40 + 4 * i);
            if (kind == DibBmpV2) masks[3] = 0;  // the 52-byte header has no alpha mask
            haveMasks = true;
        } else if (masked) {
            const uint32_t count = compression == kAlphaBitfields ? 4 : 3;
            if (layout.pixelOffset >= infoEnd + 4 * count) {
                if (infoEnd + 4 * count > total) {
                    SetLastDibError(DibError::Corrupt, "BMP truncated: its colour masks run past the end of the input");
                    return refused;
                }
                if (available < infoEnd + 4 * count) {
                    needed = infoEnd + 4 * count;
                    return BmpExamine::NeedMore;
                }
                for (uint32_t i = 0; i < count; ++i) masks[i] = Get32(data + infoEnd + 4 * i);
                tableStart = infoEnd + 4 * count;
                haveMasks = true;
            }
        }
        // Masks that select no colour at all are taken as missing.
        if (haveMasks && !(masks[0] | masks[1] | masks[2])) haveMasks = false;
        if (haveMasks) {
            const uint64_t limit = bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
            for (int i = 0; i < 4; ++i) {
                if (!Contiguous(masks[i])) {
                    SetLastDibError(DibError::Unsupported, "BMP with a colour mask that is not contiguous (0x%08X)",
                                    masks[i]);
                    return refused;
                }
                if (masks[i] > limit) {
                    SetLastDibError(DibError::Corrupt, "BMP colour mask 0x%08X reaches past the %d bits of a pixel",
                                    masks[i], bits);
                    return refused;
                }
                for (int j = 0; j < i; ++j)
                    if (masks[i] & masks[j]) {
                        SetLastDibError(DibError::Unsupported, "BMP with overlapping colour masks (0x%08X, 0x%08X)",
                                        masks[j], masks[i]);
                        return refused;
                    }
            }
        }
        if (bits == 16) {
            layout.coding = BmpCoding::Masks;
            if (!haveMasks) {
                masks[0] = 0x7C00;  // 5-5-5, the format's default
                masks[1] = 0x03E0;
                masks[2] = 0x001F;
                masks[3] = 0;
            }
            memcpy(layout.masks, masks, sizeof masks);
        } else if (haveMasks && !(masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF &&
                                  (masks[3] == 0xFF000000u || masks[3] == 0))) {
            layout.coding = BmpCoding::Masks;
            memcpy(layout.masks, masks, sizeof masks);
        } else if (haveMasks) {
            // B, G, R bytes, with or without the alpha byte.
            layout.coding = masks[3] ? BmpCoding::Bgra32 : BmpCoding::Bgrx32;
            memcpy(layout.masks, masks, sizeof masks);
        } else {
            layout.coding = BmpCoding::Bgra32;
        }
        layout.alpha = layout.coding == BmpCoding::Bgra32 || (layout.coding == BmpCoding::Masks && masks[3] != 0);
    } else if (bits == 24) {
        layout.coding = BmpCoding::Bgr24;
    } else {
        layout.coding = compression == kRle8   ? BmpCoding::Rle8
                        : compression == kRle4 ? BmpCoding::Rle4
                                               : BmpCoding::Indexed;
        // The colour table: 3-byte entries after the 12-byte header, 4-byte ones otherwise; biClrUsed
        // entries (0: all 2^bits), as many as fit before the pixels and inside the input.
        const uint32_t entrySize = core ? 3 : 4;
        const uint32_t full = 1u << bits;
        const uint32_t used = core ? 0 : info.U32(32);
        uint64_t entries = used == 0 || used > full ? full : used;
        const uint64_t room = layout.pixelOffset > tableStart ? layout.pixelOffset - tableStart : 0;
        if (entries > room / entrySize) entries = room / entrySize;
        const uint64_t inInput = total > tableStart ? (total - tableStart) / entrySize : 0;
        if (entries > inInput) entries = inInput;
        if (entries == 0) {
            SetLastDibError(DibError::Corrupt, "BMP colour table missing: no room for it before the pixels at %llu",
                            static_cast<unsigned long long>(layout.pixelOffset));
            return refused;
        }
        const uint64_t tableEnd = tableStart + entries * entrySize;
        if (available < tableEnd) {
            needed = tableEnd;
            return BmpExamine::NeedMore;
        }
        layout.paletteEntries = static_cast<uint32_t>(entries);
        for (uint32_t i = 0; i < 256; ++i) {
            uint8_t* entry = layout.palette[i];
            if (i < entries) memcpy(entry, data + tableStart + i * entrySize, 3);
            entry[3] = 255;
        }
    }

    // Where the pixels end. Uncompressed: the last row needs only the bytes that hold its pixels. RLE: the
    // stream runs on to its end-of-bitmap marker, at most to the end of the input.
    if (rle) {
        if (layout.pixelOffset >= total) {
            SetLastDibError(DibError::Corrupt,
                            "BMP truncated: its pixel data at %llu lies past the end of the %llu-byte input",
                            static_cast<unsigned long long>(layout.pixelOffset),
                            static_cast<unsigned long long>(total));
            return refused;
        }
        layout.end = total;
    } else {
        const uint64_t rowBits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bits);
        const uint64_t rowBytes = (rowBits + 7) / 8;
        // 32-bit rows need no filler; every other row is filled to a multiple of 4 bytes.
        layout.stride = (rowBits + 31) / 32 * 4;
        layout.end = layout.pixelOffset + layout.stride * (rows - 1) + rowBytes;
        if (layout.end > total) {
            SetLastDibError(DibError::Corrupt,
                            "BMP truncated: its pixels need %llu bytes at %llu, past the end of the %llu-byte input",
                            static_cast<unsigned long long>(layout.end - layout.pixelOffset),
                            static_cast<unsigned long long>(layout.pixelOffset),
                            static_cast<unsigned long long>(total));
            return refused;
        }
    }
    out = layout;
    return BmpExamine::Ok;
}

namespace {

// n-bit fields scaled to 8 bits by exact rounding: round(v * 255 / (2^n - 1)).
class Channel {
public:
    explicit Channel(uint32_t mask) {
        if (!mask) return;
        while (!((mask >> m_shift) & 1)) ++m_shift;
        m_max = mask >> m_shift;
        if (m_max <= 0xFFFF) {
            m_table.resize(m_max + 1);
            for (uint32_t v = 0; v <= m_max; ++v) m_table[v] = Scale(v);
        }
    }
    bool Present() const { return m_max != 0; }
    uint32_t Field(uint32_t pixel) const { return (pixel >> m_shift) & m_max; }
    uint8_t operator()(uint32_t pixel) const {
        if (!m_max) return 0;
        const uint32_t v = Field(pixel);
        return m_table.empty() ? Scale(v) : m_table[v];
    }

private:
    uint8_t Scale(uint32_t v) const {
        return static_cast<uint8_t>((uint64_t(v) * 510 + m_max) / (uint64_t(m_max) * 2));
    }
    uint32_t m_shift = 0;
    uint32_t m_max = 0;
    std::vector<uint8_t> m_table;
};

// Alpha 255 everywhere: a file whose alpha values are all zero shows opaque.
// A word whose alpha byte (the fourth in memory) is 255 and the others 0, on any byte order.
uint32_t AlphaWord() {
    const uint8_t bytes[4] = {0, 0, 0, 255};
    uint32_t word;
    memcpy(&word, bytes, 4);
    return word;
}

void MakeOpaque(uint8_t* pixels, size_t count) {
    const uint32_t alpha = AlphaWord();
    for (size_t i = 0; i < count; ++i) {
        uint32_t word;
        memcpy(&word, pixels + 4 * i, 4);
        word |= alpha;
        memcpy(pixels + 4 * i, &word, 4);
    }
}

// Whether any pixel's alpha byte is not zero: whole words ORed 64 pixels at a time (a loop compilers
// vectorise), stopping at the first block that has one, so an image with alpha is rarely read far.
bool AnyAlpha(const uint8_t* pixels, size_t count) {
    auto alphaOf = [](uint32_t word) {
        uint8_t bytes[4];
        memcpy(bytes, &word, 4);
        return bytes[3];
    };
    size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        uint32_t any = 0;
        for (size_t k = 0; k < 64; ++k) {
            uint32_t word;
            memcpy(&word, pixels + 4 * (i + k), 4);
            any |= word;
        }
        if (alphaOf(any)) return true;
    }
    for (; i < count; ++i)
        if (pixels[4 * i + 3]) return true;
    return false;
}

// Walks an RLE stream; with `out` null it only checks it and counts the pixels it draws. Pixels are
// written at most once (positions only move forward), runs past the row's end are cut, and nothing
// below the image's top is drawn. False (reason recorded) when the stream ends before its end-of-bitmap
// marker.
bool WalkRle(const uint8_t* data, uint64_t size, const BmpLayout& layout, uint8_t* out, uint64_t& drawn) {
    const bool four = layout.coding == BmpCoding::Rle4;
    const uint64_t width = static_cast<uint64_t>(layout.width), height = static_cast<uint64_t>(layout.height);
    const uint8_t* p = data + layout.pixelOffset;
    const uint8_t* const end = data + size;
    uint64_t x = 0, y = 0;
    drawn = 0;
    auto put = [&](uint32_t index) {
        if (x < width && y < height) {
            if (out) memcpy(out + 4 * (y * width + x), layout.palette[index], 4);
            ++drawn;
        }
        ++x;
    };
    while (end - p >= 2) {
        const uint32_t count = p[0], value = p[1];
        p += 2;
        if (count) {
            if (!four && x < width && y < height) {  // one colour: the run's part inside the row at once
                const uint64_t n = count < width - x ? count : width - x;
                if (out) {
                    uint8_t* o = out + 4 * (y * width + x);
                    for (uint64_t i = 0; i < n; ++i) memcpy(o + 4 * i, layout.palette[value], 4);
                }
                drawn += n;
                x += n;
                continue;
            }
            for (uint32_t i = 0; i < count && x < width; ++i) put(four ? (i & 1 ? value & 15 : value >> 4) : value);
            continue;  // a run past the row's end is cut there
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // delta
            if (end - p < 2) break;
            x += p[0];
            y += p[1];
            p += 2;
        } else {  // absolute: `value` pixels, padded to a 2-byte boundary
            const uint64_t bytes = four ? (value + 1) / 2 : value;
            const uint64_t padded = (bytes + 1) & ~uint64_t(1);
            if (static_cast<uint64_t>(end - p) < padded) break;
            for (uint32_t i = 0; i < value; ++i) put(four ? (i & 1 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
            p += padded;
        }
    }
    SetLastDibError(DibError::Corrupt, "BMP truncated: its %s data ends before its end-of-bitmap marker (at byte %llu)",
                    four ? "RLE4" : "RLE8", static_cast<unsigned long long>(p - data));
    return false;
}

}  // namespace

bool DecodeBmp(const uint8_t* data, uint64_t size, const BmpLayout& layout, DibBitmapData& target) {
    const size_t width = static_cast<size_t>(layout.width), rows = static_cast<size_t>(layout.height);
    const size_t count = width * rows;
    const bool rle = layout.coding == BmpCoding::Rle8 || layout.coding == BmpCoding::Rle4;
    uint64_t drawn = 0;
    if (rle && !WalkRle(data, size, layout, nullptr, drawn)) return false;
    // Everything was checked: only the section itself can fail from here on.
    if (!AllocateSectionForOverwrite(target, layout.width, layout.height)) return false;

    uint8_t* out = static_cast<uint8_t*>(target.pBits);
    const uint8_t* pixels = data + layout.pixelOffset;
    const size_t outStride = width * 4;
    const size_t stride = static_cast<size_t>(layout.stride);
    // Row i of the section (counted from the bottom) comes from this row of the data.
    auto sourceRow = [&](size_t i) { return pixels + (layout.topDown ? rows - 1 - i : i) * stride; };

    switch (layout.coding) {
        case BmpCoding::Rle8:
        case BmpCoding::Rle4:
            // Pixels the stream leaves undrawn show what lies beneath, as when Windows draws such an
            // image: transparent black.
            memset(out, 0, count * 4);
            WalkRle(data, size, layout, out, drawn);
            target.bAlpha = drawn < count;
            return true;
        case BmpCoding::Indexed: {
            uint32_t palette[256];
            memcpy(palette, layout.palette, sizeof palette);
            const unsigned bits = static_cast<unsigned>(layout.bitCount);
            for (size_t i = 0; i < rows; ++i) {
                const uint8_t* in = sourceRow(i);
                uint8_t* o = out + i * outStride;
                if (bits == 8) {
                    for (size_t x = 0; x < width; ++x) memcpy(o + 4 * x, &palette[in[x]], 4);
                    continue;
                }
                // 1 or 4 bits: the first pixel of each byte in its high bits.
                const unsigned perByte = 8 / bits, mask = (1u << bits) - 1;
                for (size_t x = 0; x < width; x += perByte) {
                    const unsigned byte = in[x / perByte];
                    const size_t n = width - x < perByte ? width - x : perByte;
                    for (size_t k = 0; k < n; ++k)
                        memcpy(o + 4 * (x + k), &palette[(byte >> (8 - bits * (k + 1))) & mask], 4);
                }
            }
            target.bAlpha = false;
            return true;
        }
        case BmpCoding::Bgr24: {
            const Convert24To32Fn convert = ActiveConvert24To32();
            if (!layout.topDown && stride == width * 3) {
                convert(pixels, out, count);  // no filler: one long row
            } else {
                for (size_t i = 0; i < rows; ++i) convert(sourceRow(i), out + i * outStride, width);
            }
            target.bAlpha = false;
            return true;
        }
        case BmpCoding::Bgra32: {
            const compose::CopyRowFn copy = compose::ActiveKernels().copyRow;
            if (!layout.topDown) {
                copy(out, pixels, count);
            } else {
                for (size_t i = 0; i < rows; ++i) copy(out + i * outStride, sourceRow(i), width);
            }
            target.bAlpha = AnyAlpha(out, count);
            if (!target.bAlpha) MakeOpaque(out, count);
            return true;
        }
        case BmpCoding::Bgrx32: {
            const compose::CopyRowFn copy = compose::ActiveKernels().copyRow;
            for (size_t i = 0; i < rows; ++i) copy(out + i * outStride, sourceRow(i), width);
            MakeOpaque(out, count);
            target.bAlpha = false;
            return true;
        }
        case BmpCoding::Masks: {
            const Channel red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]), alpha(layout.masks[3]);
            const bool two = layout.bitCount == 16;
            bool anyAlpha = false;
            if (two && count >= (size_t(1) << 17)) {
                // Large 16-bit images: every value's pixel once, in a table, then one lookup a pixel.
                std::vector<uint32_t> table(65536);
                uint32_t alphaSeen = 0;
                for (uint32_t v = 0; v < 65536; ++v) {
                    const uint8_t bgra[4] = {blue(v), green(v), red(v), alpha.Present() ? alpha(v) : uint8_t(255)};
                    memcpy(&table[v], bgra, 4);
                }
                for (size_t i = 0; i < rows; ++i) {
                    const uint8_t* in = sourceRow(i);
                    uint8_t* o = out + i * outStride;
                    for (size_t x = 0; x < width; ++x) {
                        const uint32_t v = Get16(in + 2 * x);
                        alphaSeen |= alpha.Field(v);
                        memcpy(o + 4 * x, &table[v], 4);
                    }
                }
                anyAlpha = alphaSeen != 0;
                target.bAlpha = anyAlpha;
                if (alpha.Present() && !anyAlpha) MakeOpaque(out, count);
                return true;
            }
            for (size_t i = 0; i < rows; ++i) {
                const uint8_t* in = sourceRow(i);
                uint8_t* o = out + i * outStride;
                for (size_t x = 0; x < width; ++x, o += 4) {
                    const uint32_t v = two ? Get16(in + 2 * x) : Get32(in + 4 * x);
                    o[0] = blue(v);
                    o[1] = green(v);
                    o[2] = red(v);
                    o[3] = alpha.Present() ? alpha(v) : 255;
                    anyAlpha = anyAlpha || (alpha.Present() && alpha.Field(v) != 0);
                }
            }
            target.bAlpha = anyAlpha;
            if (alpha.Present() && !anyAlpha) MakeOpaque(out, count);
            return true;
        }
    }
    return false;
}

}  // namespace DibNS
