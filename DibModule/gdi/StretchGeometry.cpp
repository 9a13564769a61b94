// The clipping of scaled transfers. Extents reach 2^32 and offsets as much, so the sampling rule's
// products need up to 67 bits: they are formed in 128 bits (by hand where the compiler has no such type).
#include "gdi/StretchGeometry.h"

#include "core/Rect64.h"

#include <algorithm>

namespace DibNS {
namespace {

// q, r = divmod(a * b + c, m) for a, b, c < 2^40 and 0 < m < 2^40.
void MulAddDivMod(uint64_t a, uint64_t b, uint64_t c, uint64_t m, uint64_t& q, uint64_t& r) {
#if defined(__SIZEOF_INT128__)
    const unsigned __int128 n = static_cast<unsigned __int128>(a) * b + c;
    q = static_cast<uint64_t>(n / m);
    r = static_cast<uint64_t>(n % m);
#else
    // Schoolbook product in 32-bit halves, then binary long division (the quotient fits 64 bits).
    const uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32, bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
    const uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
    const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    uint64_t lo = (mid << 32) | (ll & 0xFFFFFFFFu);
    uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
    lo += c;
    if (lo < c) ++hi;
    uint64_t rem = 0, quot = 0;
    for (int bit = 127; bit >= 0; --bit) {
        rem = (rem << 1) | ((bit >= 64 ? hi >> (bit - 64) : lo >> bit) & 1u);
        quot <<= 1;
        if (rem >= m) {
            rem -= m;
            quot |= 1u;
        }
    }
    q = quot;
    r = rem;
#endif
}

// The rule as s(d) = (a * d + b) / m + k.
struct Rule {
    uint64_t a, b, m;
    int64_t k;

    static Rule For(int64_t S, int64_t D, bool horizontal, bool positive) {
        const uint64_t s = static_cast<uint64_t>(S), d = static_cast<uint64_t>(D);
        if (D >= S) return Rule{2 * s, s - 1, 2 * d, 0};
        if (!horizontal) return Rule{2 * s, d, 2 * d, 0};
        if (D == 1 && positive) return Rule{0, s - 2, 1, 0};
        return Rule{2 * s, 2 * s + d, 2 * d, -1};
    }
    int64_t At(int64_t d) const {
        uint64_t q, r;
        MulAddDivMod(a, static_cast<uint64_t>(d), b, m, q, r);
        return static_cast<int64_t>(q) + k;
    }
};

// Walks a rule from offset d on, one offset per Next(), without further divisions.
class Walk {
public:
    Walk(const Rule& rule, int64_t d) : m_step(rule.a / rule.m), m_stepRem(rule.a % rule.m), m_m(rule.m), m_k(rule.k) {
        MulAddDivMod(rule.a, static_cast<uint64_t>(d), rule.b, rule.m, m_q, m_r);
    }
    int64_t Value() const { return static_cast<int64_t>(m_q) + m_k; }
    void Next() {
        m_q += m_step;
        m_r += m_stepRem;
        if (m_r >= m_m) {
            m_r -= m_m;
            ++m_q;
        }
    }

private:
    uint64_t m_step, m_stepRem, m_m;
    int64_t m_k;
    uint64_t m_q = 0, m_r = 0;
};

// The first offset in [lo, hi) whose sample is at least value (hi when none): samples never decrease.
int64_t FirstAtLeast(const Rule& rule, int64_t lo, int64_t hi, int64_t value) {
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (rule.At(mid) >= value) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

struct Axis {
    AxisSpan dst, src;
    int64_t dstDir, srcDir;
    Rule rule;
    bool horizontal, positive;
};

// Whether destination offsets [e, f), stretched on their own from the source offsets they sample,
// sample exactly those.
bool PartIsExact(const Axis& axis, int64_t e, int64_t f) {
    const int64_t first = axis.rule.At(e);
    const int64_t S = axis.rule.At(f - 1) - first + 1, D = f - e;
    Walk whole(axis.rule, e), part(Rule::For(S, D, axis.horizontal, axis.positive), 0);
    for (int64_t i = 0; i < D; ++i, whole.Next(), part.Next())
        if (whole.Value() - first != part.Value()) return false;
    return true;
}

// Parts one axis may be cut into. Some ratios need a cut at nearly every group; past this many the
// rest is drawn as one part: the same pixels, though some samples may then differ from the rule's,
// so that a transfer costs at most kMaxParts^2 calls of the services.
constexpr int kMaxParts = static_cast<int>(kMaxAxisPieces);

void Cut(const Axis& axis, int64_t e, int64_t f, int& budget, std::vector<AxisPiece>& pieces) {
    if (budget > 1 && !PartIsExact(axis, e, f)) {
        --budget;
        // A single group (one source pixel) is always exact, so [e, f) holds at least two: cut at the
        // group boundary nearest its middle.
        const int64_t mid = e + (f - e) / 2;
        int64_t cut = FirstAtLeast(axis.rule, e, mid, axis.rule.At(mid));
        if (cut == e) cut = FirstAtLeast(axis.rule, mid, f, axis.rule.At(mid) + 1);
        Cut(axis, e, cut, budget, pieces);
        Cut(axis, cut, f, budget, pieces);
        return;
    }
    const int64_t first = axis.rule.At(e);
    const int64_t S = axis.rule.At(f - 1) - first + 1, D = f - e;
    pieces.push_back(AxisPiece{static_cast<int>(axis.dst.origin + axis.dstDir * e), static_cast<int>(axis.dstDir * D),
                               static_cast<int>(axis.src.origin + axis.srcDir * first),
                               static_cast<int>(axis.srcDir * S)});
}

}  // namespace

int64_t StretchSample(int64_t S, int64_t D, int64_t d, bool horizontal, bool positive) {
    return Rule::For(S, D, horizontal, positive).At(d);
}

void StretchPieces(AxisSpan dst, AxisSpan src, const AxisLimits& limits, bool horizontal,
                   std::vector<AxisPiece>& pieces) {
    if (dst.extent == 0 || src.extent == 0) return;
    const int64_t S = src.extent < 0 ? -src.extent : src.extent;
    const int64_t D = dst.extent < 0 ? -dst.extent : dst.extent;
    const bool positive = dst.extent > 0 && src.extent > 0;
    const Axis axis{
        dst,        src,     dst.extent < 0 ? -1 : 1, src.extent < 0 ? -1 : 1, Rule::For(S, D, horizontal, positive),
        horizontal, positive};

    // Source offsets whose pixel lies inside the source.
    int64_t sLo = axis.srcDir > 0 ? -src.origin : src.origin - (limits.srcSize - 1);
    int64_t sHi = axis.srcDir > 0 ? limits.srcSize - 1 - src.origin : src.origin;
    sLo = std::max<int64_t>(sLo, 0);
    sHi = std::min<int64_t>(sHi, S - 1);
    if (sLo > sHi) return;
    // Destination offsets whose pixel lies inside the destination's limits.
    int64_t dLo = axis.dstDir > 0 ? limits.dstLo - dst.origin : dst.origin - (limits.dstHi - 1);
    int64_t dHi = axis.dstDir > 0 ? limits.dstHi - 1 - dst.origin : dst.origin - limits.dstLo;
    dLo = std::max<int64_t>(dLo, 0);
    dHi = std::min<int64_t>(dHi, D - 1);
    if (dLo > dHi) return;
    // Nothing to clip: the caller's own transfer samples by the rule, so it goes as it is. (Cut would
    // otherwise split a reduction whose last group is not the source's last pixel.)
    if (sLo == 0 && sHi == S - 1 && dLo == 0 && dHi == D - 1 && FitsInt(dst.origin) && FitsInt(dst.extent) &&
        FitsInt(src.origin) && FitsInt(src.extent)) {
        pieces.push_back(AxisPiece{static_cast<int>(dst.origin), static_cast<int>(dst.extent),
                                   static_cast<int>(src.origin), static_cast<int>(src.extent)});
        return;
    }
    // Of those, the ones whose sample lies in sLo ... sHi: a run, as samples never decrease.
    dLo = std::max(dLo, FirstAtLeast(axis.rule, 0, D, sLo));
    dHi = std::min(dHi, FirstAtLeast(axis.rule, 0, D, sHi + 1) - 1);
    if (dLo > dHi) return;
    int budget = kMaxParts;
    Cut(axis, dLo, dHi + 1, budget, pieces);
}

}  // namespace DibNS
