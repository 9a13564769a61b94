// A small PNG writer for the tests and the fuzzer's seeds, and the model of what a reader must make of
// its images. It writes every colour type and bit depth, tRNS, Adam7 and all five row filters, and
// compresses nothing: the zlib stream holds stored deflate blocks, so it needs no zlib and builds the
// same files on every platform. Extra chunks and split IDATs let a test build the files that only
// other writers make.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace pngtest {

using Bytes = std::vector<uint8_t>;

enum ColorType : uint8_t { kGray = 0, kRgb = 2, kPalette = 3, kGrayAlpha = 4, kRgba = 6 };

inline int Channels(uint8_t colorType) {
    switch (colorType) {
        case kRgb: return 3;
        case kGrayAlpha: return 2;
        case kRgba: return 4;
        default: return 1;
    }
}

struct Image {
    uint32_t width = 1;
    uint32_t height = 1;
    uint8_t colorType = kRgba;
    uint8_t depth = 8;
    bool interlace = false;
    std::vector<uint16_t> samples;  // width * height * channels, top row first, each below 2^depth
    Bytes palette;                  // R, G, B triples (palette images)
    Bytes trns;                     // the tRNS chunk's body; empty for none
};

struct Chunk {
    std::string type;
    Bytes body;
};

struct Options {
    size_t idatPieces = 1;  // the zlib stream cut into this many IDAT chunks
    std::vector<Chunk> beforeIdat;
    std::vector<Chunk> afterIdat;  // between the last IDAT and IEND
};

inline void Put32(Bytes& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Bit by bit, independent of the table-driven one in the library.
inline uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

inline void AppendChunk(Bytes& out, const std::string& type, const Bytes& body) {
    Put32(out, static_cast<uint32_t>(body.size()));
    const size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored deflate blocks.
inline Bytes ZlibStored(const Bytes& data) {
    Bytes out = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = data.size() - at < 65535 ? data.size() - at : 65535;
        out.push_back(at + n == data.size() ? 1 : 0);
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
        at += n;
    } while (at < data.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Put32(out, (b << 16) | a);
    return out;
}

inline uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The filtered scanlines of the image (all seven passes for Adam7), filter types taken in turn.
inline Bytes Scanlines(const Image& img) {
    static const int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const int kWhole[1][4] = {{0, 0, 1, 1}};
    const int channels = Channels(img.colorType);
    const size_t bitsPerPixel = static_cast<size_t>(channels) * img.depth;
    const size_t bpp = bitsPerPixel < 8 ? 1 : bitsPerPixel / 8;
    Bytes out;
    const int passes = img.interlace ? 7 : 1;
    int rowNumber = 0;
    for (int p = 0; p < passes; ++p) {
        const int* pass = img.interlace ? kPasses[p] : kWhole[0];
        const uint32_t x0 = static_cast<uint32_t>(pass[0]), y0 = static_cast<uint32_t>(pass[1]);
        const uint32_t dx = static_cast<uint32_t>(pass[2]), dy = static_cast<uint32_t>(pass[3]);
        if (x0 >= img.width || y0 >= img.height) continue;
        const uint32_t cols = (img.width - x0 + dx - 1) / dx;
        const size_t rowBytes = (cols * bitsPerPixel + 7) / 8;
        Bytes previous(rowBytes, 0);
        for (uint32_t y = y0; y < img.height; y += dy) {
            Bytes raw(rowBytes, 0);
            size_t bit = 0;
            for (uint32_t x = x0; x < img.width; x += dx) {
                for (int c = 0; c < channels; ++c) {
                    const uint16_t v = img.samples[(static_cast<size_t>(y) * img.width + x) * channels + c];
                    if (img.depth == 16) {
                        raw[bit / 8] = static_cast<uint8_t>(v >> 8);
                        raw[bit / 8 + 1] = static_cast<uint8_t>(v);
                    } else if (img.depth == 8) {
                        raw[bit / 8] = static_cast<uint8_t>(v);
                    } else {
                        raw[bit / 8] |= static_cast<uint8_t>(v << (8 - img.depth - bit % 8));
                    }
                    bit += img.depth;
                }
            }
            const int filter = rowNumber++ % 5;
            out.push_back(static_cast<uint8_t>(filter));
            for (size_t i = 0; i < rowBytes; ++i) {
                const int a = i >= bpp ? raw[i - bpp] : 0, b = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
                const int predictor = filter == 1   ? a
                                      : filter == 2 ? b
                                      : filter == 3 ? (a + b) / 2
                                      : filter == 4 ? Paeth(a, b, c)
                                                    : 0;
                out.push_back(static_cast<uint8_t>(raw[i] - predictor));
            }
            previous = raw;
        }
    }
    return out;
}

inline Bytes Header(const Image& img, uint8_t interlaceByte) {
    Bytes ihdr;
    Put32(ihdr, img.width);
    Put32(ihdr, img.height);
    ihdr.insert(ihdr.end(), {img.depth, img.colorType, 0, 0, interlaceByte});
    return ihdr;
}

inline Bytes Signature() { return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }

inline Bytes Encode(const Image& img, const Options& options = {}) {
    Bytes out = Signature();
    AppendChunk(out, "IHDR", Header(img, img.interlace ? 1 : 0));
    for (const Chunk& c : options.beforeIdat) AppendChunk(out, c.type, c.body);
    if (!img.palette.empty()) AppendChunk(out, "PLTE", img.palette);
    if (!img.trns.empty()) AppendChunk(out, "tRNS", img.trns);
    const Bytes z = ZlibStored(Scanlines(img));
    const size_t pieces = options.idatPieces ? options.idatPieces : 1;
    for (size_t i = 0; i < pieces; ++i) {
        const size_t from = z.size() * i / pieces, to = z.size() * (i + 1) / pieces;
        AppendChunk(out, "IDAT", Bytes(z.begin() + static_cast<long>(from), z.begin() + static_cast<long>(to)));
    }
    for (const Chunk& c : options.afterIdat) AppendChunk(out, c.type, c.body);
    AppendChunk(out, "IEND", {});
    return out;
}

// A test image: samples from a seeded generator with runs of repeated pixels, a full palette for
// palette images, and, when withTrns, a tRNS chunk whose key colour occurs in the image.
inline Image MakeImage(uint32_t width, uint32_t height, uint8_t colorType, uint8_t depth, bool interlace, bool withTrns,
                       uint32_t seed = 1) {
    Image img;
    img.width = width;
    img.height = height;
    img.colorType = colorType;
    img.depth = depth;
    img.interlace = interlace;
    const int channels = Channels(colorType);
    const uint32_t limit = depth == 16 ? 65536u : 1u << depth;
    uint32_t state = seed * 2654435761u + width * 40503u + height * 9176u + colorType * 131u + depth;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    img.samples.resize(static_cast<size_t>(width) * height * channels);
    for (size_t px = 0; px < static_cast<size_t>(width) * height; ++px) {
        const bool repeat = px > 0 && next() % 3 == 0;  // flat runs, as user-interface images have
        for (int c = 0; c < channels; ++c) {
            uint16_t v = static_cast<uint16_t>(next() % limit);
            const uint32_t pick = next() % 8;
            if (pick == 0) v = 0;  // the extremes, where rounding and scaling go wrong first
            if (pick == 1) v = static_cast<uint16_t>(limit - 1);
            img.samples[px * channels + c] = repeat ? img.samples[(px - 1) * channels + c] : v;
        }
    }
    if (colorType == kPalette) {
        const uint32_t entries = limit > 200 ? 200 : limit;  // a palette shorter than the depth allows
        for (uint32_t i = 0; i < entries * 3; ++i) img.palette.push_back(static_cast<uint8_t>(next()));
        for (uint16_t& v : img.samples) v = static_cast<uint16_t>(v % entries);
        if (withTrns)
            for (uint32_t i = 0; i < (entries + 1) / 2; ++i) img.trns.push_back(static_cast<uint8_t>(next()));
    } else if (withTrns && (colorType == kGray || colorType == kRgb)) {
        for (int c = 0; c < channels; ++c) {
            img.trns.push_back(static_cast<uint8_t>(img.samples[c] >> 8));
            img.trns.push_back(static_cast<uint8_t>(img.samples[c]));
        }
    }
    return img;
}

// The model: the pixels a reader must make of an image, B, G, R, A, bottom row first.
inline uint8_t To8(uint32_t v, int depth) {
    if (depth == 16) return static_cast<uint8_t>(std::lround(v / 257.0));
    return static_cast<uint8_t>(v * 255 / ((1u << depth) - 1));
}

inline bool ExpectedAlphaFlag(const Image& img) {
    return img.colorType == kGrayAlpha || img.colorType == kRgba || !img.trns.empty();
}

inline Bytes Expected(const Image& img) {
    const int channels = Channels(img.colorType);
    Bytes out(static_cast<size_t>(img.width) * img.height * 4);
    auto key = [&](int c) { return static_cast<uint32_t>((img.trns[2 * c] << 8) | img.trns[2 * c + 1]); };
    for (uint32_t y = 0; y < img.height; ++y) {
        for (uint32_t x = 0; x < img.width; ++x) {
            const uint16_t* s = &img.samples[(static_cast<size_t>(y) * img.width + x) * channels];
            uint8_t* o = &out[(static_cast<size_t>(img.height - 1 - y) * img.width + x) * 4];
            switch (img.colorType) {
                case kGray:
                    o[0] = o[1] = o[2] = To8(s[0], img.depth);
                    o[3] = !img.trns.empty() && s[0] == key(0) ? 0 : 255;
                    break;
                case kGrayAlpha:
                    o[0] = o[1] = o[2] = To8(s[0], img.depth);
                    o[3] = To8(s[1], img.depth);
                    break;
                case kRgb:
                    o[0] = To8(s[2], img.depth);
                    o[1] = To8(s[1], img.depth);
                    o[2] = To8(s[0], img.depth);
                    o[3] = !img.trns.empty() && s[0] == key(0) && s[1] == key(1) && s[2] == key(2) ? 0 : 255;
                    break;
                case kRgba:
                    o[0] = To8(s[2], img.depth);
                    o[1] = To8(s[1], img.depth);
                    o[2] = To8(s[0], img.depth);
                    o[3] = To8(s[3], img.depth);
                    break;
                default: {
                    const size_t i = s[0];
                    const bool inPalette = i * 3 + 2 < img.palette.size();
                    o[0] = inPalette ? img.palette[i * 3 + 2] : 0;
                    o[1] = inPalette ? img.palette[i * 3 + 1] : 0;
                    o[2] = inPalette ? img.palette[i * 3] : 0;
                    o[3] = inPalette && i < img.trns.size() ? img.trns[i] : 255;
                }
            }
        }
    }
    return out;
}

}  // namespace pngtest
