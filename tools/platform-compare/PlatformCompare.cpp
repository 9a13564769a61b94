// platform-compare: a seeded battery of the library's drawing operations through its public interface,
// one line per case, so that two builds (softgdi natively, the Windows build under Wine) can be compared
// line by line by scripts/platform-compare.sh.
//
//   platform-compare [--cases N] [--first K] [--seed S] [--dump]
//
// A line reads `<case> <operation> <results> | <the call>`. The results are the operation's return value
// and a hash of the pixels it leaves (for text also the box and count of the pixels it touched); the
// part after `|` spells the call so that a differing line can be replayed by hand. Every case draws from
// its own generator, seeded by the seed and the case number alone, so `--first` starts anywhere and a
// case reads the same on every build, 32 or 64 bits. No standard distribution is used: they differ
// between standard libraries.
//
// Cases whose inputs reach a documented fault of the graphics services under Wine end in `skip(<rule>)`;
// the rule is decided from the inputs alone, the same way on both builds, and the comparison sets such
// lines aside. A fault is one that Wine's own conformance tests mark (todo_wine), one that a report of
// Windows itself shows (F2 and F4: TransparentBlt's alpha and key), or one where Wine contradicts the
// documentation (F3, prefix-flags); docs/Transfers.md and docs/TextLayout.md give the evidence. A rule
// named gap-<what> marks instead a behaviour of the services that softgdi does not follow yet, for want
// of a record of Windows (docs/TextLayout.md and docs/Transfers.md, "Not followed yet"): counted apart
// under its own name, so the gap stays in view and every other case is still compared. Result fields
// marked `~` are shown and not compared, each for a reason given where it is made. A case that crashes
// the program prints `crash` before the program ends, so the script can go on after it.
#include <DibModule.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <csignal>
#include <unistd.h>
#endif

using DibNS::CDibBitmap;
using DibNS::CDibDrawAction;

namespace {

// --- Deterministic numbers ---------------------------------------------------------------------------

// SplitMix64: the same sequence on every compiler and word size.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
    bool OneIn(uint32_t n) { return Below(n) == 0; }
    // lo..hi inclusive.
    int Range(int lo, int hi) {
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1);
        return static_cast<int>(lo + static_cast<int64_t>(Next() % span));
    }
    template <typename T, size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(static_cast<uint32_t>(N))];
    }

private:
    uint64_t m_state;
};

const int kExtremes[] = {INT_MIN,    INT_MIN + 1, INT_MAX,     INT_MAX - 1, -1000000, 1000000,
                         0x40000000, -0x40000000, INT_MIN / 2, 65536,       -65536,   32767};

// A coordinate near an axis of `extent` pixels: mostly around the bitmap, partly outside it, now and then
// one of the extremes (never when `moderate`).
int Coord(Rng& rng, int extent, bool moderate) {
    if (!moderate && rng.OneIn(24)) return rng.Pick(kExtremes);
    return rng.Range(-extent / 2 - 4, extent + extent / 2 + 4);
}

// A rectangle about a w x h bitmap: a third wholly inside it, the rest anywhere near it; one in six axes
// keeps its edges in random order, so some rectangles are mirrored (inverted).
RECT MakeRect(Rng& rng, int w, int h, bool moderate) {
    RECT r;
    if (rng.OneIn(3)) {
        r.left = rng.Range(0, w - 1);
        r.right = rng.Range(static_cast<int>(r.left) + 1, w);
        r.top = rng.Range(0, h - 1);
        r.bottom = rng.Range(static_cast<int>(r.top) + 1, h);
    } else {
        r.left = Coord(rng, w, moderate);
        r.right = Coord(rng, w, moderate);
        r.top = Coord(rng, h, moderate);
        r.bottom = Coord(rng, h, moderate);
        if (r.left > r.right && !rng.OneIn(6)) std::swap(r.left, r.right);
        if (r.top > r.bottom && !rng.OneIn(6)) std::swap(r.top, r.bottom);
    }
    return r;
}

int Side(Rng& rng) { return rng.OneIn(8) ? rng.Range(1, 3) : rng.Range(1, 40); }

COLORREF Colour(Rng& rng) { return static_cast<COLORREF>(rng.Next() & 0x00FFFFFF); }

// A colour as a caller may pass it: now and then with a high byte (an ARGB value, PALETTERGB, a
// palette index within or past the default palette's 20 entries).
COLORREF AnyColour(Rng& rng) {
    const COLORREF rgb = Colour(rng);
    if (!rng.OneIn(8)) return rgb;
    static const uint32_t kHigh[] = {0x02, 0x12, 0x80, 0xFE, 0xFF, 0x03};
    if (rng.OneIn(3)) return 0x01000000u | static_cast<COLORREF>(rng.Range(0, 25));
    return rgb | rng.Pick(kHigh) << 24;
}

// --- Bitmaps -----------------------------------------------------------------------------------------

// The pixel a colour stands for on a 32-bit surface (docs/Colours.md): a palette index names an entry of
// the default palette (black past its 20), other high bytes are ignored. The key pixels the fills plant
// and the rules look for are those.
uint32_t PixelOfKey(COLORREF key) {
    static const uint32_t kPalette[20] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                                          0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
                                          0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    if ((key >> 16) == 0x10FF) return 0;
    if (key & 0x01000000) return (key & 0xFFFF) < 20 ? kPalette[key & 0xFFFF] : 0;
    return (key & 0xFF) << 16 | (key & 0xFF00) | (key >> 16 & 0xFF);
}

enum class Alpha { Opaque, Clear, Mixed };

uint32_t AlphaByte(Rng& rng, Alpha alpha) {
    switch (alpha) {
        case Alpha::Opaque: return 0xFF;
        case Alpha::Clear: return 0;
        case Alpha::Mixed: break;
    }
    const uint32_t pick = rng.Below(3);
    return pick == 0 ? 0 : pick == 1 ? 0xFF : rng.Range(1, 254);
}

Alpha AnyAlpha(Rng& rng) { return static_cast<Alpha>(rng.Below(3)); }

// Fills the bitmap with random pixels; one in `keyShare` (0: none) gets the key's colour, with an alpha
// of 0 when keyClear, any alpha otherwise.
void Fill(CDibBitmap& bitmap, Rng& rng, Alpha alpha, COLORREF key = 0, uint32_t keyShare = 0, bool keyClear = true) {
    uint32_t* p = static_cast<uint32_t*>(bitmap.GetWriteDibData());
    const size_t n = static_cast<size_t>(bitmap.GetDibByteSize()) / 4;
    const uint32_t keyPixel = PixelOfKey(key);
    for (size_t i = 0; i < n; ++i) {
        if (keyShare && rng.OneIn(keyShare)) {
            p[i] = keyPixel | (keyClear ? 0 : AlphaByte(rng, Alpha::Mixed) << 24);
        } else {
            p[i] = static_cast<uint32_t>(rng.Next() & 0x00FFFFFF) | AlphaByte(rng, alpha) << 24;
        }
    }
}

void FillUniform(CDibBitmap& bitmap, uint32_t pixel) {
    uint32_t* p = static_cast<uint32_t*>(bitmap.GetWriteDibData());
    const size_t n = static_cast<size_t>(bitmap.GetDibByteSize()) / 4;
    for (size_t i = 0; i < n; ++i) p[i] = pixel;
}

bool MakeBitmap(CDibBitmap& bitmap, int w, int h) {
    if (!bitmap.Create(w, h)) {
        printf("platform-compare: cannot create a %dx%d bitmap\n", w, h);
        return false;
    }
    return true;
}

int WidthOf(const CDibBitmap& b) {
    SIZE s{0, 0};
    return b.GetBitmapSize(s) ? static_cast<int>(s.cx) : 0;
}
int HeightOf(const CDibBitmap& b) {
    SIZE s{0, 0};
    return b.GetBitmapSize(s) ? static_cast<int>(s.cy) : 0;
}

// --dump: the bitmap's pixels after each case, top row first, to read a differing case by hand.
bool g_dump = false;

void Dump(const CDibBitmap& bitmap) {
    if (!g_dump || bitmap.IsFailed()) return;
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bitmap.GetDibData());
    const int w = WidthOf(bitmap), h = HeightOf(bitmap);
    for (int y = 0; y < h; ++y) {
        printf("  y%-3d", y);
        for (int x = 0; x < w; ++x) printf(" %08x", static_cast<unsigned>(p[static_cast<size_t>(h - 1 - y) * w + x]));
        printf("\n");
    }
}

// FNV-1a over the size and the pixels, "empty" for a bitmap without a section.
std::string Hash(const CDibBitmap& bitmap) {
    if (bitmap.IsFailed()) return "empty";
    Dump(bitmap);
    GdiFlush();
    uint64_t h = 0xCBF29CE484222325ull;
    auto add = [&h](uint8_t byte) { h = (h ^ byte) * 0x100000001B3ull; };
    const int w = WidthOf(bitmap), ht = HeightOf(bitmap);
    for (int shift = 0; shift < 32; shift += 8) {
        add(static_cast<uint8_t>(w >> shift));
        add(static_cast<uint8_t>(ht >> shift));
    }
    const uint8_t* p = static_cast<const uint8_t*>(bitmap.GetDibData());
    for (int i = 0; i < bitmap.GetDibByteSize(); ++i) add(p[i]);
    char text[40];
    snprintf(text, sizeof text, "%dx%d:%016llx", w, ht, static_cast<unsigned long long>(h));
    return text;
}

// Whether any pixel of the bitmap has the key's red, green and blue, and whether one of them has a
// non-zero alpha.
void KeyPixels(const CDibBitmap& bitmap, COLORREF key, bool& any, bool& anyWithAlpha) {
    const uint32_t* p = static_cast<const uint32_t*>(bitmap.GetDibData());
    const size_t n = static_cast<size_t>(bitmap.GetDibByteSize()) / 4;
    const uint32_t keyPixel = PixelOfKey(key);
    any = anyWithAlpha = false;
    for (size_t i = 0; i < n; ++i)
        if ((p[i] & 0x00FFFFFF) == keyPixel) {
            any = true;
            if (p[i] >> 24) anyWithAlpha = true;
        }
}

bool AnyAlphaSet(const CDibBitmap& bitmap) {
    const uint32_t* p = static_cast<const uint32_t*>(bitmap.GetDibData());
    const size_t n = static_cast<size_t>(bitmap.GetDibByteSize()) / 4;
    for (size_t i = 0; i < n; ++i)
        if (p[i] >> 24) return true;
    return false;
}

// The pixels text touched on a bitmap filled with opaque pixels: those whose alpha it cleared. Their box
// and count; and whether all of them lie inside `allowed` (in caller coordinates).
struct Touched {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN, count = 0;
    bool inside = true;
};

// The pixels `picked` chooses (by value), their box and count; `inside` says whether all lie in allowed.
template <typename Pick>
Touched PixelsWhere(const CDibBitmap& bitmap, Pick picked, const RECT& allowed) {
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bitmap.GetDibData());
    const int w = WidthOf(bitmap), h = HeightOf(bitmap);
    Touched t;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (picked(p[static_cast<size_t>(h - 1 - y) * w + x])) {
                ++t.count;
                t.left = std::min(t.left, x), t.right = std::max(t.right, x + 1);
                t.top = std::min(t.top, y), t.bottom = std::max(t.bottom, y + 1);
                if (x < allowed.left || x >= allowed.right || y < allowed.top || y >= allowed.bottom) t.inside = false;
            }
    return t;
}

Touched TouchedPixels(const CDibBitmap& bitmap, const RECT& allowed) {
    return PixelsWhere(
        bitmap, [](uint32_t v) { return !(v >> 24); }, allowed);
}

// The pixels of exactly one colour (alpha 0, as drawing leaves it), their box and count.
Touched PixelsOf(const CDibBitmap& bitmap, uint32_t pixel) {
    return PixelsWhere(
        bitmap, [pixel](uint32_t v) { return v == pixel; }, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX});
}

uint32_t PixelOf(COLORREF c) {
    return static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
}

std::string BoxText(const Touched& t) {
    if (!t.count) return "none";
    char text[64];
    snprintf(text, sizeof text, "%d,%d,%d,%d", t.left, t.top, t.right, t.bottom);
    return text;
}

std::string RectText(const RECT& r) {
    char text[80];
    snprintf(text, sizeof text, "{%ld,%ld,%ld,%ld}", static_cast<long>(r.left), static_cast<long>(r.top),
             static_cast<long>(r.right), static_cast<long>(r.bottom));
    return text;
}

#if defined(__GNUC__)
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif
std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// --- Rules: inputs that reach a documented fault of the graphics services under Wine -----------------

// A colour-keyed copy: the services key on the whole pixel, alpha included (a key-coloured pixel with
// alpha is copied), clear the alpha of the pixels they leave, and reduce by AND of the group.
std::string TransparentRule(const CDibBitmap& target, const CDibBitmap& source, COLORREF key, bool reduces) {
    bool any = false, anyWithAlpha = false;
    KeyPixels(source, key, any, anyWithAlpha);
    if (anyWithAlpha) return "F4";
    if (reduces) return "F3";
    if (any && AnyAlphaSet(target)) return "F2";
    return "";
}

bool Reduces(const RECT& dest, const RECT& src) {
    const int64_t dw = std::llabs(static_cast<int64_t>(dest.right) - dest.left);
    const int64_t dh = std::llabs(static_cast<int64_t>(dest.bottom) - dest.top);
    const int64_t sw = std::llabs(static_cast<int64_t>(src.right) - src.left);
    const int64_t sh = std::llabs(static_cast<int64_t>(src.bottom) - src.top);
    return sw > dw || sh > dh;
}

// --- Cases -------------------------------------------------------------------------------------------

struct Case {
    const char* op = "";
    std::string call;
    std::string result;
    std::string rule;
};

// The case being run, for the crash report.
Case* g_running = nullptr;
long g_runningNumber = -1;

void PrintCase(long number, const Case& c) {
    printf("%ld %s %s%s%s | %s\n", number, c.op, c.result.c_str(), c.rule.empty() ? "" : " skip(",
           c.rule.empty() ? "" : (c.rule + ")").c_str(), c.call.c_str());
    fflush(stdout);
}

void ReportCrash() {
    if (!g_running) return;
    char line[1024];
    const int n = snprintf(line, sizeof line, "%ld %s crash%s%s%s | %s\n", g_runningNumber, g_running->op,
                           g_running->rule.empty() ? "" : " skip(", g_running->rule.c_str(),
                           g_running->rule.empty() ? "" : ")", g_running->call.c_str());
    if (n > 0) {
        const size_t length = std::min(static_cast<size_t>(n), sizeof line - 1);
#if defined(_WIN32)
        _write(1, line, static_cast<unsigned>(length));
#else
        if (write(1, line, length) < 0) {}
#endif
    }
}

#if defined(_WIN32)
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
    ReportCrash();
    ExitProcess(3);
}
#else
void OnCrash(int) {
    ReportCrash();
    _exit(3);
}
#endif

// Runs one call with the case published for the crash report; the call is spelled before it runs.
template <typename Call>
void Run(Case& c, Call&& call) {
    g_running = &c;
    call();
    g_running = nullptr;
}

const char* B(bool v) { return v ? "1" : "0"; }

// In-memory blits: every overload of DrawTo, AlphaDrawTo and AlphaBlendDrawTo, sometimes with one bitmap
// as both target and source.
void BlitCase(Rng& rng, Case& c) {
    const int kind = rng.Range(0, 6);
    const int tw = Side(rng), th = Side(rng);
    const bool alias = rng.OneIn(5);
    const int sw = alias ? tw : Side(rng), sh = alias ? th : Side(rng);
    CDibBitmap target, other;
    if (!MakeBitmap(target, tw, th)) return;
    Fill(target, rng, AnyAlpha(rng));
    CDibBitmap* source = &target;
    if (!alias) {
        if (!MakeBitmap(other, sw, sh)) return;
        Fill(other, rng, AnyAlpha(rng));
        source = &other;
    }
    const int x = Coord(rng, tw, false), y = Coord(rng, th, false);
    const RECT src = MakeRect(rng, sw, sh, false);
    const int cx = Coord(rng, sw, false), cy = Coord(rng, sh, false);
    const int opacity = rng.OneIn(8) ? rng.Range(-300, 600) : rng.Range(0, 255);
    static const char* const kNames[] = {"DrawTo.xy",        "DrawTo.size",      "DrawTo.rect",     "AlphaDrawTo.xy",
                                         "AlphaDrawTo.size", "AlphaDrawTo.rect", "AlphaBlendDrawTo"};
    c.op = kNames[kind];
    c.call = Format("target %dx%d source %s x %d y %d cx %d cy %d src %s opacity %d", tw, th,
                    alias ? "=target" : Format("%dx%d", sw, sh).c_str(), x, y, cx, cy, RectText(src).c_str(), opacity);
    bool r = false;
    Run(c, [&] {
        switch (kind) {
            case 0: r = CDibDrawAction::DrawTo(&target, source, x, y); break;
            case 1: r = CDibDrawAction::DrawTo(&target, source, x, y, cx, cy); break;
            case 2: r = CDibDrawAction::DrawTo(&target, source, x, y, &src); break;
            case 3: r = CDibDrawAction::AlphaDrawTo(&target, source, x, y); break;
            case 4: r = CDibDrawAction::AlphaDrawTo(&target, source, x, y, cx, cy); break;
            case 5: r = CDibDrawAction::AlphaDrawTo(&target, source, x, y, &src); break;
            default: r = CDibDrawAction::AlphaBlendDrawTo(&target, source, x, y, &src, opacity); break;
        }
    });
    c.result = Format("r=%s t=%s", B(r), Hash(target).c_str());
}

// CloneTo, GrayTo (also in place) and CloneFrom with a bitmap, the object's own handle, a font or a brush.
void CopyCase(Rng& rng, Case& c) {
    const int kind = rng.Range(0, 2);
    CDibBitmap target, source;
    const int tw = Side(rng), th = Side(rng), sw = Side(rng), sh = Side(rng);
    if (!MakeBitmap(target, tw, th)) return;
    Fill(target, rng, AnyAlpha(rng));
    const bool emptySource = rng.OneIn(8);
    if (!emptySource) {
        if (!MakeBitmap(source, sw, sh)) return;
        Fill(source, rng, AnyAlpha(rng));
    }
    const bool alias = rng.OneIn(4);
    bool r = false;
    if (kind < 2) {
        c.op = kind == 0 ? "CloneTo" : "GrayTo";
        c.call = Format("target %dx%d source %s", tw, th,
                        alias         ? "=target"
                        : emptySource ? "empty"
                                      : Format("%dx%d", sw, sh).c_str());
        CDibBitmap* s = alias ? &target : &source;
        Run(c, [&] { r = kind == 0 ? CDibDrawAction::CloneTo(&target, s) : CDibDrawAction::GrayTo(&target, s); });
        c.result = Format("r=%s t=%s", B(r), Hash(target).c_str());
        return;
    }
    c.op = "CloneFrom";
    const int what = rng.Range(0, 3);
    HGDIOBJ handle = nullptr;
    const int fw = rng.Range(1, 60), fh = rng.Range(1, 60);
    switch (what) {
        case 0:
            handle = source.GetHandle();
            c.call = Format("handle of a %s bitmap", emptySource ? "empty" : "full");
            break;
        case 1:
            handle = target.GetHandle();
            c.call = "its own handle";
            break;
        case 2:
            handle = CreateFontW(fh, fw, fh / 2, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"DejaVu Sans");
            c.call = Format("a font (height %d width %d escapement %d)", fh, fw, fh / 2);
            break;
        default:
            handle = CreateSolidBrush(AnyColour(rng));
            c.call = "a brush";
            break;
    }
    c.call = Format("target %dx%d, ", tw, th) + c.call;
    Run(c, [&] { target.CloneFrom(static_cast<HBITMAP>(handle)); });
    if (what >= 2) DeleteObject(handle);
    c.result = Format("t=%s", Hash(target).c_str());
}

// The caller's DC: a bitmap of ours selected into a memory DC.
class CallerDC {
public:
    CallerDC(CDibBitmap& surface) : m_dc(CreateCompatibleDC(nullptr)) {
        m_old = SelectObject(m_dc, surface.GetHandle());
    }
    ~CallerDC() {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
    }
    CallerDC(const CallerDC&) = delete;
    CallerDC& operator=(const CallerDC&) = delete;
    HDC Get() const { return m_dc; }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// The operations that draw onto a caller's DC.
void DCCase(Rng& rng, Case& c) {
    const int kind = rng.Range(0, 4);
    const int dw = Side(rng), dh = Side(rng), sw = Side(rng), sh = Side(rng);
    CDibBitmap surface, bitmap;
    if (!MakeBitmap(surface, dw, dh) || !MakeBitmap(bitmap, sw, sh)) return;
    const COLORREF key = AnyColour(rng);
    // Most key pixels have alpha 0 and half the targets are transparent, so that most colour-keyed cases
    // stay clear of the faults set aside below.
    const bool cleanKeys = !rng.OneIn(4), clearTarget = kind == 4 && rng.OneIn(2);
    Fill(surface, rng, clearTarget ? Alpha::Clear : AnyAlpha(rng));
    Fill(bitmap, rng, AnyAlpha(rng), key, kind == 4 ? 4 : 0, cleanKeys);
    const int x = Coord(rng, dw, false), y = Coord(rng, dh, false);
    const RECT dest = MakeRect(rng, dw, dh, false), src = MakeRect(rng, sw, sh, false);
    const int sx = Coord(rng, sw, false), sy = Coord(rng, sh, false);
    static const char* const kNames[] = {"DrawToDC", "DrawDibToDC", "DrawRectToDC", "StretchDrawToDC",
                                         "TransparentDrawToDC"};
    c.op = kNames[kind];
    switch (kind) {
        case 0:
        case 1: c.call = Format("dc %dx%d bitmap %dx%d x %d y %d", dw, dh, sw, sh, x, y); break;
        case 2:
            c.call = Format("dc %dx%d bitmap %dx%d dest %s src %d,%d", dw, dh, sw, sh, RectText(dest).c_str(), sx, sy);
            break;
        case 3:
            c.call = Format("dc %dx%d bitmap %dx%d dest %s src %s", dw, dh, sw, sh, RectText(dest).c_str(),
                            RectText(src).c_str());
            break;
        default:
            c.call = Format("dc %dx%d bitmap %dx%d dest %s src %s key %06lx", dw, dh, sw, sh, RectText(dest).c_str(),
                            RectText(src).c_str(), static_cast<unsigned long>(key));
            c.rule = TransparentRule(surface, bitmap, key, Reduces(dest, src));
            break;
    }
    bool r = false;
    {
        CallerDC dc(surface);
        Run(c, [&] {
            switch (kind) {
                case 0: r = CDibDrawAction::DrawToDC(dc.Get(), &bitmap, x, y); break;
                case 1: r = CDibDrawAction::DrawDibToDC(dc.Get(), &bitmap, x, y); break;
                case 2: r = CDibDrawAction::DrawRectToDC(dc.Get(), &bitmap, &dest, sx, sy); break;
                case 3: r = CDibDrawAction::StretchDrawToDC(dc.Get(), &bitmap, dest, src); break;
                default: r = CDibDrawAction::TransparentDrawToDC(dc.Get(), &bitmap, &dest, &src, key); break;
            }
            GdiFlush();
        });
    }
    c.result = Format("r=%s t=%s", B(r), Hash(surface).c_str());
}

// Stretched and colour-keyed copies between bitmaps.
void BitmapCopyCase(Rng& rng, Case& c) {
    const int kind = rng.Range(0, 2);
    const int tw = Side(rng), th = Side(rng), sw = Side(rng), sh = Side(rng);
    CDibBitmap target, source;
    if (!MakeBitmap(target, tw, th) || !MakeBitmap(source, sw, sh)) return;
    const COLORREF key = AnyColour(rng);
    const bool cleanKeys = !rng.OneIn(4), clearTarget = kind > 0 && rng.OneIn(2);
    Fill(target, rng, clearTarget ? Alpha::Clear : AnyAlpha(rng));
    Fill(source, rng, AnyAlpha(rng), key, kind > 0 ? 4 : 0, cleanKeys);
    const RECT dest = MakeRect(rng, tw, th, false), src = MakeRect(rng, sw, sh, false);
    const int x = Coord(rng, tw, false), y = Coord(rng, th, false);
    bool r = false;
    switch (kind) {
        case 0:
            c.op = "StretchDrawTo";
            c.call = Format("target %dx%d source %dx%d dest %s src %s", tw, th, sw, sh, RectText(dest).c_str(),
                            RectText(src).c_str());
            Run(c, [&] { r = CDibDrawAction::StretchDrawTo(&target, &source, dest, src); });
            break;
        case 1:
            c.op = "TransparentDrawTo.xy";
            c.call = Format("target %dx%d source %dx%d x %d y %d src %s key %06lx", tw, th, sw, sh, x, y,
                            RectText(src).c_str(), static_cast<unsigned long>(key));
            c.rule = TransparentRule(target, source, key, false);
            Run(c, [&] { r = CDibDrawAction::TransparentDrawTo(&target, &source, x, y, &src, key); });
            break;
        default:
            c.op = "TransparentDrawTo.rect";
            c.call = Format("target %dx%d source %dx%d dest %s src %s key %06lx", tw, th, sw, sh,
                            RectText(dest).c_str(), RectText(src).c_str(), static_cast<unsigned long>(key));
            // The source is cropped to the destination's size, never reduced.
            c.rule = TransparentRule(target, source, key, false);
            Run(c, [&] { r = CDibDrawAction::TransparentDrawTo(&target, &source, &dest, &src, key); });
            break;
    }
    c.result = Format("r=%s t=%s", B(r), Hash(target).c_str());
}

// Fills, frames and inversion. DrawInvert keeps to rectangles near the bitmap: its temporary bitmap is
// made at the rectangle's size.
void FillCase(Rng& rng, Case& c) {
    const int kind = rng.Range(0, 2);
    const int tw = Side(rng), th = Side(rng);
    CDibBitmap target;
    if (!MakeBitmap(target, tw, th)) return;
    Fill(target, rng, AnyAlpha(rng));
    const RECT rect = MakeRect(rng, tw, th, kind == 2);
    const COLORREF colour = rng.OneIn(4) ? 0x00FFFFFF : AnyColour(rng);
    static const char* const kNames[] = {"FillColor", "FrameRect", "DrawInvert"};
    c.op = kNames[kind];
    c.call =
        Format("target %dx%d rect %s colour %06lx", tw, th, RectText(rect).c_str(), static_cast<unsigned long>(colour));
    Run(c, [&] {
        switch (kind) {
            case 0: CDibDrawAction::FillColor(&target, &rect, colour); break;
            case 1: CDibDrawAction::FrameRect(&target, &rect, colour); break;
            default: CDibDrawAction::DrawInvert(&target, &rect, colour); break;
        }
    });
    c.result = Format("t=%s", Hash(target).c_str());
}

// Text pieces: words, blanks, tabs, line ends, hyphens and prefix characters.
const wchar_t* const kWords[] = {L"Hello",      L"world",
                                 L"W",          L"a",
                                 L"File",       L"&File",
                                 L"A&&B",       L"A&B",
                                 L"MMMM",       L"iiii",
                                 L"x",          L"Ok",
                                 L"Cancel",     L"\u00e9t\u00e9",
                                 L"12:30",      L"(see)",
                                 L"j",          L"&",
                                 L"well-known", L"Wide-word-without-blanks"};
const wchar_t* const kGaps[] = {L" ", L" ", L" ", L"  ", L"\t", L"\n", L"\r\n", L"-", L""};

std::wstring MakeText(Rng& rng) {
    if (rng.OneIn(16)) return L"";
    std::wstring text;
    if (rng.OneIn(8)) text += rng.Pick(kGaps);
    const int words = rng.Range(1, 5);
    for (int i = 0; i < words; ++i) {
        if (i) text += rng.Pick(kGaps);
        text += rng.Pick(kWords);
    }
    if (rng.OneIn(8)) text += rng.Pick(kGaps);
    return text;
}

std::string Escaped(const std::wstring& text) {
    std::string out = "\"";
    for (wchar_t ch : text) {
        if (ch == L'\n') out += "\\n";
        else if (ch == L'\r') out += "\\r";
        else if (ch == L'\t') out += "\\t";
        else if (ch < 0x80) out += static_cast<char>(ch);
        else out += Format("\\u%04x", static_cast<unsigned>(ch));
    }
    return out + "\"";
}

struct Flag {
    UINT value;
    const char* name;
};
const Flag kFlags[] = {{DT_CENTER, "CENTER"},           {DT_RIGHT, "RIGHT"},
                       {DT_VCENTER, "VCENTER"},         {DT_BOTTOM, "BOTTOM"},
                       {DT_WORDBREAK, "WORDBREAK"},     {DT_SINGLELINE, "SINGLELINE"},
                       {DT_EXPANDTABS, "EXPANDTABS"},   {DT_NOCLIP, "NOCLIP"},
                       {DT_CALCRECT, "CALCRECT"},       {DT_NOPREFIX, "NOPREFIX"},
                       {DT_EDITCONTROL, "EDITCONTROL"}, {DT_END_ELLIPSIS, "END_ELLIPSIS"},
                       {DT_HIDEPREFIX, "HIDEPREFIX"},   {DT_PREFIXONLY, "PREFIXONLY"}};
// How often each flag is set, one in N.
const uint32_t kFlagOdds[] = {4, 5, 3, 5, 3, 2, 5, 8, 10, 6, 8, 8, 16, 16};

// With DT_TABSTOP the second byte is the tab width, not flags.
std::string FlagText(UINT format) {
    std::string out;
    const UINT flags = (format & DT_TABSTOP) ? format & ~0xFF00u : format;
    for (const Flag& f : kFlags)
        if (flags & f.value) out += (out.empty() ? "" : "|") + std::string(f.name);
    if (format & DT_TABSTOP) out += (out.empty() ? "" : "|") + Format("TABSTOP(%u)", format >> 8 & 0xFF);
    return out.empty() ? "0" : out;
}

// Text in DejaVu Sans (which both builds find) at many heights, weights and flags, in every form.
void TextCase(Rng& rng, Case& c) {
    const int kind = rng.Range(0, 5);
    const int tw = rng.Range(8, 96), th = rng.Range(8, 48);
    CDibBitmap target;
    if (!MakeBitmap(target, tw, th)) return;
    // Opaque pixels of one colour: the pixels text touches are those whose alpha it clears.
    const uint32_t fill = 0xFF000000u | static_cast<uint32_t>(rng.Next() & 0x00FFFFFF);
    FillUniform(target, fill);
    const std::wstring text = MakeText(rng);
    UINT format = 0;
    for (size_t i = 0; i < sizeof kFlags / sizeof kFlags[0]; ++i)
        if (rng.OneIn(kFlagOdds[i])) format |= kFlags[i].value;
    if (rng.OneIn(24)) format |= DT_EXPANDTABS | DT_TABSTOP | (rng.Range(1, 12) << 8);
    const RECT rect = rng.OneIn(4) ? MakeRect(rng, tw, th, false) : RECT{0, 0, tw, th};
    const RECT clip = MakeRect(rng, tw, th, false);
    static const int kHeights[] = {-8, -11, -13, -16, -20, -24, -32, 10, 13, 20, 28};
    const int height = rng.Pick(kHeights);
    const int weight = rng.OneIn(4) ? FW_BOLD : FW_NORMAL;
    const DWORD italic = rng.OneIn(6);
    // The background colour stays plain: its pixel finds the text's cell below.
    const COLORREF ink = AnyColour(rng), paper = Colour(rng);
    HFONT font = CreateFontW(height, 0, 0, 0, weight, italic, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"DejaVu Sans");
    static const char* const kNames[] = {"DrawTextW",        "DrawTextW.clip", "DrawTextExW",
                                         "DrawTextExW.clip", "DrawTextExW.bk", "DrawTextExW.clip.bk"};
    c.op = kNames[kind];
    c.call = Format("target %dx%d text %s rect %s format %s", tw, th, Escaped(text).c_str(), RectText(rect).c_str(),
                    FlagText(format).c_str());
    if (kind == 1 || kind == 3 || kind == 5) c.call += " clip " + RectText(clip);
    if (kind >= 2)
        c.call += Format(" font %d%s%s ink %06lx", height, weight == FW_BOLD ? " bold" : "", italic ? " italic" : "",
                         static_cast<unsigned long>(ink));
    if (kind >= 4) c.call += Format(" bk %06lx", static_cast<unsigned long>(paper));
    // Wine draws with DT_HIDEPREFIX and DT_PREFIXONLY as without them.
    if (format & (DT_HIDEPREFIX | DT_PREFIXONLY)) c.rule = "prefix-flags";
    bool r = false;
    Run(c, [&] {
        const wchar_t* t = text.c_str();
        switch (kind) {
            case 0: r = CDibDrawAction::DrawTextW(&target, t, &rect, format); break;
            case 1: r = CDibDrawAction::DrawTextW(&target, t, &clip, format, &rect); break;
            case 2: r = CDibDrawAction::DrawTextExW(&target, t, &rect, format, font, ink); break;
            case 3: r = CDibDrawAction::DrawTextExW(&target, t, &clip, format, &rect, font, ink); break;
            case 4: r = CDibDrawAction::DrawTextExW(&target, t, &rect, format, font, ink, paper); break;
            default: r = CDibDrawAction::DrawTextExW(&target, t, &clip, format, &rect, font, ink, paper); break;
        }
    });
    // The builds rasterise glyphs differently (hinting, grey levels), and on Windows the faces differ
    // anyway: glyph pixels are never compared, only where text went. With a background colour the text
    // cell is painted solid, so its box and pixel count are the layout exactly; without one, whether
    // anything was drawn and whether it stayed inside the rectangles. Fields marked `~` are shown for
    // reading and left out of the comparison.
    RECT allowed{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    auto intersect = [&allowed](const RECT& r) {
        allowed.left = std::max(allowed.left, r.left), allowed.top = std::max(allowed.top, r.top);
        allowed.right = std::min(allowed.right, r.right), allowed.bottom = std::min(allowed.bottom, r.bottom);
    };
    // The library keeps the text between the rectangle's edges put in order.
    if (!(format & DT_NOCLIP))
        intersect(RECT{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                       std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)});
    if (kind == 1 || kind == 3 || kind == 5) intersect(clip);
    const Touched touched = TouchedPixels(target, allowed);
    const std::string glyphs = Hash(target);
    if (kind >= 4) {
        // The cell is read from the same call drawn again with the text in the background colour: every
        // pixel of the background box is then exactly that colour, whatever the glyphs, while ink a glyph
        // throws past its box (an italic or bold overhang) blends with the bitmap's and is left out.
        CDibBitmap plain;
        Touched cell;
        if (MakeBitmap(plain, tw, th)) {
            FillUniform(plain, fill);
            Run(c, [&] {
                const wchar_t* t = text.c_str();
                if (kind == 4) CDibDrawAction::DrawTextExW(&plain, t, &rect, format, font, paper, paper);
                else CDibDrawAction::DrawTextExW(&plain, t, &clip, format, &rect, font, paper, paper);
            });
            cell = PixelsOf(plain, PixelOf(paper));
        }
        c.result = Format("r=%s cell=%s n=%d inside=%d ~touched=%s ~glyphs=%s", B(r), BoxText(cell).c_str(), cell.count,
                          touched.inside ? 1 : 0, BoxText(touched).c_str(), glyphs.c_str());
    } else {
        // Where the visible window (the bitmap, within the rectangle unless DT_NOCLIP and within the clip
        // rectangle) is under 5 pixels in either direction it holds no more than the edge or tip of a glyph,
        // which the two rasterisers shade differently: whether ink shows there is not compared.
        RECT window{0, 0, tw, th};
        window.left = std::max(window.left, allowed.left), window.top = std::max(window.top, allowed.top);
        window.right = std::min(window.right, allowed.right), window.bottom = std::min(window.bottom, allowed.bottom);
        const bool sliver = window.right - window.left < 5 || window.bottom - window.top < 5;
        c.result = Format("r=%s %sink=%s inside=%d ~box=%s ~n=%d ~glyphs=%s", B(r), sliver ? "~" : "",
                          touched.count ? "yes" : "no", touched.inside ? 1 : 0, BoxText(touched).c_str(), touched.count,
                          glyphs.c_str());
    }
    DeleteObject(font);
}

// The platform's own calls made directly, with the arguments the library never passes but a caller of
// softgdi may: DrawTextW with counts of 0, null text and prefixes of the text; StretchBlt in every mode,
// mirrored and partly outside; SetDIBitsToDevice and GetDIBits with top-down images and partial bands.
// (An empty string with a count of 0 is left out: the record has no measuring call of it, Wine measures
// it as the empty string, and softgdi reads no text for a count of 0; docs/TextResults.md.)
std::string BufferHash(const std::vector<uint32_t>& pixels) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint32_t p : pixels)
        for (int shift = 0; shift < 32; shift += 8) h = (h ^ static_cast<uint8_t>(p >> shift)) * 0x100000001B3ull;
    return Format("%016llx", static_cast<unsigned long long>(h));
}

void RawTextCase(Rng& rng, Case& c) {
    const int tw = rng.Range(8, 96), th = rng.Range(8, 48);
    CDibBitmap target;
    if (!MakeBitmap(target, tw, th)) return;
    FillUniform(target, 0xFF000000u | static_cast<uint32_t>(rng.Next() & 0x00FFFFFF));
    const std::wstring text = MakeText(rng);
    const bool nullText = rng.OneIn(8);
    const int length = static_cast<int>(text.size());
    int count = -1;
    const uint32_t how = rng.Below(4);
    if (nullText) count = rng.OneIn(2) ? -1 : rng.Range(0, 6);
    else if (how == 1 && length > 0) count = 0;
    else if (how >= 2 && length > 0) count = rng.Range(1, length);
    static const Flag kRawFlags[] = {{DT_CENTER, "CENTER"},           {DT_RIGHT, "RIGHT"},
                                     {DT_VCENTER, "VCENTER"},         {DT_BOTTOM, "BOTTOM"},
                                     {DT_WORDBREAK, "WORDBREAK"},     {DT_SINGLELINE, "SINGLELINE"},
                                     {DT_EXPANDTABS, "EXPANDTABS"},   {DT_NOCLIP, "NOCLIP"},
                                     {DT_CALCRECT, "CALCRECT"},       {DT_NOPREFIX, "NOPREFIX"},
                                     {DT_EDITCONTROL, "EDITCONTROL"}, {DT_EXTERNALLEADING, "EXTERNALLEADING"}};
    static const uint32_t kRawOdds[] = {4, 5, 3, 5, 3, 2, 5, 8, 3, 6, 8, 8};
    UINT format = 0;
    for (size_t i = 0; i < sizeof kRawFlags / sizeof kRawFlags[0]; ++i)
        if (rng.OneIn(kRawOdds[i])) format |= kRawFlags[i].value;
    // Moderate rectangles: with edges near the ends of the int range the services' results wrap where
    // softgdi's are exact, which the drawing cases above already meet.
    RECT rect = rng.OneIn(3) ? MakeRect(rng, tw, th, true) : RECT{0, 0, tw, th};
    static const int kHeights[] = {-8, -11, -13, -16, -20, 13, 20};
    const int height = rng.Pick(kHeights);
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"DejaVu Sans");
    c.op = "raw.DrawTextW";
    std::string flags;
    for (const Flag& f : kRawFlags)
        if (format & f.value) flags += (flags.empty() ? "" : "|") + std::string(f.name);
    c.call = Format("target %dx%d text %s count %d rect %s format %s font %d", tw, th,
                    nullText ? "NULL" : Escaped(text).c_str(), count, RectText(rect).c_str(),
                    flags.empty() ? "0" : flags.c_str(), height);
    int r = 0;
    {
        CallerDC dc(target);
        HGDIOBJ old = SelectObject(dc.Get(), font);
        SetBkMode(dc.Get(), TRANSPARENT);
        Run(c, [&] { r = DrawTextW(dc.Get(), nullText ? nullptr : text.c_str(), count, &rect, format); });
        SelectObject(dc.Get(), old);
    }
    DeleteObject(font);
    // Glyph shading differs between the builds: whether ink shows is for reading only.
    const Touched touched = TouchedPixels(target, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX});
    c.result = Format("r=%d rect=%s ~ink=%s", r, RectText(rect).c_str(), touched.count ? "yes" : "no");
}

void RawStretchCase(Rng& rng, Case& c) {
    const int tw = Side(rng), th = Side(rng), sw = rng.Range(1, 12), sh = rng.Range(1, 12);
    CDibBitmap target, source;
    if (!MakeBitmap(target, tw, th) || !MakeBitmap(source, sw, sh)) return;
    Fill(target, rng, AnyAlpha(rng));
    Fill(source, rng, AnyAlpha(rng));
    static const int kModes[] = {BLACKONWHITE, COLORONCOLOR, WHITEONBLACK};
    const int mode = rng.Pick(kModes);
    // One axis: an extent of either sign, the same size on both sides half the time.
    auto axis = [&rng](int srcSize, int dstSize, int& d0, int& dn, int& s0, int& sn) {
        sn = rng.Range(1, srcSize + 3);
        dn = rng.OneIn(2) ? sn : rng.Range(1, 2 * srcSize + 3);
        if (rng.OneIn(3)) sn = -sn;
        if (rng.OneIn(3)) dn = -dn;
        s0 = rng.Range(-3, srcSize + 3);
        d0 = rng.Range(-4, dstSize + 4);
    };
    int x, w, sx, swe, y, h, sy, she;
    axis(sw, tw, x, w, sx, swe);
    axis(sh, th, y, h, sy, she);
    c.op = "raw.StretchBlt";
    static const char* const kModeNames[] = {"", "BLACKONWHITE", "WHITEONBLACK", "COLORONCOLOR"};
    c.call = Format("target %dx%d source %dx%d dest %d,%d %dx%d src %d,%d %dx%d mode %s", tw, th, sw, sh, x, y, w, h,
                    sx, sy, swe, she, kModeNames[mode]);
    // Mirrored from a source partly outside in a copy that scales either axis: Wine shifts the visible
    // part by a rule Windows' record shows only for copies that scale neither axis, which softgdi
    // follows there (docs/Transfers.md).
    auto outside = [](int origin, int extent, int size) {
        const int64_t lo = extent > 0 ? origin : static_cast<int64_t>(origin) + extent + 1;
        return lo < 0 || lo + std::llabs(extent) > size;
    };
    auto mirroredOutside = [&](int dn, int sn, int s0, int size) {
        return (dn < 0) != (sn < 0) && outside(s0, sn, size);
    };
    // Also counted apart: a copy that scales neither axis but whose source reaches outside on a mirrored axis
    // and on an unmirrored one. Windows' record has mirrored copies outside on both axes only; Wine there
    // leaves the mirrored axis unclipped, a rule not derived here.
    auto plainOutside = [&](int dn, int sn, int s0, int size) { return (dn < 0) == (sn < 0) && outside(s0, sn, size); };
    const bool unscaled = std::llabs(w) == std::llabs(swe) && std::llabs(h) == std::llabs(she);
    const bool mixed = (mirroredOutside(w, swe, sx, sw) && plainOutside(h, she, sy, sh)) ||
                       (mirroredOutside(h, she, sy, sh) && plainOutside(w, swe, sx, sw));
    if ((!unscaled && (mirroredOutside(w, swe, sx, sw) || mirroredOutside(h, she, sy, sh))) || mixed)
        c.rule = "gap-mirrored-stretch";
    BOOL r = FALSE;
    {
        CallerDC dst(target);
        CallerDC src(source);
        SetStretchBltMode(dst.Get(), mode);
        Run(c, [&] { r = StretchBlt(dst.Get(), x, y, w, h, src.Get(), sx, sy, swe, she, SRCCOPY); });
    }
    // Wine fails a stretch that meets both surfaces yet leaves no pixel to draw; softgdi succeeds, as it
    // always has, and the record does not say (docs/Transfers.md): the result is shown, the pixels
    // compared.
    c.result = Format("~r=%d t=%s", r ? 1 : 0, Hash(target).c_str());
}

void RawBitsCase(Rng& rng, Case& c) {
    const bool toDevice = rng.OneIn(2);
    const int bw = rng.Range(1, 10), bh = rng.Range(1, 12);
    const bool topDown = rng.OneIn(2);
    const int start = rng.OneIn(6) ? rng.Range(0, bh + 3) : rng.Range(0, bh - 1);
    const int lines = rng.OneIn(8) ? 0 : rng.Range(1, bh + 4);
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bw;
    info.bmiHeader.biHeight = topDown ? -bh : bh;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (toDevice) {
        const int tw = rng.Range(1, 12), th = rng.Range(1, 12);
        CDibBitmap target;
        if (!MakeBitmap(target, tw, th)) return;
        Fill(target, rng, AnyAlpha(rng));
        std::vector<uint32_t> buffer(static_cast<size_t>(bw) * (bh + lines + 4));
        for (uint32_t& p : buffer) p = static_cast<uint32_t>(rng.Next());
        const int x = rng.Range(-4, tw + 2), y = rng.Range(-4, th + 2);
        const int w = rng.Range(0, bw + 3), h = rng.Range(0, bh + 3);
        const int xs = rng.Range(-3, bw + 1), ys = rng.Range(-3, bh + 1);
        c.op = "raw.SetDIBitsToDevice";
        c.call = Format("target %dx%d buffer %dx%d dest %d,%d %dx%d src %d,%d lines %d+%d", tw, th, bw,
                        topDown ? -bh : bh, x, y, w, h, xs, ys, start, lines);
        int r = 0;
        {
            CallerDC dc(target);
            Run(c, [&] {
                r = SetDIBitsToDevice(dc.Get(), x, y, static_cast<DWORD>(w), static_cast<DWORD>(h), xs, ys,
                                      static_cast<UINT>(start), static_cast<UINT>(lines), buffer.data(), &info,
                                      DIB_RGB_COLORS);
                GdiFlush();
            });
        }
        // A top-down buffer's result is the record's (the lines given) only where its source rectangle
        // meets the band as the record's cases do; Wine returns 0 in others by a rule not derived
        // (docs/DibBits.md): shown, not compared. Its pixels are compared.
        c.result = Format("%sr=%d t=%s", topDown ? "~" : "", r, Hash(target).c_str());
        return;
    }
    // GetDIBits: a request as wide as the bitmap, of any height.
    const int sh = rng.Range(1, 12);
    CDibBitmap source;
    if (!MakeBitmap(source, bw, sh)) return;
    Fill(source, rng, AnyAlpha(rng));
    std::vector<uint32_t> buffer(static_cast<size_t>(bw) * (bh + 2), 0xAAAAAAAAu);
    info.bmiHeader.biSizeImage = 0;
    c.op = "raw.GetDIBits";
    c.call = Format("bitmap %dx%d request %dx%d lines %d+%d", bw, sh, bw, topDown ? -bh : bh, start, lines);
    int r = 0;
    HDC screen = GetDC(nullptr);
    Run(c, [&] {
        r = GetDIBits(screen, static_cast<HBITMAP>(source.GetHandle()), static_cast<UINT>(start),
                      static_cast<UINT>(lines), buffer.data(), &info, DIB_RGB_COLORS);
    });
    ReleaseDC(nullptr, screen);
    // Which rows a top-down request taller than the bitmap gets as zeros under Wine follows no rule the
    // record shows (docs/DibBits.md): those bits are shown, not compared.
    c.result = Format("r=%d size=%lu %sbits=%s", r, static_cast<unsigned long>(info.bmiHeader.biSizeImage),
                      topDown && bh > sh ? "~" : "", BufferHash(buffer).c_str());
}

void RawCase(Rng& rng, Case& c) {
    switch (rng.Below(3)) {
        case 0: RawTextCase(rng, c); break;
        case 1: RawStretchCase(rng, c); break;
        default: RawBitsCase(rng, c); break;
    }
}

// ==== Alpha that survives drawing ====
// CDibAlpha: the in-memory operations (exact bytes on both builds), the present through AlphaBlend
// (unscaled or an integer enlargement: exact bytes), and text with coverage (where it went, and the
// properties the compositing rule guarantees whatever the glyphs' shading).
void AlphaCase(Rng& rng, Case& c) {
    using DibNS::CDibAlpha;
    const int kind = rng.Range(0, 9);
    static const char* const kNames[] = {"FillArgb",     "FillOver",      "FrameArgb",   "FrameOver",
                                         "SetAlphaRect", "MakeOpaque",    "Premultiply", "Unpremultiply",
                                         "DrawTextOver", "AlphaBlendToDC"};
    c.op = kNames[kind];
    const bool text = kind == 8;
    const int tw = text ? rng.Range(8, 96) : Side(rng), th = text ? rng.Range(8, 48) : Side(rng);
    CDibBitmap target;
    if (!MakeBitmap(target, tw, th)) return;
    const uint32_t argb = static_cast<uint32_t>(rng.Next());
    bool r = false;
    if (kind < 8) {
        Fill(target, rng, AnyAlpha(rng));
        const bool whole = rng.OneIn(6);
        const RECT rect = MakeRect(rng, tw, th, rng.OneIn(2));
        const RECT* pr = whole ? nullptr : &rect;
        const int alpha = rng.OneIn(8) ? rng.Range(-2, 300) : rng.Range(0, 255);
        c.call = Format("target %dx%d rect %s argb %08lx alpha %d", tw, th, whole ? "null" : RectText(rect).c_str(),
                        static_cast<unsigned long>(argb), alpha);
        Run(c, [&] {
            switch (kind) {
                case 0: r = CDibAlpha::FillArgb(&target, pr, argb); break;
                case 1: r = CDibAlpha::FillOver(&target, pr, argb); break;
                case 2: r = CDibAlpha::FrameArgb(&target, pr, argb); break;
                case 3: r = CDibAlpha::FrameOver(&target, pr, argb); break;
                case 4: r = CDibAlpha::SetAlphaRect(&target, pr, alpha); break;
                case 5: r = CDibAlpha::MakeOpaque(&target, pr); break;
                case 6: r = CDibAlpha::Premultiply(&target, pr); break;
                default: r = CDibAlpha::Unpremultiply(&target, pr); break;
            }
        });
        c.result = Format("r=%s t=%s", B(r), Hash(target).c_str());
        return;
    }
    if (kind == 9) {
        const int sw = Side(rng), sh = Side(rng);
        CDibBitmap source;
        if (!MakeBitmap(source, sw, sh)) return;
        Fill(target, rng, AnyAlpha(rng));
        Fill(source, rng, AnyAlpha(rng));
        // A source rectangle mostly inside the source; a destination of its size or twice it.
        const int sl = rng.Range(-1, sw - 1), st = rng.Range(-1, sh - 1);
        const RECT src{sl, st, sl + rng.Range(0, sw - sl + 1), st + rng.Range(0, sh - st + 1)};
        const int scale = rng.OneIn(3) ? 2 : 1;
        const int dl = rng.Range(-8, tw), dt = rng.Range(-8, th);
        const RECT dst{dl, dt, dl + (src.right - src.left) * scale, dt + (src.bottom - src.top) * scale};
        const int opacity = rng.OneIn(8) ? rng.Range(-1, 256) : rng.OneIn(3) ? 255 : rng.Range(0, 255);
        c.call = Format("target %dx%d source %dx%d dest %s src %s opacity %d", tw, th, sw, sh, RectText(dst).c_str(),
                        RectText(src).c_str(), opacity);
        Run(c, [&] {
            HDC dc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(dc, target.GetHandle());
            r = CDibAlpha::AlphaBlendToDC(dc, &source, dst, src, opacity);
            GdiFlush();
            SelectObject(dc, old);
            DeleteDC(dc);
        });
        c.result = Format("r=%s t=%s", B(r), Hash(target).c_str());
        return;
    }
    // Text with coverage on a transparent, translucent or opaque ground of one colour.
    static const uint32_t kGrounds[] = {0x00000000u, 0x80336699u, 0xFF808080u};
    const uint32_t ground = rng.Pick(kGrounds);
    FillUniform(target, ground);
    const std::wstring words = MakeText(rng);
    UINT format = 0;
    for (size_t i = 0; i < sizeof kFlags / sizeof kFlags[0]; ++i)
        if (rng.OneIn(kFlagOdds[i])) format |= kFlags[i].value;
    format &= ~static_cast<UINT>(DT_HIDEPREFIX | DT_PREFIXONLY);  // Wine draws them as without
    const RECT rect = rng.OneIn(4) ? MakeRect(rng, tw, th, false) : RECT{0, 0, tw, th};
    const bool clipped = rng.OneIn(3);
    const RECT clip = MakeRect(rng, tw, th, false);
    static const int kHeights[] = {-11, -13, -16, -20, -24, 13, 20};
    const int height = rng.Pick(kHeights);
    HFONT font =
        CreateFontW(height, 0, 0, 0, rng.OneIn(4) ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"DejaVu Sans");
    const uint32_t ink = (rng.OneIn(2) ? 0xFF000000u : argb & 0xFF000000u) | (argb & 0x00FFFFFFu);
    c.call = Format("target %dx%d ground %08lx text %s rect %s format %s font %d ink %08lx", tw, th,
                    static_cast<unsigned long>(ground), Escaped(words).c_str(), RectText(rect).c_str(),
                    FlagText(format).c_str(), height, static_cast<unsigned long>(ink));
    if (clipped) c.call += " clip " + RectText(clip);
    Run(c, [&] {
        r = clipped ? CDibAlpha::DrawTextOver(&target, words.c_str(), &clip, format, &rect, font, ink)
                    : CDibAlpha::DrawTextOver(&target, words.c_str(), &rect, format, font, ink);
    });
    DeleteObject(font);
    RECT allowed{0, 0, tw, th};
    if (!(format & DT_NOCLIP))
        allowed = RECT{std::max<LONG>(0, rect.left), std::max<LONG>(0, rect.top), std::min<LONG>(tw, rect.right),
                       std::min<LONG>(th, rect.bottom)};
    if (clipped)
        allowed = RECT{std::max(allowed.left, clip.left), std::max(allowed.top, clip.top),
                       std::min(allowed.right, clip.right), std::min(allowed.bottom, clip.bottom)};
    const Touched touched = PixelsWhere(
        target, [ground](uint32_t v) { return v != ground; }, allowed);
    // The rule's guarantees: on a transparent ground every touched pixel has the ink's colour exactly;
    // alpha never falls; an opaque ground stays opaque.
    bool rule = true;
    const uint32_t* p = static_cast<const uint32_t*>(target.GetDibData());
    for (int i = 0; p && i < tw * th; ++i) {
        if (p[i] == ground) continue;
        if (ground == 0 && (p[i] & 0x00FFFFFFu) != (ink & 0x00FFFFFFu)) rule = false;
        if ((p[i] >> 24) < (ground >> 24)) rule = false;
    }
    const bool sliver = allowed.right - allowed.left < 5 || allowed.bottom - allowed.top < 5;
    c.result = Format("r=%s %sink=%s inside=%d rule=%d ~box=%s ~n=%d ~glyphs=%s", B(r),
                      sliver || (ink >> 24) < 8 ? "~" : "", touched.count ? "yes" : "no", touched.inside ? 1 : 0,
                      rule ? 1 : 0, BoxText(touched).c_str(), touched.count, Hash(target).c_str());
}
// ==== end of alpha that survives drawing ====

// Nine-grid images and tiling.
void LayoutCase(Rng& rng, Case& c) {
    const int kind = rng.Range(0, 1);
    const int tw = Side(rng), th = Side(rng), sw = Side(rng), sh = Side(rng);
    CDibBitmap target, source;
    if (!MakeBitmap(target, tw, th) || !MakeBitmap(source, sw, sh)) return;
    Fill(target, rng, AnyAlpha(rng));
    Fill(source, rng, AnyAlpha(rng));
    bool r = false;
    if (kind == 0) {
        c.op = "GenerateDib";
        const RECT outer = rng.OneIn(3) ? RECT{0, 0, sw, sh} : MakeRect(rng, sw, sh, false);
        const RECT center = rng.OneIn(8) ? outer : MakeRect(rng, sw, sh, false);
        const int width = rng.OneIn(16) ? rng.Pick(kExtremes) : rng.Range(0, 64);
        const int height = rng.OneIn(16) ? rng.Pick(kExtremes) : rng.Range(0, 64);
        c.call = Format("source %dx%d outer %s center %s size %d x %d", sw, sh, RectText(outer).c_str(),
                        RectText(center).c_str(), width, height);
        // Sizes whose section would be huge are refused before anything is drawn; keep the others small.
        if (static_cast<int64_t>(width) * height * 4 > INT_MAX || width <= 0 || height <= 0 ||
            (width <= 64 && height <= 64)) {
            Run(c, [&] { r = CDibDrawAction::GenerateDib(&target, &source, outer, center, width, height); });
        } else {
            c.call += " (not run: too large)";
        }
    } else {
        c.op = "TileDrawTo";
        const RECT area = MakeRect(rng, tw, th, false);
        RECT tile = MakeRect(rng, sw, sh, false);
        c.call = Format("target %dx%d source %dx%d area %s tile %s", tw, th, sw, sh, RectText(area).c_str(),
                        RectText(tile).c_str());
        // Tiles a few pixels a side over a huge area would take long without telling anything new.
        const int64_t tiles = (std::llabs(static_cast<int64_t>(area.right) - area.left) /
                                   std::max<int64_t>(1, std::llabs(static_cast<int64_t>(tile.right) - tile.left)) +
                               1) *
                              (std::llabs(static_cast<int64_t>(area.bottom) - area.top) /
                                   std::max<int64_t>(1, std::llabs(static_cast<int64_t>(tile.bottom) - tile.top)) +
                               1);
        if (tiles <= 100000) {
            Run(c, [&] { r = CDibDrawAction::TileDrawTo(&target, &source, area, tile); });
        } else {
            c.call += " (not run: too many tiles)";
        }
    }
    c.result = Format("r=%s t=%s", B(r), Hash(target).c_str());
}

using CaseMaker = void (*)(Rng&, Case&);
struct Family {
    CaseMaker make;
    uint32_t weight;
};
// Text and the graphics-service copies get most of the cases: that is where the builds can differ.
const Family kFamilies[] = {{BlitCase, 2}, {CopyCase, 1},   {DCCase, 4},  {BitmapCopyCase, 4}, {FillCase, 2},
                            {TextCase, 6}, {LayoutCase, 2}, {RawCase, 3}, {AlphaCase, 3}};

void RunCase(uint64_t seed, long number) {
    Rng rng(seed * 0x100000001B3ull ^ static_cast<uint64_t>(number) * 0x9E3779B97F4A7C15ull);
    rng.Next();
    uint32_t total = 0;
    for (const Family& f : kFamilies) total += f.weight;
    uint32_t pick = rng.Below(total);
    CaseMaker make = kFamilies[0].make;
    for (const Family& f : kFamilies) {
        if (pick < f.weight) {
            make = f.make;
            break;
        }
        pick -= f.weight;
    }
    Case c;
    g_runningNumber = number;
    make(rng, c);
    PrintCase(number, c);
}

long ArgValue(int argc, char** argv, int& i) {
    if (i + 1 >= argc) {
        fprintf(stderr, "platform-compare: %s needs a value\n", argv[i]);
        exit(2);
    }
    char* end = nullptr;
    const long v = strtol(argv[++i], &end, 10);
    if (!end || *end || v < 0) {
        fprintf(stderr, "platform-compare: %s: not a count: %s\n", argv[i - 1], argv[i]);
        exit(2);
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    long cases = 3000, first = 0, seed = 13;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--cases")) cases = ArgValue(argc, argv, i);
        else if (!strcmp(argv[i], "--first")) first = ArgValue(argc, argv, i);
        else if (!strcmp(argv[i], "--seed")) seed = ArgValue(argc, argv, i);
        else if (!strcmp(argv[i], "--dump")) g_dump = true;
        else {
            fprintf(stderr, "usage: platform-compare [--cases N] [--first K] [--seed S] [--dump]\n");
            return 2;
        }
    }
#if defined(_WIN32)
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(OnCrash);
#else
    signal(SIGSEGV, OnCrash);
    signal(SIGBUS, OnCrash);
    signal(SIGFPE, OnCrash);
    signal(SIGABRT, OnCrash);
#endif
    for (long n = first; n < cases; ++n) RunCase(static_cast<uint64_t>(seed), n);
    return 0;
}
