// dibtool demo: a sample application screen painted from images generated here, using every
// drawing operation of the library once or more.
#include "Commands.h"
#include "Image.h"
#include "Streams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace dibtool {

using DibNS::CDibAlpha;
using DibNS::CDibBitmap;
using DibNS::CDibDrawAction;
using DibNS::DibArgb;

namespace {

// The bitmaps and the printed size follow these two, but the window, the notification and the
// status text in PaintScreen use literal numbers. A change here means laying those out again.
constexpr int kScreenW = 800;
constexpr int kScreenH = 500;
constexpr double kPi = 3.14159265358979323846;

// Each channel is clamped before it is shifted, so a sum that runs past 255 cannot spill into the
// next byte. Alpha takes the top byte and blue the lowest: Argb(255, 44, 58, 82) gives 0xFF2C3A52.
uint32_t Argb(int a, int r, int g, int b) {
    auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

// Channels run from 0 to 255 but stay fractional, so several Mix calls can be chained and the
// rounding happens once, in Pixel.
struct Color {
    double r, g, b;
};

Color Mix(Color a, Color b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Adding 0.5 before the cast rounds to the nearest value, so alpha 0.5 becomes 128. The colour is
// stored as it is, not multiplied by alpha.
uint32_t Pixel(Color c, double alpha = 1.0) {
    return Argb(static_cast<int>(alpha * 255 + 0.5), static_cast<int>(c.r + 0.5), static_cast<int>(c.g + 0.5),
                static_cast<int>(c.b + 0.5));
}

RECT R(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

// Fraction of the 4x4 sub-samples of pixel (x, y) for which inside() holds: an antialiased edge.
double Coverage(int x, int y, const std::function<bool(double, double)>& inside) {
    // Samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel in both directions, so the result is a
    // multiple of 1/16: 8 hits give 0.5. inside() runs 16 times per pixel, which is why the shapes
    // passed in are kept simple to evaluate.
    int n = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) n += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
    return n / 16.0;
}

// t is the point's projection onto the segment as a fraction of its length. Clamping it makes
// points beyond an end measure to that end, which gives strokes round caps. The two ends must
// differ, because the squared length is the divisor.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Signed distance to a rounded rectangle (negative inside).
double RoundedBox(double px, double py, double l, double t, double r, double b, double radius) {
    // The box is first shrunk by the radius; q is how far the point lies outside that inner box on
    // each axis. For 16 x 24 with radius 5.5 the inner half-size is 2.5 x 6.5. Point (0, 12) has
    // qx = 5.5 and gives 5.5 - 5.5 = 0, on the edge; corner (0, 0) gives 7.78 - 5.5 = 2.28,
    // outside.
    const double cx = (l + r) / 2, cy = (t + b) / 2;
    const double hx = (r - l) / 2 - radius, hy = (b - t) / 2 - radius;
    const double qx = std::abs(px - cx) - hx, qy = std::abs(py - cy) - hy;
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

bool InStar(double px, double py, double cx, double cy, double outer, double inner) {
    // Even-odd test against the ten corners of a five-pointed star.
    double xs[10], ys[10];
    // Corners are 36 degrees apart and alternate between the outer and inner radius. The first is
    // at -90 degrees, which points up because y grows downwards.
    for (int i = 0; i < 10; ++i) {
        const double angle = -kPi / 2 + i * kPi / 5;
        const double rad = i % 2 ? inner : outer;
        xs[i] = cx + rad * std::cos(angle);
        ys[i] = cy + rad * std::sin(angle);
    }
    bool in = false;
    // j trails i by one, so the first edge joins corner 9 to corner 0 and closes the outline. The
    // slope is evaluated only when the edge's ends lie on different sides of py, so the division
    // by their height difference never meets zero.
    for (int i = 0, j = 9; i < 10; j = i++)
        if ((ys[i] > py) != (ys[j] > py) && px < (xs[j] - xs[i]) * (py - ys[i]) / (ys[j] - ys[i]) + xs[i]) in = !in;
    return in;
}

// --- images generated in code ---------------------------------------------------------------------

// The desktop pattern: a dark slate tile with a faint diagonal weave.
void MakeDesktopTile(CDibBitmap& tile) {
    CreateImage(tile, 24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            // The stripes repeat every 24 pixels, the tile's own size, so they run on unbroken
            // from one tile to the next. Where marks overlap their brightness adds up: pixel (0,
            // 0) gets 9 + 5 = 14 and becomes (58, 72, 96).
            int v = 0;
            if ((x + y) % 24 < 2) v += 9;
            // Adding 24 keeps the left side of % from going negative. At x = 0, y = 5 the plain
            // remainder would be -5, which passes the < 2 test; with the 24 it is 19 and fails it.
            if ((x - y + 24) % 24 < 2) v += 5;
            if (x % 12 == 6 && y % 12 == 6) v += 14;
            SetPixelAt(tile, x, y, Argb(255, 44 + v, 58 + v, 82 + v));
        }
}

// The button skin: 16 x 24 pixels, a rounded, bordered, softly shaded face with transparent corners.
// Nine-grid margins of 6 pixels keep the corners round at every size.
void MakeButtonSkin(CDibBitmap& skin) {
    // The size and the 6 pixel margins are repeated as rectangles in Painter::Button and
    // Painter::ScaledButton, so change them together. The corner radius of 5.5 stays below 6,
    // which keeps the curve inside the unstretched corners.
    const int w = 16, h = 24;
    CreateImage(skin, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double outer =
                Coverage(x, y, [&](double px, double py) { return RoundedBox(px, py, 0, 0, w, h, 5.5) < 0; });
            // The face is the outer shape inset by one pixel with its radius also one smaller, so
            // the border keeps the same width around the corners.
            const double face =
                Coverage(x, y, [&](double px, double py) { return RoundedBox(px, py, 1, 1, w - 1, h - 1, 4.5) < 0; });
            const Color top{255, 255, 255}, bottom{222, 227, 235}, border{118, 128, 146};
            // Rows 2 to 22 carry the gradient and Mix clamps the rows beyond. Row 12 has t = 10 /
            // 20 = 0.5.
            Color c = Mix(top, bottom, (y - 2) / double(h - 4));
            if (y == 1) c = {255, 255, 255};
            // face / outer is the share of the covered area that belongs to the face; the rest
            // shows the border. Pixel (0, 12) has outer 1 and face 0, so it is pure border. The
            // test on outer avoids 0 / 0 in the corners, where alpha is 0 anyway.
            c = Mix(border, c, outer > 0 ? face / outer : 0);
            SetPixelAt(skin, x, y, Pixel(c, outer));
        }
}

enum class Glyph { Check, Plus, Play, Heart, Cross };

// A round or rounded-square icon with a white glyph; its edge is antialiased through the alpha bytes.
void MakeIcon(CDibBitmap& icon, int size, Color base, Glyph glyph, bool round) {
    CreateImage(icon, size, size);
    const double s = size;
    // The outline stops half a pixel short of the bitmap on each side, so the edge pixels have
    // room for partial coverage. At size 32 the circle's radius is 15.5.
    auto shape = [&](double px, double py) {
        return round ? std::hypot(px - s / 2, py - s / 2) < s / 2 - 0.5
                     : RoundedBox(px, py, 0.5, 0.5, s - 0.5, s - 0.5, s * 0.22) < 0;
    };
    auto mark = [&](double px, double py) {
        // Glyphs are described in fractions of the icon size, so the same numbers serve sizes 16,
        // 18 and 32. t is half the stroke width: at 32 pixels a stroke is 0.18 * 32, about 5.8
        // pixels, wide.
        const double u = px / s, v = py / s, t = 0.09;
        switch (glyph) {
            case Glyph::Check:
                return SegmentDistance(u, v, 0.28, 0.52, 0.44, 0.68) < t ||
                       SegmentDistance(u, v, 0.44, 0.68, 0.74, 0.34) < t;
            case Glyph::Plus:
                return SegmentDistance(u, v, 0.5, 0.26, 0.5, 0.74) < t ||
                       SegmentDistance(u, v, 0.26, 0.5, 0.74, 0.5) < t;
            case Glyph::Play: {
                // A triangle with its upright side at u = 0.38 and its tip at 0.72. The allowed
                // half-height falls evenly from 0.25 at the side to almost nothing at the tip.
                const double x = u - 0.38, y = v - 0.5;
                return x > 0 && x < 0.34 && std::abs(y) < 0.25 * (1 - x / 0.34) + 0.001;
            }
            case Glyph::Heart: {
                // An implicit heart curve, negative inside. y is turned over because rows grow
                // downwards and the formula expects the lobes at positive y.
                const double x = (u - 0.5) * 2.6, y = (0.45 - v) * 2.6;
                const double a = x * x + y * y - 0.55;
                return a * a * a - x * x * y * y * y < 0;
            }
            case Glyph::Cross:
                return SegmentDistance(u, v, 0.3, 0.3, 0.7, 0.7) < t || SegmentDistance(u, v, 0.7, 0.3, 0.3, 0.7) < t;
        }
        return false;
    };
    const Color light = Mix(base, Color{255, 255, 255}, 0.35), dark = Mix(base, Color{0, 0, 0}, 0.25);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double cover = Coverage(x, y, shape);
            // The glyph is counted only where the icon's shape also holds, so ink cannot exceed
            // cover and ink / cover below stays between 0 and 1.
            const double ink = Coverage(x, y, [&](double px, double py) { return shape(px, py) && mark(px, py); });
            Color c = Mix(light, dark, y / s);
            // Dividing by cover keeps the blend right on edge pixels: the colour describes just
            // the covered part, while alpha alone carries how much is covered.
            c = Mix(c, Color{255, 255, 255}, cover > 0 ? ink / cover : 0);
            SetPixelAt(icon, x, y, Pixel(c, cover));
        }
}

enum class Scene { Sunset, Night, Hills };

// A small landscape picture to show as smoothly scaled thumbnails.
void MakePicture(CDibBitmap& picture, Scene scene) {
    // PaintScreen passes 192 x 120 as the source rectangle when it scales the picture, so the two
    // must agree.
    const int w = 192, h = 120;
    CreateImage(picture, w, h);
    // A fixed seed puts the stars in the same places on every run, so the picture is repeatable.
    uint32_t seed = 12345;
    auto random = [&seed]() {
        // The multiplication is meant to wrap, which is well defined for unsigned values. The
        // result is taken from bits 16 to 30, giving 0 to 32767.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    std::vector<bool> star(static_cast<size_t>(w * h), false);
    // The modulus is 192 * 70 = 13440, so stars fall only in the top 70 rows. Repeated positions
    // simply coincide, leaving at most 70 stars.
    for (int i = 0; i < 70; ++i) star[random() % (w * 70)] = true;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double fy = y / double(h);
            // Each ridge is the row where its hills begin at this column; y beyond it is land. The
            // two sines keep the far ridge between rows 50 and 82 and the near one between 72 and
            // 96.
            const double farRidge = 66 + 10 * std::sin(x * 0.045 + 1.0) + 6 * std::sin(x * 0.13);
            const double nearRidge = 84 + 8 * std::sin(x * 0.03 + 2.5) + 4 * std::sin(x * 0.11 + 0.7);
            Color c;
            // Each scene paints from back to front: sky, things in the sky, far ridge, near ridge.
            // Later tests overwrite earlier colours, so reordering them would put a star or the
            // sun in front of the hills.
            switch (scene) {
                case Scene::Sunset: {
                    // Both blends share the colour at fy = 0.45, row 54, so no seam shows. The
                    // second ends at 0.75, row 90, and Mix holds its last colour below that.
                    c = fy < 0.45 ? Mix(Color{52, 36, 104}, Color{232, 104, 72}, fy / 0.45)
                                  : Mix(Color{232, 104, 72}, Color{255, 196, 112}, (fy - 0.45) / 0.3);
                    const double sun = std::hypot(x - 128.0, y - 62.0);
                    // The disc is solid up to 14.5 pixels from its centre and fades into the sky
                    // over the next 1.5. At 15.25 the mix is half and half.
                    if (sun < 16) c = Mix(Color{255, 240, 180}, c, std::max(0.0, sun - 14.5) / 1.5);
                    if (y > farRidge) c = Color{94, 44, 82};
                    if (y > nearRidge) c = Color{48, 24, 52};
                    // Row 100 lies below the lowest point of both ridges, so this band covers land
                    // in every column.
                    if (y > 100) c = Mix(Color{90, 50, 90}, Color{40, 20, 50}, (y - 100) / 20.0);
                    break;
                }
                case Scene::Night: {
                    c = Mix(Color{8, 12, 40}, Color{40, 60, 120}, fy);
                    if (star[static_cast<size_t>(y * w + x)]) c = Color{255, 255, 230};
                    // The crescent is what remains of a disc of radius 12 after a disc of radius
                    // 10, shifted right and up, is cut out of it.
                    const double moon = std::hypot(x - 48.0, y - 30.0), bite = std::hypot(x - 54.0, y - 26.0);
                    if (moon < 12 && bite > 10) c = Color{250, 244, 210};
                    if (y > farRidge + 6) c = Color{22, 30, 56};
                    if (y > nearRidge + 8) c = Color{10, 14, 28};
                    break;
                }
                case Scene::Hills: {
                    c = Mix(Color{90, 160, 230}, Color{200, 230, 250}, fy / 0.6);
                    // Dividing the horizontal distance flattens a circle into an ellipse: the
                    // first cloud is 9 pixels high from its centre and 9 * 2.2 = 19.8 wide.
                    const double cloud = std::hypot((x - 60.0) / 2.2, y - 28.0),
                                 cloud2 = std::hypot((x - 140.0) / 2.6, y - 20.0);
                    if (cloud < 9 || cloud2 < 7) c = Color{255, 255, 255};
                    // The shade depends on the depth below the ridge, not on the row, so the
                    // lighter band follows the outline of the hills.
                    if (y > farRidge + 4) c = Mix(Color{100, 170, 80}, Color{70, 140, 60}, (y - farRidge) / 40.0);
                    if (y > nearRidge + 6) c = Mix(Color{60, 130, 50}, Color{40, 100, 40}, (y - nearRidge) / 30.0);
                    break;
                }
            }
            SetPixelAt(picture, x, y, Pixel(c));
        }
}

// Pixel art with a colour key: '.' is the key, the other characters are looked up in the palette.
// Key pixels get alpha 0, so the key matches however the graphics service compares pixels.
constexpr COLORREF kKey = RGB(255, 0, 255);

// The width comes from the first row, so there must be at least one row and no row may be shorter
// than the first. The palette is never asked about '.', and must not return the key colour for a
// pixel that should show.
void MakeSprite(CDibBitmap& sprite, const std::vector<const char*>& rows,
                const std::function<uint32_t(char)>& palette) {
    const int h = static_cast<int>(rows.size()), w = static_cast<int>(std::char_traits<char>::length(rows[0]));
    CreateImage(sprite, w, h);
    // The key is red 255, green 0, blue 255. With red and blue equal it reads the same in this
    // ARGB value as in a COLORREF, which orders those channels the other way round.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetPixelAt(sprite, x, y, rows[y][x] == '.' ? 0x00FF00FFu : palette(rows[y][x]));
}

// A colour key either matches or does not, so the star has hard edges: one test at each pixel's
// centre, without partial coverage.
void MakeStar(CDibBitmap& sprite, Color fill, Color edge) {
    const int n = 13;
    CreateImage(sprite, n, n);
    auto in = [&](int x, int y) {
        // Coordinates outside the bitmap count as outside the star, so a star pixel in the first
        // or last row or column is drawn as edge. The centre is at 7.0 rather than 6.5 because a
        // star reaches further up than down: it spans about 0.4 to 12.3 of the 13 rows.
        return x >= 0 && y >= 0 && x < n && y < n && InStar(x + 0.5, y + 0.5, 6.5, 7.0, 6.6, 2.7);
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            uint32_t p = 0x00FF00FFu;
            // A star pixel is filled only when its four direct neighbours also belong to the star;
            // otherwise it is part of the one-pixel outline.
            if (in(x, y))
                p = (in(x - 1, y) && in(x + 1, y) && in(x, y - 1) && in(x, y + 1)) ? Pixel(fill) : Pixel(edge);
            SetPixelAt(sprite, x, y, p);
        }
}

// A vertical gradient one pixel wide, stretched into bars.
void MakeGradient(CDibBitmap& strip, int height, Color top, Color bottom) {
    // The height must be at least 2, since height - 1 is the divisor. Dividing by it makes the
    // last row exactly the bottom colour.
    CreateImage(strip, 1, height);
    for (int y = 0; y < height; ++y) SetPixelAt(strip, 0, y, Pixel(Mix(top, bottom, y / double(height - 1))));
}

// --- painting -------------------------------------------------------------------------------------

struct Font {
    // Owned by this object and deleted with it, so the Font must outlive every call that uses the
    // handle. It is null if the font could not be created.
    HFONT handle;
    // A negative height asks GDI for the character height without internal leading; a positive one
    // would mean the whole cell and give smaller letters.
    Font(int height, int weight, bool italic = false)
        : handle(CreateFontW(-height, 0, 0, 0, weight, italic ? 1 : 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma")) {}
    ~Font() {
        if (handle) DeleteObject(handle);
    }
    // A copy would hold the same handle and delete it a second time.
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
};

// Draws on a bitmap it only refers to, so the bitmap must outlive it. A failed operation is noted
// by name and painting goes on, which lets RunDemo report the refusals together at the end.
class Painter {
public:
    explicit Painter(CDibBitmap& screen) : m_screen(screen) {}

    // The name reaches the user in the final error, so it tells calls apart by purpose where one
    // operation serves several. Repeats are kept here and folded by RunDemo.
    void Check(bool ok, const char* what) {
        if (!ok) m_refused.push_back(what);
    }
    const std::vector<std::string>& Refused() const { return m_refused; }

    void Fill(const RECT& r, COLORREF c) { CDibDrawAction::FillColor(&m_screen, &r, c); }
    void Frame(const RECT& r, COLORREF c) { CDibDrawAction::FrameRect(&m_screen, &r, c); }

    // DT_NOPREFIX is added for every caller, so an ampersand in a text is printed instead of
    // underlining the next letter.
    void Text(const wchar_t* text, const RECT& r, UINT format, const Font& font, COLORREF color) {
        Check(CDibDrawAction::DrawTextExW(&m_screen, text, &r, format | DT_NOPREFIX, font.handle, color),
              "DrawTextExW");
    }

    // A nine-grid button of any size from the one skin, composited by its alpha, with a centred label.
    void Button(const CDibBitmap& skin, const RECT& r, const wchar_t* label, const Font& font) {
        CDibBitmap face;
        // The centre rectangle leaves 6 pixels on each side of the 16 x 24 skin. For a 58 x 20
        // chip the corners keep their size and the middle becomes 46 x 8.
        const RECT outer = R(0, 0, 16, 24), center = R(6, 6, 10, 18);
        Check(CDibDrawAction::GenerateDib(&face, &skin, outer, center, r.right - r.left, r.bottom - r.top),
              "GenerateDib");
        Check(CDibDrawAction::AlphaDrawTo(&m_screen, &face, r.left, r.top), "AlphaDrawTo (button)");
        Text(label, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, font, RGB(32, 38, 48));
    }

    // The same skin for a display at `percent` %: its margins scaled with it and every piece smoothly.
    void ScaledButton(const CDibBitmap& skin, const RECT& r, const wchar_t* label, const Font& font, int percent) {
        CDibBitmap face;
        // DrawNineGrid paints into a bitmap that must already exist, so the face is created at the
        // button's size first; Button leaves that to GenerateDib.
        CreateImage(face, r.right - r.left, r.bottom - r.top);
        CDibDrawAction::NineGridOptions o;
        // Adding 50 before the division rounds to the nearest pixel: 150 % gives 950 / 100 = 9,
        // and 125 % gives 800 / 100 = 8 for an exact 7.5. These are the margins on the
        // destination; the source rectangles below stay in skin pixels.
        o.left = o.top = o.right = o.bottom = (6 * percent + 50) / 100;
        Check(CDibDrawAction::DrawNineGrid(&face, &skin, R(0, 0, r.right - r.left, r.bottom - r.top), R(0, 0, 16, 24),
                                           R(6, 6, 10, 18), o),
              "DrawNineGrid");
        Check(CDibDrawAction::AlphaDrawTo(&m_screen, &face, r.left, r.top), "AlphaDrawTo (button)");
        Text(label, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, font, RGB(32, 38, 48));
    }

    void Icon(const CDibBitmap& icon, int x, int y) {
        Check(CDibDrawAction::AlphaDrawTo(&m_screen, &icon, x, y), "AlphaDrawTo (icon)");
    }

    // A darker copy of a rectangle blended over itself: a constant-opacity shadow.
    void Shade(const RECT& r, int opacity) {
        CDibBitmap black;
        CreateImage(black, r.right - r.left, r.bottom - r.top, 0xFF000000u);
        // The source rectangle starts at 0, 0 because it is in the black bitmap's own coordinates,
        // while left and top give the place on the screen.
        const RECT all = R(0, 0, r.right - r.left, r.bottom - r.top);
        Check(CDibDrawAction::AlphaBlendDrawTo(&m_screen, &black, r.left, r.top, &all, opacity),
              "AlphaBlendDrawTo (shadow)");
    }

private:
    CDibBitmap& m_screen;
    std::vector<std::string> m_refused;
};

// Width of a text in a font, for placing a selection over part of it.
int TextWidth(const wchar_t* text, const Font& font) {
    // Measuring needs a device context with the font selected but no drawing surface. Any failure
    // yields 0, so callers must cope with a zero width.
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    HGDIOBJ old = SelectObject(dc, font.handle);
    SIZE size{};
    int length = 0;
    while (text[length]) ++length;
    const bool ok = GetTextExtentPoint32W(dc, text, length, &size) != 0;
    // The font must leave the device context before its owner deletes it, since GDI objects should
    // not be deleted while selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    return ok ? size.cx : 0;
}

// Later drawing covers earlier drawing, so the order of the sections is the stacking order.
// Positions derive from win, then from the side and content edges computed on the way, so most
// parts move along with the window.
void PaintScreen(CDibBitmap& screen, Painter& p) {
    const Font body(13, FW_NORMAL), bold(13, FW_BOLD), title(14, FW_BOLD), heading(22, FW_BOLD), small(11, FW_NORMAL),
        italic(12, FW_NORMAL, true);
    const Color accent{37, 99, 185};

    // Desktop: one small tile repeated over the whole screen.
    CDibBitmap tile;
    MakeDesktopTile(tile);
    p.Check(CDibDrawAction::TileDrawTo(&screen, &tile, R(0, 0, kScreenW, kScreenH), R(0, 0, 24, 24)), "TileDrawTo");

    // The window, its shadow blended at one opacity.
    const RECT win = R(28, 20, 772, 468);
    // Drawn before the window, which then covers all but a strip 8 pixels wide on the right and 10
    // high at the bottom.
    p.Shade(R(win.left + 8, win.top + 10, win.right + 8, win.bottom + 10), 96);
    p.Fill(win, RGB(250, 250, 251));

    // Title bar: a one-pixel gradient stretched to the bar, an icon, the title, the caption glyphs.
    CDibBitmap gradient;
    MakeGradient(gradient, 30, Color{58, 116, 204}, Color{34, 80, 156});
    CDibDrawAction::StretchDrawTo(&screen, &gradient, R(win.left, win.top, win.right, win.top + 30), R(0, 0, 1, 30));
    CDibBitmap appIcon;
    MakeIcon(appIcon, 18, Color{255, 180, 40}, Glyph::Play, false);
    p.Icon(appIcon, win.left + 8, win.top + 6);
    p.Text(L"DibModule Gallery \x2014 demo.bmp", R(win.left + 34, win.top, win.right - 120, win.top + 30),
           DT_LEFT | DT_VCENTER | DT_SINGLELINE, title, RGB(255, 255, 255));

    const uint32_t white = 0xFFFFFFFFu;
    // MakeSprite handles '.' itself, so any other character may become white.
    auto glyph = [white](char) { return white; };
    CDibBitmap minimize, maximize, closeGlyph;
    MakeSprite(minimize,
               {"..........", "..........", "..........", "..........", "..........", "..........", "..........",
                "..........", "##########", "##########"},
               glyph);
    MakeSprite(maximize,
               {"##########", "##########", "#........#", "#........#", "#........#", "#........#", "#........#",
                "#........#", "#........#", "##########"},
               glyph);
    MakeSprite(closeGlyph,
               {"##......##", "###....###", ".###..###.", "..######..", "...####...", "...####...", "..######..",
                ".###..###.", "###....###", "##......##"},
               glyph);
    const RECT rect10 = R(0, 0, 10, 10);
    const int capTop = win.top + 10;
    // The red field must come before the cross drawn on it. The field is 44 wide and the cross 10,
    // so 17 pixels on either side centre it, which is the 27 from the right edge used below.
    p.Fill(R(win.right - 44, win.top, win.right, win.top + 30), RGB(210, 54, 54));
    p.Check(CDibDrawAction::TransparentDrawTo(&screen, &minimize, win.right - 112, capTop, &rect10, kKey),
            "TransparentDrawTo");
    p.Check(CDibDrawAction::TransparentDrawTo(&screen, &maximize, win.right - 72, capTop, &rect10, kKey),
            "TransparentDrawTo");
    p.Check(CDibDrawAction::TransparentDrawTo(&screen, &closeGlyph, win.right - 27, capTop, &rect10, kKey),
            "TransparentDrawTo");

    // Toolbar: icons composited by their alpha, then the gray twins of two of them, disabled.
    const int barTop = win.top + 30, barBottom = barTop + 46;
    p.Fill(R(win.left, barTop, win.right, barBottom), RGB(240, 242, 246));
    p.Fill(R(win.left, barBottom - 1, win.right, barBottom), RGB(214, 219, 227));
    struct IconStyle {
        Color color;
        Glyph glyph;
        bool round;
    };
    const IconStyle styles[] = {{{46, 160, 67}, Glyph::Check, true},
                                {{37, 99, 235}, Glyph::Plus, false},
                                {{234, 120, 24}, Glyph::Play, true},
                                {{219, 39, 119}, Glyph::Heart, false},
                                {{220, 50, 50}, Glyph::Cross, true}};
    // The small icons are generated at their own size rather than scaled down. The sidebar and the
    // notification use them later.
    CDibBitmap icons[5], smallIcons[5];
    for (int i = 0; i < 5; ++i) {
        MakeIcon(icons[i], 32, styles[i].color, styles[i].glyph, styles[i].round);
        MakeIcon(smallIcons[i], 16, styles[i].color, styles[i].glyph, styles[i].round);
    }
    int x = win.left + 14;
    // Each step is the 32 pixel icon plus a gap of 10. x is left after the last icon, so the
    // separator and the disabled icons follow on from it.
    for (int i = 0; i < 5; ++i, x += 42) p.Icon(icons[i], x, barTop + 7);
    p.Fill(R(x + 2, barTop + 9, x + 3, barBottom - 9), RGB(200, 206, 216));
    x += 14;
    for (int i = 3; i < 5; ++i, x += 42) {
        CDibBitmap disabled;
        p.Check(CDibDrawAction::GrayTo(&disabled, &icons[i]), "GrayTo");
        // Disabled icons are drawn at half strength: halve the alpha the gray copy kept.
        auto* bits = static_cast<unsigned char*>(disabled.GetWriteDibData());
        // Alpha is the fourth byte of each 4-byte pixel, hence the start at 3 and the step of 4;
        // 255 becomes 127. If no writable data is returned the loop does not run and the icon
        // keeps its full strength.
        for (int k = 3; bits && k < disabled.GetDibByteSize(); k += 4)
            bits[k] = static_cast<unsigned char>(bits[k] / 2);
        p.Icon(disabled, x, barTop + 7);
    }

    // Search field, with part of its text selected by inversion.
    const RECT field = R(win.right - 250, barTop + 10, win.right - 14, barBottom - 10);
    p.Fill(field, RGB(255, 255, 255));
    p.Frame(field, RGB(168, 176, 190));
    const wchar_t* before = L"paint in ";
    const RECT textBox = R(field.left + 8, field.top, field.right - 8, field.bottom);
    p.Text(L"paint in memory, fast", textBox, DT_LEFT | DT_VCENTER | DT_SINGLELINE, body, RGB(30, 34, 42));
    // The selection starts where "paint in " ends and stops where "paint in memory" ends, so both
    // must stay beginnings of the text drawn above and be measured in the same font.
    const int selLeft = textBox.left + TextWidth(before, body);
    const int selRight = textBox.left + TextWidth(L"paint in memory", body);
    // If measuring fails both widths are 0; the max still leaves a selection one pixel wide
    // instead of an empty one.
    const RECT selection = R(selLeft, field.top + 4, std::max(selLeft + 1, selRight), field.bottom - 4);
    // Works on the pixels already there, so the text has to be drawn first.
    CDibDrawAction::DrawInvert(&screen, &selection, RGB(255, 255, 255));

    // Sidebar.
    const RECT side = R(win.left, barBottom, win.left + 184, win.bottom - 28);
    p.Fill(side, RGB(44, 50, 62));
    p.Text(L"LIBRARY", R(side.left + 16, side.top + 12, side.right, side.top + 30), DT_LEFT | DT_SINGLELINE, small,
           RGB(140, 152, 170));
    const wchar_t* items[] = {L"All images", L"Buttons", L"Thumbnails", L"Favourites", L"Rejected"};
    // For each sidebar row, the index into smallIcons; the rows do not follow the toolbar's order.
    const int itemIcon[] = {1, 0, 2, 3, 4};
    for (int i = 0; i < 5; ++i) {
        const int top = side.top + 36 + i * 30;
        const RECT row = R(side.left, top, side.right, top + 30);
        const bool selected = i == 2;
        if (selected) {
            p.Fill(row, RGB(accent.r, accent.g, accent.b));
            p.Fill(R(row.left, row.top, row.left + 4, row.bottom), RGB(255, 190, 60));
        }
        // An offset of 7 centres a 16 pixel icon in the 30 pixel row.
        p.Icon(smallIcons[itemIcon[i]], side.left + 16, top + 7);
        p.Text(items[i], R(side.left + 42, top, side.right - 40, top + 30), DT_LEFT | DT_VCENTER | DT_SINGLELINE,
               selected ? bold : body, selected ? RGB(255, 255, 255) : RGB(214, 220, 230));
        const wchar_t* counts[] = {L"12", L"4", L"3", L"5", L"1"};
        p.Text(counts[i], R(side.right - 44, top, side.right - 14, top + 30), DT_RIGHT | DT_VCENTER | DT_SINGLELINE,
               small, selected ? RGB(220, 232, 255) : RGB(140, 152, 170));
    }
    p.Text(L"Storage", R(side.left + 16, side.bottom - 60, side.right - 16, side.bottom - 44), DT_LEFT | DT_SINGLELINE,
           small, RGB(140, 152, 170));
    // Shares the rectangle of "Storage": one is aligned left, the other right, so they sit on one
    // line.
    p.Text(L"1.4 MB", R(side.left + 16, side.bottom - 60, side.right - 16, side.bottom - 44), DT_RIGHT | DT_SINGLELINE,
           small, RGB(140, 152, 170));
    p.Fill(R(side.left + 16, side.bottom - 40, side.right - 16, side.bottom - 34), RGB(70, 78, 94));
    p.Fill(R(side.left + 16, side.bottom - 40, side.left + 16 + 62, side.bottom - 34), RGB(255, 190, 60));

    // Content: heading, chips from the button skin, a wrapped paragraph.
    CDibBitmap skin;
    MakeButtonSkin(skin);
    const int cl = side.right + 22, cr = win.right - 22;
    p.Text(L"Thumbnails", R(cl, barBottom + 12, cr, barBottom + 42), DT_LEFT | DT_VCENTER | DT_SINGLELINE, heading,
           RGB(24, 28, 36));
    // A badge: text on an opaque background of its own.
    const int badgeLeft = cl + TextWidth(L"Thumbnails", heading) + 12;
    const RECT badge = R(badgeLeft, barBottom + 19, badgeLeft + 80, barBottom + 37);
    // Painter::Text has no background colour, so the library is called directly and DT_NOPREFIX
    // has to be given by hand.
    p.Check(CDibDrawAction::DrawTextExW(&screen, L" NEW ", &badge, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                                        small.handle, RGB(255, 255, 255), RGB(234, 120, 24)),
            "DrawTextExW (opaque)");
    p.Text(L"3 of 12 images", R(cl, barBottom + 12, cr, barBottom + 42), DT_RIGHT | DT_VCENTER | DT_SINGLELINE, body,
           RGB(110, 118, 130));
    const wchar_t* chips[] = {L"BMP", L"32-bit", L"alpha"};
    int chipX = cl;
    for (const wchar_t* chip : chips) {
        p.Button(skin, R(chipX, barBottom + 48, chipX + 58, barBottom + 68), chip, small);
        chipX += 64;
    }
    p.Text(L"Pictures made in code and scaled smoothly into frames; the last caption is clipped.",
           R(chipX + 12, barBottom + 44, cr, barBottom + 76), DT_LEFT | DT_WORDBREAK, italic, RGB(92, 100, 114));

    // Thumbnails: three pictures stretched to the same box, framed and captioned.
    const Scene scenes[] = {Scene::Sunset, Scene::Night, Scene::Hills};
    const wchar_t* captions[] = {L"sunset.bmp", L"night-sky.bmp", L"green-hills-in-the-morning-light.bmp"};
    // The space left over is split into two gaps. The content runs from 234 to 750, so (516 - 480)
    // / 2 = 18 and the third picture ends exactly at the right edge.
    const int thumbW = 160, thumbH = 100, gap = (cr - cl - 3 * thumbW) / 2;
    const int thumbTop = barBottom + 92;
    for (int i = 0; i < 3; ++i) {
        CDibBitmap picture;
        MakePicture(picture, scenes[i]);
        const int left = cl + i * (thumbW + gap);
        const RECT box = R(left, thumbTop, left + thumbW, thumbTop + thumbH);
        p.Shade(R(box.left + 3, box.top + 3, box.right + 3, box.bottom + 3), 40);
        // 192 x 120 to 160 x 100 is the same factor, 5/6, both ways, so the picture keeps its
        // proportions.
        p.Check(CDibDrawAction::ScaleDrawTo(&screen, &picture, box, R(0, 0, 192, 120)), "ScaleDrawTo");
        // The frame lies one pixel outside the box and so hides none of the picture. It is drawn
        // after the shadow, which would otherwise darken it.
        p.Frame(R(box.left - 1, box.top - 1, box.right + 1, box.bottom + 1), RGB(176, 184, 196));
        const RECT caption = R(box.left, box.bottom + 6, box.right, box.bottom + 24);
        if (i < 2) {
            p.Text(captions[i], caption, DT_CENTER | DT_SINGLELINE, body, RGB(40, 46, 56));
        } else {
            // Laid out wider than the frame, clipped to it.
            const RECT wide = R(caption.left, caption.top, caption.left + 400, caption.bottom);
            // The caption rectangle clips while the 400 pixel one lays out, so the line starts at
            // the frame's left edge and is cut at its right edge.
            p.Check(CDibDrawAction::DrawTextExW(&screen, captions[i], &caption, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX,
                                                &wide, body.handle, RGB(40, 46, 56)),
                    "DrawTextExW (clipped)");
        }
    }

    // Rating: colour-keyed stars, 1:1 and stretched to twice their size.
    CDibBitmap goldStar, grayStar;
    MakeStar(goldStar, Color{255, 196, 40}, Color{196, 128, 16});
    MakeStar(grayStar, Color{214, 219, 227}, Color{160, 168, 180});
    const int rateTop = thumbTop + thumbH + 36;
    p.Text(L"Rating", R(cl, rateTop, cl + 90, rateTop + 26), DT_LEFT | DT_VCENTER | DT_SINGLELINE, bold,
           RGB(40, 46, 56));
    const RECT star13 = R(0, 0, 13, 13);
    for (int i = 0; i < 5; ++i) {
        // 26 is twice the 13 pixel star, so every source pixel becomes a 2 x 2 block's worth of
        // area.
        const RECT dest = R(cl + 90 + i * 30, rateTop, cl + 90 + i * 30 + 26, rateTop + 26);
        p.Check(CDibDrawAction::TransparentDrawTo(&screen, i < 4 ? &goldStar : &grayStar, &dest, &star13, kKey),
                "TransparentDrawTo (stretched)");
    }
    for (int i = 0; i < 5; ++i)
        p.Check(CDibDrawAction::TransparentDrawTo(&screen, i < 3 ? &goldStar : &grayStar, cl + 260 + i * 15,
                                                  rateTop + 7, &star13, kKey),
                "TransparentDrawTo");
    p.Text(L"4.0", R(cl + 340, rateTop, cl + 380, rateTop + 26), DT_LEFT | DT_VCENTER | DT_SINGLELINE, body,
           RGB(110, 118, 130));

    // Progress: a trough, the done part, a frame and a centred figure.
    const int progTop = rateTop + 40;
    p.Text(L"Rendering", R(cl, progTop, cl + 90, progTop + 16), DT_LEFT | DT_VCENTER | DT_SINGLELINE, bold,
           RGB(40, 46, 56));
    const RECT trough = R(cl + 90, progTop, cr, progTop + 16);
    p.Fill(trough, RGB(226, 231, 238));
    // Multiplying before dividing keeps the integer arithmetic from dropping the fraction: 426 *
    // 68 / 100 = 289, whereas 68 / 100 alone would be 0.
    p.Fill(R(trough.left, trough.top, trough.left + (trough.right - trough.left) * 68 / 100, trough.bottom),
           RGB(46, 160, 67));
    p.Frame(trough, RGB(150, 160, 176));
    p.Text(L"68%", trough, DT_CENTER | DT_VCENTER | DT_SINGLELINE, small, RGB(16, 20, 28));

    // Buttons of several sizes from the one skin, the default one with a focus frame, and the
    // pointer hovering it as a colour-keyed sprite.
    const int btnTop = win.bottom - 28 - 44;
    // The buttons are placed from the right edge inwards, each 8 pixels from the next.
    const RECT ok = R(cr - 88, btnTop, cr, btnTop + 30), cancel = R(cr - 184, btnTop, cr - 96, btnTop + 30);
    const RECT exportAll = R(cr - 340, btnTop, cr - 192, btnTop + 30), big = R(cl, btnTop - 6, cl + 132, btnTop + 34);
    p.ScaledButton(skin, big, L"Generate", title, 150);  // the skin at 150 %, the others at 100 %
    p.Button(skin, exportAll, L"Export all\x2026", body);
    p.Button(skin, cancel, L"Cancel", body);
    p.Button(skin, ok, L"OK", bold);
    p.Frame(R(ok.left + 3, ok.top + 3, ok.right - 3, ok.bottom - 3), RGB(accent.r, accent.g, accent.b));
    CDibBitmap pointer;
    MakeSprite(pointer,
               {"#...........", "##..........", "#W#.........", "#WW#........", "#WWW#.......", "#WWWW#......",
                "#WWWWW#.....", "#WWWWWW#....", "#WWWWWWW#...", "#WWWWWWWW#..", "#WWWWW#####.", "#WW#WW#.....",
                "#W#.#WW#....", "##..#WW#....", "#....#WW#...", ".....#WW#...", "......#WW#..", "......#WW#..",
                ".......##..."},
               [](char c) { return c == 'W' ? 0xFFFFFFFFu : 0xFF000000u; });
    // Must match the sprite: 19 rows of 12 characters.
    const RECT pointerRect = R(0, 0, 12, 19);
    p.Check(CDibDrawAction::TransparentDrawTo(&screen, &pointer, ok.left + 52, ok.top + 16, &pointerRect, kKey),
            "TransparentDrawTo (pointer)");

    // Status bar: the default GUI font through the simple overload, and three alignments.
    const RECT status = R(win.left, win.bottom - 28, win.right, win.bottom);
    p.Fill(status, RGB(236, 239, 244));
    p.Fill(R(status.left, status.top, status.right, status.top + 1), RGB(214, 219, 227));
    const RECT statusText = R(status.left + 12, status.top, status.right - 12, status.bottom);
    p.Check(CDibDrawAction::DrawTextW(&screen, L"Ready", &statusText, DT_LEFT | DT_VCENTER | DT_SINGLELINE),
            "DrawTextW");
    p.Text(L"800 \x00D7 500, 32-bit BGRA", statusText, DT_CENTER | DT_VCENTER | DT_SINGLELINE, small, RGB(90, 98, 112));
    p.Text(L"100%", statusText, DT_RIGHT | DT_VCENTER | DT_SINGLELINE, small, RGB(90, 98, 112));
    // Drawn after the title bar, sidebar and status bar, whose fills reach the window's edge and
    // would paint over it.
    p.Frame(win, RGB(26, 44, 80));

    // A notification over the window's corner and the desktop: a translucent layer with a soft shadow,
    // painted on a transparent bitmap with the alpha-keeping operations (so its alpha is right where it
    // is translucent), then composited over the screen by its own alpha.
    const RECT toast = R(540, 432, 786, 488);
    const int tw = toast.right - toast.left, th = toast.bottom - toast.top, margin = 8;
    CDibBitmap layer;
    // The layer is 8 pixels larger than the notification on each side to hold the shadow: 262 x 72
    // around 246 x 56. It starts fully transparent.
    CreateImage(layer, tw + 2 * margin, th + 2 * margin, 0x00000000u);
    // The shadow: nested rectangles of faint black, offset down by two pixels, darker towards the middle.
    for (int ring = 0; ring < margin; ++ring) {
        // Each ring adds a little black over the previous ones, so where all eight overlap the
        // shadow is about a quarter opaque. The first two rings reach 2 and 1 pixels past the
        // layer's bottom because of the downward offset.
        const RECT r = R(ring, ring + 2, tw + 2 * margin - ring, th + 2 * margin - ring + 2);
        p.Check(CDibAlpha::FillOver(&layer, &r, DibArgb(9, 0, 0, 0)), "FillOver (shadow)");
    }
    const RECT card = R(margin, margin, margin + tw, margin + th);
    // Removes the shadow under the card. Without this it would show through the translucent fill
    // and darken it.
    p.Check(CDibAlpha::FillArgb(&layer, &card, DibArgb(0, 0, 0, 0)), "FillArgb (clear)");
    p.Check(CDibAlpha::FillOver(&layer, &card, DibArgb(216, 24, 32, 46)), "FillOver (toast)");
    p.Check(CDibAlpha::FrameOver(&layer, &card, DibArgb(72, 255, 255, 255)), "FrameOver (toast)");
    const RECT line1 = R(margin + 40, margin + 10, margin + tw - 10, margin + 28);
    const RECT line2 = R(margin + 40, margin + 28, margin + tw - 10, margin + 46);
    p.Check(CDibAlpha::DrawTextOver(&layer, L"Saved demo.bmp", &line1, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX,
                                    bold.handle, DibArgb(255, 255, 255, 255)),
            "DrawTextOver");
    p.Check(CDibAlpha::DrawTextOver(&layer, L"800 \x00D7 500 pixels, 32 bits each", &line2,
                                    DT_LEFT | DT_SINGLELINE | DT_NOPREFIX, small.handle, DibArgb(200, 214, 224, 236)),
            "DrawTextOver");
    // Moving back by the margin puts the card itself, not the shadow's corner, at the
    // notification's position.
    p.Check(CDibDrawAction::AlphaDrawTo(&screen, &layer, toast.left - margin, toast.top - margin),
            "AlphaDrawTo (note)");
    // Drawn straight on the screen after the layer, so it ends up on top. The text starts at 40,
    // clear of the icon's 14 to 30.
    p.Check(CDibDrawAction::AlphaDrawTo(&screen, &smallIcons[0], toast.left + 14, toast.top + (th - 16) / 2),
            "AlphaDrawTo (note icon)");
}

}  // namespace

// Paints off screen, copies the result to a second bitmap as a window would receive it, and saves
// that copy. Files are written only after the list of refusals has been found empty.
int RunDemo(const Invocation& args) {
    CDibBitmap screen;
    CreateImage(screen, kScreenW, kScreenH, 0xFF000000u);
    Painter painter(screen);
    PaintScreen(screen, painter);

    // Presented as an application presents a frame: onto a device context, here a memory DC that
    // holds the image to save.
    CDibBitmap frame;
    CreateImage(frame, kScreenW, kScreenH);
    if (HDC dc = CreateCompatibleDC(nullptr)) {
        HGDIOBJ old = SelectObject(dc, frame.GetHandle());
        painter.Check(old != nullptr && CDibDrawAction::DrawToDC(dc, &screen, 0, 0), "DrawToDC");
        // The bitmap must be released from the device context before it is read and saved below,
        // and before the context is deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
    } else {
        painter.Check(false, "CreateCompatibleDC");
    }
    if (!painter.Refused().empty()) {
        std::string list;
        // A name is added only if the text collected so far does not contain it, so an operation
        // refused many times is reported once.
        for (const std::string& what : painter.Refused())
            if (list.find(what) == std::string::npos) list += (list.empty() ? "" : ", ") + what;
        throw ToolError("the library refused: " + list);
    }
    // The graphics services leave alpha 0 where they paint; the finished screen is opaque.
    CDibAlpha::MakeOpaque(&frame, nullptr);
    WriteOutputs(frame, args);
    std::printf("wrote %s (%dx%d)\n", args.Value("--output").c_str(), kScreenW, kScreenH);
    // The same screen as PNG beside it, written by the library (the README's picture comes from it).
    const std::string& output = args.Value("--output");
    // A companion PNG needs a real path to sit beside, so stream outputs are ruled out before the
    // format is looked at. Only a BMP gets one.
    if (!IsStandardStream(output) && !ReadsAsStream(output) &&
        OutputFormat(output, args.Has("--format") ? &args.Value("--format") : nullptr) == Format::Bmp) {
        // A dot counts as the start of an extension only after the last slash. "shots/demo.bmp"
        // becomes "shots/demo.png", while "out.d/demo" keeps its folder's dot and becomes
        // "out.d/demo.png".
        const size_t dot = output.find_last_of('.');
        const size_t slash = output.find_last_of("/\\");
        const std::string beside =
            (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? output.substr(0, dot) : output) +
            ".png";
        SaveImage(frame, beside);
        std::printf("wrote %s\n", beside.c_str());
    }
    if (args.Has("--png")) std::printf("wrote %s\n", args.Value("--png").c_str());
    return kExitOk;
}

}  // namespace dibtool
