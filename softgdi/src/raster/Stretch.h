// softgdi internals shared by the stretched copies (BitBlt, StretchBlt, TransparentBlt): the set-up of
// a copy from one DC's surface to another's, and the staging of a source that is also the destination.
#pragma once

#include "raster/Raster.h"
#include "raster/StretchRows.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace softgdi {

// What the horizontal table was built from: BuildAxis's arguments.
struct AxisKey {
    int64_t dstOrigin = 0, dstExtent = 0, srcOrigin = 0, srcExtent = 0;
    int clipLo = 0, clipHi = 0, srcSize = 0;
    bool withGroups = false, clampReductions = false, unscaled = false;

    bool operator==(const AxisKey& o) const {
        return dstOrigin == o.dstOrigin && dstExtent == o.dstExtent && srcOrigin == o.srcOrigin &&
               srcExtent == o.srcExtent && clipLo == o.clipLo && clipHi == o.clipHi && srcSize == o.srcSize &&
               withGroups == o.withGroups && clampReductions == o.clampReductions && unscaled == o.unscaled;
    }
};

// A horizontal table as BuildAxis made it for key, and the row plan made from it.
struct KeptAxis {
    AxisMap map;
    AxisKey key;
    bool kept = false;  // map is BuildAxis's table for key, unshifted
    RowPlan plan;       // PlanRow of map, when planned; a Gather plan's blocks are those below
    bool planned = false;
    std::vector<GatherBlock> blocks;
};

// The axis tables of the calling thread's stretched copy. A call's tables live only as long as the
// call and calls never nest, so each thread reuses one pair and its memory. The horizontal table of
// the last two calls, and the row plans made from them, are kept for the next calls: pieces drawn one
// after another often share their columns (the top edge, centre and bottom edge of a nine-grid, with a
// side edge drawn between them), and then neither is made again.
struct StretchTables {
    KeptAxis x;      // the call's horizontal table
    KeptAxis spare;  // the one before
    AxisMap ym;
};
StretchTables& ThreadStretchTables();

// A stretched copy being set up: both DCs' surfaces and the sampling of both axes.
struct StretchCopy {
    std::shared_ptr<DeviceContext> dc;  // the destination DC
    DrawDest dest;
    std::shared_ptr<Bitmap> keepSource;  // holds the source surface alive for the call
    Surface32 src;
    StretchTables& tables = ThreadStretchTables();
    AxisMap& xm = tables.x.map;
    AxisMap& ym = tables.ym;
    std::vector<uint32_t> staged;  // the private copy src reads once StageSource has taken one
};

enum class StretchStart {
    Fail,     // an invalid DC, or a DC with no 32-bit surface: the call fails
    Nothing,  // a zero extent: the call succeeds and draws nothing
    Ready,
};

// The row plan of the copy's horizontal table, made once for as long as the table is kept.
const RowPlan& PlanColumns(StretchCopy& copy);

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
