// Rectangle arithmetic in 64 bits, for the operations that build coordinates from caller rectangles:
// sums and differences of int coordinates cannot overflow here, and a result reaches a graphics call
// only once it is known to fit the int range again.
#pragma once

#include "DibPlatform.h"

#include <climits>
#include <cstdint>

namespace DibNS {

inline bool FitsInt(int64_t v) { return v >= INT_MIN && v <= INT_MAX; }

struct Rect64 {
    int64_t left, top, right, bottom;

    static Rect64 Of(const RECT& r) { return Rect64{r.left, r.top, r.right, r.bottom}; }

    int64_t Width() const { return right - left; }
    int64_t Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool Fits() const { return FitsInt(left) && FitsInt(top) && FitsInt(right) && FitsInt(bottom); }
    // Only for a rectangle that Fits().
    RECT ToRect() const {
        return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                    static_cast<LONG>(bottom)};
    }
};

}  // namespace DibNS
