// Surface access, clipped fills and the sampling tables shared by the drawing calls.
#include "raster/Raster.h"

#include <algorithm>

namespace softgdi {

bool View32(const Bitmap& bitmap, Surface32& view) {
    if (bitmap.bitCount != 32 || !bitmap.bits) return false;
    view.bits = bitmap.bits;
    view.width = bitmap.width;
    view.height = bitmap.height;
    view.stride = bitmap.stride;
    view.topDown = bitmap.topDown;
    return true;
}

bool DestOf(HDC hdc, DrawDest& dest) {
    auto dc = LookupDC(hdc);
    if (!dc) return false;
    Target target = DrawTarget(*dc);
    if (!target.surface || !View32(*target.surface, dest.surface)) return false;
    dest.keep = std::move(target.surface);
    dest.bounds = target.bounds;
    return true;
}

bool SourceOf(HDC hdc, std::shared_ptr<Bitmap>& keep, Surface32& surface) {
    auto dc = LookupDC(hdc);
    if (!dc || dc->type != OBJ_MEMDC) return false;
    auto bitmap = LookupAs<Bitmap>(dc->bitmap, OBJ_BITMAP);
    if (!bitmap || !View32(*bitmap, surface)) return false;
    keep = std::move(bitmap);
    return true;
}

bool PatternOf(const DeviceContext& dc, uint32_t& pixel) {
    auto brush = LookupAs<Brush>(dc.brush, OBJ_BRUSH);
    if (!brush || brush->hollow) return false;
    pixel = ColorToPixel(brush->color);
    return true;
}

void FillClipped(const DrawDest& dest, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t pixel) {
    left = std::max<int64_t>(left, dest.bounds.left);
    top = std::max<int64_t>(top, dest.bounds.top);
    right = std::min<int64_t>(right, dest.bounds.right);
    bottom = std::min<int64_t>(bottom, dest.bounds.bottom);
    if (right <= left || bottom <= top) return;
    const size_t count = static_cast<size_t>(right - left);
    for (int64_t y = top; y < bottom; ++y) {
        uint32_t* row = dest.surface.Row(static_cast<int>(y)) + left;
        std::fill(row, row + count, pixel);
    }
}

namespace {

// floor((a * d + b) / c) for d = d0, d0 + 1, ... without a division per step. Every operand is
// non-negative and a * d + b stays below 2^64 for any pair of int extents.
class Stepper {
public:
    Stepper(uint64_t a, uint64_t b, uint64_t c, uint64_t d0)
        : m_c(c), m_qStep(a / c), m_rStep(a % c), m_q((a * d0 + b) / c), m_r((a * d0 + b) % c) {}
    uint64_t Value() const { return m_q; }
    void Next() {
        m_q += m_qStep;
        m_r += m_rStep;
        if (m_r >= m_c) {
            m_r -= m_c;
            ++m_q;
        }
    }

private:
    uint64_t m_c, m_qStep, m_rStep, m_q, m_r;
};

}  // namespace

void BuildAxis(int64_t dstOrigin, int64_t dstExtent, int64_t srcOrigin, int64_t srcExtent, int clipLo, int clipHi,
               int srcSize, bool horizontal, bool withGroups, bool clampReductions, AxisMap& map) {
    map.src.clear();
    map.lo.clear();
    map.hi.clear();
    const uint64_t D = static_cast<uint64_t>(dstExtent < 0 ? -dstExtent : dstExtent);
    const uint64_t S = static_cast<uint64_t>(srcExtent < 0 ? -srcExtent : srcExtent);
    map.reduces = D < S;

    // Destination coordinates the rectangle covers, clipped.
    const int64_t coverLo = dstExtent > 0 ? dstOrigin : dstOrigin - static_cast<int64_t>(D) + 1;
    const int64_t coverHi = coverLo + static_cast<int64_t>(D);
    const int64_t v0 = std::max<int64_t>(coverLo, clipLo);
    const int64_t v1 = std::min<int64_t>(coverHi, clipHi);
    if (v1 <= v0) return;
    const size_t n = static_cast<size_t>(v1 - v0);
    // Offsets from the rectangle's origin, in the direction of its extent.
    const int64_t d0 = dstExtent > 0 ? v0 - dstOrigin : dstOrigin - (v1 - 1);

    // A clamped reduction decides visibility by the groups, so it needs them even when no kernel does.
    const bool enlarge = D >= S;
    const bool clamp = clampReductions && !enlarge;
    const bool groups = withGroups || clamp;
    std::vector<int64_t> sample(n), groupLo, groupHi;
    if (groups) {
        groupLo.resize(n);
        groupHi.resize(n);
    }
    auto slot = [&](size_t k) { return dstExtent > 0 ? k : n - 1 - k; };  // k-th offset -> entry

    // Enlarging takes the source pixel under each destination pixel's centre (exact ties go down).
    // Reducing, each destination pixel stands for the group g(d) .. g(d+1) - 1 with
    // g(k) = (2kS + D) / (2D); vertically the first pixel of the group is taken, horizontally the
    // last, and a one-pixel-wide unmirrored destination takes the next to last.
    const bool single = !enlarge && horizontal && D == 1 && dstExtent > 0 && srcExtent > 0;
    if (single) {
        // The group is 0 .. S - 2 (the last source pixel is ignored); for deciding visibility it is
        // 0 .. max(S - 2, 1).
        sample[0] = static_cast<int64_t>(S) - 2;
        if (groups) {
            groupLo[0] = 0;
            groupHi[0] = static_cast<int64_t>(S) - 1;
        }
    } else if (enlarge) {
        Stepper s(2 * S, S - 1, 2 * D, static_cast<uint64_t>(d0));
        for (size_t k = 0; k < n; ++k, s.Next()) {
            const size_t i = slot(k);
            sample[i] = static_cast<int64_t>(s.Value());
            if (groups) {
                groupLo[i] = sample[i];
                groupHi[i] = sample[i] + 1;
            }
        }
    } else {
        Stepper g(2 * S, D, 2 * D, static_cast<uint64_t>(d0));              // g(d)
        Stepper gNext(2 * S, 2 * S + D, 2 * D, static_cast<uint64_t>(d0));  // g(d + 1)
        for (size_t k = 0; k < n; ++k, g.Next(), gNext.Next()) {
            const size_t i = slot(k);
            sample[i] = horizontal ? static_cast<int64_t>(gNext.Value()) - 1 : static_cast<int64_t>(g.Value());
            if (groups) {
                groupLo[i] = static_cast<int64_t>(g.Value());
                groupHi[i] = static_cast<int64_t>(gNext.Value());
            }
        }
    }

    // Offsets to source coordinates, then keep the entries whose sample lies inside the source, or,
    // for a clamped reduction, whose group reaches into it (the sample then moves to the nearest
    // edge pixel, which is in the group). Samples and groups are monotonic, so those entries are one
    // contiguous run.
    size_t first = n, last = 0;
    for (size_t i = 0; i < n; ++i) {
        if (srcExtent > 0) {
            sample[i] = srcOrigin + sample[i];
            if (groups) {
                groupLo[i] = srcOrigin + groupLo[i];
                groupHi[i] = srcOrigin + groupHi[i];
            }
        } else {
            sample[i] = srcOrigin - sample[i];
            if (groups) {
                const int64_t lo = srcOrigin - groupHi[i] + 1;
                groupHi[i] = srcOrigin - groupLo[i] + 1;
                groupLo[i] = lo;
            }
        }
        bool inside = sample[i] >= 0 && sample[i] < srcSize;
        if (clamp && !inside) {
            const int64_t reach = single && S == 2 ? groupHi[i] + 1 : groupHi[i];
            inside = groupLo[i] < srcSize && reach > 0;
            if (inside) sample[i] = std::min<int64_t>(std::max<int64_t>(sample[i], 0), srcSize - 1);
        }
        if (inside) {
            first = std::min(first, i);
            last = i + 1;
        }
    }
    if (first >= last) return;
    map.first = static_cast<int>(v0 + static_cast<int64_t>(first));
    map.src.reserve(last - first);
    for (size_t i = first; i < last; ++i) map.src.push_back(static_cast<int>(sample[i]));
    if (withGroups) {
        // A clamped sample may sit just past its group's part inside the source (a 2-to-1 group
        // whose only pixel is outside); the group then holds the sample alone.
        for (size_t i = first; i < last; ++i) {
            const int64_t lo = std::max<int64_t>(groupLo[i], 0), hi = std::min<int64_t>(groupHi[i], srcSize);
            map.lo.push_back(static_cast<int>(lo < hi ? lo : sample[i]));
            map.hi.push_back(static_cast<int>(lo < hi ? hi : sample[i] + 1));
        }
    }
}

}  // namespace softgdi
