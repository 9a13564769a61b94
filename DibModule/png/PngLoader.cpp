// CDibLoader's PNG reader and writer, and the reader that tells BMP from PNG by the first bytes.
//
// No exception leaves these functions: an allocation that fails anywhere on the way makes them return
// false, and since the target is given its section only after the whole image is decoded, it is then
// exactly as it was.
#include "core/DibBitmapData.h"
#include "core/FileWrite.h"
#include "core/NoThrow.h"
#include "png/PngCodec.h"
#include "reasons/Reasons.h"

#include <climits>
#include <cstring>
#include <vector>
#include <memory>
#include <new>

namespace DibNS {
namespace {

// The whole file in memory, with one read; false when it cannot be opened, sized or read, is empty, or
// is 4 GiB or more.
// The whole file in memory, with one read. False with the reason recorded when it cannot be opened, sized or
// read, is empty, or is 4 GiB or more; `format` names the reader in the reason.
bool ReadWholeFile(const wchar_t* path, std::unique_ptr<uint8_t[]>& buffer, size_t& size, const char* format) {
    // Delete sharing: a load never keeps a save from replacing the file.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) {
        RecordOpenFailure(format, GetLastError());
        return false;
    }
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{file};
    DWORD high = 0;
    SetLastError(ERROR_SUCCESS);  // a size of 0xFFFFFFFF is also a success, told apart by the error
    const DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
        RecordReadFailure(format, GetLastError(), false);
        return false;
    }
    if (high != 0) {
        SetLastDibError(DibError::TooLarge, "%s%sthe file is 4 GiB or larger", format, format[0] ? ": " : "");
        return false;
    }
    if (low == 0) {
        SetLastDibError(DibError::NotAnImage, "%s%sthe file is empty", format, format[0] ? ": " : "");
        return false;
    }
    buffer.reset(new uint8_t[low]);
    DWORD read = 0;
    if (!ReadFile(file, buffer.get(), low, &read, nullptr)) {
        RecordReadFailure(format, GetLastError(), false);
        return false;
    }
    if (read != low) {
        SetLastDibError(DibError::ReadFailed, "%s%sthe file ended after %lu of its %lu bytes", format,
                        format[0] ? ": " : "", static_cast<unsigned long>(read), static_cast<unsigned long>(low));
        return false;
    }
    size = low;
    return true;
}

// The PNG reader, with a general reason for a refusal the codec did not explain itself.
bool LoadPng(const uint8_t* data, size_t size, CDibBitmap* target) {
    const FailureMark mark;
    PngFacts facts;
    if (!ExaminePng(data, size, facts)) {
        if (mark.Changed()) return false;
        if (!IsPngSignature(data, size)) SetLastDibError(DibError::NotAnImage, "PNG: no PNG signature");
        else SetLastDibError(DibError::Corrupt, "PNG: the file is malformed (a chunk, its CRC or a header value)");
        return false;
    }
    const bool decoded = facts.reduced.empty() ? DecodePngInto(data, size, facts, DibBitmapAccess::Of(*target))
                                               : DecodePngInto(facts.reduced.data(), facts.reduced.size(), facts,
                                                               DibBitmapAccess::Of(*target));
    if (!decoded && !mark.Changed())
        SetLastDibError(DibError::Corrupt, "PNG: the compressed data does not give the image");
    return decoded;
}

bool IsBmpSignature(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }

bool LoadEither(const uint8_t* data, size_t size, CDibBitmap* target) {
    if (IsPngSignature(data, size)) return LoadPng(data, size, target);
    if (IsBmpSignature(data, size)) {
        if (size <= static_cast<size_t>(INT_MAX))
            return CDibLoader::LoadAs32FromMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), target);
        SetLastDibError(DibError::TooLarge, "BMP: the input is 2 GiB or larger");
        return false;
    }
    SetLastDibError(DibError::NotAnImage, "not a BMP or PNG image (neither signature)");
    return false;
}

// The PNG file of a bitmap, its alpha channel kept when it has one, at a level clamped to 0 ... 9. False with
// the reason recorded.
bool Encode(const CDibBitmap& bitmap, int compressionLevel, std::vector<uint8_t>& png, const char* operation) {
    const int level = compressionLevel < 0 ? 0 : compressionLevel > 9 ? 9 : compressionLevel;
    const DibBitmapData& record = DibBitmapAccess::Of(bitmap);
    if (record.Empty()) {
        SetLastDibError(DibError::InvalidArgument, "%s: the bitmap is empty", operation);
        return false;
    }
    const FailureMark mark;
    if (EncodePng(record, record.bAlpha, level, png)) return true;
    if (!mark.Changed()) SetLastDibError(DibError::OutOfMemory, "PNG: the image could not be encoded");
    return false;
}

}  // namespace

bool CDibLoader::LoadPngAs32FromMemory(const char* data, int size, CDibBitmap* target) {
    if (!data || !target || size <= 0) {
        SetLastDibError(DibError::InvalidArgument, "LoadPngAs32FromMemory: %s",
                        !data     ? "null data"
                        : !target ? "null target"
                                  : "no bytes");
        return false;
    }
    return NoThrow([&] { return LoadPng(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(size), target); });
}

bool CDibLoader::LoadPngAs32(const wchar_t* path, CDibBitmap* target) {
    if (!path || !target) {
        SetLastDibError(DibError::InvalidArgument, "LoadPngAs32: null %s", path ? "target" : "path");
        return false;
    }
    return NoThrow([&] {
        std::unique_ptr<uint8_t[]> buffer;
        size_t size = 0;
        return ReadWholeFile(path, buffer, size, "PNG") && LoadPng(buffer.get(), size, target);
    });
}

bool CDibLoader::LoadImageAs32FromMemory(const char* data, int size, CDibBitmap* target) {
    if (!data || !target || size <= 0) {
        SetLastDibError(DibError::InvalidArgument, "LoadImageAs32FromMemory: %s",
                        !data     ? "null data"
                        : !target ? "null target"
                                  : "no bytes");
        return false;
    }
    return NoThrow(
        [&] { return LoadEither(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(size), target); });
}

bool CDibLoader::LoadImageAs32(const wchar_t* path, CDibBitmap* target) {
    if (!path || !target) {
        SetLastDibError(DibError::InvalidArgument, "LoadImageAs32: null %s", path ? "target" : "path");
        return false;
    }
    return NoThrow([&] {
        std::unique_ptr<uint8_t[]> buffer;
        size_t size = 0;
        return ReadWholeFile(path, buffer, size, "") && LoadEither(buffer.get(), size, target);
    });
}

bool CDibLoader::SavePng(const CDibBitmap* bitmap, const wchar_t* path, int compressionLevel) {
    if (!bitmap || !path) {
        SetLastDibError(DibError::InvalidArgument, "SavePng: null %s", bitmap ? "path" : "bitmap");
        return false;
    }
    return NoThrow([&] {
        std::vector<uint8_t> png;
        if (!Encode(*bitmap, compressionLevel, png, "SavePng")) return false;
        const ByteSpan chunk{png.data(), png.size()};
        const FailureMark mark;
        return FinishWrite(WriteFileChunks(path, &chunk, 1), mark, "PNG");
    });
}

int CDibLoader::SavePngToMemory(const CDibBitmap* bitmap, void* buffer, int capacity, int compressionLevel) {
    if (!bitmap || capacity < 0) {
        SetLastDibError(DibError::InvalidArgument, "SavePngToMemory: %s", bitmap ? "negative capacity" : "null bitmap");
        return 0;
    }
    return NoThrow(0, [&] {
        std::vector<uint8_t> png;
        if (!Encode(*bitmap, compressionLevel, png, "SavePngToMemory")) return 0;
        if (png.size() > static_cast<size_t>(INT_MAX)) {
            SetLastDibError(DibError::TooLarge, "SavePngToMemory: the PNG is larger than 2 GiB");
            return 0;
        }
        if (buffer && png.size() <= static_cast<size_t>(capacity)) memcpy(buffer, png.data(), png.size());
        return static_cast<int>(png.size());
    });
}

}  // namespace DibNS
