// DrawTextW's painting: the background of each line, glyphs blended into the surface, the prefix
// underline, the ellipsis and the font's underline and strikeout.
#include "text/DrawTextSteps.h"

#include "common/Simd.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace softgdi {
namespace drawtext {
namespace {

// Coverage blended between the pixel already there and the colour: c = (f*a + d*(255-a) + 127) / 255,
// computed as round(v / 255) = (v + 128 + ((v + 128) >> 8)) >> 8, exact for v <= 255 * 255, with red
// and blue side by side in one word (each lane stays below 65536).
// Kept out of line, so its loop has the registers to itself rather than sharing them with the walk
// over the glyphs. vector: whether four pixels may be done at a time.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void Blend(const fonts::GlyphBitmap& g, int64_t left, int64_t top, uint32_t color, const RECT& clip,
           uint8_t* surfaceTop, ptrdiff_t step, bool vector) {
    const int64_t gx0 = std::max<int64_t>(left, clip.left), gx1 = std::min<int64_t>(left + g.width, clip.right);
    const int64_t gy0 = std::max<int64_t>(top, clip.top), gy1 = std::min<int64_t>(top + g.rows, clip.bottom);
    if (gx0 >= gx1 || gy0 >= gy1) return;
    const uint32_t colorRB = color & 0x00FF00FF, colorG = (color >> 8) & 0xFF;
    const size_t span = static_cast<size_t>(gx1 - gx0);
    const size_t pitch = static_cast<size_t>(g.width);
    uint8_t* row = surfaceTop + static_cast<ptrdiff_t>(gy0) * step + gx0 * 4;
    const uint8_t* cover = g.coverage.data() + static_cast<size_t>(gy0 - top) * pitch + (gx0 - left);
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes, the same arithmetic as the loop below (unless DIB_SIMD
    // says scalar, when that loop does every pixel).
    const size_t vectorEnd = vector ? span : 0;
    const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255), c128 = _mm_set1_epi16(128);
    const __m128i ink = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), zero);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
#endif
    for (int64_t y = gy0; y < gy1; ++y, row += step, cover += pitch) {
        uint32_t* out = reinterpret_cast<uint32_t*>(row);
        size_t i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= vectorEnd; i += 4) {
            uint32_t quad;
            memcpy(&quad, cover + i, 4);
            if (quad == 0) continue;
            __m128i a = _mm_cvtsi32_si128(static_cast<int>(quad));
            a = _mm_unpacklo_epi8(a, a);
            a = _mm_unpacklo_epi16(a, a);  // each coverage byte in all four bytes of its pixel
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
            __m128i lo = _mm_unpacklo_epi8(a, zero), hi = _mm_unpackhi_epi8(a, zero);
            lo = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(ink, lo),
                                             _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(c255, lo))),
                               c128);
            hi = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(ink, hi),
                                             _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(c255, hi))),
                               c128);
            lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
            hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
            const __m128i blended = _mm_and_si128(_mm_packus_epi16(lo, hi), rgb);
            const __m128i keep = _mm_cmpeq_epi32(a, zero);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, blended)));
        }
#endif
        for (; i < span; ++i) {
            const uint32_t a = cover[i];
            if (a == 0) continue;  // keeps every byte, alpha included
            const uint32_t ia = 255 - a, d = out[i];
            uint32_t rb = colorRB * a + (d & 0x00FF00FF) * ia + 0x00800080;
            rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
            uint32_t gg = colorG * a + ((d >> 8) & 0xFF) * ia + 0x80;
            gg = ((gg + (gg >> 8)) >> 8) & 0xFF;
            out[i] = rb | (gg << 8);
        }
    }
}

// Pixel writes on a 32-bit surface, limited to a clip rectangle. Every pixel written gets alpha 0.
class Painter {
public:
    Painter(const Bitmap& surface, const RECT& clip)
        : m_surface(surface),
          m_clip(clip),
          m_top(surface.Row(0)),
          m_step(surface.topDown ? surface.stride : -static_cast<ptrdiff_t>(surface.stride)),
          m_vector(SimdAllowed()) {}

    void Fill(int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t pixel) const {
        const int64_t x0 = std::max<int64_t>(left, m_clip.left), x1 = std::min<int64_t>(right, m_clip.right);
        const int64_t y0 = std::max<int64_t>(top, m_clip.top), y1 = std::min<int64_t>(bottom, m_clip.bottom);
        if (x0 >= x1 || y0 >= y1) return;
        for (int64_t y = y0; y < y1; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(m_surface.Row(static_cast<int>(y)));
            std::fill(row + x0, row + x1, pixel);
        }
    }

    // Whether any pixel of the box (left, top, width x rows) lies inside the clip rectangle.
    bool Touches(int64_t left, int64_t top, int width, int rows) const {
        return width > 0 && rows > 0 && left < m_clip.right && left + width > m_clip.left && top < m_clip.bottom &&
               top + rows > m_clip.top;
    }

    // A glyph whose pen sits at (x, baseline). Its bitmap is asked for only when its measured box
    // (widened by a pixel for rounding) reaches into the clip rectangle, so text far outside the clip
    // costs no rasterising.
    void Glyph(fonts::RealFont::PaintSession& font, const fonts::Glyph& glyph, int64_t x, int64_t baseline,
               uint32_t color) const {
        if (!Touches(x + glyph.left - 1, baseline - glyph.top - 1, glyph.width + 2, glyph.rows + 2)) return;
        const fonts::GlyphBitmap* bitmap = font.Render(glyph);
        if (bitmap && !bitmap->coverage.empty())
            Blend(*bitmap, x + bitmap->left, baseline - bitmap->top, color, m_clip, m_top, m_step, m_vector);
    }

private:
    const Bitmap& m_surface;
    RECT m_clip;
    uint8_t* m_top;    // the top row
    ptrdiff_t m_step;  // from one row to the next one down
    bool m_vector;     // whether Blend may take four pixels at a time
};

}  // namespace

void PaintLines(const Bitmap& surface, const RECT& clip, const Format& format, const RECT& rect,
                fonts::RealFont::PaintSession& session, const Layout& layout, const fonts::Glyph* const* glyphs,
                const std::vector<Line>& lines, const Placement& placement, size_t prefixAt, const PaintStyle& style) {
    const fonts::Metrics& metrics = session.metrics();
    const Painter painter(surface, clip);
    const std::vector<char32_t>& chars = layout.Chars();
    const fonts::Glyph& dot = *glyphs[chars.size()];
    const bool prefixOnly = (format.flags & DT_PREFIXONLY) != 0;
    const bool opaque = style.opaque && !prefixOnly;
    const bool showPrefix = format.prefixes && prefixAt != kNone && !(format.flags & DT_HIDEPREFIX);
    const uint32_t color = style.color;
    const bool plain = !format.expandTabs && !showPrefix && !prefixOnly;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        const int64_t y = placement.top + static_cast<int64_t>(li) * placement.lineHeight;
        const int64_t baseline = y + metrics.ascent;
        const int64_t x = LineLeft(format, rect, line);
        if (opaque) {
            // Expanded tabs leave the background of their gap as it was: each stretch of text between
            // them gets its own box, the last one running to the line's extent (ellipsis included).
            int64_t pen = 0, from = 0;
            for (size_t i = line.begin; i < line.end; ++i) {
                const int64_t advance = layout.Advance(i, pen);
                if (format.expandTabs && chars[i] == U'\t') {
                    painter.Fill(x + from, y, x + pen, y + metrics.height, style.background);
                    from = pen + advance;
                }
                pen += advance;
            }
            painter.Fill(x + from, y, x + line.extent, y + metrics.height, style.background);
        }

        int64_t pen = 0;
        if (plain) {
            // No tab to expand and no prefix to underline: each glyph's own advance moves the pen.
            for (size_t i = line.begin; i < line.end; ++i) {
                const fonts::Glyph& g = *glyphs[i];
                painter.Glyph(session, g, x + pen, baseline, color);
                pen += g.advance;
            }
        } else {
            for (size_t i = line.begin; i < line.end; ++i) {
                const int64_t advance = layout.Advance(i, pen);
                const bool tab = format.expandTabs && chars[i] == U'\t';
                const fonts::Glyph& g = *glyphs[i];
                if (!prefixOnly && !tab) painter.Glyph(session, g, x + pen, baseline, color);
                // An expanded tab marked by a prefix gets no underline: it is a gap, not a character.
                if (showPrefix && i == prefixAt && !tab) {
                    const int64_t row = baseline + std::max(1, metrics.underlineOffset);
                    const int64_t end = x + pen + std::max<int64_t>(advance - 1, 1);
                    painter.Fill(x + pen, row, end, row + metrics.underlineThickness, color);
                }
                pen += advance;
            }
        }
        if (line.ellipsis && !prefixOnly) {
            for (int d = 0; d < 3; ++d) {
                painter.Glyph(session, dot, x + pen, baseline, color);
                pen += dot.advance;
            }
        }
        if (!prefixOnly && style.underline) {
            const int64_t row = baseline + metrics.underlineOffset;
            painter.Fill(x, row, x + line.extent, row + metrics.underlineThickness, color);
        }
        if (!prefixOnly && style.strikeOut) {
            const int64_t row = baseline - metrics.strikeoutOffset;
            painter.Fill(x, row, x + line.extent, row + metrics.strikeoutThickness, color);
        }
    }
}

}  // namespace drawtext
}  // namespace softgdi
