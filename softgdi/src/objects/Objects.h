// softgdi internals: the handle table and the objects behind handles.
//
// A handle encodes a slot index, the slot's generation and the object type, so a handle to a deleted
// object (whose slot has moved to a new generation) or of the wrong kind is recognised and refused.
// Objects are reference counted: a call that looked an object up keeps it alive until it returns,
// even if another thread deletes the handle meanwhile.
#pragma once

#include "objects/HandleTable.h"

#include <softgdi/gdi.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace softgdi {

// The object types and the functions below are internal: the library exports only the Windows calls of
// include/softgdi/, and softgdi's own tests compile its objects in to reach these.
struct GdiObject {
    explicit GdiObject(DWORD objType) : type(objType) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    const DWORD type;          // OBJ_*
    bool stock = false;        // stock objects are never destroyed and not counted
    HDC selectedIn = nullptr;  // the DC a bitmap is selected into (bitmaps only)
};

// A pixel surface: DIB sections (32, 24 or 1 bpp), device-dependent bitmaps and monochrome bitmaps.
struct Bitmap : GdiObject {
    Bitmap() : GdiObject(OBJ_BITMAP) {}
    ~Bitmap() override;

    int width = 0;
    int height = 0;        // always positive; topDown says how rows are stored
    int bitCount = 32;     // 1, 24 or 32
    bool topDown = false;  // true when row 0 in memory is the top row
    bool dibSection = false;
    int stride = 0;             // bytes from one memory row to the next
    uint8_t* bits = nullptr;    // zero-filled storage of stride * height bytes
    BITMAPINFOHEADER header{};  // as created (DIB sections)

    // Address of the row at y (0 = top row), whatever the storage order.
    uint8_t* Row(int y) const { return bits + static_cast<size_t>(topDown ? y : height - 1 - y) * stride; }
};

struct Region : GdiObject {
    Region() : GdiObject(OBJ_REGION) {}
    RECT rect{};  // normalised; empty when right <= left or bottom <= top
};

// Brushes and pens: a solid colour.
struct Brush : GdiObject {
    Brush() : GdiObject(OBJ_BRUSH) {}
    COLORREF color = 0;
    bool hollow = false;
};

struct Pen : GdiObject {
    Pen() : GdiObject(OBJ_PEN) {}
    COLORREF color = 0;
    bool hollow = false;
};

struct DeviceContext : GdiObject {
    explicit DeviceContext(DWORD objType) : GdiObject(objType) {}

    HBITMAP bitmap = nullptr;  // selected bitmap (memory DCs); the stock 1x1 mono bitmap at first
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HFONT font = nullptr;
    bool hasClip = false;
    RECT clip{};  // the DC's own copy of the selected clip region

    COLORREF textColor = 0x00000000;
    COLORREF bkColor = 0x00FFFFFF;
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
};

// Width and height of the screen that GetDC(NULL) stands for.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// Handle table.
HGDIOBJ Register(std::shared_ptr<GdiObject> object);
// The object behind a handle when it is live and of the given type (0 accepts any type); null otherwise.
std::shared_ptr<GdiObject> Lookup(HGDIOBJ handle, DWORD type = 0);
// Removes a handle from the table; the object dies when the last caller lets it go.
bool Unregister(HGDIOBJ handle);
DWORD TypeOf(HGDIOBJ handle);

template <class T>
std::shared_ptr<T> LookupAs(HGDIOBJ handle, DWORD type) {
    return std::static_pointer_cast<T>(Lookup(handle, type));
}

// A DC of either kind (OBJ_DC or OBJ_MEMDC).
std::shared_ptr<DeviceContext> LookupDC(HDC hdc);

// The table behind every GDI handle.
HandleTable<GdiObject>& GdiHandles();

// For a call that only reads or sets fields of a DC and of objects it names: runs f(dc, find) under one
// hold of the handle table's lock, with no reference taken, where find(handle) is the table's own
// pointer to the live object behind a handle (valid only while f runs) or null. False, without calling
// f, when hdc is no live DC. f must not call back into the table.
template <class F>
bool WithDC(HDC hdc, F f) {
    bool found = false;
    GdiHandles().Locked([&](auto find) {
        const std::shared_ptr<GdiObject>* object = find(reinterpret_cast<uintptr_t>(hdc));
        if (!object || ((*object)->type != OBJ_DC && (*object)->type != OBJ_MEMDC)) return;
        found = true;
        f(static_cast<DeviceContext&>(**object), find);
    });
    return found;
}

// What a drawing call needs of a DC, found under one hold of the handle table's lock: the DC (null when
// hdc is no live DC), its selected font, or fallbackFont when that handle is gone (null when neither is a
// live font), and its selected bitmap (null when that is gone).
struct Selection {
    std::shared_ptr<DeviceContext> dc;
    std::shared_ptr<GdiObject> font;
    std::shared_ptr<Bitmap> bitmap;
};
Selection LookupSelection(HDC hdc, HGDIOBJ fallbackFont);

// The surface a DC draws on and the rectangle drawing is limited to (the surface intersected with
// the clip region). Null surface for a screen DC or a DC whose bitmap is gone; drawing calls then
// draw nothing.
struct Target {
    std::shared_ptr<Bitmap> surface;
    RECT bounds{};  // empty when nothing may be drawn
};
Target DrawTarget(const DeviceContext& dc);
// The same for the bitmap already found for the DC's selection (null when it is gone).
Target DrawTarget(const DeviceContext& dc, std::shared_ptr<Bitmap> selected);

// Stock objects.
HBITMAP DefaultBitmap();  // the shared 1x1 monochrome bitmap of every new memory DC
HGDIOBJ StockObject(int index);

// Provided by the text layer (text/Fonts.cpp): the stock font of an index (SYSTEM_FONT, DEFAULT_GUI_FONT, ...)
// or null, and GetObjectW on a font object.
HGDIOBJ StockFont(int index);
int FontGetObject(const GdiObject& font, int size, LPVOID out);

// Converts a COLORREF to the 32-bit pixel GDI writes (alpha 0), on a 32-bit surface: a colour whose
// bit 24 is set (PALETTEINDEX, 0x01) names entry (low word) of the default palette, black past its 20
// entries; a DIBINDEX (0x10FF high word) names no colour of a surface without a colour table: black;
// any other high byte (0x02 PALETTERGB among them) is ignored and the low three bytes are the colour
// (dc/Colors.cpp).
uint32_t ColorToPixel(COLORREF color);

}  // namespace softgdi
