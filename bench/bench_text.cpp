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

void BM_LabelWarm(benchmark::State& state) {
    CDibBitmap target;
    target.Create(200, 24);
    HFONT font = LabelFont();
    CDibDrawAction::DrawTextExW(&target, kLabel, &kRect, kFormat, font, RGB(20, 20, 20));
    for (auto _ : state) {
        CDibDrawAction::DrawTextExW(&target, kLabel, &kRect, kFormat, font, RGB(20, 20, 20));
        benchmark::DoNotOptimize(target.GetDibData());
    }
    state.SetItemsProcessed(state.iterations());
    DeleteObject(font);
}

void BM_LabelColdGlyphs(benchmark::State& state) {
    CDibBitmap target;
    target.Create(200, 24);
    HFONT font = LabelFont();
    CDibDrawAction::DrawTextExW(&target, kLabel, &kRect, kFormat, font, RGB(20, 20, 20));
    for (auto _ : state) {
        state.PauseTiming();
        ColdGlyphs();
        state.ResumeTiming();
        CDibDrawAction::DrawTextExW(&target, kLabel, &kRect, kFormat, font, RGB(20, 20, 20));
        benchmark::DoNotOptimize(target.GetDibData());
    }
    state.SetItemsProcessed(state.iterations());
    DeleteObject(font);
}

}  // namespace

BENCHMARK(BM_LabelWarm);
BENCHMARK(BM_LabelColdGlyphs);

BENCHMARK_MAIN();
