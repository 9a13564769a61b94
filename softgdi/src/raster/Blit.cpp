// BitBlt, PatBlt and StretchBlt. BitBlt is a stretch whose two rectangles have the same extents;
// all three share one kernel that samples through per-axis tables built once per call (the column
// table and its row plan kept for the next calls with the same columns, see StretchTables).
#include "raster/Raster.h"
#include "raster/Stretch.h"
#include "raster/StretchRows.h"

#include <softgdi/draw.h>

#include <algorithm>
#include <cstdlib>

namespace softgdi {
namespace {

constexpr uint8_t kCopy = 0xCC;    // SRCCOPY
constexpr uint8_t kInvert = 0x66;  // SRCINVERT

enum class Combine { Pick, And, Or };

// An unscaled copy between two bottom-up surfaces, from source rows that follow one another: each row
// copied with the row plan, the last destination row first, so that both run upwards in memory as they
// are stored (the prefetchers follow rows in that order; top-down through bottom-up rows measured
// 0.78-0.82x of it). Each destination row has a source row of its own, and the two surfaces share no
// memory (a copy within one surface reads a staged, top-down copy, which takes the general loop), so
// the order changes no byte. False, having copied nothing, for any other copy.
bool BottomUpRowsInStorageOrder(const DrawDest& dest, const Surface32& src, const AxisMap& xm, const AxisMap& ym,
                                const RowPlan& plan) {
    if (dest.surface.topDown || src.topDown || ym.Count() < 2) return false;
    for (int i = 1; i < ym.Count(); ++i)
        if (ym.src[i] != ym.src[0] + i) return false;
    const int n = xm.Count();
    for (int i = ym.Count() - 1; i >= 0; --i)
        StretchRow(plan, dest.surface.Row(ym.first + i) + xm.first, src.Row(ym.src[i]), xm.src.data(), n);
    return true;
}

// Destination rows that repeat the previous row's source are copied from the row just written. A
// stretched copy walks its rows in the order in which the source rows lie in memory (bottom-up
// sections are read from their last row up), which the CPU's prefetching follows best; rows are
// independent, so the order changes no byte.
void PickKernel(StretchCopy& copy, uint8_t rop, uint32_t pattern) {
    const DrawDest& dest = copy.dest;
    const Surface32& src = copy.src;
    const AxisMap& xm = copy.xm;
    const AxisMap& ym = copy.ym;
    const int n = xm.Count(), rows = ym.Count();
    const int* tab = xm.src.data();
    const RowPlan& plan = PlanColumns(copy);
    const size_t bytes = static_cast<size_t>(n) * 4;
    const bool backward = plan.shape != RowShape::Copy && rows > 1 && src.Row(ym.src[rows - 1]) < src.Row(ym.src[0]);
    if (rop == kCopy && plan.shape == RowShape::Copy && BottomUpRowsInStorageOrder(dest, src, xm, ym, plan)) return;
    const uint32_t* previous = nullptr;
    int previousSy = -1;
    for (int k = 0; k < rows; ++k) {
        const int i = backward ? rows - 1 - k : k;
        const int sy = ym.src[i];
        uint32_t* d = dest.surface.Row(ym.first + i) + xm.first;
        const uint32_t* s = src.Row(sy);
        if (rop == kCopy) {
            if (previous && sy == previousSy) memcpy(d, previous, bytes);
            else StretchRow(plan, d, s, tab, n);
            previous = d;
            previousSy = sy;
        } else if (rop == kInvert) {
            for (int x = 0; x < n; ++x) d[x] ^= s[tab[x]];
        } else {
            for (int x = 0; x < n; ++x) d[x] = ApplyRop(rop, pattern, s[tab[x]], d[x]);
        }
    }
}

// BLACKONWHITE and WHITEONBLACK reductions: every source pixel of a destination pixel's group is
// combined, all 32 bits, first down the rows of the group, then across its columns.
void CombineKernel(const DrawDest& dest, const Surface32& src, const AxisMap& xm, const AxisMap& ym, Combine how,
                   uint8_t rop, uint32_t pattern) {
    const int n = xm.Count();
    const int spanLo = *std::min_element(xm.lo.begin(), xm.lo.end());
    const int spanHi = *std::max_element(xm.hi.begin(), xm.hi.end());
    const size_t span = static_cast<size_t>(spanHi - spanLo);
    std::vector<uint32_t> rows(span);
    const bool isAnd = how == Combine::And;
    const uint32_t* previous = nullptr;
    int previousLo = -1, previousHi = -1;
    for (int i = 0; i < ym.Count(); ++i) {
        uint32_t* d = dest.surface.Row(ym.first + i) + xm.first;
        const int ylo = ym.lo[i], yhi = ym.hi[i];
        if (rop == kCopy && previous && ylo == previousLo && yhi == previousHi) {
            memcpy(d, previous, static_cast<size_t>(n) * 4);
            continue;
        }
        memcpy(rows.data(), src.Row(ylo) + spanLo, span * 4);
        for (int y = ylo + 1; y < yhi; ++y) {
            const uint32_t* s = src.Row(y) + spanLo;
            if (isAnd) {
                for (size_t k = 0; k < span; ++k) rows[k] &= s[k];
            } else {
                for (size_t k = 0; k < span; ++k) rows[k] |= s[k];
            }
        }
        for (int x = 0; x < n; ++x) {
            const uint32_t* g = rows.data() - spanLo;
            uint32_t v = g[xm.lo[x]];
            for (int k = xm.lo[x] + 1; k < xm.hi[x]; ++k) v = isAnd ? (v & g[k]) : (v | g[k]);
            d[x] = rop == kCopy ? v : rop == kInvert ? (d[x] ^ v) : ApplyRop(rop, pattern, v, d[x]);
        }
        previous = d;
        previousLo = ylo;
        previousHi = yhi;
    }
}

// A rectangle of extent e at origin o covers o .. o + e - 1, or o + e + 1 .. o when e is negative.
void Cover(int64_t origin, int64_t extent, int64_t& lo, int64_t& hi) {
    lo = extent > 0 ? origin : origin + extent + 1;
    hi = extent > 0 ? origin + extent : origin + 1;
}

BOOL PatternBlt(HDC hdc, int x, int y, int w, int h, uint8_t rop) {
    auto dc = LookupDC(hdc);
    DrawDest dest;
    if (!dc || !DestOf(*dc, dest)) return FALSE;
    if (w == 0 || h == 0) return TRUE;
    uint32_t pattern = 0;
    if (RopUsesPattern(rop) && !PatternOf(*dc, pattern)) return TRUE;
    int64_t x0, x1, y0, y1;
    Cover(x, w, x0, x1);
    Cover(y, h, y0, y1);
    x0 = std::max<int64_t>(x0, dest.bounds.left);
    x1 = std::min<int64_t>(x1, dest.bounds.right);
    y0 = std::max<int64_t>(y0, dest.bounds.top);
    y1 = std::min<int64_t>(y1, dest.bounds.bottom);
    for (int64_t row = y0; row < y1; ++row) {
        uint32_t* d = dest.surface.Row(static_cast<int>(row));
        for (int64_t col = x0; col < x1; ++col) d[col] = ApplyRop(rop, pattern, 0, d[col]);
    }
    return TRUE;
}

BOOL Stretch(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
             int hSrc, DWORD rop, bool byMode) {
    const uint8_t table = RopTable(rop);
    if (!RopUsesSource(table)) return PatternBlt(hdcDest, xDest, yDest, wDest, hDest, table);
    StretchCopy copy;
    const StretchStart start = OpenStretch(hdcDest, hdcSrc, wDest, hDest, wSrc, hSrc, copy);
    if (start != StretchStart::Ready) return start == StretchStart::Nothing ? TRUE : FALSE;
    const DeviceContext& dc = *copy.dc;
    uint32_t pattern = 0;
    if (RopUsesPattern(table) && !PatternOf(dc, pattern)) return TRUE;

    Combine how = Combine::Pick;
    if (byMode && dc.stretchMode == BLACKONWHITE) how = Combine::And;
    if (byMode && dc.stretchMode == WHITEONBLACK) how = Combine::Or;
    // Only a reduction has groups of more than one pixel to combine.
    auto magnitude = [](int v) { return std::llabs(static_cast<long long>(v)); };
    const bool groups =
        how != Combine::Pick && (magnitude(wDest) < magnitude(wSrc) || magnitude(hDest) < magnitude(hSrc));
    if (!SampleAxes(xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, groups, true, copy)) return TRUE;
    StageSource(copy, groups);
    if (groups) CombineKernel(copy.dest, copy.src, copy.xm, copy.ym, how, table, pattern);
    else PickKernel(copy, table, pattern);
    return TRUE;
}

}  // namespace
}  // namespace softgdi

using namespace softgdi;

extern "C" {

BOOL BitBlt(HDC hdcDest, int x, int y, int w, int h, HDC hdcSrc, int xSrc, int ySrc, DWORD rop) {
    return Stretch(hdcDest, x, y, w, h, hdcSrc, xSrc, ySrc, w, h, rop, false);
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    const uint8_t table = RopTable(rop);
    if (RopUsesSource(table)) return FALSE;
    return PatternBlt(hdc, x, y, w, h, table);
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop) {
    return Stretch(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop, true);
}

}  // extern "C"
