// Smooth scaling of a 1920x1080 image by 1.25, 1.5 and 2 up and 0.5 and 0.3 down: ScaleDrawTo (bilinear
// up, box down) on opaque and on random-alpha pixels, against pixman (when installed) in the same run:
// pixman_image_composite32(PIXMAN_OP_SRC) of an a8r8g8b8 source with a scale transform and
// PIXMAN_FILTER_BILINEAR, and for the reductions a box filter, PIXMAN_FILTER_SEPARABLE_CONVOLUTION with
// pixman_filter_create_separable_convolution(IMPULSE reconstruction, BOX sampling, 4 subsample bits).
//
// Besides each operation's own benchmark (its rate), a Rounds benchmark per pair times one ScaleDrawTo and
// one pixman call back to back in every iteration (which goes first alternates), and keeps the ratio of the
// two times: the summary gives the median of those per-round ratios and their spread. Both sides of a
// round meet the same load on the shared machine, which a ratio of two separately taken medians does not.
#include "BenchSupport.h"
#include "scale/ScaleKernels.h"

#include <DibModule.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace DibNS;

namespace {

constexpr int kSrcW = 1920, kSrcH = 1080;
const double kFactors[] = {1.25, 1.5, 2.0, 0.5, 0.3};

int Scaled(int v, double f) { return static_cast<int>(std::lround(v * f)); }
std::string FactorName(double f) {
    char text[16];
    snprintf(text, sizeof text, "%.2fx", f);
    return text;
}

// The program's bitmaps, made on first use and released at the end of main: while the library is still
// whole (a bitmap kept in a static would be released after the library's own statics, at exit).
std::map<std::string, CDibBitmap>*& Bitmaps() {
    static std::map<std::string, CDibBitmap>* bitmaps = nullptr;
    return bitmaps;
}

CDibBitmap& Bitmap(int width, int height, uint32_t seed) {
    if (!Bitmaps()) Bitmaps() = new std::map<std::string, CDibBitmap>;
    CDibBitmap& b = (*Bitmaps())[std::to_string(width) + "x" + std::to_string(height) + "/" + std::to_string(seed)];
    if (b.IsFailed()) {
        b.Create(width, height);
        dibbench::FillRandom(b, seed);
    }
    return b;
}

CDibBitmap& Source(bool opaque) {
    CDibBitmap& b = Bitmap(kSrcW, kSrcH, opaque ? 11 : 12);
    if (opaque) {
        uint32_t* p = static_cast<uint32_t*>(b.GetWriteDibData());
        for (int i = 0; i < kSrcW * kSrcH; ++i) p[i] |= 0xFF000000u;
    }
    return b;
}

CDibBitmap& Target(double f) { return Bitmap(Scaled(kSrcW, f), Scaled(kSrcH, f), 0); }

// One ScaleDrawTo of the whole source onto a target f times its size.
struct OurJob {
    CDibBitmap& src;
    CDibBitmap& dst;
    RECT dest, from;
    OurJob(double f, bool opaque)
        : src(Source(opaque)),
          dst(Target(f)),
          dest{0, 0, Scaled(kSrcW, f), Scaled(kSrcH, f)},
          from{0, 0, kSrcW, kSrcH} {}
    bool Run() { return CDibDrawAction::ScaleDrawTo(&dst, &src, dest, from); }
};

void BM_ScaleDrawTo(benchmark::State& state, double f, bool opaque) {
    OurJob job(f, opaque);
    for (auto _ : state) {
        if (!job.Run()) {
            state.SkipWithError("ScaleDrawTo failed");
            break;
        }
        benchmark::ClobberMemory();
    }
}

#if defined(DIB_HAVE_PIXMAN)
// The peer: the random-alpha source composited (SRC) onto the same target, bilinear or box-filtered.
struct PixmanJob {
    pixman_image_t* src = nullptr;
    pixman_image_t* dst = nullptr;
    pixman_fixed_t* params = nullptr;
    int dw, dh;
    PixmanJob(double f, bool box) : dw(Scaled(kSrcW, f)), dh(Scaled(kSrcH, f)) {
        CDibBitmap& source = Source(false);
        CDibBitmap& target = Target(f);
        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSrcW, kSrcH, static_cast<uint32_t*>(source.GetWriteDibData()),
                                       kSrcW * 4);
        dst =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, dw, dh, static_cast<uint32_t*>(target.GetWriteDibData()), dw * 4);
        const pixman_fixed_t sx = pixman_double_to_fixed(static_cast<double>(kSrcW) / dw),
                             sy = pixman_double_to_fixed(static_cast<double>(kSrcH) / dh);
        pixman_transform_t scale;
        pixman_transform_init_scale(&scale, sx, sy);
        pixman_image_set_transform(src, &scale);
        if (box) {
            int n = 0;
            params =
                pixman_filter_create_separable_convolution(&n, sx, sy, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE,
                                                           PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
            pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
        } else {
            pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        }
    }
    PixmanJob(const PixmanJob&) = delete;
    PixmanJob& operator=(const PixmanJob&) = delete;
    ~PixmanJob() {
        free(params);
        pixman_image_unref(dst);
        pixman_image_unref(src);
    }
    void Run() { pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, dw, dh); }
};

void PixmanScale(benchmark::State& state, double f, bool box) {
    PixmanJob job(f, box);
    for (auto _ : state) {
        job.Run();
        benchmark::ClobberMemory();
    }
}
void BM_PixmanBilinear(benchmark::State& state, double f) { PixmanScale(state, f, false); }
void BM_PixmanBox(benchmark::State& state, double f) { PixmanScale(state, f, true); }

// The ratios (pixman's time over ScaleDrawTo's) of every round of each Rounds benchmark, by its name.
std::map<std::string, std::vector<double>>& RoundRatios() {
    static std::map<std::string, std::vector<double>> ratios;
    return ratios;
}

void BM_Rounds(benchmark::State& state, double f, const std::string& name, bool opaque, bool box) {
    OurJob ours(f, opaque);
    PixmanJob peer(f, box);
    std::vector<double>& ratios = RoundRatios()[name];
    using Clock = std::chrono::steady_clock;
    bool oursFirst = ratios.size() % 2 == 0;
    for (auto _ : state) {
        double ourTime = 0, peerTime = 0;
        auto timeOurs = [&] {
            const Clock::time_point t0 = Clock::now();
            const bool ok = ours.Run();
            benchmark::ClobberMemory();
            ourTime = std::chrono::duration<double>(Clock::now() - t0).count();
            return ok;
        };
        auto timePeer = [&] {
            const Clock::time_point t0 = Clock::now();
            peer.Run();
            benchmark::ClobberMemory();
            peerTime = std::chrono::duration<double>(Clock::now() - t0).count();
        };
        bool ok = true;
        if (oursFirst) {
            ok = timeOurs();
            timePeer();
        } else {
            timePeer();
            ok = timeOurs();
        }
        if (!ok) {
            state.SkipWithError("ScaleDrawTo failed");
            break;
        }
        oursFirst = !oursFirst;
        if (ourTime > 0) ratios.push_back(peerTime / ourTime);
    }
}
#endif

template <class Fn, class... Args>
void Register(const char* op, double f, Fn fn, Args... args) {
    const std::string name = std::string(op) + "/" + FactorName(f);
    dibbench::PixelsPerRun()[name] = static_cast<double>(Scaled(kSrcW, f)) * Scaled(kSrcH, f);
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
        fn(s, f, args...);
        dibbench::SetPixelRate(s, static_cast<double>(Scaled(kSrcW, f)) * Scaled(kSrcH, f));
    })->Unit(benchmark::kMicrosecond);
}

// The median and the middle half (first to third quartile) of a set of ratios.
struct RatioSpread {
    double median = 0, low = 0, high = 0;
    size_t rounds = 0;
};

RatioSpread Spread(std::vector<double> r) {
    RatioSpread s;
    if (r.empty()) return s;
    std::sort(r.begin(), r.end());
    auto at = [&](double q) {
        const double x = q * static_cast<double>(r.size() - 1);
        const size_t i = static_cast<size_t>(x);
        return i + 1 < r.size() ? r[i] + (x - static_cast<double>(i)) * (r[i + 1] - r[i]) : r[i];
    };
    s.median = at(0.5);
    s.low = at(0.25);
    s.high = at(0.75);
    s.rounds = r.size();
    return s;
}

class ScaleReporter : public dibbench::TimesReporter {
public:
    void Finalize() override {
        TimesReporter::Finalize();
        printf("\nScale kernels: %s. 1920x1080 source; output Mpix/s from the median of interleaved repetitions.\n",
               scale::ActiveScaleKernels().name);
        printf("%-7s %-11s %8s %8s %8s %8s\n", "factor", "output", "opaque", "random a", "bilinear", "box");
        for (double f : kFactors) {
            const std::string n = FactorName(f);
            printf("%-7s %5dx%-5d %8.1f %8.1f %8.1f %8.1f\n", n.c_str(), Scaled(kSrcW, f), Scaled(kSrcH, f),
                   PixelRate("ScaleOpaque/" + n), PixelRate("ScaleRandomAlpha/" + n), PixelRate("PixmanBilinear/" + n),
                   PixelRate("PixmanBox/" + n));
        }
#if defined(DIB_HAVE_PIXMAN)
        printf(
            "\nScaleDrawTo's speed over pixman's (pixman's time / ScaleDrawTo's), both timed in each round:\n"
            "median of the rounds [first - third quartile] (rounds)\n");
        printf("%-7s %-26s %-26s %-26s\n", "factor", "opaque / bilinear", "random a / bilinear", "random a / box");
        auto cell = [](const std::string& name) {
            const auto it = RoundRatios().find(name);
            if (it == RoundRatios().end()) return std::string();
            const RatioSpread r = Spread(it->second);
            char text[64];
            snprintf(text, sizeof text, "%.2f [%.2f - %.2f] (%zu)", r.median, r.low, r.high, r.rounds);
            return std::string(text);
        };
        for (double f : kFactors) {
            const std::string n = FactorName(f);
            printf("%-7s %-26s %-26s %-26s\n", n.c_str(), cell("Rounds/OpaqueBilinear/" + n).c_str(),
                   cell("Rounds/RandomAlphaBilinear/" + n).c_str(), cell("Rounds/RandomAlphaBox/" + n).c_str());
        }
#endif
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (double f : kFactors) {
        Register("ScaleOpaque", f, BM_ScaleDrawTo, true);
        Register("ScaleRandomAlpha", f, BM_ScaleDrawTo, false);
#if defined(DIB_HAVE_PIXMAN)
        Register("PixmanBilinear", f, BM_PixmanBilinear);
        if (f < 1) Register("PixmanBox", f, BM_PixmanBox);
        const std::string n = FactorName(f);
        auto rounds = [&](const char* pair, bool opaque, bool box) {
            const std::string name = std::string("Rounds/") + pair + "/" + n;
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                BM_Rounds(s, f, name, opaque, box);
            })->Unit(benchmark::kMicrosecond);
        };
        if (f > 1) rounds("OpaqueBilinear", true, false);
        rounds("RandomAlphaBilinear", false, false);
        if (f < 1) rounds("RandomAlphaBox", false, true);
#endif
    }
    ScaleReporter reporter;
    const bool ran = dibbench::RunInterleaved(std::vector<char*>(argv, argv + argc), 5, reporter);
    delete Bitmaps();
    Bitmaps() = nullptr;
    return ran ? 0 : 1;
}
