// The row kernels on the paths that fall off their fast case: row copies at every misalignment, the
// constant-opacity blend beside pixman's same operation, stretched copies at ratios without a kernel
// of their own beside pixman's nearest scaling, and tiling. Every figure is the median of the
// repetitions, and every ratio is taken between figures of this one run.
//
//   KernelBench [--benchmark_filter=...] [--benchmark_repetitions=...] [--grid-repetitions=N (0: no grid)]
//               [--paired-rounds=N (0: no paired table)]
//
// After the benchmarks it times the copy grid: DrawTo of a 1920 x 1080 block at every target x offset
// 0..15 and every distance 0..63 bytes (modulo 4096) between target and source rows, against memcpy
// of the same bytes between two page-aligned buffers, and prints the worst cell, first pass and timed again.
#include "BenchSupport.h"
#include "compose/Blit.h"
#include "compose/Kernels.h"
#include "core/DibBitmapData.h"

#include <benchmark/benchmark.h>

#if defined(DIB_HAVE_PIXMAN)
#include <pixman.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace DibNS;

namespace {

constexpr int kW = 1920, kH = 1080;

using dibbench::PageAlignedBytes;

CDibBitmap& Bitmap(int w, int h, uint32_t seed) { return dibbench::CachedBitmap(w, h, seed); }

void Register(const std::string& name, double pixels, void (*fn)(benchmark::State&)) {
    dibbench::PixelsPerRun()[name] = pixels;
    benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

// memcpy of one frame's bytes between two page-aligned buffers: the yardstick of every copy ratio.
void BM_MemcpyAligned(benchmark::State& state) {
    static PageAlignedBytes from(static_cast<size_t>(kW) * kH * 4), to(static_cast<size_t>(kW) * kH * 4);
    dibbench::FillBytes(from.base, static_cast<size_t>(kW) * kH * 4, 1);
    for (auto _ : state) {
        memcpy(to.base, from.base, static_cast<size_t>(kW) * kH * 4);
        benchmark::ClobberMemory();
    }
}

// DrawTo between two bitmaps of one size, the sections as the platform placed them.
void BM_DrawTo(benchmark::State& state) {
    CDibBitmap& target = Bitmap(kW, kH, 2);
    const CDibBitmap& source = Bitmap(kW, kH, 3);
    for (auto _ : state) benchmark::DoNotOptimize(CDibDrawAction::DrawTo(&target, &source, 0, 0));
}

// DrawTo at x = 3 onto a frame: the rows of the block start 12 bytes past a vector boundary.
void BM_DrawToOffset3(benchmark::State& state) {
    CDibBitmap& target = Bitmap(kW + 16, kH, 2);
    const CDibBitmap& source = Bitmap(kW, kH, 3);
    for (auto _ : state) benchmark::DoNotOptimize(CDibDrawAction::DrawTo(&target, &source, 3, 0));
}

// Many small blits: a 16 x 16 icon.
void BM_DrawTo16(benchmark::State& state) {
    CDibBitmap& target = Bitmap(kW, kH, 2);
    const CDibBitmap& source = Bitmap(16, 16, 4);
    for (auto _ : state) benchmark::DoNotOptimize(CDibDrawAction::DrawTo(&target, &source, 100, 100));
}

void BM_TileDrawTo32(benchmark::State& state) {
    CDibBitmap& target = Bitmap(kW, kH, 2);
    const CDibBitmap& source = Bitmap(64, 64, 5);
    const RECT area{0, 0, kW, kH}, tile{16, 16, 48, 48};
    for (auto _ : state) benchmark::DoNotOptimize(CDibDrawAction::TileDrawTo(&target, &source, area, tile));
}

void BM_CloneTo(benchmark::State& state) {
    CDibBitmap target;
    const CDibBitmap& source = Bitmap(kW, kH, 3);
    for (auto _ : state) benchmark::DoNotOptimize(CDibDrawAction::CloneTo(&target, &source));
}

void BM_AlphaBlendDrawTo(benchmark::State& state) {
    CDibBitmap& target = Bitmap(kW, kH, 2);
    const CDibBitmap& source = Bitmap(kW, kH, 3);
    const RECT r{0, 0, kW, kH};
    for (auto _ : state) benchmark::DoNotOptimize(CDibDrawAction::AlphaBlendDrawTo(&target, &source, 0, 0, &r, 128));
}

// StretchDrawTo of a whole source onto a whole target (the frame unless told). At 1080p both
// stretches are bound by memory traffic on most machines; the 192 x 192 pair fits the caches and
// shows the row kernels' own speed.
void Stretch(benchmark::State& state, int srcW, int srcH, int dstW = kW, int dstH = kH) {
    CDibBitmap& target = Bitmap(dstW, dstH, 2);
    const CDibBitmap& source = Bitmap(srcW, srcH, 6);
    const RECT dest{0, 0, dstW, dstH}, src{0, 0, srcW, srcH};
    for (auto _ : state) benchmark::DoNotOptimize(CDibDrawAction::StretchDrawTo(&target, &source, dest, src));
}
void BM_StretchUp15(benchmark::State& state) { Stretch(state, 1280, 720); }
void BM_StretchDown075(benchmark::State& state) { Stretch(state, 2560, 1440); }
void BM_StretchSame(benchmark::State& state) { Stretch(state, kW, kH); }
void BM_StretchUp15Small(benchmark::State& state) { Stretch(state, 128, 128, 192, 192); }
void BM_StretchDown075Small(benchmark::State& state) { Stretch(state, 256, 256, 192, 192); }

#if defined(DIB_HAVE_PIXMAN)
pixman_image_t* Wrap(CDibBitmap& b, pixman_format_code_t format) {
    SIZE s = {0, 0};
    b.GetBitmapSize(s);
    return pixman_image_create_bits(format, s.cx, s.cy, static_cast<uint32_t*>(b.GetWriteDibData()), s.cx * 4);
}

// pixman_image_composite32(OVER, x8r8g8b8 source, 1 x 1 repeating a8 mask of 0x80, a8r8g8b8
// destination): the source's alpha ignored, one opacity for every pixel, as AlphaBlendDrawTo.
void BM_PixmanOverX888SolidA8(benchmark::State& state) {
    pixman_image_t* src = Wrap(Bitmap(kW, kH, 3), PIXMAN_x8r8g8b8);
    pixman_image_t* dst = Wrap(Bitmap(kW, kH, 2), PIXMAN_a8r8g8b8);
    uint32_t maskBits = 0x80;
    pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, 1, 1, &maskBits, 4);
    pixman_image_set_repeat(mask, PIXMAN_REPEAT_NORMAL);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(mask);
    pixman_image_unref(dst);
    pixman_image_unref(src);
}

// pixman_image_composite32(SRC, a8r8g8b8 source scaled by PIXMAN_FILTER_NEAREST, no mask, a8r8g8b8
// destination) of a whole source onto the whole frame.
void PixmanNearest(benchmark::State& state, int srcW, int srcH, int dstW = kW, int dstH = kH) {
    dibbench::PixmanNearestStretch(state, Bitmap(srcW, srcH, 6), srcW, srcH, Bitmap(dstW, dstH, 2), dstW, dstH);
}
void BM_PixmanNearestUp15(benchmark::State& state) { PixmanNearest(state, 1280, 720); }
void BM_PixmanNearestDown075(benchmark::State& state) { PixmanNearest(state, 2560, 1440); }
void BM_PixmanNearestUp15Small(benchmark::State& state) { PixmanNearest(state, 128, 128, 192, 192); }
void BM_PixmanNearestDown075Small(benchmark::State& state) { PixmanNearest(state, 256, 256, 192, 192); }
#endif

// The shared reporter's medians, printed as a table of ratios after the usual output.
class KernelReporter : public dibbench::TimesReporter {
public:
    void Finalize() override {
        TimesReporter::Finalize();
        const dibbench::PeerRow rows[] = {
            {"DrawTo/1920x1080", nullptr},
            {"DrawTo/1920x1080@x3", nullptr},
            {"DrawTo/16x16", nullptr},
            {"TileDrawTo/32x32->1920x1080", nullptr},
            {"CloneTo/1920x1080", nullptr},
            {"AlphaBlendDrawTo/1920x1080", "PixmanOverX888SolidA8/1920x1080"},
            {"StretchDrawTo/1280x720->1920x1080", "PixmanNearest/1280x720->1920x1080"},
            {"StretchDrawTo/2560x1440->1920x1080", "PixmanNearest/2560x1440->1920x1080"},
            {"StretchDrawTo/1920x1080->1920x1080", nullptr},
            {"StretchDrawTo/128x128->192x192", "PixmanNearest/128x128->192x192"},
            {"StretchDrawTo/256x256->192x192", "PixmanNearest/256x256->192x192"},
        };
        const double mem = PixelRate("MemcpyAligned/1920x1080");
        printf("\nKernels %s; medians of the repetitions. memcpy: one frame between page-aligned buffers.\n",
               compose::ActiveKernels().name);
        printf("%-36s %10s %9s  %-36s %10s %7s\n", "operation", "Mpix/s", "x memcpy", "peer", "Mpix/s", "x peer");
        for (const dibbench::PeerRow& row : rows) {
            const double rate = PixelRate(row.op);
            if (rate <= 0) continue;
            printf("%-36s %10.1f %9.2f", row.op, rate, mem > 0 ? rate / mem : 0.0);
            const double peer = row.peer ? PixelRate(row.peer) : 0;
            if (peer > 0) printf("  %-36s %10.1f %7.2f", row.peer, peer, rate / peer);
            printf("\n");
        }
        if (mem > 0) printf("memcpy: %.1f Mpix/s (%.1f GB/s)\n", mem, mem * 4 / 1000);
    }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F>
double TimeOnce(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

// The copy grid. Target and source rows share one stride (1936 pixels) so that one distance holds for
// every row; the block is 1920 x 1080 at target column x. For each cell the DrawTo row loop with the
// active kernels and with plain memcpy rows (the scalar set, what DrawTo did before it had its own
// copy) is timed against a memcpy of the same number of bytes between the page-aligned starts of the
// same two buffers (so both meet the caches alike), each the median of `reps` runs taken in turn. On a
// shared machine the lowest of 1024 medians is mostly the unluckiest cell, so the 16 lowest cells of
// each set are timed again with five times the runs, and the worst of those second figures is
// reported beside the first pass's.
void CopyGrid(int reps) {
    constexpr int stridePx = kW + 16;
    const size_t bytes = static_cast<size_t>(stridePx) * kH * 4;
    PageAlignedBytes target(bytes), source(bytes, 0, 4096);
    dibbench::FillBytes(source.base, bytes + 4096, 7);
    const RECT block{0, 0, kW, kH};
    const compose::ComposeKernels* sets[2] = {&compose::ActiveKernels(), &compose::kScalarKernels};

    // The ratio memcpy-of-aligned-buffers / DrawTo for cell (x, d) with kernel set k, medians of n runs.
    auto cellRatio = [&](int x, int d, int k, int n) {
        // Target row start T + 4x (T page-aligned); the source starts d bytes before it modulo 4096.
        const size_t sourceOffset = static_cast<size_t>((4 * x - d + 4096) % 4096);
        const compose::PixelBuffer t = {target.base, stridePx, kH};
        const compose::ConstPixelBuffer s = {source.base + sourceOffset, stridePx, kH};
        std::vector<double> ref, run;
        for (int r = 0; r < n; ++r) {
            ref.push_back(TimeOnce([&] {
                memcpy(target.base, source.base, static_cast<size_t>(kW) * kH * 4);
                benchmark::ClobberMemory();
            }));
            run.push_back(TimeOnce([&] {
                compose::BlitBuffers(compose::BlitOp::Copy, *sets[k], t, s, x, 0, block, 0);
                benchmark::ClobberMemory();
            }));
        }
        return Median(ref) / Median(run);
    };

    struct Cell {
        double ratio;
        int x, d;
    };
    std::vector<Cell> cells[2];
    for (int x = 0; x < 16; ++x)
        for (int d = 0; d < 64; ++d)
            for (int k = 0; k < 2; ++k) cells[k].push_back(Cell{cellRatio(x, d, k, reps), x, d});
    printf(
        "\nCopy grid: DrawTo of 1920x1080 at x 0..15, target minus source 0..63 bytes mod 4096 (%zu cells, "
        "median of %d each), x memcpy of page-aligned buffers\n",
        cells[0].size(), reps);
    const char* names[2] = {"DrawTo rows, active kernels", "DrawTo rows, memcpy per row"};
    for (int k = 0; k < 2; ++k) {
        std::vector<Cell>& all = cells[k];
        double sum = 0;
        for (const Cell& c : all) sum += c.ratio;
        std::sort(all.begin(), all.end(), [](const Cell& a, const Cell& b) { return a.ratio < b.ratio; });
        Cell again{1e9, 0, 0};
        for (size_t i = 0; i < 16 && i < all.size(); ++i) {
            const double ratio = cellRatio(all[i].x, all[i].d, k, 5 * reps);
            if (ratio < again.ratio) again = Cell{ratio, all[i].x, all[i].d};
        }
        printf(
            "  %-30s worst %.2f (x %d, distance %d)   mean %.2f   worst of the 16 lowest timed again %.2f (x %d, "
            "distance %d)\n",
            names[k], all[0].ratio, all[0].x, all[0].d, sum / static_cast<double>(all.size()), again.ratio, again.x,
            again.d);
    }
}

#if defined(DIB_HAVE_PIXMAN)
// pixman_image_composite32(PIXMAN_OP_OVER, x8r8g8b8 source, a mask of one opacity for every pixel, a
// destination in dstFormat): with the source's alpha taken as 255, c = s * m + d * (255 - m), which is
// AlphaBlendDrawTo's sum (pixman rounds each product where we truncate it). The mask is either a solid
// fill or a 1 x 1 repeating a8 image.
class PixmanSolidOver {
public:
    PixmanSolidOver(CDibBitmap& source, CDibBitmap& target, pixman_format_code_t dstFormat, bool solidFill,
                    unsigned opacity)
        : m_maskBits(opacity) {
        SIZE s = {0, 0};
        target.GetBitmapSize(s);
        m_w = s.cx;
        m_h = s.cy;
        m_src = Wrap(source, PIXMAN_x8r8g8b8);
        m_dst = Wrap(target, dstFormat);
        if (solidFill) {
            const uint16_t a = static_cast<uint16_t>(opacity * 257);
            const pixman_color_t color = {a, a, a, a};
            m_mask = pixman_image_create_solid_fill(&color);
        } else {
            m_mask = pixman_image_create_bits(PIXMAN_a8, 1, 1, &m_maskBits, 4);
            pixman_image_set_repeat(m_mask, PIXMAN_REPEAT_NORMAL);
        }
    }
    ~PixmanSolidOver() {
        pixman_image_unref(m_mask);
        pixman_image_unref(m_dst);
        pixman_image_unref(m_src);
    }
    PixmanSolidOver(const PixmanSolidOver&) = delete;
    PixmanSolidOver& operator=(const PixmanSolidOver&) = delete;
    void operator()() const {
        pixman_image_composite32(PIXMAN_OP_OVER, m_src, m_mask, m_dst, 0, 0, 0, 0, 0, 0, m_w, m_h);
    }

private:
    uint32_t m_maskBits;
    int m_w = 0, m_h = 0;
    pixman_image_t *m_src = nullptr, *m_dst = nullptr, *m_mask = nullptr;
};

// The largest difference of any colour byte between two bitmaps of one size.
int LargestDifference(const CDibBitmap& a, const CDibBitmap& b) {
    const uint8_t* p = static_cast<const uint8_t*>(a.GetDibData());
    const uint8_t* q = static_cast<const uint8_t*>(b.GetDibData());
    int worst = 0;
    for (int i = 0; i < a.GetDibByteSize(); ++i)
        if (i % 4 != 3) worst = std::max(worst, std::abs(p[i] - q[i]));
    return worst;
}

// Fresh copies of a bitmap for the two sides of a pair, so each writes its own and the results compare.
CDibBitmap Copy(const CDibBitmap& b) {
    CDibBitmap c;
    CDibDrawAction::CloneTo(&c, &b);
    return c;
}

// The paired table: each operation against pixman's same work, round by round (MeasurePaired).
void PairedTable(int rounds) {
    printf(
        "\nPaired rounds: each round times a batch of ours and a batch of the peer, one after the other; the "
        "ratio is the peer's time over ours (above 1: ours is faster), median of the rounds with quartiles and "
        "extremes.\n");
    dibbench::PrintPairedHeader();
    const int sizes[][4] = {{1920, 1080, 1440, 810}, {2560, 1440, 1920, 1080}, {3840, 2160, 2880, 1620}};
    for (const auto& z : sizes) {
        CDibBitmap& source = Bitmap(z[0], z[1], 6);
        CDibBitmap ours = Copy(Bitmap(z[2], z[3], 2)), peer = Copy(ours);
        const RECT dest{0, 0, z[2], z[3]}, src{0, 0, z[0], z[1]};
        const dibbench::PixmanNearestScaler pixman(source, z[0], z[1], peer, z[2], z[3]);
        const dibbench::PairedRatio r = dibbench::MeasurePaired(
            [&] { benchmark::DoNotOptimize(CDibDrawAction::StretchDrawTo(&ours, &source, dest, src)); }, pixman,
            rounds);
        char name[64];
        snprintf(name, sizeof name, "StretchDrawTo %dx%d->%dx%d", z[0], z[1], z[2], z[3]);
        dibbench::PrintPaired(name,
                              "pixman_image_composite32(PIXMAN_OP_SRC, a8r8g8b8 source scaled by "
                              "PIXMAN_FILTER_NEAREST, no mask, a8r8g8b8)",
                              r);
    }
    const unsigned opacity = 128;
    const RECT whole{0, 0, kW, kH};
    CDibBitmap& source = Bitmap(kW, kH, 3);
    struct Peer {
        pixman_format_code_t format;
        bool solidFill;
        const char* name;
    };
    const Peer peers[] = {
        {PIXMAN_a8r8g8b8, true, "pixman_image_composite32(PIXMAN_OP_OVER, x8r8g8b8, solid fill 128/255, a8r8g8b8)"},
        {PIXMAN_x8r8g8b8, true, "pixman_image_composite32(PIXMAN_OP_OVER, x8r8g8b8, solid fill 128/255, x8r8g8b8)"},
        {PIXMAN_a8r8g8b8, false,
         "pixman_image_composite32(PIXMAN_OP_OVER, x8r8g8b8, 1x1 repeating a8 mask 128, a8r8g8b8)"},
    };
    for (const Peer& p : peers) {
        CDibBitmap ours = Copy(Bitmap(kW, kH, 2)), peer = Copy(ours);
        uint32_t* t = static_cast<uint32_t*>(ours.GetWriteDibData());
        for (int i = 0; i < kW * kH; ++i) t[i] |= 0xFF000000u;  // an opaque frame, as a back buffer is
        CDibDrawAction::CloneTo(&peer, &ours);
        {
            // One run of each on the same pixels, to show the two do the same sum.
            const PixmanSolidOver once(source, peer, p.format, p.solidFill, opacity);
            CDibDrawAction::AlphaBlendDrawTo(&ours, &source, 0, 0, &whole, opacity);
            once();
        }
        const int difference = LargestDifference(ours, peer);
        const PixmanSolidOver pixman(source, peer, p.format, p.solidFill, opacity);
        const dibbench::PairedRatio r = dibbench::MeasurePaired(
            [&] { benchmark::DoNotOptimize(CDibDrawAction::AlphaBlendDrawTo(&ours, &source, 0, 0, &whole, opacity)); },
            pixman, rounds);
        dibbench::PrintPaired("AlphaBlendDrawTo 1920x1080 at 128", p.name, r);
        printf("  largest colour difference from ours after one run: %d\n", difference);
    }
    // A frame and its source of 256 x 256 stay in the core's own caches: the kernels' arithmetic against
    // pixman's, where memory does not set the pace.
    {
        const int w = 256, h = 256;
        const RECT small{0, 0, w, h};
        CDibBitmap& from = Bitmap(w, h, 3);
        CDibBitmap ours = Copy(Bitmap(w, h, 2)), peer = Copy(ours);
        const PixmanSolidOver pixman(from, peer, PIXMAN_a8r8g8b8, true, opacity);
        const dibbench::PairedRatio r = dibbench::MeasurePaired(
            [&] { benchmark::DoNotOptimize(CDibDrawAction::AlphaBlendDrawTo(&ours, &from, 0, 0, &small, opacity)); },
            pixman, rounds);
        dibbench::PrintPaired("AlphaBlendDrawTo 256x256 at 128", peers[0].name, r);
    }
    // The floor of the blend's memory traffic: the same rows read from both bitmaps and written to the
    // target with the least work (an OR of each word). Ours at about 1 here is as fast as that traffic.
    {
        CDibBitmap ours = Copy(Bitmap(kW, kH, 2)), floor = Copy(ours);
        auto orRows = [&] {
            uint64_t* d = static_cast<uint64_t*>(floor.GetWriteDibData());
            const uint64_t* f = static_cast<const uint64_t*>(source.GetDibData());
            for (size_t i = 0, n = static_cast<size_t>(kW) * kH / 2; i < n; ++i) d[i] |= f[i];
        };
        const dibbench::PairedRatio r = dibbench::MeasurePaired(
            [&] { benchmark::DoNotOptimize(CDibDrawAction::AlphaBlendDrawTo(&ours, &source, 0, 0, &whole, opacity)); },
            orRows, rounds);
        dibbench::PrintPaired("AlphaBlendDrawTo 1920x1080 at 128", "the floor: target |= source, word by word", r);
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const double frame = static_cast<double>(kW) * kH;
    Register("MemcpyAligned/1920x1080", frame, BM_MemcpyAligned);
    Register("DrawTo/1920x1080", frame, BM_DrawTo);
    Register("DrawTo/1920x1080@x3", frame, BM_DrawToOffset3);
    Register("DrawTo/16x16", 256, BM_DrawTo16);
    Register("TileDrawTo/32x32->1920x1080", frame, BM_TileDrawTo32);
    Register("CloneTo/1920x1080", frame, BM_CloneTo);
    Register("AlphaBlendDrawTo/1920x1080", frame, BM_AlphaBlendDrawTo);
    Register("StretchDrawTo/1280x720->1920x1080", frame, BM_StretchUp15);
    Register("StretchDrawTo/2560x1440->1920x1080", frame, BM_StretchDown075);
    Register("StretchDrawTo/1920x1080->1920x1080", frame, BM_StretchSame);
    Register("StretchDrawTo/128x128->192x192", 192 * 192, BM_StretchUp15Small);
    Register("StretchDrawTo/256x256->192x192", 192 * 192, BM_StretchDown075Small);
#if defined(DIB_HAVE_PIXMAN)
    Register("PixmanOverX888SolidA8/1920x1080", frame, BM_PixmanOverX888SolidA8);
    Register("PixmanNearest/1280x720->1920x1080", frame, BM_PixmanNearestUp15);
    Register("PixmanNearest/2560x1440->1920x1080", frame, BM_PixmanNearestDown075);
    Register("PixmanNearest/128x128->192x192", 192 * 192, BM_PixmanNearestUp15Small);
    Register("PixmanNearest/256x256->192x192", 192 * 192, BM_PixmanNearestDown075Small);
#endif
    int gridReps = 5, pairedRounds = 31;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "--grid-repetitions=", 19) == 0) {
            gridReps = std::max(0, atoi(argv[i] + 19));
            continue;
        }
        if (strncmp(argv[i], "--paired-rounds=", 16) == 0) {
            pairedRounds = std::max(0, atoi(argv[i] + 16));
            continue;
        }
        args.push_back(argv[i]);
    }
    KernelReporter reporter;
    if (!dibbench::RunInterleaved(args, 7, reporter)) return 1;
#if defined(DIB_HAVE_PIXMAN)
    if (pairedRounds > 0) PairedTable(pairedRounds);
#endif
    if (gridReps > 0) CopyGrid(gridReps);
    return 0;
}
