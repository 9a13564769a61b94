// Where a scaled transfer may draw, worked out before the graphics services see it. The services are
// handed only rectangles inside both surfaces with extents that fit 32 bits; outside the source they
// read what is not there, and wrapped or huge extents scale wrongly. Clipping keeps the caller's
// scale: a destination pixel is drawn exactly when the pixel the services' sampling rule assigns it
// lies inside the source (and the pixel itself inside the destination's limits), with that sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DibNS {

// One axis of a transfer as the services take it: the origin pixel and a signed extent. A negative
// extent covers origin + extent + 1 ... origin and counts its offsets from the origin downwards.
struct AxisSpan {
    int64_t origin;
    int64_t extent;
};

// The pixels one axis may touch: source pixels 0 ... srcSize - 1, destination pixels dstLo ... dstHi - 1.
struct AxisLimits {
    int64_t srcSize;
    int64_t dstLo, dstHi;
};

// A part of one axis to hand to the services: inside the limits, signs as the caller gave them.
struct AxisPiece {
    int dst, dstExtent;
    int src, srcExtent;
};

// The sampling rule (integer arithmetic): the source offset of destination offset d when S source
// pixels are scaled to D destination pixels. Enlarging (and 1:1) takes the pixel under the centre,
// ties going down; reducing takes the first pixel of each group vertically and the last one
// horizontally, except that a single horizontal pixel from two or more, both extents positive,
// takes the last but one. `positive`: both extents of a horizontal axis are positive.
int64_t StretchSample(int64_t S, int64_t D, int64_t d, bool horizontal, bool positive);

// The most parts StretchPieces makes of one axis.
constexpr size_t kMaxAxisPieces = 64;

// Appends to `pieces` the parts of one axis to draw: together they cover exactly the destination
// pixels described above, and each, stretched on its own, samples the same source pixels as the
// whole transfer would (the axis is cut at group boundaries until every part does, into at most
// kMaxAxisPieces parts; past that some samples of the last part may differ from the rule). Nothing is
// appended when nothing is drawn, including for a zero extent. May throw std::bad_alloc, unless
// `pieces` has room for kMaxAxisPieces more.
void StretchPieces(AxisSpan dst, AxisSpan src, const AxisLimits& limits, bool horizontal,
                   std::vector<AxisPiece>& pieces);

}  // namespace DibNS
