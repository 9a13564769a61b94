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
    return dc && DestOf(*dc, dest);
}

bool DestOf(const DeviceContext& dc, DrawDest& dest) {
    return DestOf(dc, dc.type == OBJ_MEMDC ? LookupAs<Bitmap>(dc.bitmap, OBJ_BITMAP) : nullptr, dest);
}

bool DestOf(const DeviceContext& dc, std::shared_ptr<Bitmap> selected, DrawDest& dest) {
    Target target = DrawTarget(dc, std::move(selected));
    if (!target.surface || !View32(*target.surface, dest.surface)) return false;
    dest.keep = std::move(target.surface);
    dest.bounds = target.bounds;
    return true;
}

bool SourceOf(const DeviceContext& dc, std::shared_ptr<Bitmap>& keep, Surface32& surface) {
    if (dc.type != OBJ_MEMDC) return false;
    return SourceOf(dc, LookupAs<Bitmap>(dc.bitmap, OBJ_BITMAP), keep, surface);
}

bool SourceOf(const DeviceContext& dc, std::shared_ptr<Bitmap> selected, std::shared_ptr<Bitmap>& keep,
              Surface32& surface) {
    if (dc.type != OBJ_MEMDC || !selected || !View32(*selected, surface)) return false;
    keep = std::move(selected);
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
    // Without a branch: the carry is as irregular as the ratio and would be mispredicted.
    void Next() {
        m_r += m_rStep;
        const uint64_t carry = m_r >= m_c ? 1 : 0;
        m_r -= m_c & (0 - carry);
        m_q += m_qStep + carry;
    }

private:
    uint64_t m_c, m_qStep, m_rStep, m_q, m_r;
};

#if defined(__SIZEOF_INT128__)
// The same quotients, each from d alone: one product and the high half of a multiplication by the
// reciprocal m = floor((2^64 - 1) / c) + 1, so no step waits for the one before. Exact while every
// numerator stays below 2^32: the reciprocal's error then adds less than 2^-32 <= 1/c to the quotient.
class Quotients {
public:
    static bool Exact(uint64_t a, uint64_t b, uint64_t c, uint64_t dMax) {
        constexpr uint64_t kLimit = (uint64_t{1} << 32) - 1;
        return c >= 2 && c <= kLimit && b <= kLimit && (a == 0 || dMax <= (kLimit - b) / a);
    }
    Quotients(uint64_t a, uint64_t b, uint64_t c, uint64_t d0) : m_a(a), m_b(b), m_m(UINT64_MAX / c + 1), m_d(d0) {}
    uint64_t Value() const {
        return static_cast<uint64_t>((static_cast<unsigned __int128>(m_a * m_d + m_b) * m_m) >> 64);
    }
    void Next() { ++m_d; }

private:
    uint64_t m_a, m_b, m_m, m_d;
};
#endif

// The per-entry working values of BuildAxis, kept per thread so that their memory is reused by the
// next call.
struct AxisScratch {
    std::vector<int64_t> sample, groupLo, groupHi;
};

AxisScratch& Scratch() {
    thread_local AxisScratch scratch;
    return scratch;
}

}  // namespace

void BuildAxis(int64_t dstOrigin, int64_t dstExtent, int64_t srcOrigin, int64_t srcExtent, int clipLo, int clipHi,
               int srcSize, bool horizontal, bool withGroups, bool clampReductions, AxisMap& map, bool unscaled) {
    map.src.clear();
    map.first = 0;
    map.lo.clear();
    map.hi.clear();
    map.unit = false;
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

    const bool enlarge = D >= S;
    // Entries ascend with the destination coordinate, so a mirrored destination writes its offsets
    // from the last entry down; offsets become source coordinates as they are written.
    const ptrdiff_t step = dstExtent > 0 ? 1 : -1;
    const size_t start = dstExtent > 0 ? 0 : n - 1;
    const int64_t sign = srcExtent > 0 ? 1 : -1;
    const int64_t srcLo = srcExtent > 0 ? srcOrigin : srcOrigin - static_cast<int64_t>(S) + 1;
    const bool single = !enlarge && horizontal && D == 1 && dstExtent > 0 && srcExtent > 0;

    // A source rectangle wholly inside the source feeds every visible destination pixel from inside it
    // (every offset below lies in 0 .. S - 1), so nothing is trimmed or clamped and, without groups,
    // the samples, by the rules below, go straight into the table: the common case of small pieces,
    // whose set-up would otherwise cost as much as their pixels.
    if (!withGroups && !single && srcLo >= 0 && srcLo + static_cast<int64_t>(S) <= srcSize) {
        map.first = static_cast<int>(v0);
        map.src.resize(n);
        int* const out = map.src.data();
        if (D == S) {
            // Unscaled: offset d samples d, so the table runs by one, ascending unless mirrored.
            const bool ascending = (dstExtent > 0) == (srcExtent > 0);
            const int base = static_cast<int>(srcOrigin + sign * (d0 + static_cast<int64_t>(start)));
            if (ascending) {
                for (size_t i = 0; i < n; ++i) out[i] = base + static_cast<int>(i);
            } else {
                for (size_t i = 0; i < n; ++i) out[i] = base - static_cast<int>(i);
            }
            map.unit = ascending;
            return;
        }
        auto direct = [&](auto walk) {
            size_t i = start;
            if (enlarge) {
                auto s = walk(2 * S, S - 1, 2 * D, static_cast<uint64_t>(d0));
                for (size_t k = 0; k < n; ++k, s.Next(), i += step)
                    out[i] = static_cast<int>(srcOrigin + sign * static_cast<int64_t>(s.Value()));
            } else if (horizontal) {
                auto gNext = walk(2 * S, 2 * S + D, 2 * D, static_cast<uint64_t>(d0));  // g(d + 1)
                for (size_t k = 0; k < n; ++k, gNext.Next(), i += step)
                    out[i] = static_cast<int>(srcOrigin + sign * (static_cast<int64_t>(gNext.Value()) - 1));
            } else {
                auto g = walk(2 * S, D, 2 * D, static_cast<uint64_t>(d0));  // g(d)
                for (size_t k = 0; k < n; ++k, g.Next(), i += step)
                    out[i] = static_cast<int>(srcOrigin + sign * static_cast<int64_t>(g.Value()));
            }
        };
#if defined(__SIZEOF_INT128__)
        const uint64_t dMax = static_cast<uint64_t>(d0) + n - 1;
        if (Quotients::Exact(2 * S, enlarge ? S - 1 : horizontal ? 2 * S + D : D, 2 * D, dMax)) {
            direct([](uint64_t a, uint64_t b, uint64_t c, uint64_t first) { return Quotients(a, b, c, first); });
            return;
        }
#endif
        direct([](uint64_t a, uint64_t b, uint64_t c, uint64_t first) { return Stepper(a, b, c, first); });
        return;
    }

    // A clamped reduction decides visibility by the groups, so it needs them even when no kernel does.
    const bool clamp = clampReductions && !enlarge;
    const bool groups = withGroups || clamp;
    AxisScratch& scratch = Scratch();
    scratch.sample.resize(n);
    if (groups) {
        scratch.groupLo.resize(n);
        scratch.groupHi.resize(n);
    }
    int64_t* const sample = scratch.sample.data();
    int64_t* const groupLo = scratch.groupLo.data();
    int64_t* const groupHi = scratch.groupHi.data();
    // Enlarging takes the source pixel under each destination pixel's centre (exact ties go down).
    // Reducing, each destination pixel stands for the group g(d) .. g(d+1) - 1 with
    // g(k) = (2kS + D) / (2D); vertically the first pixel of the group is taken, horizontally the
    // last, and a one-pixel-wide unmirrored destination takes the next to last. A group of offsets
    // [lo, hi) is the source range [origin + lo, origin + hi), or (origin - hi, origin - lo] mirrored.
    auto putGroup = [&](size_t i, int64_t lo, int64_t hi) {
        groupLo[i] = srcExtent > 0 ? srcOrigin + lo : srcOrigin - hi + 1;
        groupHi[i] = srcExtent > 0 ? srcOrigin + hi : srcOrigin - lo + 1;
    };
    // Vertically the first row is taken all the same, but the group a one-pixel-high unmirrored
    // destination combines (BLACKONWHITE, WHITEONBLACK) leaves out the last row too: 2 rows to 1 give
    // the first row alone.
    const bool singleRow = !enlarge && !horizontal && D == 1 && dstExtent > 0 && srcExtent > 0;
    if (single) {
        // The group is 0 .. S - 2 (the last source pixel is ignored); for deciding visibility it is
        // 0 .. max(S - 2, 1).
        sample[0] = srcOrigin + static_cast<int64_t>(S) - 2;
        if (groups) putGroup(0, 0, static_cast<int64_t>(S) - 1);
    } else {
        // Runs the sampling with walkers of the quotients (a * d + b) / c made by walk(a, b, c, d0).
        auto fill = [&](auto walk) {
            size_t i = start;
            if (enlarge) {
                auto s = walk(2 * S, S - 1, 2 * D, static_cast<uint64_t>(d0));
                for (size_t k = 0; k < n; ++k, s.Next(), i += step) {
                    const int64_t offset = static_cast<int64_t>(s.Value());
                    sample[i] = srcOrigin + sign * offset;
                    if (groups) putGroup(i, offset, offset + 1);
                }
            } else {
                auto g = walk(2 * S, D, 2 * D, static_cast<uint64_t>(d0));              // g(d)
                auto gNext = walk(2 * S, 2 * S + D, 2 * D, static_cast<uint64_t>(d0));  // g(d + 1)
                for (size_t k = 0; k < n; ++k, g.Next(), gNext.Next(), i += step) {
                    const int64_t lo = static_cast<int64_t>(g.Value()), hi = static_cast<int64_t>(gNext.Value());
                    sample[i] = srcOrigin + sign * (horizontal ? hi - 1 : lo);
                    if (groups) putGroup(i, lo, hi);
                }
            }
        };
#if defined(__SIZEOF_INT128__)
        const uint64_t dMax = static_cast<uint64_t>(d0) + n - 1;
        if (Quotients::Exact(2 * S, enlarge ? S - 1 : 2 * S + D, 2 * D, dMax)) {
            fill([](uint64_t a, uint64_t b, uint64_t c, uint64_t first) { return Quotients(a, b, c, first); });
        } else
#endif
        {
            fill([](uint64_t a, uint64_t b, uint64_t c, uint64_t first) { return Stepper(a, b, c, first); });
        }
    }

    // A mirrored copy that scales neither axis, whose source rectangle reaches outside the source, is
    // clipped as though it were not mirrored: the destination pixels that the unmirrored copy would fill
    // from inside the source are filled, with the source's visible part in mirrored order. So the
    // visible part lands where the unmirrored copy would put it, not where the unclipped mirrored copy
    // would. (A copy that scales either axis is clipped otherwise: not followed yet.)
    const bool mirrored = (dstExtent > 0) != (srcExtent > 0);
    if (unscaled && mirrored && D == S && (srcLo < 0 || srcLo + static_cast<int64_t>(S) > srcSize)) {
        // The unmirrored copy fills destination v + k from source srcLo + k, for v = coverLo + k.
        const int64_t lo = coverLo + std::max<int64_t>(0, -srcLo);
        const int64_t hi = coverHi - std::max<int64_t>(0, srcLo + static_cast<int64_t>(S) - srcSize);
        for (size_t i = 0; i < n; ++i) {
            const int64_t v = v0 + static_cast<int64_t>(i);
            sample[i] = v >= lo && v < hi ? (lo + hi - 1 - v) - coverLo + srcLo : -1;
            if (groups) {
                groupLo[i] = sample[i];
                groupHi[i] = sample[i] + 1;
            }
        }
    }

    // Keep the entries whose sample lies inside the source, or, for a clamped reduction, whose group
    // reaches into it (the sample then moves to the nearest edge pixel, which is in the group).
    // Samples and groups are monotonic, so those entries are one contiguous run, found from its ends.
    auto inside = [&](size_t i) {
        if (sample[i] >= 0 && sample[i] < srcSize) return true;
        if (!clamp) return false;
        const int64_t reach = single && S == 2 ? groupHi[i] + 1 : groupHi[i];
        return groupLo[i] < srcSize && reach > 0;
    };
    size_t first = 0, last = n;
    while (first < n && !inside(first)) ++first;
    if (first == n) return;
    while (!inside(last - 1)) --last;
    map.first = static_cast<int>(v0 + static_cast<int64_t>(first));
    map.src.resize(last - first);
    int* const out = map.src.data();
    if (clamp) {
        for (size_t i = first; i < last; ++i)
            out[i - first] = static_cast<int>(std::min<int64_t>(std::max<int64_t>(sample[i], 0), srcSize - 1));
    } else {
        for (size_t i = first; i < last; ++i) out[i - first] = static_cast<int>(sample[i]);
    }
    if (withGroups) {
        // A clamped sample may sit just past its group's part inside the source (a 2-to-1 group
        // whose only pixel is outside); the group then holds the sample alone.
        for (size_t i = first; i < last; ++i) {
            const int64_t lo = std::max<int64_t>(groupLo[i], 0);
            const int64_t hi = std::min<int64_t>(singleRow ? groupHi[i] - 1 : groupHi[i], srcSize);
            map.lo.push_back(lo < hi ? static_cast<int>(lo) : out[i - first]);
            map.hi.push_back(lo < hi ? static_cast<int>(hi) : out[i - first] + 1);
        }
    }
}

}  // namespace softgdi
