// The private record behind every CDibBitmap, and the routine that gives it a new section.
// Library-internal: operations in every folder read and write records through DibBitmapAccess.
#pragma once

#include "DibModule.h"

#include <new>

namespace DibNS {

struct DibBitmapData {
    HBITMAP hBitmap = nullptr;      // the owned DIB section, or null when empty
    void* pBits = nullptr;          // its pixel memory (bottom row first), or null when empty
    BITMAPINFOHEADER infoHeader{};  // header the current section was made with; zero until then
    bool bAlpha = false;            // caller metadata: does the fourth byte carry opacity?
    // The section's handle has been lent out (GetHandle): the section is then deleted when released, never
    // kept for reuse, since the caller may still hold it.
    mutable bool handleLent = false;

    bool Empty() const { return pBits == nullptr; }
    int Width() const { return pBits ? infoHeader.biWidth : 0; }
    int Height() const { return pBits ? infoHeader.biHeight : 0; }
};

// The record of an object that has none and cannot get one (memory ran out when it was made): it
// reads as an empty bitmap, and AllocateSection refuses to give it a section, so it stays empty.
DibBitmapData& UnusableRecord();

// An object's record. An object may have none: its constructor could not allocate it, or it was
// moved from while memory was short. A target then gets one on first use; when that allocation fails
// too, it gets the unusable record above, so every operation sees an empty bitmap and none throws.
struct DibBitmapAccess {
    static DibBitmapData& Of(CDibBitmap& bitmap) {
        if (!bitmap.m_pData) bitmap.m_pData = new (std::nothrow) DibBitmapData;
        return bitmap.m_pData ? *bitmap.m_pData : UnusableRecord();
    }
    static const DibBitmapData& Of(const CDibBitmap& bitmap) {
        return bitmap.m_pData ? *bitmap.m_pData : UnusableRecord();
    }
};

// Deletes the record's section, if any, then gives it a new 32-bit bottom-up section of
// width x height pixels. False when no section was made; the record is then empty. A zero or
// negative size, or one whose byte count does not fit a signed 32-bit integer, is refused before
// any memory is asked for.
bool AllocateSection(DibBitmapData& record, int width, int height);
// The same for a caller that writes every byte of the new pixels before any is read (a copy, a
// conversion, a decode): the pixels may then come unzeroed, where the platform allows it.
bool AllocateSectionForOverwrite(DibBitmapData& record, int width, int height);

// Deletes the record's section, if any, leaving infoHeader and bAlpha as they are.
void ReleaseSection(DibBitmapData& record);

}  // namespace DibNS
