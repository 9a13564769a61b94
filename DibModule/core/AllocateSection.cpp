#include "DibBitmapData.h"

#include <climits>
#include <cstring>

namespace DibNS {
namespace {

// The screen DC sections are made with: taken once per process and kept (never released). A
// function-local static, so two threads making their first sections at once still take one.
HDC SectionScreenDC() {
    static const HDC screen = GetDC(nullptr);
    return screen;
}

}  // namespace

void ReleaseSection(DibBitmapData& record) {
    if (record.hBitmap) {
        DeleteObject(record.hBitmap);
        record.hBitmap = nullptr;
        record.pBits = nullptr;
    }
}

DibBitmapData& UnusableRecord() {
    static DibBitmapData unusable;
    return unusable;
}

bool AllocateSection(DibBitmapData& record, int width, int height) {
    ReleaseSection(record);
    if (&record == &UnusableRecord()) return false;
    // width * height * 4 must fit an int; asked as a division so no product can overflow.
    if (width <= 0 || height <= 0 || width > INT_MAX / 4 / height) return false;

    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    BITMAPINFOHEADER& h = info.bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;  // positive: bottom-up
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4u;

    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(SectionScreenDC(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section) return false;
    if (!bits) {  // never seen, but a section without memory would be unusable
        DeleteObject(section);
        return false;
    }
    record.hBitmap = section;
    record.pBits = bits;
    record.infoHeader = h;
    return true;
}

}  // namespace DibNS
