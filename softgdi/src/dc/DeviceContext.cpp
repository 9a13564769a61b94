// Device contexts, selection, deletion, stock objects and DC attributes.
#include "objects/Objects.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace softgdi {
namespace {

template <class T>
HGDIOBJ MakeStock(std::shared_ptr<T> object) {
    object->stock = true;
    return Register(std::move(object));
}

struct StockTable {
    HGDIOBJ brushes[6]{};
    HGDIOBJ pens[3]{};
    HGDIOBJ monoBitmap = nullptr;
    StockTable() {
        const COLORREF brushColors[5] = {0x00FFFFFF, 0x00C0C0C0, 0x00808080, 0x00404040, 0x00000000};
        for (int i = 0; i < 6; ++i) {
            auto b = std::make_shared<Brush>();
            if (i < 5) b->color = brushColors[i];
            else b->hollow = true;
            brushes[i] = MakeStock(b);
        }
        for (int i = 0; i < 3; ++i) {
            auto p = std::make_shared<Pen>();
            p->color = i == 0 ? 0x00FFFFFF : 0x00000000;
            p->hollow = i == 2;
            pens[i] = MakeStock(p);
        }
        auto mono = std::make_shared<Bitmap>();
        mono->width = 1;
        mono->height = 1;
        mono->bitCount = 1;
        mono->stride = 2;
        mono->bits = static_cast<uint8_t*>(calloc(1, 2));
        monoBitmap = MakeStock(mono);
    }
};

StockTable& stock() {
    static StockTable* t = new StockTable;  // lives as long as the process
    return *t;
}

// Per-DC slot that an object of the given type occupies; null for types that cannot be selected.
HGDIOBJ* SlotFor(DeviceContext& dc, DWORD type) {
    switch (type) {
        case OBJ_BITMAP: return reinterpret_cast<HGDIOBJ*>(&dc.bitmap);
        case OBJ_BRUSH: return reinterpret_cast<HGDIOBJ*>(&dc.brush);
        case OBJ_PEN: return reinterpret_cast<HGDIOBJ*>(&dc.pen);
        case OBJ_FONT: return reinterpret_cast<HGDIOBJ*>(&dc.font);
        default: return nullptr;
    }
}

// One attribute of a DC: its value, or failed for an invalid DC.
template <class T>
T Attribute(HDC hdc, T DeviceContext::*attribute, T failed) {
    T value = failed;
    WithDC(hdc, [&](DeviceContext& dc, auto&) { value = dc.*attribute; });
    return value;
}

// Sets one attribute of a DC and returns the value it had, or failed for an invalid DC.
template <class T>
T SwapAttribute(HDC hdc, T DeviceContext::*attribute, T value, T failed) {
    T previous = failed;
    WithDC(hdc, [&](DeviceContext& dc, auto&) {
        previous = dc.*attribute;
        dc.*attribute = value;
    });
    return previous;
}

// Which DC a bitmap is in (its selectedIn and the DC's bitmap) is read and written only under the handle
// table's lock (WithDC and GdiHandles().Locked), so a selection, a deselection and the checks of a
// deletion never interleave.
HDC NewDC(DWORD type) {
    auto dc = std::make_shared<DeviceContext>(type);
    dc->brush = static_cast<HBRUSH>(stock().brushes[WHITE_BRUSH]);
    dc->pen = static_cast<HPEN>(stock().pens[BLACK_PEN - WHITE_PEN]);
    dc->font = static_cast<HFONT>(StockFont(SYSTEM_FONT));
    if (type == OBJ_MEMDC) dc->bitmap = static_cast<HBITMAP>(stock().monoBitmap);
    return static_cast<HDC>(Register(dc));
}

}  // namespace

HBITMAP DefaultBitmap() { return static_cast<HBITMAP>(stock().monoBitmap); }

HGDIOBJ StockObject(int index) {
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return stock().brushes[index];
    if (index >= WHITE_PEN && index <= NULL_PEN) return stock().pens[index - WHITE_PEN];
    if (index >= OEM_FIXED_FONT && index <= DEFAULT_GUI_FONT && index != DEFAULT_PALETTE) return StockFont(index);
    return nullptr;
}

Target DrawTarget(const DeviceContext& dc) {
    return DrawTarget(dc, dc.type == OBJ_MEMDC ? LookupAs<Bitmap>(dc.bitmap, OBJ_BITMAP) : nullptr);
}

Target DrawTarget(const DeviceContext& dc, std::shared_ptr<Bitmap> surface) {
    Target target;
    if (dc.type != OBJ_MEMDC) return target;
    if (!surface || !surface->bits) return target;
    RECT bounds{0, 0, surface->width, surface->height};
    if (dc.hasClip) {
        bounds.left = std::max(bounds.left, dc.clip.left);
        bounds.top = std::max(bounds.top, dc.clip.top);
        bounds.right = std::min(bounds.right, dc.clip.right);
        bounds.bottom = std::min(bounds.bottom, dc.clip.bottom);
        if (bounds.right < bounds.left) bounds.right = bounds.left;
        if (bounds.bottom < bounds.top) bounds.bottom = bounds.top;
    }
    target.surface = std::move(surface);
    target.bounds = bounds;
    return target;
}

}  // namespace softgdi

using namespace softgdi;

extern "C" {

HDC GetDC(HWND hwnd) {
    if (hwnd != nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);  // softgdi has no windows
        return nullptr;
    }
    return NewDC(OBJ_DC);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
    (void)hwnd;
    if (TypeOf(hdc) != OBJ_DC) return 0;
    return Unregister(hdc) ? 1 : 0;
}

HDC CreateCompatibleDC(HDC hdc) {
    if (hdc != nullptr && !LookupDC(hdc)) return nullptr;
    return NewDC(OBJ_MEMDC);
}

BOOL DeleteDC(HDC hdc) {
    // A bitmap still selected into the DC is released, as Windows does: it stays valid.
    const bool found = WithDC(hdc, [&](DeviceContext& dc, auto& find) {
        const std::shared_ptr<GdiObject>* bitmap = find(reinterpret_cast<uintptr_t>(dc.bitmap));
        if (bitmap && (*bitmap)->type == OBJ_BITMAP && (*bitmap)->selectedIn == hdc) (*bitmap)->selectedIn = nullptr;
        dc.bitmap = nullptr;
    });
    if (!found) return FALSE;
    return Unregister(hdc) ? TRUE : FALSE;
}

BOOL GdiFlush(void) { return TRUE; }

// One hold of the handle table's lock finds the DC and the object and makes the change.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
    const DWORD type = HandleTable<GdiObject>::TagOf(reinterpret_cast<uintptr_t>(obj));
    if (type == OBJ_REGION) {
        if (!LookupDC(hdc)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        if (!Lookup(obj, OBJ_REGION)) return nullptr;
        const int result = SelectClipRgn(hdc, static_cast<HRGN>(obj));
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(result == ERROR ? -1 : result));
    }
    HGDIOBJ previous = nullptr;
    bool refused = false;
    if (type != OBJ_BITMAP) {
        const bool found = WithDC(hdc, [&](DeviceContext& dc, auto& find) {
            const std::shared_ptr<GdiObject>* object = find(reinterpret_cast<uintptr_t>(obj));
            HGDIOBJ* slot = object ? SlotFor(dc, (*object)->type) : nullptr;
            if (!slot) return;
            previous = *slot;
            *slot = obj;
        });
        if (!found) SetLastError(ERROR_INVALID_HANDLE);
        return previous;
    }
    // Bitmaps go only into memory DCs, and a bitmap other than the stock one into one DC at a time.
    const bool found = WithDC(hdc, [&](DeviceContext& dc, auto& find) {
        const std::shared_ptr<GdiObject>* object = find(reinterpret_cast<uintptr_t>(obj));
        if (!object) return;
        GdiObject& bitmap = **object;
        if (dc.type != OBJ_MEMDC) {
            refused = true;
            return;
        }
        if (dc.bitmap == obj) {
            previous = obj;
            return;
        }
        if (!bitmap.stock) {
            if (bitmap.selectedIn != nullptr && bitmap.selectedIn != hdc) {
                refused = true;
                return;
            }
            bitmap.selectedIn = hdc;
        }
        const std::shared_ptr<GdiObject>* old = find(reinterpret_cast<uintptr_t>(dc.bitmap));
        if (old && (*old)->type == OBJ_BITMAP && (*old)->selectedIn == hdc) (*old)->selectedIn = nullptr;
        previous = dc.bitmap;
        dc.bitmap = static_cast<HBITMAP>(obj);
    });
    if (!found || refused) SetLastError(ERROR_INVALID_HANDLE);
    return previous;
}

BOOL DeleteObject(HGDIOBJ obj) {
    auto object = Lookup(obj);
    if (!object) return FALSE;
    if (object->stock) return TRUE;  // stock objects survive a delete, which still succeeds
    if (object->type == OBJ_DC || object->type == OBJ_MEMDC) return FALSE;
    if (object->type == OBJ_BITMAP) {  // only bitmaps are ever selected into one DC
        // Deleting an object that is selected into a DC fails, as documented.
        bool selected = false;
        GdiHandles().Locked([&](auto find) {
            const std::shared_ptr<GdiObject>* dc = find(reinterpret_cast<uintptr_t>(object->selectedIn));
            selected = dc && ((*dc)->type == OBJ_DC || (*dc)->type == OBJ_MEMDC);
        });
        if (selected) return FALSE;
    }
    return Unregister(obj) ? TRUE : FALSE;
}

HGDIOBJ GetStockObject(int index) { return StockObject(index); }

DWORD GetObjectType(HGDIOBJ obj) {
    const DWORD type = TypeOf(obj);
    if (type == 0) SetLastError(ERROR_INVALID_HANDLE);
    return type;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    auto dc = LookupDC(hdc);
    if (!dc) return nullptr;
    HGDIOBJ* slot = SlotFor(*dc, type);
    return slot ? *slot : nullptr;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) { return SwapAttribute(hdc, &DeviceContext::bkColor, color, CLR_INVALID); }

COLORREF GetBkColor(HDC hdc) { return Attribute(hdc, &DeviceContext::bkColor, CLR_INVALID); }

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    return SwapAttribute(hdc, &DeviceContext::textColor, color, CLR_INVALID);
}

COLORREF GetTextColor(HDC hdc) { return Attribute(hdc, &DeviceContext::textColor, CLR_INVALID); }

int SetBkMode(HDC hdc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return SwapAttribute(hdc, &DeviceContext::bkMode, mode, 0);
}

int GetBkMode(HDC hdc) { return Attribute(hdc, &DeviceContext::bkMode, 0); }

int SetStretchBltMode(HDC hdc, int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return SwapAttribute(hdc, &DeviceContext::stretchMode, mode, 0);
}

int GetStretchBltMode(HDC hdc) { return Attribute(hdc, &DeviceContext::stretchMode, 0); }

}  // extern "C"
