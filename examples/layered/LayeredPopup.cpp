// A translucent popup with a soft shadow on a per-pixel-alpha (layered) window: the picture is painted on a
// transparent bitmap with the alpha-keeping operations and shown with CDibAlpha::ShowOnLayeredWindow.
//
//   layered-popup [--seconds N] [--check]
//
// Shows the popup for N seconds (default 5). With --check it reads the screen back under the popup instead
// and reports whether the desktop shows through the shadow and the card as their alpha says (exit 0), or
// not (exit 1); 2 when no window could be made or shown.
#include <DibModule.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using DibNS::CDibAlpha;
using DibNS::CDibBitmap;
using DibNS::DibArgb;

namespace {

constexpr int kW = 260, kH = 96, kMargin = 12;
constexpr int kX = 200, kY = 150;

// The popup: a shadow of nested faint rectangles, a translucent card with a light border and two lines of
// text, everything else transparent.
bool Paint(CDibBitmap& picture) {
    if (!picture.Create(kW, kH)) return false;
    for (int ring = 0; ring < kMargin; ++ring) {
        const RECT r{ring, ring + 3, kW - ring, kH - ring + 3};
        CDibAlpha::FillOver(&picture, &r, DibArgb(10, 0, 0, 0));
    }
    const RECT card{kMargin, kMargin, kW - kMargin, kH - kMargin};
    CDibAlpha::FillArgb(&picture, &card, 0);
    CDibAlpha::FillOver(&picture, &card, DibArgb(200, 28, 36, 52));
    CDibAlpha::FrameOver(&picture, &card, DibArgb(80, 255, 255, 255));
    HFONT bold = CreateFontW(-15, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Segoe UI");
    const RECT line1{kMargin + 16, kMargin + 14, kW - kMargin - 12, kMargin + 36};
    const RECT line2{kMargin + 16, kMargin + 38, kW - kMargin - 12, kMargin + 60};
    CDibAlpha::DrawTextOver(&picture, L"Translucent popup", &line1, DT_SINGLELINE | DT_NOPREFIX, bold,
                            DibArgb(255, 255, 255, 255));
    CDibAlpha::DrawTextOver(&picture, L"per-pixel alpha, soft shadow", &line2, DT_SINGLELINE | DT_NOPREFIX, nullptr,
                            DibArgb(220, 200, 210, 230));
    DeleteObject(bold);
    return true;
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_TIMER) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

// The screen's pixel at (x, y), as 0x00RRGGBB.
COLORREF ScreenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

// Pumps messages for a moment so the window manager has drawn the window.
void Settle(int ms) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    MSG msg;
    while (GetTickCount() < end) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
}

int Channel(COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// |a - b| per channel, the largest.
int Distance(COLORREF a, COLORREF b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int e = std::abs(Channel(a, shift) - Channel(b, shift));
        if (e > d) d = e;
    }
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 5;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--check")) check = true;
        else if (!strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = atoi(argv[++i]);
    }
    CDibBitmap picture;
    if (!Paint(picture)) return 2;

    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DibModuleLayeredPopup";
    RegisterClassW(&wc);
    // Something to show through: a plain window of a known colour under where the popup goes (a black desktop
    // would not tell a composite from the premultiplied pixels themselves).
    WNDCLASSW ground = wc;
    ground.lpszClassName = L"DibModuleLayeredGround";
    ground.hbrBackground = CreateSolidBrush(RGB(200, 160, 40));
    RegisterClassW(&ground);
    HWND below = check ? CreateWindowExW(WS_EX_TOOLWINDOW, ground.lpszClassName, L"", WS_POPUP | WS_VISIBLE, kX - 20,
                                         kY - 20, kW + 40, kH + 40, nullptr, nullptr, wc.hInstance, nullptr)
                       : nullptr;
    Settle(200);
    // The desktop under the card before the popup appears.
    const COLORREF under = ScreenPixel(kX + kW / 2, kY + kH / 2);
    HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, kX,
                                  kY, kW, kH, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window) {
        std::fprintf(stderr, "layered-popup: no window (%lu)\n", static_cast<unsigned long>(GetLastError()));
        return 2;
    }
    if (!CDibAlpha::ShowOnLayeredWindow(window, &picture, kX, kY, 255)) {
        std::fprintf(stderr, "layered-popup: %s\n", DibNS::GetLastDibErrorMessage());
        return 2;
    }
    ShowWindow(window, SW_SHOWNOACTIVATE);
    if (!check) {
        SetTimer(window, 1, static_cast<UINT>(seconds * 1000), nullptr);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        DestroyWindow(window);
        return 0;
    }
    Settle(300);
    // The card's middle is the card colour at alpha 200 over the desktop; a transparent corner shows the
    // desktop itself. Rounding of the platform's composite: a few units.
    const COLORREF card = ScreenPixel(kX + kW / 2, kY + kH - kMargin - 6);
    const COLORREF corner = ScreenPixel(kX + 1, kY + 1);
    const COLORREF cornerBefore = under;
    auto blend = [&](int s, int d) { return (s * 200 + d * 55 + 127) / 255; };
    const COLORREF want = RGB(blend(28, GetRValue(under)), blend(36, GetGValue(under)), blend(52, GetBValue(under)));
    DestroyWindow(window);
    if (below) DestroyWindow(below);
    std::printf("desktop %06lx, card read %06lx (expected about %06lx), transparent corner %06lx\n",
                static_cast<unsigned long>(under), static_cast<unsigned long>(card), static_cast<unsigned long>(want),
                static_cast<unsigned long>(corner));
    const bool ok = Distance(card, want) <= 4 && Distance(corner, cornerBefore) <= 4;
    std::printf("%s\n", ok ? "per-pixel alpha shows on screen" : "the screen does not show the popup's alpha");
    return ok ? 0 : 1;
}
