// One 1920 x 1080 user-interface frame, as an application paints it: a tiled background, 40 nine-grid
// buttons (regenerated with GenerateDib every frame, or made once and kept), 200 32 x 32 icons drawn by
// alpha, 50 text labels, and the frame presented with DrawToDC onto a memory DC holding a 1920 x 1080
// section. Shared by FrameBench (Google Benchmark) and plain/FrameTimes (self-timed, for the Windows
// builds under Wine).
#pragma once

#include "core/DibBitmapData.h"

#include <DibModule.h>

#include <cstdint>
#include <string>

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

}  // namespace framebench
