// What the benchmark programs share: random pixels and BMP files, the loop of an operation that makes a
// new section, the Mpix/s counter, and a reporter that keeps
// every benchmark's time so that a program can print, after the usual output, each operation's ratio
// to memcpy of the same bytes and to its peers, all measured in the same run.
#pragma once

#include <DibModule.h>

#include <benchmark/benchmark.h>

#if defined(DIB_HAVE_PIXMAN)
#include <pixman.h>
#endif

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace dibbench {

// Random bytes, alpha included: the general path of every kernel.
inline void FillRandom(DibNS::CDibBitmap& b, uint32_t seed) {
    std::mt19937 rng(seed);
    uint32_t* p = static_cast<uint32_t*>(b.GetWriteDibData());
    for (int i = 0; i < b.GetDibByteSize() / 4; ++i) p[i] = rng();
}

// A width x height bitmap of FillRandom(seed), made on first use and kept for the program's life, so a
// benchmark's set-up is not timed and two benchmarks asking the same get the same pixels.
inline DibNS::CDibBitmap& CachedBitmap(int width, int height, uint32_t seed) {
    static std::map<std::string, DibNS::CDibBitmap> cache;
    DibNS::CDibBitmap& b = cache[std::to_string(width) + "x" + std::to_string(height) + "/" + std::to_string(seed)];
    if (b.IsFailed()) {
        b.Create(width, height);
        FillRandom(b, seed);
    }
    return b;
}

// `bytes` bytes of `fill` starting on a page boundary (base), followed by `slack` more: room to place a
// buffer at any offset within a page. The peer copies are timed between such buffers.
struct PageAlignedBytes {
    explicit PageAlignedBytes(size_t bytes, uint8_t fill = 0, size_t slack = 0) : storage(bytes + slack + 4096, fill) {
        base = storage.data() + (4096 - reinterpret_cast<uintptr_t>(storage.data()) % 4096) % 4096;
    }
    PageAlignedBytes(const PageAlignedBytes&) = delete;
    PageAlignedBytes& operator=(const PageAlignedBytes&) = delete;

    std::vector<uint8_t> storage;
    uint8_t* base;
};

// Pseudo-random bytes from a seed, the same on every run and platform.
inline void FillBytes(uint8_t* bytes, size_t count, uint32_t seed) {
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(seed >> 16);
    }
}

// A bottom-up BMP file of 24 or 32 bits per pixel with a 40-byte header, its pixels FillBytes of seed.
inline std::vector<uint8_t> MakeBmp(int width, int height, int bits, uint32_t seed) {
    const size_t stride = (static_cast<size_t>(width) * (bits / 8) + 3) & ~size_t(3);
    std::vector<uint8_t> file(54 + stride * static_cast<size_t>(height));
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 0x4D42, 2);
    put(2, static_cast<uint32_t>(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, static_cast<uint32_t>(bits), 2);
    FillBytes(file.data() + 54, file.size() - 54, seed);
    return file;
}

// Times op, which gives target a new section (or new pixels) and returns false when it fails, reporting
// outputBytes per iteration; the first failure ends the benchmark with `error`.
template <typename Op>
void TimeIntoTarget(benchmark::State& state, const DibNS::CDibBitmap& target, size_t outputBytes, const char* error,
                    Op op) {
    for (auto _ : state) {
        if (!op()) {
            state.SkipWithError(error);
            break;
        }
        benchmark::DoNotOptimize(target.GetDibData());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * outputBytes));
}

// Reports pixelsPerIteration pixels per iteration as a rate, in millions of pixels per second.
inline void SetPixelRate(benchmark::State& state, double pixelsPerIteration) {
    state.counters["Mpix/s"] = benchmark::Counter(pixelsPerIteration * static_cast<double>(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
}

// A line of a ratio table: an operation and the peer doing the same work, if any.
struct PeerRow {
    const char* op;
    const char* peer;
};

// Pixels per iteration of each benchmark a program registered by name, for its rates in the summary.
inline std::map<std::string, double>& PixelsPerRun() {
    static std::map<std::string, double> pixels;
    return pixels;
}

// The usual console output, keeping each benchmark's real time per iteration (in its own unit) for
// the ratios printed after it.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // The benchmark's name with its arguments ("BM_GrayTo/1"), without the suffixes of options.
            const std::string name =
                run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            if (run.run_type == Run::RT_Aggregate) m_aggregates[name][run.aggregate_name] = run.GetAdjustedRealTime();
            else if (!m_single.count(name)) m_single[name] = run.GetAdjustedRealTime();
        }
    }

    // Time per iteration of the benchmark: the given aggregate ("min", "median", ...) when repetitions
    // made one, else that of its first run; 0 when it did not run.
    double Time(const std::string& name, const std::string& aggregate = "median") const {
        const auto a = m_aggregates.find(name);
        if (a != m_aggregates.end()) {
            const auto it = a->second.find(aggregate);
            return it == a->second.end() ? 0.0 : it->second;
        }
        const auto it = m_single.find(name);
        return it == m_single.end() ? 0.0 : it->second;
    }
    bool Ran(const std::string& name) const { return Time(name) > 0; }

    // Work done per unit of time, from the work of one iteration (pixels per microsecond are Mpix/s);
    // 0 when the benchmark did not run.
    double Rate(const std::string& name, double workPerIteration, const std::string& aggregate = "median") const {
        const double t = Time(name, aggregate);
        return t > 0 ? workPerIteration / t : 0.0;
    }

    // Mpix/s of a benchmark entered in PixelsPerRun(); 0 when it is not there or did not run.
    double PixelRate(const std::string& name, const std::string& aggregate = "median") const {
        const auto it = PixelsPerRun().find(name);
        return it == PixelsPerRun().end() ? 0.0 : Rate(name, it->second, aggregate);
    }

    // How many times as fast as `baseline` the benchmark did the same work (e.g. 0.8 x memcpy's speed);
    // 0 when either did not run.
    double Speed(const std::string& name, const std::string& baseline, const std::string& aggregate = "median") const {
        const double t = Time(name, aggregate), b = Time(baseline, aggregate);
        return t > 0 && b > 0 ? b / t : 0.0;
    }

private:
    std::map<std::string, std::map<std::string, double>> m_aggregates;
    std::map<std::string, double> m_single;
};

// Runs the registered benchmarks through reporter with `repetitions` repetitions interleaved at random,
// so a burst of load elsewhere on the machine hits the operations and their peers alike, aggregates only;
// flags given on the command line (args, program name first) come later and win. False for an
// argument the library does not know.
inline bool RunInterleaved(const std::vector<char*>& args, int repetitions, benchmark::BenchmarkReporter& reporter) {
    std::vector<std::string> defaults = {"--benchmark_repetitions=" + std::to_string(repetitions),
                                         "--benchmark_enable_random_interleaving=true",
                                         "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.1"};
    std::vector<char*> all{args.at(0)};
    for (std::string& flag : defaults) all.push_back(&flag[0]);
    all.insert(all.end(), args.begin() + 1, args.end());
    int argc = static_cast<int>(all.size());
    benchmark::Initialize(&argc, all.data());
    if (benchmark::ReportUnrecognizedArguments(argc, all.data())) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

// How many times as fast as a peer an operation did the same work, from rounds in which each timed a
// batch right after the other: a swing of the shared machine's speed lasting longer than a round hits
// both sides of that round alike, so the per-round ratios scatter far less than the two sides' times.
struct PairedRatio {
    double median = 0, low = 0, high = 0;   // the median ratio, and the lowest and highest of the rounds
    double q1 = 0, q3 = 0;                  // the quartiles of the rounds' ratios
    double oursMicros = 0, peerMicros = 0;  // the median time of one run of each, in microseconds
    int rounds = 0, batch = 0;              // rounds timed, runs of each side per round
};

// Times ours() and peer() in `rounds` rounds of `batch` runs each, batch chosen so that one side's
// batch lasts about batchSeconds; the side that goes first alternates from round to round. A round's
// ratio is peer's time over ours: above 1, ours is faster.
template <class Ours, class Peer>
PairedRatio MeasurePaired(Ours&& ours, Peer&& peer, int rounds = 31, double batchSeconds = 0.01) {
    using Clock = std::chrono::steady_clock;
    auto timeBatch = [](auto& fn, int n) {
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < n; ++i) {
            fn();
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    // Warm both (first touches, caches of the library) and size the batch on the slower side.
    timeBatch(ours, 1);
    timeBatch(peer, 1);
    const double once = std::max(timeBatch(ours, 2), timeBatch(peer, 2)) / 2;
    PairedRatio r;
    r.rounds = std::max(1, rounds);
    r.batch = std::max(1, static_cast<int>(batchSeconds / std::max(once, 1e-9)));
    std::vector<double> ratios, oursTimes, peerTimes;
    for (int i = 0; i < r.rounds; ++i) {
        double a, b;
        if (i % 2 == 0) {
            a = timeBatch(ours, r.batch);
            b = timeBatch(peer, r.batch);
        } else {
            b = timeBatch(peer, r.batch);
            a = timeBatch(ours, r.batch);
        }
        ratios.push_back(b / a);
        oursTimes.push_back(a / r.batch * 1e6);
        peerTimes.push_back(b / r.batch * 1e6);
    }
    auto at = [](std::vector<double>& v, double q) {
        std::sort(v.begin(), v.end());
        return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
    };
    r.median = at(ratios, 0.5);
    r.q1 = at(ratios, 0.25);
    r.q3 = at(ratios, 0.75);
    r.low = ratios.front();
    r.high = ratios.back();
    r.oursMicros = at(oursTimes, 0.5);
    r.peerMicros = at(peerTimes, 0.5);
    return r;
}

// One line of a table of paired ratios (PrintPairedHeader first).
inline void PrintPairedHeader() {
    printf("%-40s %10s %10s %8s %15s %15s %9s\n", "operation (against the peer below it)", "ours us", "peer us",
           "x peer", "quartiles", "lowest-highest", "rounds");
}
inline void PrintPaired(const char* op, const char* peer, const PairedRatio& r) {
    printf("%-40s %10.1f %10.1f %8.2f %7.2f-%-7.2f %7.2f-%-7.2f %4dx%d\n", op, r.oursMicros, r.peerMicros, r.median,
           r.q1, r.q3, r.low, r.high, r.rounds, r.batch);
    printf("  peer: %s\n", peer);
}

#if defined(DIB_HAVE_PIXMAN)
// The peer of a stretched copy: pixman_image_composite32(PIXMAN_OP_SRC, an a8r8g8b8 source with a scale
// transform and PIXMAN_FILTER_NEAREST, no mask, an a8r8g8b8 destination), the whole source onto the
// whole target; each call of the object does it once.
class PixmanNearestScaler {
public:
    PixmanNearestScaler(DibNS::CDibBitmap& source, int srcW, int srcH, DibNS::CDibBitmap& target, int dstW, int dstH)
        : m_dstW(dstW), m_dstH(dstH) {
        m_src = pixman_image_create_bits(PIXMAN_a8r8g8b8, srcW, srcH, static_cast<uint32_t*>(source.GetWriteDibData()),
                                         srcW * 4);
        m_dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, dstW, dstH, static_cast<uint32_t*>(target.GetWriteDibData()),
                                         dstW * 4);
        pixman_transform_t scale;
        pixman_transform_init_scale(&scale, pixman_double_to_fixed(static_cast<double>(srcW) / dstW),
                                    pixman_double_to_fixed(static_cast<double>(srcH) / dstH));
        pixman_image_set_transform(m_src, &scale);
        pixman_image_set_filter(m_src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    ~PixmanNearestScaler() {
        pixman_image_unref(m_dst);
        pixman_image_unref(m_src);
    }
    PixmanNearestScaler(const PixmanNearestScaler&) = delete;
    PixmanNearestScaler& operator=(const PixmanNearestScaler&) = delete;

    void operator()() const {
        pixman_image_composite32(PIXMAN_OP_SRC, m_src, nullptr, m_dst, 0, 0, 0, 0, 0, 0, m_dstW, m_dstH);
    }

private:
    pixman_image_t* m_src;
    pixman_image_t* m_dst;
    int m_dstW, m_dstH;
};

inline void PixmanNearestStretch(benchmark::State& state, DibNS::CDibBitmap& source, int srcW, int srcH,
                                 DibNS::CDibBitmap& target, int dstW, int dstH) {
    const PixmanNearestScaler scale(source, srcW, srcH, target, dstW, dstH);
    for (auto _ : state) {
        scale();
        benchmark::ClobberMemory();
    }
}
#endif

}  // namespace dibbench
