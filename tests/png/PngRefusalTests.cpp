// Hostile and malformed PNG input: each is refused with false and leaves the target exactly as it was.
#include "PngTestEncoder.h"

#include <DibModule.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using pngtest::Bytes;
using pngtest::Chunk;

// A target holding a known 2 x 3 image with the alpha flag set, and the check that it still does.
class KeptTarget {
public:
    // The bitmap is 2 x 3 at 4 bytes a pixel, so 24 bytes holding 0x40 to 0x57. The distinct
    // values let Unchanged notice a write to a single byte, and the handle is kept to notice a
    // bitmap that was swapped for another of the same content.
    KeptTarget() {
        EXPECT_TRUE(m_bitmap.Create(2, 3));
        uint8_t* bits = static_cast<uint8_t*>(m_bitmap.GetWriteDibData());
        for (int i = 0; i < 24; ++i) bits[i] = static_cast<uint8_t>(0x40 + i);
        m_bitmap.SetAlpha(true);
        m_handle = m_bitmap.GetHandle();
    }
    DibNS::CDibBitmap* Get() { return &m_bitmap; }
    bool Unchanged() const {
        // The size is compared before the bytes are read, so the loop below stays inside the 24
        // bytes even when a load has put a smaller image in the target.
        if (m_bitmap.GetHandle() != m_handle || !m_bitmap.HasAlphaChannel() || m_bitmap.GetDibByteSize() != 24)
            return false;
        const uint8_t* bits = static_cast<const uint8_t*>(m_bitmap.GetDibData());
        for (int i = 0; i < 24; ++i)
            if (bits[i] != 0x40 + i) return false;
        return true;
    }

private:
    DibNS::CDibBitmap m_bitmap;
    HBITMAP m_handle = nullptr;
};

// Returns the reader's answer as it is, so the same helper serves the loads that must work and
// those that must be refused.
bool Load(const Bytes& file, DibNS::CDibBitmap* target) {
    return DibNS::CDibLoader::LoadPngAs32FromMemory(reinterpret_cast<const char*>(file.data()),
                                                    static_cast<int>(file.size()), target);
}

// A file from a list of chunks, each with its right CRC.
Bytes Assemble(const std::vector<Chunk>& chunks) {
    // Chunks are written in the order given, with nothing sorted, added or dropped. A list can
    // therefore miss a chunk, repeat it or put it in the wrong place, and that is then the file's
    // one departure, because the CRCs still match.
    Bytes out = pngtest::Signature();
    for (const Chunk& c : chunks) pngtest::AppendChunk(out, c.type, c.body);
    return out;
}

// Builds the header from an image that has no pixels, so sizes, depths and colour types that no
// real image could have, such as width 0 or colour type 7, can be written too.
Bytes Ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace = 0) {
    pngtest::Image img;
    img.width = w;
    img.height = h;
    img.depth = depth;
    img.colorType = type;
    return pngtest::Header(img, interlace);
}

// The IDAT body of an image: a whole zlib stream.
Bytes IdatOf(const pngtest::Image& img) { return pngtest::ZlibStored(pngtest::Scanlines(img)); }

// Starts from one RGBA file and one palette file that load, and spoils one thing per case. Each
// spoiled file goes through both readers, and the target is checked after each of them.
TEST(PngRefusal, MalformedStructure) {
    // The RGBA image has 4 rows of 1 filter byte and 5 x 4 pixel bytes, 84 bytes in all. Cases
    // that change the size in the header are measured against this amount of data.
    const pngtest::Image rgba = pngtest::MakeImage(5, 4, pngtest::kRgba, 8, false, false);
    const pngtest::Image pal = pngtest::MakeImage(5, 4, pngtest::kPalette, 8, false, true);
    const Bytes ihdr = Ihdr(5, 4, 8, pngtest::kRgba), idat = IdatOf(rgba);
    const Bytes palIhdr = Ihdr(5, 4, 8, pngtest::kPalette), palIdat = IdatOf(pal);
    const Bytes good = Assemble({{"IHDR", ihdr}, {"IDAT", idat}, {"IEND", {}}});
    {
        // If either base file were refused, the cases below would pass for the wrong reason, so
        // the test stops here.
        KeptTarget target;
        ASSERT_TRUE(Load(good, target.Get()));  // the base every case below spoils
        ASSERT_TRUE(Load(
            Assemble({{"IHDR", palIhdr}, {"PLTE", pal.palette}, {"tRNS", pal.trns}, {"IDAT", palIdat}, {"IEND", {}}}),
            target.Get()));
    }
    // Swaps the header and keeps the 5 x 4 RGBA data. The CRC is computed for the new header, so a
    // refusal can't come from the checksum.
    auto withIhdr = [&](const Bytes& header) { return Assemble({{"IHDR", header}, {"IDAT", idat}, {"IEND", {}}}); };
    // Changes one bit without computing the CRC again. Offset 8 + 8 + 13 is the first CRC byte of
    // IHDR, after the signature, length, type and body. Offset 8 + 8 + 2 is the third byte of the
    // width, which turns 5 into 261.
    auto flipped = [&](size_t at) {
        Bytes f = good;
        f[at] ^= 0x01;
        return f;
    };
    // One byte more than the 13 of a header, with a CRC that covers all 14.
    Bytes trailingIhdr(ihdr);
    trailingIhdr.push_back(0);
    // Used twice: followed by the other half after a tEXt chunk, where all the data is present but
    // not consecutive, and alone, where the stream ends early.
    const Bytes halfIdat(idat.begin(), idat.begin() + static_cast<long>(idat.size() / 2));
    Bytes badZlibHeader = idat;
    // The low four bits of a zlib stream's first byte name the method, and 8 is deflate. 0x79 has
    // 9 there.
    badZlibHeader[0] = 0x79;

    // Some sizes are chosen by arithmetic. 0x4000 x 0x2000 pixels at 4 bytes are exactly 2^29
    // bytes, while 16000 x 8000 are 512,000,000, below that, so there the tiny IDAT has to be the
    // reason for refusal. Height 40 needs 40 x 21 = 840 bytes of rows and gets 84. A PLTE of 771
    // bytes has 257 entries, and one of 9 bytes has 3 where a depth of 1 allows 2.
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"signature changed", flipped(1)},
        {"CRC of IHDR wrong", flipped(8 + 8 + 13)},
        {"CRC of IDAT wrong", flipped(good.size() - 12 - 4 - 1)},
        {"IHDR body changed, CRC kept", flipped(8 + 8 + 2)},
        {"no IEND", Assemble({{"IHDR", ihdr}, {"IDAT", idat}})},
        {"no IDAT", Assemble({{"IHDR", ihdr}, {"IEND", {}}})},
        {"IHDR not first", Assemble({{"tEXt", {'a', 0}}, {"IHDR", ihdr}, {"IDAT", idat}, {"IEND", {}}})},
        {"two IHDRs",
         Assemble({{"IHDR", ihdr}, {"IHDR", Ihdr(1, 1, 8, pngtest::kRgba)}, {"IDAT", idat}, {"IEND", {}}})},
        {"IHDR of 14 bytes", withIhdr(trailingIhdr)},
        {"IDATs interrupted", Assemble({{"IHDR", ihdr}, {"IDAT", halfIdat}, {"tEXt", {'a', 0}},
                                        {"IDAT", Bytes(idat.begin() + static_cast<long>(idat.size() / 2), idat.end())},
                                        {"IEND", {}}})},
        {"unknown critical chunk", Assemble({{"IHDR", ihdr}, {"ABCD", {}}, {"IDAT", idat}, {"IEND", {}}})},
        {"chunk type not letters", Assemble({{"IHDR", ihdr}, {"a1cd", {}}, {"IDAT", idat}, {"IEND", {}}})},
        {"IEND with a body", Assemble({{"IHDR", ihdr}, {"IDAT", idat}, {"IEND", {0}}})},
        {"width 0", withIhdr(Ihdr(0, 4, 8, pngtest::kRgba))},
        {"height 0", withIhdr(Ihdr(5, 0, 8, pngtest::kRgba))},
        {"width 2^31", withIhdr(Ihdr(0x80000000u, 1, 8, pngtest::kRgba))},
        {"larger than a section", withIhdr(Ihdr(40000, 40000, 8, pngtest::kRgba))},
        {"just past the section limit", withIhdr(Ihdr(0x4000, 0x2000, 8, pngtest::kRgba))},
        {"RGBA at 4 bits", withIhdr(Ihdr(5, 4, 4, pngtest::kRgba))},
        {"palette at 16 bits", withIhdr(Ihdr(5, 4, 16, pngtest::kPalette))},
        {"colour type 1", withIhdr(Ihdr(5, 4, 8, 1))},
        {"colour type 7", withIhdr(Ihdr(5, 4, 8, 7))},
        {"interlace method 2", withIhdr(Ihdr(5, 4, 8, pngtest::kRgba, 2))},
        {"compressed data cut short", Assemble({{"IHDR", ihdr}, {"IDAT", halfIdat}, {"IEND", {}}})},
        {"zlib header wrong", Assemble({{"IHDR", ihdr}, {"IDAT", badZlibHeader}, {"IEND", {}}})},
        {"more pixels than the compressed data can hold", withIhdr(Ihdr(16000, 8000, 8, pngtest::kRgba))},
        {"data for a smaller image",
         Assemble({{"IHDR", Ihdr(5, 40, 8, pngtest::kRgba)}, {"IDAT", idat}, {"IEND", {}}})},
        {"palette image without PLTE", Assemble({{"IHDR", palIhdr}, {"IDAT", palIdat}, {"IEND", {}}})},
        {"PLTE after IDAT", Assemble({{"IHDR", palIhdr}, {"IDAT", palIdat}, {"PLTE", pal.palette}, {"IEND", {}}})},
        {"two PLTEs", Assemble({{"IHDR", palIhdr}, {"PLTE", pal.palette}, {"PLTE", pal.palette}, {"IDAT", palIdat},
                                {"IEND", {}}})},
        {"PLTE of 257 entries",
         Assemble({{"IHDR", palIhdr}, {"PLTE", Bytes(771, 9)}, {"IDAT", palIdat}, {"IEND", {}}})},
        {"PLTE not a multiple of 3", Assemble({{"IHDR", palIhdr}, {"PLTE", Bytes(7, 9)}, {"IDAT", palIdat},
                                               {"IEND", {}}})},
        {"PLTE longer than 2^depth", Assemble({{"IHDR", Ihdr(5, 4, 1, pngtest::kPalette)}, {"PLTE", Bytes(9, 1)},
                                               {"IDAT", IdatOf(pngtest::MakeImage(5, 4, pngtest::kPalette, 1, false,
                                                                                  false))},
                                               {"IEND", {}}})},
        {"PLTE in a gray image", Assemble({{"IHDR", Ihdr(5, 4, 8, pngtest::kGray)}, {"PLTE", Bytes(6, 1)},
                                           {"IDAT", IdatOf(pngtest::MakeImage(5, 4, pngtest::kGray, 8, false, false))},
                                           {"IEND", {}}})},
        {"tRNS before PLTE", Assemble({{"IHDR", palIhdr}, {"tRNS", pal.trns}, {"PLTE", pal.palette}, {"IDAT", palIdat},
                                       {"IEND", {}}})},
        {"tRNS after IDAT", Assemble({{"IHDR", palIhdr}, {"PLTE", pal.palette}, {"IDAT", palIdat}, {"tRNS", pal.trns},
                                      {"IEND", {}}})},
        {"tRNS longer than the palette", Assemble({{"IHDR", palIhdr}, {"PLTE", pal.palette},
                                                   {"tRNS", Bytes(pal.palette.size() / 3 + 1, 0)}, {"IDAT", palIdat},
                                                   {"IEND", {}}})},
        {"tRNS in an RGBA image", Assemble({{"IHDR", ihdr}, {"tRNS", Bytes(6, 0)}, {"IDAT", idat}, {"IEND", {}}})},
        {"tRNS of wrong size for RGB", Assemble({{"IHDR", Ihdr(5, 4, 8, pngtest::kRgb)}, {"tRNS", Bytes(2, 0)},
                                                 {"IDAT", IdatOf(pngtest::MakeImage(5, 4, pngtest::kRgb, 8, false,
                                                                                    false))},
                                                 {"IEND", {}}})},
        {"two tRNS", Assemble({{"IHDR", palIhdr}, {"PLTE", pal.palette}, {"tRNS", pal.trns}, {"tRNS", pal.trns},
                               {"IDAT", palIdat}, {"IEND", {}}})},
        {"chunk length past the end", [&] {
             Bytes f = good;
             // IHDR takes 4 + 4 + 13 + 4 bytes after the signature, so IDAT's big-endian length
             // starts at 33 and its lowest byte is at 36. The length becomes at least 255, more
             // than is left of a file with 84 bytes of rows.
             f[8 + 8 + 13 + 4 + 3] = 0xFF;  // IDAT's length
             return f;
         }()},
        {"chunk length 2^31", [&] {
             Bytes f = good;
             // The highest byte of the same field. The length becomes 2^31 and more, which is
             // negative when held in a signed 32-bit integer and past the format's limit of 2^31 -
             // 1.
             f[8 + 8 + 13 + 4] = 0x80;
             return f;
         }()},
    };
    for (const auto& c : cases) {
        // A new target for each case, so that one failure doesn't make the later ones fail as
        // well.
        KeptTarget target;
        EXPECT_FALSE(Load(c.file, target.Get())) << c.what;
        EXPECT_TRUE(target.Unchanged()) << c.what;
        // Through the reader that tells formats apart as well.
        EXPECT_FALSE(DibNS::CDibLoader::LoadImageAs32FromMemory(reinterpret_cast<const char*>(c.file.data()),
                                                                static_cast<int>(c.file.size()), target.Get()))
            << c.what;
        EXPECT_TRUE(target.Unchanged()) << c.what;
    }
}

TEST(PngRefusal, EveryTruncationOfAValidFile) {
    // A palette image with transparency, interlacing and a text chunk, so that the cuts fall
    // inside many kinds of chunk as well as between them.
    const Bytes file = pngtest::Encode(pngtest::MakeImage(6, 5, pngtest::kPalette, 2, true, true),
                                       pngtest::Options{3, {{"tEXt", {'k', 0, 'v'}}}, {}});
    // Starts with an empty file and ends with one that lacks just the last byte of IEND's CRC, so
    // even a file whose pixels are all there must be refused.
    for (size_t cut = 0; cut < file.size(); ++cut) {
        KeptTarget target;
        const Bytes part(file.begin(), file.begin() + static_cast<long>(cut));
        EXPECT_FALSE(Load(part, target.Get())) << cut;
        EXPECT_TRUE(target.Unchanged()) << cut;
    }
    // Bytes after IEND are not part of the image.
    Bytes longer = file;
    longer.insert(longer.end(), {1, 2, 3, 4, 5});
    KeptTarget target;
    EXPECT_TRUE(Load(longer, target.Get()));
}

TEST(PngRefusal, ArgumentsAndSizes) {
    const Bytes file = pngtest::Encode(pngtest::MakeImage(2, 2, pngtest::kRgb, 8, false, false));
    const char* data = reinterpret_cast<const char*>(file.data());
    // One target serves all the calls, because each must leave it alone; the check at the end
    // covers them together.
    KeptTarget target;
    EXPECT_FALSE(DibNS::CDibLoader::LoadPngAs32FromMemory(nullptr, 10, target.Get()));
    EXPECT_FALSE(DibNS::CDibLoader::LoadPngAs32FromMemory(data, 0, target.Get()));
    EXPECT_FALSE(DibNS::CDibLoader::LoadPngAs32FromMemory(data, -5, target.Get()));
    // The data is a whole valid file here, which leaves the null target as the one reason to
    // refuse.
    EXPECT_FALSE(DibNS::CDibLoader::LoadPngAs32FromMemory(data, static_cast<int>(file.size()), nullptr));
    EXPECT_FALSE(DibNS::CDibLoader::LoadImageAs32FromMemory(data, -5, target.Get()));
    // One byte is too short to hold any signature that would tell the format.
    EXPECT_FALSE(DibNS::CDibLoader::LoadImageAs32FromMemory(data, 1, target.Get()));
    EXPECT_TRUE(target.Unchanged());
}

TEST(PngRefusal, CompressedDataThatWouldGiveMoreThanTheImage) {
    // A 1 x 1 image whose zlib stream goes on for 4 MiB of stored zeros: the output is bounded by the
    // dimensions, whether the decoder accepts the first pixel or refuses the excess.
    pngtest::Image img = pngtest::MakeImage(1, 1, pngtest::kRgba, 8, false, false);
    Bytes scan = pngtest::Scanlines(img);
    // The zeros are added to the rows before they are packed, so they are part of the zlib stream
    // and not bytes after it. The image needs 5 bytes, a filter byte and one RGBA pixel, and the
    // stream gives 4,194,304 more.
    scan.resize(scan.size() + (4u << 20), 0);
    const Bytes file =
        Assemble({{"IHDR", Ihdr(1, 1, 8, pngtest::kRgba)}, {"IDAT", pngtest::ZlibStored(scan)}, {"IEND", {}}});
    KeptTarget target;
    // Either answer passes. What is fixed is the result: an accepted file gives exactly the 4
    // bytes of its one pixel, and a refused one leaves the target as it was.
    if (Load(file, target.Get())) {
        EXPECT_EQ(target.Get()->GetDibByteSize(), 4);
        EXPECT_EQ(memcmp(target.Get()->GetDibData(), pngtest::Expected(img).data(), 4), 0);
    } else {
        EXPECT_TRUE(target.Unchanged());
    }
}

}  // namespace
