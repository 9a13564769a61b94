// Helpers of the BMP tests: scratch folders, whole-file reads and writes with wide paths, and
// snapshots of a bitmap to show that a refused operation left it as it was.
#pragma once

#include <DibModule.h>

#include "common/Unicode.h"  // softgdi's, header-only: usable on every build

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace bmptest {

// UTF-8 for a wide path: what softgdi hands to the file system. Windows keeps wide paths.
inline std::string Utf8(const std::wstring& text) {
    std::vector<char32_t> points;
    softgdi::unicode::WideToUtf32(text.data(), text.size(), points);
    std::string out;
    for (char32_t c : points) softgdi::unicode::AppendUtf8(out, c);
    return out;
}

inline std::filesystem::path Fs(const std::wstring& path) {
#if defined(_WIN32)
    return std::filesystem::path(path);
#else
    return std::filesystem::path(Utf8(path));
#endif
}

inline std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        static int counter = 0;
#if defined(_WIN32)
        const std::wstring base = std::filesystem::temp_directory_path().wstring();
#else
        const std::wstring base = Widen(std::filesystem::temp_directory_path().string());
#endif
        const std::wstring sep = base.empty() || base.back() == L'/' || base.back() == L'\\' ? L"" : L"/";
        m_path = base + sep + L"dibbmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        std::filesystem::remove_all(Fs(m_path));
        std::filesystem::create_directories(Fs(m_path));
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Fs(m_path), ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"/" + name; }
    // Names of the entries in the folder (UTF-8), in no particular order.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Fs(m_path)))
            names.push_back(entry.path().filename().u8string());
        return names;
    }

private:
    std::wstring m_path;
};

inline std::FILE* OpenFile(const std::wstring& path, const char* mode) {
#if defined(_WIN32)
    return _wfopen(path.c_str(), Widen(mode).c_str());
#else
    return std::fopen(Utf8(path).c_str(), mode);
#endif
}

// The whole file; false when it cannot be read.
inline bool ReadAll(const std::wstring& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::FILE* f = OpenFile(path, "rb");
    if (!f) return false;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return true;
}

// The whole file, with a test failure when it cannot be read.
inline std::vector<uint8_t> FileBytes(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadAll(path, bytes));
    return bytes;
}

inline bool WriteAll(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = OpenFile(path, "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// What a bitmap holds: its section, size, pixels and alpha flag.
struct Snapshot {
    HBITMAP handle = nullptr;
    int byteSize = 0;
    SIZE size{};
    bool hasSize = false;
    bool alpha = false;
    std::vector<uint8_t> bytes;
};

inline Snapshot Take(const DibNS::CDibBitmap& bitmap) {
    Snapshot s;
    s.handle = bitmap.GetHandle();
    s.byteSize = bitmap.GetDibByteSize();
    s.hasSize = bitmap.GetBitmapSize(s.size);
    s.alpha = bitmap.HasAlphaChannel();
    const uint8_t* bits = static_cast<const uint8_t*>(bitmap.GetDibData());
    if (bits) s.bytes.assign(bits, bits + s.byteSize);
    return s;
}

inline ::testing::AssertionResult Unchanged(const Snapshot& before, const DibNS::CDibBitmap& bitmap) {
    const Snapshot now = Take(bitmap);
    if (now.handle != before.handle) return ::testing::AssertionFailure() << "the section was replaced";
    if (now.hasSize != before.hasSize || now.size.cx != before.size.cx || now.size.cy != before.size.cy)
        return ::testing::AssertionFailure() << "the size changed";
    if (now.alpha != before.alpha) return ::testing::AssertionFailure() << "the alpha flag changed";
    if (now.bytes != before.bytes) return ::testing::AssertionFailure() << "the pixels changed";
    return ::testing::AssertionSuccess();
}

}  // namespace bmptest
