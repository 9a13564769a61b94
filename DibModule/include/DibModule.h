// DibModule: painting user-interface graphics in memory on 32-bit BGRA bitmaps.
//
// Every image is a CDibBitmap holding a 32-bit bottom-up DIB section (bytes B, G, R, A per pixel).
// Coordinates passed to any operation are top-down: y = 0 is the top row, and a RECT covers
// left <= x < right, top <= y < bottom. Operations take the target first and the source second and
// never draw into the source. Target and source must be two different bitmaps, and one bitmap must
// not take part in two operations at the same moment.
#pragma once

#include "DibPlatform.h"

namespace DibNS {

struct DibBitmapData;
struct DibBitmapAccess;

// One image: owns at most one 32-bit DIB section.
class DIBMODULE_API CDibBitmap {
public:
    CDibBitmap();
    ~CDibBitmap();

    // Copying copies the image: a new section with the same pixels and the same alpha flag. When the
    // new section cannot be made, the copy is empty (the alpha flag is still copied).
    CDibBitmap(const CDibBitmap& other);
    CDibBitmap& operator=(const CDibBitmap& other);
    // Moving hands the section and the alpha flag over; the moved-from object is left empty.
    CDibBitmap(CDibBitmap&& other);
    CDibBitmap& operator=(CDibBitmap&& other) noexcept;

    // Gives the object a new width x height section (its previous section is deleted first). False
    // when no section was made, including for a zero, negative or too large size (the byte count
    // must fit a signed 32-bit integer); the object is then empty. New pixels are as the graphics
    // service provides them (zero on every platform seen so far).
    bool Create(int width, int height);
    // Deletes the section; keeps the size header and the alpha flag.
    void Free();
    // Gives the section up without deleting it: whoever took GetHandle() before now owns it.
    void Detach();
    // Replaces the image by a 32-bit copy of any bitmap. The object ends empty when the handle is no
    // bitmap or the section cannot be made. Passing the object's own handle empties it.
    void CloneFrom(HBITMAP source);

    bool IsFailed() const;          // true when the object holds no section
    HBITMAP GetHandle() const;      // the section, lent; null when empty
    const void* GetDibData() const; // the pixels, bottom row first; null when empty
    void* GetWriteDibData();        // the same pointer, for writing
    int GetDibByteSize() const;     // width * height * 4, or 0 when empty
    bool GetBitmapSize(SIZE& size) const;  // false (size untouched) when empty
    bool HasAlphaChannel() const;   // caller metadata; no drawing operation reads it
    void SetAlpha(bool alpha);

private:
    friend struct DibBitmapAccess;
    DibBitmapData* m_pData;
};

// Drawing operations. All static; objects of this class carry nothing.
class DIBMODULE_API CDibDrawAction {
public:
    CDibDrawAction& operator=(const CDibDrawAction&) { return *this; }

    // --- In-memory compositing -------------------------------------------------------------------
    // Exact copy of a source region (all four bytes) with its top-left pixel at (x, y) of the target.
    // True when pixels were copied, and also when the region lies wholly left of or below the target
    // (nothing written). False for a null or empty bitmap, a null srcRect, or a region that clipping
    // leaves empty; the target is then untouched. Any int coordinates are safe: pixels land where
    // exact arithmetic puts them and nothing outside either bitmap is touched.
    // The blits (DrawTo, AlphaDrawTo, AlphaBlendDrawTo) accept one bitmap as both target and source,
    // overlapping regions included: the result is the same as if the source had been copied first.
    static bool DrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y);
    static bool DrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, int cx, int cy);
    static bool DrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, const RECT* srcRect);

    // Source over target weighted by each source pixel's alpha (not premultiplied):
    // c = floor(s*a/255) + floor(d*(255-a)/255); the alpha byte written is 255. False for a null or
    // empty bitmap, a null srcRect or a region clipped away on any side; the target is then untouched.
    static bool AlphaDrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y);
    static bool AlphaDrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, int cx, int cy);
    static bool AlphaDrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, const RECT* srcRect);

    // Blend at one opacity (clamped to 0..255): c = floor(d*(255-o)/255) + floor(s*o/255), alpha 255.
    static bool AlphaBlendDrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, const RECT* srcRect,
                                 int opacity);

    // The target gets an exact copy of the source (true), or is left empty for an empty source (true);
    // false when its new section cannot be made (the target is then empty), or for a null pointer.
    // A bitmap cloned onto itself is left as it is (true).
    static bool CloneTo(CDibBitmap* target, const CDibBitmap* source);
    // The target gets a gray copy: (B+G+R)/3 truncated in each colour byte, alpha kept. False for an
    // empty source or a null pointer (target untouched) or when the new section cannot be made
    // (target empty). A bitmap passed as both turns gray in place, in its own section (true).
    static bool GrayTo(CDibBitmap* target, const CDibBitmap* source);

    // --- Output to a device context --------------------------------------------------------------
    static bool DrawToDC(HDC hdc, const CDibBitmap* bitmap, int x, int y);
    static bool DrawDibToDC(HDC hdc, const CDibBitmap* bitmap, int x, int y);
    static bool DrawRectToDC(HDC hdc, const CDibBitmap* bitmap, const RECT* destRect, int srcX, int srcY);
    static bool StretchDrawToDC(HDC hdc, const CDibBitmap* bitmap, const RECT& destRect, const RECT& srcRect);
    static bool TransparentDrawToDC(HDC hdc, const CDibBitmap* bitmap, const RECT* destRect, const RECT* srcRect,
                                    COLORREF colorKey);

    // --- Stretched and colour-keyed copies between bitmaps ---------------------------------------
    static bool StretchDrawTo(CDibBitmap* target, const CDibBitmap* source, const RECT& destRect,
                              const RECT& srcRect);
    static bool TransparentDrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, const RECT* srcRect,
                                  COLORREF colorKey);
    static bool TransparentDrawTo(CDibBitmap* target, const CDibBitmap* source, const RECT* destRect,
                                  const RECT* srcRect, COLORREF colorKey);

    // --- Fills, frames and inversion -------------------------------------------------------------
    static void FillColor(CDibBitmap* target, const RECT* rect, COLORREF color);
    static void FrameRect(CDibBitmap* target, const RECT* rect, COLORREF color);
    static void DrawInvert(CDibBitmap* target, const RECT* rect, COLORREF color);

    // --- Text ------------------------------------------------------------------------------------
    static bool DrawTextW(CDibBitmap* target, const wchar_t* text, const RECT* rect, UINT format);
    static bool DrawTextW(CDibBitmap* target, const wchar_t* text, const RECT* clipRect, UINT format,
                          const RECT* rect);
    static bool DrawTextExW(CDibBitmap* target, const wchar_t* text, const RECT* rect, UINT format, HFONT font,
                            COLORREF textColor);
    static bool DrawTextExW(CDibBitmap* target, const wchar_t* text, const RECT* clipRect, UINT format,
                            const RECT* rect, HFONT font, COLORREF textColor);
    static bool DrawTextExW(CDibBitmap* target, const wchar_t* text, const RECT* rect, UINT format, HFONT font,
                            COLORREF textColor, COLORREF bkColor);
    static bool DrawTextExW(CDibBitmap* target, const wchar_t* text, const RECT* clipRect, UINT format,
                            const RECT* rect, HFONT font, COLORREF textColor, COLORREF bkColor);

    // --- Layouts ---------------------------------------------------------------------------------
    static bool GenerateDib(CDibBitmap* target, const CDibBitmap* source, const RECT& outer, const RECT& center,
                            int width, int height);
    static bool TileDrawTo(CDibBitmap* target, const CDibBitmap* source, const RECT& area, const RECT& tile);
};

// BMP files: 24- and 32-bit uncompressed images in, 32-bit images out.
class DIBMODULE_API CDibLoader {
public:
    CDibLoader& operator=(const CDibLoader&) { return *this; }

    static bool LoadAs32(const wchar_t* path, CDibBitmap* target);
    static bool LoadAs32FromMemory(const char* data, int size, CDibBitmap* target);
    static void Save(const CDibBitmap* bitmap, const wchar_t* path);
};

}  // namespace DibNS
