// Operations that give their target a new section each call (GrayTo, CloneTo, the BMP reader from
// memory, and Create alone), at 1920 x 1080 and at 7680 x 4320, against memcpy of the same output
// bytes between two warm, page-aligned buffers in the same run. The summary gives each one's speed as
// a fraction of memcpy's and its time per pixel at 8K over that at 1080p.
#include "compose/Kernels.h"
#include "core/Cpu.h"
#include "core/DibBitmapData.h"

#include <DibModule.h>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using DibNS::CDibBitmap;
using DibNS::CDibDrawAction;

struct Size {
    const char* name;
    int width, height;
};
const Size kSizes[] = {{"1080p", 1920, 1080}, {"8K", 7680, 4320}};

size_t OutputBytes(int size) { return static_cast<size_t>(kSizes[size].width) * kSizes[size].height * 4; }

// A source bitmap of the size, with random pixels; made once per size and kept.
const CDibBitmap& Source(int size) {
    static CDibBitmap sources[2];
    CDibBitmap& s = sources[size];
    if (s.IsFailed() && s.Create(kSizes[size].width, kSizes[size].height))
        dibbench::FillBytes(static_cast<uint8_t*>(DibNS::DibBitmapAccess::Of(s).pBits), OutputBytes(size), 99);
    return s;
}

// The peer: memcpy of the operation's output bytes, source and destination warm and page-aligned.
void BM_Memcpy(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const size_t bytes = OutputBytes(size);
    dibbench::PageAlignedBytes src(bytes, 1), dst(bytes, 2);
    for (auto _ : state) {
        memcpy(dst.base, src.base, bytes);
        benchmark::DoNotOptimize(dst.base);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_GrayTo(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const CDibBitmap& source = Source(size);
    CDibBitmap target;
    dibbench::TimeIntoTarget(state, target, OutputBytes(size), "GrayTo failed",
                             [&] { return CDibDrawAction::GrayTo(&target, &source); });
}

// The gray pass alone, into a warm buffer: what GrayTo would cost without its new section.
void BM_GrayPass(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const CDibBitmap& source = Source(size);
    dibbench::PageAlignedBytes dst(OutputBytes(size));
    const auto gray = DibNS::compose::ActiveKernels().grayRow;
    for (auto _ : state) {
        gray(dst.base, static_cast<const uint8_t*>(source.GetDibData()), OutputBytes(size) / 4);
        benchmark::DoNotOptimize(dst.base);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * OutputBytes(size)));
}

void BM_CloneTo(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const CDibBitmap& source = Source(size);
    CDibBitmap target;
    dibbench::TimeIntoTarget(state, target, OutputBytes(size), "CloneTo failed",
                             [&] { return CDibDrawAction::CloneTo(&target, &source) && !target.IsFailed(); });
}

void Decode(benchmark::State& state, int bits) {
    const int size = static_cast<int>(state.range(0));
    const std::vector<uint8_t> file = dibbench::MakeBmp(kSizes[size].width, kSizes[size].height, bits, 777);
    CDibBitmap target;
    dibbench::TimeIntoTarget(state, target, OutputBytes(size), "decode failed", [&] {
        return DibNS::CDibLoader::LoadAs32FromMemory(reinterpret_cast<const char*>(file.data()),
                                                     static_cast<int>(file.size()), &target);
    });
}
void BM_Decode32(benchmark::State& state) { Decode(state, 32); }
void BM_Decode24(benchmark::State& state) { Decode(state, 24); }

// Create alone, the new section of every operation above, with one write per page so that what the
// platform defers to the first touch is paid here too.
void BM_NewSectionTouched(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    CDibBitmap target;
    for (auto _ : state) {
        if (!target.Create(kSizes[size].width, kSizes[size].height)) {
            state.SkipWithError("no section");
            break;
        }
        uint8_t* bits = static_cast<uint8_t*>(DibNS::DibBitmapAccess::Of(target).pBits);
        for (size_t at = 0; at < OutputBytes(size); at += 4096) bits[at] = 1;
        benchmark::DoNotOptimize(bits);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * OutputBytes(size)));
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond); }

BENCHMARK(BM_Memcpy)->Apply(Sizes);
BENCHMARK(BM_GrayTo)->Apply(Sizes);
BENCHMARK(BM_GrayPass)->Apply(Sizes);
BENCHMARK(BM_CloneTo)->Apply(Sizes);
BENCHMARK(BM_Decode32)->Apply(Sizes);
BENCHMARK(BM_Decode24)->Apply(Sizes);
BENCHMARK(BM_NewSectionTouched)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    dibbench::TimesReporter summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    auto name = [](const char* op, int size) { return std::string(op) + "/" + std::to_string(size); };
    printf(
        "\nMedians of the repetitions; SIMD level %s. Peer: memcpy of the output bytes, warm page-aligned "
        "buffers.\n",
        DibNS::SimdLevelName(DibNS::ActiveSimdLevel()));
    printf("%-20s %14s %14s %16s %16s\n", "operation", "1080p x memcpy", "8K x memcpy", "8K/1080p per px",
           "same, memcpy=1");
    const char* ops[] = {"BM_GrayTo",   "BM_GrayPass", "BM_CloneTo",
                         "BM_Decode32", "BM_Decode24", "BM_NewSectionTouched"};
    for (const char* op : ops) {
        double ratio[2] = {0, 0}, perPixel[2] = {0, 0};
        for (int size = 0; size < 2; ++size) {
            if (!summary.Ran(name(op, size)) || !summary.Ran(name("BM_Memcpy", size))) continue;
            const double t = summary.Time(name(op, size));
            ratio[size] = summary.Time(name("BM_Memcpy", size)) / t;
            perPixel[size] = t / static_cast<double>(OutputBytes(size) / 4);
        }
        printf("%-20s %14.2f %14.2f %16.2f %16.2f\n", op + 3, ratio[0], ratio[1],
               perPixel[0] > 0 ? perPixel[1] / perPixel[0] : 0.0, ratio[1] > 0 ? ratio[0] / ratio[1] : 0.0);
    }
    // memcpy itself slows per pixel at 8K (the bytes leave the last-level cache): the last column
    // divides that out.
    printf("Targets: GrayTo >= 0.80, Decode32 >= 0.80, Decode24 >= 0.75 x memcpy; 8K/1080p per pixel <= 1.33.\n");
    benchmark::Shutdown();
    return 0;
}
