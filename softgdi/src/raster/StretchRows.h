// Row kernels of stretched copies: one destination row from one source row through the column
// table. The table's shape is recognised once per call; the common shapes (1:1, doubling, halving)
// have kernels without a table lookup per pixel, and AVX2 moves any other increasing table eight
// pixels at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace softgdi {

enum class RowShape {
    Copy,    // tab[x] = tab[0] + x
    Double,  // every source pixel twice: tab[x] = tab[0] + (x + phase) / 2
    Halve,   // every other source pixel: tab[x] = tab[0] + 2x
    Gather,  // anything else
};

// Eight destination pixels of a Gather table, sorted out once per call for the AVX2 rows: the block's
// first column, its columns' offsets from it, and how they are fetched.
struct GatherBlock {
    alignas(32) int32_t offset[8];
    int32_t base;
    int32_t vectors;  // 1 or 2: a permute of that many vectors loaded from base; 0: a gather
};

struct RowPlan {
    RowShape shape = RowShape::Gather;
    int phase = 0;    // Double: 1 when the first source pixel is written once only
    int readEnd = 0;  // one past the largest source column of the table: reads below it stay in the row
    // Gather: one entry per whole block of eight, held for the calling thread until its next PlanRow.
    const GatherBlock* blocks = nullptr;
};

RowPlan PlanRow(const int* tab, int n);
// The same with a Gather plan's blocks in the caller's list, valid for as long as the list is left alone.
RowPlan PlanRow(const int* tab, int n, std::vector<GatherBlock>& blocks);

// The row kernels a call may use: the CPU's best, capped by the environment variable DIB_SIMD
// (scalar | sse2 | ssse3 | avx2) as the library's kernels are; decided once per process.
enum class RowSimd { None = 0, Sse2 = 1, Avx2 = 2 };
RowSimd ActiveRowSimd();
// What this build and CPU can run, ignoring DIB_SIMD.
RowSimd DetectRowSimd();

// d[x] = s[tab[x]] for x < n, in the way the plan allows, with kernels up to the given level. Every
// level writes the same bytes; d and the source row must not overlap.
void StretchRow(const RowPlan& plan, uint32_t* d, const uint32_t* s, const int* tab, int n,
                RowSimd level = ActiveRowSimd());

// The SIMD variants (StretchRows_sse2.cpp, StretchRows_avx2.cpp); they cover the bulk and leave the
// tail to the caller. Each returns how many destination pixels it wrote.
int DoubleRowSse2(uint32_t* d, const uint32_t* s, int pairs);
int HalveRowSse2(uint32_t* d, const uint32_t* s, int n);
bool HaveSse2Rows();
// Eight destination pixels per step, as the plan's blocks say: a permute of one or two loaded vectors
// where the block's columns lie within 16 of its first (reading no column at or past readEnd), a
// gather otherwise.
int GatherRowAvx2(uint32_t* d, const uint32_t* s, const int* tab, const GatherBlock* blocks, int n);
// n pixels from s to d (all of them): memcpy, or where the C library's copy of mid-sized rows stalls
// on 4K aliasing (the target a little past the source modulo 4096), vector moves that keep clear of it.
void CopyRowAvx2(uint32_t* d, const uint32_t* s, int n);
bool HaveAvx2Rows();

}  // namespace softgdi
