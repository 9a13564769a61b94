#include "Image.h"

#include "Args.h"
#include "Platform.h"
#include "Streams.h"

#include <cerrno>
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
    LibraryPath(path);  // a name the library could not be given is refused here already
    const fs::path p = FsPath(path);
    std::error_code ec;
    if (fs::is_directory(p, ec)) throw ToolError("cannot read '" + path + "': it is a folder");
    std::FILE* file = OpenFile(p, "rb");
    if (!file) throw ToolError("cannot open '" + path + "': " + std::strerror(errno));
    unsigned char bytes[54] = {};
    const size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    const auto size = fs::file_size(p, ec);
    return ParseHeader(bytes, got, ec ? got : static_cast<uint64_t>(size));
}

void CheckBmpHeader(const std::string& path, const BmpHeader& h) {
    const std::string name = Shown(path);
    if (h.sizeKnown && h.fileSize <= 54)
        throw ToolError(name + " is too short to be a BMP image (" + std::to_string(h.fileSize) + " bytes)");
    if (!h.bmpSignature) throw ToolError(name + " is not a BMP image");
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

void LoadImage(const std::string& path, CDibBitmap& image) {
    BmpHeader h;
    if (ReadsAsStream(path)) {
        // Pipes and devices have no size to ask for: the stream is read whole, then decoded.
        const std::vector<char> bytes = ReadStream(path, static_cast<size_t>(INT32_MAX));
        if (CDibLoader::LoadAs32FromMemory(bytes.data(), static_cast<int>(bytes.size()), &image)) return;
        h = ParseHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), bytes.size());
    } else {
        const std::wstring wide = LibraryPath(path);
        h = ReadBmpHeader(path);
        if (CDibLoader::LoadAs32(wide.c_str(), &image)) return;
    }
    CheckBmpHeader(path, h);
    const uint64_t rows = static_cast<uint64_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
    throw ToolError(Shown(path) + " could not be read (an image of " + std::to_string(h.width) + "x" +
                    std::to_string(rows) + " is too large)");
}

void SaveImage(const CDibBitmap& image, const std::string& path) {
    OutputSet outputs;
    outputs.Add(path, BmpHeaders(image), image.GetDibData(), static_cast<size_t>(image.GetDibByteSize()));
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
