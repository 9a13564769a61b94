#include "Image.h"

#include "Args.h"
#include "Platform.h"
#include "Streams.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace dibtool {

using DibNS::CDibBitmap;
using DibNS::CDibLoader;

namespace fs = std::filesystem;

std::wstring LibraryPath(const std::string& path) {
    std::wstring wide;
    if (!Widen(path, wide)) throw ToolError("'" + path + "' is not a valid UTF-8 file name");
    if (wide.empty()) throw ToolError("an empty file name");
    return wide;
}

static fs::path FsPath(const std::string& path) {
    fs::path p;
    if (!PathFromUtf8(path, p)) throw ToolError("'" + path + "' is not a valid UTF-8 file name");
    return p;
}

// The named file opened for reading (p receives its path); throws ToolError, naming the file, when it
// is a folder or cannot be opened.
static std::FILE* OpenForReading(const std::string& path, fs::path& p) {
    LibraryPath(path);  // a name the library could not be given is refused here already
    p = FsPath(path);
    std::error_code ec;
    if (fs::is_directory(p, ec)) throw ToolError("cannot read '" + path + "': it is a folder");
    std::FILE* file = OpenFile(p, "rb");
    if (!file) throw ToolError("cannot open '" + path + "': " + std::strerror(errno));
    return file;
}

static uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

static BmpHeader ParseHeader(const unsigned char* bytes, size_t got, uint64_t size) {
    BmpHeader header;
    header.fileSize = size;
    if (got < 54) return header;
    header.bmpSignature = bytes[0] == 'B' && bytes[1] == 'M';
    header.pixelOffset = Le32(bytes + 10);
    header.width = static_cast<int32_t>(Le32(bytes + 18));
    header.height = static_cast<int32_t>(Le32(bytes + 22));
    header.bitCount = bytes[28] | (bytes[29] << 8);
    return header;
}

static std::string Shown(const std::string& path) {
    return IsStandardStream(path) ? "standard input" : "'" + path + "'";
}

BmpHeader ReadBmpHeader(const std::string& path) {
    if (ReadsAsStream(path)) {
        // Only the headers: a stream's size is known once it has been read whole.
        const std::vector<char> bytes = ReadStreamStart(path, 54);
        BmpHeader header =
            ParseHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), bytes.size());
        header.sizeKnown = bytes.size() < 54;
        return header;
    }
    fs::path p;
    std::FILE* file = OpenForReading(path, p);
    unsigned char bytes[54] = {};
    const size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    return ParseHeader(bytes, got, ec ? got : static_cast<uint64_t>(size));
}

void CheckBmpHeader(const std::string& path, const BmpHeader& h) {
    const std::string name = Shown(path);
    if (h.sizeKnown && h.fileSize <= 54)
        throw ToolError(name + " is too short to be a BMP image (" + std::to_string(h.fileSize) + " bytes)");
    if (!h.bmpSignature) throw ToolError(name + " is not a BMP image, nor a PNG image");
    if (h.bitCount != 24 && h.bitCount != 32)
        throw ToolError(name + " has " + std::to_string(h.bitCount) +
                        " bits per pixel; only 24- and 32-bit BMP images are read");
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN)
        throw ToolError(name + " has an invalid size " + std::to_string(h.width) + "x" + std::to_string(h.height));
    const uint64_t w = static_cast<uint64_t>(h.width);
    const uint64_t rows = static_cast<uint64_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
    const uint64_t needed = h.bitCount == 32 ? h.pixelOffset + w * rows * 4
                                             : h.pixelOffset + ((3 * w + 3) & ~uint64_t{3}) * (rows - 1) + 3 * w;
    if (h.sizeKnown && needed > h.fileSize)
        throw ToolError(name + " is truncated: its pixels need " + std::to_string(needed) + " bytes, " +
                        (IsStandardStream(path) ? "the stream has " : "the file has ") + std::to_string(h.fileSize));
}

static uint32_t Be32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

static bool IsPngStart(const unsigned char* bytes, size_t got) {
    return got >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0;
}

static uint32_t Crc32(const unsigned char* p, size_t n, uint32_t crc = 0) {
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Walks a PNG's chunks up to its first IDAT. read(buffer, n) reads n bytes (false when it cannot);
// skip(n) passes n bytes over. The chunks whose content is used (IHDR, tRNS) have their CRCs checked;
// others are passed over unread where the source can seek.
template <class Read, class Skip>
static PngHeader WalkPng(Read read, Skip skip) {
    PngHeader header;
    unsigned char start[8];
    if (!read(start, 8) || !IsPngStart(start, 8)) return header;
    header.pngSignature = true;
    for (bool first = true;; first = false) {
        unsigned char head[8];
        if (!read(head, 8)) return header;
        const uint32_t length = Be32(head);
        if (length > 0x7FFFFFFFu) return header;
        const bool ihdr = std::memcmp(head + 4, "IHDR", 4) == 0;
        if (first != ihdr || (ihdr && length != 13)) return header;
        if (std::memcmp(head + 4, "IDAT", 4) == 0) {
            header.valid = true;
            return header;
        }
        if (std::memcmp(head + 4, "IEND", 4) == 0) return header;
        const bool trns = std::memcmp(head + 4, "tRNS", 4) == 0;
        if (ihdr || trns) {
            std::vector<unsigned char> data(length + 4);
            if (!read(data.data(), data.size())) return header;
            if (Crc32(data.data(), length, Crc32(head + 4, 4)) != Be32(data.data() + length)) return header;
            if (ihdr) {
                header.width = Be32(data.data());
                header.height = Be32(data.data() + 4);
                header.bitDepth = data[8];
                header.colorType = data[9];
                header.interlaced = data[12] == 1;
            } else {
                header.transparency = true;
            }
        } else if (!skip(static_cast<uint64_t>(length) + 4)) {
            return header;
        }
    }
}

static PngHeader ParsePngHeader(const std::vector<char>& bytes) {
    size_t at = 0;
    auto read = [&](unsigned char* into, size_t n) {
        if (bytes.size() - at < n) return false;
        std::memcpy(into, bytes.data() + at, n);
        at += n;
        return true;
    };
    auto skip = [&](uint64_t n) {
        if (bytes.size() - at < n) return false;
        at += static_cast<size_t>(n);
        return true;
    };
    return WalkPng(read, skip);
}

const char* PngColorTypeName(int colorType) {
    switch (colorType) {
        case 0: return "gray";
        case 2: return "RGB";
        case 3: return "palette";
        case 4: return "gray+alpha";
        case 6: return "RGBA";
        default: return "unknown";
    }
}

// The chunks before the image data are small in any PNG a user meets; a stream is read this far at
// most to find them.
constexpr size_t kStreamHeaderBytes = size_t{1} << 20;

ImageHeader ReadImageHeader(const std::string& path) {
    ImageHeader result;
    if (ReadsAsStream(path)) {
        const std::vector<char> bytes = ReadStreamStart(path, kStreamHeaderBytes);
        const auto* start = reinterpret_cast<const unsigned char*>(bytes.data());
        if (IsPngStart(start, bytes.size())) {
            result.png = true;
            result.pngHeader = ParsePngHeader(bytes);
            return result;
        }
        result.bmp = ParseHeader(start, bytes.size(), bytes.size());
        result.bmp.sizeKnown = bytes.size() < 54;
        return result;
    }
    fs::path p;
    std::FILE* file = OpenForReading(path, p);
    unsigned char start[8] = {};
    const size_t got = std::fread(start, 1, sizeof start, file);
    if (IsPngStart(start, got)) {
        std::rewind(file);
        auto read = [&](unsigned char* into, size_t n) { return std::fread(into, 1, n, file) == n; };
        auto skip = [&](uint64_t n) {
            return n <= static_cast<uint64_t>(LONG_MAX) && std::fseek(file, static_cast<long>(n), SEEK_CUR) == 0;
        };
        result.png = true;
        result.pngHeader = WalkPng(read, skip);
        std::fclose(file);
        return result;
    }
    std::fclose(file);
    result.bmp = ReadBmpHeader(path);
    return result;
}

void CheckPngHeader(const std::string& path, const PngHeader& png) {
    const std::string name = Shown(path);
    if (!png.valid) throw ToolError(name + " is a damaged or truncated PNG image");
    const uint64_t pixels = static_cast<uint64_t>(png.width) * png.height;
    if (pixels * 4 > 0x7FFFFFFFu)
        throw ToolError(name + " could not be read (an image of " + std::to_string(png.width) + "x" +
                        std::to_string(png.height) + " is too large)");
}

void LoadImage(const std::string& path, CDibBitmap& image) {
    if (ReadsAsStream(path)) {
        // Pipes and devices have no size to ask for: the stream is read whole, then decoded.
        const std::vector<char> bytes = ReadStream(path, static_cast<size_t>(INT32_MAX));
        if (CDibLoader::LoadImageAs32FromMemory(bytes.data(), static_cast<int>(bytes.size()), &image)) return;
        const auto* start = reinterpret_cast<const unsigned char*>(bytes.data());
        if (IsPngStart(start, bytes.size())) {
            CheckPngHeader(path, ParsePngHeader(bytes));
            throw ToolError(Shown(path) + " is a damaged or truncated PNG image");
        }
        BmpHeader h = ParseHeader(start, bytes.size(), bytes.size());
        CheckBmpHeader(path, h);
        throw ToolError(Shown(path) + " could not be read (an image of " + std::to_string(h.width) + "x" +
                        std::to_string(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height) + " is too large)");
    }
    const std::wstring wide = LibraryPath(path);
    const ImageHeader header = ReadImageHeader(path);
    if (CDibLoader::LoadImageAs32(wide.c_str(), &image)) return;
    if (header.png) {
        CheckPngHeader(path, header.pngHeader);
        throw ToolError(Shown(path) + " is a damaged or truncated PNG image");
    }
    const BmpHeader& h = header.bmp;
    CheckBmpHeader(path, h);
    const uint64_t rows = static_cast<uint64_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
    throw ToolError(Shown(path) + " could not be read (an image of " + std::to_string(h.width) + "x" +
                    std::to_string(rows) + " is too large)");
}

bool IsPngName(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".png";
}

std::vector<unsigned char> LibraryPng(const CDibBitmap& image) {
    std::vector<unsigned char> png;
    // Raw pixels with some room for the format's overhead hold nearly every encoding at the first try.
    const size_t guess = static_cast<size_t>(image.GetDibByteSize()) + static_cast<size_t>(Height(image)) * 2 + 4096;
    png.resize(std::min<size_t>(guess, INT32_MAX));
    int size = CDibLoader::SavePngToMemory(&image, png.data(), static_cast<int>(png.size()));
    if (size > static_cast<int>(png.size())) {
        png.resize(static_cast<size_t>(size));
        size = CDibLoader::SavePngToMemory(&image, png.data(), size);
    }
    if (size <= 0 || static_cast<size_t>(size) > png.size()) throw ToolError("the image could not be encoded as PNG");
    png.resize(static_cast<size_t>(size));
    return png;
}

void AddImage(OutputSet& outputs, const CDibBitmap& image, const std::string& path, std::vector<unsigned char>& png) {
    if (IsPngName(path)) {
        png = LibraryPng(image);
        outputs.Add(path, {}, png.data(), png.size());
    } else {
        outputs.Add(path, BmpHeaders(image), image.GetDibData(), static_cast<size_t>(image.GetDibByteSize()));
    }
}

void SaveImage(const CDibBitmap& image, const std::string& path) {
    OutputSet outputs;
    std::vector<unsigned char> png;
    AddImage(outputs, image, path, png);
    outputs.Write();
}

int Width(const CDibBitmap& image) {
    SIZE s{};
    return image.GetBitmapSize(s) ? s.cx : 0;
}

int Height(const CDibBitmap& image) {
    SIZE s{};
    return image.GetBitmapSize(s) ? s.cy : 0;
}

uint32_t PixelAt(const CDibBitmap& image, int x, int y) {
    const auto* bits = static_cast<const unsigned char*>(image.GetDibData());
    uint32_t pixel;
    std::memcpy(&pixel, bits + (static_cast<size_t>(Height(image) - 1 - y) * Width(image) + x) * 4, 4);
    return pixel;
}

void SetPixelAt(CDibBitmap& image, int x, int y, uint32_t pixel) {
    auto* bits = static_cast<unsigned char*>(image.GetWriteDibData());
    std::memcpy(bits + (static_cast<size_t>(Height(image) - 1 - y) * Width(image) + x) * 4, &pixel, 4);
}

void CreateImage(CDibBitmap& image, int width, int height, uint32_t fill) {
    if (!image.Create(width, height))
        throw ToolError("cannot make an image of " + std::to_string(width) + "x" + std::to_string(height));
    auto* bits = static_cast<unsigned char*>(image.GetWriteDibData());
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) std::memcpy(bits + i * 4, &fill, 4);
}

}  // namespace dibtool
