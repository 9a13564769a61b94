// The font machinery: fontconfig finds a face for a logical font, FreeType loads and rasterises it,
// and each realised font keeps a cache of its glyphs.
//
// Locks: engineLock() guards the fontconfig configuration and the tables of matches and realised
// fonts; ftLock() guards the FreeType library object (FT_New_Face and FT_Done_Face); each realised
// font has its own lock for its FT_Face and glyph table. Order: engine, then ft; a font's lock is never
// held while taking either of the others.
#include "text/FontEngine.h"

#include "common/Unicode.h"

#include <atomic>

#if defined(SOFTGDI_HAVE_FONTS)

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <deque>
#include <map>
#include <tuple>

namespace softgdi {
namespace fonts {
namespace {

// Pixel sizes beyond this are drawn at this size: a glyph is at most a few megabytes.
constexpr int kMaxPixelSize = 1024;
// A realised font's glyph bitmaps are dropped (all at once) before they would pass this many bytes,
// during a call as well as between calls.
constexpr size_t kGlyphBudget = 4u << 20;
// A realised font's glyph measurements are dropped (between calls) past this many glyphs.
constexpr size_t kMeasuredGlyphs = 1u << 16;
// Realised fonts kept alive after their last user lets go, so a font made per call stays cheap.
constexpr size_t kKeepRecent = 16;

std::atomic<uint32_t> g_generation{1};

std::mutex& engineLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::mutex& ftLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

FT_Library Library() {  // called with ftLock held
    static FT_Library library = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    return library;
}

FT_Face OpenFace(const std::string& path, int index) {
    std::lock_guard<std::mutex> guard(ftLock());
    FT_Library library = Library();
    FT_Face face = nullptr;
    if (!library || FT_New_Face(library, path.c_str(), index, &face) != 0) return nullptr;
    return face;
}

void CloseFace(FT_Face face) {
    if (!face) return;
    std::lock_guard<std::mutex> guard(ftLock());
    FT_Done_Face(face);
}

int RoundScaled(long value, int ppem, int unitsPerEm) {
    return static_cast<int>(std::lround(static_cast<double>(value) * ppem / unitsPerEm));
}

// The vertical extent that the platform's heights refer to: the OS/2 Windows ascent and descent,
// else the horizontal header's, else the bounding box.
struct Extent {
    int unitsPerEm = 2048;
    long ascent = 0;
    long descent = 0;
};

Extent VerticalExtent(FT_Face face) {
    Extent e;
    e.unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        e.ascent = os2->usWinAscent;
        e.descent = os2->usWinDescent;
    } else if (face->ascender - face->descender > 0) {
        e.ascent = face->ascender;
        e.descent = -face->descender;
    } else {
        e.ascent = face->bbox.yMax;
        e.descent = -face->bbox.yMin;
    }
    if (e.ascent + e.descent <= 0) {
        e.ascent = e.unitsPerEm * 4 / 5;
        e.descent = e.unitsPerEm / 5;
    }
    return e;
}

// A face found for a request: which file, which styles must be synthesised, and its vertical extent.
struct FaceChoice {
    std::string path;
    int index = 0;
    bool synthBold = false;
    bool synthItalic = false;
    Extent extent;
};

bool IsUserInterfaceName(const std::string& family) {
    static const char* const names[] = {"ms shell dlg",         "ms shell dlg 2", "system",  "ms sans serif",
                                        "microsoft sans serif", "tahoma",         "segoe ui"};
    std::string lower = family;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char* name : names)
        if (lower == name) return true;
    return false;
}

const char* GenericFamily(BYTE pitchAndFamily) {
    if ((pitchAndFamily & 0x03) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN) return "monospace";
    if ((pitchAndFamily & 0xF0) == FF_ROMAN) return "serif";
    return "sans-serif";
}

class FtFont;

struct Engine {
    FcConfig* config = nullptr;
    bool configTried = false;
    bool useSystemConfig = true;
    std::string configFile;  // when not using the system configuration; "" for an empty one
    std::map<std::tuple<std::string, int, bool, int>, FaceChoice> matches;
    std::map<std::tuple<std::string, int, int, bool, bool>, std::weak_ptr<FtFont>> realised;
    std::deque<std::shared_ptr<FtFont>> recent;
};

Engine& engine() {  // guarded by engineLock()
    static Engine* e = new Engine;
    return *e;
}

FcConfig* Config(Engine& e) {
    if (e.configTried) return e.config;
    e.configTried = true;
    if (e.useSystemConfig) {
        e.config = FcInitLoadConfigAndFonts();
    } else {
        e.config = FcConfigCreate();
        if (e.config && !e.configFile.empty()) {
            FcConfigParseAndLoad(e.config, reinterpret_cast<const FcChar8*>(e.configFile.c_str()), FcFalse);
        }
        if (e.config) FcConfigBuildFonts(e.config);
    }
    return e.config;
}

// Fills the choice from a fontconfig pattern when its file loads; false otherwise.
bool ChoiceFrom(FcPattern* font, int weight, bool italic, FaceChoice& choice) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return false;
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FT_Face face = OpenFace(reinterpret_cast<const char*>(file), index);
    if (!face) return false;
    const bool usable = FT_IS_SCALABLE(face) || face->num_fixed_sizes > 0;
    choice.path = reinterpret_cast<const char*>(file);
    choice.index = index;
    choice.extent = VerticalExtent(face);
    const bool faceBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    const bool faceItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    int faceWeight = 0;
    double fcWeight = 0;
    if (FcPatternGetDouble(font, FC_WEIGHT, 0, &fcWeight) == FcResultMatch) {
        faceWeight = FcWeightToOpenType(static_cast<int>(fcWeight));
    } else {
        int w = 0;
        if (FcPatternGetInteger(font, FC_WEIGHT, 0, &w) == FcResultMatch) faceWeight = FcWeightToOpenType(w);
    }
    if (faceWeight <= 0) faceWeight = faceBold ? FW_BOLD : FW_NORMAL;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    choice.synthBold = weight >= FW_SEMIBOLD && faceWeight < FW_SEMIBOLD;
    choice.synthItalic = italic && slant == FC_SLANT_ROMAN && !faceItalic;
    CloseFace(face);
    return usable;
}

// Finds the face for a family, weight and slant: the closest loadable match fontconfig sorts out, else
// any loadable face of the configuration. False when there is none.
bool MatchFace(Engine& e, const std::string& family, int weight, bool italic, BYTE pitchAndFamily, FaceChoice& choice) {
    FcConfig* config = Config(e);
    if (!config) return false;
    const std::string wanted = family.empty() || IsUserInterfaceName(family) ? GenericFamily(pitchAndFamily) : family;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(wanted.c_str()));
    if (wanted != GenericFamily(pitchAndFamily))  // an unknown name still falls back to the right kind
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(GenericFamily(pitchAndFamily)));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    bool found = false;
    FcResult result = FcResultNoMatch;
    if (FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result)) {
        for (int i = 0; i < sorted->nfont && !found; ++i) {
            FcPattern* font = FcFontRenderPrepare(config, pattern, sorted->fonts[i]);
            if (!font) continue;
            found = ChoiceFrom(font, weight, italic, choice);
            FcPatternDestroy(font);
        }
        FcFontSetDestroy(sorted);
    }
    FcPatternDestroy(pattern);
    if (found) return true;

    // Nothing sorted loads: any face of the configuration will do.
    FcPattern* any = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
    if (any && objects) {
        if (FcFontSet* all = FcFontList(config, any, objects)) {
            for (int i = 0; i < all->nfont && !found; ++i) found = ChoiceFrom(all->fonts[i], weight, italic, choice);
            FcFontSetDestroy(all);
        }
    }
    if (objects) FcObjectSetDestroy(objects);
    if (any) FcPatternDestroy(any);
    return found;
}

BYTE FamilyBits(FT_Face face) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (FT_IS_FIXED_WIDTH(face)) return FF_MODERN;
    if (!os2 || os2->version == 0xFFFF) return FF_DONTCARE;
    const FT_Byte familyType = os2->panose[0];
    const FT_Byte serifStyle = os2->panose[1];
    const FT_Byte proportion = os2->panose[3];
    if (familyType == 2) {
        if (proportion == 9) return FF_MODERN;
        if (serifStyle >= 11 && serifStyle <= 13) return FF_SWISS;
        if (serifStyle >= 2 && serifStyle <= 10) return FF_ROMAN;
        return FF_DONTCARE;
    }
    if (familyType == 3) return FF_SCRIPT;
    if (familyType == 4 || familyType == 5) return FF_DECORATIVE;
    return FF_DONTCARE;
}

// Code points below this are found by index, without hashing: the text of most user interfaces.
constexpr char32_t kDirect = 0x250;

struct GlyphTable {
    std::unordered_map<char32_t, Glyph> glyphs;  // references stay valid when the map grows
    std::array<const Glyph*, kDirect> direct{};  // into glyphs; null until measured
};

struct BitmapCache {
    std::unordered_map<char32_t, std::shared_ptr<const GlyphBitmap>> bitmaps;
    size_t bytes = 0;
};

size_t CostOf(const GlyphBitmap& bitmap) { return bitmap.coverage.size() + sizeof(GlyphBitmap) + 32; }

class FtFont final : public RealFont {
public:
    FtFont(FT_Face face, const FaceChoice& choice, int pixelSize)
        : m_face(face), m_synthBold(choice.synthBold), m_table(std::make_shared<GlyphTable>()) {
        if (FT_IS_SCALABLE(face)) {
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
        } else if (face->num_fixed_sizes > 0) {
            int best = 0;  // the strike nearest the wanted size
            for (int i = 1; i < face->num_fixed_sizes; ++i)
                if (std::abs(face->available_sizes[i].height - pixelSize) <
                    std::abs(face->available_sizes[best].height - pixelSize))
                    best = i;
            FT_Select_Size(face, best);
        }
        if (choice.synthItalic) {
            FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // x += 0.2126 y, the usual oblique slant
            FT_Set_Transform(face, &shear, nullptr);
        }
        ComputeMetrics(choice, pixelSize);
    }
    ~FtFont() override { CloseFace(m_face); }

    void Lookup(const char32_t* codepoints, size_t count, GlyphRun& run) override {
        std::lock_guard<std::mutex> guard(m_lock);
        TrimMeasured();
        run.m_table = m_table;
        run.m_glyphs.resize(count);
        LookupLocked(codepoints, count, run.m_glyphs.data());
    }

    std::shared_ptr<const GlyphBitmap> Render(char32_t codepoint) override {
        std::lock_guard<std::mutex> guard(m_lock);
        return RenderKept(codepoint);
    }

    void FlushGlyphs() override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_table = std::make_shared<GlyphTable>();
        DropBitmaps();
    }

    size_t CachedBitmapBytes() override {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_bitmaps.bytes;
    }

protected:
    void LockForPaint() override {
        m_lock.lock();
        TrimMeasured();
    }
    void UnlockAfterPaint() override { m_lock.unlock(); }

    void LookupLocked(const char32_t* codepoints, size_t count, const Glyph** glyphs) override {
        GlyphTable& table = *m_table;
        for (size_t i = 0; i < count; ++i) {
            const char32_t c = codepoints[i];
            const Glyph* glyph = c < kDirect ? table.direct[c] : nullptr;
            if (!glyph) {
                auto it = table.glyphs.find(c);
                if (it == table.glyphs.end()) it = table.glyphs.emplace(c, Measure(c)).first;
                glyph = &it->second;
                if (c < kDirect) table.direct[c] = glyph;
            }
            glyphs[i] = glyph;
        }
    }

    const GlyphBitmap* RenderLocked(const Glyph& glyph, std::shared_ptr<const GlyphBitmap>& fresh) override {
        bool kept = true;
        auto it = m_bitmaps.bitmaps.find(glyph.codepoint);
        if (it != m_bitmaps.bitmaps.end()) {
            glyph.bitmap = it->second.get();
        } else {
            fresh = RenderKept(glyph.codepoint, &kept);
            glyph.bitmap = fresh.get();
        }
        glyph.kept = kept ? m_bitmapEpoch : 0;
        return glyph.bitmap;
    }

private:
    // Under m_lock: past kMeasuredGlyphs the measurements start again (holders of a GlyphRun keep theirs).
    void TrimMeasured() {
        if (m_table->glyphs.size() > kMeasuredGlyphs) m_table = std::make_shared<GlyphTable>();
    }

    // The bitmap of a code point under m_lock: cached, or rasterised and kept within the budget.
    // *kept (when asked) tells whether the cache holds the bitmap given.
    std::shared_ptr<const GlyphBitmap> RenderKept(char32_t codepoint, bool* kept = nullptr) {
        if (kept) *kept = true;
        auto it = m_bitmaps.bitmaps.find(codepoint);
        if (it != m_bitmaps.bitmaps.end()) return it->second;
        auto bitmap = std::make_shared<GlyphBitmap>();
        if (!Rasterise(codepoint, *bitmap)) bitmap.reset();
        // A missing bitmap is remembered too, so a blank is not loaded again; holders of dropped
        // bitmaps keep theirs.
        const size_t cost = bitmap ? CostOf(*bitmap) : 32;
        if (cost > kGlyphBudget) {
            if (kept) *kept = false;
            return bitmap;
        }
        if (m_bitmaps.bytes + cost > kGlyphBudget) DropBitmaps();
        m_bitmaps.bitmaps.emplace(codepoint, bitmap);
        m_bitmaps.bytes += cost;
        return bitmap;
    }

    // Under m_lock: lets every kept bitmap go, and with them the glyphs' records of them.
    void DropBitmaps() {
        m_bitmaps = BitmapCache();
        if (++m_bitmapEpoch == 0) m_bitmapEpoch = 1;
    }

    void ComputeMetrics(const FaceChoice& choice, int ppem) {
        Metrics& m = m_metrics;
        const Extent& e = choice.extent;
        const int upem = e.unitsPerEm;
        if (FT_IS_SCALABLE(m_face)) {
            m.ascent = RoundScaled(e.ascent, ppem, upem);
            m.descent = RoundScaled(e.descent, ppem, upem);
            m.internalLeading = std::max(0, RoundScaled(e.ascent + e.descent - upem, ppem, upem));
            const long lineGap = m_face->height - (m_face->ascender - m_face->descender);
            const long extra = (m_face->ascender - m_face->descender + lineGap) - (e.ascent + e.descent);
            m.externalLeading = std::max(0, RoundScaled(extra, ppem, upem));
            m.maxCharWidth = std::max(1, RoundScaled(m_face->bbox.xMax - m_face->bbox.xMin, ppem, upem));
        } else {
            const FT_Size_Metrics& sm = m_face->size->metrics;
            m.ascent = static_cast<int>((sm.ascender + 63) >> 6);
            m.descent = static_cast<int>((-sm.descender + 63) >> 6);
            m.internalLeading = std::max(0, m.ascent + m.descent - ppem);
            m.maxCharWidth = std::max(1, static_cast<int>((sm.max_advance + 63) >> 6));
        }
        m.height = m.ascent + m.descent;
        if (m.height <= 0) {
            m.ascent = std::max(1, ppem);
            m.height = m.ascent + m.descent;
        }

        const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2));
        const bool hasOs2 = os2 && os2->version != 0xFFFF;
        if (hasOs2 && os2->xAvgCharWidth > 0 && FT_IS_SCALABLE(m_face)) {
            m.aveCharWidth = RoundScaled(os2->xAvgCharWidth, ppem, upem);
        } else {
            m.aveCharWidth = Measure(U'x').advance;
        }
        if (m.aveCharWidth <= 0) m.aveCharWidth = std::max(1, ppem / 2);

        if (m_synthBold) {
            m.weight = FW_BOLD;
            m.maxCharWidth += 1;
        } else if (hasOs2 && os2->usWeightClass >= 100 && os2->usWeightClass <= 1000) {
            m.weight = os2->usWeightClass;
        } else {
            m.weight = (m_face->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL;
        }
        m.italic = choice.synthItalic || (m_face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        m.pitchAndFamily = static_cast<BYTE>((FT_IS_FIXED_WIDTH(m_face) ? 0 : TMPF_FIXED_PITCH) |
                                             (FT_IS_SCALABLE(m_face) ? TMPF_VECTOR : 0) |
                                             (FT_IS_SFNT(m_face) ? TMPF_TRUETYPE : 0) | FamilyBits(m_face));

        FT_UInt index = 0;
        FT_ULong first = FT_Get_First_Char(m_face, &index);
        if (index != 0) {
            FT_ULong last = first;
            for (FT_ULong c = first; index != 0; c = FT_Get_Next_Char(m_face, c, &index)) last = c;
            m.firstChar = static_cast<uint32_t>(std::min<FT_ULong>(first, 0xFFFF));
            m.lastChar = static_cast<uint32_t>(std::min<FT_ULong>(last, 0xFFFF));
        }

        if (FT_IS_SCALABLE(m_face)) {
            m.underlineOffset = std::max(0, RoundScaled(-m_face->underline_position, ppem, upem));
            m.underlineThickness = std::max(1, RoundScaled(m_face->underline_thickness, ppem, upem));
        }
        m.underlineOffset = std::min(m.underlineOffset, std::max(0, m.descent - 1));
        if (hasOs2 && os2->yStrikeoutSize > 0 && FT_IS_SCALABLE(m_face)) {
            m.strikeoutOffset = std::max(1, RoundScaled(os2->yStrikeoutPosition, ppem, upem));
            m.strikeoutThickness = std::max(1, RoundScaled(os2->yStrikeoutSize, ppem, upem));
        } else {
            m.strikeoutOffset = std::max(1, m.ascent / 3);
            m.strikeoutThickness = m.underlineThickness;
        }
        m.family = unicode::Utf8ToUtf32(m_face->family_name);
    }

    // Loads a glyph into the face's slot, emboldened when bold is synthesised. Called with m_lock held
    // (and from the constructor).
    FT_GlyphSlot Load(char32_t codepoint) {
        const FT_UInt index = FT_Get_Char_Index(m_face, codepoint);
        if (FT_Load_Glyph(m_face, index, FT_LOAD_DEFAULT) != 0) return nullptr;
        FT_GlyphSlot slot = m_face->glyph;
        if (m_synthBold && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
        return slot;
    }

    // The advance and the ink box of a glyph: an outline's control box rounded out to whole pixels
    // (which contains every pixel rasterising can cover), or a bitmap strike's own box.
    Glyph Measure(char32_t codepoint) {
        Glyph glyph;
        glyph.codepoint = codepoint;
        FT_GlyphSlot slot = Load(codepoint);
        if (!slot) return glyph;
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (slot->outline.n_points == 0) return glyph;
            FT_BBox box;
            FT_Outline_Get_CBox(&slot->outline, &box);
            const long x0 = box.xMin >> 6, x1 = (box.xMax + 63) >> 6, y0 = box.yMin >> 6, y1 = (box.yMax + 63) >> 6;
            glyph.left = static_cast<int>(x0);
            glyph.top = static_cast<int>(y1);
            glyph.width = static_cast<int>(x1 - x0);
            glyph.rows = static_cast<int>(y1 - y0);
        } else if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            glyph.width = static_cast<int>(slot->bitmap.width);
            glyph.rows = static_cast<int>(slot->bitmap.rows);
        }
        return glyph;
    }

    // Called with m_lock held. False when the glyph has no pixels.
    bool Rasterise(char32_t codepoint, GlyphBitmap& glyph) {
        FT_GlyphSlot slot = Load(codepoint);
        if (!slot) return false;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.width == 0 || bitmap.rows == 0) return false;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return false;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.rows = static_cast<int>(bitmap.rows);
        glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.rows);
        for (int y = 0; y < glyph.rows; ++y) {
            const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
            uint8_t* dst = glyph.coverage.data() + static_cast<size_t>(y) * glyph.width;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                const int levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
                for (int x = 0; x < glyph.width; ++x)
                    dst[x] = levels == 255 ? src[x] : static_cast<uint8_t>(src[x] * 255 / levels);
            } else {
                for (int x = 0; x < glyph.width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            }
        }
        return true;
    }

    FT_Face m_face;
    bool m_synthBold;
    std::mutex m_lock;
    std::shared_ptr<GlyphTable> m_table;
    BitmapCache m_bitmaps;
};

int PixelSize(int height, const Extent& e) {
    double ppem;
    if (height < 0) {
        ppem = -static_cast<double>(height);
    } else {
        const double cell = height == 0 ? 16.0 : static_cast<double>(height);
        ppem = std::floor(cell * e.unitsPerEm / static_cast<double>(e.ascent + e.descent) + 0.5);
    }
    return static_cast<int>(std::min<double>(std::max<double>(ppem, 1.0), kMaxPixelSize));
}

}  // namespace

std::shared_ptr<RealFont> Realise(const Request& request) {
    const int weight = request.weight <= 0 ? FW_NORMAL : std::min(request.weight, 1000);
    std::lock_guard<std::mutex> guard(engineLock());
    Engine& e = engine();
    const auto matchKey =
        std::make_tuple(request.family, weight, request.italic, static_cast<int>(request.pitchAndFamily));
    auto match = e.matches.find(matchKey);
    if (match == e.matches.end()) {
        FaceChoice choice;
        if (!MatchFace(e, request.family, weight, request.italic, request.pitchAndFamily, choice)) return nullptr;
        if (e.matches.size() > 256) e.matches.clear();
        match = e.matches.emplace(matchKey, choice).first;
    }
    const FaceChoice& choice = match->second;
    const int ppem = PixelSize(request.height, choice.extent);
    const auto key = std::make_tuple(choice.path, choice.index, ppem, choice.synthBold, choice.synthItalic);
    auto found = e.realised.find(key);
    if (found != e.realised.end()) {
        if (auto live = found->second.lock()) return live;
    }
    FT_Face face = OpenFace(choice.path, choice.index);
    if (!face) return nullptr;
    auto font = std::make_shared<FtFont>(face, choice, ppem);
    for (auto it = e.realised.begin(); it != e.realised.end();) it = it->second.expired() ? e.realised.erase(it) : ++it;
    e.realised[key] = font;
    e.recent.push_back(font);
    if (e.recent.size() > kKeepRecent) e.recent.pop_front();
    return font;
}

uint32_t Generation() { return g_generation.load(std::memory_order_acquire); }

}  // namespace fonts
}  // namespace softgdi

namespace {

// The realised fonts still alive, held so that their caches can be visited outside the engine's lock.
std::vector<std::shared_ptr<softgdi::fonts::FtFont>> LiveFonts() {
    using namespace softgdi::fonts;
    std::vector<std::shared_ptr<FtFont>> live;
    std::lock_guard<std::mutex> guard(engineLock());
    for (auto& entry : engine().realised)
        if (auto font = entry.second.lock()) live.push_back(std::move(font));
    return live;
}

}  // namespace

extern "C" void softgdi_text_flush_glyph_cache(void) {
    for (auto& font : LiveFonts()) font->FlushGlyphs();
}

extern "C" size_t softgdi_text_glyph_cache_bytes(void) {
    size_t bytes = 0;
    for (auto& font : LiveFonts()) bytes += font->CachedBitmapBytes();
    return bytes;
}

extern "C" void softgdi_text_use_font_config(const char* configFile) {
    using namespace softgdi::fonts;
    std::deque<std::shared_ptr<FtFont>> dying;  // released after the lock is dropped
    std::lock_guard<std::mutex> guard(engineLock());
    Engine& e = engine();
    if (e.config) FcConfigDestroy(e.config);
    e.config = nullptr;
    e.configTried = false;
    e.useSystemConfig = configFile == nullptr;
    e.configFile = configFile ? configFile : "";
    e.matches.clear();
    e.realised.clear();
    dying.swap(e.recent);
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

#else  // no FreeType and fontconfig: no face can ever be loaded

namespace softgdi {
namespace fonts {

std::shared_ptr<RealFont> Realise(const Request&) { return nullptr; }
uint32_t Generation() { return 1; }

}  // namespace fonts
}  // namespace softgdi

extern "C" void softgdi_text_flush_glyph_cache(void) {}
extern "C" size_t softgdi_text_glyph_cache_bytes(void) { return 0; }
extern "C" void softgdi_text_use_font_config(const char*) {}

#endif
