// The alpha operations: fills with a colour carrying alpha against pixman's solid fills (SRC, and OVER of a
// translucent solid, on a8r8g8b8), premultiplying, and text with coverage against today's opaque text path
// (the same label, font and rectangle, glyph cache warm). 512 x 512 fills; Mpix/s in the counters.
#include <DibModule.h>

#include <benchmark/benchmark.h>

#if defined(DIB_HAVE_PIXMAN)
#include <pixman.h>
#endif

#include <cstdint>
#include <cstring>
#include <random>

namespace {

using DibNS::CDibAlpha;
using DibNS::CDibBitmap;
using DibNS::CDibDrawAction;

constexpr int kSide = 512;

CDibBitmap Target(uint32_t alphaBits) {
    CDibBitmap b;
    b.Create(kSide, kSide);
    std::mt19937 rng(7);
    uint32_t* p = static_cast<uint32_t*>(b.GetWriteDibData());
    for (int i = 0; i < kSide * kSide; ++i) p[i] = (rng() & 0x00FFFFFFu) | alphaBits;
    return b;
}

void Pixels(benchmark::State& state) {
    state.counters["Mpix/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSide * kSide / 1e6, benchmark::Counter::kIsRate);
}

void BM_FillArgb(benchmark::State& state) {
    CDibBitmap b = Target(0xFF000000u);
    for (auto _ : state) {
        CDibAlpha::FillArgb(&b, nullptr, 0xFF336699u);
        benchmark::ClobberMemory();
    }
    Pixels(state);
}

// Over onto opaque pixels (the vector path) and onto pixels of mixed alpha (the reference, per pixel).
void BM_FillOverOpaque(benchmark::State& state) {
    CDibBitmap b = Target(0xFF000000u);
    for (auto _ : state) {
        CDibAlpha::FillOver(&b, nullptr, 0x80336699u);
        benchmark::ClobberMemory();
    }
    Pixels(state);
}

void BM_FillOverTranslucent(benchmark::State& state) {
    CDibBitmap b = Target(0x80000000u);
    for (auto _ : state) {
        CDibAlpha::FillOver(&b, nullptr, 0x80336699u);
        CDibAlpha::SetAlphaRect(&b, nullptr, 0x80);  // keep the target translucent for the next round
        benchmark::ClobberMemory();
    }
    Pixels(state);
}

void BM_Premultiply(benchmark::State& state) {
    CDibBitmap b = Target(0x80000000u);
    for (auto _ : state) {
        CDibAlpha::Premultiply(&b, nullptr);
        CDibAlpha::SetAlphaRect(&b, nullptr, 0x80);  // alpha stays; colours shrink, which costs nothing extra
        benchmark::ClobberMemory();
    }
    Pixels(state);
}

void BM_SetAlphaOnly(benchmark::State& state) {
    CDibBitmap b = Target(0x80000000u);
    for (auto _ : state) {
        CDibAlpha::SetAlphaRect(&b, nullptr, 0x80);
        benchmark::ClobberMemory();
    }
    Pixels(state);
}

#if defined(DIB_HAVE_PIXMAN)
// pixman_image_fill_rectangles on an a8r8g8b8 image over the same pixels: SRC of an opaque solid, OVER
// of a 50% solid (pixman's colours are premultiplied, 16 bits a channel).
void PixmanFill(benchmark::State& state, pixman_op_t op, const pixman_color_t& colour) {
    CDibBitmap b = Target(0xFF000000u);
    pixman_image_t* image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, static_cast<uint32_t*>(b.GetWriteDibData()), kSide * 4);
    const pixman_rectangle16_t rect{0, 0, kSide, kSide};
    for (auto _ : state) {
        pixman_image_fill_rectangles(op, image, &colour, 1, &rect);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(image);
    Pixels(state);
}

void BM_PixmanFillSrc(benchmark::State& state) {
    PixmanFill(state, PIXMAN_OP_SRC, pixman_color_t{0x3333, 0x6666, 0x9999, 0xFFFF});
}

void BM_PixmanFillOver(benchmark::State& state) {
    PixmanFill(state, PIXMAN_OP_OVER, pixman_color_t{0x1999, 0x3333, 0x4CCC, 0x8080});
}
BENCHMARK(BM_PixmanFillSrc);
BENCHMARK(BM_PixmanFillOver);
#endif

// Text: a 20-character label into a 200 x 24 bitmap, today's DrawTextExW against DrawTextOver, on an
// opaque bitmap (a button face: it stays opaque, so every round composites the same way) and on a
// transparent layer cleared before each label (the clearing, FillArgb of the 200 x 24 pixels, is timed too).
const wchar_t kLabel[] = L"Settings and options";
const RECT kRect{0, 0, 200, 24};
constexpr UINT kFormat = DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX;

enum class LabelKind { Opaque, CoverageOnOpaque, CoverageOnClearedLayer };

void Label(benchmark::State& state, LabelKind kind) {
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"MS Shell Dlg");
    CDibBitmap target;
    target.Create(200, 24);
    CDibAlpha::FillArgb(&target, nullptr, 0xFFE0E4EAu);
    auto draw = [&] {
        switch (kind) {
            case LabelKind::Opaque:
                CDibDrawAction::DrawTextExW(&target, kLabel, &kRect, kFormat, font, RGB(20, 20, 20));
                break;
            case LabelKind::CoverageOnOpaque:
                CDibAlpha::DrawTextOver(&target, kLabel, &kRect, kFormat, font, 0xFF141414u);
                break;
            case LabelKind::CoverageOnClearedLayer:
                CDibAlpha::FillArgb(&target, nullptr, 0);
                CDibAlpha::DrawTextOver(&target, kLabel, &kRect, kFormat, font, 0xFF141414u);
                break;
        }
        benchmark::DoNotOptimize(target.GetDibData());
    };
    draw();  // fonts realised, glyphs cached
    for (auto _ : state) draw();
    state.SetItemsProcessed(state.iterations());
    DeleteObject(font);
}

void BM_LabelOpaqueText(benchmark::State& state) { Label(state, LabelKind::Opaque); }
void BM_LabelCoverageOnOpaque(benchmark::State& state) { Label(state, LabelKind::CoverageOnOpaque); }
void BM_LabelCoverageOnClearedLayer(benchmark::State& state) { Label(state, LabelKind::CoverageOnClearedLayer); }

BENCHMARK(BM_FillArgb);
BENCHMARK(BM_FillOverOpaque);
BENCHMARK(BM_FillOverTranslucent);
BENCHMARK(BM_Premultiply);
BENCHMARK(BM_SetAlphaOnly);
BENCHMARK(BM_LabelOpaqueText);
BENCHMARK(BM_LabelCoverageOnOpaque);
BENCHMARK(BM_LabelCoverageOnClearedLayer);

}  // namespace

BENCHMARK_MAIN();
