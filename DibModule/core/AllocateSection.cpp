#include "DibBitmapData.h"

#include <climits>
#include <cstring>

#include "errors/LastError.h"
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
    if (&record == &UnusableRecord()) {
        SetLastDibError(DibError::OutOfMemory, "the bitmap has no record (its allocation failed)");
        return false;
    }
    if (width <= 0 || height <= 0) {
        SetLastDibError(DibError::InvalidArgument, "a bitmap of %d x %d pixels: both sides must be positive", width,
                        height);
        return false;
    }
    // width * height * 4 must fit an int; asked as a division so no product can overflow.
    if (width > INT_MAX / 4 / height) {
        SetLastDibError(DibError::TooLarge, "a bitmap of %d x %d pixels exceeds the section limit (2 GiB)", width,
                        height);
        return false;
    }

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
        SetLastError(ERROR_SUCCESS);
        section = NewSection(info, &bits, overwritten);
    }
    if (!section || !bits) {  // a section without memory (never seen) would be unusable
        const DWORD system = GetLastError();
        if (section) DeleteObject(section);
        if (system != ERROR_SUCCESS)
            SetLastDibSystemError(DibError::OutOfMemory, system, "no section of %d x %d pixels could be made", width,
                                  height);
        else SetLastDibError(DibError::OutOfMemory, "no section of %d x %d pixels could be made", width, height);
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
