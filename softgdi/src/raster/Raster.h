// softgdi internals shared by the drawing calls: 32-bit surface access, raster operations,
// clipped fills and the sampling tables of stretched copies.
#pragma once

#include "objects/Objects.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace softgdi {

// A 32-bit surface addressed top-down, whatever its storage order.
struct Surface32 {
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool topDown = false;

    uint32_t* Row(int y) const {
        return reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(topDown ? y : height - 1 - y) * stride);
    }
};

// False unless the bitmap is a 32-bit surface with storage; the drawing calls draw on no other.
bool View32(const Bitmap& bitmap, Surface32& view);

// The destination of a drawing call: a 32-bit surface and the rectangle drawing is limited to.
struct DrawDest {
    std::shared_ptr<Bitmap> keep;  // holds the surface alive for the call
    Surface32 surface;
    RECT bounds{};
};
// False when the DC is invalid or draws on no 32-bit surface.
bool DestOf(HDC hdc, DrawDest& dest);
bool DestOf(const DeviceContext& dc, DrawDest& dest);
// The same for the bitmap already found for the DC (null when it is gone).
bool DestOf(const DeviceContext& dc, std::shared_ptr<Bitmap> selected, DrawDest& dest);
// The 32-bit surface of a source DC (its whole bitmap; a source's clip region does not limit reading);
// false unless it is a memory DC holding a 32-bit section.
bool SourceOf(const DeviceContext& dc, std::shared_ptr<Bitmap>& keep, Surface32& surface);
// The same for the bitmap already found for the DC (null when it is gone).
bool SourceOf(const DeviceContext& dc, std::shared_ptr<Bitmap> selected, std::shared_ptr<Bitmap>& keep,
              Surface32& surface);

// Ternary raster operations. The truth table is indexed by (pattern << 2) | (source << 1) | dest.
inline uint8_t RopTable(DWORD rop) { return static_cast<uint8_t>(rop >> 16); }
inline bool RopUsesSource(uint8_t t) { return ((t >> 2) & 0x33) != (t & 0x33); }
inline bool RopUsesPattern(uint8_t t) { return ((t >> 4) & 0x0F) != (t & 0x0F); }
// All 32 bits are combined, the alpha byte included.
inline uint32_t ApplyRop(uint8_t t, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i) {
        if ((t >> i) & 1) result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return result;
}

// The pattern pixel of a DC's brush; false for a hollow or invalid brush.
bool PatternOf(const DeviceContext& dc, uint32_t& pixel);

// Writes pixel over (left, top)-(right, bottom) intersected with the destination bounds. 64-bit
// coordinates, so callers can pass sums and differences of any two ints.
void FillClipped(const DrawDest& dest, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t pixel);

// The sampling of one axis of a stretched copy, for the destination pixels that are both visible and
// fed from inside the source. Entry i describes destination coordinate first + i (ascending):
// src[i] is the source coordinate it copies; when groups were asked for, [lo[i], hi[i]) are the
// source coordinates (ascending, inside the source) that it stands for.
struct AxisMap {
    int first = 0;
    std::vector<int> src;
    std::vector<int> lo;
    std::vector<int> hi;
    bool reduces = false;  // fewer destination than source pixels along this axis
    bool unit = false;     // src[i] = src[0] + i is known without looking (false says nothing)

    int Count() const { return static_cast<int>(src.size()); }
};

// One axis of StretchBlt's COLORONCOLOR sampling. The destination rectangle is (dstOrigin, dstExtent),
// clipped to [clipLo, clipHi); the source rectangle is (srcOrigin, srcExtent) inside [0, srcSize).
// A negative extent e at origin o covers o + e + 1 .. o and counts its offsets from o downwards.
// horizontal selects the rule of that axis for reductions; withGroups fills lo and hi. With
// clampReductions, a reducing axis draws every destination pixel whose group has a pixel inside the
// source and clamps its sample to the source's edge (StretchBlt); otherwise a pixel whose sample lies
// outside is left alone. With unscaled (neither axis of the copy is scaled), a mirrored axis whose
// source rectangle reaches outside the source is clipped as though unmirrored (see BuildAxis). Extents
// must not be zero.
void BuildAxis(int64_t dstOrigin, int64_t dstExtent, int64_t srcOrigin, int64_t srcExtent, int clipLo, int clipHi,
               int srcSize, bool horizontal, bool withGroups, bool clampReductions, AxisMap& map,
               bool unscaled = false);

}  // namespace softgdi
