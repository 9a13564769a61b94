/*
 * Reads input from standard input or a named path into memory, and saves queued images as BMP or
 * PNG. Both readers open through one helper whose owning pointer closes a named file on each way
 * out, exceptions included. Add only queues an output; Write then checks the whole queue before it
 * saves anything. For standard output the image is encoded in memory first, while named outputs go
 * through the library's savers. Failures surface as ToolError.
 */
#include "Streams.h"

#include "Args.h"
#include "Image.h"
#include "Platform.h"
#include "Progress.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace dibtool {

namespace fs = std::filesystem;

namespace {

// Standard input and output carry bytes: no text-mode conversion on Windows.
void MakeBinary(std::FILE* stream) {
#if defined(_WIN32)
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

// stdin belongs to the process, not to the pointer that borrows it, so it stays open when that
// pointer goes out of scope.
struct Closer {
    void operator()(std::FILE* f) const {
        if (f && f != stdin) std::fclose(f);
    }
};

std::unique_ptr<std::FILE, Closer> OpenStream(const std::string& path) {
    if (IsStandardStream(path)) {
        MakeBinary(stdin);
        return std::unique_ptr<std::FILE, Closer>(stdin);
    }
    fs::path p;
    if (!PathFromUtf8(path, p)) throw ToolError("'" + path + "' is not a valid UTF-8 file name");
    std::FILE* f = OpenFile(p, "rb");
    if (!f) throw ToolError("cannot open '" + path + "': " + std::strerror(errno));
    return std::unique_ptr<std::FILE, Closer>(f);
}

// Why an output cannot be written, where that can be seen before writing; empty when nothing is seen.
std::string Unwritable(const std::string& path) {
    std::error_code ec;
    fs::path target;
    if (!PathFromUtf8(path, target)) return "not a valid UTF-8 file name";
    const fs::path parent = target.parent_path();
    // A bare name such as "out.bmp" has an empty parent and means the current folder, so it skips
    // this check. Errors in ec count as "not a folder": here that refuses the output, on the next
    // check it lets the save itself report the trouble.
    if (!parent.empty() && !fs::is_directory(parent, ec)) return "its folder does not exist";
    if (fs::is_directory(target, ec)) return "it is a folder";
    return {};
}

// Sets an image's alpha flag for the time of one save, and puts it back.
class AlphaFlag {
public:
    // m_was is initialised before the body changes the flag, so it holds the old value. The
    // destructor restores it even when a save throws.
    AlphaFlag(DibNS::CDibBitmap& image, bool alpha) : m_image(image), m_was(image.HasAlphaChannel()) {
        image.SetAlpha(alpha);
    }
    ~AlphaFlag() { m_image.SetAlpha(m_was); }
    AlphaFlag(const AlphaFlag&) = delete;
    AlphaFlag& operator=(const AlphaFlag&) = delete;

private:
    DibNS::CDibBitmap& m_image;
    bool m_was;
};

std::string Shown(const std::string& path) { return IsStandardStream(path) ? "standard input" : "'" + path + "'"; }

}  // namespace

bool IsStandardStream(const std::string& path) { return path == "-"; }

bool ReadsAsStream(const std::string& path) {
    if (IsStandardStream(path)) return true;
    fs::path p;
    if (!PathFromUtf8(path, p)) return false;
    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    // A missing path gives false, like an invalid name, so the caller treats it as a plain file.
    return !ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

std::vector<char> ReadStream(const std::string& path, size_t max) {
    auto stream = OpenStream(path);
    std::vector<char> bytes;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stream.get())) > 0) {
        // Checked before the insert, so the buffer never grows past max. With max 100000, a first
        // chunk of 65536 fits and a second full one would make 131072, which throws.
        if (bytes.size() + n > max) throw ToolError(Shown(path) + " is larger than any BMP image can be");
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // fread returns 0 both at the end and on an error; only ferror tells a complete input from a
    // broken one.
    if (std::ferror(stream.get())) throw ToolError("cannot read " + Shown(path));
    return bytes;
}

std::vector<char> ReadStreamStart(const std::string& path, size_t count) {
    auto stream = OpenStream(path);
    std::vector<char> bytes(count);
    // Bytes taken from standard input are consumed: a later read of "-" continues after them.
    const size_t got = std::fread(bytes.data(), 1, count, stream.get());
    if (got < count && std::ferror(stream.get())) throw ToolError("cannot read " + Shown(path));
    bytes.resize(got);
    return bytes;
}

std::vector<unsigned char> BmpFile(const DibNS::CDibBitmap& image) {
    const uint32_t w = static_cast<uint32_t>(Width(image)), h = static_cast<uint32_t>(Height(image));
    const uint32_t pixels = static_cast<uint32_t>(image.GetDibByteSize());
    std::vector<unsigned char> b(54, 0);
    // Stores the low byte first, as BMP requires: 0x4D42 becomes 0x42, 0x4D, the letters "BM".
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put(0, 0x4D42, 2);
    // File size is the 54 header bytes plus the pixels: 24 pixel bytes give 78.
    put(2, 54 + pixels, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, w, 4);
    put(22, h, 4);
    put(26, 1, 2);
    put(28, 32, 2);
    put(34, pixels, 4);
    const auto* data = static_cast<const unsigned char*>(image.GetDibData());
    if (data) b.insert(b.end(), data, data + pixels);
    return b;
}

std::vector<unsigned char> PngFile(DibNS::CDibBitmap& image, bool opaque) {
    AlphaFlag flag(image, image.HasAlphaChannel() && !opaque);
    // The first call, without a buffer, only asks for the size; the second must return the same
    // number. The flag stays set across both, so they encode the same kind of PNG.
    const int size = DibNS::CDibLoader::SavePngToMemory(&image, nullptr, 0);
    std::vector<unsigned char> png(size > 0 ? static_cast<size_t>(size) : 0);
    if (size <= 0 || DibNS::CDibLoader::SavePngToMemory(&image, png.data(), size) != size)
        throw ToolError("the image could not be encoded as PNG: " + LibraryReason());
    return png;
}

void OutputSet::Add(const std::string& path, Format format, DibNS::CDibBitmap& image, bool opaque) {
    for (const Output& o : m_outputs)
        if (IsStandardStream(path) && IsStandardStream(o.path))
            throw ToolError("only one output can go to standard output");
    // Only the image's address is kept: it must outlive Write, and changes made before Write show
    // in the output.
    m_outputs.push_back(Output{path, format, &image, opaque});
}

void OutputSet::Write() {
    for (const Output& o : m_outputs) {
        if (o.path.empty()) throw ToolError("an empty file name");
        if (IsStandardStream(o.path)) continue;
        const std::string reason = Unwritable(o.path);
        if (!reason.empty()) throw ToolError("could not write '" + o.path + "': " + reason);
    }
    // What is written in place cannot be undone: it goes first, while the replaced files are still as they were.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Output& o : m_outputs) {
            const bool stream = IsStandardStream(o.path);
            const bool inPlace = stream || ReadsAsStream(o.path);
            // Pass 0 takes in-place outputs, pass 1 the others. Queued as "a.png" then "-", "-" is
            // written first.
            if (inPlace != (pass == 0)) continue;
            Progress::Step(std::string("writing ") + (stream ? "standard output" : "'" + o.path + "'") + " (" +
                           FormatName(o.format) + ")");
            if (stream) {
                const std::vector<unsigned char> bytes =
                    o.format == Format::Png ? PngFile(*o.image, o.opaque) : BmpFile(*o.image);
                MakeBinary(stdout);
                const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
                // The flush comes first in the test so that it runs even after a short fwrite, and
                // it brings out errors that buffering had hidden.
                if (!(std::fflush(stdout) == 0 && ok)) throw ToolError("could not write to standard output");
                continue;
            }
            bool written;
            if (o.format == Format::Png) {
                AlphaFlag flag(*o.image, o.image->HasAlphaChannel() && !o.opaque);
                written = DibNS::CDibLoader::SavePng(o.image, o.path.c_str());
            } else {
                written = DibNS::CDibLoader::SaveBmp(o.image, o.path.c_str());
            }
            if (!written) throw ToolError("could not write '" + o.path + "': " + LibraryReason());
        }
    }
}

}  // namespace dibtool
