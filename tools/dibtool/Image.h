// Reading and writing images for dibtool, with the checks and messages a command-line user needs.
#pragma once

#include <DibModule.h>

#include <cstdint>
#include <string>

namespace dibtool {

// What the first bytes of a BMP file say, read without the library (which always answers in 32 bits).
struct BmpHeader {
    uint64_t fileSize = 0;
    bool bmpSignature = false;
    int bitCount = 0;
    int width = 0;
    int height = 0;  // negative for a top-down file
    uint32_t pixelOffset = 0;
};

// Reads the header of a file; throws ToolError when the file cannot be opened.
BmpHeader ReadBmpHeader(const std::string& path);

// What the header of a PNG file says: IHDR read without the library.
struct PngHeader {
    bool pngSignature = false;
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = -1;
    bool interlaced = false;
};
PngHeader ReadPngHeader(const std::string& path);
// "gray", "RGB", "palette", "gray+alpha", "RGBA", or "unknown".
const char* PngColorTypeName(int colorType);

// Loads a BMP (24 or 32 bits) or a PNG, told apart by the first bytes; throws ToolError with the
// reason (missing file, neither format, unsupported depth, truncated or damaged) when the library
// refuses it.
void LoadImage(const std::string& path, DibNS::CDibBitmap& image);

// Saves as PNG through the library when the name ends in .png (RGBA when the image's alpha flag is
// set, RGB otherwise), else as a 32-bit BMP, and reads the file back: throws ToolError unless the
// file now holds the image. The library replaces the file only once it is complete, so a failure
// leaves whatever was there before.
void SaveImage(const DibNS::CDibBitmap& image, const std::string& path);
bool IsPngName(const std::string& path);

// An opaque PNG copy (alpha dropped), written to a temporary file and moved into place when
// complete. Throws ToolError on failure, or when dibtool was built without libpng.
void SavePng(const DibNS::CDibBitmap& image, const std::string& path);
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
