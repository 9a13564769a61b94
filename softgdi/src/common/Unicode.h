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

// Strict UTF-8 to wide characters (one per code point, as the file names of this platform need):
// false for bytes that are no UTF-8 (overlong forms, surrogates, values beyond Unicode, cut sequences),
// a name no wide path can hold.
inline bool StrictUtf8ToWide(const std::string& in, std::wstring& out) {
    out.clear();
    for (size_t i = 0; i < in.size();) {
        const unsigned char lead = static_cast<unsigned char>(in[i]);
        size_t more;
        if (lead < 0x80) more = 0;
        else if (lead >= 0xC2 && lead <= 0xDF) more = 1;
        else if (lead >= 0xE0 && lead <= 0xEF) more = 2;
        else if (lead >= 0xF0 && lead <= 0xF4) more = 3;
        else return false;
        if (in.size() - i - 1 < more) return false;
        uint32_t c = more == 0 ? lead : lead & (0x7Fu >> (more + 1));
        for (size_t k = 1; k <= more; ++k) {
            const unsigned char next = static_cast<unsigned char>(in[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3Fu);
        }
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (c < kMin[more] || !IsScalar(c)) return false;
        out.push_back(static_cast<wchar_t>(c));
        i += more + 1;
    }
    return true;
}

// File names are bytes on this platform; a wide name carries a byte that is no part of valid UTF-8 as
// U+DC80 ... U+DCFF (0xDC00 + the byte), so that every name has a wide form and back (lossless both ways for
// names that hold no such code point themselves).
inline bool IsCarriedByte(uint32_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// A file name's bytes as wide characters: valid UTF-8 as its code points, every other byte carried as
// U+DC80 ... U+DCFF. Never fails.
inline void PathBytesToWide(const std::string& in, std::wstring& out) {
    out.clear();
    std::wstring one;
    for (size_t i = 0; i < in.size();) {
        const unsigned char lead = static_cast<unsigned char>(in[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        if (in.size() - i >= length && StrictUtf8ToWide(in.substr(i, length), one) && one.size() == 1) {
            out += one;
            i += length;
            continue;
        }
        out.push_back(static_cast<wchar_t>(0xDC00 + lead));
        ++i;
    }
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
