// The frame of FrameScene.h timed without Google Benchmark, for the builds that have none (the Windows
// cross builds, run under Wine with cmake/wine-run.sh). Rounds run every case in turn, so load elsewhere
// on the machine hits them alike; each figure is the median of the rounds. Then the frames and the
// two-copy floor run interleaved the same way (FrameRounds) for the ratios frame/floor.
//
//   FrameTimes [rounds]
#include "FrameScene.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using framebench::Median;
using framebench::Scene;

struct Case {
    const char* name;
    void (*run)(Scene&);
    std::vector<double> micros;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    Scene& scene = framebench::TheScene();
    if (!scene.Ready()) {
        fprintf(stderr, "FrameTimes: the scene could not be made\n");
        return 1;
    }
    std::vector<Case> cases = {
        {"frame, buttons regenerated", framebench::FrameRegenerated, {}},
        {"frame, buttons cached", framebench::FrameButtonsCached, {}},
        {"Background", [](Scene& s) { s.Background(); }, {}},
        {"RegenerateButtons", [](Scene& s) { s.RegenerateButtons(); }, {}},
        {"DrawButtons", [](Scene& s) { s.DrawButtons(); }, {}},
        {"Icons", [](Scene& s) { s.Icons(); }, {}},
        {"Labels", [](Scene& s) { s.Labels(); }, {}},
        {"Present", [](Scene& s) { s.Present(); }, {}},
    };
    constexpr int kInner = 10;  // runs per timing
    for (Case& c : cases) c.run(scene);
    for (int r = 0; r < rounds; ++r)
        for (Case& c : cases) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kInner; ++i) c.run(scene);
            const auto t1 = std::chrono::steady_clock::now();
            c.micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kInner);
        }

    printf("1920 x 1080 frame, medians of %d rounds\n", rounds);
    printf("frames/s, buttons regenerated: %.0f\n", 1e6 / Median(cases[0].micros));
    printf("frames/s, buttons cached:      %.0f\n", 1e6 / Median(cases[1].micros));
    double sum = 0;
    for (size_t i = 2; i < cases.size(); ++i) sum += Median(cases[i].micros);
    printf("%-26s %10s %8s\n", "step", "us", "share");
    for (size_t i = 2; i < cases.size(); ++i) {
        const double us = Median(cases[i].micros);
        printf("%-26s %10.1f %7.0f%%\n", cases[i].name, us, 100.0 * us / sum);
    }
    static framebench::FloorBuffers floor;
    framebench::FrameRounds interleaved;
    interleaved.Run(scene, floor, rounds, kInner);
    interleaved.Print();
    return 0;
}
