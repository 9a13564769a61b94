// The BMP reader and writer.
//
// Reading (BmpFormat.cpp does the work): the whole image is validated (headers, masks, colour table, the
// readers' limits, that every pixel byte lies inside the given bytes, in 64-bit arithmetic, and for RLE
// the whole stream) before the target is touched, so a refused image leaves the target as it was; only a
// failing section allocation empties it. Writing goes through
// WriteFileChunks (core/FileWrite.h), which decides between a replaced temporary and writing in place.
#include "bmp/BmpFormat.h"
#include "core/DibBitmapData.h"
#include "core/FileWrite.h"
#include "core/NoThrow.h"
#include "errors/LastError.h"
#include "reasons/Reasons.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

namespace DibNS {
namespace {

constexpr uint32_t kHeadersSize = 14 + 40;  // what Save writes
// What LoadAs32 reads first: the file header and the info header's size; ExamineBmp asks for the rest of
// the headers (info header, masks, colour table) as it needs them.
constexpr uint64_t kHeadersReadFirst = 14 + 4;
constexpr uint16_t kBmpType = 0x4D42;  // "BM"

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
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

}  // namespace

bool CDibLoader::LoadAs32FromMemory(const char* data, int size, CDibBitmap* target) {
    if (!data || !target || size <= 0) {
        SetLastDibError(DibError::InvalidArgument, "LoadAs32FromMemory: %s",
                        !data     ? "null data"
                        : !target ? "null target"
                                  : "size of zero or below");
        return false;
    }
    return NoThrow([&] {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
        const uint64_t total = static_cast<uint64_t>(size);
        BmpLayout layout;
        uint64_t needed = 0;
        if (ExamineBmp(bytes, static_cast<size_t>(size), total, layout, needed) != BmpExamine::Ok) return false;
        return DecodeBmp(bytes, layout.end, layout, DibBitmapAccess::Of(*target));
    });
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
        const DWORD low = GetFileSize(file.Get(), &high);
        if (low == INVALID_FILE_SIZE) {
            const DWORD error = GetLastError();
            SetLastDibSystemError(DibError::ReadFailed, error, "cannot get the size of the BMP file");
            return false;
        }
        const uint64_t total = (static_cast<uint64_t>(high) << 32) | low;
        if (total == 0) {
            SetLastDibError(DibError::NotAnImage, "not a BMP: the file is empty");
            return false;
        }

        // The headers first: a file they refuse is not read further, and no more is read (or held)
        // than the image's pixels reach, however large the file.
        std::unique_ptr<uint8_t[]> buffer;
        uint64_t have = 0;
        auto readTo = [&](uint64_t count) {  // the first `count` bytes (<= total) in buffer
            if (count <= have) return true;
            if (count > 0xFFFFFFFFu || count > SIZE_MAX) {
                SetLastDibError(DibError::TooLarge, "BMP of more than 4 GiB to read");
                return false;
            }
            std::unique_ptr<uint8_t[]> grown(new uint8_t[static_cast<size_t>(count)]);
            if (have) memcpy(grown.get(), buffer.get(), static_cast<size_t>(have));
            buffer = std::move(grown);
            const DWORD want = static_cast<DWORD>(count - have);
            DWORD read = 0;
            if (!ReadFile(file.Get(), buffer.get() + have, want, &read, nullptr) || read != want) {
                const DWORD error = read != want ? 0 : GetLastError();
                SetLastDibSystemError(DibError::ReadFailed, error, "cannot read the BMP file");
                return false;
            }
            have = count;
            return true;
        };
        BmpLayout layout;
        uint64_t needed = std::min<uint64_t>(total, kHeadersReadFirst);
        for (;;) {
            if (!readTo(needed)) return false;
            const BmpExamine result = ExamineBmp(buffer.get(), static_cast<size_t>(have), total, layout, needed);
            if (result == BmpExamine::Refused) return false;
            if (result == BmpExamine::Ok) break;
        }
        if (!readTo(layout.end)) return false;
        file.Close();
        return DecodeBmp(buffer.get(), layout.end, layout, DibBitmapAccess::Of(*target));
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
