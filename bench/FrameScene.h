// One 1920 x 1080 user-interface frame, as an application paints it: a tiled background, 40 nine-grid
// buttons (regenerated with GenerateDib every frame, or made once and kept), 200 32 x 32 icons drawn by
// alpha, 50 text labels, and the frame presented with DrawToDC onto a memory DC holding a 1920 x 1080
// section. Shared by FrameBench (Google Benchmark) and plain/FrameTimes (self-timed, for the Windows
// builds under Wine). The floor a frame is measured against is two row-wise memcpy copies of a frame's
// bytes (TwoCopyFloor); the machine's bandwidth varies too much between runs for any other comparison, so
// FrameRounds times the frames and the floor in turn, round by round, and each round gives one ratio.
#pragma once

#include "core/DibBitmapData.h"

#include <DibModule.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace framebench {

using DibNS::CDibBitmap;
using DibNS::CDibDrawAction;

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr int kButtons = 40;
constexpr int kIcons = 200;
constexpr int kLabels = 50;

inline uint32_t Next(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

inline void Paint(CDibBitmap& bitmap, int width, int height, uint32_t seed, bool alpha) {
    bitmap.Create(width, height);
    uint32_t* p = static_cast<uint32_t*>(DibNS::DibBitmapAccess::Of(bitmap).pBits);
    for (int i = 0; i < width * height; ++i) {
        const uint32_t a = alpha ? (Next(seed) % 3 == 0 ? 0u : Next(seed) % 2 ? 255u : Next(seed) & 0xFF) : 255u;
        p[i] = (a << 24) | (Next(seed) & 0xFFFFFF);
    }
    bitmap.SetAlpha(alpha);
}

struct Scene {
    CDibBitmap frame, tile, skin;
    CDibBitmap icons[8];
    CDibBitmap buttons[kButtons];
    RECT buttonRects[kButtons];
    POINT iconAt[kIcons];
    RECT labelRects[kLabels];
    std::wstring labels[kLabels];
    HFONT font = nullptr;
    HDC screen = nullptr;
    HDC presentDC = nullptr;
    HBITMAP presentSection = nullptr;
    HGDIOBJ presentOld = nullptr;

    Scene() {
        frame.Create(kFrameWidth, kFrameHeight);
        Paint(tile, 64, 64, 1, false);
        Paint(skin, 48, 48, 2, true);
        for (int i = 0; i < 8; ++i) Paint(icons[i], 32, 32, 10 + i, true);
        uint32_t seed = 3;
        for (int i = 0; i < kButtons; ++i) {
            const int x = 20 + (i % 8) * 230, y = 40 + (i / 8) * 60;
            const int w = 120 + static_cast<int>(Next(seed) % 100), h = 28 + static_cast<int>(Next(seed) % 12);
            buttonRects[i] = RECT{x, y, x + w, y + h};
        }
        for (int i = 0; i < kIcons; ++i)
            iconAt[i] = POINT{static_cast<LONG>(Next(seed) % (kFrameWidth - 32)),
                              static_cast<LONG>(Next(seed) % (kFrameHeight - 32))};
        for (int i = 0; i < kLabels; ++i) {
            const int x = 30 + (i % 5) * 370, y = 400 + (i / 5) * 60;
            labelRects[i] = RECT{x, y, x + 300, y + 24};
            labels[i] = L"Label number " + std::to_wstring(i) + L": Settings";
        }
        font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"MS Shell Dlg");
        screen = GetDC(nullptr);
        presentDC = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kFrameWidth;
        info.bmiHeader.biHeight = kFrameHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        presentSection = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        presentOld = SelectObject(presentDC, presentSection);
        RegenerateButtons();
    }
    ~Scene() {
        SelectObject(presentDC, presentOld);
        DeleteObject(presentSection);
        DeleteDC(presentDC);
        ReleaseDC(nullptr, screen);
        DeleteObject(font);
    }
    bool Ready() const { return !frame.IsFailed() && font && presentDC && presentSection && presentOld; }

    void Background() {
        CDibDrawAction::TileDrawTo(&frame, &tile, RECT{0, 0, kFrameWidth, kFrameHeight}, RECT{0, 0, 64, 64});
    }
    void RegenerateButtons() {
        const RECT outer{0, 0, 48, 48}, center{12, 12, 36, 36};
        for (int i = 0; i < kButtons; ++i) {
            const RECT& r = buttonRects[i];
            CDibDrawAction::GenerateDib(&buttons[i], &skin, outer, center, r.right - r.left, r.bottom - r.top);
        }
    }
    void DrawButtons() {
        for (int i = 0; i < kButtons; ++i)
            CDibDrawAction::AlphaDrawTo(&frame, &buttons[i], buttonRects[i].left, buttonRects[i].top);
    }
    void Icons() {
        for (int i = 0; i < kIcons; ++i) CDibDrawAction::AlphaDrawTo(&frame, &icons[i % 8], iconAt[i].x, iconAt[i].y);
    }
    void Labels() {
        for (int i = 0; i < kLabels; ++i)
            CDibDrawAction::DrawTextExW(&frame, labels[i].c_str(), &labelRects[i],
                                        DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX, font, RGB(20, 20, 20));
    }
    void Present() { CDibDrawAction::DrawToDC(presentDC, &frame, 0, 0); }
};

inline Scene& TheScene() {
    static Scene scene;
    return scene;
}

inline void FrameRegenerated(Scene& s) {
    s.Background();
    s.RegenerateButtons();
    s.DrawButtons();
    s.Icons();
    s.Labels();
    s.Present();
}

inline void FrameButtonsCached(Scene& s) {
    s.Background();
    s.DrawButtons();
    s.Icons();
    s.Labels();
    s.Present();
}

// Two buffers of one frame's bytes, each on a page boundary, rows of kFrameWidth * 4 bytes.
struct FloorBuffers {
    static constexpr size_t kStride = static_cast<size_t>(kFrameWidth) * 4;
    static constexpr size_t kBytes = kStride * kFrameHeight;
    std::vector<uint8_t> storage = std::vector<uint8_t>(2 * kBytes + 4096, 0x5A);
    uint8_t* a = storage.data() + (4096 - reinterpret_cast<uintptr_t>(storage.data()) % 4096) % 4096;
    uint8_t* b = a + kBytes;
};

// The floor of a frame: a frame's rows copied from one buffer to the other with memcpy and back, row by row,
// as the background (written) and the present (read, and written elsewhere) move them at the least. The
// two buffers are as many bytes as the frame and its present section.
inline void TwoCopyFloor(FloorBuffers& f) {
    for (int row = 0; row < kFrameHeight; ++row)
        memcpy(f.b + row * FloorBuffers::kStride, f.a + row * FloorBuffers::kStride, FloorBuffers::kStride);
    for (int row = 0; row < kFrameHeight; ++row)
        memcpy(f.a + row * FloorBuffers::kStride, f.b + row * FloorBuffers::kStride, FloorBuffers::kStride);
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The value at fraction q (0 ... 1) of the sorted values, the nearest rank.
inline double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

// The frames and the floor timed in turn, round by round: each round times `inner` runs of each (in an
// order that turns with the round, so none always follows the same one) and keeps their mean.
struct FrameRounds {
    std::vector<double> floorUs, regeneratedUs, cachedUs;

    void Run(Scene& scene, FloorBuffers& floor, int rounds, int inner) {
        auto time = [inner](auto&& run) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < inner; ++i) run();
            const auto t1 = std::chrono::steady_clock::now();
            return std::chrono::duration<double, std::micro>(t1 - t0).count() / inner;
        };
        TwoCopyFloor(floor);
        FrameRegenerated(scene);
        FrameButtonsCached(scene);
        for (int r = 0; r < rounds; ++r)
            for (int k = 0; k < 3; ++k) switch ((r + k) % 3) {
                    case 0: floorUs.push_back(time([&] { TwoCopyFloor(floor); })); break;
                    case 1: regeneratedUs.push_back(time([&] { FrameRegenerated(scene); })); break;
                    default: cachedUs.push_back(time([&] { FrameButtonsCached(scene); })); break;
                }
    }

    // Each round's frame time over that round's floor.
    static std::vector<double> Ratios(const std::vector<double>& frame, const std::vector<double>& floor) {
        std::vector<double> r;
        for (size_t i = 0; i < frame.size() && i < floor.size(); ++i) r.push_back(frame[i] / floor[i]);
        return r;
    }

    void Print() const {
        printf("\nFrames against the floor (two row-wise memcpy copies of a frame), interleaved, %zu rounds:\n",
               floorUs.size());
        printf("floor: median %.1f us (quartiles %.1f ... %.1f)\n", Median(floorUs), Quantile(floorUs, 0.25),
               Quantile(floorUs, 0.75));
        const struct {
            const char* name;
            const std::vector<double>& us;
            double target;
        } lines[] = {{"buttons regenerated", regeneratedUs, 1.6}, {"buttons cached", cachedUs, 1.3}};
        for (const auto& line : lines) {
            const std::vector<double> r = Ratios(line.us, floorUs);
            printf(
                "frame, %-19s %8.1f us, %5.0f frames/s; frame/floor median %.2f (quartiles %.2f ... %.2f, "
                "range %.2f ... %.2f; target <= %.1f)\n",
                line.name, Median(line.us), 1e6 / Median(line.us), Median(r), Quantile(r, 0.25), Quantile(r, 0.75),
                Quantile(r, 0), Quantile(r, 1), line.target);
        }
    }
};

}  // namespace framebench
