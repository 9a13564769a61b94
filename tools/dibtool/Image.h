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
// ('-' for standard input, a pipe, a device) read whole; throws ToolError with the library's reason
// (GetLastDibErrorMessage) when the library refuses it.
void LoadImage(const std::string& path, DibNS::CDibBitmap& image);

// The formats dibtool writes.
enum class Format { Bmp, Png };
const char* FormatName(Format format);  // "BMP" or "PNG"
// The format of an output: `choice` ("bmp" or "png", from --format) when given, else by the name's
// extension (.bmp or .png, in any case); standard output ('-') and devices or pipes without one of these
// extensions are BMP. Throws ToolError for an unknown extension, a choice that is neither, or a choice that
// contradicts the extension.
Format OutputFormat(const std::string& path, const std::string* choice);

// Saves through the library (SaveBmp or SavePng, by the library's rules for files; '-' is standard
// output) in the format OutputFormat gives for the name. Throws ToolError when it was not written.
void SaveImage(DibNS::CDibBitmap& image, const std::string& path);

// The library's reason for its last failure, for a one-line message.
std::string LibraryReason();

// Size and pixels in caller (top-down) coordinates; pixels as 0xAARRGGBB.
int Width(const DibNS::CDibBitmap& image);
int Height(const DibNS::CDibBitmap& image);
uint32_t PixelAt(const DibNS::CDibBitmap& image, int x, int y);
void SetPixelAt(DibNS::CDibBitmap& image, int x, int y, uint32_t pixel);

// A new image of the given size, every pixel set to fill; throws ToolError when it cannot be made.
void CreateImage(DibNS::CDibBitmap& image, int width, int height, uint32_t fill = 0);

}  // namespace dibtool
