// The frame of FrameScene.h timed with Google Benchmark: both frames, and each step alone, so the
// summary can say where a frame's time goes, beside the memory floor of the two full-frame steps. After
// them, the frames and the two-copy floor run interleaved round by round (FrameRounds), for the ratios
// frame/floor measured in the same minute; `--frame_rounds=N` sets the rounds (0: none;
// default 51), `--frame_inner=N` the runs of each per round (default 2).
#include "FrameScene.h"

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using framebench::Scene;
using framebench::TheScene;

// Times each scene step through one template, which fetches the single shared Scene and repeats
// the step on it in the timing loop, while the floor benchmarks use buffers of their own. Pixels
// and buttons left by one benchmark are still there for the next. main takes out its own two
// flags, lets the library run the rest, then looks up the times by benchmark name, so a renamed
// function must be renamed there too. The interleaved rounds come last, on the same scene.
template <typename Step>
void Run(benchmark::State& state, Step step) {
    // The first call builds the scene, outside the loop below, so its construction is not timed.
    Scene& scene = TheScene();
    if (!scene.Ready()) {
        state.SkipWithError("scene not made");
        return;
    }
    for (auto _ : state) {
        step(scene);
        // Letting the pixel pointer escape and then clobbering memory makes the compiler treat the
        // pixels as read, so the drawing cannot be dropped as unused.
        benchmark::DoNotOptimize(scene.frame.GetDibData());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FrameRegenerated(benchmark::State& state) { Run(state, framebench::FrameRegenerated); }
// Draws the buttons already in the scene: the constructor makes them once, so this works even when
// a filter leaves out the regenerating benchmarks.
void BM_FrameButtonsCached(benchmark::State& state) { Run(state, framebench::FrameButtonsCached); }
void BM_StepBackground(benchmark::State& state) {
    Run(state, [](Scene& s) { s.Background(); });
}
void BM_StepRegenerateButtons(benchmark::State& state) {
    Run(state, [](Scene& s) { s.RegenerateButtons(); });
}
void BM_StepDrawButtons(benchmark::State& state) {
    Run(state, [](Scene& s) { s.DrawButtons(); });
}
void BM_StepIcons(benchmark::State& state) {
    Run(state, [](Scene& s) { s.Icons(); });
}
void BM_StepLabels(benchmark::State& state) {
    Run(state, [](Scene& s) { s.Labels(); });
}
void BM_StepPresent(benchmark::State& state) {
    Run(state, [](Scene& s) { s.Present(); });
}

// The machine's floor for two of the steps: a memcpy and a memset of one frame's bytes (8 MB), what the
// present and the tiled background move at the least.
constexpr size_t kFrameBytes = static_cast<size_t>(framebench::kFrameWidth) * framebench::kFrameHeight * 4;

void BM_FloorMemcpyFrame(benchmark::State& state) {
    // Static because the library may call the function several times while it settles the
    // iteration count; the buffers are then allocated once.
    static dibbench::PageAlignedBytes from(kFrameBytes, 1), to(kFrameBytes);
    for (auto _ : state) {
        memcpy(to.base, from.base, kFrameBytes);
        benchmark::ClobberMemory();
    }
}
void BM_FloorMemsetFrame(benchmark::State& state) {
    static dibbench::PageAlignedBytes to(kFrameBytes);
    int value = 0;
    for (auto _ : state) {
        // The fill byte changes with each run (1, 2, ... 255, 0, 1), so a run does not store the
        // same value as the one before.
        memset(to.base, ++value & 0xFF, kFrameBytes);
        benchmark::ClobberMemory();
    }
}

void BM_FloorTwoCopies(benchmark::State& state) {
    static framebench::FloorBuffers floor;
    for (auto _ : state) {
        framebench::TwoCopyFloor(floor);
        benchmark::ClobberMemory();
    }
}

// main reads the times as microseconds (1e6 / time gives frames/s), so check a change of unit
// against those sums.
BENCHMARK(BM_FrameRegenerated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameButtonsCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepBackground)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepRegenerateButtons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepDrawButtons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepIcons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepLabels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepPresent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorMemcpyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorMemsetFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorTwoCopies)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    int rounds = 51, inner = 2;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        // 15 and 14 are the lengths of the prefixes, so "--frame_rounds=20" leaves "20" for atoi.
        // Text that is no number gives 0, which means no rounds; inner is kept at 1 or more
        // because the mean divides by it.
        if (strncmp(argv[i], "--frame_rounds=", 15) == 0) rounds = std::max(0, atoi(argv[i] + 15));
        else if (strncmp(argv[i], "--frame_inner=", 14) == 0) inner = std::max(1, atoi(argv[i] + 14));
        else args.push_back(argv[i]);
    }
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    dibbench::TimesReporter summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    printf("\nMedians of the repetitions, 1920 x 1080 frame.\n");
    // A filter can leave a benchmark out, so its time is asked for only if it ran.
    if (summary.Ran("BM_FrameRegenerated"))
        printf("frames/s, buttons regenerated: %.0f\n", 1e6 / summary.Time("BM_FrameRegenerated"));
    if (summary.Ran("BM_FrameButtonsCached"))
        printf("frames/s, buttons cached:      %.0f\n", 1e6 / summary.Time("BM_FrameButtonsCached"));
    const char* steps[] = {"BM_StepBackground",  "BM_StepRegenerateButtons",
                           "BM_StepDrawButtons", "BM_StepIcons",
                           "BM_StepLabels",      "BM_StepPresent"};
    double sum = 0;
    for (const char* step : steps) sum += summary.Time(step);
    // Shares are of the sum of the six steps timed alone, not of a whole frame's time; a zero sum
    // would make the division meaningless.
    if (sum > 0) {
        printf("%-26s %10s %8s\n", "step", "us", "share");
        // step + 7 skips "BM_Step", so "BM_StepIcons" prints as "Icons"; 1000 us out of a sum of
        // 4000 shows as 25%.
        for (const char* step : steps)
            printf("%-26s %10.1f %7.0f%%\n", step + 7, summary.Time(step), 100.0 * summary.Time(step) / sum);
    }
    if (summary.Ran("BM_FloorMemcpyFrame") && summary.Ran("BM_FloorMemsetFrame")) {
        const double copy = summary.Time("BM_FloorMemcpyFrame"), fill = summary.Time("BM_FloorMemsetFrame");
        printf(
            "floor on this machine: memcpy of a frame %.1f us (Present), memset %.1f us (Background); the two\n"
            "alone allow %.0f frames/s\n",
            copy, fill, 1e6 / (copy + fill));
    }
    if (summary.Ran("BM_FloorTwoCopies"))
        printf("two row-wise memcpy copies of a frame (the floor): %.1f us\n", summary.Time("BM_FloorTwoCopies"));
    // rounds is tested first, so with 0 rounds this line does not build a scene that the filter
    // left unused.
    if (rounds > 0 && TheScene().Ready()) {
        static framebench::FloorBuffers floor;
        framebench::FrameRounds interleaved;
        // Run makes one untimed pass of each kind first; the defaults then time 51 x 2 = 102 runs
        // of each.
        interleaved.Run(TheScene(), floor, rounds, inner);
        interleaved.Print();
    }
    benchmark::Shutdown();
    return 0;
}
