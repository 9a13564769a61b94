// Scalar row kernels of stretched copies and the choice of kernel.
#include "raster/StretchRows.h"

#include "common/Simd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace softgdi {

// Copies one destination row from one source row through a column table, using the cheapest kernel
// the table's shape and the processor permit. PlanRow classifies the table once, and StretchRow
// then follows that plan for each row, so plan, table and count must belong together. SIMD kernels
// run first and report how many pixels they wrote; scalar loops finish the rest. A SIMD level
// needs both kernels in the build and support in the CPU.
RowSimd DetectRowSimd() {
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    if (HaveAvx2Rows() && __builtin_cpu_supports("avx2")) return RowSimd::Avx2;
    if (HaveSse2Rows() && __builtin_cpu_supports("sse2")) return RowSimd::Sse2;
#endif
    return RowSimd::None;
}

RowSimd ActiveRowSimd() {
    static const RowSimd level = [] {
        // DIB_SIMD=scalar is SimdAllowed()'s switch, shared with the glyph blending; sse2 and ssse3
        // keep the rows below AVX2 as they keep the library's kernels.
        const RowSimd cpu = DetectRowSimd();
        const char* cap = std::getenv("DIB_SIMD");
        RowSimd allowed = SimdAllowed() ? cpu : RowSimd::None;
        if (cap && (std::strcmp(cap, "sse2") == 0 || std::strcmp(cap, "ssse3") == 0)) allowed = RowSimd::Sse2;
        // Taking the lower level keeps a cap from raising the choice above what the CPU can run.
        return allowed < cpu ? allowed : cpu;
    }();
    return level;
}

namespace {

// Sorts the whole blocks of eight of a Gather table into the block list.
const GatherBlock* PrepareBlocks(const int* tab, int n, int readEnd, std::vector<GatherBlock>& blocks) {
    // Only whole blocks get an entry: 19 columns give two, and the last three pixels fall to
    // StretchRow's scalar loop.
    blocks.resize(static_cast<size_t>(n / 8));
    for (int x = 0, b = 0; x + 8 <= n; x += 8, ++b) {
        GatherBlock& block = blocks[static_cast<size_t>(b)];
        const int base = tab[x];
        // A decreasing table gives huge unsigned offsets and takes the gather.
        uint32_t widest = 0;
        for (int i = 0; i < 8; ++i) {
            const uint32_t offset = static_cast<uint32_t>(tab[x + i]) - static_cast<uint32_t>(base);
            block.offset[i] = static_cast<int32_t>(offset);
            if (offset > widest) widest = offset;
        }
        block.base = base;
        // A vector load touches eight pixels from base, needed or not, so it must end by readEnd.
        // Columns 10, 11, 13, 14, 16, 17, 19, 20 have a widest offset of 10: two vectors if
        // readEnd is at least 26, otherwise a gather.
        block.vectors = base + 8 <= readEnd && widest <= 7 ? 1 : base + 16 <= readEnd && widest <= 15 ? 2 : 0;
    }
    return blocks.data();
}

}  // namespace

RowPlan PlanRow(const int* tab, int n) {
    thread_local std::vector<GatherBlock> blocks;
    return PlanRow(tab, n, blocks);
}

RowPlan PlanRow(const int* tab, int n, std::vector<GatherBlock>& blocks) {
    RowPlan plan;
    if (n <= 0) return plan;
    // A reduction in a local, which the compiler can do with vectors.
    int readEnd = 0;
    for (int x = 0; x < n; ++x) readEnd = std::max(readEnd, tab[x] + 1);
    plan.readEnd = readEnd;
    const int t0 = tab[0];
    bool copy = true, halve = true;
    // A single column never enters this loop and so counts as Copy.
    for (int x = 1; x < n && (copy || halve); ++x) {
        copy = copy && tab[x] == t0 + x;
        halve = halve && tab[x] == t0 + 2 * x;
    }
    if (copy) {
        plan.shape = RowShape::Copy;
        return plan;
    }
    if (halve) {
        plan.shape = RowShape::Halve;
        return plan;
    }
    // Columns 5, 5, 6, 6 give phase 0; 5, 6, 6, 7 give phase 1, the first pair having lost its
    // left half.
    const int phase = n > 1 && tab[1] == t0 ? 0 : 1;
    for (int x = 0; x < n; ++x)
        if (tab[x] != t0 + (x + phase) / 2) {
            if (HaveAvx2Rows()) plan.blocks = PrepareBlocks(tab, n, plan.readEnd, blocks);
            return plan;
        }
    plan.shape = RowShape::Double;
    plan.phase = phase;
    return plan;
}

void StretchRow(const RowPlan& plan, uint32_t* d, const uint32_t* s, const int* tab, int n, RowSimd level) {
    const bool sse2 = level >= RowSimd::Sse2, avx2 = level >= RowSimd::Avx2;
    switch (plan.shape) {
        case RowShape::Copy:
            if (avx2) CopyRowAvx2(d, s + tab[0], n);
            else memcpy(d, s + tab[0], static_cast<size_t>(n) * 4);
            return;
        case RowShape::Double: {
            const uint32_t* from = s + tab[0];
            int x = 0;
            if (plan.phase == 1) d[x++] = *from++;
            const int pairs = (n - x) / 2;
            int done = sse2 ? DoubleRowSse2(d + x, from, pairs) : 0;
            for (; done < pairs; ++done) d[x + 2 * done] = d[x + 2 * done + 1] = from[done];
            x += 2 * pairs;
            // One pixel is left when the row ends halfway through a pair.
            if (x < n) d[x] = from[pairs];
            return;
        }
        case RowShape::Halve: {
            const uint32_t* from = s + tab[0];
            int x = sse2 ? HalveRowSse2(d, from, n) : 0;
            for (; x < n; ++x) d[x] = from[2 * x];
            return;
        }
        case RowShape::Gather: {
            // Without blocks the scalar loop does the whole row.
            int x = avx2 && plan.blocks ? GatherRowAvx2(d, s, tab, plan.blocks, n) : 0;
            for (; x < n; ++x) d[x] = s[tab[x]];
            return;
        }
    }
}

}  // namespace softgdi
