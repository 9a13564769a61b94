// One answer for one input: files whose chunks are all well formed (every CRC right) but whose zlib
// stream is wrong in a way some decoders never look at, replayed through the reader. The table's answers
// are the same on every build, so the native and the Windows builds accept and refuse the same files.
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

// Splits a PNG into type and body and drops the CRCs, which AppendChunk makes again. It expects a
// well-formed file, since each body is cut out by its length field as it stands.
std::vector<Chunk> Chunks(const Bytes& png) {
    std::vector<Chunk> chunks;
    // Starts after the 8-byte signature. The smallest chunk is 12 bytes, made of length, type and
    // CRC around an empty body, so the loop goes on while that much is left.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length =
            (uint32_t(png[at]) << 24) | (uint32_t(png[at + 1]) << 16) | (uint32_t(png[at + 2]) << 8) | png[at + 3];
        chunks.push_back({std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8),
                          Bytes(png.begin() + long(at) + 8, png.begin() + long(at) + 8 + long(length))});
        at += 12 + length;
    }
    return chunks;
}

// The file again, with every IDAT's data joined, changed by edit, and written as pieces IDAT chunks;
// IHDR changed by header. Every CRC is right.
Bytes Rebuild(const Bytes& png, const std::function<void(Bytes&)>& edit, size_t pieces = 1,
              const std::function<void(Bytes&)>& header = nullptr) {
    // The IDAT bodies are joined before edit runs, so edit sees one continuous zlib stream, whose
    // header is at the front and whose checksum is the last 4 bytes, however the file had divided
    // it.
    const std::vector<Chunk> chunks = Chunks(png);
    Bytes z;
    for (const Chunk& c : chunks)
        if (c.type == "IDAT") z.insert(z.end(), c.body.begin(), c.body.end());
    if (edit) edit(z);
    Bytes out = pngtest::Signature();
    bool written = false;
    for (const Chunk& c : chunks) {
        if (c.type != "IDAT") {
            Bytes body = c.body;
            // Works on a copy of the body, and the CRC is made afterwards, so the changed header
            // still passes its checksum.
            if (c.type == "IHDR" && header) header(body);
            pngtest::AppendChunk(out, c.type, body);
            continue;
        }
        // The whole stream is written where the first IDAT stood, so later ones are skipped. This
        // keeps the new IDATs consecutive, as the format demands.
        if (written) continue;
        written = true;
        for (size_t i = 0; i < pieces; ++i) {
            // Neighbouring pieces share a boundary, so no byte is lost or repeated: 10 bytes in 3
            // pieces are cut at 3 and 6. With more pieces than bytes some chunks are empty.
            const size_t from = z.size() * i / pieces, to = z.size() * (i + 1) / pieces;
            pngtest::AppendChunk(out, "IDAT", Bytes(z.begin() + long(from), z.begin() + long(to)));
        }
    }
    return out;
}

// The height is the second big-endian field of IHDR, in bytes 4 to 7 after the width. A height of
// 38 is written as 0, 0, 0, 38.
void SetHeight(Bytes& ihdr, uint32_t height) {
    for (int i = 0; i < 4; ++i) ihdr[4 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
}

// A PNG the library writes (compressed with Huffman codes, not stored blocks).
Bytes Compressed(int width, int height, int level) {
    DibNS::CDibBitmap bitmap;
    EXPECT_TRUE(bitmap.Create(width, height));
    uint8_t* bits = static_cast<uint8_t*>(bitmap.GetWriteDibData());
    for (int i = 0; i < width * height * 4; ++i)
        bits[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5) ^ (i % 13 ? 0 : 0x55));
    // Leaves room for data that doesn't shrink. At 61 x 37 the rows take at most 37 x 245 = 9065
    // bytes with their filter bytes, and the buffer has 15381. It is then cut to the size that was
    // written, and a size of 0 fails the check below.
    Bytes png(static_cast<size_t>(width) * height * 5 + 4096);
    png.resize(static_cast<size_t>(DibNS::CDibLoader::SavePngToMemory(&bitmap, png.data(), int(png.size()), level)));
    EXPECT_GT(png.size(), 0u);
    return png;
}

// One file and the answer that both readers must give for it.
struct Case {
    const char* name;
    Bytes file;
    bool accepted;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // The size of 61 x 37 matters below, where the header is made to claim 36 and 38 rows.
    const Bytes huffman = Compressed(61, 37, 6), fast = Compressed(40, 20, 1);
    const pngtest::Image image = pngtest::MakeImage(13, 9, pngtest::kRgb, 8, false, false);
    const pngtest::Image interlaced = pngtest::MakeImage(11, 10, pngtest::kGray, 4, true, false);
    const Bytes stored = pngtest::Encode(image), storedInterlaced = pngtest::Encode(interlaced);

    cases.push_back({"compressed, as written", huffman, true});
    cases.push_back({"compressed at level 1, as written", fast, true});
    cases.push_back({"stored blocks", stored, true});
    cases.push_back({"stored blocks, interlaced", storedInterlaced, true});
    // Chunk boundaries have no meaning in the stream, so they may fall inside a Huffman code or
    // the checksum. The stored image has 9 rows of 40 bytes, so 200 pieces come to one or two
    // bytes each.
    cases.push_back({"compressed, split into many IDAT chunks", Rebuild(huffman, nullptr, 9), true});
    cases.push_back({"stored, split into one-byte-ish IDAT chunks", Rebuild(stored, nullptr, 200), true});

    // In the checksum cases the pixels still decode completely. The refusal has to come from
    // comparing, or missing, the last 4 bytes of the stream.
    cases.push_back({"wrong Adler-32", Rebuild(huffman, [](Bytes& z) { z.back() ^= 1; }), false});
    cases.push_back({"wrong Adler-32, stored", Rebuild(stored, [](Bytes& z) { z[z.size() - 3] ^= 0x10; }), false});
    cases.push_back({"cut by its last byte", Rebuild(huffman, [](Bytes& z) { z.pop_back(); }), false});
    cases.push_back({"cut before its Adler-32", Rebuild(huffman, [](Bytes& z) { z.resize(z.size() - 4); }), false});
    cases.push_back({"cut in the middle", Rebuild(huffman, [](Bytes& z) { z.resize(z.size() / 2); }), false});
    // Bytes after a complete stream are ignored, as most readers do.
    cases.push_back({"data after the stream", Rebuild(huffman, [](Bytes& z) { z.push_back(0); }), true});
    cases.push_back({"preset dictionary asked for",
                     Rebuild(stored,
                             [](Bytes& z) {
                                 // Bit 0x20 of the second byte asks for a preset dictionary. The
                                 // two header bytes, read as one big-endian number, must be a
                                 // multiple of 31, so the next line corrects them: 78 01 becomes
                                 // 78 21, which leaves 1, and then 78 20. The dictionary bit is
                                 // then the sole reason to refuse.
                                 z[1] = static_cast<uint8_t>(z[1] | 0x20);
                                 z[1] = static_cast<uint8_t>(z[1] - ((z[0] * 256 + z[1]) % 31));
                             }),
                     false});
    cases.push_back({"not deflate", Rebuild(stored, [](Bytes& z) { z[0] = 0x79; }), false});
    // Byte 2 opens the first deflate block, after the 2 header bytes. 0x07 sets the final-block
    // bit and block type 3, which deflate reserves.
    cases.push_back({"reserved block type", Rebuild(stored, [](Bytes& z) { z[2] = 0x07; }), false});
    // A stored block has its length in bytes 3 and 4 and the complement of it in bytes 5 and 6.
    // One changed bit makes them disagree.
    cases.push_back({"stored length and check disagree", Rebuild(stored, [](Bytes& z) { z[5] ^= 0x01; }), false});
    // The stream itself is intact here and in the next two cases; it disagrees with the header
    // about the amount of data, by one row either way for the 37 rows.
    cases.push_back(
        {"more rows than the header says", Rebuild(huffman, nullptr, 1, [](Bytes& h) { SetHeight(h, 36); }), false});
    cases.push_back(
        {"fewer rows than the header says", Rebuild(huffman, nullptr, 1, [](Bytes& h) { SetHeight(h, 38); }), false});
    // Byte 12 of IHDR is the interlace method. The seven passes of the 11 x 10 image at 4 bits
    // take 83 bytes, while a single pass takes 10 rows of 7, which is 70.
    cases.push_back({"interlaced data read as one pass",
                     Rebuild(storedInterlaced, nullptr, 1, [](Bytes& h) { h[12] = 0; }), false});
    // A row whose filter type is 5: the first byte of the first stored block's data.
    cases.push_back({"an unknown filter type",
                     Rebuild(stored,
                             [](Bytes& z) {
                                 // Takes off the 2-byte zlib header, the 5-byte block header and
                                 // the 4-byte checksum. This holds for a stream of one stored
                                 // block, which these few rows fit in.
                                 const Bytes rows(z.begin() + 7, z.end() - 4);
                                 Bytes changed = rows;
                                 changed[0] = 5;
                                 // Packing the rows again gives a matching checksum, so the filter
                                 // type, which may be 0 to 4, is the one thing wrong.
                                 z = pngtest::ZlibStored(changed);
                             }),
                     false});
    return cases;
}

TEST(PngStreamReplay, EveryBuildAcceptsAndRefusesTheSameFiles) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        DibNS::CDibBitmap target;
        ASSERT_TRUE(target.Create(2, 3));
        const HBITMAP before = target.GetHandle();
        const bool accepted = DibNS::CDibLoader::LoadPngAs32FromMemory(reinterpret_cast<const char*>(c.file.data()),
                                                                       static_cast<int>(c.file.size()), &target);
        EXPECT_EQ(accepted, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(target.GetHandle(), before);  // a refused file leaves the target
        }
        // An empty bitmap for the reader that finds out the format by itself, which must give the
        // same answer as the PNG reader.
        DibNS::CDibBitmap any;
        EXPECT_EQ(DibNS::CDibLoader::LoadImageAs32FromMemory(reinterpret_cast<const char*>(c.file.data()),
                                                             static_cast<int>(c.file.size()), &any),
                  c.accepted);
    }
}

// The readers' limits hold for PNG on every build, before any decoding: a small file asking for more
// pixels than allowed is refused as too large.
TEST(PngStreamReplay, TheReadersLimitsApplyToPng) {
    // The image has 61 x 37 = 2257 pixels. The limits are shared by all loads, so the answers are
    // stored and checked after the limits are put back.
    const Bytes png = Compressed(61, 37, 6);
    DibNS::CDibBitmap target;
    DibNS::CDibLoader::SetLimits(61 * 37 - 1, 0);
    const bool overPixels = DibNS::CDibLoader::LoadPngAs32FromMemory(reinterpret_cast<const char*>(png.data()),
                                                                     static_cast<int>(png.size()), &target);
    // Read before the next load, which may replace the last error.
    const DibNS::DibError pixelsReason = DibNS::GetLastDibError();
    // The pixel limit is back at its default, so the file's size, one byte over, is what gets
    // refused.
    DibNS::CDibLoader::SetLimits(0, static_cast<int64_t>(png.size()) - 1);
    const bool overBytes = DibNS::CDibLoader::LoadPngAs32FromMemory(reinterpret_cast<const char*>(png.data()),
                                                                    static_cast<int>(png.size()), &target);
    const DibNS::DibError bytesReason = DibNS::GetLastDibError();
    // Both limits are met exactly, which shows that they are inclusive.
    DibNS::CDibLoader::SetLimits(61 * 37, static_cast<int64_t>(png.size()));
    const bool atLimits = DibNS::CDibLoader::LoadPngAs32FromMemory(reinterpret_cast<const char*>(png.data()),
                                                                   static_cast<int>(png.size()), &target);
    // 0 brings back the default, as the last check confirms for the pixels, so later tests don't
    // inherit these small limits.
    DibNS::CDibLoader::SetLimits(0, 0);
    EXPECT_FALSE(overPixels);
    EXPECT_EQ(pixelsReason, DibNS::DibError::TooLarge);
    EXPECT_FALSE(overBytes);
    EXPECT_EQ(bytesReason, DibNS::DibError::TooLarge);
    EXPECT_TRUE(atLimits);
    EXPECT_EQ(DibNS::CDibLoader::GetMaxImagePixels(), DibNS::CDibLoader::kDefaultMaxImagePixels);
}

}  // namespace
