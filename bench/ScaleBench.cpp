// Smooth scaling of a 1920x1080 image by 1.25, 1.5 and 2 up and 0.5 and 0.3 down: ScaleDrawTo (bilinear
// up, box down) on opaque and on random-alpha pixels, against pixman (when installed) in the same run:
// pixman_image_composite32(PIXMAN_OP_SRC) of an a8r8g8b8 source with a scale transform and
// PIXMAN_FILTER_BILINEAR, and for the reductions a box filter, PIXMAN_FILTER_SEPARABLE_CONVOLUTION with
// pixman_filter_create_separable_convolution(IMPULSE reconstruction, BOX sampling, 4 subsample bits).
#include "BenchSupport.h"
#include "scale/ScaleKernels.h"

#include <DibModule.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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

CDibBitmap& Source(bool opaque) {
    CDibBitmap& b = dibbench::CachedBitmap(kSrcW, kSrcH, opaque ? 11 : 12);
    if (opaque) {
        uint32_t* p = static_cast<uint32_t*>(b.GetWriteDibData());
        for (int i = 0; i < kSrcW * kSrcH; ++i) p[i] |= 0xFF000000u;
    }
    return b;
}

CDibBitmap& Target(double f) { return dibbench::CachedBitmap(Scaled(kSrcW, f), Scaled(kSrcH, f), 0); }

void BM_ScaleDrawTo(benchmark::State& state, double f, bool opaque) {
    CDibBitmap& src = Source(opaque);
    CDibBitmap& dst = Target(f);
    const RECT dest{0, 0, Scaled(kSrcW, f), Scaled(kSrcH, f)}, from{0, 0, kSrcW, kSrcH};
    for (auto _ : state) {
        if (!CDibDrawAction::ScaleDrawTo(&dst, &src, dest, from)) {
            state.SkipWithError("ScaleDrawTo failed");
            break;
        }
        benchmark::ClobberMemory();
    }
}

#if defined(DIB_HAVE_PIXMAN)
void PixmanScale(benchmark::State& state, double f, bool box) {
    CDibBitmap& source = Source(false);
    CDibBitmap& target = Target(f);
    const int dw = Scaled(kSrcW, f), dh = Scaled(kSrcH, f);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSrcW, kSrcH,
                                                   static_cast<uint32_t*>(source.GetWriteDibData()), kSrcW * 4);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, dw, dh, static_cast<uint32_t*>(target.GetWriteDibData()), dw * 4);
    const pixman_fixed_t sx = pixman_double_to_fixed(static_cast<double>(kSrcW) / dw),
                         sy = pixman_double_to_fixed(static_cast<double>(kSrcH) / dh);
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, sx, sy);
    pixman_image_set_transform(src, &scale);
    pixman_fixed_t* params = nullptr;
    if (box) {
        int n = 0;
        params = pixman_filter_create_separable_convolution(&n, sx, sy, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE,
                                                            PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
        pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    } else {
        pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, dw, dh);
        benchmark::ClobberMemory();
    }
    free(params);
    pixman_image_unref(dst);
    pixman_image_unref(src);
}
void BM_PixmanBilinear(benchmark::State& state, double f) { PixmanScale(state, f, false); }
void BM_PixmanBox(benchmark::State& state, double f) { PixmanScale(state, f, true); }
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

class ScaleReporter : public dibbench::TimesReporter {
public:
    void Finalize() override {
        TimesReporter::Finalize();
        printf("\nScale kernels: %s. 1920x1080 source; output Mpix/s from the median of interleaved repetitions.\n",
               scale::ActiveScaleKernels().name);
        printf("%-7s %-11s %8s %8s %8s %8s %8s %8s %8s\n", "factor", "output", "opaque", "random", "bilinear",
               "opaque/", "random/", "box", "random/");
        printf("%-7s %-11s %8s %8s %8s %8s %8s %8s %8s\n", "", "", "", "a", "(pixman)", "bilin", "bilin", "(pixman)",
               "box");
        for (double f : kFactors) {
            const std::string n = FactorName(f);
            const double opaque = PixelRate("ScaleOpaque/" + n), random = PixelRate("ScaleRandomAlpha/" + n);
            const double bilinear = PixelRate("PixmanBilinear/" + n), box = PixelRate("PixmanBox/" + n);
            auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
            printf("%-7s %5dx%-5d %8.1f %8.1f %8.1f %8.2f %8.2f %8.1f %8.2f\n", n.c_str(), Scaled(kSrcW, f),
                   Scaled(kSrcH, f), opaque, random, bilinear, ratio(opaque, bilinear), ratio(random, bilinear), box,
                   ratio(random, box));
        }
        printf("(ratios: ScaleDrawTo's rate over pixman's, same run)\n");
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
#endif
    }
    ScaleReporter reporter;
    if (!dibbench::RunInterleaved(std::vector<char*>(argv, argv + argc), 5, reporter)) return 1;
    return 0;
}
