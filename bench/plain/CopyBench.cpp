// The copies and the blend timed without Google Benchmark, for the builds that have none (the Windows
// cross builds, run under Wine with cmake/wine-run.sh). Each figure is the median of the repetitions,
// and every ratio is to memcpy of one frame between page-aligned buffers timed in the same rounds.
//
//   CopyBench [repetitions]
#include "DibModule.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace DibNS;

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr size_t kFrameBytes = static_cast<size_t>(kW) * kH * 4;

void Fill(CDibBitmap& b, int w, int h, uint32_t seed) {
    b.Create(w, h);
    std::mt19937 rng(seed);
    uint32_t* p = static_cast<uint32_t*>(b.GetWriteDibData());
    for (int i = 0; i < w * h; ++i) p[i] = rng();
}

struct Case {
    std::string name;
    double pixels;  // per run
    std::function<void()> run;
    std::vector<double> seconds;
};

// Runs f often enough to take about a millisecond; seconds per run.
double Time(const std::function<void()>& f, int inner) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < inner; ++i) f();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count() / inner;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    std::vector<uint8_t> fromStore(kFrameBytes + 4096), toStore(kFrameBytes + 4096);
    uint8_t* from = fromStore.data() + (4096 - reinterpret_cast<uintptr_t>(fromStore.data()) % 4096) % 4096;
    uint8_t* to = toStore.data() + (4096 - reinterpret_cast<uintptr_t>(toStore.data()) % 4096) % 4096;
    memset(from, 0x5A, kFrameBytes);

    CDibBitmap frame, wide, image, tile, icon, clone;
    Fill(frame, kW, kH, 1);
    Fill(wide, kW + 16, kH, 2);
    Fill(image, kW, kH, 3);
    Fill(tile, 64, 64, 4);
    Fill(icon, 16, 16, 5);
    const RECT whole{0, 0, kW, kH}, area{0, 0, kW, kH}, tileRect{16, 16, 48, 48};
    CDibBitmap gray, loaded, probe, fresh;
    Fill(probe, kW, kH, 6);
    // A 32-bit BMP of the image in memory: the 54 bytes of headers, then the pixels as stored.
    std::vector<char> bmp(54 + kFrameBytes);
    {
        auto put = [&](size_t at, uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) bmp[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        };
        put(0, 0x4D42, 2);
        put(2, static_cast<uint32_t>(bmp.size()), 4);
        put(10, 54, 4);
        put(14, 40, 4);
        put(18, kW, 4);
        put(22, kH, 4);
        put(26, 1, 2);
        put(28, 32, 2);
        put(34, static_cast<uint32_t>(kFrameBytes), 4);
        memcpy(bmp.data() + 54, image.GetDibData(), kFrameBytes);
    }
    const double framePixels = static_cast<double>(kW) * kH;

    std::vector<Case> cases = {
        {"memcpy 1920x1080, page-aligned", framePixels, [&] { memcpy(to, from, kFrameBytes); }, {}},
        {"DrawTo 1920x1080", framePixels, [&] { CDibDrawAction::DrawTo(&frame, &image, 0, 0); }, {}},
        {"DrawTo 1920x1080 at x 3", framePixels, [&] { CDibDrawAction::DrawTo(&wide, &image, 3, 0); }, {}},
        {"DrawTo 16x16", 256, [&] { CDibDrawAction::DrawTo(&frame, &icon, 100, 100); }, {}},
        {"TileDrawTo 32x32 -> 1920x1080",
         framePixels,
         [&] { CDibDrawAction::TileDrawTo(&frame, &tile, area, tileRect); },
         {}},
        {"CloneTo 1920x1080", framePixels, [&] { CDibDrawAction::CloneTo(&clone, &image); }, {}},
        {"CloneTo 1920x1080, no kept sections",
         framePixels,
         [&] {
             CDibBitmap::SetSectionCacheLimits(0, 0);
             CDibDrawAction::CloneTo(&fresh, &image);
             CDibBitmap::SetSectionCacheLimits(CDibBitmap::kDefaultCachedSections,
                                               CDibBitmap::kDefaultCachedSectionBytes);
         },
         {}},
        {"memcpy section to section",
         framePixels,
         [&] { memcpy(probe.GetWriteDibData(), image.GetDibData(), kFrameBytes); },
         {}},
        {"GrayTo 1920x1080", framePixels, [&] { CDibDrawAction::GrayTo(&gray, &image); }, {}},
        {"LoadAs32FromMemory 1920x1080",
         framePixels,
         [&] { CDibLoader::LoadAs32FromMemory(bmp.data(), static_cast<int>(bmp.size()), &loaded); },
         {}},
        {"AlphaBlendDrawTo 1920x1080",
         framePixels,
         [&] { CDibDrawAction::AlphaBlendDrawTo(&frame, &image, 0, 0, &whole, 128); },
         {}},
    };
    // Rounds run every case in turn, so load elsewhere on the machine hits them alike.
    for (Case& c : cases) c.run();
    for (int r = 0; r < reps; ++r)
        for (Case& c : cases) c.seconds.push_back(Time(c.run, c.pixels < 10000 ? 2000 : 3));

    const double memRate = framePixels / Median(cases[0].seconds) / 1e6;
    printf("%-34s %12s %9s   (median of %d rounds)\n", "operation", "Mpix/s", "x memcpy", reps);
    for (const Case& c : cases) {
        const double rate = c.pixels / Median(c.seconds) / 1e6;
        printf("%-34s %12.1f %9.2f\n", c.name.c_str(), rate, rate / memRate);
    }
    return 0;
}
