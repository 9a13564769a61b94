// ShowOnLayeredWindow: on Windows a layered popup takes the bitmap (and a window that is not layered
// refuses); the software build has no windows and says so.
#include "support/Bitmaps.h"

#include <DibModule.h>

#include <gtest/gtest.h>

using DibNS::CDibAlpha;
using DibNS::CDibBitmap;

#if defined(_WIN32)
namespace {

// A popup of the static class, destroyed at the end; null when the desktop has none to give.
class Popup {
public:
    explicit Popup(DWORD exStyle)
        : m_window(
              CreateWindowExW(exStyle, L"STATIC", L"", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr, nullptr, nullptr)) {}
    ~Popup() {
        if (m_window) DestroyWindow(m_window);
    }
    Popup(const Popup&) = delete;
    Popup& operator=(const Popup&) = delete;
    HWND Get() const { return m_window; }

private:
    HWND m_window;
};

}  // namespace

TEST(LayeredWindow, ALayeredPopupTakesTheBitmapAndOthersRefuse) {
    CDibBitmap b = dibtest::Filled(24, 12, 0x80FF0000u);
    Popup layered(WS_EX_LAYERED | WS_EX_TOOLWINDOW), plain(WS_EX_TOOLWINDOW);
    if (!layered.Get() || !plain.Get()) GTEST_SKIP() << "no window could be made on this desktop";
    EXPECT_TRUE(CDibAlpha::ShowOnLayeredWindow(layered.Get(), &b, 10, 20, 200));
    RECT r{};
    GetWindowRect(layered.Get(), &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, 24) << "sized to the bitmap";
    EXPECT_EQ(r.bottom - r.top, 12);
    EXPECT_EQ(dibtest::PixelAt(b, 3, 3), 0x80FF0000u) << "the bitmap stays straight";
    DibNS::ClearLastDibError();
    EXPECT_FALSE(CDibAlpha::ShowOnLayeredWindow(plain.Get(), &b, 0, 0, 255));
    EXPECT_NE(DibNS::GetLastDibError(), DibNS::DibError::None);
    CDibBitmap empty;
    EXPECT_FALSE(CDibAlpha::ShowOnLayeredWindow(layered.Get(), &empty, 0, 0, 255));
    EXPECT_FALSE(CDibAlpha::ShowOnLayeredWindow(layered.Get(), &b, 0, 0, 256));
    EXPECT_FALSE(CDibAlpha::ShowOnLayeredWindow(nullptr, &b, 0, 0, 255));
    EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::InvalidArgument);
}
#else
TEST(LayeredWindow, TheSoftwareBuildHasNoWindowsAndSaysSo) {
    CDibBitmap b = dibtest::Filled(4, 4, 0x80FF0000u);
    DibNS::ClearLastDibError();
    EXPECT_FALSE(CDibAlpha::ShowOnLayeredWindow(nullptr, &b, 0, 0, 255));
    EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::Unsupported);
}
#endif
