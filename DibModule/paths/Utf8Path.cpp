/*
 * Converts narrow paths to wide ones and forwards the narrow overloads to the wide ones of the
 * same name. Each overload goes through WithWidePath, which has WidePathFromUtf8 decode the bytes
 * one sequence at a time with DecodeOne, then makes the wide call only if that succeeded.
 */
#include "paths/Utf8Path.h"

#include <cstdint>

#include "DibModule.h"
#include "core/NoThrow.h"
#include "errors/LastError.h"

namespace DibNS {
namespace {

// The length (1 to 4) of the valid UTF-8 sequence at p (n bytes left), with its code point; 0 when the bytes
// there begin no valid sequence (strict: no overlong forms, no surrogates, nothing past U+10FFFF).
size_t DecodeOne(const unsigned char* p, size_t n, uint32_t& c) {
    const unsigned lead = p[0];
    size_t more;
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
    } else {
        // 0x80 ... 0xBF only continue a sequence, 0xC0 and 0xC1 could only begin overlong forms,
        // and 0xF5 up would pass U+10FFFF.
        return 0;
    }
    if (n - 1 < more) return 0;
    // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 more bytes. E2 82 AC
    // runs 0x2, 0x82, 0x20AC.
    uint32_t value = lead & (0x3Fu >> more);
    for (size_t k = 1; k <= more; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (p[k] & 0x3Fu);
    }
    // Indexed by more; the lead alone does not rule out E0 80 80 (overlong), ED A0 80 (a
    // surrogate) or F4 90 80 80 (0x110000).
    static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (value < kMinimum[more] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    c = value;
    return more + 1;
}

}  // namespace

bool WidePathFromUtf8(const char* path, std::wstring& wide, const char* operation) {
    if (!path) {
        SetLastDibError(DibError::InvalidArgument, "%s: null path", operation);
        return false;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    size_t n = 0;
    while (p[n]) ++n;
    wide.clear();
    // Enough for the whole result: no sequence gives more wide units than it has bytes.
    wide.reserve(n);
    for (size_t i = 0; i < n;) {
        uint32_t c = 0;
        const size_t length = DecodeOne(p + i, n - i, c);
        if (length == 0) {
#if defined(_WIN32)
            SetLastDibError(DibError::InvalidArgument, "%s: the path is not valid UTF-8 (byte 0x%02X at offset %lu)",
                            operation, p[i], static_cast<unsigned long>(i));
            return false;
#else
            wide.push_back(static_cast<wchar_t>(0xDC00 + p[i]));  // a raw byte, 0x80 ... 0xFF
            // Only one byte is skipped, so decoding resumes right behind it: E2 41 gives U+DCE2,
            // then 'A'.
            ++i;
            continue;
#endif
        }
        i += length;
        if (sizeof(wchar_t) == 2 && c >= 0x10000) {
            // A surrogate pair: U+1F600 less 0x10000 is 0xF600, giving 0xD83D and 0xDE00.
            wide.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(c));
        }
    }
    return true;
}

// --- The narrow forms of CDibLoader's path functions ---------------------------------------------------------

namespace {

// Converts the path and hands it to call(wide); false (with the reason) when it cannot be converted.
template <typename Call>
bool WithWidePath(const char* path, const char* operation, Call call) {
    // The wide string lives only until call returns, so call must not keep the pointer.
    return NoThrow([&] {
        std::wstring wide;
        return WidePathFromUtf8(path, wide, operation) && call(wide.c_str());
    });
}

}  // namespace

bool CDibLoader::LoadAs32(const char* path, CDibBitmap* target) {
    // The const wchar_t* argument selects the wide overload; a narrow one would recurse.
    return WithWidePath(path, "LoadAs32", [&](const wchar_t* wide) { return LoadAs32(wide, target); });
}

void CDibLoader::Save(const CDibBitmap* bitmap, const char* path) {
    WithWidePath(path, "Save", [&](const wchar_t* wide) {
        Save(bitmap, wide);
        // The wide Save's outcome is not passed on; this value only satisfies WithWidePath.
        return true;
    });
}

bool CDibLoader::SaveBmp(const CDibBitmap* bitmap, const char* path) {
    return WithWidePath(path, "SaveBmp", [&](const wchar_t* wide) { return SaveBmp(bitmap, wide); });
}

bool CDibLoader::LoadPngAs32(const char* path, CDibBitmap* target) {
    return WithWidePath(path, "LoadPngAs32", [&](const wchar_t* wide) { return LoadPngAs32(wide, target); });
}

bool CDibLoader::LoadImageAs32(const char* path, CDibBitmap* target) {
    return WithWidePath(path, "LoadImageAs32", [&](const wchar_t* wide) { return LoadImageAs32(wide, target); });
}

bool CDibLoader::SavePng(const CDibBitmap* bitmap, const char* path, int compressionLevel) {
    return WithWidePath(path, "SavePng", [&](const wchar_t* wide) { return SavePng(bitmap, wide, compressionLevel); });
}

bool CDibLoader::GetImageInfo(const char* path, DibImageInfo* info) {
    return WithWidePath(path, "GetImageInfo", [&](const wchar_t* wide) { return GetImageInfo(wide, info); });
}

}  // namespace DibNS
