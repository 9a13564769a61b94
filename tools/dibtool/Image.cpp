#include "Image.h"

#include "Args.h"
#include "Platform.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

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

BmpHeader ReadBmpHeader(const std::string& path) {
    const fs::path p = FsPath(path);
    std::error_code ec;
    if (fs::is_directory(p, ec)) throw ToolError("cannot read '" + path + "': it is a folder");
    std::FILE* file = OpenFile(p, "rb");
    if (!file) throw ToolError("cannot open '" + path + "': " + std::strerror(errno));
    unsigned char bytes[54] = {};
    const size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);

    BmpHeader header;
    const auto size = fs::file_size(p, ec);
    header.fileSize = ec ? got : static_cast<uint64_t>(size);
    if (got < sizeof bytes) return header;
    header.bmpSignature = bytes[0] == 'B' && bytes[1] == 'M';
    header.pixelOffset = Le32(bytes + 10);
    header.width = static_cast<int32_t>(Le32(bytes + 18));
    header.height = static_cast<int32_t>(Le32(bytes + 22));
    header.bitCount = bytes[28] | (bytes[29] << 8);
    return header;
}

static uint32_t Be32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

PngHeader ReadPngHeader(const std::string& path) {
    const fs::path p = FsPath(path);
    std::FILE* file = OpenFile(p, "rb");
    if (!file) throw ToolError("cannot open '" + path + "': " + std::strerror(errno));
    unsigned char bytes[33] = {};
    const size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    PngHeader header;
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    header.pngSignature = got >= 8 && std::memcmp(bytes, kSignature, 8) == 0;
    if (got < sizeof bytes || std::memcmp(bytes + 12, "IHDR", 4) != 0) return header;
    header.width = Be32(bytes + 16);
    header.height = Be32(bytes + 20);
    header.bitDepth = bytes[24];
    header.colorType = bytes[25];
    header.interlaced = bytes[28] == 1;
    return header;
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

bool IsPngName(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".png";
}

void LoadImage(const std::string& path, CDibBitmap& image) {
    const std::wstring wide = LibraryPath(path);
    const BmpHeader h = ReadBmpHeader(path);
    if (CDibLoader::LoadImageAs32(wide.c_str(), &image)) return;

    const std::string name = "'" + path + "'";
    const PngHeader png = ReadPngHeader(path);
    if (png.pngSignature) {
        const uint64_t pixels = static_cast<uint64_t>(png.width) * png.height;
        if (png.width && png.height && pixels * 4 > 0x7FFFFFFFu)
            throw ToolError(name + " could not be read (an image of " + std::to_string(png.width) + "x" +
                            std::to_string(png.height) + " is too large)");
        throw ToolError(name + " is a damaged or truncated PNG image");
    }
    if (h.fileSize <= 54) throw ToolError(name + " is too short to be a BMP image (" + std::to_string(h.fileSize) + " bytes)");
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
    if (needed > h.fileSize)
        throw ToolError(name + " is truncated: its pixels need " + std::to_string(needed) + " bytes, the file has " +
                        std::to_string(h.fileSize));
    throw ToolError(name + " could not be read (an image of " + std::to_string(h.width) + "x" +
                    std::to_string(rows) + " is too large)");
}

// A PNG written without alpha reads back with alpha 255: compare colour bytes only then.
static bool SamePixels(const CDibBitmap& back, const CDibBitmap& image, bool alphaWritten) {
    if (Width(back) != Width(image) || Height(back) != Height(image)) return false;
    const auto* a = static_cast<const unsigned char*>(back.GetDibData());
    const auto* b = static_cast<const unsigned char*>(image.GetDibData());
    const size_t n = static_cast<size_t>(image.GetDibByteSize());
    if (alphaWritten) return std::memcmp(a, b, n) == 0;
    for (size_t i = 0; i < n; ++i)
        if (a[i] != (i % 4 == 3 ? 255 : b[i])) return false;
    return true;
}

void SaveImage(const CDibBitmap& image, const std::string& path) {
    const std::wstring wide = LibraryPath(path);
    const bool png = IsPngName(path);
    if (png) {
        CDibLoader::SavePng(&image, wide.c_str());
    } else {
        CDibLoader::Save(&image, wide.c_str());
    }

    // Reading the file back is the surest way to know it holds the image (Save reports nothing).
    CDibBitmap back;
    const bool read =
        png ? CDibLoader::LoadPngAs32(wide.c_str(), &back) : CDibLoader::LoadAs32(wide.c_str(), &back);
    bool same = read && SamePixels(back, image, !png || image.HasAlphaChannel());
    if (same) return;
    std::string reason;
    std::error_code ec;
    const fs::path parent = FsPath(path).parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec)) reason = ": its folder does not exist";
    else if (fs::is_directory(FsPath(path), ec)) reason = ": it is a folder";
    throw ToolError("could not write '" + path + "'" + reason);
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
