// The BMP reader's two steps, shared by the file and memory readers and by the image-info query:
// ExamineBmp reads the headers (file header, info header of any kind, colour masks, colour table) and
// refuses, with the reason recorded, every image the decoder could not finish; DecodeBmp then turns the
// pixels of an examined image into the target's 32-bit section.
#pragma once

#include "core/DibBitmapData.h"

#include <cstddef>
#include <cstdint>

namespace DibNS {

// How the pixels are stored, as the reader goes on to decode them.
enum class BmpCoding : uint8_t {
    Indexed,  // 1, 4 or 8 bits per pixel, indices into the colour table
    Rle8,
    Rle4,
    Bgr24,   // B, G, R bytes
    Bgra32,  // B, G, R and a fourth byte taken as alpha (BI_RGB, or the masks of those bytes)
    Bgrx32,  // B, G, R and a fourth byte not used (the masks of B, G, R without an alpha mask)
    Masks,   // 16 or 32-bit pixels with colour masks (BI_BITFIELDS, BI_ALPHABITFIELDS, the 16-bit default)
};

// Everything ExamineBmp learned of an accepted image.
struct BmpLayout {
    uint32_t headerSize = 0;  // biSize
    int headerKind = 0;       // a DibBmpHeaderKind value (DibModule.h)
    int width = 0;
    int height = 0;  // rows, always positive
    bool topDown = false;
    int bitCount = 0;
    uint32_t compression = 0;  // biCompression as stored (0 for headers without the field)
    BmpCoding coding = BmpCoding::Bgr24;
    uint32_t masks[4] = {};  // red, green, blue, alpha (0: none); BmpCoding::Masks only
    uint32_t paletteEntries = 0;
    uint8_t palette[256][4] = {};  // B, G, R, 255; entries past paletteEntries are opaque black
    uint64_t pixelOffset = 0;      // bfOffBits
    uint64_t stride = 0;           // bytes from one row to the next (uncompressed)
    uint64_t end = 0;              // bytes of the input the decoder reads: through the last pixel byte
    bool alpha = false;            // the file carries alpha (a fourth byte or an alpha mask)
};

enum class BmpExamine { Ok, Refused, NeedMore };

// False (DibError::TooLarge recorded, naming `format`) when a width x height section would pass the
// section's own limit (width * height * 4 must fit a signed 32-bit integer): the one limit that holds
// where the readers' limits (CheckImageLimits) are not applied.
bool CheckSectionLimit(uint64_t width, uint64_t height, const char* format);

// Examines the first `available` bytes of an input of `total` bytes (available <= total). NeedMore (with
// `needed` set, <= total, and nothing recorded) when the headers reach past `available`: call again with
// at least that many. Refused records the reason (DibError::NotAnImage, Unsupported, Corrupt, TooLarge,
// the limits of CheckImageLimits included; with readerLimits false only the section's own limit applies).
BmpExamine ExamineBmp(const uint8_t* data, size_t available, uint64_t total, BmpLayout& layout, uint64_t& needed,
                      bool readerLimits = true);

// Decodes the image of an accepted layout from data (at least layout.end bytes) into a new section of
// the target. False (reason recorded) when the pixel stream is broken (RLE) or the section cannot be
// made; a broken stream is found before the target is touched, a failed section leaves it empty.
bool DecodeBmp(const uint8_t* data, uint64_t size, const BmpLayout& layout, DibBitmapData& target);

}  // namespace DibNS
