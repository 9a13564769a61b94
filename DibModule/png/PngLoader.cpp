// CDibLoader's PNG reader and writer, and the reader that tells BMP from PNG by the first bytes.
//
// No exception leaves these functions: an allocation that fails anywhere on the way makes them return
// false, and since the target is given its section only after the whole image is decoded, it is then
// exactly as it was.
#include "core/DibBitmapData.h"
#include "core/FileWrite.h"
#include "core/NoThrow.h"
#include "limits/ReaderLimits.h"
#include "png/PngCodec.h"

#include <climits>
#include <cstring>
#include <vector>
#include <memory>
#include <new>

namespace DibNS {
namespace {

// The whole file in memory, with one read; false when it cannot be opened, sized or read, is empty, or
// is 4 GiB or more.
bool ReadWholeFile(const wchar_t* path, std::unique_ptr<uint8_t[]>& buffer, size_t& size) {
    // Delete sharing: a load never keeps a save from replacing the file.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{file};
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE || low == 0 || high != 0) return false;
    buffer.reset(new uint8_t[low]);
    DWORD read = 0;
    if (!ReadFile(file, buffer.get(), low, &read, nullptr) || read != low) return false;
    size = low;
    return true;
}

bool LoadPng(const uint8_t* data, size_t size, CDibBitmap* target) {
    PngFacts facts;
    if (!ExaminePng(data, size, facts)) return false;
    // The readers' limits, before anything the image's size is asked for, on every build.
    if (!CheckImageLimits(facts.width, facts.height, size, "PNG")) return false;
    if (!facts.reduced.empty())
        return DecodePngInto(facts.reduced.data(), facts.reduced.size(), facts, DibBitmapAccess::Of(*target));
    return DecodePngInto(data, size, facts, DibBitmapAccess::Of(*target));
}

bool IsBmpSignature(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }

bool LoadEither(const uint8_t* data, size_t size, CDibBitmap* target) {
    if (IsPngSignature(data, size)) return LoadPng(data, size, target);
    if (IsBmpSignature(data, size) && size <= static_cast<size_t>(INT_MAX))
        return CDibLoader::LoadAs32FromMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), target);
    return false;
}

// The PNG file of a bitmap, its alpha channel kept when it has one, at a level clamped to 0 ... 9.
bool Encode(const CDibBitmap& bitmap, int compressionLevel, std::vector<uint8_t>& png) {
    const int level = compressionLevel < 0 ? 0 : compressionLevel > 9 ? 9 : compressionLevel;
    const DibBitmapData& record = DibBitmapAccess::Of(bitmap);
    return EncodePng(record, record.bAlpha, level, png);
}

}  // namespace

bool CDibLoader::LoadPngAs32FromMemory(const char* data, int size, CDibBitmap* target) {
    if (!data || !target || size <= 0) return false;
    return NoThrow([&] { return LoadPng(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(size), target); });
}

bool CDibLoader::LoadPngAs32(const wchar_t* path, CDibBitmap* target) {
    if (!path || !target) return false;
    return NoThrow([&] {
        std::unique_ptr<uint8_t[]> buffer;
        size_t size = 0;
        return ReadWholeFile(path, buffer, size) && LoadPng(buffer.get(), size, target);
    });
}

bool CDibLoader::LoadImageAs32FromMemory(const char* data, int size, CDibBitmap* target) {
    if (!data || !target || size <= 0) return false;
    return NoThrow(
        [&] { return LoadEither(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(size), target); });
}

bool CDibLoader::LoadImageAs32(const wchar_t* path, CDibBitmap* target) {
    if (!path || !target) return false;
    return NoThrow([&] {
        std::unique_ptr<uint8_t[]> buffer;
        size_t size = 0;
        return ReadWholeFile(path, buffer, size) && LoadEither(buffer.get(), size, target);
    });
}

bool CDibLoader::SavePng(const CDibBitmap* bitmap, const wchar_t* path, int compressionLevel) {
    if (!bitmap || !path) return false;
    return NoThrow([&] {
        std::vector<uint8_t> png;
        if (!Encode(*bitmap, compressionLevel, png)) return false;
        const ByteSpan chunk{png.data(), png.size()};
        return WriteFileChunks(path, &chunk, 1);
    });
}

int CDibLoader::SavePngToMemory(const CDibBitmap* bitmap, void* buffer, int capacity, int compressionLevel) {
    if (!bitmap || capacity < 0) return 0;
    return NoThrow(0, [&] {
        std::vector<uint8_t> png;
        if (!Encode(*bitmap, compressionLevel, png) || png.size() > static_cast<size_t>(INT_MAX)) return 0;
        if (buffer && png.size() <= static_cast<size_t>(capacity)) memcpy(buffer, png.data(), png.size());
        return static_cast<int>(png.size());
    });
}

}  // namespace DibNS
