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

// The outputs of one command. Each Add keeps its bytes until Write, which writes them all: every
// file goes through the library's file-writing rules (a replaced temporary for a regular file, in
// place for devices and pipes, through links); nothing is replaced unless every temporary was
// written whole, and those written in place (and standard output) go first, so that a failure
// there leaves the replaced files as they were. Throws ToolError naming the output that failed.
class OutputSet {
public:
    void Add(const std::string& path, std::vector<unsigned char> header, const void* data, size_t size);
    void Write();

private:
    struct Output {
        std::string path;
        std::vector<unsigned char> header;
        const void* data;
        size_t size;
    };
    std::vector<Output> m_outputs;
};

// The 54 header bytes of the 32-bit BMP file the library writes for an image.
std::vector<unsigned char> BmpHeaders(const DibNS::CDibBitmap& image);

}  // namespace dibtool
