/*
 * Ties GDI objects to the handle values callers hold, and keeps the live counts and each thread's
 * last error. Register enters an object in one shared table and Unregister takes it out; lookups
 * in between return shared pointers, so an object outlives its handle while a call still uses it.
 * Counts change only after the table has accepted or released an object, so a failed call leaves
 * them alone.
 */
#include "objects/HandleTable.h"
#include "objects/Objects.h"

#include <softgdi/diagnostics.h>

#include <array>
#include <atomic>

namespace softgdi {
namespace {

struct Table {
    HandleTable<GdiObject> handles{1024};
    std::array<std::atomic<int>, 16> live{};  // per object type, stock objects not counted
};

Table& table() {
    static Table* t = new Table;  // never destroyed: handles may be used during static destruction
    return *t;
}

uintptr_t Raw(HGDIOBJ handle) { return reinterpret_cast<uintptr_t>(handle); }

}  // namespace

HandleTable<GdiObject>& GdiHandles() { return table().handles; }

HGDIOBJ Register(std::shared_ptr<GdiObject> object) {
    Table& t = table();
    // Read before the move below, which leaves object null.
    const DWORD type = object->type;
    const bool counted = !object->stock;
    const uint32_t value = t.handles.Add(std::move(object), type);
    if (value == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // the table is full, like Windows at its GDI object limit
        return nullptr;
    }
    if (counted) t.live[type & 0xF].fetch_add(1);
    return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(value));
}

std::shared_ptr<GdiObject> Lookup(HGDIOBJ handle, DWORD type) {
    // Files share the handle layout with tag 0, which no GDI object type has.
    const uint32_t tag = HandleTable<GdiObject>::TagOf(Raw(handle));
    // A wrong type is refused from the handle's bits alone, without the lock; Find then checks the
    // slot's own tag. Handle 0x17 is tag 7, slot 0, generation 0, so asking for type 6 ends here.
    if (tag == 0 || (type != 0 && tag != type)) return nullptr;
    return table().handles.Find(Raw(handle));
}

DWORD TypeOf(HGDIOBJ handle) {
    auto object = Lookup(handle);
    return object ? object->type : 0;
}

bool Unregister(HGDIOBJ handle) {
    if (HandleTable<GdiObject>::TagOf(Raw(handle)) == 0) return false;
    Table& t = table();
    // Of two threads deleting one handle, one gets the object and the other null, so the count
    // drops once.
    std::shared_ptr<GdiObject> dying =
        t.handles.Remove(Raw(handle), [](const GdiObject& object) { return !object.stock; });
    if (!dying) return false;
    t.live[dying->type & 0xF].fetch_sub(1);
    return true;  // the object dies here, outside the table's lock, unless a call still holds it
}

std::shared_ptr<DeviceContext> LookupDC(HDC hdc) {
    auto object = Lookup(hdc);
    if (!object || (object->type != OBJ_DC && object->type != OBJ_MEMDC)) return nullptr;
    return std::static_pointer_cast<DeviceContext>(object);
}

Selection LookupSelection(HDC hdc, HGDIOBJ fallbackFont) {
    Selection found;
    if (HandleTable<GdiObject>::TagOf(Raw(hdc)) == 0) return found;
    // One hold keeps the font and bitmap from being freed between the finds. Calling Lookup inside
    // would lock the same non-recursive mutex twice.
    table().handles.Locked([&](auto find) {
        const std::shared_ptr<GdiObject>* dc = find(Raw(hdc));
        if (!dc || ((*dc)->type != OBJ_DC && (*dc)->type != OBJ_MEMDC)) return;
        found.dc = std::static_pointer_cast<DeviceContext>(*dc);
        const std::shared_ptr<GdiObject>* font = find(Raw(found.dc->font));
        if (!font || (*font)->type != OBJ_FONT) font = find(Raw(fallbackFont));
        if (font && (*font)->type == OBJ_FONT) found.font = *font;
        const std::shared_ptr<GdiObject>* bitmap = find(Raw(found.dc->bitmap));
        if (bitmap && (*bitmap)->type == OBJ_BITMAP) found.bitmap = std::static_pointer_cast<Bitmap>(*bitmap);
    });
    return found;
}

}  // namespace softgdi

extern "C" int softgdi_live_objects(DWORD objType) {
    if (objType == 0 || objType > 15) return 0;
    return softgdi::table().live[objType].load();
}

extern "C" int softgdi_live_objects_total(void) {
    int total = 0;
    // Counters are read one by one, so the sum is no snapshot while other threads register or
    // delete.
    for (auto& count : softgdi::table().live) total += count.load();
    return total;
}

namespace {
thread_local DWORD tlsLastError = 0;
}

extern "C" DWORD GetLastError(void) { return tlsLastError; }
extern "C" void SetLastError(DWORD code) { tlsLastError = code; }
