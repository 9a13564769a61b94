/*
 * Maps 32-bit handles to shared GDI objects through one process-wide slot table guarded by a
 * mutex. Register stores an object in a slot and encodes index, generation and type into the
 * handle; Lookup decodes it and returns the object only if all three still match. Unregister
 * empties the slot and advances its generation, so handles issued earlier for it stop matching.
 * Per-type live counts and a per-thread last-error code are kept alongside.
 */
#include "objects.h"

#include <softgdi/diagnostics.h>

#include <array>
#include <atomic>
#include <deque>
#include <mutex>

namespace softgdi {
namespace {

// Handle layout (32 bits, so it fits a pointer on every platform):
//   bits 0-3   object type (OBJ_*, 1..14)
//   bits 4-23  slot index + 1 (so no valid handle is null)
//   bits 24-31 slot generation
constexpr uint32_t kTypeBits = 4;
constexpr uint32_t kIndexBits = 20;
// Gives 1,048,574 slots, so the largest stored value, index + 1, is 0xFFFFE and fits the 20-bit
// field.
constexpr uint32_t kMaxSlots = (1u << kIndexBits) - 2;

struct Slot {
    std::shared_ptr<GdiObject> object;
    uint8_t generation = 0;
};

struct Table {
    std::mutex lock;
    std::vector<Slot> slots;
    std::deque<uint32_t> freeSlots;  // FIFO, so a freed slot is reused as late as possible
    // Indexed by the handle's 4-bit type; atomic because the count functions read it without the
    // lock.
    std::array<std::atomic<int>, 16> live{};
};

Table& table() {
    static Table* t = new Table;  // never destroyed: handles may be used during static destruction
    return *t;
}

// Index 5, generation 2, type 7 gives 0x02000000 | 0x60 | 7 = 0x02000067.
uint32_t Encode(uint32_t index, uint8_t generation, DWORD type) {
    return (static_cast<uint32_t>(generation) << (kTypeBits + kIndexBits)) | ((index + 1) << kTypeBits) |
           (type & 0xF);
}

bool Decode(HGDIOBJ handle, uint32_t& index, uint8_t& generation, DWORD& type) {
    const uintptr_t raw = reinterpret_cast<uintptr_t>(handle);
    if (raw == 0 || raw > 0xFFFFFFFFu) return false;
    const uint32_t value = static_cast<uint32_t>(raw);
    type = value & 0xF;
    const uint32_t indexPlusOne = (value >> kTypeBits) & ((1u << kIndexBits) - 1);
    if (indexPlusOne == 0) return false;
    index = indexPlusOne - 1;
    generation = static_cast<uint8_t>(value >> (kTypeBits + kIndexBits));
    return true;
}

}  // namespace

HGDIOBJ Register(std::shared_ptr<GdiObject> object) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    uint32_t index;
    // Appending is preferred while at most 1024 freed slots wait, which delays the return of a
    // generation number; a full table takes any freed slot.
    if (!t.freeSlots.empty() && (t.freeSlots.size() > 1024 || t.slots.size() >= kMaxSlots)) {
        index = t.freeSlots.front();
        t.freeSlots.pop_front();
    } else if (t.slots.size() < kMaxSlots) {
        index = static_cast<uint32_t>(t.slots.size());
        t.slots.emplace_back();
    } else {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;  // the table is full, like Windows at its GDI object limit
    }
    Slot& slot = t.slots[index];
    const DWORD type = object->type;
    if (!object->stock) t.live[type & 0xF].fetch_add(1);
    slot.object = std::move(object);
    return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(Encode(index, slot.generation, type)));
}

// A type of 0 accepts every kind. The shared_ptr is copied under the lock, so the caller's object
// survives a concurrent Unregister.
std::shared_ptr<GdiObject> Lookup(HGDIOBJ handle, DWORD type) {
    uint32_t index;
    uint8_t generation;
    DWORD handleType;
    if (!Decode(handle, index, generation, handleType)) return nullptr;
    if (type != 0 && handleType != type) return nullptr;
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (index >= t.slots.size()) return nullptr;
    const Slot& slot = t.slots[index];
    if (!slot.object || slot.generation != generation || slot.object->type != handleType) return nullptr;
    return slot.object;
}

DWORD TypeOf(HGDIOBJ handle) {
    auto object = Lookup(handle);
    return object ? object->type : 0;
}

bool Unregister(HGDIOBJ handle) {
    uint32_t index;
    uint8_t generation;
    DWORD handleType;
    if (!Decode(handle, index, generation, handleType)) return false;
    // Destroying an object can be slow or re-enter the table, and this mutex is not recursive.
    // Other holders of the pointer postpone destruction further.
    std::shared_ptr<GdiObject> dying;  // released after the lock is dropped
    Table& t = table();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        if (index >= t.slots.size()) return false;
        Slot& slot = t.slots[index];
        if (!slot.object || slot.generation != generation || slot.object->type != handleType) return false;
        // Stock objects stay registered; Register never counted them, so the decrement below must
        // not see them.
        if (slot.object->stock) return false;
        dying = std::move(slot.object);
        slot.object.reset();
        ++slot.generation;
        t.freeSlots.push_back(index);
        t.live[handleType & 0xF].fetch_sub(1);
    }
    return true;
}

// Two types qualify, so the check follows an unfiltered Lookup; the static cast relies on both
// being DeviceContext objects.
std::shared_ptr<DeviceContext> LookupDC(HDC hdc) {
    auto object = Lookup(hdc);
    if (!object || (object->type != OBJ_DC && object->type != OBJ_MEMDC)) return nullptr;
    return std::static_pointer_cast<DeviceContext>(object);
}

}  // namespace softgdi

extern "C" int softgdi_live_objects(DWORD objType) {
    if (objType == 0 || objType > 15) return 0;
    return softgdi::table().live[objType].load();
}

// Counters are read one by one, so concurrent changes can make the sum differ from any single
// moment's total.
extern "C" int softgdi_live_objects_total(void) {
    int total = 0;
    for (auto& count : softgdi::table().live) total += count.load();
    return total;
}

namespace {
thread_local DWORD tlsLastError = 0;
}

extern "C" DWORD GetLastError(void) { return tlsLastError; }
extern "C" void SetLastError(DWORD code) { tlsLastError = code; }
