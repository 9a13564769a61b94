// PNG decoding and encoding through libspng, for every platform but Windows.
#include "png/PngCodec.h"

#include <spng.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace DibNS {
namespace {

struct ContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

bool HostIsLittleEndian() {
    const uint16_t probe = 1;
    uint8_t first;
    memcpy(&first, &probe, 1);
    return first == 1;
}

PngSamples NativeSamples(const PngFacts& facts) {
    PngSamples s{PngSamples::Gray, facts.bitDepth, false, HostIsLittleEndian()};
    switch (facts.colorType) {
        case kPngGray: s.kind = PngSamples::Gray; break;
        case kPngRgb: s.kind = PngSamples::Rgb; break;
        case kPngPalette: s.kind = PngSamples::Index; break;
        case kPngGrayAlpha: s.kind = PngSamples::GrayAlpha; break;
        default: s.kind = PngSamples::Rgba; break;
    }
    return s;
}

}  // namespace

bool DecodePngInto(const uint8_t* data, size_t size, const PngFacts& facts, DibBitmapData& target) {
    // libspng stops once the last row is out, never reaching the Adler-32 or the stream's end: the
    // check every build makes first refuses what it would let pass.
    if (!CheckPngData(data, size, facts)) return false;
    // The chunks' CRCs are checked already; zlib's Adler-32 of the inflated data adds a pass over every
    // byte and libspng never reaches it for a complete image anyway.
    Context ctx(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
    if (!ctx) return false;
    // ExaminePng has checked every CRC and kept only the chunks decoding needs; the limits are there
    // all the same, so that nothing here depends on that alone. The chunk limits bound the chunks
    // libspng keeps in memory (IDAT is streamed, not kept): 64 KiB holds any palette.
    if (spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE) != 0) return false;
    if (spng_set_image_limits(ctx.get(), facts.width, facts.height) != 0) return false;
    if (spng_set_chunk_limits(ctx.get(), 1u << 16, 1u << 16) != 0) return false;
    if (spng_set_png_buffer(ctx.get(), data, size) != 0) return false;

    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return false;
    if (ihdr.width != facts.width || ihdr.height != facts.height || ihdr.bit_depth != facts.bitDepth ||
        ihdr.color_type != facts.colorType)
        return false;
    size_t bytes = 0;
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &bytes) != 0) return false;
    const size_t stride = bytes / facts.height;
    if (stride * facts.height != bytes) return false;
    // Output bounded by the dimensions: whatever the compressed data holds, no more than this is made.
    if (!facts.interlaced) {
        // Row by row through a small buffer that stays in cache, straight into a new section.
        PngSection section;
        if (!section.Make(facts)) return false;
        std::unique_ptr<uint8_t[]> row(new uint8_t[stride]);
        if (spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE) != 0) return false;
        const PngSamples samples = NativeSamples(facts);
        for (uint32_t y = 0; y < facts.height; ++y) {
            const int status = spng_decode_row(ctx.get(), row.get(), stride);
            if (status != 0 && !(status == SPNG_EOI && y + 1 == facts.height)) return false;
            ExpandPngRow(facts, samples, row.get(), facts.width, section.TopDownRow(y));
        }
        section.HandTo(target, facts.HasAlpha());
        return true;
    }
    // libspng's own de-interlacing misplaces pixels below 8 bits per pixel (seen with 0.7.3), so it
    // only unfilters the passes' rows here and we put each pixel in its place.
    std::unique_ptr<uint8_t[]> samples(new uint8_t[bytes]);
    memset(samples.get(), 0, bytes);  // the bits that pad each row are never written by a pass
    if (spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE) != 0) return false;
    const unsigned channels = facts.colorType == kPngRgb         ? 3
                              : facts.colorType == kPngGrayAlpha ? 2
                              : facts.colorType == kPngRgba      ? 4
                                                                 : 1;
    const unsigned bitsPerPixel = channels * facts.bitDepth;
    std::unique_ptr<uint8_t[]> scanline(new uint8_t[stride]);
    int status = 0;
    do {
        spng_row_info row{};
        if (spng_get_row_info(ctx.get(), &row) != 0) return false;
        status = spng_decode_scanline(ctx.get(), scanline.get(), stride);
        if ((status != 0 && status != SPNG_EOI) || row.pass < 0 || row.pass > 6 || row.row_num >= facts.height)
            return false;
        ScatterAdam7Row(scanline.get(), row.pass, facts.width, bitsPerPixel, samples.get() + row.row_num * stride);
    } while (status == 0);
    ctx.reset();
    return StorePngImage(facts, NativeSamples(facts), samples.get(), stride, target);
}

bool EncodePng(const DibBitmapData& image, bool alpha, int level, std::vector<uint8_t>& out) {
    const int width = image.Width(), height = image.Height();
    if (!image.pBits || width <= 0 || height <= 0) return false;
    const size_t channels = alpha ? 4 : 3;
    const size_t rowBytes = static_cast<size_t>(width) * channels;
    // Top row first, R, G, B (, A) as the file stores them.
    std::unique_ptr<uint8_t[]> rows(new uint8_t[rowBytes * static_cast<size_t>(height)]);
    const uint8_t* pixels = static_cast<const uint8_t*>(image.pBits);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = pixels + static_cast<size_t>(height - 1 - y) * width * 4;
        uint8_t* o = rows.get() + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x, in += 4, o += channels) {
            o[0] = in[2];
            o[1] = in[1];
            o[2] = in[0];
            if (alpha) o[3] = in[3];
        }
    }

    Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return false;
    if (spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1) != 0) return false;
    if (spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, level) != 0) return false;
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(width);
    ihdr.height = static_cast<uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return false;
    if (spng_encode_image(ctx.get(), rows.get(), rowBytes * static_cast<size_t>(height), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) != 0)
        return false;
    size_t length = 0;
    int error = 0;
    // The buffer is ours from here on, to be freed with free().
    std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(ctx.get(), &length, &error), &std::free);
    if (!png || error != 0) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(png.get());
    out.assign(bytes, bytes + length);
    return true;
}

}  // namespace DibNS
