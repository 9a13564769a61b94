// What the fuzz checks share: reading an input front to back, and the small starting image that a
// decoder's target holds before each input, to show that a refused input left it as it was.
#pragma once

#include <DibModule.h>

#include <cstddef>
#include <cstdint>

namespace dibfuzz {

// The input, read front to back; past its end every read gives zero.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_size == 0; }
    uint8_t Byte() {
        if (!m_size) return 0;
        --m_size;
        return *m_data++;
    }
    // Four bytes, big-endian.
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
        return v;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

constexpr int kStartBytes = 24;  // a 2 x 3 image

inline uint8_t StartByte(int i) { return static_cast<uint8_t>(0xA0 + i); }

// Makes target the starting image: 2 x 3 pixels of known bytes, with the alpha flag given. Null when
// all is well, else what went wrong.
inline const char* MakeStartingImage(DibNS::CDibBitmap& target, bool alpha) {
    if (!target.Create(2, 3)) return "could not make the starting image";
    uint8_t* start = static_cast<uint8_t*>(target.GetWriteDibData());
    for (int i = 0; i < kStartBytes; ++i) start[i] = StartByte(i);
    target.SetAlpha(alpha);
    return nullptr;
}

// Null when target is still the starting image made with `alpha` on section `before`, else what changed.
inline const char* StartingImageChanged(const DibNS::CDibBitmap& target, HBITMAP before, bool alpha) {
    if (target.GetHandle() != before || target.HasAlphaChannel() != alpha || target.GetDibByteSize() != kStartBytes)
        return "a refused image changed the target";
    const uint8_t* now = static_cast<const uint8_t*>(target.GetDibData());
    for (int i = 0; i < kStartBytes; ++i)
        if (now[i] != StartByte(i)) return "a refused image changed the target's pixels";
    return nullptr;
}

}  // namespace dibfuzz
