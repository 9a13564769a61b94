// Throughput of the in-memory compositing operations, in Mpixel/s, beside memcpy of the same bytes
// and (when pixman is installed) pixman's OVER and SRC composites, all measured in this one run.
// A table of ratios follows the usual output. AlphaBlendDrawTo's peer is pixman_image_composite32(
// PIXMAN_OP_OVER, an x8r8g8b8 source, a solid fill of 128/255 as the mask, an x8r8g8b8 target); the
// paired ratios of the blend (KernelBench) are the figures to quote.
//
//   ComposeBench [--benchmark_filter=...] [--benchmark_repetitions=...]
#include "BenchSupport.h"
#include "compose/Blit.h"
#include "compose/Kernels.h"
#include "core/DibBitmapData.h"

#include <benchmark/benchmark.h>

#if defined(DIB_HAVE_PIXMAN)
#include <pixman.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace DibNS;
using dibbench::FillRandom;

namespace {

struct Size {
    int w, h;
};
const Size kSizes[] = {{32, 32}, {256, 256}, {1920, 1080}, {3840, 2160}};

std::string SizeName(const Size& s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

// Share of opaque and transparent pixels in the disc layer made last, for the table.
double g_discsOpaque = 0, g_discsClear = 0;

// A user-interface-like layer: antialiased discs on a transparent ground, about 60 % of pixels
// opaque, 35 % transparent and the rest partly covered.
void FillDiscs(CDibBitmap& b, const Size& s, uint32_t seed) {
    std::mt19937 rng(seed);
    uint32_t* p = static_cast<uint32_t*>(b.GetWriteDibData());
    const int cell = s.w < 64 || s.h < 64 ? 32 : 64;
    const double radius = cell * 0.437;
    g_discsOpaque = g_discsClear = 0;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const double dx = x % cell + 0.5 - cell / 2.0, dy = y % cell + 0.5 - cell / 2.0;
            const double cover = radius + 0.75 - std::sqrt(dx * dx + dy * dy);  // 1.5 pixels of edge
            const int alpha = cover >= 1.5 ? 255 : cover <= 0 ? 0 : static_cast<int>(cover / 1.5 * 255);
            p[static_cast<size_t>(y) * s.w + x] = (rng() & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24;
            g_discsOpaque += alpha == 255;
            g_discsClear += alpha == 0;
        }
    g_discsOpaque /= static_cast<double>(s.w) * s.h;
    g_discsClear /= static_cast<double>(s.w) * s.h;
}

// Bitmaps for one size, made once.
struct Images {
    CDibBitmap target, random, discs, scratch;
    std::vector<uint8_t> plainTarget;  // memcpy's destination
};

Images& ImagesFor(const Size& s) {
    static std::map<int, std::unique_ptr<Images>> cache;
    std::unique_ptr<Images>& slot = cache[s.w * 100000 + s.h];
    if (!slot) {
        slot.reset(new Images);
        slot->target.Create(s.w, s.h);
        slot->random.Create(s.w, s.h);
        slot->discs.Create(s.w, s.h);
        FillRandom(slot->target, 1);
        FillRandom(slot->random, 2);
        FillDiscs(slot->discs, s, 3);
        // The target of a frame is opaque, as a window's back buffer is.
        uint32_t* t = static_cast<uint32_t*>(slot->target.GetWriteDibData());
        for (int i = 0; i < s.w * s.h; ++i) t[i] |= 0xFF000000u;
        slot->plainTarget.resize(static_cast<size_t>(s.w) * s.h * 4);
    }
    return *slot;
}

void SetRate(benchmark::State& state, const Size& s) { dibbench::SetPixelRate(state, static_cast<double>(s.w) * s.h); }

// Results by name, for the ratio table.

void Register(const std::string& name, const Size& s, void (*fn)(benchmark::State&, Size)) {
    const std::string full = name + "/" + SizeName(s);
    dibbench::PixelsPerRun()[full] = static_cast<double>(s.w) * s.h;
    benchmark::RegisterBenchmark(full.c_str(), fn, s)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

const RECT WholeRect(const Size& s) { return RECT{0, 0, s.w, s.h}; }

void BM_Memcpy(benchmark::State& state, Size s) {
    Images& im = ImagesFor(s);
    for (auto _ : state) {
        memcpy(im.plainTarget.data(), im.random.GetDibData(), im.plainTarget.size());
        benchmark::ClobberMemory();
    }
    SetRate(state, s);
}

void BM_DrawTo(benchmark::State& state, Size s) {
    Images& im = ImagesFor(s);
    for (auto _ : state) benchmark::DoNotOptimize(CDibDrawAction::DrawTo(&im.target, &im.random, 0, 0));
    SetRate(state, s);
}

void BM_AlphaDrawToRandom(benchmark::State& state, Size s) {
    Images& im = ImagesFor(s);
    for (auto _ : state) benchmark::DoNotOptimize(CDibDrawAction::AlphaDrawTo(&im.target, &im.random, 0, 0));
    SetRate(state, s);
}

void BM_AlphaDrawToDiscs(benchmark::State& state, Size s) {
    Images& im = ImagesFor(s);
    for (auto _ : state) benchmark::DoNotOptimize(CDibDrawAction::AlphaDrawTo(&im.target, &im.discs, 0, 0));
    SetRate(state, s);
}

void BM_AlphaBlendDrawTo(benchmark::State& state, Size s) {
    Images& im = ImagesFor(s);
    const RECT r = WholeRect(s);
    for (auto _ : state)
        benchmark::DoNotOptimize(CDibDrawAction::AlphaBlendDrawTo(&im.target, &im.random, 0, 0, &r, 128));
    SetRate(state, s);
}

void BM_CloneTo(benchmark::State& state, Size s) {
    Images& im = ImagesFor(s);
    for (auto _ : state) benchmark::DoNotOptimize(CDibDrawAction::CloneTo(&im.scratch, &im.random));
    SetRate(state, s);
}

void BM_GrayTo(benchmark::State& state, Size s) {
    Images& im = ImagesFor(s);
    for (auto _ : state) benchmark::DoNotOptimize(CDibDrawAction::GrayTo(&im.scratch, &im.random));
    SetRate(state, s);
}

// The gray pass alone, into an existing buffer: GrayTo without the new section.
void BM_GrayKernel(benchmark::State& state, Size s) {
    Images& im = ImagesFor(s);
    const compose::ComposeKernels& k = compose::ActiveKernels();
    for (auto _ : state) {
        k.grayRow(im.plainTarget.data(), static_cast<const uint8_t*>(im.random.GetDibData()),
                  static_cast<size_t>(s.w) * s.h);
        benchmark::ClobberMemory();
    }
    SetRate(state, s);
}

// A row function alone over the whole random image onto the target, row by row, without the entry
// checks, clipping and dispatch: the difference to the whole call is the per-call overhead.
template <class RowFn>
void Rows(benchmark::State& state, const Size& s, RowFn row) {
    Images& im = ImagesFor(s);
    uint8_t* dst = static_cast<uint8_t*>(im.target.GetWriteDibData());
    const uint8_t* src = static_cast<const uint8_t*>(im.random.GetDibData());
    const size_t width = static_cast<size_t>(s.w), height = static_cast<size_t>(s.h), stride = width * 4;
    for (auto _ : state) {
        for (size_t y = 0; y < height; ++y) row(dst + y * stride, src + y * stride, width);
        benchmark::ClobberMemory();
    }
    SetRate(state, s);
}

void BM_AlphaKernelRows(benchmark::State& state, Size s) {
    const compose::ComposeKernels& k = compose::ActiveKernels();
    Rows(state, s, [&k](uint8_t* d, const uint8_t* r, size_t n) { k.alphaRow(d, r, n); });
}

void BM_BlendKernelRows(benchmark::State& state, Size s) {
    const compose::ComposeKernels& k = compose::ActiveKernels();
    Rows(state, s, [&k](uint8_t* d, const uint8_t* r, size_t n) { k.blendRow(d, r, n, 128); });
}

void BM_CopyRows(benchmark::State& state, Size s) {
    Rows(state, s, [](uint8_t* d, const uint8_t* r, size_t n) { memcpy(d, r, n * 4); });
}

#if defined(DIB_HAVE_PIXMAN)
pixman_image_t* Wrap(CDibBitmap& b, const Size& s, pixman_format_code_t format) {
    return pixman_image_create_bits(format, s.w, s.h, static_cast<uint32_t*>(b.GetWriteDibData()), s.w * 4);
}

void PixmanComposite(benchmark::State& state, const Size& s, pixman_op_t op, CDibBitmap& src,
                     pixman_format_code_t dstFormat, bool solidMask) {
    Images& im = ImagesFor(s);
    // With a mask of one opacity the source's alpha plays no part, as in AlphaBlendDrawTo: x8r8g8b8.
    pixman_image_t* source = Wrap(src, s, solidMask ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8);
    pixman_image_t* target = Wrap(im.target, s, dstFormat);
    const pixman_color_t half = {0x8080, 0x8080, 0x8080, 0x8080};
    pixman_image_t* mask = solidMask ? pixman_image_create_solid_fill(&half) : nullptr;
    for (auto _ : state) {
        pixman_image_composite32(op, source, mask, target, 0, 0, 0, 0, 0, 0, s.w, s.h);
        benchmark::ClobberMemory();
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(target);
    pixman_image_unref(source);
    SetRate(state, s);
}

void BM_PixmanOverRandom(benchmark::State& state, Size s) {
    PixmanComposite(state, s, PIXMAN_OP_OVER, ImagesFor(s).random, PIXMAN_x8r8g8b8, false);
}
void BM_PixmanOverDiscs(benchmark::State& state, Size s) {
    PixmanComposite(state, s, PIXMAN_OP_OVER, ImagesFor(s).discs, PIXMAN_x8r8g8b8, false);
}
void BM_PixmanOverSolidMask(benchmark::State& state, Size s) {
    PixmanComposite(state, s, PIXMAN_OP_OVER, ImagesFor(s).random, PIXMAN_x8r8g8b8, true);
}
void BM_PixmanSrc(benchmark::State& state, Size s) {
    PixmanComposite(state, s, PIXMAN_OP_SRC, ImagesFor(s).random, PIXMAN_a8r8g8b8, false);
}
#endif

// Prints the usual console output, then the ratios of each operation to memcpy and to its peer.
class RatioReporter : public dibbench::TimesReporter {
public:
    void Finalize() override {
        TimesReporter::Finalize();
        const dibbench::PeerRow rows[] = {
            {"DrawTo", "PixmanSrc"},
            {"CopyRows", nullptr},
            {"AlphaDrawToRandom", "PixmanOverRandom"},
            {"AlphaDrawToDiscs", "PixmanOverDiscs"},
            {"AlphaKernelRows", nullptr},
            {"AlphaBlendDrawTo", "PixmanOverSolidMask"},
            {"BlendKernelRows", nullptr},
            {"CloneTo", nullptr},
            {"GrayTo", nullptr},
            {"GrayKernel", nullptr},
        };
        printf(
            "\nKernels: %s. Rates from the median of the interleaved repetitions (fastest beside it).\n"
            "%-20s %-10s %10s %10s %9s %-20s %11s %7s\n",
            compose::ActiveKernels().name, "operation", "size", "Mpix/s", "(fastest)", "x memcpy", "peer",
            "peer Mpix/s", "x peer");
        for (const dibbench::PeerRow& row : rows)
            for (const Size& s : kSizes) {
                const std::string size = SizeName(s);
                const double rate = Rate(row.op, size), mem = Rate("Memcpy", size);
                if (rate <= 0) continue;
                printf("%-20s %-10s %10.1f %10.1f %9.2f", row.op, size.c_str(), rate, Fastest(row.op, size),
                       mem > 0 ? rate / mem : 0.0);
                const double peer = row.peer ? Rate(row.peer, size) : 0;
                if (peer > 0) printf(" %-20s %11.1f %7.2f", row.peer, peer, rate / peer);
                printf("\n");
            }
        printf("Disc layers: %.0f %% of pixels opaque, %.0f %% transparent (last size made)\n", 100 * g_discsOpaque,
               100 * g_discsClear);
        const double mem = Rate("Memcpy", "1920x1080");
        if (mem > 0) printf("memcpy 1920x1080: %.1f Mpix/s (%.1f GB/s copied)\n", mem, mem * 4 / 1000);
        // The rows alone against the whole call: what the entry checks, clipping and dispatch cost.
        const char* const overhead[][2] = {{"DrawTo", "CopyRows"},
                                           {"AlphaDrawToRandom", "AlphaKernelRows"},
                                           {"AlphaBlendDrawTo", "BlendKernelRows"}};
        for (const auto& pair : overhead)
            for (const Size& s : kSizes) {
                const std::string size = SizeName(s);
                const double call = Rate(pair[0], size), rows = Rate(pair[1], size);
                if (call > 0 && rows > 0)
                    printf("%s %s: entry, clipping and dispatch take %.1f %% of the call\n", pair[0], size.c_str(),
                           100.0 * (1.0 - call / rows));
            }
    }

private:
    // Mpix/s (pixels per microsecond) from the median repetition, or from the fastest.
    double Rate(const std::string& op, const std::string& size) const { return PixelRate(op + "/" + size, "median"); }
    double Fastest(const std::string& op, const std::string& size) const { return PixelRate(op + "/" + size, "min"); }
};

}  // namespace

int main(int argc, char** argv) {
    for (const Size& s : kSizes) {
        Register("Memcpy", s, BM_Memcpy);
        Register("DrawTo", s, BM_DrawTo);
        Register("CopyRows", s, BM_CopyRows);
        Register("AlphaDrawToRandom", s, BM_AlphaDrawToRandom);
        Register("AlphaDrawToDiscs", s, BM_AlphaDrawToDiscs);
        Register("AlphaKernelRows", s, BM_AlphaKernelRows);
        Register("AlphaBlendDrawTo", s, BM_AlphaBlendDrawTo);
        Register("BlendKernelRows", s, BM_BlendKernelRows);
        Register("CloneTo", s, BM_CloneTo);
        Register("GrayTo", s, BM_GrayTo);
        Register("GrayKernel", s, BM_GrayKernel);
#if defined(DIB_HAVE_PIXMAN)
        Register("PixmanSrc", s, BM_PixmanSrc);
        Register("PixmanOverRandom", s, BM_PixmanOverRandom);
        Register("PixmanOverDiscs", s, BM_PixmanOverDiscs);
        Register("PixmanOverSolidMask", s, BM_PixmanOverSolidMask);
#endif
    }
    RatioReporter reporter;
    if (!dibbench::RunInterleaved(std::vector<char*>(argv, argv + argc), 5, reporter)) return 1;
    return 0;
}
