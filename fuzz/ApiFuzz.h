// The public interface's fuzz check and seeds, shared by the libFuzzer target (ApiFuzzer.cpp), the seed
// writer (ApiSeeds.cpp) and the test suite, which replays the seeds and every kept find on each run.
//
// An input is a small set of bitmaps and a sequence of public calls on them: every drawing operation,
// with ints that favour the extremes, inverted and huge rectangles, one bitmap as target and source,
// arbitrary text. After each call: no bitmap but the call's target changed, no pixel of the target
// outside the rectangle the call may draw changed, a refused call changed nothing, and the copies give
// what they promise. After each input the live graphics objects are back to their count before it
// (natively, where softgdi counts them). Bitmaps the input makes are at most 64 x 64, and fonts at most
// 256 pixels high, so a size the library mishandles shows as a finding, not as the harness running out of
// memory; the rectangles are arbitrary.
#pragma once

#include "FuzzSupport.h"

#include <DibModule.h>

#if !defined(_WIN32)
#include <softgdi/diagnostics.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace dibfuzz {

using DibNS::CDibBitmap;
using DibNS::CDibDrawAction;

// The input, read front to back; past its end every read gives zero.
class ApiReader : public ByteReader {
public:
    using ByteReader::ByteReader;
    // An int: mostly small (about a 64-pixel bitmap), often an extreme, sometimes any 32-bit value.
    int Int() {
        static const int kExtremes[] = {INT_MIN, INT_MIN + 1, INT_MAX,     INT_MAX - 1, 0,        -1,
                                        1,       0x40000000,  -0x40000000, 1000000,     -1000000, 65536,
                                        32767,   -32768,      22000,       24000};
        const uint8_t kind = Byte();
        if (kind < 0x40) return kExtremes[kind % (sizeof kExtremes / sizeof kExtremes[0])];
        if (kind < 0x50) return static_cast<int32_t>(U32());
        return static_cast<int>(Byte()) - 96;
    }
    RECT Rect() {
        RECT r;
        r.left = Int();
        r.top = Int();
        r.right = Int();
        r.bottom = Int();
        return r;
    }
};

// A rectangle in 64 bits, edges left <= x < right; empty when right <= left or bottom <= top.
struct Area {
    int64_t left, top, right, bottom;
    bool Contains(int64_t x, int64_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

constexpr Area kNothing{0, 0, 0, 0};
constexpr Area kAnywhere{INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX};

// The rectangle as given (nothing when inverted or empty).
inline Area AsGiven(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
// The rectangle between its edges, in whichever order they come.
inline Area EdgesInOrder(const RECT& r) {
    return {std::min<int64_t>(r.left, r.right), std::min<int64_t>(r.top, r.bottom), std::max<int64_t>(r.left, r.right),
            std::max<int64_t>(r.top, r.bottom)};
}
// The rectangle between its edges, in whichever order they come, a pixel wider on every side: the
// graphics services take a negative extent as reaching back from its origin.
inline Area Between(const RECT& r) {
    const Area e = EdgesInOrder(r);
    return {e.left - 1, e.top - 1, e.right + 1, e.bottom + 1};
}
inline Area At(int64_t x, int64_t y, int64_t w, int64_t h) { return {x, y, x + w, y + h}; }
// The rectangle of r's width and height placed at (x, y), as the copies that take a source rectangle draw.
inline Area AtSizeOf(int64_t x, int64_t y, const RECT& r) {
    return At(x, y, static_cast<int64_t>(r.right) - r.left, static_cast<int64_t>(r.bottom) - r.top);
}
inline Area Intersect(const Area& a, const Area& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// What a bitmap held before a call.
struct Snapshot {
    bool failed = true;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // bottom row first, as stored
};

inline Snapshot Take(const CDibBitmap& b) {
    Snapshot s;
    s.failed = b.IsFailed();
    SIZE size{0, 0};
    if (b.GetBitmapSize(size)) s.width = static_cast<int>(size.cx), s.height = static_cast<int>(size.cy);
    if (!s.failed) {
        GdiFlush();
        const uint32_t* p = static_cast<const uint32_t*>(b.GetDibData());
        s.pixels.assign(p, p + static_cast<size_t>(b.GetDibByteSize()) / 4);
    }
    return s;
}

inline bool Same(const Snapshot& a, const Snapshot& b) {
    return a.failed == b.failed && a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// The failure text of the last check, kept until the next input.
inline char* FailureBuffer() {
    static char text[512];
    return text;
}

#if defined(__GNUC__)
inline const char* Failure(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif
// The arguments of the call being checked, for the failure text.
inline char* CallBuffer() {
    static char text[256];
    return text;
}

inline const char* Failure(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(FailureBuffer(), 512, format, args);
    va_end(args);
    if (n >= 0 && n < 500) snprintf(FailureBuffer() + n, static_cast<size_t>(512 - n), " [%s]", CallBuffer());
    return FailureBuffer();
}

// Pixels of `after` that differ from `before` outside `allowed` (caller coordinates, top row 0), or a size
// change: null when there are none.
inline const char* OutsideChanges(const char* op, const Snapshot& before, const Snapshot& after, const Area& allowed) {
    if (before.failed != after.failed || before.width != after.width || before.height != after.height)
        return Failure("%s: the target's section or size changed", op);
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x) {
            const size_t i = static_cast<size_t>(before.height - 1 - y) * before.width + x;
            if (before.pixels[i] != after.pixels[i] && !allowed.Contains(x, y))
                return Failure("%s: pixel (%d, %d) outside the rectangle it may draw changed", op, x, y);
        }
    return nullptr;
}

inline uint32_t Gray(uint32_t p) {
    const uint32_t g = ((p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF)) / 3;
    return (p & 0xFF000000u) | g << 16 | g << 8 | g;
}

constexpr int kSlots = 3;
constexpr int kMaxSide = 64;
constexpr int kMaxCalls = 48;

inline void Paint(CDibBitmap& b, uint32_t seed) {
    uint32_t* p = static_cast<uint32_t*>(b.GetWriteDibData());
    uint32_t state = seed | 1;
    for (int i = 0; i < b.GetDibByteSize() / 4; ++i) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        p[i] = state;
    }
}

// Live graphics objects of the process, -1 where the platform does not count them. Sections kept for reuse are
// given back first: they are not left behind.
inline int LiveObjects() {
#if defined(_WIN32)
    return -1;
#else
    DibNS::CDibBitmap::ReleaseCachedSections();
    return softgdi_live_objects_total();
#endif
}

// The first input warms the library up: the pool's DCs and the cached screen DCs are made once and
// kept, so they are not counted as left behind.
inline void WarmUp() {
    static bool done = false;
    if (done) return;
    done = true;
    CDibBitmap a, b;
    a.Create(4, 4);
    b.Create(4, 4);
    const RECT r{0, 0, 4, 4};
    CDibDrawAction::StretchDrawTo(&a, &b, r, r);
    CDibDrawAction::DrawInvert(&a, &r, 0xFFFFFF);
    CDibDrawAction::DrawTextW(&a, L"x", &r, 0);
}

// One call decoded from the input, run and checked. Null when all is well.
inline const char* OneCall(ApiReader& in, CDibBitmap (&slot)[kSlots], HFONT font) {
    const uint8_t op = in.Byte() % 22;
    const int t = in.Byte() % kSlots;
    const int s = in.Byte() % kSlots;  // may be t: one bitmap as both
    CDibBitmap& target = slot[t];
    CDibBitmap& source = slot[s];
    Snapshot before[kSlots];
    for (int i = 0; i < kSlots; ++i) before[i] = Take(slot[i]);
    const Snapshot& tb = before[t];
    const Snapshot& sb = before[s];
    const bool same = s == t;

    // What the call may draw in the target; `untouched` when its result says it drew nothing.
    Area allowed = kNothing;
    bool result = true, untouched = false;
    const char* name = "";
    bool targetReplaced = false;  // copies that give the target a new section are checked apart
    const int x = in.Int(), y = in.Int();
    const RECT a = in.Rect(), b = in.Rect();
    const COLORREF colour = in.U32();
    snprintf(CallBuffer(), 256,
             "op %u target %d (%dx%d) source %d (%dx%d) x %d y %d a {%ld,%ld,%ld,%ld} "
             "b {%ld,%ld,%ld,%ld} colour %08lx",
             op, t, tb.width, tb.height, s, sb.width, sb.height, x, y, static_cast<long>(a.left),
             static_cast<long>(a.top), static_cast<long>(a.right), static_cast<long>(a.bottom),
             static_cast<long>(b.left), static_cast<long>(b.top), static_cast<long>(b.right),
             static_cast<long>(b.bottom), static_cast<unsigned long>(colour));
    switch (op) {
        case 0:
            name = "DrawTo(x, y)";
            result = CDibDrawAction::DrawTo(&target, &source, x, y);
            allowed = At(x, y, sb.width, sb.height);
            untouched = !result;
            break;
        case 1:
            name = "DrawTo(x, y, cx, cy)";
            result = CDibDrawAction::DrawTo(&target, &source, x, y, a.left, a.top);
            allowed = At(x, y, a.left, a.top);
            untouched = !result;
            break;
        case 2:
            name = "DrawTo(x, y, rect)";
            result = CDibDrawAction::DrawTo(&target, &source, x, y, &a);
            allowed = AtSizeOf(x, y, a);
            untouched = !result;
            break;
        case 3:
            name = "AlphaDrawTo(x, y)";
            result = CDibDrawAction::AlphaDrawTo(&target, &source, x, y);
            allowed = At(x, y, sb.width, sb.height);
            untouched = !result;
            break;
        case 4:
            name = "AlphaDrawTo(x, y, rect)";
            result = CDibDrawAction::AlphaDrawTo(&target, &source, x, y, &a);
            allowed = AtSizeOf(x, y, a);
            untouched = !result;
            break;
        case 5:
            name = "AlphaBlendDrawTo";
            result = CDibDrawAction::AlphaBlendDrawTo(&target, &source, x, y, &a, static_cast<int>(colour));
            allowed = AtSizeOf(x, y, a);
            untouched = !result;
            break;
        case 6:
            name = "CloneTo";
            result = CDibDrawAction::CloneTo(&target, &source);
            targetReplaced = true;
            break;
        case 7:
            name = "GrayTo";
            result = CDibDrawAction::GrayTo(&target, &source);
            targetReplaced = true;
            break;
        case 8:
            name = "StretchDrawTo";
            result = CDibDrawAction::StretchDrawTo(&target, &source, a, b);
            allowed = Between(a);
            untouched = !result || same;
            break;
        case 9:
            name = "TransparentDrawTo(x, y)";
            result = CDibDrawAction::TransparentDrawTo(&target, &source, x, y, &b, colour);
            allowed = AtSizeOf(x, y, b);
            untouched = !result;
            break;
        case 10:
            name = "TransparentDrawTo(rect)";
            result = CDibDrawAction::TransparentDrawTo(&target, &source, &a, &b, colour);
            allowed = Between(a);
            untouched = !result;
            break;
        case 11:
            name = "FillColor";
            CDibDrawAction::FillColor(&target, &a, colour);
            allowed = Between(a);
            break;
        case 12:
            name = "FrameRect";
            CDibDrawAction::FrameRect(&target, &a, colour);
            allowed = AsGiven(a);
            break;
        case 13:
            name = "DrawInvert";
            CDibDrawAction::DrawInvert(&target, &a, colour);
            allowed = AsGiven(a);
            break;
        case 14:
        case 15: {
            // Text of up to 24 arbitrary characters, the terminator included.
            wchar_t text[25];
            const int length = in.Byte() % 25;
            for (int i = 0; i < length; ++i) text[i] = static_cast<wchar_t>(in.Byte() | in.Byte() << 8);
            text[length] = 0;
            const UINT format = in.U32();
            const bool withClip = (format & 0x80000000u) != 0;
            const size_t used = strlen(CallBuffer());
            snprintf(CallBuffer() + used, 256 - used, " format %08x length %d", format, length);
            if (op == 14) {
                name = "DrawTextW";
                result = withClip ? CDibDrawAction::DrawTextW(&target, text, &b, format, &a)
                                  : CDibDrawAction::DrawTextW(&target, text, &a, format);
            } else if (colour & 0x01000000u) {
                name = "DrawTextExW(bk)";
                result = withClip ? CDibDrawAction::DrawTextExW(&target, text, &b, format, &a, font, colour, ~colour)
                                  : CDibDrawAction::DrawTextExW(&target, text, &a, format, font, colour, ~colour);
            } else {
                name = "DrawTextExW";
                result = withClip ? CDibDrawAction::DrawTextExW(&target, text, &b, format, &a, font, colour)
                                  : CDibDrawAction::DrawTextExW(&target, text, &a, format, font, colour);
            }
            // A clip region made from a rectangle keeps what lies between its edges.
            const Area between = EdgesInOrder(a), clip = EdgesInOrder(b);
            // With DT_TABSTOP the second byte is the tab width, not flags.
            const UINT flags = (format & DT_TABSTOP) ? format & ~0xFF00u : format;
            allowed = (flags & DT_NOCLIP) ? kAnywhere : between;
            if (withClip) allowed = Intersect(allowed, clip);
            if (flags & DT_CALCRECT) allowed = kNothing;
            if (!result) return Failure("%s returned false", name);
            break;
        }
        case 16: {
            name = "GenerateDib";
            const int w = in.Byte() % (kMaxSide + 2) - 1, h = in.Byte() % (kMaxSide + 2) - 1;
            result = CDibDrawAction::GenerateDib(&target, &source, a, b, w, h);
            if (same) {
                if (result) return Failure("GenerateDib with one bitmap as both returned true");
                untouched = true;
                allowed = kNothing;
                break;
            }
            const Snapshot after = Take(target);
            if (result && w > 0 && h > 0 && (after.failed || after.width != w || after.height != h))
                return Failure("GenerateDib(%d x %d) returned true with a %dx%d target", w, h, after.width,
                               after.height);
            if (!result && !after.failed) return Failure("GenerateDib returned false and left a section");
            targetReplaced = true;
            break;
        }
        case 17:
            name = "TileDrawTo";
            result = CDibDrawAction::TileDrawTo(&target, &source, a, b);
            allowed = AsGiven(a);
            untouched = !result;
            if (same != !result) return Failure("TileDrawTo returned %d for %s bitmaps", result, same ? "one" : "two");
            break;
        case 18: {
            // A section of one size given again: Create with a size that is refused or small.
            name = "Create";
            const int w = in.Int(), h = in.Int();
            const bool small = w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide;
            const bool refused = w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > INT_MAX / 4;
            if (!small && !refused) break;
            result = target.Create(w, h);
            if (result != small) return Failure("Create(%d, %d) returned %d", w, h, result);
            if (result) Paint(target, colour);
            targetReplaced = true;
            break;
        }
        case 19: {
            // CloneFrom with a bitmap's handle, the object's own, a font or nothing.
            name = "CloneFrom";
            const int what = colour % 4;
            HBITMAP handle = what == 0   ? source.GetHandle()
                             : what == 1 ? target.GetHandle()
                             : what == 2 ? reinterpret_cast<HBITMAP>(font)
                                         : nullptr;
            const bool bitmap = (what == 0 && !sb.failed) || (what == 1 && !tb.failed);
            target.CloneFrom(handle);
            const Snapshot after = Take(target);
            if (what == 0 && !same && bitmap && !after.failed &&
                (after.width != sb.width || after.height != sb.height || after.pixels != sb.pixels))
                return Failure("CloneFrom a bitmap gave other pixels");
            if ((!bitmap || what == 1) && !after.failed)
                return Failure("CloneFrom(%s) left the object with a %dx%d section",
                               what == 1   ? "its own handle"
                               : what == 2 ? "a font"
                                           : "no bitmap",
                               after.width, after.height);
            targetReplaced = true;
            break;
        }
        default: {
            // The DC forms, onto a memory DC holding the target's section.
            HDC dc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = target.IsFailed() ? nullptr : SelectObject(dc, target.GetHandle());
            const int form = (op - 20) * 3 + colour % 3;
            switch (form) {
                case 0:
                    name = "DrawToDC";
                    result = CDibDrawAction::DrawToDC(dc, &source, x, y);
                    allowed = At(x, y, sb.width, sb.height);
                    break;
                case 1:
                    name = "DrawDibToDC";
                    result = CDibDrawAction::DrawDibToDC(dc, &source, x, y);
                    allowed = At(x, y, sb.width, sb.height);
                    break;
                case 2:
                    name = "DrawRectToDC";
                    result = CDibDrawAction::DrawRectToDC(dc, &source, &a, b.left, b.top);
                    allowed = Between(a);
                    break;
                case 3:
                case 4:
                    name = "StretchDrawToDC";
                    result = CDibDrawAction::StretchDrawToDC(dc, &source, a, b);
                    allowed = Between(a);
                    break;
                default:
                    name = "TransparentDrawToDC";
                    result = CDibDrawAction::TransparentDrawToDC(dc, &source, &a, &b, colour);
                    allowed = Between(a);
                    break;
            }
            GdiFlush();
            if (old) SelectObject(dc, old);
            DeleteDC(dc);
            break;
        }
    }

    for (int i = 0; i < kSlots; ++i) {
        if (i == t) continue;
        if (!Same(before[i], Take(slot[i]))) return Failure("%s changed a bitmap that is not its target", name);
    }
    if (targetReplaced) {
        const Snapshot after = Take(target);
        if (op == 6 && result && !Same(after, sb) && !(sb.failed && after.failed))
            return Failure("CloneTo returned true without an exact copy");
        if (op == 7) {
            if (!result && !sb.failed && !after.failed) return Failure("GrayTo returned false and kept a section");
            if (sb.failed && !Same(after, tb)) return Failure("GrayTo from an empty source changed the target");
            if (result) {
                if (after.failed || after.width != sb.width || after.height != sb.height)
                    return Failure("GrayTo returned true with another size");
                for (size_t i = 0; i < sb.pixels.size(); ++i)
                    if (after.pixels[i] != Gray(sb.pixels[i]))
                        return Failure("GrayTo pixel %lu is not gray", static_cast<unsigned long>(i));
            }
        }
        return nullptr;
    }
    const Snapshot after = Take(target);
    if (untouched && !Same(after, tb)) return Failure("%s returned %d and changed its target", name, result);
    if (const char* failure = OutsideChanges(name, tb, after, allowed)) return failure;
    if (op == 13 && !tb.failed && !(colour >> 24)) {
        // Inversion is all or nothing: every pixel of the rectangle on the target, or none.
        const Area on = Intersect(AsGiven(a), {0, 0, tb.width, tb.height});
        int changed = 0, inverted = 0, inside = 0;
        for (int64_t yy = on.top; yy < on.bottom; ++yy)
            for (int64_t xx = on.left; xx < on.right; ++xx) {
                const size_t i = static_cast<size_t>((tb.height - 1 - yy) * tb.width + xx);
                const uint32_t rgb = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
                ++inside;
                if (after.pixels[i] != tb.pixels[i]) ++changed;
                if (after.pixels[i] == (tb.pixels[i] ^ rgb)) ++inverted;
            }
        if (changed && inverted != inside) return Failure("DrawInvert inverted %d of %d pixels", inverted, inside);
    }
    return nullptr;
}

// Runs one input. Null when every check held, else what failed.
inline const char* CheckApiInput(const uint8_t* data, size_t size) {
    WarmUp();
    const int live = LiveObjects();
    const char* failure = nullptr;
    {
        ApiReader in(data, size);
        CDibBitmap slot[kSlots];
        for (CDibBitmap& b : slot) {
            const int w = in.Byte() % (kMaxSide + 1), h = in.Byte() % (kMaxSide + 1);
            if (w && h && b.Create(w, h)) Paint(b, in.U32());
        }
        const int height = static_cast<int>(in.Byte()) - 128;
        const uint8_t style = in.Byte();
        HFONT font = style & 0x80 ? nullptr
                                  : CreateFontW(height * 2, style & 0x20 ? height : 0, style & 0x40 ? 450 : 0, 0,
                                                style & 1 ? FW_BOLD : FW_NORMAL, style & 2, style & 4, style & 8,
                                                DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                                DEFAULT_QUALITY, DEFAULT_PITCH, L"DejaVu Sans");
        // DIB_API_FUZZ_TRACE=1 prints every call, to read a find by hand.
        static const bool trace = getenv("DIB_API_FUZZ_TRACE") != nullptr;
        for (int call = 0; call < kMaxCalls && !in.Empty() && !failure; ++call) {
            failure = OneCall(in, slot, font);
            if (trace) fprintf(stderr, "call %d: %s%s\n", call, CallBuffer(), failure ? " (failed)" : "");
        }
        if (font) DeleteObject(font);
    }
    if (!failure && live >= 0 && LiveObjects() != live)
        failure = Failure("live graphics objects: %d before the input, %d after", live, LiveObjects());
    return failure;
}

// Seeds: each operation once on three small bitmaps, with plain and with extreme rectangles, and a few
// sequences of every operation.
inline std::vector<std::vector<uint8_t>> ApiSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto header = [](std::vector<uint8_t>& v, uint8_t side) {
        for (int i = 0; i < kSlots; ++i) {
            v.push_back(static_cast<uint8_t>(side + i * 7));
            v.push_back(static_cast<uint8_t>(side + i * 3));
            for (int k = 0; k < 4; ++k) v.push_back(static_cast<uint8_t>(0x5A + i + k));
        }
        v.push_back(128 - 7);  // a 14-pixel font
        v.push_back(0);
    };
    auto small = [](std::vector<uint8_t>& v, int value) {  // an Int() of value - 96 .. 159
        v.push_back(0x80);
        v.push_back(static_cast<uint8_t>(value + 96));
    };
    auto call = [&small](std::vector<uint8_t>& v, uint8_t op, uint8_t t, uint8_t s, bool extreme, uint8_t pick) {
        v.push_back(op);
        v.push_back(t);
        v.push_back(s);
        for (int i = 0; i < 10; ++i) {
            if (extreme && i % 3 == pick % 3) v.push_back(static_cast<uint8_t>(pick + i));
            else small(v, (i * 5 + pick) % 24 - 4);
        }
        for (int k = 0; k < 4; ++k) v.push_back(static_cast<uint8_t>(pick * 37 + k * 11));
        // Text calls read on: a length, characters and a format.
        const char* text = "Hello world &File";
        v.push_back(static_cast<uint8_t>(strlen(text)));
        for (const char* c = text; *c; ++c) v.push_back(static_cast<uint8_t>(*c)), v.push_back(0);
        for (int k = 0; k < 4; ++k) v.push_back(static_cast<uint8_t>(k == 3 ? pick * 5 : pick));
    };
    for (uint8_t op = 0; op < 22; ++op)
        for (int extreme = 0; extreme < 2; ++extreme) {
            std::vector<uint8_t> v;
            header(v, static_cast<uint8_t>(5 + op));
            call(v, op, 0, 1, extreme != 0, op);
            call(v, op, 1, 1, extreme != 0, static_cast<uint8_t>(op + 1));
            seeds.push_back(v);
        }
    for (uint8_t round = 0; round < 4; ++round) {
        std::vector<uint8_t> v;
        header(v, static_cast<uint8_t>(3 + round * 11));
        for (uint8_t op = 0; op < 22; ++op)
            call(v, static_cast<uint8_t>((op * 7 + round) % 22), op % 3, static_cast<uint8_t>((op + round) % 3),
                 (op + round) % 4 == 0, static_cast<uint8_t>(op + round));
        seeds.push_back(v);
    }
    return seeds;
}

}  // namespace dibfuzz
