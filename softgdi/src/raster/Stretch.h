// softgdi internals shared by the stretched copies (BitBlt, StretchBlt, TransparentBlt): the set-up of
// a copy from one DC's surface to another's, and the staging of a source that is also the destination.
#pragma once

#include "raster/Raster.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace softgdi {

// The axis tables of the calling thread's stretched copy. A call's tables live only as long as the
// call and calls never nest, so each thread reuses one pair and its memory.
struct StretchTables {
    AxisMap xm, ym;
};
StretchTables& ThreadStretchTables();

// A stretched copy being set up: both DCs' surfaces and the sampling of both axes.
struct StretchCopy {
    std::shared_ptr<DeviceContext> dc;  // the destination DC
    DrawDest dest;
    std::shared_ptr<Bitmap> keepSource;  // holds the source surface alive for the call
    Surface32 src;
    StretchTables& tables = ThreadStretchTables();
    AxisMap& xm = tables.xm;
    AxisMap& ym = tables.ym;
    std::vector<uint32_t> staged;  // the private copy src reads once StageSource has taken one
};

enum class StretchStart {
    Fail,     // an invalid DC, or a DC with no 32-bit surface: the call fails
    Nothing,  // a zero extent: the call succeeds and draws nothing
    Ready,
};

// Looks up both DCs and the surfaces they draw on and read from.
StretchStart OpenStretch(HDC hdcDest, HDC hdcSrc, int wDest, int hDest, int wSrc, int hSrc, StretchCopy& copy);

// Samples both axes (BuildAxis, with the source groups when withGroups) for the destination rectangle
// (xDest, yDest, wDest, hDest) fed from the source rectangle (xSrc, ySrc, wSrc, hSrc), reductions
// clamped to the source's edge when clampReductions (see BuildAxis). False when no destination pixel is
// both visible and fed from inside the source.
bool SampleAxes(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc, bool withGroups,
                bool clampReductions, StretchCopy& copy);

// When source and destination are one surface, points src at a private copy of the part that the
// sampling reads and re-bases the axis tables on it, so no pixel is read after it has been written.
void StageSource(StretchCopy& copy, bool withGroups);

}  // namespace softgdi
