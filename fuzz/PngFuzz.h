// The PNG reader's fuzz check and seed images, shared by the libFuzzer target, the plain replayer, the
// seed writer and the test suite (which replays the seeds and every kept find on each run).
//
// Each input is decoded into a bitmap that already holds a small image. A refused input must leave it
// exactly as it was. An accepted one must have the header's size, an alpha flag that agrees with the
// colour type, gray pixels for the gray types and alpha 255 wherever the image has no alpha, and a
// second decode of the same bytes must give the same bytes (nothing read from uninitialised memory).
#pragma once

#include "../tests/png/PngTestEncoder.h"
#include "FuzzSupport.h"

#include <DibModule.h>
#include <png/PngCodec.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dibfuzz {

inline uint32_t Be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline const char* CheckPng(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(INT_MAX)) return nullptr;
    DibNS::CDibBitmap target;
    if (const char* failure = MakeStartingImage(target, false)) return failure;
    const HBITMAP before = target.GetHandle();
    const char* bytes = reinterpret_cast<const char*>(data);
    const int length = static_cast<int>(size);

    if (!DibNS::CDibLoader::LoadPngAs32FromMemory(bytes, length, &target))
        return StartingImageChanged(target, before, false);
    // Accepted: the signature and IHDR were there (ExaminePng insists on both).
    if (size < 33) return "accepted without room for a header";
    const uint32_t width = Be32(data + 16), height = Be32(data + 20);
    const uint8_t colorType = data[25];
    SIZE got{};
    if (!target.GetBitmapSize(got) || static_cast<uint32_t>(got.cx) != width || static_cast<uint32_t>(got.cy) != height)
        return "wrong size";
    const bool alphaChannel = colorType == 4 || colorType == 6;
    if (alphaChannel && !target.HasAlphaChannel()) return "alpha flag false for an alpha colour type";
    const uint8_t* px = static_cast<const uint8_t*>(target.GetDibData());
    const size_t n = static_cast<size_t>(target.GetDibByteSize());
    for (size_t i = 0; i < n; i += 4) {
        if ((colorType == 0 || colorType == 4) && (px[i] != px[i + 1] || px[i] != px[i + 2])) return "gray not gray";
        if (!target.HasAlphaChannel() && px[i + 3] != 255) return "alpha other than 255 without alpha";
    }
    DibNS::CDibBitmap again;
    if (!DibNS::CDibLoader::LoadImageAs32FromMemory(bytes, length, &again)) return "a second decode failed";
    if (again.GetDibByteSize() != target.GetDibByteSize() || again.HasAlphaChannel() != target.HasAlphaChannel() ||
        memcmp(again.GetDibData(), px, n) != 0)
        return "a second decode gave other bytes";
    return nullptr;
}

// Small images of every colour type and depth, with and without tRNS and Adam7, some with extra
// chunks and split IDATs, and a few compressed for real by the library's own encoder.
inline std::vector<std::vector<uint8_t>> PngSeedImages() {
    std::vector<std::vector<uint8_t>> seeds;
    const struct {
        uint8_t type;
        std::vector<uint8_t> depths;
    } kinds[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    uint32_t seed = 1;
    for (const auto& kind : kinds)
        for (uint8_t depth : kind.depths)
            for (bool interlace : {false, true}) {
                const bool trns = kind.type <= 3 && (seed % 2 == 0 || kind.type == 3);
                const pngtest::Image img =
                    pngtest::MakeImage(3 + seed % 7, 2 + seed % 5, kind.type, depth, interlace, trns, seed);
                pngtest::Options options;
                if (seed % 3 == 0) {
                    options.idatPieces = 2;
                    options.beforeIdat = {{"gAMA", {0, 0, 0xB1, 0x8F}}, {"tEXt", {'k', 0, 'v'}}};
                }
                seeds.push_back(pngtest::Encode(img, options));
                ++seed;
            }
    for (bool alpha : {false, true}) {
        DibNS::CDibBitmap image;
        if (!image.Create(13, 7)) continue;
        uint8_t* px = static_cast<uint8_t*>(image.GetWriteDibData());
        for (int i = 0; i < image.GetDibByteSize(); ++i) px[i] = static_cast<uint8_t>(i / 12 * 29);
        std::vector<uint8_t> png;
        if (DibNS::EncodePng(DibNS::DibBitmapAccess::Of(image), alpha, 6, png)) seeds.push_back(png);
    }
    return seeds;
}

}  // namespace dibfuzz
