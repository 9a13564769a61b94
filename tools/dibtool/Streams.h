// dibtool's inputs and outputs beyond plain files: '-' for standard input and output, pipes and
// devices read as streams, and outputs that change together (all or none).
#pragma once

#include <DibModule.h>

#include <string>
#include <vector>

namespace dibtool {

// True for '-' (standard input or output).
bool IsStandardStream(const std::string& path);

// True when path names something that must be read as a stream (standard input, a pipe, a device):
// no size can be taken from the file system.
bool ReadsAsStream(const std::string& path);

// Reads a whole stream, at most max bytes (more is an error: no BMP image can be that large);
// throws ToolError when it cannot be read.
std::vector<char> ReadStream(const std::string& path, size_t max);

// Reads at most count bytes from the start of a stream (info reads only the headers).
std::vector<char> ReadStreamStart(const std::string& path, size_t count);

enum class Format;  // Image.h

// The outputs of one command, written through the library's savers (SaveBmp, SavePng) by its rules for
// files (a replaced temporary for a regular file, in place for devices and pipes, through links), or to
// standard output. Write first checks every output that can be checked without writing (its folder exists,
// it is no folder, at most one goes to standard output) and changes none when one fails; then standard output
// and devices or pipes (written in place) go first, the files after them. A write that fails after that
// (a full disk) leaves the outputs written before it written; the message names the one that failed.
// Throws ToolError naming the output that failed, with the library's reason.
class OutputSet {
public:
    // opaque: a PNG written without the alpha channel (RGB), whatever the image's alpha flag.
    void Add(const std::string& path, Format format, DibNS::CDibBitmap& image, bool opaque);
    void Write();

private:
    struct Output {
        std::string path;
        Format format;
        DibNS::CDibBitmap* image;
        bool opaque;
    };
    std::vector<Output> m_outputs;
};

// The 32-bit BMP file the library writes for an image, as bytes (for standard output).
std::vector<unsigned char> BmpFile(const DibNS::CDibBitmap& image);
// The PNG the library writes for an image, as bytes; throws ToolError with the library's reason.
std::vector<unsigned char> PngFile(DibNS::CDibBitmap& image, bool opaque);

}  // namespace dibtool
