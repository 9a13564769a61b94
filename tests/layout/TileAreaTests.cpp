// Tiling an area with each tile row built once in a buffer (layout/TileRows.h), against the row-by-row
// tiling it replaced (compose::TileBuffers) and a per-pixel model, with every kernel set the CPU runs:
// rows wider than the buffer (several chunks, the last one cut), periods on either side of the buffer's
// limit, phases, tile rows left out, and areas that show each tile row once (no buffer).
#include "compose/Blit.h"
#include "layout/TileRows.h"
#include "support/KernelRows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using DibNS::SimdLevel;
using DibNS::compose::ComposeKernels;
using DibNS::compose::ConstPixelBuffer;
using DibNS::compose::PixelBuffer;
using DibNS::layout::TilePattern;

std::vector<const ComposeKernels*> RunnableKernels() {
    std::vector<const ComposeKernels*> out;
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::SSSE3, SimdLevel::AVX2}) {
        const ComposeKernels* k = DibNS::compose::KernelsForLevel(level);
        if (k && level <= DibNS::DetectCpuSimdLevel()) out.push_back(k);
    }
    return out;
}

struct Image {
    int width, height;
    std::vector<uint8_t> bytes;
    Image(int w, int h, uint32_t seed) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4) {
        dibtest::RowMaker(seed).Fill(bytes.data(), static_cast<size_t>(w) * h);
    }
    // Caller coordinates, top-down; rows are stored bottom-up.
    uint8_t* At(int64_t x, int64_t y) { return bytes.data() + (static_cast<size_t>(height - 1 - y) * width + x) * 4; }
    PixelBuffer Buffer() { return PixelBuffer{bytes.data(), width, height}; }
    ConstPixelBuffer Const() { return ConstPixelBuffer{bytes.data(), width, height}; }
};

int64_t FloorMod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

TEST(TileArea, EachTileRowBuiltOnceGivesTheBytesOfTheRowByRowTiling) {
    struct Case {
        const char* name;
        int targetW, targetH;
        RECT area;  // caller coordinates, may reach past the target
        RECT tile;  // inside the 3000 x 70 source
        int64_t rowFrom, rowTo;
    };
    const Case cases[] = {
        {"the frame's background", 400, 150, {0, 0, 400, 150}, {0, 0, 64, 64}, 0, 64},
        {"an area past every edge: both phases", 300, 90, {-13, -7, 290, 120}, {5, 3, 29, 20}, 0, 17},
        {"rows of several buffers, the last cut", 9001, 5, {0, 0, 9001, 5}, {7, 2, 14, 4}, 0, 2},
        {"a one-pixel tile over a wide row", 4500, 4, {-1, 0, 4500, 4}, {9, 9, 10, 10}, 0, 1},
        {"the widest buffered period", 6000, 5, {-5, 1, 6000, 5}, {100, 1, 2148, 3}, 0, 2},
        {"a period just past the buffer's half", 6000, 5, {-5, 1, 6000, 5}, {100, 1, 2149, 3}, 0, 2},
        {"each tile row shown once", 200, 30, {3, 2, 200, 30}, {0, 0, 20, 28}, 0, 28},
        {"an area narrower than the tile", 50, 60, {10, 0, 30, 60}, {0, 0, 25, 7}, 0, 7},
        {"tile rows left out", 333, 77, {-40, -9, 333, 77}, {11, 5, 30, 17}, 3, 9},
        {"one tile row only", 257, 33, {1, 1, 256, 33}, {0, 0, 31, 6}, 5, 6},
    };
    Image source(3000, 70, 7);
    for (const ComposeKernels* k : RunnableKernels())
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k->name) + ": " + c.name);
            const int64_t x0 = std::max<int64_t>(c.area.left, 0), x1 = std::min<int64_t>(c.area.right, c.targetW);
            const int64_t y0 = std::max<int64_t>(c.area.top, 0), y1 = std::min<int64_t>(c.area.bottom, c.targetH);
            const int64_t tw = c.tile.right - c.tile.left, th = c.tile.bottom - c.tile.top;
            const TilePattern pattern{c.tile.left, c.tile.top, tw, th, (x0 - c.area.left) % tw, (y0 - c.area.top) % th,
                                      c.rowFrom,   c.rowTo};
            Image got(c.targetW, c.targetH, 99), want = got;
            DibNS::layout::TileArea(*k, got.Buffer(), source.Const(), x0, x1, y0, y1, pattern);
            // The model: only the area's visible pixels showing a drawn tile row change.
            for (int64_t y = y0; y < y1; ++y) {
                const int64_t ty = FloorMod(y - c.area.top, th);
                if (ty < c.rowFrom || ty >= c.rowTo) continue;
                for (int64_t x = x0; x < x1; ++x)
                    memcpy(want.At(x, y), source.At(c.tile.left + FloorMod(x - c.area.left, tw), c.tile.top + ty), 4);
            }
            ASSERT_TRUE(got.bytes == want.bytes);
            if (c.rowFrom == 0 && c.rowTo == th) {
                Image old(c.targetW, c.targetH, 99);
                DibNS::compose::TileBuffers(*k, old.Buffer(), source.Const(), c.area, c.tile);
                ASSERT_TRUE(got.bytes == old.bytes);
            }
        }
}

}  // namespace
