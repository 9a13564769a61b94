// Scalar row kernels of stretched copies and the choice of kernel.
#include "raster/StretchRows.h"

#include "common/Simd.h"

#include <cstring>

namespace softgdi {
namespace {

bool UseSimd() { return HaveSse2Rows() && SimdAllowed(); }

}  // namespace

RowPlan PlanRow(const int* tab, int n) {
    RowPlan plan;
    if (n <= 0) return plan;
    const int t0 = tab[0];
    bool copy = true, halve = true;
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
    const int phase = n > 1 && tab[1] == t0 ? 0 : 1;
    for (int x = 0; x < n; ++x)
        if (tab[x] != t0 + (x + phase) / 2) return plan;
    plan.shape = RowShape::Double;
    plan.phase = phase;
    return plan;
}

void StretchRow(const RowPlan& plan, uint32_t* d, const uint32_t* s, const int* tab, int n) {
    switch (plan.shape) {
        case RowShape::Copy:
            memcpy(d, s + tab[0], static_cast<size_t>(n) * 4);
            return;
        case RowShape::Double: {
            const uint32_t* from = s + tab[0];
            int x = 0;
            if (plan.phase == 1) d[x++] = *from++;
            const int pairs = (n - x) / 2;
            int done = UseSimd() ? DoubleRowSse2(d + x, from, pairs) : 0;
            for (; done < pairs; ++done) d[x + 2 * done] = d[x + 2 * done + 1] = from[done];
            x += 2 * pairs;
            if (x < n) d[x] = from[pairs];
            return;
        }
        case RowShape::Halve: {
            const uint32_t* from = s + tab[0];
            int x = UseSimd() ? HalveRowSse2(d, from, n) : 0;
            for (; x < n; ++x) d[x] = from[2 * x];
            return;
        }
        case RowShape::Gather:
            for (int x = 0; x < n; ++x) d[x] = s[tab[x]];
            return;
    }
}

}  // namespace softgdi
