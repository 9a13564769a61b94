// PNG reading on the generated corpus: every colour type and bit depth, with and without tRNS and
// Adam7, at awkward sizes, against the model of the test encoder. The Windows builds run the same
// cases through the imaging component, so these expected bytes are what both decoders must give.
#include "PngTestEncoder.h"

#include <DibModule.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using pngtest::Bytes;
using pngtest::Image;

struct Decoded {
    bool ok = false;
    int width = 0, height = 0;
    bool alpha = false;
    Bytes pixels;
};

Decoded Decode(const Bytes& file) {
    Decoded d;
    DibNS::CDibBitmap target;
    d.ok = DibNS::CDibLoader::LoadPngAs32FromMemory(reinterpret_cast<const char*>(file.data()),
                                                    static_cast<int>(file.size()), &target);
    SIZE size{};
    if (d.ok && target.GetBitmapSize(size)) {
        d.width = size.cx;
        d.height = size.cy;
        d.alpha = target.HasAlphaChannel();
        const uint8_t* bits = static_cast<const uint8_t*>(target.GetDibData());
        d.pixels.assign(bits, bits + target.GetDibByteSize());
    }
    return d;
}

std::string Describe(const Image& img) {
    return "type " + std::to_string(img.colorType) + " depth " + std::to_string(img.depth) + " " +
           std::to_string(img.width) + "x" + std::to_string(img.height) + (img.interlace ? " Adam7" : "") +
           (img.trns.empty() ? "" : " tRNS");
}

// The first differing byte, for a readable failure.
std::string FirstDifference(const Bytes& got, const Bytes& want) {
    if (got.size() != want.size()) return "size " + std::to_string(got.size()) + " vs " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "byte " + std::to_string(i) + " (pixel " + std::to_string(i / 4) + ", channel " +
                   std::to_string(i % 4) + "): " + std::to_string(got[i]) + " vs " + std::to_string(want[i]);
    return "";
}

void ExpectDecodes(const Image& img, const pngtest::Options& options = {}) {
    const Decoded d = Decode(pngtest::Encode(img, options));
    ASSERT_TRUE(d.ok) << Describe(img);
    EXPECT_EQ(d.width, static_cast<int>(img.width)) << Describe(img);
    EXPECT_EQ(d.height, static_cast<int>(img.height)) << Describe(img);
    EXPECT_EQ(d.alpha, pngtest::ExpectedAlphaFlag(img)) << Describe(img);
    EXPECT_EQ(FirstDifference(d.pixels, pngtest::Expected(img)), "") << Describe(img);
}

TEST(PngDecode, EveryColourTypeDepthTransparencyAndInterlacing) {
    struct Kind {
        uint8_t colorType;
        std::vector<uint8_t> depths;
        bool trnsAllowed;
    };
    const Kind kinds[] = {{pngtest::kGray, {1, 2, 4, 8, 16}, true},
                          {pngtest::kRgb, {8, 16}, true},
                          {pngtest::kPalette, {1, 2, 4, 8}, true},
                          {pngtest::kGrayAlpha, {8, 16}, false},
                          {pngtest::kRgba, {8, 16}, false}};
    // 1 x 1, a tall strip, widths that end mid-byte at every low depth, and one wider than a pass's 8.
    const uint32_t sizes[][2] = {{1, 1}, {3, 1000}, {7, 5}, {33, 17}, {1000, 3}};
    int cases = 0;
    for (const Kind& kind : kinds)
        for (uint8_t depth : kind.depths)
            for (bool trns : {false, true}) {
                if (trns && !kind.trnsAllowed) continue;
                for (bool interlace : {false, true})
                    for (const auto& size : sizes) {
                        ExpectDecodes(pngtest::MakeImage(size[0], size[1], kind.colorType, depth, interlace, trns));
                        ++cases;
                    }
            }
    EXPECT_EQ(cases, 260);
}

TEST(PngDecode, ExactScalingOfLowDepthsAndRoundingOf16Bits) {
    // Every gray level of each depth in one row: 1 bit 0/255, 2 bits x85, 4 bits x17.
    for (uint8_t depth : {1, 2, 4}) {
        Image img = pngtest::MakeImage(1u << depth, 1, pngtest::kGray, depth, false, false);
        for (uint32_t v = 0; v < img.width; ++v) img.samples[v] = static_cast<uint16_t>(v);
        const Decoded d = Decode(pngtest::Encode(img));
        ASSERT_TRUE(d.ok);
        for (uint32_t v = 0; v < img.width; ++v)
            EXPECT_EQ(d.pixels[v * 4], v * (255 / ((1u << depth) - 1))) << "depth " << int(depth) << " level " << v;
    }
    // 16 bits: round(v / 257), at the points where the result steps (v = 257k + 128 and + 129).
    const uint16_t values[] = {0, 128, 129, 385, 386, 32767, 32768, 65406, 65407, 65535};
    const uint8_t want[] = {0, 0, 1, 1, 2, 127, 128, 254, 255, 255};
    Image img = pngtest::MakeImage(10, 1, pngtest::kGrayAlpha, 16, false, false);
    for (int i = 0; i < 10; ++i) img.samples[2 * i] = img.samples[2 * i + 1] = values[i];
    const Decoded d = Decode(pngtest::Encode(img));
    ASSERT_TRUE(d.ok);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(d.pixels[4 * i], want[i]) << values[i];
        EXPECT_EQ(d.pixels[4 * i + 3], want[i]) << values[i];
    }
}

TEST(PngDecode, ChunksOtherWritersAddDoNotChangeThePixels) {
    using pngtest::Chunk;
    // Colour management is not applied, text and private chunks are skipped, IDAT may come in pieces.
    pngtest::Options options;
    options.idatPieces = 7;
    options.beforeIdat = {{"gAMA", {0, 0, 0x3A, 0x98}},  // gamma 0.15: would darken visibly if applied
                          {"sRGB", {0}},
                          {"cHRM", Bytes(32, 1)},
                          {"tEXt", {'a', 0, 'b'}},
                          {"prVt", {1, 2, 3}},
                          {"pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}}};
    options.afterIdat = {{"tIME", {0x07, 0xE8, 1, 2, 3, 4, 5}}, {"zzZz", {}}};
    for (uint8_t type : {pngtest::kRgb, pngtest::kRgba, pngtest::kPalette, pngtest::kGray}) {
        ExpectDecodes(pngtest::MakeImage(9, 11, type, 8, false, type != pngtest::kRgba), options);
        ExpectDecodes(pngtest::MakeImage(9, 11, type, type == pngtest::kPalette ? 4 : 16, true, false), options);
    }
}

TEST(PngDecode, PaletteEdges) {
    // Indices past a short palette read as opaque black; a tRNS shorter than the palette leaves the rest
    // opaque; a suggested palette in an RGB image is ignored.
    Image img = pngtest::MakeImage(16, 2, pngtest::kPalette, 4, false, false);
    img.palette.resize(3 * 5);
    img.trns = {0, 77};
    for (uint32_t i = 0; i < 32; ++i) img.samples[i] = static_cast<uint16_t>(i % 16);
    ExpectDecodes(img);

    Image rgb = pngtest::MakeImage(5, 5, pngtest::kRgb, 8, false, false);
    rgb.palette = {1, 2, 3, 4, 5, 6};
    ExpectDecodes(rgb);
}

TEST(PngDecode, ImageReaderTellsBmpFromPng) {
    const Image img = pngtest::MakeImage(4, 3, pngtest::kRgba, 8, false, false);
    const Bytes png = pngtest::Encode(img);
    DibNS::CDibBitmap target;
    ASSERT_TRUE(DibNS::CDibLoader::LoadImageAs32FromMemory(reinterpret_cast<const char*>(png.data()),
                                                           static_cast<int>(png.size()), &target));
    EXPECT_EQ(memcmp(target.GetDibData(), pngtest::Expected(img).data(), 48), 0);

    // A 1 x 1 24-bit BMP, bottom-up: blue, green, red, one filler byte.
    Bytes bmp(58, 0);
    const uint8_t header[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                              0,   0,   0,  1, 0, 0, 0, 1, 0, 0, 0,  1, 0, 24, 0};
    memcpy(bmp.data(), header, sizeof header);
    bmp[54] = 10, bmp[55] = 20, bmp[56] = 30;
    ASSERT_TRUE(DibNS::CDibLoader::LoadImageAs32FromMemory(reinterpret_cast<const char*>(bmp.data()), 58, &target));
    const uint8_t* px = static_cast<const uint8_t*>(target.GetDibData());
    EXPECT_EQ(px[0] | px[1] << 8 | px[2] << 16 | px[3] << 24, 0xFF1E140A);
    EXPECT_FALSE(target.HasAlphaChannel());

    // Neither: refused, target kept. The BMP reader alone does not take a PNG, nor the PNG reader a BMP.
    const char junk[] = "GIF89a.........";
    EXPECT_FALSE(DibNS::CDibLoader::LoadImageAs32FromMemory(junk, sizeof junk, &target));
    EXPECT_FALSE(DibNS::CDibLoader::LoadAs32FromMemory(reinterpret_cast<const char*>(png.data()),
                                                       static_cast<int>(png.size()), &target));
    EXPECT_FALSE(DibNS::CDibLoader::LoadPngAs32FromMemory(reinterpret_cast<const char*>(bmp.data()), 58, &target));
    EXPECT_EQ(px, target.GetDibData());
    EXPECT_EQ(target.GetDibByteSize(), 4);
}

}  // namespace
