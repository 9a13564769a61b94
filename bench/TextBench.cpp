// Text: a 20-character label drawn into a 200 x 24 bitmap through the library, with the glyph cache
// warm (every glyph rasterised before) and cold (the cache emptied before each label, so every glyph
// is rasterised again; the face stays open).
#include <DibModule.h>

#include <benchmark/benchmark.h>

#include <cstring>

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

}  // namespace

BENCHMARK(BM_LabelWarm);
BENCHMARK(BM_LabelColdGlyphs);

BENCHMARK_MAIN();
