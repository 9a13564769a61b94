// PNG structure checks and sample expansion, the same on every platform.
#include "png/PngCodec.h"

#include "errors/LastError.h"
#include "inflate/InflateCheck.h"
#include "limits/ReaderLimits.h"

#include <climits>
#include <cstring>

#if !defined(_WIN32)
#include <libdeflate.h>
#endif

namespace DibNS {
namespace {

// Checks the chunk structure of a PNG before decoding and turns decoded sample rows into 4-byte
// pixels in the order blue, green, red, alpha. ExaminePng walks the chunks once and gathers size,
// format, palette and transparency in a PngFacts, which the later steps take as already checked.
// ExpandPngRow picks the expansion by the sample layout the decoder delivered, while
// ScatterAdam7Row puts the pixels of one interlace pass into their places in a full-width row.
// StorePngImage expands into a section of its own and gives it to the target at the end, so a
// failed allocation leaves the target as it was.
const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// PNG integers are big-endian. Each byte is widened to unsigned before its shift, so a top byte of
// 0x80 or more never lands in the sign bit of an int.
uint32_t Get32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Packs four letters in the order Get32 reads them, so a chunk type compares as one integer: IHDR
// is 0x49484452. The step through uint8_t keeps a negative char from spreading its sign over the
// other bytes.
constexpr uint32_t Tag(char a, char b, char c, char d) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

constexpr uint32_t kIHDR = Tag('I', 'H', 'D', 'R');
constexpr uint32_t kPLTE = Tag('P', 'L', 'T', 'E');
constexpr uint32_t kIDAT = Tag('I', 'D', 'A', 'T');
constexpr uint32_t kIEND = Tag('I', 'E', 'N', 'D');
constexpr uint32_t kTRNS = Tag('t', 'R', 'N', 'S');

// Only the Windows imaging component is handed the reduced stream (PngFacts::reduced); our own decoder
// walks the file's IDAT chunks itself and skips the others.
#if defined(_WIN32)
constexpr bool kReduceForDecoder = true;
#else
// With false, ExaminePng records no spans and leaves PngFacts::reduced empty.
constexpr bool kReduceForDecoder = false;
#endif

#if !defined(_WIN32)
// libdeflate's CRC-32 (the same polynomial), with the carry-less multiplication of the CPU where it has one.
uint32_t Crc32(const uint8_t* p, size_t n) { return libdeflate_crc32(0, p, n); }
#else
// CRC-32 of the PNG chunks (polynomial 0xEDB88320), four table lookups per step over 32-bit words.
struct CrcTables {
    // t[k][b] is the effect of byte b followed by k zero bytes, which is what lets one step fold
    // in four bytes at once.
    uint32_t t[4][256];
    CrcTables() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        // Needs the whole of t[0] first, since the inner step looks up t[0] at an arbitrary byte.
        for (uint32_t n = 0; n < 256; ++n)
            for (int k = 1; k < 4; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
};

uint32_t Crc32(const uint8_t* p, size_t n) {
    static const CrcTables tables;
    const auto& t = tables.t;
    uint32_t c = 0xFFFFFFFFu;
    for (; n >= 4; n -= 4, p += 4) {
        // Put together byte by byte, so neither the alignment of p nor the byte order of the CPU
        // matters.
        c ^= static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
             (static_cast<uint32_t>(p[3]) << 24);
        // The first byte of the word has three more behind it and goes through t[3]; the last has
        // none and goes through t[0].
        c = t[3][c & 0xFF] ^ t[2][(c >> 8) & 0xFF] ^ t[1][(c >> 16) & 0xFF] ^ t[0][c >> 24];
    }
    // The up to three bytes left over go one at a time through t[0], with the same running value.
    for (; n > 0; --n, ++p) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
#endif

// The pairs of colour type and depth the format allows. ExaminePng relies on it afterwards: the
// depth serves as a shift count for the palette size, and once unknown types are gone, whatever is
// not RGB, gray with alpha or RGBA has one channel.
bool ValidDepth(uint8_t colorType, uint8_t depth) {
    switch (colorType) {
        case kPngGray: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case kPngPalette: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case kPngRgb:
        case kPngGrayAlpha:
        case kPngRgba: return depth == 8 || depth == 16;
        default: return false;
    }
}

// ASCII ranges alone, so unlike isalpha the answer does not depend on the locale.
bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void Append(std::vector<uint8_t>& out, const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }

// The chunk's type as text for a message ("IDAT"); bytes that are no letters show as '?'.
struct TypeName {
    // Held in the object itself, so the text of a temporary TypeName lives until the message call
    // that uses it has returned.
    char text[5];
    explicit TypeName(const uint8_t* type) {
        for (int i = 0; i < 4; ++i) text[i] = IsLetter(type[i]) ? static_cast<char>(type[i]) : '?';
        text[4] = 0;
    }
};

}  // namespace

// Null and short input are answered before memcmp, which therefore reads eight bytes that exist.
bool IsPngSignature(const uint8_t* data, size_t size) {
    return data && size >= sizeof kSignature && memcmp(data, kSignature, sizeof kSignature) == 0;
}

// Records why the file is refused and refuses it.
#define REFUSE(code, ...)                     \
    do {                                      \
        SetLastDibError((code), __VA_ARGS__); \
        return false;                         \
    } while (0)

// Walks the chunks from the signature to IEND; bytes after IEND are not looked at. Results collect
// in a local and reach facts only on success, so a refused file leaves facts unchanged. The order
// of the tests matters: the length is checked before the body is touched, the CRC before the
// content is used, and IHDR comes first so that the other branches know colour type and depth.
bool ExaminePng(const uint8_t* data, size_t size, PngFacts& facts) {
    if (!IsPngSignature(data, size)) {
        SetLastDibError(DibError::NotAnImage, "PNG: no PNG signature");
        return false;
    }
    PngFacts f;
    // Entries the palette does not have read as opaque black; the ones it has are opaque unless tRNS says.
    for (auto& entry : f.palette) entry[3] = 255;
    // idatEnded turns true at the first other chunk after an IDAT, which exposes a later IDAT as
    // out of sequence. onlyNeeded turns false at the first chunk that the reduced stream leaves
    // out.
    bool seenPalette = false, seenIdat = false, idatEnded = false, seenEnd = false, onlyNeeded = true;
    size_t at = sizeof kSignature;
    // Where each needed chunk lies, to build the reduced stream when the file holds others.
    struct Span {
        // The offset counts from the start of the file, and the size takes in length, type and CRC
        // as well as the body.
        size_t at, size;
    };
    std::vector<Span> needed;
    uint64_t compressedBytes = 0;
    for (bool first = true; !seenEnd; first = false) {
        const unsigned long long offset = at;  // for the messages
        // at never passes size, because each advance has been checked against the bytes left, so
        // this subtraction cannot wrap.
        if (size - at < 12)                    // no room for a chunk's length, type and CRC
            REFUSE(DibError::Corrupt, "PNG: cut short at offset %llu (no IEND)", offset);
        const uint32_t length = Get32(data + at);
        // With 20 bytes left a length of 8 passes and 9 is refused. The upper bound is the
        // format's own limit and also keeps length + 4 and length + 12 from wrapping in 32 bits.
        if (length > 0x7FFFFFFFu || length > size - at - 12)
            REFUSE(DibError::Corrupt, "PNG: chunk at offset %llu of %u bytes runs past the end", offset, length);
        const uint8_t* type = data + at + 4;
        const uint8_t* body = type + 4;
        if (!IsLetter(type[0]) || !IsLetter(type[1]) || !IsLetter(type[2]) || !IsLetter(type[3]))
            REFUSE(DibError::Corrupt, "PNG: chunk type %s at offset %llu is not four letters", TypeName(type).text,
                   offset);
        // The CRC covers type and body but not the length field, hence length + 4 bytes from type;
        // the stored value follows the body.
        if (Crc32(type, length + 4) != Get32(body + length))
            REFUSE(DibError::Corrupt, "PNG: bad CRC in chunk %s at offset %llu", TypeName(type).text, offset);
        const uint32_t tag = Get32(type);
        // The two sides differ in two cases: the first chunk is something else, or a later chunk
        // is IHDR again.
        if (first != (tag == kIHDR))  // IHDR first, and only there
            REFUSE(DibError::Corrupt, "PNG: %s at offset %llu", first ? "IHDR is not the first chunk" : "a second IHDR",
                   offset);
        if (seenIdat && tag != kIDAT) idatEnded = true;
        bool keep = false;

        if (tag == kIHDR) {
            // Two 4-byte numbers and five single bytes; tested before body[12] is read.
            if (length != 13) REFUSE(DibError::Corrupt, "PNG: IHDR of %u bytes", length);
            f.width = Get32(body);
            f.height = Get32(body + 4);
            f.bitDepth = body[8];
            f.colorType = body[9];
            // The upper bound also lets PngSection::Make cast both to int without loss.
            if (f.width == 0 || f.height == 0 || f.width > 0x7FFFFFFFu || f.height > 0x7FFFFFFFu)
                REFUSE(DibError::Corrupt, "PNG: invalid size %u x %u", f.width, f.height);
            if (!CheckImageLimits(f.width, f.height, size, "PNG")) return false;
            if (!ValidDepth(f.colorType, f.bitDepth))
                REFUSE(DibError::Corrupt, "PNG: colour type %u at %u bits is no PNG format", f.colorType, f.bitDepth);
            if (body[10] != 0 || body[11] != 0 || body[12] > 1)  // deflate, filter set 0, Adam7
                REFUSE(DibError::Unsupported, "PNG: compression %u, filter method %u or interlace %u unknown", body[10],
                       body[11], body[12]);
            f.interlaced = body[12] == 1;
            keep = true;
        } else if (tag == kPLTE) {
            // One PLTE at most, ahead of tRNS and IDAT. For a palette image tRNS is checked
            // against paletteSize, so the palette has to be complete by then.
            if (seenPalette || seenIdat || f.hasTrns)
                REFUSE(DibError::Corrupt, "PNG: PLTE out of place at offset %llu", offset);
            if (f.colorType == kPngGray || f.colorType == kPngGrayAlpha)
                REFUSE(DibError::Corrupt, "PNG: PLTE in a gray image");
            // Whole red, green, blue triples, 1 to 256 of them, so the copy below stays within 256
            // entries.
            if (length == 0 || length % 3 != 0 || length / 3 > 256)
                REFUSE(DibError::Corrupt, "PNG: PLTE of %u bytes", length);
            f.paletteSize = length / 3;
            // 4-bit indices reach 16 entries, so a 17th is refused. An RGB image may carry a
            // palette too, and there only the limit of 256 holds.
            if (f.colorType == kPngPalette && f.paletteSize > (1u << f.bitDepth))
                REFUSE(DibError::Corrupt, "PNG: %u palette entries for %u-bit indices", f.paletteSize, f.bitDepth);
            for (uint32_t i = 0; i < f.paletteSize; ++i) {
                // The file has red first; entries are stored blue first, as output pixels are, so
                // ExpandIndex can copy an entry whole. Alpha keeps the 255 set at the start.
                f.palette[i][0] = body[3 * i + 2];
                f.palette[i][1] = body[3 * i + 1];
                f.palette[i][2] = body[3 * i];
            }
            seenPalette = true;
            keep = true;
        } else if (tag == kTRNS) {
            if (f.hasTrns || seenIdat) REFUSE(DibError::Corrupt, "PNG: tRNS out of place at offset %llu", offset);
            if (f.colorType == kPngGray) {
                if (length != 2) REFUSE(DibError::Corrupt, "PNG: tRNS of %u bytes", length);
                // The key is stored as a 16-bit number at every depth and is compared with samples
                // before they are scaled or reduced.
                f.trnsKey[0] = static_cast<uint16_t>((body[0] << 8) | body[1]);
            } else if (f.colorType == kPngRgb) {
                if (length != 6) REFUSE(DibError::Corrupt, "PNG: tRNS of %u bytes", length);
                for (int i = 0; i < 3; ++i) f.trnsKey[i] = static_cast<uint16_t>((body[2 * i] << 8) | body[2 * i + 1]);
            } else if (f.colorType == kPngPalette) {
                // tRNS may be shorter than the palette: with 3 alphas for 10 entries the other 7
                // stay opaque.
                if (!seenPalette || length == 0 || length > f.paletteSize)
                    REFUSE(DibError::Corrupt, "PNG: tRNS of %u bytes for %u palette entries", length, f.paletteSize);
                for (uint32_t i = 0; i < length; ++i) f.palette[i][3] = body[i];
            } else {
                REFUSE(DibError::Corrupt, "PNG: tRNS in an image with an alpha channel");  // it carries its own
            }
            // keep stays false here. Key and alphas now live in f and are applied on expansion, so
            // the reduced stream goes without tRNS.
            f.hasTrns = true;
        } else if (tag == kIDAT) {
            if (idatEnded)
                REFUSE(DibError::Corrupt, "PNG: IDAT at offset %llu after other chunks",
                       offset);  // they follow one another
            // PLTE is refused once an IDAT has been seen, so a palette missing at this point
            // cannot arrive later.
            if (f.colorType == kPngPalette && !seenPalette)
                REFUSE(DibError::Corrupt, "PNG: palette image without PLTE");
            seenIdat = true;
            // Counts the bodies of all IDAT chunks, which together form one compressed stream; the
            // size test after the loop uses it.
            compressedBytes += length;
            keep = true;
        } else if (tag == kIEND) {
            if (!seenIdat || length != 0)
                REFUSE(DibError::Corrupt, "PNG: %s", seenIdat ? "IEND with a body" : "no IDAT");
            seenEnd = true;
            keep = true;
        } else if (!(type[0] & 0x20)) {
            // Bit 0x20 is clear in upper-case letters, and an upper-case first letter marks a
            // critical chunk. Lower-case ones such as tEXt are ancillary and get passed over.
            REFUSE(DibError::Unsupported, "PNG: unknown critical chunk %s at offset %llu", TypeName(type).text,
                   offset);  // we cannot know what it changes
        }
        if (keep) {
            if (kReduceForDecoder) needed.push_back({at, static_cast<size_t>(length) + 12});
        } else {
            onlyNeeded = false;
        }
        // Cannot step past the end, since the length was tested against the remaining bytes less
        // these 12.
        at += static_cast<size_t>(length) + 12;
    }
    // Deflate makes at most 1032 bytes of 1 (a 258-byte match in two bits), so compressed data too
    // short for the image's pixels cannot be right: refused before anything the size of the image is
    // allocated, so that a few bytes cannot make the decoder ask for half a gigabyte.
    const unsigned channels = f.colorType == kPngRgb         ? 3
                              : f.colorType == kPngGrayAlpha ? 2
                              : f.colorType == kPngRgba      ? 4
                                                             : 1;
    // A lower bound: it leaves out the filter byte of each row and the padding of rows that end
    // inside a byte. An 8-bit RGB image of 100 x 100 counts as 30000 bytes.
    const uint64_t pixelBytes = static_cast<uint64_t>(f.width) * f.height * channels * f.bitDepth / 8;
    // 1000 compressed bytes allow up to 1036096 bytes of pixels. The added 4096 gives very small
    // images some slack.
    if (pixelBytes > compressedBytes * 1032 + 4096)
        REFUSE(DibError::Corrupt, "PNG: %llu bytes of image data cannot hold %u x %u pixels",
               static_cast<unsigned long long>(compressedBytes), f.width, f.height);
    // reduced stays empty when the file holds nothing but needed chunks.
    if (kReduceForDecoder && !onlyNeeded) {
        size_t total = sizeof kSignature;
        for (const Span& s : needed) total += s.size;
        f.reduced.reserve(total);
        Append(f.reduced, kSignature, sizeof kSignature);
        // Chunks are copied whole and in file order, so their lengths and CRCs stay valid as they
        // are.
        for (const Span& s : needed) Append(f.reduced, data + s.at, s.size);
    }
    facts = std::move(f);
    return true;
}

#undef REFUSE

namespace {

// round(v / 257): the one reduction of 16-bit samples on every platform.
inline uint8_t Reduce16(uint32_t v) { return static_cast<uint8_t>((v + 128) / 257); }

// PNG stores the high byte first; littleEndian is for rows delivered the other way round. The
// bytes 0x12 0x34 read as 0x1234 or as 0x3412.
inline uint32_t Sample16(const uint8_t* p, bool littleEndian) {
    return littleEndian ? static_cast<uint32_t>(p[0] | (p[1] << 8)) : static_cast<uint32_t>((p[0] << 8) | p[1]);
}

// The x-th packed sample of depth bits (1, 2 or 4), first pixel in the high bits of each byte.
inline uint32_t Packed(const uint8_t* in, uint32_t x, unsigned depth) {
    // At 2 bits per sample, x = 5 is the second sample of byte 1: the shift is 8 - 2 * 2 = 4,
    // which brings bits 5 and 4 down.
    const unsigned perByte = 8 / depth;
    const unsigned shift = 8 - depth * (x % perByte + 1);
    return (in[x / perByte] >> shift) & ((1u << depth) - 1);
}

void ExpandGray(const PngFacts& f, const PngSamples& s, const uint8_t* in, uint32_t width, uint8_t* out) {
    const bool key = f.hasTrns;
    const uint32_t keyValue = f.trnsKey[0];
    if (s.depth == 16) {
        for (uint32_t x = 0; x < width; ++x, in += 2, out += 4) {
            // The key test needs the full sample: 0x8000 and 0x8001 both reduce to 128, but only
            // one of them can be the key.
            const uint32_t v = Sample16(in, s.littleEndian16);
            out[0] = out[1] = out[2] = Reduce16(v);
            out[3] = key && v == keyValue ? 0 : 255;
        }
    } else if (s.depth == 8) {
        for (uint32_t x = 0; x < width; ++x, out += 4) {
            out[0] = out[1] = out[2] = in[x];
            out[3] = key && in[x] == keyValue ? 0 : 255;
        }
    } else {
        // Maps the largest sample to full white at every depth; at 4 bits 15 * 17 is 255.
        const uint32_t scale = 255 / ((1u << s.depth) - 1);  // exact: 255, 85 or 17
        for (uint32_t x = 0; x < width; ++x, out += 4) {
            const uint32_t v = Packed(in, x, s.depth);
            out[0] = out[1] = out[2] = static_cast<uint8_t>(v * scale);
            out[3] = key && v == keyValue ? 0 : 255;
        }
    }
}

// Each entry already holds the four output bytes, alpha included, so no key test is needed. An
// index at or past paletteSize still finds an entry, the opaque one ExaminePng prepared.
void ExpandIndex(const PngFacts& f, const PngSamples& s, const uint8_t* in, uint32_t width, uint8_t* out) {
    if (s.depth == 8) {
        for (uint32_t x = 0; x < width; ++x, out += 4) memcpy(out, f.palette[in[x]], 4);
    } else {
        for (uint32_t x = 0; x < width; ++x, out += 4) memcpy(out, f.palette[Packed(in, x, s.depth)], 4);
    }
}

void ExpandRgb(const PngFacts& f, const PngSamples& s, const uint8_t* in, uint32_t width, uint8_t* out) {
    // Sample positions within a pixel, which are byte offsets at 8 bits and get doubled at 16.
    // Green is in the middle either way.
    const int r = s.bgr ? 2 : 0, b = s.bgr ? 0 : 2;
    if (s.depth == 16) {
        const bool le = s.littleEndian16;
        for (uint32_t x = 0; x < width; ++x, in += 6, out += 4) {
            const uint32_t red = Sample16(in + 2 * r, le), green = Sample16(in + 2, le);
            const uint32_t blue = Sample16(in + 2 * b, le);
            out[0] = Reduce16(blue);
            out[1] = Reduce16(green);
            out[2] = Reduce16(red);
            // A pixel turns transparent only when all three samples equal the key, again at full
            // 16-bit precision.
            out[3] = f.hasTrns && red == f.trnsKey[0] && green == f.trnsKey[1] && blue == f.trnsKey[2] ? 0 : 255;
        }
    } else if (!f.hasTrns) {
        // The common case without a key has a loop of its own, free of the comparison per pixel.
        for (uint32_t x = 0; x < width; ++x, in += 3, out += 4) {
            out[0] = in[b];
            out[1] = in[1];
            out[2] = in[r];
            out[3] = 255;
        }
    } else {
        for (uint32_t x = 0; x < width; ++x, in += 3, out += 4) {
            out[0] = in[b];
            out[1] = in[1];
            out[2] = in[r];
            out[3] = in[r] == f.trnsKey[0] && in[1] == f.trnsKey[1] && in[b] == f.trnsKey[2] ? 0 : 255;
        }
    }
}

// Takes no PngFacts, because ExaminePng refuses tRNS in images that have an alpha channel and so
// there is no key to apply.
void ExpandRgba(const PngSamples& s, const uint8_t* in, uint32_t width, uint8_t* out) {
    if (s.depth == 16) {
        const int r = s.bgr ? 2 : 0, b = s.bgr ? 0 : 2;
        const bool le = s.littleEndian16;
        for (uint32_t x = 0; x < width; ++x, in += 8, out += 4) {
            out[0] = Reduce16(Sample16(in + 2 * b, le));
            out[1] = Reduce16(Sample16(in + 2, le));
            out[2] = Reduce16(Sample16(in + 2 * r, le));
            out[3] = Reduce16(Sample16(in + 6, le));
        }
    } else if (s.bgr) {
        // The samples already lie in output order, so the row is copied as it is.
        memcpy(out, in, static_cast<size_t>(width) * 4);
    } else {
        // Red and blue change places; written on whole pixels so that the compiler vectorises it.
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t v;
            memcpy(&v, in + 4 * static_cast<size_t>(x), 4);
            // On a little-endian CPU the bytes 11 22 33 44 load as 0x44332211. Green and alpha
            // stay, the outer two swap to give 0x44112233, and the bytes stored are 33 22 11 44.
            v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
            memcpy(out + 4 * static_cast<size_t>(x), &v, 4);
        }
    }
}

// Gray goes to all three colours and the second sample is the alpha; as with RGBA there is no key.
void ExpandGrayAlpha(const PngSamples& s, const uint8_t* in, uint32_t width, uint8_t* out) {
    if (s.depth == 16) {
        for (uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = out[1] = out[2] = Reduce16(Sample16(in, s.littleEndian16));
            out[3] = Reduce16(Sample16(in + 2, s.littleEndian16));
        }
    } else {
        for (uint32_t x = 0; x < width; ++x, in += 2, out += 4) {
            out[0] = out[1] = out[2] = in[0];
            out[3] = in[1];
        }
    }
}

}  // namespace

// First column, first row, column step and row step of each pass. The second pass, for one, starts
// at column 4 and takes every eighth pixel of every eighth row.
const Adam7Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// pass counts from 0 to 6 and width is that of the whole image, not of the pass. When the first
// column of the pass lies at or beyond width, as for pass 1 in an image 3 pixels wide, nothing is
// read or written.
void ScatterAdam7Row(const uint8_t* in, int pass, uint32_t width, unsigned bitsPerPixel, uint8_t* fullRow) {
    const Adam7Pass& p = kAdam7[pass];
    if (bitsPerPixel >= 8) {
        const size_t bytes = bitsPerPixel / 8;
        // i counts pixels of the pass and x their columns in the image: in pass 3 pixels 0, 1 and
        // 2 go to columns 2, 6 and 10.
        for (uint32_t x = p.x0, i = 0; x < width; x += p.dx, ++i) memcpy(fullRow + x * bytes, in + i * bytes, bytes);
        return;
    }
    const unsigned perByte = 8 / bitsPerPixel, mask = (1u << bitsPerPixel) - 1;
    for (uint32_t x = p.x0, i = 0; x < width; x += p.dx, ++i) {
        const unsigned v = Packed(in, i, bitsPerPixel);
        const unsigned shift = 8 - bitsPerPixel * (x % perByte + 1);
        uint8_t& byte = fullRow[x / perByte];
        // Clears just this pixel's bits before setting them, so neighbours in the same byte
        // written by earlier passes survive.
        byte = static_cast<uint8_t>((byte & ~(mask << shift)) | (v << shift));
    }
}

// Goes by the layout the decoder delivered, which need not be the colour type in the file; facts
// adds the palette and the transparent key. out receives 4 bytes for each of the width pixels.
void ExpandPngRow(const PngFacts& facts, const PngSamples& format, const uint8_t* in, uint32_t width, uint8_t* out) {
    switch (format.kind) {
        case PngSamples::Gray: ExpandGray(facts, format, in, width, out); break;
        case PngSamples::Index: ExpandIndex(facts, format, in, width, out); break;
        case PngSamples::Rgb: ExpandRgb(facts, format, in, width, out); break;
        case PngSamples::Rgba: ExpandRgba(format, in, width, out); break;
        case PngSamples::GrayAlpha: ExpandGrayAlpha(format, in, width, out); break;
    }
}

// The casts to int hold because ExaminePng refuses sizes above 0x7FFFFFFF. overwritten selects the
// allocation for callers that will write every pixel, as StorePngImage does. On failure the last
// error is set here, so callers just return false.
bool PngSection::Make(const PngFacts& facts, bool overwritten) {
    const int w = static_cast<int>(facts.width), h = static_cast<int>(facts.height);
    if (overwritten ? AllocateSectionForOverwrite(m_record, w, h) : AllocateSection(m_record, w, h)) return true;
    SetLastDibError(DibError::OutOfMemory, "PNG: no section of %u x %u pixels could be made", facts.width,
                    facts.height);
    return false;
}

// Moves ownership. The target's former section is released before its fields are replaced, and the
// handle and bits pointer here are then cleared so that the bitmap is not left with two owners.
void PngSection::HandTo(DibBitmapData& target, bool alpha) {
    ReleaseSection(target);
    target.hBitmap = m_record.hBitmap;
    target.pBits = m_record.pBits;
    target.infoHeader = m_record.infoHeader;
    target.bAlpha = alpha;
    m_record.hBitmap = nullptr;
    m_record.pBits = nullptr;
}

// rows holds the full image, top row first, each row stride bytes after the one before. facts
// supplies the size and must come from a successful ExaminePng.
bool StorePngImage(const PngFacts& facts, const PngSamples& format, const uint8_t* rows, size_t stride,
                   DibBitmapData& target) {
    PngSection section;
    if (!section.Make(facts, true)) return false;
    for (uint32_t y = 0; y < facts.height; ++y)
        ExpandPngRow(facts, format, rows + y * stride, facts.width, section.TopDownRow(y));
    // Comes after the last row, so the target keeps its former image until the new one is
    // complete.
    section.HandTo(target, facts.HasAlpha());
    return true;
}

// Passes on the shape of the pixel data that the check of the compressed stream needs. Bits per
// pixel are channels times depth: 48 for 16-bit RGB, 1 for a 1-bit palette image, whose indices
// count as one channel.
bool CheckPngData(const uint8_t* data, size_t size, const PngFacts& facts) {
    const unsigned channels = facts.colorType == kPngRgb         ? 3
                              : facts.colorType == kPngGrayAlpha ? 2
                              : facts.colorType == kPngRgba      ? 4
                                                                 : 1;
    PngStreamShape shape;
    shape.width = facts.width;
    shape.height = facts.height;
    shape.bitsPerPixel = channels * facts.bitDepth;
    shape.interlaced = facts.interlaced;
    return CheckPngImageData(data, size, shape);
}

}  // namespace DibNS
