// Conversions between UTF-8, UTF-16 and UTF-32, for file names and text.
//
// Header-only and free of softgdi's types, so any code of the tree can include it. Each function says
// what it does with input that is no Unicode; none of them fails or reads past what it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace softgdi {
namespace unicode {

constexpr char32_t kReplacement = 0xFFFD;

inline bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// A Unicode scalar value: a code point that is no surrogate.
inline bool IsScalar(uint32_t c) { return c < 0x110000 && !(c >= 0xD800 && c <= 0xDFFF); }

// Appends c as UTF-8. Values below 0x110000 are encoded by their bits, surrogates included (callers
// that must write valid UTF-8 check IsScalar first); larger values are written as U+FFFD.
inline void AppendUtf8(std::string& out, char32_t c) {
    if (c >= 0x110000) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// A null-terminated UTF-8 string as code points. The bits of each lead byte and the continuation bytes
// that follow it make one code point; a sequence cut short by a byte that is no continuation becomes
// U+FFFD. Null gives an empty string.
inline std::u32string Utf8ToUtf32(const char* s) {
    std::u32string out;
    if (!s) return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        char32_t c = *p;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) c &= (0x3F >> extra);
        ++p;
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p) c = (c << 6) | (*p & 0x3F);
        out.push_back(extra ? kReplacement : c);
    }
    return out;
}

// n wide characters (UTF-16 where wchar_t has 16 bits, UTF-32 where it has 32) as code points,
// replacing out. A surrogate pair becomes one code point; a lone surrogate is kept as it is; values
// beyond Unicode become U+FFFD.
inline void WideToUtf32(const wchar_t* text, size_t n, std::vector<char32_t>& out) {
    constexpr uint32_t kUnitMask = sizeof(wchar_t) == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    out.clear();
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]) & kUnitMask;
        if (IsHighSurrogate(c) && i + 1 < n) {
            const uint32_t low = static_cast<uint32_t>(text[i + 1]) & kUnitMask;
            if (IsLowSurrogate(low)) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        } else if (c > 0x10FFFF) {
            c = kReplacement;
        }
        out.push_back(static_cast<char32_t>(c));
    }
}

}  // namespace unicode
}  // namespace softgdi
