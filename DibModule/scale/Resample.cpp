// Smooth and nearest resampling. Each axis is mapped on its own: pixel centres of the destination
// (i + 1/2) land at u = (i + 1/2) * Sn / Dn - 1/2 in the source region. Enlarging (Dn >= Sn) takes the
// two source pixels around u (bilinear, clamped at the region's edges); shrinking takes every source
// pixel the destination pixel covers, weighted by the exact part of it covered (box). The weights are
// quantised to 1/16384 so that each pixel's weights sum to exactly 16384, then the rows are filtered
// horizontally and the results vertically with the kernels (ScaleKernels.h).
#include "scale/Resample.h"

#include "core/DibBitmapData.h"
#include "errors/LastError.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#if defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
#include <xmmintrin.h>
#endif

namespace DibNS {
namespace scale {
namespace {

// The taps of every destination position of one axis, relative to the source region's start.
struct AxisTaps {
    std::vector<ScaleTaps> taps;
    std::vector<int16_t> weights;
    uint32_t maxCount = 0;
};

// floor((2 * t * kScaleOne + d) / (2 * d)): t / d in 1/16384, rounded half up (0 <= t <= d).
inline int64_t Quantise(int64_t t, int64_t d) { return (2 * t * kScaleOne + d) / (2 * d); }

// Taps of destination positions rel = begin ... end - 1 of an axis of Dn destination pixels drawn from
// Sn source pixels. Counts are padded to even with a zero weight on the next index (index Sn at most).
//  - Dn >= Sn (bilinear): u = ((2 rel + 1) Sn - Dn) / (2 Dn); j = floor(u) and f = the fraction of u in
//    1/16384, rounded half up (f = 16384 moves to j + 1, f = 0); u < 0 gives j = 0, f = 0, and j >= Sn - 1
//    gives j = Sn - 1, f = 0. Weights 16384 - f on j and f on j + 1.
//  - Dn < Sn (box): the destination pixel covers [rel Sn, (rel + 1) Sn) and source pixel j covers
//    [j Dn, (j + 1) Dn), both in 1/Dn of a source pixel. With Q(t) = Quantise(t - rel Sn, Sn), the
//    weight of j is Q(min((j + 1) Dn, (rel + 1) Sn)) - Q(max(j Dn, rel Sn)): differences of the quantised
//    running coverage, so the weights sum to 16384 exactly.
void BuildAxis(int64_t Dn, int64_t Sn, int64_t begin, int64_t end, AxisTaps& axis) {
    axis.taps.clear();
    axis.weights.clear();
    axis.maxCount = 0;
    axis.taps.reserve(static_cast<size_t>(end - begin));
    for (int64_t rel = begin; rel < end; ++rel) {
        ScaleTaps t;
        t.offset = static_cast<uint32_t>(axis.weights.size());
        if (Dn >= Sn) {
            const int64_t num = (2 * rel + 1) * Sn - Dn, den = 2 * Dn;
            int64_t j = 0, f = 0;
            if (num > 0) {
                j = num / den;
                f = ((num % den) * kScaleOne + Dn) / den;
                if (f == kScaleOne) ++j, f = 0;
            }
            if (j >= Sn - 1) j = Sn - 1, f = 0;
            t.first = static_cast<uint32_t>(j);
            axis.weights.push_back(static_cast<int16_t>(kScaleOne - f));
            axis.weights.push_back(static_cast<int16_t>(f));
            t.count = 2;
        } else {
            const int64_t lo = rel * Sn, hi = lo + Sn;
            const int64_t j0 = lo / Dn, j1 = (hi + Dn - 1) / Dn;  // source pixels j0 ... j1 - 1
            t.first = static_cast<uint32_t>(j0);
            for (int64_t j = j0; j < j1; ++j) {
                const int64_t a = std::max(j * Dn, lo) - lo, b = std::min((j + 1) * Dn, hi) - lo;
                axis.weights.push_back(static_cast<int16_t>(Quantise(b, Sn) - Quantise(a, Sn)));
            }
            t.count = static_cast<uint32_t>(j1 - j0);
            if (t.count & 1) {
                axis.weights.push_back(0);
                ++t.count;
            }
        }
        axis.maxCount = std::max(axis.maxCount, t.count);
        axis.taps.push_back(t);
    }
}

// The source index (from the region's start) that nearest sampling takes for destination position rel:
// floor((2 rel + 1) Sn / (2 Dn)), the source pixel under the destination pixel's centre.
inline int64_t NearestIndex(int64_t rel, int64_t Dn, int64_t Sn) { return (2 * rel + 1) * Sn / (2 * Dn); }

inline uint8_t* TargetRow(const compose::PixelBuffer& t, int64_t y) {
    return t.bits + static_cast<size_t>(t.height - 1 - y) * static_cast<size_t>(t.width) * 4;
}
inline const uint8_t* SourceRow(const compose::ConstPixelBuffer& s, int64_t y) {
    return s.bits + static_cast<size_t>(s.height - 1 - y) * static_cast<size_t>(s.width) * 4;
}

void DrawNearest(const compose::PixelBuffer& target, const compose::ConstPixelBuffer& source, const Rect64& dest,
                 const RECT& srcRect, const Rect64& v) {
    const int64_t Dw = dest.Width(), Dh = dest.Height();
    const int64_t Sw = static_cast<int64_t>(srcRect.right) - srcRect.left,
                  Sh = static_cast<int64_t>(srcRect.bottom) - srcRect.top;
    std::vector<uint32_t> cols(static_cast<size_t>(v.Width()));
    for (int64_t x = v.left; x < v.right; ++x)
        cols[static_cast<size_t>(x - v.left)] =
            static_cast<uint32_t>(srcRect.left + NearestIndex(x - dest.left, Dw, Sw));
    for (int64_t y = v.top; y < v.bottom; ++y) {
        const uint8_t* from = SourceRow(source, srcRect.top + NearestIndex(y - dest.top, Dh, Sh));
        uint8_t* to = TargetRow(target, y) + static_cast<size_t>(v.left) * 4;
        for (size_t i = 0; i < cols.size(); ++i) memcpy(to + 4 * i, from + static_cast<size_t>(cols[i]) * 4, 4);
    }
}

// Asks for the cache lines of bytes [p, p + size) to be read ahead; nothing where the compiler has no way.
inline void PrefetchBytes(const uint8_t* p, size_t size) {
    for (size_t at = 0; at < size; at += 64) {
#if defined(__GNUC__) || defined(__clang__)
        __builtin_prefetch(p + at);
#elif defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
        _mm_prefetch(reinterpret_cast<const char*>(p + at), _MM_HINT_T0);
#endif
    }
}

// How many output rows ahead the source rows are prefetched.
constexpr int64_t kFetchAhead = 4;

// Working memory of a strip of columns at most this many bytes of filtered rows.
constexpr size_t kRingBytes = size_t(8) << 20;
// Results of at least this many bytes are written with the streaming vertical kernel where there is one.
constexpr size_t kStreamBytes = size_t(8) << 20;

void DrawSmooth(const ScaleKernels& k, const compose::PixelBuffer& target, const compose::ConstPixelBuffer& source,
                const Rect64& dest, const RECT& srcRect, const Rect64& v) {
    const int64_t Dw = dest.Width(), Dh = dest.Height();
    const int64_t Sw = static_cast<int64_t>(srcRect.right) - srcRect.left,
                  Sh = static_cast<int64_t>(srcRect.bottom) - srcRect.top;
    if (Dw == Sw && Dh == Sh) {
        // One to one: every weight would be 16384 on one pixel, and the bytes are copied exactly.
        for (int64_t y = v.top; y < v.bottom; ++y)
            memcpy(TargetRow(target, y) + static_cast<size_t>(v.left) * 4,
                   SourceRow(source, srcRect.top + (y - dest.top)) +
                       static_cast<size_t>(srcRect.left + (v.left - dest.left)) * 4,
                   static_cast<size_t>(v.Width()) * 4);
        return;
    }
    AxisTaps xs, ys;
    BuildAxis(Dw, Sw, v.left - dest.left, v.right - dest.left, xs);
    BuildAxis(Dh, Sh, v.top - dest.top, v.bottom - dest.top, ys);
    const size_t visW = static_cast<size_t>(v.Width());
    const size_t ringRows = ys.maxCount;
    const size_t stripW = std::max<size_t>(64, std::min(visW, kRingBytes / (ringRows * 8)));
    // Rows filtered by two taps go to the set's blocked layout where it has one (its vertical pass then
    // handles whole channels of 16 pixels).
    bool twoTaps = true;
    for (const ScaleTaps& t : xs.taps) twoTaps = twoTaps && t.count == 2;
    bool lerpPairs = twoTaps;  // and every pair w0 + w1 = 16384 with w1 < 16384, as the blocked pass needs
    for (size_t i = 0; lerpPairs && i < xs.taps.size(); ++i) {
        const int16_t* w = xs.weights.data() + xs.taps[i].offset;
        lerpPairs = w[0] + w[1] == kScaleOne && w[1] < kScaleOne;
    }
    const bool blocked = lerpPairs && k.horizontal2RowBlocked && k.verticalRowBlocked;
    // The premultiply and the blocked horizontal pass in one where the set has it.
    const bool fused = blocked && k.premultiplyHorizontal2RowBlocked;
    const size_t ringStride = blocked ? ScaleBlockedValues(std::min(stripW, visW)) : std::min(stripW, visW) * 4;
    std::vector<uint16_t> ring(ringRows * ringStride);
    std::vector<int64_t> tags(ringRows);
    std::vector<uint16_t> wide;
    std::vector<ScaleTaps> stripTaps;
    std::vector<const uint16_t*> rows(ringRows);
    // Two taps for every column (enlarging, and shrinking by less than half in places): the two-tap kernel.
    std::vector<uint32_t> firsts, pairs;
    std::vector<int16_t> steps;  // the blocked pass's weights: 2 w1 four times a pixel
    // A result larger than the caches goes past them: it would not stay there anyway, and ordinary stores
    // would first read every target line they overwrite.
    const bool stream = uint64_t(visW) * uint64_t(v.Height()) * 4 >= kStreamBytes;
    const VerticalRowFn plainVertical = blocked ? k.verticalRowBlocked : k.verticalRow;
    const VerticalRowFn streamVertical = blocked ? k.verticalRowBlockedStreaming : k.verticalRowStreaming;
    const VerticalRowFn vertical = stream && streamVertical ? streamVertical : plainVertical;

    for (size_t sx0 = 0; sx0 < visW; sx0 += stripW) {
        const size_t sx1 = std::min(visW, sx0 + stripW), n = sx1 - sx0;
        const uint32_t colLo = xs.taps[sx0].first;
        const uint32_t colHi = xs.taps[sx1 - 1].first + xs.taps[sx1 - 1].count;  // may be Sw + 1 (a padded tap)
        const size_t cols = colHi - colLo;
        const size_t real = std::min<size_t>(cols, static_cast<size_t>(Sw - colLo));
        wide.assign(cols * 4, 0);
        stripTaps.assign(xs.taps.begin() + static_cast<ptrdiff_t>(sx0), xs.taps.begin() + static_cast<ptrdiff_t>(sx1));
        for (ScaleTaps& t : stripTaps) t.first -= colLo;
        if (twoTaps) {
            firsts.resize(n);
            pairs.resize(n);
            for (size_t i = 0; i < n; ++i) {
                const int16_t* w = xs.weights.data() + stripTaps[i].offset;
                firsts[i] = stripTaps[i].first;
                pairs[i] = static_cast<uint16_t>(w[0]) | static_cast<uint32_t>(static_cast<uint16_t>(w[1])) << 16;
            }
            if (blocked) {
                steps.resize(n * 4);
                for (size_t i = 0; i < n; ++i)
                    std::fill_n(steps.begin() + static_cast<ptrdiff_t>(4 * i), 4,
                                static_cast<int16_t>(2 * (pairs[i] >> 16)));
            }
        }
        std::fill(tags.begin(), tags.end(), -1);
        int64_t fetched = -1;  // source rows up to this one were prefetched
        for (int64_t y = v.top; y < v.bottom; ++y) {
            const ScaleTaps& t = ys.taps[static_cast<size_t>(y - v.top)];
            if (y + kFetchAhead < v.bottom) {
                // The source rows that an output row a few rows on adds are fetched while this one is worked out.
                const ScaleTaps& next = ys.taps[static_cast<size_t>(y + kFetchAhead - v.top)];
                const int64_t last = std::min<int64_t>(next.first + next.count - 1, Sh - 1);
                for (int64_t r = std::max<int64_t>(fetched + 1, next.first); r <= last; ++r)
                    PrefetchBytes(SourceRow(source, srcRect.top + r) + (static_cast<size_t>(srcRect.left) + colLo) * 4,
                                  real * 4);
                fetched = std::max(fetched, last);
            }
            for (uint32_t i = 0; i < t.count; ++i) {
                const int64_t r = std::min<int64_t>(t.first + i, Sh - 1);  // a padded tap (weight 0) may point past
                const size_t slot = static_cast<size_t>(r) % ringRows;
                uint16_t* filtered = ring.data() + slot * ringStride;
                if (tags[slot] != r) {
                    const uint8_t* from =
                        SourceRow(source, srcRect.top + r) + (static_cast<size_t>(srcRect.left) + colLo) * 4;
                    if (fused) {
                        k.premultiplyHorizontal2RowBlocked(filtered, wide.data(), from, real, firsts.data(),
                                                           steps.data(), n);
                    } else {
                        k.premultiplyRow(wide.data(), from, real);
                        if (blocked) k.horizontal2RowBlocked(filtered, wide.data(), firsts.data(), steps.data(), n);
                        else if (twoTaps) k.horizontal2Row(filtered, wide.data(), firsts.data(), pairs.data(), n);
                        else k.horizontalRow(filtered, wide.data(), stripTaps.data(), xs.weights.data(), n);
                    }
                    tags[slot] = r;
                }
                rows[i] = filtered;
            }
            vertical(TargetRow(target, y) + (static_cast<size_t>(v.left) + sx0) * 4, rows.data(),
                     ys.weights.data() + t.offset, t.count, n);
        }
    }
}

}  // namespace

bool ResampleBuffers(const ScaleKernels& kernels, const compose::PixelBuffer& target,
                     const compose::ConstPixelBuffer& source, const Rect64& dest, const RECT& srcRect,
                     const Rect64& clip, Sampling sampling) {
    const Rect64 v{std::max({dest.left, clip.left, int64_t(0)}), std::max({dest.top, clip.top, int64_t(0)}),
                   std::min({dest.right, clip.right, int64_t(target.width)}),
                   std::min({dest.bottom, clip.bottom, int64_t(target.height)})};
    if (v.Empty()) return true;
    try {
        if (sampling == Sampling::Nearest) DrawNearest(target, source, dest, srcRect, v);
        else DrawSmooth(kernels, target, source, dest, srcRect, v);
    } catch (const std::exception&) {
        // bad_alloc, or length_error for a row longer than a vector may be on a 32-bit build.
        SetLastDibError(DibError::OutOfMemory, "no memory for the resampling rows");
        return false;
    }
    return true;
}

// Checks shared by the scaling operations; records the reason and returns false for a refusal.
bool CheckScalePair(const CDibBitmap* target, const CDibBitmap* source, const char* op) {
    if (!target || !source) {
        SetLastDibError(DibError::InvalidArgument, "%s: null bitmap", op);
        return false;
    }
    if (target == source) {
        SetLastDibError(DibError::InvalidArgument, "%s: the target cannot be its own source", op);
        return false;
    }
    if (DibBitmapAccess::Of(*target).Empty() || DibBitmapAccess::Of(*source).Empty()) {
        SetLastDibError(DibError::InvalidArgument, "%s: empty bitmap", op);
        return false;
    }
    return true;
}

bool CheckSourceRect(const CDibBitmap* source, const RECT& r, const char* op) {
    const DibBitmapData& s = DibBitmapAccess::Of(*source);
    if (r.left >= r.right || r.top >= r.bottom || r.left < 0 || r.top < 0 || r.right > s.Width() ||
        r.bottom > s.Height()) {
        SetLastDibError(DibError::InvalidArgument,
                        "%s: source rectangle (%ld, %ld, %ld, %ld) is empty or not inside the %d x %d source", op,
                        static_cast<long>(r.left), static_cast<long>(r.top), static_cast<long>(r.right),
                        static_cast<long>(r.bottom), s.Width(), s.Height());
        return false;
    }
    return true;
}

compose::PixelBuffer BufferOf(CDibBitmap* bitmap) {
    DibBitmapData& d = DibBitmapAccess::Of(*bitmap);
    return compose::PixelBuffer{static_cast<uint8_t*>(d.pBits), d.Width(), d.Height()};
}
compose::ConstPixelBuffer BufferOf(const CDibBitmap* bitmap) {
    const DibBitmapData& d = DibBitmapAccess::Of(*bitmap);
    return compose::ConstPixelBuffer{static_cast<const uint8_t*>(d.pBits), d.Width(), d.Height()};
}

}  // namespace scale

bool CDibDrawAction::ScaleDrawTo(CDibBitmap* target, const CDibBitmap* source, const RECT& destRect,
                                 const RECT& srcRect, Sampling sampling) {
    if (!scale::CheckScalePair(target, source, "ScaleDrawTo") ||
        !scale::CheckSourceRect(source, srcRect, "ScaleDrawTo"))
        return false;
    const Rect64 dest = Rect64::Of(destRect);
    if (dest.Empty()) {
        SetLastDibError(DibError::InvalidArgument, "ScaleDrawTo: empty or inverted destination rectangle");
        return false;
    }
    const Rect64 all{INT64_MIN / 4, INT64_MIN / 4, INT64_MAX / 4, INT64_MAX / 4};
    return scale::ResampleBuffers(scale::ActiveScaleKernels(), scale::BufferOf(target), scale::BufferOf(source), dest,
                                  srcRect, all, sampling);
}

}  // namespace DibNS
