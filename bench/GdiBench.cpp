// Throughput of the drawing that goes through the graphics services and of the layouts, beside
// memcpy of the same destination bytes and (when pixman is installed) pixman's nearest-neighbour
// scaling, all measured in this one run. A table of ratios follows the usual output.
//
//   GdiBench [--benchmark_filter=...] [--benchmark_min_time=...]
#include "BenchSupport.h"
#include "core/DibBitmapData.h"

#include <benchmark/benchmark.h>

#if defined(DIB_HAVE_PIXMAN)
#include <pixman.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace DibNS;
using dibbench::FillRandom;

namespace {

// Registers each drawing operation under a name together with the destination pixels of one run,
// so that operations of different sizes can be compared as pixel rates. The library runs the
// registered functions, and the reporter then looks up the rates by name to print them against
// memcpy and the pixman peer. The names in main and in the reporter's table must therefore match
// character for character.
constexpr int kW = 1920, kH = 1080;

// The seeds keep the roles apart, such as 2 for the stretch target and 3 for its source; the
// pixman benchmark passes the same seeds and sizes as Stretch, so both are asked to do the same
// work.
CDibBitmap& Bitmap(int w, int h, uint32_t seed) { return dibbench::CachedBitmap(w, h, seed); }

// fn is captured by value because the library calls the lambda long after Register has returned.
// Rates rest on wall-clock time through UseRealTime.
template <class F>
void Register(const std::string& name, double pixels, F fn) {
    dibbench::PixelsPerRun()[name] = pixels;  // destination pixels, for the ratio table
    benchmark::RegisterBenchmark(name.c_str(),
                                 [pixels, fn](benchmark::State& state) {
                                     // fn contains the whole timing loop, so the rate is set only
                                     // once the iterations are done.
                                     fn(state);
                                     dibbench::SetPixelRate(state, pixels);
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
}

void Memcpy(benchmark::State& state) {
    static std::vector<uint8_t> to(static_cast<size_t>(kW) * kH * 4);
    const CDibBitmap& from = Bitmap(kW, kH, 1);
    for (auto _ : state) {
        // Copies 1920 x 1080 x 4 = 8,294,400 bytes, so the source bitmap must have the same size
        // as the destination vector.
        memcpy(to.data(), from.GetDibData(), to.size());
        benchmark::ClobberMemory();
    }
}

// A 960 x 540 source is doubled on each side and a 3840 x 2160 one halved; both fill the same
// 2,073,600 destination pixels.
void Stretch(benchmark::State& state, int srcW, int srcH) {
    CDibBitmap& target = Bitmap(kW, kH, 2);
    const CDibBitmap& source = Bitmap(srcW, srcH, 3);
    const RECT dest{0, 0, kW, kH}, src{0, 0, srcW, srcH};
    for (auto _ : state) benchmark::DoNotOptimize(CDibDrawAction::StretchDrawTo(&target, &source, dest, src));
}

#if defined(DIB_HAVE_PIXMAN)
// pixman's nearest-neighbour scaling of the same source onto the same frame (BenchSupport.h).
void PixmanNearest(benchmark::State& state, int srcW, int srcH) {
    dibbench::PixmanNearestStretch(state, Bitmap(srcW, srcH, 3), srcW, srcH, Bitmap(kW, kH, 2), kW, kH);
}
#endif

// A 48 x 48 skin with 12-pixel margins made into a 400 x 300 image: four corners copied, four
// edges and the centre stretched.
void NineGrid(benchmark::State& state) {
    const CDibBitmap& skin = Bitmap(48, 48, 4);
    // Kept outside the loop, so only the first run starts from an empty bitmap.
    CDibBitmap target;
    // The centre is 24 x 24 in the skin and must fill 376 x 276, which is 400 x 300 less 12 pixels
    // on each side.
    const RECT outer{0, 0, 48, 48}, center{12, 12, 36, 36};
    for (auto _ : state) benchmark::DoNotOptimize(CDibDrawAction::GenerateDib(&target, &skin, outer, center, 400, 300));
}

void Tile(benchmark::State& state) {
    CDibBitmap& target = Bitmap(kW, kH, 5);
    const CDibBitmap& source = Bitmap(64, 64, 6);
    // The tile is the inner 32 x 32 part of the 64 x 64 source. The frame holds 60 tiles across
    // but 33 whole ones down, with 24 rows left over.
    const RECT area{0, 0, kW, kH}, tile{16, 16, 48, 48};
    for (auto _ : state) benchmark::DoNotOptimize(CDibDrawAction::TileDrawTo(&target, &source, area, tile));
}

class RatioReporter : public dibbench::TimesReporter {
public:
    // The base class finishes its own work before the rates are read here.
    void Finalize() override {
        TimesReporter::Finalize();
        const dibbench::PeerRow rows[] = {
            {"StretchDrawTo/960x540->1920x1080", "PixmanNearest/960x540->1920x1080"},
            {"StretchDrawTo/3840x2160->1920x1080", "PixmanNearest/3840x2160->1920x1080"},
            {"GenerateDib/48x48->400x300", nullptr},
            {"TileDrawTo/32x32->1920x1080", nullptr},
        };
        const double mem = PixelRate("Memcpy/1920x1080");
        printf("\n%-36s %10s %10s %12s %10s\n", "operation", "Mpix/s", "x memcpy", "peer Mpix/s", "x peer");
        for (const dibbench::PeerRow& row : rows) {
            const double rate = PixelRate(row.op);
            // Operations that a filter left out get no row.
            if (rate <= 0) continue;
            // At 500 Mpix/s against 2000 for memcpy this prints 0.25; without a memcpy rate it
            // prints 0.00 instead of dividing by zero.
            printf("%-36s %10.1f %10.2f", row.op, rate, mem > 0 ? rate / mem : 0.0);
            // A null peer, or one that was not registered because pixman is absent, leaves the
            // last two columns blank.
            const double peer = row.peer ? PixelRate(row.peer) : 0;
            if (peer > 0) printf(" %12.1f %10.2f", peer, rate / peer);
            printf("\n");
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    const double frame = static_cast<double>(kW) * kH;
    Register("Memcpy/1920x1080", frame, Memcpy);
    Register("StretchDrawTo/960x540->1920x1080", frame, [](benchmark::State& s) { Stretch(s, 960, 540); });
    Register("StretchDrawTo/3840x2160->1920x1080", frame, [](benchmark::State& s) { Stretch(s, 3840, 2160); });
#if defined(DIB_HAVE_PIXMAN)
    Register("PixmanNearest/960x540->1920x1080", frame, [](benchmark::State& s) { PixmanNearest(s, 960, 540); });
    Register("PixmanNearest/3840x2160->1920x1080", frame, [](benchmark::State& s) { PixmanNearest(s, 3840, 2160); });
#endif
    Register("GenerateDib/48x48->400x300", 400.0 * 300, NineGrid);
    Register("TileDrawTo/32x32->1920x1080", frame, Tile);
    benchmark::Initialize(&argc, argv);
    // A mistyped flag ends the program here, before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
