/*
 * Reads BMP and PNG headers without decoding pixels, turns bad headers into readable errors, and
 * loads, saves, creates and edits images held as four bytes per pixel. Input takes one of two
 * routes: a name that reads as a stream is buffered in memory, while any other name is opened as a
 * file. The header readers throw when a file cannot be opened, but record malformed contents in
 * the returned struct; the two check functions turn that record into a ToolError, so they run
 * after a read. Decoding is left to the DIB library, whose last error supplies the reason when
 * loading fails. Saving picks a format from the name or an explicit choice, then hands the image
 * to an OutputSet.
 */
#include "Image.h"

#include "Args.h"
#include "Platform.h"
#include "Progress.h"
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

// Reads the library's last-error text, so call it straight after the failing library call. An
// empty message is replaced, so an error never ends in a bare colon.
std::string LibraryReason() {
    const char* message = DibNS::GetLastDibErrorMessage();
    return message[0] ? message : "the library gave no reason";
}

static fs::path FsPath(const std::string& path) {
    fs::path p;
    if (!PathFromUtf8(path, p)) throw ToolError("'" + path + "' is not a valid UTF-8 file name");
    return p;
}

// The named file opened for reading (p receives its path); throws ToolError, naming the file, when it
// is a folder or cannot be opened.
static std::FILE* OpenForReading(const std::string& path, fs::path& p) {
    if (path.empty()) throw ToolError("an empty file name");
    p = FsPath(path);
    std::error_code ec;
    // An error from the query counts as "not a folder", which leaves OpenFile to fail and report
    // the cause.
    if (fs::is_directory(p, ec)) throw ToolError("cannot read '" + path + "': it is a folder");
    std::FILE* file = OpenFile(p, "rb");
    if (!file) throw ToolError("cannot open '" + path + "': " + std::strerror(errno));
    return file;
}

// Little-endian, as BMP stores its numbers: 36 00 00 00 gives 54. The top byte is widened to
// unsigned first, since shifting a value of 0x80 or more by 24 would overflow a signed int.
static uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Fills in what the first 54 bytes tell, judging nothing; CheckBmpHeader does that. Shorter input
// returns with only fileSize set, so no offset below reads past the bytes that were got.
static BmpHeader ParseHeader(const unsigned char* bytes, size_t got, uint64_t size) {
    BmpHeader header;
    header.fileSize = size;
    if (got < 54) return header;
    header.bmpSignature = bytes[0] == 'B' && bytes[1] == 'M';
    header.pixelOffset = Le32(bytes + 10);
    header.width = static_cast<int32_t>(Le32(bytes + 18));
    // Height is signed: a negative one means the rows are stored top-down, and its magnitude is
    // the row count.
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
        // Fewer than the 54 bytes asked for means the stream has ended, so its size is known after
        // all.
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
    // When the size query fails, the number of bytes read stands in for it.
    return ParseHeader(bytes, got, ec ? got : static_cast<uint64_t>(size));
}

// Throws on the first problem found. The size arithmetic at the end relies on the earlier tests
// having limited bit count, width and height.
void CheckBmpHeader(const std::string& path, const BmpHeader& h) {
    const std::string name = Shown(path);
    // Comes before the signature test because ParseHeader never looks at the signature of shorter
    // input. Exactly 54 bytes is refused too: that is headers with no pixels.
    if (h.sizeKnown && h.fileSize <= 54)
        throw ToolError(name + " is too short to be a BMP image (" + std::to_string(h.fileSize) + " bytes)");
    if (!h.bmpSignature) throw ToolError(name + " is not a BMP image, nor a PNG image");
    if (h.bitCount != 24 && h.bitCount != 32)
        throw ToolError(name + " has " + std::to_string(h.bitCount) +
                        " bits per pixel; only 24- and 32-bit BMP images are read");
    // INT32_MIN is refused because its magnitude does not fit in 32 signed bits; the largest row
    // count left is 2147483647, which keeps the sum below within 64 bits.
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN)
        throw ToolError(name + " has an invalid size " + std::to_string(h.width) + "x" + std::to_string(h.height));
    const uint64_t w = static_cast<uint64_t>(h.width);
    const uint64_t rows = static_cast<uint64_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
    // A 24-bit row is padded to a multiple of four bytes, but the last row may lack its padding.
    // For 5x2 at offset 54, a row is 15 bytes padded to 16, so 54 + 16 + 15 = 85 bytes are needed;
    // at 32 bits it is 54 + 40 = 94.
    const uint64_t needed = h.bitCount == 32 ? h.pixelOffset + w * rows * 4
                                             : h.pixelOffset + ((3 * w + 3) & ~uint64_t{3}) * (rows - 1) + 3 * w;
    if (h.sizeKnown && needed > h.fileSize)
        throw ToolError(name + " is truncated: its pixels need " + std::to_string(needed) + " bytes, " +
                        (IsStandardStream(path) ? "the stream has " : "the file has ") + std::to_string(h.fileSize));
}

// Big-endian, the byte order of PNG, unlike Le32 above.
static uint32_t Be32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

static bool IsPngStart(const unsigned char* bytes, size_t got) {
    return got >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0;
}

// The CRC-32 that PNG uses, one table lookup per byte. Passing an earlier result as crc continues
// it: the inversion on entry undoes the one on exit, so two calls over adjacent pieces give the
// CRC of both joined.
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
    // Each turn handles one chunk: four bytes of length, four of type, the data, then a four-byte
    // CRC. Every early return leaves valid unset, even if IHDR has already filled in the size.
    for (bool first = true;; first = false) {
        unsigned char head[8];
        if (!read(head, 8)) return header;
        const uint32_t length = Be32(head);
        // PNG limits a chunk length to 31 bits; anything above is damage.
        if (length > 0x7FFFFFFFu) return header;
        const bool ihdr = std::memcmp(head + 4, "IHDR", 4) == 0;
        // IHDR must be the first chunk and may not appear again, so the two flags have to agree.
        // The fixed length of 13 is what makes the reads up to data[12] below valid.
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
            // The CRC covers the chunk type as well as the data, but not the length, hence the
            // chained call starting at head + 4.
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

// Runs WalkPng over a buffer. Both lambdas compare against the bytes remaining, and at never
// passes the end, so the subtraction cannot wrap. Running out of bytes before IDAT leaves valid
// unset.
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

// Names the PNG color type codes; 1 and 5 are not defined by the format and come out as "unknown".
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

// The signature alone decides between the two: whatever does not start as a PNG is parsed as a
// BMP, and CheckBmpHeader later rejects it if it is neither.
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
        // WalkPng reads the signature itself, so the file must be back at its start.
        std::rewind(file);
        auto read = [&](unsigned char* into, size_t n) { return std::fread(into, 1, n, file) == n; };
        auto skip = [&](uint64_t n) {
            // Where long has 32 bits, a length of 0x7FFFFFFF plus the CRC would not fit, so it
            // fails instead of seeking backwards. A seek beyond the end can succeed; the next read
            // then fails and ends the walk.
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
    // The other fields can be used only when the walk reached IDAT, so this comes first.
    if (!png.valid) throw ToolError(name + " is a damaged or truncated PNG image");
    const uint64_t pixels = static_cast<uint64_t>(png.width) * png.height;
    if (pixels * 4 > 0x7FFFFFFFu)
        throw ToolError(name + " could not be read (an image of " + std::to_string(png.width) + "x" +
                        std::to_string(png.height) + " is too large)");
}

void LoadImage(const std::string& path, CDibBitmap& image) {
    if (path.empty()) throw ToolError("an empty file name");
    Progress::Step("reading " + Shown(path));
    if (ReadsAsStream(path)) {
        // Pipes and devices have no size to ask for: the stream is read whole, then decoded.
        const std::vector<char> bytes = ReadStream(path, static_cast<size_t>(INT32_MAX));
        if (bytes.empty()) throw ToolError(Shown(path) + " is empty");
        if (CDibLoader::LoadImageAs32FromMemory(bytes.data(), static_cast<int>(bytes.size()), &image)) return;
        throw ToolError("cannot read " + Shown(path) + ": " + LibraryReason());
    }
    // The name goes to the library as it is: UTF-8 on Windows, the bytes of the name on POSIX.
    if (CDibLoader::LoadImageAs32(path.c_str(), &image)) return;
    // The error code separates a name that could not be opened from contents that could not be
    // decoded. Only the first kind is tested for being a folder, so a successful load costs no
    // extra query.
    const DibNS::DibError code = DibNS::GetLastDibError();
    const bool open = code == DibNS::DibError::FileNotFound || code == DibNS::DibError::AccessDenied;
    std::error_code ec;
    if (open && fs::is_directory(FsPath(path), ec)) throw ToolError("cannot read '" + path + "': it is a folder");
    throw ToolError((open ? "cannot open '" : "cannot read '") + path + "': " + LibraryReason());
}

const char* FormatName(Format format) { return format == Format::Png ? "PNG" : "BMP"; }

// An explicit choice wins over the name, but may not contradict a bmp or png extension: "png" with
// pic.dat is accepted, with pic.bmp it throws. A null choice means the name decides.
Format OutputFormat(const std::string& path, const std::string* choice) {
    std::string extension;
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of(
#if defined(_WIN32)
        "/\\"
#else
        "/"
#endif
    );
    // A dot counts only within the last path component: in out.d/pic the dot at 3 lies before the
    // slash at 5, so there is no extension. A dot directly after the slash does not start one
    // either.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) extension = path.substr(dot + 1);
    // Makes PIC.PNG match. The cast to unsigned char is needed because tolower is undefined for
    // negative values, which UTF-8 bytes can be.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (choice) {
        if (*choice != "bmp" && *choice != "png") throw ToolError("--format: '" + *choice + "' is not bmp or png");
        const Format chosen = *choice == "png" ? Format::Png : Format::Bmp;
        if ((extension == "bmp" || extension == "png") && extension != *choice)
            throw ToolError("--format " + *choice + " contradicts the name '" + path + "'");
        return chosen;
    }
    if (extension == "png") return Format::Png;
    if (extension == "bmp") return Format::Bmp;
    // Standard output and devices or pipes (no file of a format) default to BMP.
    if (IsStandardStream(path) || ReadsAsStream(path)) return Format::Bmp;
    if (extension.empty())
        throw ToolError("cannot tell the format of '" + path + "': name it .bmp or .png, or give --format bmp|png");
    throw ToolError("'" + path + "': unknown image format '." + extension +
                    "' (dibtool writes .bmp and .png; or give --format bmp|png)");
}

// Writes a set of one output. The format comes from the name alone, and an unusable name throws
// before Write is reached.
void SaveImage(CDibBitmap& image, const std::string& path) {
    OutputSet outputs;
    outputs.Add(path, OutputFormat(path, nullptr), image, false);
    outputs.Write();
}

// Gives 0 when the image reports no size, as Height does.
int Width(const CDibBitmap& image) {
    SIZE s{};
    return image.GetBitmapSize(s) ? s.cx : 0;
}

int Height(const CDibBitmap& image) {
    SIZE s{};
    return image.GetBitmapSize(s) ? s.cy : 0;
}

// y counts from the top while rows are stored bottom-up. In a 4x3 image, (1, 0) is pixel (3 - 1 -
// 0) * 4 + 1 = 9, at byte 36. Nothing is range-checked: x and y must lie inside an image that has
// pixels. Copying with memcpy avoids alignment and aliasing trouble.
uint32_t PixelAt(const CDibBitmap& image, int x, int y) {
    const auto* bits = static_cast<const unsigned char*>(image.GetDibData());
    uint32_t pixel;
    std::memcpy(&pixel, bits + (static_cast<size_t>(Height(image) - 1 - y) * Width(image) + x) * 4, 4);
    return pixel;
}

// The counterpart of PixelAt, with the same addressing and preconditions, but going through the
// library's writable pointer.
void SetPixelAt(CDibBitmap& image, int x, int y, uint32_t pixel) {
    auto* bits = static_cast<unsigned char*>(image.GetWriteDibData());
    std::memcpy(bits + (static_cast<size_t>(Height(image) - 1 - y) * Width(image) + x) * 4, &pixel, 4);
}

void CreateImage(CDibBitmap& image, int width, int height, uint32_t fill) {
    if (!image.Create(width, height))
        throw ToolError("cannot make an image of " + std::to_string(width) + "x" + std::to_string(height));
    auto* bits = static_cast<unsigned char*>(image.GetWriteDibData());
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Every pixel gets the same value and 32-bit rows have no padding, so the buffer is filled in
    // one run without regard to row order.
    for (size_t i = 0; i < count; ++i) std::memcpy(bits + i * 4, &fill, 4);
}

}  // namespace dibtool
