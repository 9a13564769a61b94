// The blit geometry against an obviously correct model (fuzz/BlitFuzz.h, shared with the fuzzer):
// every source pixel of the region lands at the target pixel exact arithmetic puts it on, if that
// pixel exists; nothing else changes. Checked on seeded random cases, coordinates near INT_MIN and
// INT_MAX included; a failing case prints its seed (rerun one case with --gtest_filter and
// DIB_MODEL_SEED=<seed>).
#include "../../fuzz/BlitFuzz.h"
#include "compose/Blit.h"
#include "compose/BlitGeometry.h"
#include "support/Bitmaps.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace DibNS;
using namespace DibNS::compose;

namespace {

using Case = dibfuzz::BlitCase;
using dibfuzz::OpName;

std::string Describe(const Case& c, uint32_t seed) {
    return "seed " + std::to_string(seed) + ": " + dibfuzz::Describe(c);
}

int Clamp32(int64_t v) { return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// A coordinate: mostly small, sometimes at or near either end of the int range or anywhere.
int64_t Coordinate(std::mt19937& rng) {
    switch (rng() % 10) {
        case 0: return static_cast<int64_t>(INT_MIN) + rng() % 20;
        case 1: return static_cast<int64_t>(INT_MAX) - rng() % 20;
        case 2: return static_cast<int32_t>(rng());
        default: return static_cast<int>(rng() % 41) - 18;
    }
}

// One axis of a region over a source of the given size: each end near the source, at or near the
// end of the int range on its side, or anywhere, so that many regions still overlap the source.
void RegionAxis(std::mt19937& rng, int size, int64_t& lo, int64_t& hi) {
    const bool farLo = rng() % 5 == 0, farHi = rng() % 5 == 0;
    switch (farLo ? rng() % 3 : 3) {
        case 0: lo = static_cast<int64_t>(INT_MIN) + rng() % 20; break;
        case 1: lo = -static_cast<int64_t>(rng() % 0x7FFFFFFFu); break;
        case 2: lo = Coordinate(rng); break;
        default: lo = static_cast<int>(rng() % (size + 6)) - 4; break;
    }
    switch (farHi ? rng() % 3 : 3) {
        case 0: hi = static_cast<int64_t>(INT_MAX) - rng() % 20; break;
        case 1: hi = rng() % 0x7FFFFFFFu; break;
        case 2: hi = Coordinate(rng); break;
        default: {
            // Mostly past the region's first column inside the source; sometimes empty or inverted.
            const int64_t first = farLo || lo < 0 ? 0 : lo;
            hi = rng() % 8 ? first + 1 + rng() % (size + 2) : first - rng() % 3;
            break;
        }
    }
}

// A position at which the region lands on or near the target: the first source pixel of the region
// (column max(left, 0)) goes to x + max(left, 0) - left, chosen mostly so the region overlaps.
int Position(std::mt19937& rng, int64_t lo, int64_t hi, int targetSize, int sourceSize) {
    if (rng() % 5 == 0) return static_cast<int>(Coordinate(rng));
    const int64_t first = lo < 0 ? 0 : lo, end = hi > sourceSize ? sourceSize : hi;
    const int64_t width = end > first ? end - first : 1;
    const int64_t offset = static_cast<int64_t>(rng() % (targetSize + width + 3)) - width - 1;
    return Clamp32((lo < 0 ? lo : 0) + offset);
}

Case MakeCase(uint32_t seed) {
    std::mt19937 rng(seed);
    Case c;
    const bool wide = rng() % 8 == 0;
    c.tw = 1 + static_cast<int>(rng() % (wide ? 600 : 12));
    c.th = 1 + static_cast<int>(rng() % (wide ? 4 : 12));
    c.alias = rng() % 6 == 0;
    c.sw = c.alias ? c.tw : 1 + static_cast<int>(rng() % (wide ? 600 : 12));
    c.sh = c.alias ? c.th : 1 + static_cast<int>(rng() % (wide ? 4 : 12));
    int64_t left, top, right, bottom;
    RegionAxis(rng, c.sw, left, right);
    RegionAxis(rng, c.sh, top, bottom);
    c.r = {Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom)};
    c.x = Position(rng, c.r.left, c.r.right, c.tw, c.sw);
    c.y = Position(rng, c.r.top, c.r.bottom, c.th, c.sh);
    c.opacity = rng() % 256;
    return c;
}

bool Model(BlitOp op, const Case& c, std::vector<uint8_t>& target, const std::vector<uint8_t>& source) {
    return dibfuzz::ModelBlit(op, c, target, source);
}

constexpr size_t kGuard = 256;
constexpr uint8_t kGuardByte = 0x5C;

std::vector<uint8_t> RandomPixels(std::mt19937& rng, size_t bytes) {
    std::vector<uint8_t> v(bytes);
    for (uint8_t& byte : v) {
        const uint32_t r = rng();
        byte = (r & 3) == 0 ? 0 : (r & 3) == 1 ? 255 : static_cast<uint8_t>(r >> 8);
    }
    return v;
}

std::vector<uint8_t> Guarded(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> v(pixels.size() + 2 * kGuard, kGuardByte);
    memcpy(v.data() + kGuard, pixels.data(), pixels.size());
    return v;
}

bool GuardsIntact(const std::vector<uint8_t>& v) {
    for (size_t i = 0; i < kGuard; ++i)
        if (v[i] != kGuardByte || v[v.size() - 1 - i] != kGuardByte) return false;
    return true;
}

// Runs one case on raw buffers with guard bytes; returns an empty string or what went wrong.
std::string CheckBuffers(BlitOp op, uint32_t seed) {
    const Case c = MakeCase(seed);
    std::mt19937 rng(seed ^ 0x9E3779B9u);
    const std::vector<uint8_t> targetPixels = RandomPixels(rng, static_cast<size_t>(c.tw) * c.th * 4);
    const std::vector<uint8_t> sourcePixels =
        c.alias ? targetPixels : RandomPixels(rng, static_cast<size_t>(c.sw) * c.sh * 4);

    std::vector<uint8_t> expected = targetPixels;
    const bool expectedResult = Model(op, c, expected, sourcePixels);

    std::vector<uint8_t> target = Guarded(targetPixels);
    std::vector<uint8_t> source = Guarded(sourcePixels);
    const PixelBuffer t = {target.data() + kGuard, c.tw, c.th};
    const ConstPixelBuffer s = {c.alias ? t.bits : source.data() + kGuard, c.sw, c.sh};
    const bool result = BlitBuffers(op, kScalarKernels, t, s, c.x, c.y, c.r, c.opacity);

    std::ostringstream err;
    if (result != expectedResult) err << "result " << result << ", model says " << expectedResult << "; ";
    if (memcmp(target.data() + kGuard, expected.data(), expected.size()) != 0) err << "target bytes differ; ";
    if (!GuardsIntact(target)) err << "target guard bytes overwritten; ";
    if (!c.alias && source != Guarded(sourcePixels)) err << "source changed; ";
    const std::string e = err.str();
    return e.empty() ? e : std::string(OpName(op)) + " " + Describe(c, seed) + ": " + e;
}

// Seeds to run: all of [first, first + count), or the one given by DIB_MODEL_SEED.
std::vector<uint32_t> Seeds(uint32_t first, uint32_t count) {
    if (const char* one = getenv("DIB_MODEL_SEED")) return {static_cast<uint32_t>(strtoul(one, nullptr, 10))};
    std::vector<uint32_t> seeds(count);
    for (uint32_t i = 0; i < count; ++i) seeds[i] = first + i;
    return seeds;
}

}  // namespace

TEST(GeometryModel, BuffersWithGuardBytes) {
    for (BlitOp op : {BlitOp::Copy, BlitOp::Alpha, BlitOp::Blend})
        for (uint32_t seed : Seeds(1, 20000)) {
            const std::string failure = CheckBuffers(op, seed);
            ASSERT_TRUE(failure.empty()) << failure;
        }
}

// The geometry alone: the block never reaches outside either buffer, for inputs anywhere in range.
TEST(GeometryModel, BlockStaysInsideBothBuffers) {
    for (uint32_t seed : Seeds(100000, 200000)) {
        std::mt19937 rng(seed);
        const int tw = 1 + static_cast<int>(rng() % 50), th = 1 + static_cast<int>(rng() % 50);
        const int sw = 1 + static_cast<int>(rng() % 50), sh = 1 + static_cast<int>(rng() % 50);
        const RECT r = {static_cast<int>(Coordinate(rng)), static_cast<int>(Coordinate(rng)),
                        static_cast<int>(Coordinate(rng)), static_cast<int>(Coordinate(rng))};
        const int x = static_cast<int>(Coordinate(rng)), y = static_cast<int>(Coordinate(rng));
        BlitBlock b;
        if (ClipBlit(tw, th, sw, sh, x, y, r, seed % 2 == 0, b) != BlitClip::Block) continue;
        const bool inside = b.width > 0 && b.height > 0 && b.srcX >= 0 && b.srcRow >= 0 && b.dstX >= 0 &&
                            b.dstRow >= 0 && b.srcX + b.width <= sw && b.dstX + b.width <= tw &&
                            b.srcRow + b.height <= sh && b.dstRow + b.height <= th;
        ASSERT_TRUE(inside) << "seed " << seed;
        // Each block pixel came from where exact arithmetic says: source column c lands at x + c - left.
        ASSERT_EQ(static_cast<int64_t>(b.dstX) - b.srcX, static_cast<int64_t>(x) - r.left) << "seed " << seed;
        // Source storage row s lands at target storage row th - 1 - (y + (sh - 1 - s) - top).
        ASSERT_EQ(static_cast<int64_t>(b.dstRow),
                  static_cast<int64_t>(th) - 1 - (static_cast<int64_t>(y) + (sh - 1 - b.srcRow) - r.top))
            << "seed " << seed;
    }
}

// Every public overload against the same model, through real bitmaps.
TEST(GeometryModel, EveryOverload) {
    for (uint32_t seed : Seeds(500000, 1500)) {
        Case c = MakeCase(seed);
        c.alias = false;
        std::mt19937 rng(seed);
        const int form = static_cast<int>(rng() % 7);
        // Forms 0..2 copy, 3..5 alpha, 6 blend; within a family: whole source, a size, a RECT.
        const BlitOp op = form < 3 ? BlitOp::Copy : form < 6 ? BlitOp::Alpha : BlitOp::Blend;
        const int variant = form % 3;
        if (variant == 0) c.r = {0, 0, c.sw, c.sh};
        if (variant == 1) c.r = {0, 0, c.r.right, c.r.bottom};

        CDibBitmap target, source;
        ASSERT_TRUE(target.Create(c.tw, c.th));
        ASSERT_TRUE(source.Create(c.sw, c.sh));
        dibtest::FillPattern(target, seed);
        dibtest::FillPattern(source, seed + 1);
        std::vector<uint8_t> expected = dibtest::Bytes(target);
        const std::vector<uint8_t> sourceBefore = dibtest::Bytes(source);
        const bool want = Model(op, c, expected, sourceBefore);

        bool got = false;
        if (op == BlitOp::Blend) {
            got = CDibDrawAction::AlphaBlendDrawTo(&target, &source, c.x, c.y, &c.r, static_cast<int>(c.opacity));
        } else if (op == BlitOp::Copy) {
            got = variant == 0   ? CDibDrawAction::DrawTo(&target, &source, c.x, c.y)
                  : variant == 1 ? CDibDrawAction::DrawTo(&target, &source, c.x, c.y, c.r.right, c.r.bottom)
                                 : CDibDrawAction::DrawTo(&target, &source, c.x, c.y, &c.r);
        } else {
            got = variant == 0   ? CDibDrawAction::AlphaDrawTo(&target, &source, c.x, c.y)
                  : variant == 1 ? CDibDrawAction::AlphaDrawTo(&target, &source, c.x, c.y, c.r.right, c.r.bottom)
                                 : CDibDrawAction::AlphaDrawTo(&target, &source, c.x, c.y, &c.r);
        }
        const std::string where =
            std::string(OpName(op)) + " form " + std::to_string(variant) + " " + Describe(c, seed);
        ASSERT_EQ(got, want) << where;
        ASSERT_TRUE(dibtest::Bytes(target) == expected) << where;
        ASSERT_TRUE(dibtest::Bytes(source) == sourceBefore) << where;
    }
}
