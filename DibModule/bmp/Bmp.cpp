// The BMP reader and writer.
//
// Reading: the whole image is validated (size, type, bit depth, dimensions, and that every pixel byte
// lies inside the given bytes, in 64-bit arithmetic) before the target is touched, so a refused image
// leaves the target as it was; only a failing section allocation empties it. Writing goes through
// WriteFileChunks (core/FileWrite.h), which decides between a replaced temporary and writing in place.
#include "bmp/BmpPixels.h"
#include "compose/Kernels.h"
#include "core/DibBitmapData.h"
#include "core/FileWrite.h"
#include "core/NoThrow.h"
#include "reasons/Reasons.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

namespace DibNS {
namespace {

constexpr uint32_t kHeadersSize = 14 + 40;
constexpr uint16_t kBmpType = 0x4D42;  // "BM"

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Where an image's pixels are and how they are laid out; only made for an image that passed every test.
struct Layout {
    int width = 0;
    int height = 0;        // rows, always positive
    bool topDown = false;  // a negative biHeight: the first row in the data is the top row
    int bitCount = 0;      // 24 or 32
    uint64_t offset = 0;   // bfOffBits
    uint64_t stride = 0;   // bytes from one row to the next in the data
};

bool Examine(const uint8_t* data, uint64_t size, Layout& out) {
    if (size <= kHeadersSize) return false;
    if (Get16(data) != kBmpType) return false;
    const int bitCount = Get16(data + 28);
    if (bitCount != 24 && bitCount != 32) return false;

    const int32_t width = static_cast<int32_t>(Get32(data + 18));
    const int32_t height = static_cast<int32_t>(Get32(data + 22));
    if (width <= 0 || height == 0 || height == INT32_MIN) return false;
    const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    // The section's own limit, checked here so that nothing but a failing allocation gets past the
    // point where the target is changed. It also bounds every product below far inside 64 bits.
    // Unsigned: (2^31 - 1)^2 * 4 does not fit a signed 64-bit integer.
    const uint64_t pixelBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(rows) * 4u;
    if (pixelBytes > static_cast<uint64_t>(INT_MAX)) return false;

    const uint64_t offset = Get32(data + 10);
    const uint64_t rowBytes = static_cast<uint64_t>(width) * (bitCount / 8);
    const uint64_t stride = bitCount == 32 ? rowBytes : (rowBytes + 3) & ~static_cast<uint64_t>(3);
    // The last row needs no filler after it.
    const uint64_t needed = offset + stride * static_cast<uint64_t>(rows - 1) + rowBytes;
    if (needed > size) return false;

    out.width = width;
    out.height = static_cast<int>(rows);
    out.topDown = height < 0;
    out.bitCount = bitCount;
    out.offset = offset;
    out.stride = stride;
    return true;
}

bool Decode(const uint8_t* data, uint64_t size, DibBitmapData& target) {
    Layout layout;
    if (!Examine(data, size, layout)) return false;
    // Every byte of the section is written below, one row of the data at a time.
    if (!AllocateSectionForOverwrite(target, layout.width, layout.height)) return false;

    const uint8_t* pixels = data + layout.offset;
    uint8_t* out = static_cast<uint8_t*>(target.pBits);
    const size_t outStride = static_cast<size_t>(layout.width) * 4;
    const size_t rows = static_cast<size_t>(layout.height);
    // Row i of the section (counted from the bottom) comes from this row of the data.
    auto sourceRow = [&](size_t i) {
        const size_t fileRow = layout.topDown ? rows - 1 - i : i;
        return pixels + fileRow * static_cast<size_t>(layout.stride);
    };

    if (layout.bitCount == 32) {
        const compose::CopyRowFn copy = compose::ActiveKernels().copyRow;
        if (!layout.topDown) {
            copy(out, pixels, static_cast<size_t>(layout.width) * rows);
        } else {
            for (size_t i = 0; i < rows; ++i)
                copy(out + i * outStride, sourceRow(i), static_cast<size_t>(layout.width));
        }
        target.bAlpha = true;
    } else {
        const Convert24To32Fn convert = ActiveConvert24To32();
        if (!layout.topDown && layout.stride == static_cast<uint64_t>(layout.width) * 3) {
            convert(pixels, out, static_cast<size_t>(layout.width) * rows);  // no filler: one long row
        } else {
            for (size_t i = 0; i < rows; ++i)
                convert(sourceRow(i), out + i * outStride, static_cast<size_t>(layout.width));
        }
        target.bAlpha = false;
    }
    return true;
}

// Closes a file handle on every way out, exceptions included.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool Valid() const { return m_handle != nullptr; }
    HANDLE Get() const { return m_handle; }
    bool Close() {
        if (!m_handle) return true;
        const BOOL closed = CloseHandle(m_handle);
        m_handle = nullptr;
        return closed != FALSE;
    }

private:
    HANDLE m_handle;
};

// Delete sharing: a load never keeps a save from replacing the file.
constexpr DWORD kShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The general reason for an image the reader refused without recording one of its own. data holds at least
// the headers when size is more than their size (size is the whole input's).
bool Refused(const uint8_t* data, uint64_t size, const FailureMark& mark) {
    if (mark.Changed()) return false;
    if (size < 2 || Get16(data) != kBmpType) {
        SetLastDibError(DibError::NotAnImage, "BMP: not a BMP image (no \"BM\" signature)");
        return false;
    }
    if (size <= kHeadersSize) {
        SetLastDibError(DibError::Corrupt, "BMP: too short for a BMP image (%llu bytes)",
                        static_cast<unsigned long long>(size));
        return false;
    }
    const int bitCount = Get16(data + 28);
    const int32_t width = static_cast<int32_t>(Get32(data + 18));
    const int32_t height = static_cast<int32_t>(Get32(data + 22));
    if (bitCount != 24 && bitCount != 32) {
        SetLastDibError(DibError::Unsupported, "BMP: %d bits per pixel (only 24- and 32-bit images are read)",
                        bitCount);
    } else if (width <= 0 || height == 0 || height == INT32_MIN) {
        SetLastDibError(DibError::Corrupt, "BMP: an invalid size of %ld x %ld pixels", static_cast<long>(width),
                        static_cast<long>(height));
    } else {
        const uint64_t rows = height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : height;
        const uint64_t rowBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(bitCount / 8);
        const uint64_t stride = bitCount == 32 ? rowBytes : (rowBytes + 3) & ~static_cast<uint64_t>(3);
        const uint64_t needed = Get32(data + 10) + stride * (rows - 1) + rowBytes;
        if (static_cast<uint64_t>(width) * rows * 4 > static_cast<uint64_t>(INT_MAX))
            SetLastDibError(DibError::TooLarge, "BMP: an image of %ld x %llu pixels exceeds the section limit (2 GiB)",
                            static_cast<long>(width), static_cast<unsigned long long>(rows));
        else if (needed > size)
            SetLastDibError(DibError::Corrupt, "BMP: truncated: its pixels need %llu bytes, the data has %llu",
                            static_cast<unsigned long long>(needed), static_cast<unsigned long long>(size));
        else SetLastDibError(DibError::Corrupt, "BMP: the image is refused");
    }
    return false;
}

}  // namespace

bool CDibLoader::LoadAs32FromMemory(const char* data, int size, CDibBitmap* target) {
    if (!data || !target || size <= 0) {
        SetLastDibError(DibError::InvalidArgument, "LoadAs32FromMemory: %s",
                        !data     ? "null data"
                        : !target ? "null target"
                                  : "no bytes");
        return false;
    }
    const FailureMark mark;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    return Decode(bytes, static_cast<uint64_t>(size), DibBitmapAccess::Of(*target)) ||
           Refused(bytes, static_cast<uint64_t>(size), mark);
}

bool CDibLoader::LoadAs32(const wchar_t* path, CDibBitmap* target) {
    if (!path || !target) {
        SetLastDibError(DibError::InvalidArgument, "LoadAs32: null %s", path ? "target" : "path");
        return false;
    }
    // An allocation failure is a refused file: nothing but a result leaves the library.
    return NoThrow([&] {
        const FailureMark mark;
        FileHandle file(
            CreateFileW(path, GENERIC_READ, kShareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid()) {
            RecordOpenFailure("BMP", GetLastError());
            return false;
        }
        DWORD high = 0;
        const DWORD size = GetFileSize(file.Get(), &high);
        if (size == INVALID_FILE_SIZE) {
            RecordReadFailure("BMP", GetLastError(), false);
            return false;
        }
        if (size == 0) {
            SetLastDibError(DibError::NotAnImage, "BMP: the file is empty");
            return false;
        }

        // The headers first: a file they refuse is not read further, and no more is read (or held)
        // than the image's pixels reach, however large the file.
        uint8_t headers[kHeadersSize];
        DWORD read = 0;
        if (size <= kHeadersSize) {
            if (size >= 2 && ReadFile(file.Get(), headers, size, &read, nullptr) && read == size)
                return Refused(headers, size, mark);
            SetLastDibError(DibError::NotAnImage, "BMP: the file is too short for a BMP (%lu bytes)",
                            static_cast<unsigned long>(size));
            return false;
        }
        if (!ReadFile(file.Get(), headers, kHeadersSize, &read, nullptr) || read != kHeadersSize) {
            RecordReadFailure("BMP", GetLastError(), read != kHeadersSize);
            return false;
        }
        Layout layout;
        if (!Examine(headers, size, layout)) return Refused(headers, size, mark);
        const uint64_t rows = static_cast<uint64_t>(layout.height);
        const uint64_t rowBytes = static_cast<uint64_t>(layout.width) * static_cast<uint64_t>(layout.bitCount / 8);
        const uint64_t needed = std::max<uint64_t>(kHeadersSize + 1, layout.offset + layout.stride * (rows - 1) +
                                                                         rowBytes);  // <= size: Examine said so

        std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(needed)]);
        memcpy(buffer.get(), headers, kHeadersSize);
        const DWORD rest = static_cast<DWORD>(needed - kHeadersSize);
        const BOOL ok = ReadFile(file.Get(), buffer.get() + kHeadersSize, rest, &read, nullptr);
        const DWORD readError = ok ? ERROR_SUCCESS : GetLastError();
        file.Close();
        if (!ok || read != rest) {
            RecordReadFailure("BMP", readError, ok);
            return false;
        }
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(buffer.get());
        return Decode(bytes, needed, DibBitmapAccess::Of(*target)) || Refused(bytes, needed, mark);
    });
}

void CDibLoader::Save(const CDibBitmap* bitmap, const wchar_t* path) { SaveBmp(bitmap, path); }

bool CDibLoader::SaveBmp(const CDibBitmap* bitmap, const wchar_t* path) {
    if (!bitmap || !path) {
        SetLastDibError(DibError::InvalidArgument, "SaveBmp: null %s", bitmap ? "path" : "bitmap");
        return false;
    }
    const DibBitmapData& record = DibBitmapAccess::Of(*bitmap);
    const void* pixels = record.pBits;
    const uint32_t width = pixels ? static_cast<uint32_t>(record.Width()) : 0;
    const uint32_t height = pixels ? static_cast<uint32_t>(record.Height()) : 0;
    const uint32_t pixelBytes = pixels ? static_cast<uint32_t>(bitmap->GetDibByteSize()) : 0;

    uint8_t headers[kHeadersSize] = {};
    uint8_t* fileHeader = headers;
    Put16(fileHeader, kBmpType);
    Put32(fileHeader + 2, kHeadersSize + pixelBytes);
    Put32(fileHeader + 10, kHeadersSize);
    uint8_t* infoHeader = headers + 14;
    Put32(infoHeader, 40);
    Put32(infoHeader + 4, width);
    Put32(infoHeader + 8, height);
    Put16(infoHeader + 12, 1);
    Put16(infoHeader + 14, 32);
    Put32(infoHeader + 20, pixelBytes);

    // The pixels go straight from the section, never copied.
    const ByteSpan chunks[2] = {{headers, sizeof headers}, {pixels, pixelBytes}};
    const FailureMark mark;
    return NoThrow([&] { return FinishWrite(WriteFileChunks(path, chunks, pixelBytes ? 2 : 1), mark, "BMP"); });
}

}  // namespace DibNS
