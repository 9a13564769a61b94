// BMP decoding from memory: a 1920 x 1080 image of 24 and 32 bits per pixel, against memcpy of the
// decoded bytes in the same run and, when installed, stb_image's loader on the same bytes.
// The summary at the end gives each decode's speed as a fraction of memcpy's, and stb_image's time
// over ours.
#include "../fuzz/BmpVariants.h"
#include "BenchSupport.h"
#include "bmp/BmpPixels.h"
#include "core/Cpu.h"

#include <DibModule.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define STBI_ONLY_BMP
#include "StbImage.h"

namespace {

// At this width, rows of 24, 16 and 8 bits take 5760, 3840 and 1920 bytes. All are multiples of 4,
// so no row needs BMP padding. Convert and the hand-built pixel arrays below rely on that; a width
// such as 1921 would break them.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// 1920 * 1080 * 4 = 8,294,400 bytes. Every benchmark here reports this decoded size as its bytes
// processed, whatever its input size, so the printed rates compare directly.
constexpr size_t kOutputBytes = static_cast<size_t>(kWidth) * kHeight * 4;

// Both files are built on the first call, whichever depth is asked for, and live until the program
// ends, so the returned reference stays valid. Callers fetch it before their timed loop. Any value
// other than 24 selects the 32-bit file.
const std::vector<uint8_t>& Bmp(int bits) {
    static const std::vector<uint8_t> b24 = dibbench::MakeBmp(kWidth, kHeight, 24, 12345),
                                      b32 = dibbench::MakeBmp(kWidth, kHeight, 32, 12345);
    return bits == 24 ? b24 : b32;
}

void BM_MemcpyOutput(benchmark::State& state) {
    // Filling both vectors touches their pages before timing starts, so the loop measures the copy
    // and no first-touch faults.
    std::vector<uint8_t> src(kOutputBytes, 1), dst(kOutputBytes, 2);
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), kOutputBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kOutputBytes));
}

void Decode(benchmark::State& state, int bits) {
    const std::vector<uint8_t>& file = Bmp(bits);
    DibNS::CDibBitmap target;
    dibbench::TimeIntoTarget(state, target, kOutputBytes, "decode failed", [&] {
        return DibNS::CDibLoader::LoadAs32FromMemory(reinterpret_cast<const char*>(file.data()),
                                                     static_cast<int>(file.size()), &target);
    });
}
void BM_Decode24(benchmark::State& state) { Decode(state, 24); }
void BM_Decode32(benchmark::State& state) { Decode(state, 32); }

// The variants without a kernel of their own, at the same size: the worst case of 32 bits (every alpha
// byte zero: a full scan, then alpha 255 written), 5-6-5 masks, an 8-bit colour table and RLE8 runs.
void DecodeFile(benchmark::State& state, const std::vector<uint8_t>& file) {
    DibNS::CDibBitmap target;
    dibbench::TimeIntoTarget(state, target, kOutputBytes, "decode failed", [&] {
        return DibNS::CDibLoader::LoadAs32FromMemory(reinterpret_cast<const char*>(file.data()),
                                                     static_cast<int>(file.size()), &target);
    });
}
void BM_Decode32ZeroAlpha(benchmark::State& state) {
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> f = Bmp(32);
        // Byte 54 is the first pixel and its fourth byte is alpha, so the walk starts at 57 and
        // steps 4. 32-bit rows have no padding, so the step stays aligned over the whole file. The
        // change is made to a copy, leaving the shared 32-bit file intact for the other
        // benchmarks.
        for (size_t i = 54 + 3; i < f.size(); i += 4) f[i] = 0;
        return f;
    }();
    DecodeFile(state, file);
}
void BM_Decode16Masks(benchmark::State& state) {
    static const std::vector<uint8_t> file = [] {
        dibfuzz::BmpBuild b;
        // Compression 3 is BI_BITFIELDS: the channel layout comes from the masks, here 5 bits of
        // red, 6 of green and 5 of blue.
        b.width = kWidth, b.height = kHeight, b.bits = 16, b.compression = 3, b.masks = {0xF800, 0x07E0, 0x001F};
        // The generated file is 1281 pixels wide, with a stride of 3844 bytes, 4,151,574 bytes in
        // all. That exceeds the 4,147,200 needed, so the resize below only trims and leaves no
        // zero-filled tail. Its header bytes simply serve as pixels.
        b.pixels = dibbench::MakeBmp(kWidth * 2 / 3 + 1, kHeight, 24, 7);  // any bytes will do
        b.pixels.resize(static_cast<size_t>(kWidth) * 2 * kHeight);
        return dibfuzz::Build(b);
    }();
    DecodeFile(state, file);
}
void BM_Decode8(benchmark::State& state) {
    static const std::vector<uint8_t> file = [] {
        dibfuzz::BmpBuild b;
        b.width = kWidth, b.height = kHeight, b.bits = 8;
        // The multiplier is odd, so the 256 entries are all distinct: entry 1 is 0x010305, entry 2
        // is 0x02060A.
        for (uint32_t i = 0; i < 256; ++i) b.palette.push_back(i * 0x010305u);
        // 640 pixels of 3 bytes give exactly 1920 bytes a row; the 54 header bytes are the surplus
        // that the resize cuts off.
        b.pixels = dibbench::MakeBmp(kWidth / 3, kHeight, 24, 9);
        b.pixels.resize(static_cast<size_t>(kWidth) * kHeight);
        return dibfuzz::Build(b);
    }();
    DecodeFile(state, file);
}
void BM_DecodeRle8(benchmark::State& state) {
    static const std::vector<uint8_t> file = [] {
        dibfuzz::BmpBuild b;
        b.width = kWidth, b.height = kHeight, b.bits = 8, b.compression = 1;
        for (uint32_t i = 0; i < 256; ++i) b.palette.push_back(i * 0x010305u);
        for (int y = 0; y < kHeight; ++y) {
            // Each run is a count byte and a colour index. 1920 / 16 = 120 runs fill a row
            // exactly, taking 240 bytes. The index wraps at 256, and neighbouring runs differ by
            // one.
            for (int x = 0; x < kWidth; x += 16) {  // runs of 16, like a flat UI image
                b.pixels.push_back(16);
                b.pixels.push_back(static_cast<uint8_t>(x / 16 + y));
            }
            // The pair 0, 0 is the RLE8 end-of-line escape; it closes each row, the last included.
            b.pixels.push_back(0);
            b.pixels.push_back(0);
        }
        // The pair 0, 1 marks the end of the bitmap.
        b.pixels.push_back(0);
        b.pixels.push_back(1);
        return dibfuzz::Build(b);
    }();
    DecodeFile(state, file);
}

// What every decode pays before its first pixel: a new section of the image's size (zero-filled
// by the graphics service).
void BM_NewSection(benchmark::State& state) {
    DibNS::CDibBitmap target;
    dibbench::TimeIntoTarget(state, target, kOutputBytes, "no section", [&] { return target.Create(kWidth, kHeight); });
}

// The 24-bit conversion alone, into a warm buffer: what the kernel costs without the section.
void Convert(benchmark::State& state, DibNS::Convert24To32Fn fn) {
    const std::vector<uint8_t>& file = Bmp(24);
    std::vector<uint8_t> dst(kOutputBytes);
    for (auto _ : state) {
        // The whole image goes through in one call as a single run of pixels, which is valid only
        // because the 24-bit rows have no padding between them.
        fn(file.data() + 54, dst.data(), static_cast<size_t>(kWidth) * kHeight);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kOutputBytes));
}
void BM_Convert24Scalar(benchmark::State& state) { Convert(state, &DibNS::Convert24To32Scalar); }
// The active kernel is looked up once, before the loop, so choosing it is not part of the time.
void BM_Convert24Active(benchmark::State& state) { Convert(state, DibNS::ActiveConvert24To32()); }

#if defined(DIB_HAVE_STB)
void Stb(benchmark::State& state, int bits) {
    const std::vector<uint8_t>& file = Bmp(bits);
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        // The final 4 asks for four channels whatever the file holds, so the output size matches
        // ours. The buffer is allocated and freed in every iteration, and both are timed.
        stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 4);
        if (!pixels) {
            state.SkipWithError("stb_image failed");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kOutputBytes));
}
void BM_Stb24(benchmark::State& state) { Stb(state, 24); }
void BM_Stb32(benchmark::State& state) { Stb(state, 32); }
#endif

// Keep one unit for all registrations: the reporter stores each time in the benchmark's own unit,
// and the summary divides and subtracts these times without converting.
BENCHMARK(BM_MemcpyOutput)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode32ZeroAlpha)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode16Masks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeRle8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewSection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert24Scalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert24Active)->Unit(benchmark::kMicrosecond);
#if defined(DIB_HAVE_STB)
BENCHMARK(BM_Stb24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stb32)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // With --benchmark_repetitions the median stands for each benchmark.
    dibbench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The time is the median when repetitions were run, else the first run's, and 0 for a
    // benchmark that a filter left out.
    auto t = [&reporter](const char* name) { return reporter.Time(name); };
    auto have = [&reporter](const char* name) { return reporter.Ran(name); };
    // Memcpy's time over the benchmark's: 1000 us against 1250 us gives 0.80.
    auto speed = [&reporter](const char* name) { return reporter.Speed(name, "BM_MemcpyOutput"); };
    printf("\n1920 x 1080, SIMD level %s\n", DibNS::SimdLevelName(DibNS::ActiveSimdLevel()));
    if (have("BM_MemcpyOutput")) {
        const double copy = t("BM_MemcpyOutput");
        if (have("BM_Decode24")) printf("24-bit decode: %.2f x memcpy speed (target >= 0.70)\n", speed("BM_Decode24"));
        if (have("BM_Decode32")) printf("32-bit decode: %.2f x memcpy speed (target >= 0.80)\n", speed("BM_Decode32"));
        if (have("BM_NewSection"))
            printf("new section alone: %.2f x memcpy time; 32-bit decode less it: %.2f x memcpy speed\n",
                   t("BM_NewSection") / copy, copy / (t("BM_Decode32") - t("BM_NewSection")));
        if (have("BM_Convert24Active"))
            printf("24-bit conversion alone: %.2f x memcpy speed\n", speed("BM_Convert24Active"));
    }
    // Without stb_image these benchmarks are never registered, so the check fails and the line is
    // not printed; no conditional compilation is needed here. Times of 20,000 us for stb_image and
    // 1000 us for ours would print 20.0.
    if (have("BM_Stb24") && have("BM_Decode24"))
        printf("24-bit decode: %.1f x faster than stb_image (target >= 20)\n",
               reporter.Speed("BM_Decode24", "BM_Stb24"));
    if (have("BM_Stb32") && have("BM_Decode32"))
        printf("32-bit decode: %.1f x faster than stb_image\n", reporter.Speed("BM_Decode32", "BM_Stb32"));
    benchmark::Shutdown();
    return 0;
}
