// A table of reference-counted objects behind handle values, shared by GDI objects and files.
//
// A handle value is 32 bits, so it fits a pointer on every platform:
//   bits 0-3   a tag: the GDI object type (OBJ_*, 1..14), or 0 for files, so the kinds never mix
//   bits 4-23  slot index + 1 (no valid handle is null)
//   bits 24-31 the slot's generation, advanced when the slot is freed
// A handle to a freed object, or one from another slot generation, is refused. Freed slots are
// reused first in, first out and only once many are free, so a stale handle rarely meets a slot
// of the same generation again.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace softgdi {

template <class T>
class HandleTable {
public:
    explicit HandleTable(size_t reuseAfter) : m_reuseAfter(reuseAfter) {}

    // The handle value of a new entry, or 0 when the table is full.
    uint32_t Add(std::shared_ptr<T> object, uint32_t tag) {
        std::lock_guard<std::mutex> guard(m_lock);
        uint32_t index;
        if (!m_free.empty() && (m_free.size() > m_reuseAfter || m_slots.size() >= kMaxSlots)) {
            index = m_free.front();
            m_free.pop_front();
        } else if (m_slots.size() < kMaxSlots) {
            index = static_cast<uint32_t>(m_slots.size());
            m_slots.emplace_back();
        } else {
            return 0;
        }
        Slot& slot = m_slots[index];
        slot.object = std::move(object);
        slot.tag = tag & kTagMask;
        ++m_count;
        return (static_cast<uint32_t>(slot.generation) << (kTagBits + kIndexBits)) | ((index + 1) << kTagBits) |
               slot.tag;
    }

    // The live object behind a handle value and its tag; null for anything else.
    std::shared_ptr<T> Find(uintptr_t handle, uint32_t* tag = nullptr) {
        uint32_t index;
        std::lock_guard<std::mutex> guard(m_lock);
        Slot* slot = SlotOf(handle, index);
        if (!slot) return nullptr;
        if (tag) *tag = slot->tag;
        return slot->object;
    }

    // Calls visit(find) under one hold of the lock, where find(handle) is the table's own pointer to the live
    // object behind a handle value (valid only while visit runs), or null.
    template <class Visit>
    void Locked(Visit visit) {
        std::lock_guard<std::mutex> guard(m_lock);
        visit([this](uintptr_t handle) -> const std::shared_ptr<T>* {
            uint32_t index;
            Slot* slot = SlotOf(handle, index);
            return slot ? &slot->object : nullptr;
        });
    }

    // Frees the entry when allow(object) agrees; returns the object (the caller lets it go once the
    // lock is dropped), or null when the handle is not live or allow refused.
    template <class Allow>
    std::shared_ptr<T> Remove(uintptr_t handle, Allow allow) {
        uint32_t index;
        std::lock_guard<std::mutex> guard(m_lock);
        Slot* slot = SlotOf(handle, index);
        if (!slot || !allow(*slot->object)) return nullptr;
        std::shared_ptr<T> object = std::move(slot->object);
        slot->object.reset();
        ++slot->generation;
        m_free.push_back(index);
        --m_count;
        return object;
    }

    int Count() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_count;
    }

    static uint32_t TagOf(uintptr_t handle) { return static_cast<uint32_t>(handle) & kTagMask; }

private:
    static constexpr uint32_t kTagBits = 4;
    static constexpr uint32_t kTagMask = (1u << kTagBits) - 1;
    static constexpr uint32_t kIndexBits = 20;
    static constexpr uint32_t kMaxSlots = (1u << kIndexBits) - 2;

    struct Slot {
        std::shared_ptr<T> object;
        uint32_t tag = 0;
        uint8_t generation = 0;
    };

    Slot* SlotOf(uintptr_t handle, uint32_t& index) {
        if (handle == 0 || handle > 0xFFFFFFFFu) return nullptr;
        const uint32_t value = static_cast<uint32_t>(handle);
        const uint32_t indexPlusOne = (value >> kTagBits) & ((1u << kIndexBits) - 1);
        if (indexPlusOne == 0) return nullptr;
        index = indexPlusOne - 1;
        if (index >= m_slots.size()) return nullptr;
        Slot& slot = m_slots[index];
        const uint8_t generation = static_cast<uint8_t>(value >> (kTagBits + kIndexBits));
        if (!slot.object || slot.generation != generation || slot.tag != (value & kTagMask)) return nullptr;
        return &slot;
    }

    std::mutex m_lock;
    std::vector<Slot> m_slots;
    std::deque<uint32_t> m_free;
    size_t m_reuseAfter;
    int m_count = 0;
};

}  // namespace softgdi
