// PNG decoding and encoding of a 1920 x 1080 RGBA user-interface image (flat panels, gradients,
// antialiased shapes with soft alpha), against libpng and stb_image in the same run when they are
// there. Each figure is the median of repeated runs; the summary gives libpng's and stb_image's time
// over ours. Self-timed rather than on Google Benchmark, so that the Windows build runs it under Wine
// too (there it measures the imaging component of the platform).
#include "core/DibBitmapData.h"
#include "png/PngCodec.h"

#include <DibModule.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#if defined(DIB_HAVE_LIBPNG)
#include <png.h>
#endif

#define STBI_ONLY_PNG
#define DIB_STB_WRITE
#include "StbImage.h"

namespace {

// Paints one synthetic image, encodes it once, and hands that same PNG to each decoder, so the
// decode rows compare work on identical bytes; the encoders all start from the painted pixels.
// Each measurement is a callable that reports success, which Time repeats and reduces to a median
// in milliseconds, or to -1 on failure. Row prints that number at once, and main keeps it for the
// closing ratios. A library that is not built in leaves its times at -1, which drops its ratio
// lines.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A window: a vertical gradient title bar, flat panels and buttons, a horizontal gradient progress bar,
// and antialiased discs and rings whose edges fade in alpha, over a transparent margin.
void PaintUi(DibNS::CDibBitmap& image) {
    uint8_t* px = static_cast<uint8_t*>(image.GetWriteDibData());
    // Callers count y from the top, but rows are stored bottom-up as B, G, R, A: y = 0 lands in
    // stored row 1079. Nothing is clipped, so callers must stay inside the image.
    auto put = [&](int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
        uint8_t* p = px + (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4;
        p[0] = b, p[1] = g, p[2] = r, p[3] = a;
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (x < 16 || y < 16 || x >= kWidth - 16 || y >= kHeight - 16) {
                // Distance to the nearest border, 0 to 15 here, so the alpha of edge * 12 runs
                // from 0 to 180 and fits a byte.
                const int edge = std::min(std::min(x, y), std::min(kWidth - 1 - x, kHeight - 1 - y));
                put(x, y, 0, 0, 0, static_cast<uint8_t>(edge * 12));  // a soft shadow
            } else if (y < 64) {
                const int t = (y - 16) * 255 / 48;
                put(x, y, static_cast<uint8_t>(200 - t / 4), static_cast<uint8_t>(120 - t / 6), 40, 255);
            } else if (x < 320) {
                put(x, y, 58, 52, 48, 255);  // side bar
            } else if ((x - 360) % 200 < 160 && (y - 120) % 90 < 56 && y > 120 && x > 360 && y < 700) {
                // Buttons repeat every 200 pixels across and 90 down. The explicit x and y bounds
                // are needed because % gives negative remainders left of 360 or above 120, which
                // would pass the < tests. The row starting at y = 660 is cut off at 699.
                put(x, y, 230, 230, 236, 255);  // buttons
            } else if (y > 760 && y < 800 && x > 360 && x < 1800) {
                const int t = (x - 360) * 255 / 1440;
                put(x, y, static_cast<uint8_t>(t), static_cast<uint8_t>(180 - t / 3), 30, 255);
            } else {
                put(x, y, 250, 248, 246, 255);
            }
        }
    for (int i = 0; i < 40; ++i) {
        // Ten shapes to a row, four rows. The largest radius is 18, so with the 2-pixel border the
        // lowest pixel touched is 995 + 20 = 1015, inside the image.
        const double cx = 400 + (i % 10) * 140, cy = 860 + (i / 10) * 45, radius = 12 + i % 7;
        for (int y = static_cast<int>(cy - radius - 2); y <= cy + radius + 2; ++y)
            for (int x = static_cast<int>(cx - radius - 2); x <= cx + radius + 2; ++x) {
                const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                // Odd shapes are full discs; even ones get a hole. With radius 12 the ring is
                // empty up to d = 7.5, solid from 8.5 to 11.5, and gone at 12.5.
                const double ring = i % 2 ? 1.0 : std::clamp(d - radius + 4.5, 0.0, 1.0);
                const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0) * ring;
                // Overwrites rather than blends, so edge pixels carry partial alpha even over an
                // opaque panel.
                if (cover > 0) put(x, y, 40, static_cast<uint8_t>(90 + i * 3), 220, static_cast<uint8_t>(cover * 255));
            }
    }
}

// Takes its own copy to sort. The list must not be empty; an even count yields the upper of the
// two middle values.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds, median of `runs` after one warm-up; false when the work failed.
double Time(int runs, const std::function<bool()>& work) {
    // A negative result marks failure, here or in any later run, and callers test the sign.
    if (!work()) return -1;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!work()) return -1;
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return Median(times);
}

void Row(const char* what, double ms) {
    if (ms < 0) {
        printf("%-36s failed\n", what);
    } else {
        // Pixels per millisecond over 1000 is megapixels per second: 2,073,600 pixels in 10 ms
        // gives 207.4.
        printf("%-36s %8.2f ms  %7.1f Mpixel/s\n", what, ms, kWidth * static_cast<double>(kHeight) / ms / 1000.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number makes atoi return 0, which becomes 1, so Median has at least one
    // time.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    DibNS::CDibBitmap image;
    if (!image.Create(kWidth, kHeight)) return 1;
    PaintUi(image);
    image.SetAlpha(true);
    const DibNS::DibBitmapData& record = DibNS::DibBitmapAccess::Of(image);

    std::vector<uint8_t> ours;
    if (!DibNS::EncodePng(record, true, DibNS::kPngDefaultCompression, ours)) return 1;
    printf("1920 x 1080 RGBA, %d runs each (median); our encoder's file: %zu bytes\n\n", runs, ours.size());

    DibNS::CDibBitmap target;
    const double decode = Time(runs, [&] {
        return DibNS::CDibLoader::LoadPngAs32FromMemory(reinterpret_cast<const char*>(ours.data()),
                                                        static_cast<int>(ours.size()), &target);
    });
    Row("decode: DibModule", decode);
    // PNG is lossless, so the last decode must match byte for byte. A mismatch is only reported;
    // the run goes on.
    if (decode >= 0 && memcmp(target.GetDibData(), image.GetDibData(), static_cast<size_t>(image.GetDibByteSize())))
        printf("  (decoded pixels differ from the image!)\n");
    // Kept apart from ours, which the decoders below still read.
    std::vector<uint8_t> out;
    const double encode =
        Time(runs, [&] { return DibNS::EncodePng(record, true, DibNS::kPngDefaultCompression, out); });
    Row("encode: DibModule (level 6)", encode);

    double libpngDecode = -1, libpngEncode = -1, stbDecode = -1, stbEncode = -1;
#if defined(DIB_HAVE_LIBPNG)
    std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
    libpngDecode = Time(runs, [&] {
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&png, ours.data(), ours.size())) return false;
        // Set after the begin call, which fills in the format found in the file; this one asks for
        // the sections' byte order.
        png.format = PNG_FORMAT_BGRA;
        // Bottom-up like our sections: a negative stride.
        const bool ok = png_image_finish_read(&png, nullptr, bgra.data(), -kWidth * 4, nullptr) != 0;
        png_image_free(&png);
        return ok;
    });
    Row("decode: libpng (simplified, BGRA)", libpngDecode);
    // Generous room for a file larger than ours; if it still did not fit, the write would fail and
    // the row would say so.
    std::vector<uint8_t> written(ours.size() * 3 + (1u << 20));
    libpngEncode = Time(runs, [&] {
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = kWidth;
        png.height = kHeight;
        png.format = PNG_FORMAT_BGRA;
        // Reset each run, because libpng takes the capacity here and writes back the length used.
        png_alloc_size_t size = written.size();
        const bool ok =
            png_image_write_to_memory(&png, written.data(), &size, 0, image.GetDibData(), -kWidth * 4, nullptr) != 0;
        png_image_free(&png);
        return ok;
    });
    Row("encode: libpng (simplified, BGRA)", libpngEncode);
#endif
#if defined(DIB_HAVE_STB)
    stbDecode = Time(runs, [&] {
        int w = 0, h = 0, n = 0;
        // Yields RGBA with the top row first, so these pixels are not compared with the image.
        stbi_uc* pixels = stbi_load_from_memory(ours.data(), static_cast<int>(ours.size()), &w, &h, &n, 4);
        stbi_image_free(pixels);
        return pixels != nullptr;
    });
    Row("decode: stb_image (RGBA)", stbDecode);
    stbEncode = Time(runs, [&] {
        int length = 0;
        unsigned char* png = stbi_write_png_to_mem(static_cast<const unsigned char*>(image.GetDibData()), kWidth * 4,
                                                   kWidth, kHeight, 4, &length);
        // The encoder allocates its result on each call, so the release is part of the measured
        // time.
        STBIW_FREE(png);
        return png != nullptr;
    });
    Row("encode: stb_image_write", stbEncode);
#endif
    printf("\n");
    // Their time over ours: 30 ms against 20 ms prints 1.50. The > 0 tests skip failed or absent
    // measurements.
    if (decode > 0 && libpngDecode > 0)
        printf("decode: %.2f x libpng's speed (target >= 1.2)\n", libpngDecode / decode);
    if (decode > 0 && stbDecode > 0) printf("decode: %.2f x stb_image's speed\n", stbDecode / decode);
    if (encode > 0 && libpngEncode > 0) printf("encode: %.2f x libpng's speed\n", libpngEncode / encode);
    if (encode > 0 && stbEncode > 0) printf("encode: %.2f x stb_image_write's speed\n", stbEncode / encode);
    return 0;
}
