// The PNG row filters: the reference's Paeth predictor against the format's formula for every input, the
// reference's filtering undone by its unfiltering, and each SIMD variant byte for byte against the
// reference for every filter, every pixel size and every row length up to several vectors, with guard
// bytes around each buffer. Variants are called directly (those the CPU lacks are skipped), so these
// checks do not depend on DIB_SIMD.
#include "PngTestEncoder.h"
#include "png/PngFilters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace DibNS;
using namespace DibNS::png;

namespace {

std::vector<const PngFilterKernels*> SimdVariants() {
    std::vector<const PngFilterKernels*> out;
    const SimdLevel cpu = DetectCpuSimdLevel();
    for (SimdLevel level : {SimdLevel::SSE2, SimdLevel::SSSE3, SimdLevel::AVX2}) {
        const PngFilterKernels* k = FilterKernelsForLevel(level);
        if (k && level <= cpu) out.push_back(k);
    }
    return out;
}

constexpr size_t kGuard = 48;
constexpr uint8_t kGuardByte = 0xA5;

// n bytes with kGuard bytes of a known value on either side.
class Guarded {
public:
    explicit Guarded(size_t n) : m_bytes(n + 2 * kGuard, kGuardByte), m_n(n) {}
    uint8_t* Data() { return m_bytes.data() + kGuard; }
    std::vector<uint8_t> Body() const {
        return std::vector<uint8_t>(m_bytes.begin() + kGuard, m_bytes.begin() + static_cast<long>(kGuard + m_n));
    }
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (m_bytes[i] != kGuardByte || m_bytes[kGuard + m_n + i] != kGuardByte) return false;
        return true;
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_n;
};

// Bytes that make the predictors tie and wrap: often the extremes and their neighbours, often a repeat of
// the byte one pixel back (flat runs), otherwise anything.
std::vector<uint8_t> RowBytes(std::mt19937& rng, size_t n, unsigned bpp) {
    static const uint8_t kEdges[] = {0, 1, 2, 127, 128, 129, 253, 254, 255};
    std::vector<uint8_t> row(n);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t r = rng();
        switch (r % 4) {
            case 0: row[i] = kEdges[(r >> 8) % sizeof kEdges]; break;
            case 1: row[i] = i >= bpp ? row[i - bpp] : static_cast<uint8_t>(r >> 8); break;
            default: row[i] = static_cast<uint8_t>(r >> 8); break;
        }
    }
    return row;
}

TEST(PngFilters, PaethPredictorMatchesTheFormulaForEveryInput) {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            for (int c = 0; c < 256; ++c)
                ASSERT_EQ(PaethPredict(a, b, c), pngtest::Paeth(a, b, c)) << a << " " << b << " " << c;
}

TEST(PngFilters, ReferenceUnfilteringUndoesItsFiltering) {
    std::mt19937 rng(7);
    for (unsigned bpp : {1u, 2u, 3u, 4u, 6u, 8u})
        for (size_t n = bpp; n <= 40; n += bpp)
            for (unsigned filter = 0; filter < kFilterTypes; ++filter) {
                const std::vector<uint8_t> row = RowBytes(rng, n, bpp), prev = RowBytes(rng, n, bpp);
                std::vector<uint8_t> filtered(n);
                kScalarFilterKernels.filter(filter, row.data(), prev.data(), n, bpp, filtered.data());
                kScalarFilterKernels.unfilter(filter, filtered.data(), prev.data(), n, bpp);
                ASSERT_EQ(filtered, row) << "bpp " << bpp << " n " << n << " filter " << filter;
            }
}

TEST(PngFilters, ReferenceMatchesTheModelEncoder) {
    // The model's own filtering (filter types in turn) undone by the reference gives the model's rows.
    for (uint8_t depth : {8, 16})
        for (uint8_t type : {pngtest::kGray, pngtest::kRgb, pngtest::kGrayAlpha, pngtest::kRgba}) {
            pngtest::Image img = pngtest::MakeImage(23, 11, type, depth, false, false);
            const unsigned bpp = static_cast<unsigned>(pngtest::Channels(type)) * depth / 8;
            const size_t n = img.width * bpp;
            std::vector<uint8_t> lines = pngtest::Scanlines(img);
            std::vector<uint8_t> zeros(n, 0);
            const uint8_t* prev = zeros.data();
            for (uint32_t y = 0; y < img.height; ++y) {
                uint8_t* line = lines.data() + y * (n + 1);
                kScalarFilterKernels.unfilter(line[0], line + 1, prev, n, bpp);
                for (size_t i = 0; i < n; ++i) {
                    const uint16_t sample = img.samples[(y * img.width * bpp + i) / (depth / 8)];
                    const uint8_t expected =
                        depth == 8 ? static_cast<uint8_t>(sample) : static_cast<uint8_t>(i % 2 ? sample : sample >> 8);
                    ASSERT_EQ(line[1 + i], expected) << "type " << int(type) << " depth " << int(depth) << " y " << y;
                }
                prev = line + 1;
            }
        }
}

TEST(PngFilters, SimdVariantsMatchTheReferenceByteForByte) {
    const auto variants = SimdVariants();
    if (variants.empty()) GTEST_SKIP() << "no SIMD filter set on this CPU or build";
    std::mt19937 rng(1234);
    for (const PngFilterKernels* k : variants)
        for (unsigned bpp : {1u, 2u, 3u, 4u, 6u, 8u})
            for (size_t n = bpp; n <= 4 * 32 + 2 * bpp; n += bpp)  // every length up to four AVX2 vectors and more
                for (unsigned filter = 0; filter < kFilterTypes; ++filter)
                    for (bool firstRow : {false, true}) {
                        const std::string where = std::string(k->name) + " bpp " + std::to_string(bpp) + " n " +
                                                  std::to_string(n) + " filter " + std::to_string(filter) +
                                                  (firstRow ? " first row" : "");
                        const std::vector<uint8_t> row = RowBytes(rng, n, bpp);
                        const std::vector<uint8_t> prevBytes =
                            firstRow ? std::vector<uint8_t>(n, 0) : RowBytes(rng, n, bpp);
                        Guarded prev(n);
                        std::copy(prevBytes.begin(), prevBytes.end(), prev.Data());

                        // Undoing the filter, in place.
                        std::vector<uint8_t> expected = row;
                        kScalarFilterKernels.unfilter(filter, expected.data(), prevBytes.data(), n, bpp);
                        Guarded got(n);
                        std::copy(row.begin(), row.end(), got.Data());
                        k->unfilter(filter, got.Data(), prev.Data(), n, bpp);
                        ASSERT_EQ(got.Body(), expected) << "unfilter " << where;
                        ASSERT_TRUE(got.GuardsIntact()) << "unfilter " << where;

                        // Filtering, into a separate row.
                        std::vector<uint8_t> filtered(n);
                        kScalarFilterKernels.filter(filter, row.data(), prevBytes.data(), n, bpp, filtered.data());
                        Guarded source(n), out(n);
                        std::copy(row.begin(), row.end(), source.Data());
                        k->filter(filter, source.Data(), prev.Data(), n, bpp, out.Data());
                        ASSERT_EQ(out.Body(), filtered) << "filter " << where;
                        ASSERT_TRUE(out.GuardsIntact() && source.GuardsIntact() && source.Body() == row)
                            << "filter " << where;
                        ASSERT_TRUE(prev.GuardsIntact() && prev.Body() == prevBytes) << where;

                        // The encoder's cost of the filtered row.
                        ASSERT_EQ(k->cost(out.Data(), n), kScalarFilterKernels.cost(filtered.data(), n)) << where;
                    }
}

TEST(PngFilters, RowCostIsTheSumOfAbsoluteSignedBytes) {
    std::vector<uint8_t> row(70);
    uint64_t expected = 0;
    for (size_t i = 0; i < row.size(); ++i) {
        row[i] = static_cast<uint8_t>(i * 37 + 5);
        const int v = static_cast<int8_t>(row[i]);
        expected += static_cast<uint64_t>(v < 0 ? -v : v);
    }
    EXPECT_EQ(kScalarFilterKernels.cost(row.data(), row.size()), expected);
    for (const PngFilterKernels* k : SimdVariants()) EXPECT_EQ(k->cost(row.data(), row.size()), expected) << k->name;
}

}  // namespace
