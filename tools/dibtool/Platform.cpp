/*
 * Converts between UTF-8 and the text each platform's calls take. The preprocessor picks one of
 * two sets of the same functions. On Windows the arguments come from UTF-16, and paths go through
 * Widen to wide calls; elsewhere arguments and paths keep their bytes, and Widen decodes UTF-8 by
 * hand. The functions share no state.
 */
#include "Platform.h"

#include <DibModule.h>

#include <cstdint>

#if defined(_WIN32)
#include <shellapi.h>
#endif

namespace dibtool {

#if defined(_WIN32)

std::vector<std::string> CommandLineUtf8(int argc, char** argv) {
    std::vector<std::string> result;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) {
        // Without the wide command line the ANSI one is all there is.
        for (int i = 1; i < argc; ++i) result.emplace_back(argv[i]);
        return result;
    }
    for (int i = 1; i < count; ++i) {
        // A length of -1 makes the count include the closing null. An argument of one two-byte
        // character gives 3, so the string gets 2 bytes and the null falls on its own terminator.
        // An empty argument gives 1 and needs no second call.
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(bytes > 0 ? bytes - 1 : 0, '\0');
        if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &arg[0], bytes, nullptr, nullptr);
        result.push_back(std::move(arg));
    }
    LocalFree(wide);
    return result;
}

bool Widen(const std::string& utf8, std::wstring& out) {
    out.clear();
    // Windows returns 0 for a zero length, which the test below would take for invalid text.
    if (utf8.empty()) return true;
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    return true;
}

bool PathFromUtf8(const std::string& utf8, std::filesystem::path& out) {
    std::wstring wide;
    if (!Widen(utf8, wide)) return false;
    out = std::filesystem::path(wide);
    return true;
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
    std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(path.c_str(), wmode.c_str());
}

void PrepareConsole() { SetConsoleOutputCP(CP_UTF8); }

#else

std::vector<std::string> CommandLineUtf8(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

// Each turn decodes one code point: the lead byte gives the length and the top bits, and every
// following byte adds six more. E2 82 AC starts as 2, becomes 130, then 8364 (U+20AC). On failure,
// out keeps what was decoded so far.
bool Widen(const std::string& utf8, std::wstring& out) {
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned char lead = *p++;
        uint32_t cp;
        int more;
        if (lead < 0x80) {
            cp = lead;
            more = 0;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            cp = lead & 0x1Fu;
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            cp = lead & 0x0Fu;
            more = 2;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            cp = lead & 0x07u;
            more = 3;
        } else {
            // Continuation bytes without a lead, C0, C1 and anything above F4 end here.
            return false;
        }
        // Tested before the loop reads ahead, so a sequence cut off at the end is refused without
        // reading past the string.
        if (end - p < more) return false;
        for (int i = 0; i < more; ++i) {
            if ((p[i] & 0xC0u) != 0x80u) return false;
            cp = (cp << 6) | (p[i] & 0x3Fu);
        }
        p += more;
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // For example, E0 80 80 decodes to 0, below the 0x800 that three bytes must reach.
        if (cp < kMin[more] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        out.push_back(static_cast<wchar_t>(cp));
    }
    return true;
}

bool PathFromUtf8(const std::string& utf8, std::filesystem::path& out) {
    // Paths here are bytes; the library's wide paths are turned back into the same UTF-8 bytes.
    out = std::filesystem::path(utf8);
    return true;
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

void PrepareConsole() {}

#endif

}  // namespace dibtool
