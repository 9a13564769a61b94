// softgdi's stretched-row kernels: every SIMD level against the plain loop, byte for byte, over the
// column tables that StretchBlt builds (enlarging and shrinking at many ratios, mirrored, offset) and
// over arbitrary tables, with the source row exactly as long as the table needs and guard pixels
// after the destination row.
#include "raster/StretchRows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace softgdi;

namespace {

constexpr uint32_t kGuard = 0xA5A5A5A5u;
constexpr int kGuardPixels = 16;

// Nearest-neighbour columns of a destination row of n pixels fed from srcW source pixels starting at
// first, mirrored when asked: the shape StretchBlt's tables have.
std::vector<int> ScaledTable(int n, int srcW, int first, bool mirrored) {
    std::vector<int> tab(n);
    for (int x = 0; x < n; ++x) {
        const int c = static_cast<int>((2LL * x + 1) * srcW / (2LL * n));
        tab[x] = first + (mirrored ? srcW - 1 - c : c);
    }
    return tab;
}

std::vector<RowSimd> Levels() {
    std::vector<RowSimd> out;
    for (RowSimd level : {RowSimd::Sse2, RowSimd::Avx2})
        if (level <= DetectRowSimd()) out.push_back(level);
    return out;
}

// Runs one table through the plain loop and through every level; the source row ends right after the
// last column the table names, so a read past it lands outside the vector (the sanitizer build sees it).
void ExpectSameRows(const std::vector<int>& tab, uint32_t seed, const std::string& what) {
    const int n = static_cast<int>(tab.size());
    const RowPlan plan = PlanRow(tab.data(), n);
    std::vector<uint32_t> source(static_cast<size_t>(plan.readEnd));
    std::mt19937 rng(seed);
    for (uint32_t& p : source) p = rng();
    std::vector<uint32_t> want(n + kGuardPixels, kGuard);
    StretchRow(plan, want.data(), source.data(), tab.data(), n, RowSimd::None);
    for (int x = 0; x < n; ++x) ASSERT_EQ(want[x], source[tab[x]]) << what << " plain loop, pixel " << x;
    for (RowSimd level : Levels()) {
        // Destination rows at every 4-byte alignment within a vector.
        for (int shift = 0; shift < 8; ++shift) {
            std::vector<uint32_t> got(n + shift + kGuardPixels, kGuard);
            StretchRow(plan, got.data() + shift, source.data(), tab.data(), n, level);
            const std::string where =
                what + " level " + std::to_string(static_cast<int>(level)) + " shift " + std::to_string(shift);
            ASSERT_EQ(memcmp(got.data() + shift, want.data(), static_cast<size_t>(n) * 4), 0) << where;
            for (int g = 0; g < shift; ++g) ASSERT_EQ(got[g], kGuard) << where;
            for (int g = 0; g < kGuardPixels; ++g) ASSERT_EQ(got[shift + n + g], kGuard) << where;
        }
    }
}

}  // namespace

TEST(SoftgdiStretchRows, ScaledTablesMatchThePlainLoop) {
    // Ratios that have no kernel of their own (1.5 up, 0.75 down, ...) beside the ones that do, at
    // row lengths around the vector width and long rows.
    const struct {
        int num, den;  // source pixels per destination pixel, num / den
    } ratios[] = {{2, 3}, {4, 3}, {3, 4}, {1, 1}, {1, 2}, {2, 1}, {5, 8}, {15, 8}, {16, 8}, {17, 8}, {5, 2}, {7, 3}};
    std::vector<int> lengths;
    for (int n = 1; n <= 40; ++n) lengths.push_back(n);
    for (int n : {63, 64, 65, 517, 700, 1920}) lengths.push_back(n);
    uint32_t seed = 0;
    for (const auto& r : ratios)
        for (int n : lengths)
            for (bool mirrored : {false, true}) {
                const int srcW = static_cast<int>((static_cast<long long>(n) * r.num + r.den - 1) / r.den);
                const int first = static_cast<int>(seed % 5);
                const std::string what = "ratio " + std::to_string(r.num) + "/" + std::to_string(r.den) + " n " +
                                         std::to_string(n) + (mirrored ? " mirrored" : "");
                ExpectSameRows(ScaledTable(n, srcW, first, mirrored), ++seed, what);
            }
}

TEST(SoftgdiStretchRows, ArbitraryTablesMatchThePlainLoop) {
    // Increasing tables with steps of 0..20 columns, so blocks fall on each side of every window
    // limit, and tables in no order at all.
    std::mt19937 rng(5);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 1 + static_cast<int>(rng() % 200);
        std::vector<int> tab(n);
        const bool ordered = trial % 3 != 0;
        const int maxStep = 1 + trial % 20;
        int c = static_cast<int>(rng() % 9);
        for (int x = 0; x < n; ++x) {
            tab[x] = ordered ? c : static_cast<int>(rng() % 300);
            c += static_cast<int>(rng() % (maxStep + 1));
        }
        ExpectSameRows(tab, 1000 + trial, "trial " + std::to_string(trial));
    }
}

TEST(SoftgdiStretchRows, OneToOneRowsAtEveryDistanceModulo4096) {
    // The 1:1 copy takes the vector loop where the destination lies 1 to 63 bytes past the source modulo
    // 4096 and memcpy elsewhere, and the loop changes direction with that distance: rows long enough for
    // the loop, placed on both sides of each change.
    std::vector<uint32_t> buffer(6 * 1024 + 3 * 4096 / 4);
    std::mt19937 rng(9);
    for (uint32_t& p : buffer) p = rng();
    const int n = 1500;
    std::vector<int> tab(n);
    for (int x = 0; x < n; ++x) tab[x] = x;
    const RowPlan plan = PlanRow(tab.data(), n);
    ASSERT_EQ(plan.shape, RowShape::Copy);
    for (RowSimd level : Levels())
        for (int distancePx : {0, 1, 3, 7, 8, 15, 16, 17, 100, 511, 512, 513, 1000, 1023}) {
            uint32_t* d = buffer.data() + 3200;
            const uint32_t* s = d - 2048 - distancePx;  // d - s is distancePx pixels modulo 4096 bytes
            std::vector<uint32_t> want(s, s + n);
            const uint32_t guard = d[n];
            StretchRow(plan, d, s, tab.data(), n, level);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), d)) << "distance " << distancePx;
            ASSERT_EQ(d[n], guard) << "distance " << distancePx;
        }
}
