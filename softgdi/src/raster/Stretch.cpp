// The set-up of a stretched copy and the staging of its source.
#include "raster/Stretch.h"

#include "objects/HandleTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace softgdi {
namespace {

// Prepares a stretched copy in steps that share one StretchCopy. OpenStretch resolves the two DCs
// into surfaces, SampleAxes turns the rectangles into a coordinate table per axis, StageSource
// copies the source aside when it is the destination's own memory, and PlanColumns derives a row
// plan from the column table. The order matters: staging re-bases the tables and drops the plan,
// so a plan taken earlier would hold stale columns. Column tables outlive a call and are reused
// while their key matches.
void Shift(std::vector<int>& values, int by) {
    for (int& v : values) v -= by;
}

}  // namespace

// One instance per thread, so reuse needs no lock.
StretchTables& ThreadStretchTables() {
    thread_local StretchTables tables;
    return tables;
}

StretchStart OpenStretch(HDC hdcDest, HDC hdcSrc, int wDest, int hDest, int wSrc, int hSrc, StretchCopy& copy) {
    // Both DCs and the bitmaps selected into them, under one hold of the handle table's lock.
    std::shared_ptr<DeviceContext> source;
    std::shared_ptr<Bitmap> destBitmap, sourceBitmap;
    const auto raw = [](HGDIOBJ handle) { return reinterpret_cast<uintptr_t>(handle); };
    if (HandleTable<GdiObject>::TagOf(raw(hdcDest)) == 0 || HandleTable<GdiObject>::TagOf(raw(hdcSrc)) == 0)
        return StretchStart::Fail;
    // The shared_ptr copies made here keep the objects alive once the lock is released.
    GdiHandles().Locked([&](auto find) {
        auto dcOf = [&](HDC hdc, std::shared_ptr<DeviceContext>& dc, std::shared_ptr<Bitmap>& bitmap) {
            const std::shared_ptr<GdiObject>* object = find(raw(hdc));
            if (!object || ((*object)->type != OBJ_DC && (*object)->type != OBJ_MEMDC)) return;
            dc = std::static_pointer_cast<DeviceContext>(*object);
            // Only a memory DC takes its surface from a selected bitmap; for others the pointer
            // stays null.
            if (dc->type != OBJ_MEMDC) return;
            const std::shared_ptr<GdiObject>* selected = find(raw(dc->bitmap));
            if (selected && (*selected)->type == OBJ_BITMAP) bitmap = std::static_pointer_cast<Bitmap>(*selected);
        };
        dcOf(hdcDest, copy.dc, destBitmap);
        dcOf(hdcSrc, source, sourceBitmap);
    });
    if (!copy.dc || !source) return StretchStart::Fail;
    if (!DestOf(*copy.dc, std::move(destBitmap), copy.dest)) return StretchStart::Fail;
    // Tested before the source surface, so a zero extent gives Nothing even when the source has no
    // 32-bit section. BuildAxis must not see zero extents.
    if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) return StretchStart::Nothing;
    if (!SourceOf(*source, std::move(sourceBitmap), copy.keepSource, copy.src)) return StretchStart::Fail;
    return StretchStart::Ready;
}

bool SampleAxes(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc, bool withGroups,
                bool clampReductions, StretchCopy& copy) {
    const RECT& clip = copy.dest.bounds;
    // Widened first, because the magnitude of INT_MIN does not fit an int.
    auto magnitude = [](int v) { return std::llabs(static_cast<long long>(v)); };
    const bool unscaled = magnitude(wDest) == magnitude(wSrc) && magnitude(hDest) == magnitude(hSrc);
    StretchTables& tables = copy.tables;
    // Holds every input of the column BuildAxis call; an input added there must join the key, or a
    // stale table would match.
    const AxisKey key{xDest,      wDest,           xSrc,    wSrc, clip.left, clip.right, copy.src.width,
                      withGroups, clampReductions, unscaled};
    auto matches = [&key](const KeptAxis& axis) { return axis.kept && axis.key == key; };
    // Two entries are kept, so copies alternating between two geometries A, B, A, B rebuild
    // nothing from the third on.
    if (!matches(tables.x)) {
        // The table in use becomes the spare, either way: swapping moves the vectors' storage, so a
        // kept plan's blocks stay with their table.
        std::swap(tables.x, tables.spare);
        if (!matches(tables.x)) {
            KeptAxis& x = tables.x;
            // Cleared before building, so a build cut short by an exception cannot match later.
            x.kept = false;
            x.planned = false;
            BuildAxis(xDest, wDest, xSrc, wSrc, clip.left, clip.right, copy.src.width, true, withGroups,
                      clampReductions, x.map, unscaled);
            x.key = key;
            x.kept = true;
        }
    }
    BuildAxis(yDest, hDest, ySrc, hSrc, clip.top, clip.bottom, copy.src.height, false, withGroups, clampReductions,
              copy.ym, unscaled);
    // StageSource relies on true here: it dereferences min_element, which needs non-empty tables.
    return copy.xm.Count() != 0 && copy.ym.Count() != 0;
}

const RowPlan& PlanColumns(StretchCopy& copy) {
    KeptAxis& x = copy.tables.x;
    if (!x.planned) {
        // An unscaled row needs no planning: its table is known to run by one.
        if (x.map.unit && x.map.Count() > 0) {
            x.plan = RowPlan{};
            x.plan.shape = RowShape::Copy;
            // One past the last column read: samples 5 .. 14 give 15, or 10 once staging has
            // shifted them to 0 .. 9.
            x.plan.readEnd = x.map.src.back() + 1;
        } else {
            x.plan = PlanRow(x.map.src.data(), x.map.Count(), x.blocks);
        }
        x.planned = true;
    }
    return x.plan;
}

void StageSource(StretchCopy& copy, bool withGroups) {
    if (copy.src.bits != copy.dest.surface.bits) return;
    // The tables are re-based on the staged copy below: not BuildAxis's any more.
    copy.tables.x.kept = false;
    copy.tables.x.planned = false;
    AxisMap& xm = copy.xm;
    AxisMap& ym = copy.ym;
    // The source columns and rows read: [lo, hi) of the groups, or the sampled coordinates.
    const std::vector<int>& xs = withGroups ? xm.lo : xm.src;
    const std::vector<int>& ys = withGroups ? ym.lo : ym.src;
    // Searched rather than read from the ends, since a mirrored axis descends: samples 7, 6, 5
    // give x0 = 5, x1 = 8 and, after the shift, 2, 1, 0.
    const int x0 = *std::min_element(xs.begin(), xs.end()), y0 = *std::min_element(ys.begin(), ys.end());
    const int x1 = withGroups ? *std::max_element(xm.hi.begin(), xm.hi.end())
                              : *std::max_element(xm.src.begin(), xm.src.end()) + 1;
    const int y1 = withGroups ? *std::max_element(ym.hi.begin(), ym.hi.end())
                              : *std::max_element(ym.src.begin(), ym.src.end()) + 1;
    const int w = x1 - x0, h = y1 - y0;
    copy.staged.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        memcpy(&copy.staged[static_cast<size_t>(y) * w], copy.src.Row(y0 + y) + x0, static_cast<size_t>(w) * 4);
    // The surface now points into copy.staged, which must not be resized while it is read.
    copy.src.bits = reinterpret_cast<uint8_t*>(copy.staged.data());
    copy.src.width = w;
    copy.src.height = h;
    copy.src.stride = w * 4;
    copy.src.topDown = true;
    Shift(xm.src, x0);
    Shift(xm.lo, x0);
    Shift(xm.hi, x0);
    Shift(ym.src, y0);
    Shift(ym.lo, y0);
    Shift(ym.hi, y0);
}

}  // namespace softgdi
