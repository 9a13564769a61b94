// Reading and writing images for dibtool, with the checks and messages a command-line user needs.
#pragma once

#include <DibModule.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dibtool {

class OutputSet;  // Streams.h

// What the first bytes of a BMP file say, read without the library (which always answers in 32 bits).
struct BmpHeader {
    uint64_t fileSize = 0;
    bool bmpSignature = false;
    int bitCount = 0;
    int width = 0;
    int height = 0;  // negative for a top-down file
    uint32_t pixelOffset = 0;
    bool sizeKnown = true;  // false for a stream of which only the headers were read
};

// Reads the header of a file, or of a stream ('-', a pipe, a device: only its first 54 bytes);
// throws ToolError when it cannot be opened.
BmpHeader ReadBmpHeader(const std::string& path);

// Throws ToolError with the reason when the header is not that of an image the library reads (too
// short, not a BMP, unsupported depth, invalid size, truncated where the size is known).
void CheckBmpHeader(const std::string& path, const BmpHeader& header);

// What the chunks of a PNG before its image data say, read without the library: IHDR, and whether a
// tRNS chunk gives it transparency.
struct PngHeader {
    bool pngSignature = false;
    bool valid = false;  // IHDR and every chunk up to the first IDAT whole, with correct CRCs
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = -1;
    bool interlaced = false;
    bool transparency = false;  // a tRNS chunk
};
// "gray", "RGB", "palette", "gray+alpha", "RGBA", or "unknown".
const char* PngColorTypeName(int colorType);

// The headers of a BMP or a PNG file or stream, told apart by the first bytes; only they are read.
struct ImageHeader {
    bool png = false;
    BmpHeader bmp;
    PngHeader pngHeader;
};
ImageHeader ReadImageHeader(const std::string& path);

// Throws ToolError ("damaged or truncated PNG", "too large") for a PNG header the library would refuse.
void CheckPngHeader(const std::string& path, const PngHeader& header);

// Loads a BMP (24 or 32 bits) or a PNG, told apart by the first bytes, from a file, or from a stream
// ('-' for standard input, a pipe, a device) read whole; throws ToolError with the reason (missing
// file, neither format, unsupported depth, truncated or damaged) when the library refuses it.
void LoadImage(const std::string& path, DibNS::CDibBitmap& image);

// Saves through the library's encoders by the library's rules for files (see Streams.h; '-' is
// standard output): a PNG when the name ends in .png (RGBA when the image's alpha flag is set, RGB
// otherwise), else a 32-bit BMP. Throws ToolError when it was not written whole.
void SaveImage(const DibNS::CDibBitmap& image, const std::string& path);
// The same file added to a set of outputs written together: png receives the encoded PNG and must
// outlive outputs.Write(); the image's pixels must too.
void AddImage(OutputSet& outputs, const DibNS::CDibBitmap& image, const std::string& path,
              std::vector<unsigned char>& png);
bool IsPngName(const std::string& path);

// The PNG the library writes for the image, in memory; throws ToolError when it cannot be encoded.
std::vector<unsigned char> LibraryPng(const DibNS::CDibBitmap& image);

// An opaque PNG copy (alpha dropped) of the image, in memory. Throws ToolError on failure, or when
// dibtool was built without libpng.
std::vector<unsigned char> EncodePng(const DibNS::CDibBitmap& image);
bool PngSupported();

// Size and pixels in caller (top-down) coordinates; pixels as 0xAARRGGBB.
int Width(const DibNS::CDibBitmap& image);
int Height(const DibNS::CDibBitmap& image);
uint32_t PixelAt(const DibNS::CDibBitmap& image, int x, int y);
void SetPixelAt(DibNS::CDibBitmap& image, int x, int y, uint32_t pixel);

// A new image of the given size, every pixel set to fill; throws ToolError when it cannot be made.
void CreateImage(DibNS::CDibBitmap& image, int width, int height, uint32_t fill = 0);

// The path as the library takes it; throws ToolError for a path that is not UTF-8.
std::wstring LibraryPath(const std::string& path);

}  // namespace dibtool
