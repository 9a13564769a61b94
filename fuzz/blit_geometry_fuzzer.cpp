// libFuzzer target: the in-memory blits on arbitrary sizes, positions, regions and opacities. Each
// input is run on buffers with guard bytes and checked against a pixel-by-pixel model in exact
// arithmetic; a difference, a write outside the target or a change of the source aborts.
#include "compose/Blit.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace DibNS::compose;

namespace {

// Guard bytes on each side of both pixel buffers; 64 bytes are 16 pixels, so small overruns land
// in memory the test can inspect.
constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0x3C;

struct Reader {
    const uint8_t* data;
    size_t size;
    uint32_t U32() {
        uint32_t v = 0;
        // The first byte read ends up highest: bytes 00 00 01 00 give 256.
        for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
        return v;
    }
    uint8_t Byte() {
        // Exhausted input reads as zeros, so every input length gives a complete case; an empty
        // input becomes a 1x1 Copy with an empty region.
        if (!size) return 0;
        --size;
        return *data++;
    }
};

// Each product is divided and truncated separately, and the order matters: s = 100, d = 50, w =
// 128 gives 50 + 24 = 74, while dividing the sum once would give 75. w must not exceed 255, or 255
// - w wraps.
uint8_t Mix(unsigned s, unsigned d, unsigned w) { return static_cast<uint8_t>(s * w / 255 + d * (255 - w) / 255); }

[[noreturn]] void Fail(const char* what, int tw, int th, int sw, int sh, int x, int y, const RECT& r) {
    fprintf(stderr, "blit_geometry_fuzzer: %s: target %dx%d source %dx%d at (%d, %d) region (%d, %d, %d, %d)\n", what,
            tw, th, sw, sh, x, y, static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
            static_cast<int>(r.bottom));
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const uint8_t flags = in.Byte();
    const BlitOp op = flags % 3 == 0 ? BlitOp::Copy : flags % 3 == 1 ? BlitOp::Alpha : BlitOp::Blend;
    const bool alias = (flags & 0x80) != 0;
    const int tw = 1 + in.Byte() % 40, th = 1 + in.Byte() % 40;
    // An aliased source is the target's own memory, so it must have the same size; its two size
    // bytes are then not consumed and later fields start two bytes earlier.
    const int sw = alias ? tw : 1 + in.Byte() % 40, sh = alias ? th : 1 + in.Byte() % 40;
    const int x = static_cast<int32_t>(in.U32()), y = static_cast<int32_t>(in.U32());
    RECT r;
    r.left = static_cast<int32_t>(in.U32());
    r.top = static_cast<int32_t>(in.U32());
    r.right = static_cast<int32_t>(in.U32());
    r.bottom = static_cast<int32_t>(in.U32());
    const unsigned opacity = in.Byte();

    // Pixels from a seed in the input, so the fuzzer can steer them too.
    uint32_t state = in.U32() | 1;
    auto next = [&state] {
        // A xorshift step maps zero to zero for ever, which is why the seed has its lowest bit
        // set.
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        return static_cast<uint8_t>(state);
    };
    const size_t targetBytes = static_cast<size_t>(tw) * th * 4, sourceBytes = static_cast<size_t>(sw) * sh * 4;
    std::vector<uint8_t> target(targetBytes + 2 * kGuard, kGuardByte), source(sourceBytes + 2 * kGuard, kGuardByte);
    for (size_t i = 0; i < targetBytes; ++i) target[kGuard + i] = next();
    for (size_t i = 0; i < sourceBytes; ++i) source[kGuard + i] = next();
    if (alias) memcpy(source.data() + kGuard, target.data() + kGuard, targetBytes);
    // The model reads this snapshot, so an aliased blit must behave as if the whole source were
    // read before the first write.
    const std::vector<uint8_t> sourceBefore = source;

    // The model: each source pixel of the region goes to x + (c - left), y + (row - top) in caller
    // coordinates (buffers are bottom-up), computed in 64 bits.
    std::vector<uint8_t> expected(target.begin() + kGuard, target.end() - kGuard);
    bool want = false;
    // Copy reports success here although nothing is drawn, e.g. x = -10 with region 0..10;
    // expected stays equal to the target, so any write still fails.
    if (op == BlitOp::Copy && (static_cast<int64_t>(x) + r.right - r.left <= 0 || y >= th)) {
        want = true;
    } else {
        for (int64_t sy = 0; sy < sh; ++sy)
            for (int64_t sx = 0; sx < sw; ++sx) {
                // Right and bottom are exclusive; an empty or inverted region matches no pixel.
                if (sx < r.left || sx >= r.right || sy < r.top || sy >= r.bottom) continue;
                const int64_t tx = x + (sx - r.left), ty = y + (sy - r.top);
                if (tx < 0 || tx >= tw || ty < 0 || ty >= th) continue;
                // Row 0 is the top but is stored last: with sh = 3, sy = 0 reads memory row 2.
                const uint8_t* s = &sourceBefore[kGuard + static_cast<size_t>(((sh - 1 - sy) * sw + sx) * 4)];
                uint8_t* d = &expected[static_cast<size_t>(((th - 1 - ty) * tw + tx) * 4)];
                if (op == BlitOp::Copy) {
                    memcpy(d, s, 4);
                } else {
                    const unsigned w = op == BlitOp::Alpha ? s[3] : opacity;
                    for (int k = 0; k < 3; ++k) d[k] = Mix(s[k], d[k], w);
                    d[3] = 255;
                }
                // One pixel landing on the target is enough for success, even when its weight is
                // 0.
                want = true;
            }
    }

    const PixelBuffer t = {target.data() + kGuard, tw, th};
    const ConstPixelBuffer s = {alias ? t.bits : source.data() + kGuard, sw, sh};
    const bool got = BlitBuffers(op, ActiveKernels(), t, s, x, y, r, opacity);
    if (got != want) Fail("result differs from the model", tw, th, sw, sh, x, y, r);
    if (memcmp(target.data() + kGuard, expected.data(), targetBytes) != 0) Fail("pixels differ", tw, th, sw, sh, x, y, r);
    for (size_t i = 0; i < kGuard; ++i)
        if (target[i] != kGuardByte || target[target.size() - 1 - i] != kGuardByte)
            Fail("write outside the target", tw, th, sw, sh, x, y, r);
    // An aliased blit may change its source; otherwise the whole vector, guards included, must be
    // untouched.
    if (!alias && source != sourceBefore) Fail("source changed", tw, th, sw, sh, x, y, r);
    return 0;
}
