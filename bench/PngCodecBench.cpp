// PNG decoding and encoding natively, against libpng's simplified API, libspng and stb_image in the same
// run (each when installed): a 1920 x 1080 user-interface image with alpha (flat panels, gradients,
// antialiased shapes with soft edges) and a set of 200 different 32 x 32 icons (antialiased discs, rings
// and rounded squares with gradients over a transparent background).
//
// Decoding reads the files libpng's simplified writer makes at its default level (ours when libpng is
// missing), so every decoder reads the same bytes and none reads only its own kind of file; ours makes a
// new bitmap (BGRA, bottom-up) per image, libpng writes BGRA into a buffer it is given, libspng and
// stb_image return RGBA in memory they allocate. Encoding is of the same pixels at level 6 (stb_image_write
// at its level 6 too); the summary gives each peer's time over ours and the file sizes.
#include "BenchSupport.h"
#include "core/Cpu.h"
#include "core/DibBitmapData.h"
#include "png/PngCodec.h"

#include <DibModule.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(DIB_HAVE_LIBPNG)
#include <png.h>
#endif
#if defined(DIB_HAVE_SPNG)
#include <spng.h>
#endif

#define STBI_ONLY_PNG
#define DIB_STB_WRITE
#include "StbImage.h"

namespace {

// Two test sets are painted and turned into PNG files once, on the first call of TheImages, and
// every benchmark then works on those same pixels and files. The decoders go through DecodeEach
// and the encoders through EncodeEach; these own the timing loop, check each result and set the
// pixel rate, while a small wrapper per library does the actual call. Argument 0 or 1 picks the
// set throughout, and one iteration covers the whole set. The main function runs the benchmarks
// first and then finds their times again by name to print the ratios.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kIconSize = 32, kIcons = 200;

// Takes y counted from the top and flips it, because the rows are stored bottom-up: in a 32 x 32
// icon, (0, 0) lands in stored row 31, at byte 31 * 32 * 4 = 3968. There is no bounds check, so
// callers must keep x and y inside the image. The pixel is overwritten, not blended.
void Put(DibNS::CDibBitmap& image, int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    SIZE size{};
    image.GetBitmapSize(size);
    uint8_t* p = static_cast<uint8_t*>(image.GetWriteDibData()) +
                 (static_cast<size_t>(size.cy - 1 - y) * static_cast<size_t>(size.cx) + static_cast<size_t>(x)) * 4;
    p[0] = b, p[1] = g, p[2] = r, p[3] = a;
}

// A window: a vertical gradient title bar, flat panels and buttons, a horizontal gradient progress bar,
// and antialiased discs and rings whose edges fade in alpha, over a soft transparent margin.
void PaintUi(DibNS::CDibBitmap& image) {
    // The branches are tried in order, so each one relies on those before it having taken their
    // pixels: the panel at x < 320, for example, starts below the title bar and inside the margin.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (x < 16 || y < 16 || x >= kWidth - 16 || y >= kHeight - 16) {
                // Distance to the nearest border, 0 to 15 here, so alpha climbs from 0 at the
                // outermost pixel to 15 * 12 = 180 before the opaque window starts.
                const int edge = std::min(std::min(x, y), std::min(kWidth - 1 - x, kHeight - 1 - y));
                Put(image, x, y, 0, 0, 0, static_cast<uint8_t>(edge * 12));
            } else if (y < 64) {
                // Runs from 0 at y = 16 to 47 * 255 / 48 = 249 at y = 63, which takes blue from
                // 200 down to 138 and green from 120 down to 79.
                const int t = (y - 16) * 255 / 48;
                Put(image, x, y, static_cast<uint8_t>(200 - t / 4), static_cast<uint8_t>(120 - t / 6), 40, 255);
            } else if (x < 320) {
                Put(image, x, y, 58, 52, 48, 255);
            } else if ((x - 360) % 200 < 160 && (y - 120) % 90 < 56 && y > 120 && x > 360 && y < 700) {
                // Buttons 160 wide and 56 high, repeating every 200 and 90 pixels. The tests x >
                // 360 and y > 120 are needed beside the remainders: left of or above the origin a
                // C++ remainder is zero or negative, which would also count as inside a button.
                Put(image, x, y, 230, 230, 236, 255);
            } else if (y > 760 && y < 800 && x > 360 && x < 1800) {
                // Goes from 0 to 1439 * 255 / 1440 = 254 across the bar, so blue rises over nearly
                // its whole range while green falls from 180 to 96.
                const int t = (x - 360) * 255 / 1440;
                Put(image, x, y, static_cast<uint8_t>(t), static_cast<uint8_t>(180 - t / 3), 30, 255);
            } else {
                Put(image, x, y, 250, 248, 246, 255);
            }
        }
    // Ten columns and four rows of shapes with radii 12 to 18. The lowest centre is at y = 995 and
    // its box ends at 1015, and the last column is centred on x = 1660, so Put stays inside the
    // image.
    for (int i = 0; i < 40; ++i) {
        const double cx = 400 + (i % 10) * 140, cy = 860 + (i / 10) * 45, radius = 12 + i % 7;
        // The box reaches two pixels past the radius, enough to hold the antialiased edge, which
        // ends at radius + 0.5.
        for (int y = static_cast<int>(cy - radius - 2); y <= cy + radius + 2; ++y)
            for (int x = static_cast<int>(cx - radius - 2); x <= cx + radius + 2; ++x) {
                const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                // Odd shapes are full discs. Even ones lose their middle: the factor is 0 up to
                // radius - 4.5 and 1 from radius - 3.5, which leaves a ring about four pixels
                // thick.
                const double ring = i % 2 ? 1.0 : std::clamp(d - radius + 4.5, 0.0, 1.0);
                // Coverage falls linearly from 1 at radius - 0.5 to 0 at radius + 0.5, a one-pixel
                // soft edge.
                const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0) * ring;
                // Pixels without coverage keep the background. Edge pixels replace it with their
                // partial alpha, so the image has translucent pixels in its interior as well as in
                // the margin.
                if (cover > 0)
                    Put(image, x, y, 40, static_cast<uint8_t>(90 + i * 3), 220, static_cast<uint8_t>(cover * 255));
            }
    }
}

// Icon i: a disc, a ring or a rounded square, antialiased, with a diagonal gradient in colours of its own.
void PaintIcon(DibNS::CDibBitmap& icon, int i) {
    // Shape repeats every 3 icons and radius every 5, but the colours keep moving. The casts wrap
    // modulo 256, and since 37 is odd, no two of the 200 icons share the same r0.
    const int shape = i % 3;
    // The centre is 15.5, between the two middle pixels. Radii run from 11 to 15, so the largest
    // shape fades out at 15.5, just at the border pixels.
    const double c = (kIconSize - 1) / 2.0, radius = 11.0 + (i % 5);
    const uint8_t r0 = static_cast<uint8_t>(i * 37), g0 = static_cast<uint8_t>(i * 91 + 40),
                  b0 = static_cast<uint8_t>(i * 53 + 90);
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) {
            const double dx = x - c, dy = y - c;
            double d;
            if (shape == 2) {
                // Distance past an inner square of half side radius - 4, on each axis; zero inside
                // it. Adding radius - 4 back makes the result comparable with a disc's distance,
                // so the same coverage formula rounds the corners with a radius of 4. With radius
                // 11, a point at dx = 10, dy = 0 gives qx = 3 and d = 3 + 7 = 10.
                const double qx = std::max(std::fabs(dx) - (radius - 4), 0.0),
                             qy = std::max(std::fabs(dy) - (radius - 4), 0.0);
                d = std::sqrt(qx * qx + qy * qy) + radius - 4;
            } else {
                d = std::sqrt(dx * dx + dy * dy);
            }
            double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0);
            // Cuts the hole of a ring, fading between radius - 5.5 and radius - 4.5, so the band
            // is about five pixels thick.
            if (shape == 1) cover *= std::clamp(d - radius + 5.5, 0.0, 1.0);
            // Between 0 and 248 along the diagonal. The sums below may leave 0..255 and wrap in
            // the casts, which puts a sharp step into some gradients. Pixels of zero coverage are
            // written too, so the colour bytes keep the gradient under alpha 0.
            const int t = (x + y) * 4;
            Put(icon, x, y, static_cast<uint8_t>(b0 + t / 2), static_cast<uint8_t>(g0 - t / 3),
                static_cast<uint8_t>(r0 + t), static_cast<uint8_t>(cover * 255));
        }
}

// The pixels the encoders read and the files the decoders read, kept together so that both stay
// the same for all libraries. The order of iconFiles follows that of icons.
struct Images {
    DibNS::CDibBitmap ui;
    std::vector<DibNS::CDibBitmap> icons;
    std::vector<uint8_t> uiFile;                  // what the decoders read
    std::vector<std::vector<uint8_t>> iconFiles;  // the same
    // Named in the summary as the maker of the decoders' input; TheImages changes it when libpng
    // is built in.
    const char* writer = "ours";
};

// Serves the untimed work: the decoders' input when libpng is missing, and the file sizes in the
// summary. The timed encoder calls EncodePng itself so that it can keep one output vector.
std::vector<uint8_t> OurPng(const DibNS::CDibBitmap& image, int level) {
    std::vector<uint8_t> out;
    DibNS::EncodePng(DibNS::DibBitmapAccess::Of(image), true, level, out);
    return out;
}

#if defined(DIB_HAVE_LIBPNG)
// libpng's simplified writer at its default level (zlib's 6) from our BGRA bottom-up rows.
bool LibpngWrite(const DibNS::CDibBitmap& image, std::vector<uint8_t>& out) {
    // The caller must size out beforehand, as its size is the room libpng may write into. On
    // success it is cut to the length of the file; on failure it keeps its size.
    SIZE size{};
    image.GetBitmapSize(size);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(size.cx);
    png.height = static_cast<png_uint_32>(size.cy);
    png.format = PNG_FORMAT_BGRA;
    png_alloc_size_t bytes = out.size();
    // The negative stride tells libpng that the rows are bottom-up, while the pointer still names
    // the start of the buffer. It is counted in components, which are bytes at 8 bits: -7680 for a
    // width of 1920. The 0 before the pixels asks for no conversion to 8 bits.
    const bool ok = png_image_write_to_memory(&png, out.data(), &bytes, 0, image.GetDibData(),
                                              -static_cast<png_int_32>(size.cx) * 4, nullptr) != 0;
    png_image_free(&png);
    if (ok) out.resize(bytes);
    return ok;
}

// The buffer must hold the whole picture and width must be the file's own width, because neither
// is checked against the header here.
bool LibpngRead(const std::vector<uint8_t>& file, uint8_t* bgra, int width) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) return false;
    // Set after the header is read, since that step fills in the file's own format; setting it
    // earlier would be lost.
    png.format = PNG_FORMAT_BGRA;
    const bool ok = png_image_finish_read(&png, nullptr, bgra, -width * 4, nullptr) != 0;  // bottom-up
    png_image_free(&png);
    return ok;
}
#endif

#if defined(DIB_HAVE_SPNG)
// Each step runs only if the one before succeeded, and the context is freed on every path.
bool SpngRead(const std::vector<uint8_t>& file) {
    spng_ctx* ctx = spng_ctx_new(0);
    size_t bytes = 0;
    bool ok = ctx && spng_set_png_buffer(ctx, file.data(), file.size()) == 0 &&
              spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &bytes) == 0;
    if (ok) {
        // Allocated for each file, so the allocation is part of the measured time. This form of
        // new leaves the bytes uncleared, so no fill is timed with it.
        std::unique_ptr<uint8_t[]> out(new uint8_t[bytes]);
        ok = spng_decode_image(ctx, out.get(), bytes, SPNG_FMT_RGBA8, 0) == 0;
        benchmark::DoNotOptimize(out.get());
    }
    spng_ctx_free(ctx);
    return ok;
}

// RGBA rows as libspng takes them, made once per image outside the timing.
size_t SpngWrite(const std::vector<uint8_t>& rgba, int width, int height) {
    // Returns the length of the file, or 0 on failure, which EncodeEach takes as an error. The
    // options have to be set before encoding starts.
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 6);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(width);
    ihdr.height = static_cast<uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    size_t length = 0;
    if (spng_set_ihdr(ctx, &ihdr) == 0 &&
        spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        int error = 0;
        // With the encode-to-buffer option the finished file passes to the caller, who must free
        // it.
        void* png = spng_get_png_buffer(ctx, &length, &error);
        if (error) length = 0;
        free(png);
    }
    spng_ctx_free(ctx);
    return length;
}
#endif

// Top-down RGBA, as libspng and stb_image_write take pixels.
std::vector<uint8_t> Rgba(const DibNS::CDibBitmap& image) {
    SIZE size{};
    image.GetBitmapSize(size);
    std::vector<uint8_t> out(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy) * 4);
    const uint8_t* in = static_cast<const uint8_t*>(image.GetDibData());
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            // Row y from the top is read from stored row cy - 1 - y, and the next line swaps blue
            // and red.
            const uint8_t* p = in + (static_cast<size_t>(size.cy - 1 - y) * static_cast<size_t>(size.cx) + x) * 4;
            uint8_t* o = &out[(static_cast<size_t>(y) * static_cast<size_t>(size.cx) + x) * 4];
            o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = p[3];
        }
    return out;
}

// Built by the first caller and kept until the program ends, so the pointers that Files and
// Sources hand out stay valid. DecodeEach and EncodeEach both reach it before their timing loops,
// which keeps painting and file writing out of the figures.
const Images& TheImages() {
    static const Images* images = [] {
        Images* m = new Images;
        m->ui.Create(kWidth, kHeight);
        PaintUi(m->ui);
        m->ui.SetAlpha(true);
        m->icons.resize(kIcons);
        for (int i = 0; i < kIcons; ++i) {
            m->icons[i].Create(kIconSize, kIconSize);
            PaintIcon(m->icons[i], i);
            m->icons[i].SetAlpha(true);
        }
#if defined(DIB_HAVE_LIBPNG)
        m->writer = "libpng";
        // Five bytes per pixel, 10,368,000 in all against 8,294,400 of raw pixels, leaves room for
        // a file that hardly compresses; LibpngWrite then cuts it to length.
        m->uiFile.resize(static_cast<size_t>(kWidth) * kHeight * 5);
        LibpngWrite(m->ui, m->uiFile);
        for (const auto& icon : m->icons) {
            // The fixed 1024 bytes count for more here, as headers weigh heavily beside only 4096
            // bytes of pixels.
            std::vector<uint8_t> file(kIconSize * kIconSize * 5 + 1024);
            LibpngWrite(icon, file);
            m->iconFiles.push_back(file);
        }
#else
        m->uiFile = OurPng(m->ui, 6);
        for (const auto& icon : m->icons) m->iconFiles.push_back(OurPng(icon, 6));
#endif
        return m;
    }();
    return *images;
}

// Both lists hold pointers into TheImages rather than copies, and are made once, so asking for
// them again costs almost nothing.
const std::vector<const std::vector<uint8_t>*>& Files(bool icons) {
    static std::vector<const std::vector<uint8_t>*> ui{&TheImages().uiFile}, set = [] {
        std::vector<const std::vector<uint8_t>*> v;
        for (const auto& f : TheImages().iconFiles) v.push_back(&f);
        return v;
    }();
    return icons ? set : ui;
}

// Pixels in one iteration: 204,800 for the icons, 2,073,600 for the large image.
double PixelsOf(bool icons) { return icons ? double(kIcons) * kIconSize * kIconSize : double(kWidth) * kHeight; }

// The decode callable gets one file and returns false on failure. Anything it allocates or frees
// is timed, so each wrapper decides what belongs to the cost of its library.
template <class Decode>
void DecodeEach(benchmark::State& state, bool icons, Decode decode) {
    const auto& files = Files(icons);
    for (auto _ : state)
        for (const auto* file : files)
            if (!decode(*file)) {
                state.SkipWithError("decode failed");
                // Leaving here ends the benchmark at the first bad file, without a pixel rate.
                return;
            }
    dibbench::SetPixelRate(state, PixelsOf(icons));
}

void BM_DecodeOurs(benchmark::State& state) {
    DibNS::CDibBitmap target;
    DecodeEach(state, state.range(0) != 0, [&](const std::vector<uint8_t>& f) {
        const bool ok = DibNS::CDibLoader::LoadPngAs32FromMemory(reinterpret_cast<const char*>(f.data()),
                                                                 static_cast<int>(f.size()), &target);
        // Makes the pixels count as used, so the compiler cannot drop the work.
        benchmark::DoNotOptimize(target.GetDibData());
        return ok;
    });
}

#if defined(DIB_HAVE_LIBPNG)
void BM_DecodeLibpng(benchmark::State& state) {
    const bool icons = state.range(0) != 0;
    // Allocated once, outside the timing, and large enough for either set; an icon fills just the
    // first 4096 bytes.
    std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
    DecodeEach(state, icons, [&](const std::vector<uint8_t>& f) {
        const bool ok = LibpngRead(f, bgra.data(), icons ? kIconSize : kWidth);
        benchmark::DoNotOptimize(bgra.data());
        return ok;
    });
}
#endif

#if defined(DIB_HAVE_SPNG)
void BM_DecodeLibspng(benchmark::State& state) { DecodeEach(state, state.range(0) != 0, SpngRead); }
#endif

#if defined(DIB_HAVE_STB)
void BM_DecodeStb(benchmark::State& state) {
    DecodeEach(state, state.range(0) != 0, [](const std::vector<uint8_t>& f) {
        int w = 0, h = 0, n = 0;
        // The final 4 asks for RGBA whatever the file stores. The memory is stb_image's own, so
        // its allocation and release are timed with the decoding.
        stbi_uc* pixels = stbi_load_from_memory(f.data(), static_cast<int>(f.size()), &w, &h, &n, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
        return pixels != nullptr;
    });
}
#endif

// Keeps the order of the icons, which lets the encoders below use an index to find pixels prepared
// in another layout.
std::vector<const DibNS::CDibBitmap*> Sources(bool icons) {
    std::vector<const DibNS::CDibBitmap*> v;
    if (!icons) v.push_back(&TheImages().ui);
    else
        for (const auto& icon : TheImages().icons) v.push_back(&icon);
    return v;
}

// Times encode over every source image; the counter "bytes" is the total of the files made.
template <class Encode>
void EncodeEach(benchmark::State& state, bool icons, Encode encode) {
    const auto sources = Sources(icons);
    size_t total = 0;
    for (auto _ : state) {
        // Restarted in each iteration, so the counter reports one pass over the set and not a sum
        // that grows with the number of iterations.
        total = 0;
        for (size_t i = 0; i < sources.size(); ++i) {
            const size_t bytes = encode(i, *sources[i]);
            // An encoder signals failure by returning 0, a length no real PNG file has.
            if (!bytes) {
                state.SkipWithError("encode failed");
                return;
            }
            total += bytes;
        }
    }
    state.counters["bytes"] = static_cast<double>(total);
    dibbench::SetPixelRate(state, PixelsOf(icons));
}

void BM_EncodeOurs(benchmark::State& state) {
    std::vector<uint8_t> out;
    EncodeEach(state, state.range(0) != 0, [&](size_t, const DibNS::CDibBitmap& image) {
        return DibNS::EncodePng(DibNS::DibBitmapAccess::Of(image), true, 6, out) ? out.size() : 0;
    });
}

#if defined(DIB_HAVE_LIBPNG)
void BM_EncodeLibpng(benchmark::State& state) {
    std::vector<uint8_t> out;
    EncodeEach(state, state.range(0) != 0, [&](size_t, const DibNS::CDibBitmap& image) {
        // LibpngWrite cut the vector to the last file's length, so it must be enlarged again;
        // otherwise a file longer than the previous one would not fit.
        out.resize(static_cast<size_t>(kWidth) * kHeight * 5);
        return LibpngWrite(image, out) ? out.size() : 0;
    });
}
#endif

#if defined(DIB_HAVE_SPNG)
void BM_EncodeLibspng(benchmark::State& state) {
    const auto sources = Sources(state.range(0) != 0);
    std::vector<std::vector<uint8_t>> rgba;
    for (const auto* s : sources) rgba.push_back(Rgba(*s));
    // 0 stands for the large image, whose width and height differ; icons are square and need one
    // number.
    const int side = state.range(0) ? kIconSize : 0;
    EncodeEach(state, state.range(0) != 0, [&](size_t i, const DibNS::CDibBitmap&) {
        return SpngWrite(rgba[i], side ? side : kWidth, side ? side : kHeight);
    });
}
#endif

#if defined(DIB_HAVE_STB)
void BM_EncodeStb(benchmark::State& state) {
    const bool icons = state.range(0) != 0;
    const auto sources = Sources(icons);
    std::vector<std::vector<uint8_t>> rgba;
    for (const auto* s : sources) rgba.push_back(Rgba(*s));
    // A global of stb_image_write, read when it encodes, so it must be set before the loop.
    stbi_write_png_compression_level = 6;
    const int w = icons ? kIconSize : kWidth, h = icons ? kIconSize : kHeight;
    EncodeEach(state, icons, [&](size_t i, const DibNS::CDibBitmap&) {
        int length = 0;
        // The stride, w * 4, is in bytes, followed by the size and the four channels. The length
        // comes back through the last argument.
        unsigned char* png = stbi_write_png_to_mem(rgba[i].data(), w * 4, w, h, 4, &length);
        STBIW_FREE(png);
        return png ? static_cast<size_t>(length) : size_t(0);
    });
}
#endif

// Argument 0: the 1920 x 1080 image; 1: the 200 icons.
BENCHMARK(BM_DecodeOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#if defined(DIB_HAVE_LIBPNG)
BENCHMARK(BM_DecodeLibpng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLibpng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif
#if defined(DIB_HAVE_SPNG)
BENCHMARK(BM_DecodeLibspng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLibspng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif
#if defined(DIB_HAVE_STB)
BENCHMARK(BM_DecodeStb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeStb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_EncodeOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    dibbench::TimesReporter reporter;
    if (!dibbench::RunInterleaved(std::vector<char*>(argv, argv + argc), 5, reporter)) return 1;
    const Images& m = TheImages();
    printf("\nSIMD level %s; decoders read the files %s wrote (1080p: %zu bytes)\n",
           DibNS::SimdLevelName(DibNS::ActiveSimdLevel()), m.writer, m.uiFile.size());
    const char* what[2] = {"1920x1080", "200 icons 32x32"};
    for (int icons = 0; icons < 2; ++icons) {
        // Benchmark names end in their argument, as in BM_DecodeOurs/1, so these strings must
        // follow the function names and the registered arguments.
        const std::string arg = "/" + std::to_string(icons);
        const std::string ours = "BM_DecodeOurs" + arg;
        // A benchmark left out by the filter has no time to compare with, so its line is skipped.
        if (!reporter.Ran(ours)) continue;
        printf("decode %-16s ours %7.3f ms", what[icons], reporter.Time(ours));
        for (const char* peer : {"Libpng", "Libspng", "Stb"}) {
            const std::string name = std::string("BM_Decode") + peer + arg;
            // Peers that were not built in were never registered, so their column drops out
            // without a preprocessor test here.
            if (reporter.Ran(name)) printf("  | %s %.2fx", peer, reporter.Speed(ours, name));
        }
        printf("   (x: the peer's time over ours)\n");
    }
    for (int icons = 0; icons < 2; ++icons) {
        const std::string arg = "/" + std::to_string(icons);
        const std::string ours = "BM_EncodeOurs" + arg;
        if (!reporter.Ran(ours)) continue;
        printf("encode %-16s ours %7.3f ms", what[icons], reporter.Time(ours));
        for (const char* peer : {"Libpng", "Libspng", "Stb"}) {
            const std::string name = std::string("BM_Encode") + peer + arg;
            if (reporter.Ran(name)) printf("  | %s %.2fx", peer, reporter.Speed(ours, name));
        }
        printf("\n");
    }
    // File sizes at level 6, outside the timing.
    size_t ourUi = OurPng(m.ui, 6).size(), ourIcons = 0;
    // Encoded afresh, so the sizes are printed even when the encoding benchmarks were filtered
    // out.
    for (const auto& icon : m.icons) ourIcons += OurPng(icon, 6).size();
    printf("level-6 files: ours %zu bytes (1080p), %zu bytes (icons)", ourUi, ourIcons);
#if defined(DIB_HAVE_LIBPNG)
    size_t pngIcons = 0;
    // In this build the decoders' input files came from libpng, so their sizes serve directly and
    // nothing is encoded again.
    for (const auto& f : m.iconFiles) pngIcons += f.size();
    printf("; libpng %zu, %zu", m.uiFile.size(), pngIcons);
#endif
    printf("\n");
    return 0;
}
