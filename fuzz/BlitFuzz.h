// The in-memory blits' model, fuzz check and seeds, shared by the libFuzzer target, the plain
// replayer and the test suite (the geometry tests check the same model on seeded random cases, and
// replay the seeds and every kept find on each run).
//
// The model is obviously correct rather than fast: every source pixel of the region lands at the
// target pixel exact arithmetic puts it on, if that pixel exists; nothing else changes.
#pragma once

#include "FuzzSupport.h"
#include "compose/Blit.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace dibfuzz {

using DibNS::compose::BlitOp;

struct BlitCase {
    int tw, th, sw, sh;  // target and source sizes
    int x, y;            // where the region's top-left pixel goes, in caller coordinates
    RECT r;              // the region, in caller coordinates of the source
    unsigned opacity;    // for BlitOp::Blend
    bool alias;          // target and source are one buffer (then tw == sw and th == sh)
};

inline std::string Describe(const BlitCase& c) {
    std::ostringstream o;
    o << "target " << c.tw << "x" << c.th << ", source " << c.sw << "x" << c.sh << ", at (" << c.x << ", " << c.y
      << "), region (" << c.r.left << ", " << c.r.top << ", " << c.r.right << ", " << c.r.bottom << "), opacity "
      << c.opacity << (c.alias ? ", same buffer" : "");
    return o.str();
}

inline const char* OpName(BlitOp op) { return op == BlitOp::Copy ? "copy" : op == BlitOp::Alpha ? "alpha" : "blend"; }

// s over d with weight w of 255, each product rounded down: the reference kernels' arithmetic.
inline uint8_t Mix(unsigned s, unsigned d, unsigned w) {
    return static_cast<uint8_t>(s * w / 255 + d * (255 - w) / 255);
}

// The model, in caller coordinates and exact arithmetic, applied to target (bottom-up pixels of
// c.tw x c.th) from source (c.sw x c.sh, the target's own pixels when aliased). Returns the result
// the operation must give.
inline bool ModelBlit(BlitOp op, const BlitCase& c, std::vector<uint8_t>& target, const std::vector<uint8_t>& source) {
    const int64_t x = c.x, y = c.y, l = c.r.left, t = c.r.top, r = c.r.right, b = c.r.bottom;
    if (op == BlitOp::Copy && (x + (r - l) <= 0 || y >= c.th)) return true;
    bool drawn = false;
    for (int64_t sy = 0; sy < c.sh; ++sy)
        for (int64_t sx = 0; sx < c.sw; ++sx) {
            if (sx < l || sx >= r || sy < t || sy >= b) continue;
            const int64_t tx = x + (sx - l), ty = y + (sy - t);
            if (tx < 0 || tx >= c.tw || ty < 0 || ty >= c.th) continue;
            const uint8_t* s = &source[static_cast<size_t>(((c.sh - 1 - sy) * c.sw + sx) * 4)];
            uint8_t* d = &target[static_cast<size_t>(((c.th - 1 - ty) * c.tw + tx) * 4)];
            switch (op) {
                case BlitOp::Copy: memcpy(d, s, 4); break;
                case BlitOp::Alpha:
                    for (int k = 0; k < 3; ++k) d[k] = Mix(s[k], d[k], s[3]);
                    d[3] = 255;
                    break;
                case BlitOp::Blend:
                    for (int k = 0; k < 3; ++k) d[k] = Mix(s[k], d[k], c.opacity);
                    d[3] = 255;
                    break;
            }
            drawn = true;
        }
    return drawn;
}

// An input of the fuzz target: a flags byte (operation modulo 3, bit 7 for one buffer), the sizes
// (1 + byte modulo 40 each; the source's left out when aliased), x, y and the region as big-endian
// 32-bit values, the opacity byte, and a 32-bit seed for the pixels. Missing bytes read as zero.
class BlitInput {
public:
    BlitInput(const uint8_t* data, size_t size) {
        ByteReader in(data, size);
        const uint8_t flags = in.Byte();
        op = flags % 3 == 0 ? BlitOp::Copy : flags % 3 == 1 ? BlitOp::Alpha : BlitOp::Blend;
        c.alias = (flags & 0x80) != 0;
        c.tw = 1 + in.Byte() % 40;
        c.th = 1 + in.Byte() % 40;
        c.sw = c.alias ? c.tw : 1 + in.Byte() % 40;
        c.sh = c.alias ? c.th : 1 + in.Byte() % 40;
        c.x = static_cast<int32_t>(in.U32());
        c.y = static_cast<int32_t>(in.U32());
        c.r.left = static_cast<int32_t>(in.U32());
        c.r.top = static_cast<int32_t>(in.U32());
        c.r.right = static_cast<int32_t>(in.U32());
        c.r.bottom = static_cast<int32_t>(in.U32());
        c.opacity = in.Byte();
        pixelSeed = in.U32() | 1;
    }

    BlitOp op;
    BlitCase c;
    uint32_t pixelSeed;
};

// The input that BlitInput reads back as op and c (the pixel seed last).
inline std::vector<uint8_t> EncodeBlit(BlitOp op, const BlitCase& c, uint32_t pixelSeed) {
    std::vector<uint8_t> out;
    auto u32 = [&out](uint32_t v) {
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    out.push_back(static_cast<uint8_t>((op == BlitOp::Copy ? 0 : op == BlitOp::Alpha ? 1 : 2) | (c.alias ? 0x80 : 0)));
    out.push_back(static_cast<uint8_t>(c.tw - 1));
    out.push_back(static_cast<uint8_t>(c.th - 1));
    if (!c.alias) {
        out.push_back(static_cast<uint8_t>(c.sw - 1));
        out.push_back(static_cast<uint8_t>(c.sh - 1));
    }
    for (int32_t v : {c.x, c.y, static_cast<int32_t>(c.r.left), static_cast<int32_t>(c.r.top),
                      static_cast<int32_t>(c.r.right), static_cast<int32_t>(c.r.bottom)})
        u32(static_cast<uint32_t>(v));
    out.push_back(static_cast<uint8_t>(c.opacity));
    u32(pixelSeed);
    return out;
}

constexpr size_t kBlitGuard = 64;
constexpr uint8_t kBlitGuardByte = 0x3C;

// Runs one input on buffers with guard bytes through the active kernels and compares with the model.
// Null when all is well, else what went wrong (the case itself is Describe(BlitInput(...).c)).
inline const char* CheckBlit(const uint8_t* data, size_t size) {
    using namespace DibNS::compose;
    const BlitInput in(data, size);
    const BlitCase& c = in.c;
    // Pixels from the seed in the input, so the fuzzer can steer them too.
    uint32_t state = in.pixelSeed;
    auto next = [&state] {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        return static_cast<uint8_t>(state);
    };
    const size_t targetBytes = static_cast<size_t>(c.tw) * c.th * 4, sourceBytes = static_cast<size_t>(c.sw) * c.sh * 4;
    std::vector<uint8_t> target(targetBytes + 2 * kBlitGuard, kBlitGuardByte);
    std::vector<uint8_t> source(sourceBytes + 2 * kBlitGuard, kBlitGuardByte);
    for (size_t i = 0; i < targetBytes; ++i) target[kBlitGuard + i] = next();
    for (size_t i = 0; i < sourceBytes; ++i) source[kBlitGuard + i] = next();
    if (c.alias) memcpy(source.data() + kBlitGuard, target.data() + kBlitGuard, targetBytes);
    const std::vector<uint8_t> sourceBefore = source;

    std::vector<uint8_t> expected(target.begin() + kBlitGuard, target.end() - kBlitGuard);
    const std::vector<uint8_t> sourcePixels(sourceBefore.begin() + kBlitGuard, sourceBefore.end() - kBlitGuard);
    const bool want = ModelBlit(in.op, c, expected, sourcePixels);

    const PixelBuffer t = {target.data() + kBlitGuard, c.tw, c.th};
    const ConstPixelBuffer s = {c.alias ? t.bits : source.data() + kBlitGuard, c.sw, c.sh};
    const bool got = BlitBuffers(in.op, ActiveKernels(), t, s, c.x, c.y, c.r, c.opacity);
    if (got != want) return "result differs from the model";
    if (memcmp(target.data() + kBlitGuard, expected.data(), targetBytes) != 0) return "pixels differ";
    for (size_t i = 0; i < kBlitGuard; ++i)
        if (target[i] != kBlitGuardByte || target[target.size() - 1 - i] != kBlitGuardByte)
            return "write outside the target";
    if (!c.alias && source != sourceBefore) return "source changed";
    return nullptr;
}

// Inputs for the fuzzer to start from: every operation on overlapping, clipped, aliased, inverted and
// far-off regions, coordinates at the ends of the int range included.
inline std::vector<std::vector<uint8_t>> BlitSeeds() {
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    const BlitCase cases[] = {
        {8, 6, 5, 4, 2, 1, {0, 0, 5, 4}, 128, false},       // inside
        {8, 6, 5, 4, -3, -2, {1, 1, 5, 4}, 200, false},     // clipped left and top
        {8, 6, 5, 4, 6, 4, {0, 0, 5, 4}, 17, false},        // clipped right and bottom
        {6, 6, 6, 6, 1, 2, {0, 0, 5, 4}, 255, true},        // one buffer, overlapping
        {6, 6, 6, 6, -1, -1, {1, 1, 6, 6}, 0, true},        // one buffer, moved up-left
        {8, 6, 5, 4, 2, 1, {4, 3, 1, 1}, 90, false},        // inverted region
        {8, 6, 5, 4, 2, 1, {-3, -2, 9, 9}, 60, false},      // region past the source
        {8, 6, 5, 4, -20, 1, {0, 0, 5, 4}, 60, false},      // wholly left of the target
        {8, 6, 5, 4, 1, 7, {0, 0, 5, 4}, 60, false},        // wholly below the target
        {8, 6, 5, 4, hi, hi, {lo, lo, hi, hi}, 33, false},  // the ends of the int range
        {8, 6, 5, 4, lo, lo, {hi - 2, hi - 2, hi, hi}, 33, false},
        {40, 3, 37, 2, 3, 1, {0, 0, 37, 2}, 140, false},  // rows longer than a vector
    };
    std::vector<std::vector<uint8_t>> seeds;
    uint32_t pixels = 1;
    for (const BlitCase& c : cases)
        for (BlitOp op : {BlitOp::Copy, BlitOp::Alpha, BlitOp::Blend})
            seeds.push_back(EncodeBlit(op, c, pixels++ * 977));
    return seeds;
}

}  // namespace dibfuzz
