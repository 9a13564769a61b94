// Row kernels of stretched copies: one destination row from one source row through the column
// table. The table's shape is recognised once per call; the common shapes (1:1, doubling, halving)
// have kernels without a table lookup per pixel.
#pragma once

#include <cstdint>

namespace softgdi {

enum class RowShape {
    Copy,    // tab[x] = tab[0] + x
    Double,  // every source pixel twice: tab[x] = tab[0] + (x + phase) / 2
    Halve,   // every other source pixel: tab[x] = tab[0] + 2x
    Gather,  // anything else
};

struct RowPlan {
    RowShape shape = RowShape::Gather;
    int phase = 0;  // Double: 1 when the first source pixel is written once only
};

RowPlan PlanRow(const int* tab, int n);

// d[x] = s[tab[x]] for x < n, in the way the plan allows.
void StretchRow(const RowPlan& plan, uint32_t* d, const uint32_t* s, const int* tab, int n);

// The SIMD variants (StretchRows_sse2.cpp); they cover the bulk and leave the tail to the caller.
// Each returns how many destination pixels it wrote.
int DoubleRowSse2(uint32_t* d, const uint32_t* s, int pairs);
int HalveRowSse2(uint32_t* d, const uint32_t* s, int n);
bool HaveSse2Rows();

}  // namespace softgdi
