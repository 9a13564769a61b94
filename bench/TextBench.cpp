// Text: a 20-character label drawn into a 200 x 24 bitmap through the library, with the glyph cache
// warm (every glyph rasterised before) and cold (the cache emptied before each label, so every glyph
// is rasterised again; the face stays open).
//
// Then the 50 labels of the frame (as FrameScene.h draws them) against their floor: the same face file at the same
// size opened with FreeType, every glyph rasterised beforehand into a plain table, and each label drawn
// by nothing more than walking its characters and blending each glyph's coverage into the 32-bit
// target (the same arithmetic as softgdi's, four pixels at a time). The floor's pixels are checked to be
// softgdi's, byte for byte, so both sides do the same work. Three sides are timed in interleaved rounds
// (each round runs every side in turn, so load elsewhere on the machine hits them alike):
//   library  CDibDrawAction::DrawTextExW, as the frame draws its labels
//   softgdi  DrawTextW on a memory DC prepared once (section, font, colour, transparent mode)
//   floor    the cached-FreeType floor above
// and the summary gives the median of the per-round ratios to the floor, with their spread.
//
//   TextBench [Google Benchmark flags] [--rounds=N]
#include <DibModule.h>

#include <benchmark/benchmark.h>

#if defined(DIB_HAVE_FREETYPE)
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using DibNS::CDibBitmap;
using DibNS::CDibDrawAction;

const wchar_t kLabel[] = L"Settings and options";
static_assert(sizeof kLabel / sizeof kLabel[0] == 21, "a 20-character label");
const RECT kRect{0, 0, 200, 24};
constexpr UINT kFormat = DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX;

HFONT LabelFont() {
    return CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"MS Shell Dlg");
}

// Empties every glyph cache the platform keeps; softgdi lets us, the platform's own cache cannot be.
void ColdGlyphs() {
#if !defined(_WIN32)
    softgdi_text_flush_glyph_cache();
#endif
}

// A target with the label drawn once, so the font is realised and every glyph of the label cached.
class Label {
public:
    Label() : m_font(LabelFont()) {
        m_target.Create(200, 24);
        Draw();
    }
    ~Label() { DeleteObject(m_font); }
    Label(const Label&) = delete;
    Label& operator=(const Label&) = delete;

    void Draw() {
        CDibDrawAction::DrawTextExW(&m_target, kLabel, &kRect, kFormat, m_font, RGB(20, 20, 20));
        benchmark::DoNotOptimize(m_target.GetDibData());
    }

private:
    CDibBitmap m_target;
    HFONT m_font;
};

void BM_LabelWarm(benchmark::State& state) {
    Label label;
    for (auto _ : state) label.Draw();
    state.SetItemsProcessed(state.iterations());
}

void BM_LabelColdGlyphs(benchmark::State& state) {
    Label label;
    for (auto _ : state) {
        state.PauseTiming();
        ColdGlyphs();
        state.ResumeTiming();
        label.Draw();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_LabelWarm);
BENCHMARK(BM_LabelColdGlyphs);

// ---- The frame's 50 labels and their floor ----

// As FrameScene.h draws them: 50 labels "Label number i: Settings" in 300 x 24 rectangles on a 1920 x 1080
// frame, in a -12 px "MS Shell Dlg", RGB(20, 20, 20).
constexpr int kFrameWidth = 1920, kFrameHeight = 1080;
constexpr int kLabels = 50;
constexpr UINT kLabelFormat = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX;
constexpr COLORREF kInk = RGB(20, 20, 20);
constexpr uint32_t kGround = 0x00E8ECF0;  // every target starts as this pale grey

// The labels and rectangles of the frame, with the frame's own font.
struct FrameLabels {
    RECT rects[kLabels];
    std::wstring texts[kLabels];
    HFONT font;
    FrameLabels() : font(LabelFont()) {
        for (int i = 0; i < kLabels; ++i) {
            const int x = 30 + (i % 5) * 370, y = 400 + (i / 5) * 60;
            rects[i] = RECT{x, y, x + 300, y + 24};
            texts[i] = L"Label number " + std::to_wstring(i) + L": Settings";
        }
    }
    ~FrameLabels() { DeleteObject(font); }
    FrameLabels(const FrameLabels&) = delete;
    FrameLabels& operator=(const FrameLabels&) = delete;
};

const FrameLabels& Labels() {
    static const FrameLabels* labels = new FrameLabels;
    return *labels;
}

void Ground(CDibBitmap& b) {
    b.Create(kFrameWidth, kFrameHeight);
    uint32_t* p = static_cast<uint32_t*>(b.GetWriteDibData());
    std::fill(p, p + static_cast<size_t>(kFrameWidth) * kFrameHeight, kGround);
}

// The library's side: CDibDrawAction::DrawTextExW, as the frame draws its labels.
class LibrarySide {
public:
    LibrarySide() { Ground(m_target); }
    void Draw() {
        const FrameLabels& l = Labels();
        for (int i = 0; i < kLabels; ++i)
            CDibDrawAction::DrawTextExW(&m_target, l.texts[i].c_str(), &l.rects[i], kLabelFormat, l.font, kInk);
    }
    const CDibBitmap& Target() const { return m_target; }

private:
    CDibBitmap m_target;
};

// softgdi's (or the platform's) DrawTextW alone, on a memory DC set up once with a frame-sized section,
// the font, the colour and the transparent mode.
class DrawTextSide {
public:
    DrawTextSide() {
        Ground(m_target);
        m_dc = CreateCompatibleDC(nullptr);
        m_oldBitmap = SelectObject(m_dc, m_target.GetHandle());
        m_oldFont = SelectObject(m_dc, Labels().font);
        SetBkMode(m_dc, TRANSPARENT);
        SetTextColor(m_dc, kInk);
    }
    ~DrawTextSide() {
        SelectObject(m_dc, m_oldFont);
        SelectObject(m_dc, m_oldBitmap);
        DeleteDC(m_dc);
    }
    DrawTextSide(const DrawTextSide&) = delete;
    DrawTextSide& operator=(const DrawTextSide&) = delete;
    bool Ready() const { return m_dc && m_oldBitmap; }
    void Draw() {
        const FrameLabels& l = Labels();
        for (int i = 0; i < kLabels; ++i) {
            RECT r = l.rects[i];
            DrawTextW(m_dc, l.texts[i].c_str(), -1, &r, kLabelFormat);
        }
    }
    const CDibBitmap& Target() const { return m_target; }
    HDC DC() const { return m_dc; }

private:
    CDibBitmap m_target;
    HDC m_dc = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    HGDIOBJ m_oldFont = nullptr;
};

#if defined(DIB_HAVE_FREETYPE)

// The floor: the face fontconfig gives for what the font asks (a user-interface name stands for
// sans-serif), opened with FreeType at 12 pixels, every printable ASCII glyph rasterised beforehand.
class FloorSide {
public:
    FloorSide(HDC measured) {
        Ground(m_target);
        TEXTMETRICW tm{};
        wchar_t face[64] = {};
        if (!GetTextMetricsW(measured, &tm) || !GetTextFaceW(measured, 64, face)) return;
        m_height = tm.tmHeight;
        m_ascent = tm.tmAscent;
        // The ink as the DC holds it, read at run time as softgdi reads it (a constant would let the compiler
        // fold it into the blend, which no text call can).
        const COLORREF ink = GetTextColor(measured);
        m_ink =
            static_cast<uint32_t>(GetRValue(ink)) << 16 | static_cast<uint32_t>(GetGValue(ink)) << 8 | GetBValue(ink);
        const std::string path = FaceFile();
        if (path.empty() || FT_Init_FreeType(&m_library) != 0) return;
        if (FT_New_Face(m_library, path.c_str(), 0, &m_face) != 0) return;
        std::wstring family;
        for (const char* c = m_face->family_name; *c; ++c) family += static_cast<wchar_t>(*c);
        if (family != face) {
            fprintf(stderr, "TextBench: the floor opened %s, not the face the font resolves to\n", path.c_str());
            return;
        }
        FT_Set_Pixel_Sizes(m_face, 0, 12);
        for (char32_t c = 0x20; c < 0x7F; ++c) {
            Glyph& g = m_glyphs[c];
            if (FT_Load_Glyph(m_face, FT_Get_Char_Index(m_face, c), FT_LOAD_DEFAULT) != 0) return;
            FT_GlyphSlot slot = m_face->glyph;
            g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = static_cast<int>(slot->bitmap.width);
            g.rows = static_cast<int>(slot->bitmap.rows);
            g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
            for (int y = 0; y < g.rows; ++y)
                memcpy(g.coverage.data() + static_cast<size_t>(y) * g.width,
                       slot->bitmap.buffer + y * slot->bitmap.pitch, static_cast<size_t>(g.width));
        }
        m_ready = true;
    }
    ~FloorSide() {
        if (m_face) FT_Done_Face(m_face);
        if (m_library) FT_Done_FreeType(m_library);
    }
    FloorSide(const FloorSide&) = delete;
    FloorSide& operator=(const FloorSide&) = delete;
    bool Ready() const { return m_ready; }

    void Draw() {
        const FrameLabels& l = Labels();
        uint8_t* bits = static_cast<uint8_t*>(m_target.GetWriteDibData());
        const int width = kFrameWidth, height = kFrameHeight;
        for (int i = 0; i < kLabels; ++i) {
            const RECT& r = l.rects[i];
            const RECT clip{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, width),
                            std::min<LONG>(r.bottom, height)};
            const int baseline = r.top + (r.bottom - r.top) / 2 - m_height / 2 + m_ascent;
            int pen = r.left;
            for (const wchar_t* c = l.texts[i].c_str(); *c; ++c) {
                const Glyph& g = m_glyphs[*c & 0x7F];
                if (!g.coverage.empty()) Blend(bits, width, height, clip, g, pen + g.left, baseline - g.top, m_ink);
                pen += g.advance;
            }
        }
    }
    const CDibBitmap& Target() const { return m_target; }

private:
    struct Glyph {
        int left = 0, top = 0, width = 0, rows = 0, advance = 0;
        std::vector<uint8_t> coverage;
    };

    // The file of the face: fontconfig's best match for sans-serif, regular, upright.
    static std::string FaceFile() {
        std::string path;
        FcConfig* config = FcInitLoadConfigAndFonts();
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(FW_NORMAL));
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* font = FcFontMatch(config, pattern, &result)) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch && file)
                path = reinterpret_cast<const char*>(file);
            FcPatternDestroy(font);
        }
        FcPatternDestroy(pattern);
        FcConfigDestroy(config);
        return path;
    }

    // Coverage a blended between the pixel and the ink: (ink*a + d*(255-a) + 127) / 255 per channel,
    // alpha 0; a pixel of coverage 0 is left alone. Bottom-up rows.
    static void Blend(uint8_t* bits, int width, int height, const RECT& clip, const Glyph& g, int left, int top,
                      uint32_t ink) {
        const int x0 = std::max<int>(left, clip.left), x1 = std::min<int>(left + g.width, clip.right);
        const int y0 = std::max<int>(top, clip.top), y1 = std::min<int>(top + g.rows, clip.bottom);
        if (x0 >= x1 || y0 >= y1) return;
        const uint32_t inkRB = ink & 0x00FF00FF, inkG = (ink >> 8) & 0xFF;
        const int span = x1 - x0;
        const size_t pitch = static_cast<size_t>(g.width);  // a local: no store into the target can change it
        const ptrdiff_t step = -static_cast<ptrdiff_t>(width) * 4;
        uint8_t* row = bits + static_cast<size_t>(height - 1 - y0) * width * 4 + static_cast<size_t>(x0) * 4;
        const uint8_t* cover = g.coverage.data() + static_cast<size_t>(y0 - top) * pitch + (x0 - left);
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255), c128 = _mm_set1_epi16(128);
        const __m128i inks = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(ink)), zero);
#endif
        for (int y = y0; y < y1; ++y, row += step, cover += pitch) {
            uint32_t* out = reinterpret_cast<uint32_t*>(row);
            int i = 0;
#if defined(__SSE2__)
            for (; i + 4 <= span; i += 4) {
                uint32_t quad;
                memcpy(&quad, cover + i, 4);
                if (quad == 0) continue;
                __m128i a = _mm_cvtsi32_si128(static_cast<int>(quad));
                a = _mm_unpacklo_epi8(a, a);
                a = _mm_unpacklo_epi16(a, a);
                const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
                __m128i lo = _mm_unpacklo_epi8(a, zero), hi = _mm_unpackhi_epi8(a, zero);
                lo = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(inks, lo),
                                                 _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(c255, lo))),
                                   c128);
                hi = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(inks, hi),
                                                 _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(c255, hi))),
                                   c128);
                lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
                hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
                const __m128i blended = _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
                const __m128i keep = _mm_cmpeq_epi32(a, zero);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                                 _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, blended)));
            }
#endif
            for (; i < span; ++i) {
                const uint32_t a = cover[i];
                if (a == 0) continue;
                const uint32_t ia = 255 - a, d = out[i];
                uint32_t rb = inkRB * a + (d & 0x00FF00FF) * ia + 0x00800080;
                rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
                uint32_t gg = inkG * a + ((d >> 8) & 0xFF) * ia + 0x80;
                gg = ((gg + (gg >> 8)) >> 8) & 0xFF;
                out[i] = rb | (gg << 8);
            }
        }
    }

    CDibBitmap m_target;
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    Glyph m_glyphs[0x80];
    int m_height = 0, m_ascent = 0;
    uint32_t m_ink = 0;
    bool m_ready = false;
};

#endif  // DIB_HAVE_FREETYPE

template <typename Side>
void TimeSide(benchmark::State& state, Side& side) {
    for (auto _ : state) {
        side.Draw();
        benchmark::DoNotOptimize(side.Target().GetDibData());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
}

void BM_FrameLabelsLibrary(benchmark::State& state) {
    static LibrarySide side;
    TimeSide(state, side);
}
void BM_FrameLabelsDrawText(benchmark::State& state) {
    static DrawTextSide side;
    TimeSide(state, side);
}
BENCHMARK(BM_FrameLabelsLibrary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameLabelsDrawText)->Unit(benchmark::kMicrosecond);

#if defined(DIB_HAVE_FREETYPE)
void BM_FrameLabelsFloor(benchmark::State& state) {
    static DrawTextSide measured;
    static FloorSide side(measured.DC());
    if (!side.Ready()) {
        state.SkipWithError("the floor's face could not be prepared");
        return;
    }
    TimeSide(state, side);
}
BENCHMARK(BM_FrameLabelsFloor)->Unit(benchmark::kMicrosecond);

bool SamePixels(const CDibBitmap& a, const CDibBitmap& b) {
    return a.GetDibByteSize() == b.GetDibByteSize() && memcmp(a.GetDibData(), b.GetDibData(), a.GetDibByteSize()) == 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

// The interleaved rounds: each times `inner` passes of the 50 labels on every side in turn.
int CompareWithFloor(int rounds) {
    LibrarySide library;
    DrawTextSide drawText;
    FloorSide floor(drawText.DC());
    if (!drawText.Ready() || !floor.Ready()) {
        fprintf(stderr, "TextBench: the floor could not be prepared\n");
        return 1;
    }
    library.Draw();
    drawText.Draw();
    floor.Draw();
    if (!SamePixels(library.Target(), floor.Target()) || !SamePixels(drawText.Target(), floor.Target())) {
        fprintf(stderr, "TextBench: the floor's pixels are not softgdi's, so it does not do the same work\n");
        return 1;
    }
    constexpr int kInner = 20;
    std::vector<double> us[3], ratio[2];
    auto time = [&](auto& side) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kInner; ++i) side.Draw();
        const auto t1 = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::micro>(t1 - t0).count() / kInner;
    };
    for (int r = 0; r < rounds; ++r) {
        // The order turns each round, so no side always runs first after the others.
        double t[3];
        for (int k = 0; k < 3; ++k) {
            const int s = (r + k) % 3;
            t[s] = s == 0 ? time(library) : s == 1 ? time(drawText) : time(floor);
        }
        for (int s = 0; s < 3; ++s) us[s].push_back(t[s]);
        ratio[0].push_back(t[0] / t[2]);
        ratio[1].push_back(t[1] / t[2]);
    }
    if (!SamePixels(library.Target(), floor.Target()) || !SamePixels(drawText.Target(), floor.Target())) {
        fprintf(stderr, "TextBench: the sides' pixels parted during the rounds\n");
        return 1;
    }
    printf(
        "\nThe frame's 50 labels (-12 px \"MS Shell Dlg\", DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX),\n"
        "%d interleaved rounds of %d passes; the floor's pixels equal softgdi's byte for byte.\n",
        rounds, kInner);
    printf("%-36s %10s %10s %18s\n", "side", "us/pass", "x floor", "x floor 10%..90%");
    const char* names[3] = {"library CDibDrawAction::DrawTextExW", "softgdi DrawTextW, DC set up once",
                            "floor: cached FreeType + blend"};
    for (int s = 0; s < 3; ++s) {
        if (s < 2)
            printf("%-36s %10.1f %10.3f %8.3f..%-8.3f\n", names[s], Median(us[s]), Median(ratio[s]),
                   Quantile(ratio[s], 0.1), Quantile(ratio[s], 0.9));
        else printf("%-36s %10.1f %10.3f\n", names[s], Median(us[s]), 1.0);
    }
    return 0;
}
#endif  // DIB_HAVE_FREETYPE

}  // namespace

int main(int argc, char** argv) {
    int rounds = 41;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, atoi(argv[i] + 9));
        else args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#if defined(DIB_HAVE_FREETYPE)
    return CompareWithFloor(rounds);
#else
    (void)rounds;
    printf("\nThe floor needs FreeType and fontconfig (libfreetype-dev, libfontconfig-dev): not compared.\n");
    return 0;
#endif
}
