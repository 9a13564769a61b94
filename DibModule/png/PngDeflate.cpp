// PNG decoding and encoding over libdeflate with our own row filters, for every platform but Windows.
//
// Decoding: the IDAT payloads (one zlib stream) inflate in one call into a buffer of exactly the filtered
// image's size, known from the header: libdeflate checks the stream's Adler-32, and a stream that ends
// before the image is complete, or would give more, is refused. Bytes after the end of the zlib stream
// inside the last IDAT are ignored, as most readers do: the image and its checksum are whole by then.
// Each row is then unfiltered in place (its predecessor is already done, right above it in the buffer)
// and expanded into the section while it is still in cache.
//
// Encoding: every row gets the filter whose output has the least sum of absolute values (bytes taken as
// signed), a cheap and well-tried predictor of what deflate compresses best; level 0 stores rows
// unfiltered. Levels 0..9 map to libdeflate's levels (kDeflateLevel): 0 stores, 1..5 are the same number,
// 6 (the default) is libdeflate's 7, which gives files no larger than zlib's 6 at about libdeflate 6's
// speed, 7 and 8 are 8 and 9, and 9 is 10, the first of libdeflate's near-optimal levels (its 12 takes
// about six times as long again for a few per cent).
#include "errors/LastError.h"
#include "png/PngCodec.h"
#include "png/PngFilters.h"

#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace DibNS {
namespace {

uint32_t Get32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

unsigned Channels(uint8_t colorType) {
    return colorType == kPngRgb ? 3 : colorType == kPngGrayAlpha ? 2 : colorType == kPngRgba ? 4 : 1;
}

PngSamples FileSamples(const PngFacts& facts) {
    PngSamples s{PngSamples::Gray, facts.bitDepth, false, false};
    switch (facts.colorType) {
        case kPngGray: s.kind = PngSamples::Gray; break;
        case kPngRgb: s.kind = PngSamples::Rgb; break;
        case kPngPalette: s.kind = PngSamples::Index; break;
        case kPngGrayAlpha: s.kind = PngSamples::GrayAlpha; break;
        default: s.kind = PngSamples::Rgba; break;
    }
    return s;
}

const int kDeflateLevel[10] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10};

// One decompressor and one compressor per thread, kept: making them costs more than a small icon's decode.
struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

libdeflate_decompressor* ThreadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
    return d.get();
}

libdeflate_compressor* ThreadCompressor(int level) {
    thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> c;
    thread_local int cachedLevel = -1;
    if (!c || cachedLevel != level) {
        c.reset();
        c.reset(libdeflate_alloc_compressor(level));
        cachedLevel = c ? level : -1;
    }
    return c.get();
}

// The rows of one pass (or of the whole image when not interlaced) in the filtered data.
struct PassLayout {
    uint32_t width = 0, height = 0;
    size_t rowBytes = 0;  // without the filter byte
    size_t offset = 0;
};

size_t RowBytes(uint32_t width, unsigned bitsPerPixel) {
    return static_cast<size_t>((static_cast<uint64_t>(width) * bitsPerPixel + 7) / 8);
}

// Each pass's rows and the total of filtered bytes; false when that does not fit memory's addresses.
bool Layout(const PngFacts& f, unsigned bitsPerPixel, PassLayout (&passes)[7], int& count, size_t& total) {
    uint64_t at = 0;
    count = f.interlaced ? 7 : 1;
    for (int p = 0; p < count; ++p) {
        PassLayout& l = passes[p];
        if (f.interlaced) {
            const Adam7Pass& a = kAdam7[p];
            l.width = f.width > a.x0 ? (f.width - a.x0 + a.dx - 1) / a.dx : 0;
            l.height = f.height > a.y0 ? (f.height - a.y0 + a.dy - 1) / a.dy : 0;
        } else {
            l.width = f.width;
            l.height = f.height;
        }
        l.rowBytes = RowBytes(l.width, bitsPerPixel);
        l.offset = static_cast<size_t>(at);
        if (l.width && l.height) at += static_cast<uint64_t>(l.height) * (l.rowBytes + 1);
        if (at > SIZE_MAX / 2) return false;
    }
    total = static_cast<size_t>(at);
    return true;
}

// Calls idat(offset, length) for each IDAT chunk, up to IEND: bytes after IEND are no part of the image and
// may be anything. The lengths are checked again so that nothing here rests on ExaminePng alone.
template <class Idat>
void ForEachChunk(const uint8_t* data, size_t size, Idat idat) {
    for (size_t at = 8; size - at >= 12;) {
        const size_t length = Get32(data + at);
        if (length > size - at - 12 || memcmp(data + at + 4, "IEND", 4) == 0) return;
        if (memcmp(data + at + 4, "IDAT", 4) == 0) idat(at, length);
        at += length + 12;
    }
}

// Unfilters the rows of one pass in place, calling row(y, bytes) with each finished row.
template <class RowDone>
bool UnfilterPass(uint8_t* data, const PassLayout& l, unsigned bpp, const uint8_t* zeros, RowDone rowDone) {
    if (!l.width || !l.height) return true;
    const png::PngFilterKernels& k = png::ActiveFilterKernels();
    const uint8_t* prev = zeros;
    for (uint32_t y = 0; y < l.height; ++y) {
        uint8_t* line = data + l.offset + static_cast<size_t>(y) * (l.rowBytes + 1);
        const unsigned filter = line[0];
        if (filter >= png::kFilterTypes) {
            SetLastDibError(DibError::Corrupt, "PNG: unknown filter type %u in row %u", filter, y);
            return false;
        }
        k.unfilter(filter, line + 1, prev, l.rowBytes, bpp);
        rowDone(y, line + 1);
        prev = line + 1;
    }
    return true;
}

}  // namespace

bool DecodePngInto(const uint8_t* data, size_t size, const PngFacts& facts, DibBitmapData& target) {
    const unsigned bitsPerPixel = Channels(facts.colorType) * facts.bitDepth;
    const unsigned bpp = bitsPerPixel < 8 ? 1 : bitsPerPixel / 8;
    PassLayout passes[7];
    int passCount = 0;
    size_t total = 0;
    if (!Layout(facts, bitsPerPixel, passes, passCount, total)) {
        SetLastDibError(DibError::TooLarge, "PNG: %u x %u pixels are too many to decode here", facts.width,
                        facts.height);
        return false;
    }

    // The zlib stream: one IDAT's body where it is, or the bodies of several side by side.
    const uint8_t* stream = nullptr;
    size_t streamSize = 0;
    std::unique_ptr<uint8_t[]> joined;
    {
        size_t idats = 0, bytes = 0, first = 0;
        ForEachChunk(data, size, [&](size_t at, size_t length) {
            if (idats++ == 0) first = at + 8;
            bytes += length;
        });
        if (idats == 1) {
            stream = data + first;
        } else if (idats > 1) {
            joined.reset(new uint8_t[bytes]);
            size_t put = 0;
            ForEachChunk(data, size, [&](size_t at, size_t length) {
                memcpy(joined.get() + put, data + at + 8, length);
                put += length;
            });
            stream = joined.get();
        }
        streamSize = bytes;
    }
    if (!stream) {
        SetLastDibError(DibError::Corrupt, "PNG: no image data");
        return false;
    }

    std::unique_ptr<uint8_t[]> filtered(new uint8_t[total]);
    size_t usedIn = 0, madeOut = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(ThreadDecompressor(), stream, streamSize,
                                                                   filtered.get(), total, &usedIn, &madeOut);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
        SetLastDibError(DibError::Corrupt, "PNG: the compressed data holds more than the image's %llu bytes",
                        static_cast<unsigned long long>(total));
        return false;
    }
    if (result != LIBDEFLATE_SUCCESS) {
        SetLastDibError(DibError::Corrupt,
                        "PNG: the compressed data is damaged or cut short (bad deflate data or Adler-32 checksum)");
        return false;
    }
    if (madeOut != total) {
        SetLastDibError(DibError::Corrupt, "PNG: the compressed data ends after %llu of the image's %llu bytes",
                        static_cast<unsigned long long>(madeOut), static_cast<unsigned long long>(total));
        return false;
    }

    // The row above the first row of each pass: zeros as wide as the widest pass.
    size_t zeroBytes = 1;
    for (int p = 0; p < passCount; ++p) zeroBytes = passes[p].rowBytes > zeroBytes ? passes[p].rowBytes : zeroBytes;
    std::unique_ptr<uint8_t[]> zeros(new uint8_t[zeroBytes]());
    const PngSamples samples = FileSamples(facts);

    if (!facts.interlaced) {
        PngSection section;
        if (!section.Make(facts, true)) return false;
        if (!UnfilterPass(filtered.get(), passes[0], bpp, zeros.get(), [&](uint32_t y, const uint8_t* row) {
                ExpandPngRow(facts, samples, row, facts.width, section.TopDownRow(y));
            }))
            return false;
        section.HandTo(target, facts.HasAlpha());
        return true;
    }
    // Adam7: each pass's pixels go to their places in the full rows, then the rows are expanded.
    const size_t stride = RowBytes(facts.width, bitsPerPixel);
    std::unique_ptr<uint8_t[]> image(new uint8_t[stride * facts.height]());  // padding bits stay zero
    for (int p = 0; p < passCount; ++p) {
        const Adam7Pass& a = kAdam7[p];
        if (!UnfilterPass(filtered.get(), passes[p], bpp, zeros.get(), [&](uint32_t y, const uint8_t* row) {
                ScatterAdam7Row(row, p, facts.width, bitsPerPixel, image.get() + (a.y0 + y * a.dy) * stride);
            }))
            return false;
    }
    filtered.reset();
    return StorePngImage(facts, samples, image.get(), stride, target);
}

bool EncodePng(const DibBitmapData& image, bool alpha, int level, std::vector<uint8_t>& out) {
    const int width = image.Width(), height = image.Height();
    if (!image.pBits || width <= 0 || height <= 0) {
        SetLastDibError(DibError::InvalidArgument, "PNG: no image to encode");
        return false;
    }
    level = level < 0 ? 0 : level > 9 ? 9 : level;
    const unsigned channels = alpha ? 4 : 3;
    const size_t rowBytes = static_cast<size_t>(width) * channels;
    const size_t filteredBytes = (rowBytes + 1) * static_cast<size_t>(height);
    std::unique_ptr<uint8_t[]> filtered(new uint8_t[filteredBytes]);
    // Two source rows (this one and the one above, R, G, B (, A) as the file stores them) and one
    // candidate row per filter.
    std::unique_ptr<uint8_t[]> scratch(new uint8_t[rowBytes * (2 + png::kFilterTypes)]());
    uint8_t* cur = scratch.get();
    uint8_t* prev = cur + rowBytes;  // zeros above the first row
    uint8_t* candidates = prev + rowBytes;
    const png::PngFilterKernels& k = png::ActiveFilterKernels();
    const uint8_t* pixels = static_cast<const uint8_t*>(image.pBits);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = pixels + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4;
        if (alpha) {
            for (int x = 0; x < width; ++x) {
                uint32_t v;
                memcpy(&v, in + 4 * static_cast<size_t>(x), 4);
                v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
                memcpy(cur + 4 * static_cast<size_t>(x), &v, 4);
            }
        } else {
            for (int x = 0; x < width; ++x, in += 4) {
                uint8_t* o = cur + 3 * static_cast<size_t>(x);
                o[0] = in[2];
                o[1] = in[1];
                o[2] = in[0];
            }
        }
        uint8_t* line = filtered.get() + static_cast<size_t>(y) * (rowBytes + 1);
        if (level == 0) {
            line[0] = png::kFilterNone;
            memcpy(line + 1, cur, rowBytes);
        } else {
            unsigned best = 0;
            uint64_t bestCost = UINT64_MAX;
            for (unsigned f = 0; f < png::kFilterTypes; ++f) {
                uint8_t* candidate = candidates + f * rowBytes;
                k.filter(f, cur, prev, rowBytes, channels, candidate);
                const uint64_t cost = k.cost(candidate, rowBytes);
                if (cost < bestCost) bestCost = cost, best = f;
            }
            line[0] = static_cast<uint8_t>(best);
            memcpy(line + 1, candidates + best * rowBytes, rowBytes);
        }
        uint8_t* swap = prev;
        prev = cur;
        cur = swap;
    }

    libdeflate_compressor* compressor = ThreadCompressor(kDeflateLevel[level]);
    if (!compressor) {
        SetLastDibError(DibError::OutOfMemory, "PNG: no memory for the compressor");
        return false;
    }
    const size_t bound = libdeflate_zlib_compress_bound(compressor, filteredBytes);
    std::unique_ptr<uint8_t[]> compressed(new uint8_t[bound]);
    const size_t compressedBytes =
        libdeflate_zlib_compress(compressor, filtered.get(), filteredBytes, compressed.get(), bound);
    if (compressedBytes == 0) {
        SetLastDibError(DibError::OutOfMemory, "PNG: compression failed");
        return false;
    }
    filtered.reset();

    // Signature, IHDR, the stream in IDATs of at most 1 GiB (a chunk's length stays below 2^31), IEND.
    constexpr size_t kMaxIdat = size_t(1) << 30;
    const size_t idats = (compressedBytes + kMaxIdat - 1) / kMaxIdat;
    std::vector<uint8_t> file;
    file.reserve(8 + 25 + compressedBytes + idats * 12 + 12);
    auto chunk = [&](const char* type, const uint8_t* body, size_t length) {
        uint8_t head[8];
        Put32(head, static_cast<uint32_t>(length));
        memcpy(head + 4, type, 4);
        file.insert(file.end(), head, head + 8);
        file.insert(file.end(), body, body + length);
        uint8_t crc[4];
        // Never a null buffer: libdeflate_crc32 then gives the initial value, as zlib's crc32 does.
        uint32_t sum = libdeflate_crc32(0, type, 4);
        if (length) sum = libdeflate_crc32(sum, body, length);
        Put32(crc, sum);
        file.insert(file.end(), crc, crc + 4);
    };
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    file.insert(file.end(), kSignature, kSignature + 8);
    uint8_t ihdr[13];
    Put32(ihdr, static_cast<uint32_t>(width));
    Put32(ihdr + 4, static_cast<uint32_t>(height));
    ihdr[8] = 8;
    ihdr[9] = alpha ? kPngRgba : kPngRgb;
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    chunk("IHDR", ihdr, sizeof ihdr);
    for (size_t at = 0; at < compressedBytes; at += kMaxIdat)
        chunk("IDAT", compressed.get() + at, compressedBytes - at < kMaxIdat ? compressedBytes - at : kMaxIdat);
    chunk("IEND", nullptr, 0);
    out.swap(file);
    return true;
}

}  // namespace DibNS
