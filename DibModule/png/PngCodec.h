// The PNG codec's internal interface.
//
// Reading is split in three. ExaminePng walks the chunks of the file itself (signature, CRCs, chunk
// order, header values, palette and transparency, the section's size limit) and refuses anything
// malformed, so both platforms accept and refuse the same files. The platform's decoder (our own over
// libdeflate, or the Windows imaging component) then only inflates, unfilters and de-interlaces, into the
// samples as the file stores them. ExpandRow turns those samples into BGRA by our own rules, shared by both
// decoders so that they give the same bytes.
#pragma once

#include "core/DibBitmapData.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DibNS {

enum PngColorType : uint8_t {
    kPngGray = 0,
    kPngRgb = 2,
    kPngPalette = 3,
    kPngGrayAlpha = 4,
    kPngRgba = 6,
};

constexpr int kPngDefaultCompression = 6;

// What ExaminePng learned of an accepted file.
struct PngFacts {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0;
    uint8_t colorType = 0;
    bool interlaced = false;
    bool hasTrns = false;      // a tRNS chunk was present
    uint16_t trnsKey[3] = {};  // gray (first) or red, green, blue that are transparent
    uint32_t paletteSize = 0;
    uint8_t palette[256][4] = {};  // B, G, R, A; entries past paletteSize are opaque black
    // For the Windows imaging component: the file's bytes reduced to the chunks a decoder needs
    // (signature, IHDR, PLTE, IDAT, IEND), or empty when the file holds nothing else and can be handed
    // over as it is. Always empty natively, where our decoder reads the IDATs of the file itself. Transparency and
    // colour-management chunks never reach the platform's decoder: we apply tRNS ourselves and
    // take samples as stored.
    std::vector<uint8_t> reduced;

    bool HasAlpha() const { return colorType == kPngGrayAlpha || colorType == kPngRgba || hasTrns; }
};

// Checks everything short of the compressed data. False for anything but a well-formed PNG whose
// image fits a section (width * height * 4 must fit a signed 32-bit integer) and the readers' limits
// (CheckImageLimits), with the reason recorded (GetLastDibError: NotAnImage, Corrupt, Unsupported,
// TooLarge).
bool ExaminePng(const uint8_t* data, size_t size, PngFacts& facts);

// True when the bytes begin with the PNG signature.
bool IsPngSignature(const uint8_t* data, size_t size);

// How a decoder hands over one row of samples.
struct PngSamples {
    enum Kind : uint8_t { Gray, GrayAlpha, Rgb, Rgba, Index } kind;
    uint8_t depth;        // bits per sample: 1, 2, 4, 8 or 16 (below 8: packed, first pixel in the high bits)
    bool bgr;             // colour samples in the order blue, green, red (alpha last either way)
    bool littleEndian16;  // 16-bit samples stored low byte first
};

// One row of width pixels into BGRA by our rules: 16-bit samples become round(v / 257), 1, 2 and
// 4-bit gray is scaled exactly (x255, x85, x17), tRNS makes its key transparent, palette indices
// look up the palette. Alpha is 255 where the image has none.
void ExpandPngRow(const PngFacts& facts, const PngSamples& format, const uint8_t* in, uint32_t width, uint8_t* out);

// Adam7: pass p (0..6) holds the pixels x0 + i * dx of the rows y0 + j * dy.
struct Adam7Pass {
    uint32_t x0, y0, dx, dy;
};
extern const Adam7Pass kAdam7[7];
// Puts the pixels of one row of pass p (packed at bitsPerPixel: 1, 2, 4 or a multiple of 8) where
// they belong in a full row of width pixels.
void ScatterAdam7Row(const uint8_t* in, int pass, uint32_t width, unsigned bitsPerPixel, uint8_t* fullRow);

// A section of the image's size made apart from the target, filled by the decoder and handed to the
// target only when complete, so that a decode that fails part-way leaves the target as it was.
class PngSection {
public:
    PngSection() = default;
    ~PngSection() { ReleaseSection(m_record); }
    PngSection(const PngSection&) = delete;
    PngSection& operator=(const PngSection&) = delete;

    // overwritten: the caller writes every pixel, so the memory need not come zeroed. False, with
    // OutOfMemory recorded, when the section cannot be made.
    bool Make(const PngFacts& facts, bool overwritten = false);
    // Row y counted from the top, as the file stores rows; the section stores the bottom row first.
    uint8_t* TopDownRow(uint32_t y) const {
        const size_t width = static_cast<size_t>(m_record.infoHeader.biWidth);
        const size_t height = static_cast<size_t>(m_record.infoHeader.biHeight);
        return static_cast<uint8_t*>(m_record.pBits) + (height - 1 - y) * width * 4;
    }
    // The target's old section is deleted and this one takes its place, with the alpha flag.
    void HandTo(DibBitmapData& target, bool alpha);

private:
    DibBitmapData m_record;
};

// Makes the image from the decoded rows (top row first, stride bytes apart) and hands it to the target.
// False only when the section cannot be made; the target is then as it was.
bool StorePngImage(const PngFacts& facts, const PngSamples& format, const uint8_t* rows, size_t stride,
                   DibBitmapData& target);

// The check both platforms' decoders make first, so that they refuse the same files: the IDAT data is
// one complete zlib stream, with the right Adler-32, of exactly the image's rows (inflate/InflateCheck.h).
bool CheckPngData(const uint8_t* data, size_t size, const PngFacts& facts);

// The platform's decoder: the image of an examined file, as a new section of the target, from data: the
// file's bytes, or facts.reduced when ExaminePng reduced them. On false the target is exactly as it was
// (natively the reason is recorded: a damaged or cut stream, a wrong Adler-32, a bad filter type).
bool DecodePngInto(const uint8_t* data, size_t size, const PngFacts& facts, DibBitmapData& target);

// The platform's encoder: the section as an 8-bit RGBA (alpha) or RGB PNG in memory. level 0..9.
bool EncodePng(const DibBitmapData& image, bool alpha, int level, std::vector<uint8_t>& out);

}  // namespace DibNS
