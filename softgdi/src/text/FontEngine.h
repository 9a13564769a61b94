// softgdi internals: the font machinery behind logical fonts.
//
// A logical font (a LOGFONTW) is realised as a RealFont: one face file at one pixel size with the
// styles the face lacks (bold, italic) synthesised. RealFonts are shared: every logical font that
// resolves to the same face, size and styles uses the same RealFont and so the same glyph cache.
// A RealFont is thread-safe; glyphs handed out stay valid while the caller holds the GlyphRun.
#pragma once

#include <softgdi/windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace softgdi {
namespace fonts {

// A rasterised glyph: 8-bit coverage, rows top first, placed relative to the pen position on the
// baseline (left: pixels right of the pen; top: rows above the baseline).
struct GlyphBitmap {
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;  // width * rows
};

// A glyph as layout sees it: its advance and the box its ink can cover, measured from the outline
// without rasterising (same placement as GlyphBitmap; the bitmap may be up to a pixel smaller on each
// side). Empty box: nothing to draw.
struct Glyph {
    char32_t codepoint = 0;
    int advance = 0;  // whole pixels
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    // Painting's own record, read and written only under the font's lock: the bitmap the font keeps for this
    // glyph (null for a blank), good while `kept` is the font's bitmap epoch.
    mutable const GlyphBitmap* bitmap = nullptr;
    mutable uint32_t kept = 0;
};

// Metrics of a realised font, in pixels.
struct Metrics {
    int height = 0;  // ascent + descent
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    int weight = FW_NORMAL;  // of the realised face (700 when bold is synthesised)
    bool italic = false;
    BYTE pitchAndFamily = 0;  // tmPitchAndFamily
    uint32_t firstChar = 0x20;
    uint32_t lastChar = 0xFFFF;
    int underlineOffset = 1;  // first row of the underline, below the baseline (0 = the baseline row)
    int underlineThickness = 1;
    int strikeoutOffset = 3;  // first row of the strikeout line, above the baseline
    int strikeoutThickness = 1;
    std::u32string family;  // as GetTextFaceW reports it
};

// What a logical font asks for, reduced to what matching uses.
struct Request {
    int height = 0;  // lfHeight
    int weight = FW_NORMAL;
    bool italic = false;
    BYTE pitchAndFamily = 0;
    std::string family;  // UTF-8; empty for the default face
    bool operator==(const Request& o) const {
        return height == o.height && weight == o.weight && italic == o.italic && pitchAndFamily == o.pitchAndFamily &&
               family == o.family;
    }
};

// Glyphs of one call, looked up (and measured when missing) under one lock. The glyph table they come
// from stays alive as long as this object, even if the cache is flushed meanwhile.
struct GlyphRun {
    const Glyph* const* glyphs() const { return m_glyphs.data(); }
    size_t size() const { return m_glyphs.size(); }

    // Filled by RealFont::Lookup.
    std::shared_ptr<void> m_table;
    std::vector<const Glyph*> m_glyphs;
};

class RealFont {
public:
    virtual ~RealFont() = default;
    const Metrics& metrics() const { return m_metrics; }
    // The glyphs of count code points, in order, measured but not rasterised. A code point the face
    // lacks gets its missing-glyph shape; a glyph that cannot be loaded has an empty box and advance 0.
    virtual void Lookup(const char32_t* codepoints, size_t count, GlyphRun& run) = 0;
    // The bitmap of a glyph, rasterised on first use. Bitmaps are cached within a fixed budget that
    // holds during a call too: the cache is emptied before it would pass it, and a bitmap larger than
    // the whole budget is handed out without being kept. Null when there is nothing to draw.
    virtual std::shared_ptr<const GlyphBitmap> Render(char32_t codepoint) = 0;
    virtual void FlushGlyphs() = 0;
    virtual size_t CachedBitmapBytes() = 0;

    // The glyphs and bitmaps of one text call, without a lock or a reference count per glyph: the session holds
    // the font's lock for its whole life. Lookup gives the glyphs of a text (as RealFont::Lookup, ask once per
    // session), valid until the session ends; Render gives a bitmap (as RealFont::Render, null when there is
    // nothing to draw) that stays valid until the session's next Render or its end. Nothing else may be asked
    // of the font while the session lives.
    class PaintSession {
    public:
        explicit PaintSession(RealFont& font) : m_font(font) { m_font.LockForPaint(); }
        ~PaintSession() { m_font.UnlockAfterPaint(); }
        PaintSession(const PaintSession&) = delete;
        PaintSession& operator=(const PaintSession&) = delete;
        const Metrics& metrics() const { return m_font.metrics(); }
        void Lookup(const char32_t* codepoints, size_t count, const Glyph** glyphs) {
            m_font.LookupLocked(codepoints, count, glyphs);
        }
        const GlyphBitmap* Render(const Glyph& glyph) {
            return glyph.kept == m_font.m_bitmapEpoch ? glyph.bitmap : m_font.RenderLocked(glyph, m_fresh);
        }

    private:
        RealFont& m_font;
        std::shared_ptr<const GlyphBitmap> m_fresh;  // the last bitmap rasterised, whether the cache kept it or not
    };

protected:
    virtual void LockForPaint() = 0;
    virtual void UnlockAfterPaint() = 0;
    // Under the lock: the glyphs of count code points, measured when missing.
    virtual void LookupLocked(const char32_t* codepoints, size_t count, const Glyph** glyphs) = 0;
    // Under the lock: a cached bitmap by pointer, recorded in the glyph; a new one is rasterised and also held in
    // `fresh`.
    virtual const GlyphBitmap* RenderLocked(const Glyph& glyph, std::shared_ptr<const GlyphBitmap>& fresh) = 0;

    Metrics m_metrics;
    uint32_t m_bitmapEpoch = 1;  // under the lock; advanced whenever the kept bitmaps are let go
};

// The RealFont for a request: a cached one or a newly matched and loaded one. Null when no face at all
// can be loaded (or softgdi was built without font support).
std::shared_ptr<RealFont> Realise(const Request& request);

// Changes each time the set of faces is re-pointed, so holders of a RealFont know to realise again.
uint32_t Generation();

}  // namespace fonts
}  // namespace softgdi
