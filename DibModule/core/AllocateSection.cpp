#include "DibBitmapData.h"

#include <climits>
#include <cstring>

#include "sections/SectionCache.h"

#if !defined(_WIN32)
#include <softgdi/sections.h>
#endif

namespace DibNS {
namespace {

// The screen DC sections are made with: taken once per process and kept (never released). A
// function-local static, so two threads making their first sections at once still take one.
HDC SectionScreenDC() {
    static const HDC screen = GetDC(nullptr);
    return screen;
}

// Windows zeroes every new section's memory whatever the caller does next; softgdi can skip that
// for a caller that overwrites every byte, and hand out freed memory that is already faulted in.
HBITMAP NewSection(const BITMAPINFO& info, void** bits, bool overwritten) {
#if !defined(_WIN32)
    if (overwritten) return softgdi_create_dib_section_for_overwrite(SectionScreenDC(), &info, DIB_RGB_COLORS, bits);
#else
    (void)overwritten;
#endif
    return CreateDIBSection(SectionScreenDC(), &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

bool Allocate(DibBitmapData& record, int width, int height, bool overwritten) {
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
    HBITMAP section = nullptr;
    if (TakeCachedSection(width, height, &section, &bits)) {
        if (!overwritten) memset(bits, 0, h.biSizeImage);
    } else {
        section = NewSection(info, &bits, overwritten);
    }
    if (!section) return false;
    if (!bits) {  // never seen, but a section without memory would be unusable
        DeleteObject(section);
        return false;
    }
    record.hBitmap = section;
    record.pBits = bits;
    record.infoHeader = h;
    record.handleLent = false;
    return true;
}

}  // namespace

DibBitmapData& UnusableRecord() {
    static DibBitmapData unusable;
    return unusable;
}

void ReleaseSection(DibBitmapData& record) {
    if (record.hBitmap) {
        if (record.handleLent || !record.pBits ||
            !OfferSectionToCache(record.hBitmap, record.pBits, record.infoHeader.biWidth, record.infoHeader.biHeight))
            DeleteObject(record.hBitmap);
        record.handleLent = false;
        record.hBitmap = nullptr;
        record.pBits = nullptr;
    }
}

bool AllocateSection(DibBitmapData& record, int width, int height) { return Allocate(record, width, height, false); }

bool AllocateSectionForOverwrite(DibBitmapData& record, int width, int height) {
    return Allocate(record, width, height, true);
}

}  // namespace DibNS
