// Reading and writing images for dibtool, with the checks and messages a command-line user needs.
#pragma once

#include <DibModule.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dibtool {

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

// Loads a 24- or 32-bit BMP from a file, or from a stream ('-' for standard input, a pipe, a device)
// read whole; throws ToolError with the reason (missing file, not a BMP, unsupported depth,
// truncated) when the library refuses it.
void LoadImage(const std::string& path, DibNS::CDibBitmap& image);

// Saves as a 32-bit BMP ('-': standard output) by the library's rules for files (see Streams.h);
// throws ToolError when it was not written whole.
void SaveImage(const DibNS::CDibBitmap& image, const std::string& path);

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
