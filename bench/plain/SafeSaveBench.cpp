// What the safety of saving and reading costs. Saving: SaveBmp (temporary flushed to the device, one
// rename, the folder flushed) against the same bytes written to a temporary and renamed without any
// flush, for a small icon and a full-HD image, in the system's temporary folder (the figures depend on
// its device). Reading: the check of a PNG's compressed data that every build makes before decoding,
// against the whole load. Each figure is the median of repeated runs. Self-timed, so that the Windows
// builds run it under Wine too.
#include "core/DibBitmapData.h"
#include "png/PngCodec.h"

#include <DibModule.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

double MedianMs(int runs, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Fill(DibNS::CDibBitmap& bitmap) {
    uint8_t* bits = static_cast<uint8_t*>(bitmap.GetWriteDibData());
    const size_t n = static_cast<size_t>(bitmap.GetDibByteSize());
    for (size_t i = 0; i < n; ++i) bits[i] = static_cast<uint8_t>((i / 4 % 251) ^ (i / 4096));
}

std::wstring Wide(const std::filesystem::path& path) {
#if defined(_WIN32)
    return path.wstring();
#else
    const std::string s = path.string();
    return std::wstring(s.begin(), s.end());
#endif
}

// The same bytes by the plain route: a temporary written and closed, then renamed over the file.
bool WriteUnflushed(const std::wstring& target, const std::vector<uint8_t>& bytes) {
    const std::wstring temporary = target + L".plain.tmp";
    HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::vector<uint8_t> ReadAll(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::vector<uint8_t> bytes;
    if (file == INVALID_HANDLE_VALUE) return bytes;
    bytes.resize(GetFileSize(file, nullptr));
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    return bytes;
}

}  // namespace

int main() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "dib-safesave-bench";
    std::filesystem::create_directories(folder);
    std::printf("Saving in %s (median ms per save)\n", folder.string().c_str());
    std::printf("%-22s %12s %12s %8s\n", "image", "SaveBmp", "unflushed", "ratio");
    const struct {
        const char* name;
        int width, height, runs;
    } sizes[] = {{"64 x 64 (16 KiB)", 64, 64, 41}, {"1920 x 1080 (8 MiB)", 1920, 1080, 15}};
    for (const auto& size : sizes) {
        DibNS::CDibBitmap bitmap;
        if (!bitmap.Create(size.width, size.height)) return 1;
        Fill(bitmap);
        const std::wstring target = Wide(folder / "bench.bmp");
        if (!DibNS::CDibLoader::SaveBmp(&bitmap, target.c_str())) return 1;
        const std::vector<uint8_t> bytes = ReadAll(target);
        const double safe = MedianMs(size.runs, [&] { DibNS::CDibLoader::SaveBmp(&bitmap, target.c_str()); });
        const double plain = MedianMs(size.runs, [&] { WriteUnflushed(target, bytes); });
        std::printf("%-22s %12.3f %12.3f %7.1fx\n", size.name, safe, plain, plain > 0 ? safe / plain : 0.0);
    }

    // Reading: the check of the compressed data against the whole load, for a full-HD PNG at level 6.
    DibNS::CDibBitmap image;
    if (!image.Create(1920, 1080)) return 1;
    Fill(image);
    std::vector<uint8_t> png(1920u * 1080u * 5u);
    png.resize(
        static_cast<size_t>(DibNS::CDibLoader::SavePngToMemory(&image, png.data(), static_cast<int>(png.size()))));
    DibNS::PngFacts facts;
    if (png.empty() || !DibNS::ExaminePng(png.data(), png.size(), facts)) return 1;
    const double check = MedianMs(15, [&] { DibNS::CheckPngData(png.data(), png.size(), facts); });
    const double load = MedianMs(15, [&] {
        DibNS::CDibBitmap loaded;
        DibNS::CDibLoader::LoadPngAs32FromMemory(reinterpret_cast<const char*>(png.data()),
                                                 static_cast<int>(png.size()), &loaded);
    });
    std::printf("PNG 1920 x 1080 (%zu bytes): data check %.3f ms of a %.3f ms load (%.0f %%)\n", png.size(), check,
                load, load > 0 ? 100.0 * check / load : 0.0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
