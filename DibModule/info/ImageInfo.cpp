// CDibLoader::GetImageInfo: what the headers of a BMP or a PNG say, read without the pixels. A BMP's
// headers go through the reader's own examination (bmp/BmpFormat.h), so the answer is the reader's; a
// PNG's chunks are walked up to the first IDAT, their CRCs checked. The readers' limits (SetLimits) are not
// applied, so the size of an image too large to load is still told; the section's own limit is.
#include "bmp/BmpFormat.h"
#include "core/NoThrow.h"
#include "errors/LastError.h"

#include <cstring>
#include <memory>
#include <vector>

namespace DibNS {
namespace {

// Where the bytes come from: memory, or a file read front to back as far as asked.
class Source {
public:
    // The bytes stay the caller's and must outlive the Source. Have() equals Total() from the
    // start, so ReadTo returns at once for any count within Total().
    Source(const uint8_t* data, uint64_t size) : m_data(data), m_have(size), m_total(size) {}
    // Takes over the handle, which the destructor closes; copying is deleted because a second
    // owner would close it twice. Total() is 0 until OpenedFile() has succeeded, so that call has
    // to come first.
    explicit Source(HANDLE file) : m_file(file) {}
    ~Source() {
        if (m_file) CloseHandle(m_file);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    bool OpenedFile() {
        DWORD high = 0;
        const DWORD low = GetFileSize(m_file, &high);
        if (low == INVALID_FILE_SIZE) {
            const DWORD error = GetLastError();
            SetLastDibSystemError(DibError::ReadFailed, error, "cannot get the size of the image file");
            return false;
        }
        // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
        m_total = (static_cast<uint64_t>(high) << 32) | low;
        return true;
    }
    uint64_t Total() const { return m_total; }
    uint64_t Have() const { return m_have; }
    const uint8_t* Data() const { return m_data; }
    // The first `count` bytes (<= Total()) at Data().
    bool ReadTo(uint64_t count) {
        if (count <= m_have) return true;
        // ReadFile takes its count as a DWORD and the buffer is sized by a size_t, so both bound
        // what can be asked for.
        if (!m_file || count > 0xFFFFFFFFu || count > SIZE_MAX) {
            SetLastDibError(DibError::TooLarge, "image headers of more than 4 GiB");
            return false;
        }
        // Growing the vector may move it, so a pointer taken from Data() before this call must be
        // fetched again afterwards.
        m_buffer.resize(static_cast<size_t>(count));
        // Only the missing bytes are read, since the file position already stands at m_have: with
        // 8 bytes held and 33 asked for, 25 are read to offset 8.
        const DWORD want = static_cast<DWORD>(count - m_have);
        DWORD read = 0;
        if (!ReadFile(m_file, m_buffer.data() + m_have, want, &read, nullptr) || read != want) {
            SetLastDibSystemError(DibError::ReadFailed, read != want ? 0 : GetLastError(),
                                  "cannot read the image file");
            return false;
        }
        m_have = count;
        m_data = m_buffer.data();
        return true;
    }

private:
    const uint8_t* m_data = nullptr;
    uint64_t m_have = 0;
    uint64_t m_total = 0;
    HANDLE m_file = nullptr;
    std::vector<uint8_t> m_buffer;
};

// Reads and examines in turns. A result other than Refused or Ok goes round again with the value
// ExamineBmp left in `needed`, so only as much of the file is read as the headers call for.
bool BmpInfo(Source& source, DibImageInfo& info) {
    BmpLayout layout;
    // A file shorter than 18 bytes is handed over whole, which keeps ReadTo within Total() and
    // leaves the verdict to ExamineBmp.
    uint64_t needed = source.Total() < 18 ? source.Total() : 18;
    for (;;) {
        if (!source.ReadTo(needed)) return false;
        const BmpExamine result =
            ExamineBmp(source.Data(), static_cast<size_t>(source.Have()), source.Total(), layout, needed, false);
        if (result == BmpExamine::Refused) return false;
        if (result == BmpExamine::Ok) break;
    }
    // Filled apart and assigned at the end, so a refused file leaves the caller's struct
    // untouched; the PNG fields stay zero.
    DibImageInfo out{};
    out.format = DibFormatBmp;
    out.width = layout.width;
    out.height = layout.height;
    out.bitsPerPixel = layout.bitCount;
    out.topDown = layout.topDown;
    out.alpha = layout.alpha;
    out.bmpHeaderSize = static_cast<int>(layout.headerSize);
    out.bmpHeaderKind = layout.headerKind;
    out.bmpCompression = layout.compression;
    memcpy(out.bmpMasks, layout.masks, sizeof out.bmpMasks);
    // These two codings report fixed masks in the order red, green, blue, alpha, whatever the
    // layout holds; the alpha mask is zero when the fourth byte carries no alpha.
    if (layout.coding == BmpCoding::Bgra32 || layout.coding == BmpCoding::Bgrx32) {
        out.bmpMasks[0] = 0xFF0000;
        out.bmpMasks[1] = 0xFF00;
        out.bmpMasks[2] = 0xFF;
        out.bmpMasks[3] = layout.coding == BmpCoding::Bgra32 ? 0xFF000000u : 0;
    }
    out.bmpPaletteSize = static_cast<int>(layout.paletteEntries);
    out.bmpPixelOffset = static_cast<uint32_t>(layout.pixelOffset);
    info = out;
    return true;
}

uint32_t Be32(const uint8_t* p) {
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would overflow
    // an int. The bytes 00 00 00 0D give 13.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The CRC-32 that PNG uses, a byte at a time through a table built on the first call. The register
// starts as all ones and is inverted at the end.
uint32_t Crc(const uint8_t* p, size_t n) {
    static const struct Table {
        uint32_t entries[256];
        Table() {
            for (uint32_t i = 0; i < 256; ++i) {
                uint32_t c = i;
                for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                entries[i] = c;
            }
        }
    } table;
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) crc = table.entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool PngInfo(Source& source, DibImageInfo& info) {
    const uint64_t total = source.Total();
    auto corrupt = [&](const char* what) {
        SetLastDibError(DibError::Corrupt, "damaged or truncated PNG: %s", what);
        return false;
    };
    // 33 bytes: the signature, the chunk's length and type, the 13 bytes of IHDR data and the CRC.
    // The test comes first because ReadTo expects a count within Total().
    if (total < 8 + 8 + 13 + 4) return corrupt("cut short in its header");
    if (!source.ReadTo(8 + 8 + 13 + 4)) return false;
    // Points at the chunk's length field, so the type is at +4, the data at +8 and the CRC at +21.
    const uint8_t* ihdr = source.Data() + 8;
    if (Be32(ihdr) != 13 || memcmp(ihdr + 4, "IHDR", 4) != 0) return corrupt("without IHDR as its first chunk");
    // A chunk's CRC covers type and data but not the length: 4 + 13 = 17 bytes.
    if (Crc(ihdr + 4, 17) != Be32(ihdr + 21)) return corrupt("a bad CRC in IHDR");
    const uint32_t width = Be32(ihdr + 8), height = Be32(ihdr + 12);
    const int depth = ihdr[16], colorType = ihdr[17];
    const bool interlaced = ihdr[20] == 1;
    // The upper bound also lets both sides fit the int fields they are stored in below.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return corrupt("of no valid size");
    int samples;
    bool depthOk;
    // Sets the samples per pixel and the depths PNG allows for the type. A palette image (3) has
    // one sample, its index; type 6 at depth 16 comes to 64 bits per pixel.
    switch (colorType) {
        case 0: samples = 1, depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
        case 3: samples = 1, depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
        case 2: samples = 3, depthOk = depth == 8 || depth == 16; break;
        case 4: samples = 2, depthOk = depth == 8 || depth == 16; break;
        case 6: samples = 4, depthOk = depth == 8 || depth == 16; break;
        default: return corrupt("with an unknown colour type");
    }
    if (!depthOk) return corrupt("with a bit depth its colour type does not allow");
    if (ihdr[18] != 0 || ihdr[19] != 0 || ihdr[20] > 1)
        return corrupt("with an unknown compression, filter or interlace method");
    if (!CheckSectionLimit(width, height, "PNG")) return false;

    // The chunks before the image data, for tRNS.
    bool transparency = false;
    uint64_t at = 8 + 8 + 13 + 4;
    for (;;) {
        if (at + 8 > total) return corrupt("cut short before its image data");
        // Only the length and type are fetched at first, so the walk can stop at IDAT without
        // reading the image data.
        if (!source.ReadTo(at + 8)) return false;
        const uint32_t length = Be32(source.Data() + at);
        const uint8_t* type = source.Data() + at + 4;
        if (memcmp(type, "IDAT", 4) == 0) break;
        if (memcmp(type, "IEND", 4) == 0) return corrupt("without image data");
        if (length > 0x7FFFFFFFu) return corrupt("a chunk of an invalid length");
        // Summed in 64 bits, so a large length cannot wrap. An empty chunk still advances by 12
        // bytes, so the loop always moves forward.
        const uint64_t next = at + 8 + static_cast<uint64_t>(length) + 4;
        if (next > total) return corrupt("cut short before its image data");
        if (!source.ReadTo(next)) return false;
        // Fetched anew, as the ReadTo above may have moved the buffer and left `type` dangling.
        const uint8_t* chunk = source.Data() + at + 4;
        if (Crc(chunk, 4 + static_cast<size_t>(length)) != Be32(chunk + 4 + length)) return corrupt("a bad CRC");
        // The chunk's presence alone counts as alpha; its entries are not looked at.
        if (memcmp(chunk, "tRNS", 4) == 0) transparency = true;
        at = next;
    }
    DibImageInfo out{};
    out.format = DibFormatPng;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.bitsPerPixel = depth * samples;
    out.topDown = true;
    out.alpha = colorType == 4 || colorType == 6 || transparency;
    out.pngColorType = colorType;
    out.pngBitDepth = depth;
    out.pngInterlaced = interlaced;
    info = out;
    return true;
}

bool Info(Source& source, DibImageInfo& info) {
    // Fewer than 8 bytes are still looked at, since two are enough to tell a BMP. With an empty
    // file nothing is read and the length tests below keep `data` from being touched.
    const uint64_t first = source.Total() < 8 ? source.Total() : 8;
    if (!source.ReadTo(first)) return false;
    const uint8_t* data = source.Data();
    if (first >= 2 && data[0] == 'B' && data[1] == 'M') return BmpInfo(source, info);
    if (first == 8 && memcmp(data, kPngSignature, 8) == 0) return PngInfo(source, info);
    SetLastDibError(DibError::NotAnImage, "neither a BMP nor a PNG");
    return false;
}

}  // namespace

bool CDibLoader::GetImageInfo(const wchar_t* path, DibImageInfo* info) {
    if (!path || !info) {
        SetLastDibError(DibError::InvalidArgument, "GetImageInfo: null %s", path ? "info" : "path");
        return false;
    }
    return NoThrow([&] {
        const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE || file == nullptr) {
            // Taken before any other call can replace the thread's error code.
            const DWORD error = GetLastError();
            SetLastDibSystemError(DibErrorFromSystem(error, DibError::ReadFailed), error, "cannot open the image file");
            return false;
        }
        Source source(file);
        // The order matters: Info relies on the total that OpenedFile sets. The file is closed
        // when `source` goes out of scope, on every way out.
        return source.OpenedFile() && Info(source, *info);
    });
}

bool CDibLoader::GetImageInfoFromMemory(const char* data, int size, DibImageInfo* info) {
    // Refusing a negative size here keeps the cast to uint64_t below from turning it into a huge
    // total.
    if (!data || !info || size <= 0) {
        SetLastDibError(DibError::InvalidArgument, "GetImageInfoFromMemory: %s",
                        !data   ? "null data"
                        : !info ? "null info"
                                : "size of zero or below");
        return false;
    }
    return NoThrow([&] {
        Source source(reinterpret_cast<const uint8_t*>(data), static_cast<uint64_t>(size));
        return Info(source, *info);
    });
}

}  // namespace DibNS
