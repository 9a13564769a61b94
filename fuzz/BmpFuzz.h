// The BMP reader's fuzz check and seed images, shared by the libFuzzer target, the plain replayer
// and the test suite (which replays the seeds and every kept find on each run).
//
// Each input is decoded into a bitmap that already holds a small image. The result is checked against
// a model written straight from the file format, independent of the reader: a refused input must
// leave the bitmap exactly as it was, and an accepted one must give exactly the model's pixels.
#pragma once

#include "BmpVariants.h"
#include "FuzzSupport.h"

#include <DibModule.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dibfuzz {

inline uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

enum class Model { Refused, Decoded, Unknown };

// The model: what a correct reader makes of the bytes, for the images it knows: uncompressed 24 and 32-bit
// pixels (BI_RGB) after a 40, 108 or 124-byte info header. Unknown for every other header, depth or
// compression: the check then holds the reader to its guarantees alone (a refusal leaves the target as
// it was and says why, an image has the size the header gives). Pixels come out bottom row first, 4 bytes
// each.
inline Model ModelDecode(const uint8_t* data, size_t size, int& width, int& rows, bool& alpha,
                         std::vector<uint8_t>& pixels) {
    if (size < 18 || data[0] != 'B' || data[1] != 'M') return Model::Refused;
    const uint32_t infoSize = Le32(data + 14);
    if (infoSize != 40 && infoSize != 108 && infoSize != 124) return Model::Unknown;
    if (14 + infoSize > size || size > static_cast<size_t>(INT_MAX)) return Model::Refused;
    const unsigned bits = data[28] | (data[29] << 8);
    if (Le32(data + 30) != 0 || (bits != 24 && bits != 32)) return Model::Unknown;
    const long long w = static_cast<int32_t>(Le32(data + 18));
    const long long h = static_cast<int32_t>(Le32(data + 22));
    if (w < 1 || h == 0 || h == INT_MIN) return Model::Refused;
    const long long r = h < 0 ? -h : h;
    // The readers' pixel limit (far inside the section's).
    if (static_cast<unsigned long long>(w) * static_cast<unsigned long long>(r) >
        static_cast<unsigned long long>(DibNS::CDibLoader::GetMaxImagePixels()))
        return Model::Refused;
    const unsigned long long offset = Le32(data + 10);
    const unsigned long long bpp = bits / 8;
    const unsigned long long stride = (w * bpp + 3) / 4 * 4;
    // Every row lies inside the bytes when the last one does; it needs no filler after it.
    if (offset + stride * static_cast<unsigned long long>(r - 1) + w * bpp > size) return Model::Refused;
    width = static_cast<int>(w);
    rows = static_cast<int>(r);
    pixels.resize(static_cast<size_t>(w * r * 4));
    bool anyAlpha = false;
    for (long long i = 0; i < r; ++i) {
        const long long fileRow = h < 0 ? r - 1 - i : i;
        for (long long x = 0; x < w; ++x) {
            const uint8_t* in = data + offset + stride * static_cast<unsigned long long>(fileRow) + x * bpp;
            uint8_t* out = &pixels[static_cast<size_t>((i * w + x) * 4)];
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = bits == 32 ? in[3] : 255;
            anyAlpha = anyAlpha || (bits == 32 && in[3] != 0);
        }
    }
    // A 32-bit image whose alpha bytes are all zero is opaque, without alpha.
    alpha = anyAlpha;
    if (bits == 32 && !anyAlpha)
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    return Model::Decoded;
}

// The size an image's header gives (12-byte headers hold 16-bit sizes), for images the model does not know.
inline void HeaderSize(const uint8_t* data, size_t size, long long& width, long long& rows) {
    width = rows = -1;
    if (size < 26) return;
    if (Le32(data + 14) == 12) {
        width = data[18] | (data[19] << 8);
        rows = data[20] | (data[21] << 8);
    } else {
        width = static_cast<int32_t>(Le32(data + 18));
        const long long h = static_cast<int32_t>(Le32(data + 22));
        rows = h < 0 ? -h : h;
    }
}

// The readers' pixel limit lowered for one check, and put back. A few bytes of RLE may ask for an image
// of any size up to the limit, all of it to be filled; 4 Mi pixels keep every input fast (and within a
// 32-bit process) while leaving far more than any input of the fuzzer's length can fill otherwise.
class SmallLimits {
public:
    SmallLimits() : m_pixels(DibNS::CDibLoader::GetMaxImagePixels()), m_bytes(DibNS::CDibLoader::GetMaxInputBytes()) {
        DibNS::CDibLoader::SetLimits(int64_t(1) << 22, m_bytes);
    }
    ~SmallLimits() { DibNS::CDibLoader::SetLimits(m_pixels, m_bytes); }
    SmallLimits(const SmallLimits&) = delete;
    SmallLimits& operator=(const SmallLimits&) = delete;

private:
    int64_t m_pixels, m_bytes;
};

// Decodes one input and compares with the model. Null when all is well, else what went wrong.
inline const char* CheckOne(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(INT_MAX)) return nullptr;
    const SmallLimits limits;
    DibNS::CDibBitmap target;
    if (const char* failure = MakeStartingImage(target, true)) return failure;
    DibNS::ClearLastDibError();
    const HBITMAP before = target.GetHandle();

    int width = 0, rows = 0;
    bool alpha = false;
    std::vector<uint8_t> expected;
    const Model model = ModelDecode(data, size, width, rows, alpha, expected);
    const bool loaded =
        DibNS::CDibLoader::LoadAs32FromMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), &target);
    if (!loaded) {
        // Inputs are small (libFuzzer's limit), so a valid image never fails for want of memory.
        if (model == Model::Decoded) return "a valid image was refused";
        if (DibNS::GetLastDibError() == DibNS::DibError::None) return "a refusal without a reason";
        return StartingImageChanged(target, before, true);
    }
    if (model == Model::Refused) return "an invalid image was accepted";
    SIZE got{};
    if (!target.GetBitmapSize(got)) return "an accepted image left no bitmap";
    if (model == Model::Unknown) {
        long long w = 0, r = 0;
        HeaderSize(data, size, w, r);
        return got.cx == w && got.cy == r ? nullptr : "wrong size";
    }
    if (got.cx != width || got.cy != rows) return "wrong size";
    if (target.HasAlphaChannel() != alpha) return "wrong alpha flag";
    if (static_cast<size_t>(target.GetDibByteSize()) != expected.size() ||
        memcmp(target.GetDibData(), expected.data(), expected.size()) != 0)
        return "wrong pixels";
    return nullptr;
}

// Small valid and nearly valid images for the fuzzer to start from.
inline std::vector<uint8_t> MakeImage(int32_t width, int32_t height, uint16_t bits, uint32_t offset,
                                      uint32_t infoSize = 40, uint32_t compression = 0) {
    const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    const int64_t stride = (static_cast<int64_t>(width) * (bits / 8) + 3) / 4 * 4;
    std::vector<uint8_t> image(static_cast<size_t>(offset + stride * rows));
    auto put = [&](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(0, 0x4D42, 2);
    put(2, static_cast<uint32_t>(image.size()), 4);
    put(10, offset, 4);
    put(14, infoSize, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, bits, 2);
    put(30, compression, 4);
    for (size_t i = offset; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 37 + 11);
    return image;
}

inline std::vector<std::vector<uint8_t>> SeedImages() {
    std::vector<std::vector<uint8_t>> seeds;
    for (uint16_t bits : {24, 32})
        for (int32_t width : {1, 2, 3, 4, 5, 7, 16, 17})
            for (int32_t height : {1, 2, 3, -1, -3}) seeds.push_back(MakeImage(width, height, bits, 54));
    seeds.push_back(MakeImage(5, 2, 24, 60));
    seeds.push_back(MakeImage(3, 2, 32, 60));
    seeds.push_back(MakeImage(3, 2, 32, 14 + 108, 108, 3));
    seeds.push_back(MakeImage(4, 4, 24, 14 + 124, 124));
    std::vector<uint8_t> unpadded = MakeImage(5, 2, 24, 54);
    unpadded.resize(unpadded.size() - 1);  // the last row without its filler byte
    seeds.push_back(unpadded);
    std::vector<uint8_t> short32 = MakeImage(2, 2, 32, 54);
    short32.pop_back();
    seeds.push_back(short32);
    seeds.push_back(MakeImage(1, 1, 8, 54));
    // Every variant of the format the reader reads.
    for (const BmpVariant& variant : Variants()) seeds.push_back(variant.file);
    return seeds;
}

}  // namespace dibfuzz
