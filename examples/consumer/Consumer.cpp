// Loads an image, composites it, draws text and saves the result, through the installed C++ interface.
// Usage: consumer OUTPUT.bmp. Exits 0 when every step gave the documented result.
#include <DibModule.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace DibNS;

namespace {

// A 2 x 2, 32-bit BMP file in memory: blue and green over red and a half-transparent white.
std::vector<char> SmallBmp() {
    // 14 bytes of file header and 40 of BITMAPINFOHEADER make 54; the pixels take 2 x 2 x 4 = 16.
    // Header fields not written below stay zero, which for the compression field means BI_RGB.
    std::vector<char> file(54 + 16, 0);
    // Stores the low byte first, as BMP fields require, whatever the host's byte order: 54 in 4
    // bytes becomes 36 00 00 00 in hex.
    auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(0, 0x4D42, 2);  // "BM"
    put(2, static_cast<std::uint32_t>(file.size()), 4);
    put(10, 54, 4);  // pixels after the headers
    put(14, 40, 4);  // BITMAPINFOHEADER
    put(18, 2, 4);
    put(22, 2, 4);  // bottom-up
    put(26, 1, 2);
    put(28, 32, 2);
    const std::uint32_t pixels[4] = {0xFFFF0000u, 0x80FFFFFFu, 0xFF0000FFu, 0xFF00FF00u};  // bottom row first
    for (int i = 0; i < 4; ++i) put(54 + 4 * i, pixels[i], 4);
    return file;
}

// y counts from the top while rows are stored bottom up: (1, 1) in the 64 x 32 screen is index 30
// * 64 + 1 = 1921. The sizes passed must be the bitmap's own, since nothing is range-checked here.
std::uint32_t At(const CDibBitmap& b, int width, int height, int x, int y) {
    return static_cast<const std::uint32_t*>(b.GetDibData())[(height - 1 - y) * width + x];
}

// Hands ok back so that main can gather results with &=: one failure sticks, yet the later steps
// still run and report.
bool Check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "consumer: %s failed\n", what);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer OUTPUT.bmp\n");
        return 2;
    }
    std::printf("DibModule headers %s, library %s\n", DIBMODULE_VERSION_STRING, GetLibraryVersionString());
    bool ok = Check(GetLibraryVersion() == DIBMODULE_VERSION, "version");

    CDibBitmap icon, screen;
    const std::vector<char> bmp = SmallBmp();
    ok &= Check(CDibLoader::LoadAs32FromMemory(bmp.data(), static_cast<int>(bmp.size()), &icon), "load");
    ok &= Check(screen.Create(64, 32), "create");
    RECT all = {0, 0, 64, 32};
    CDibDrawAction::FillColor(&screen, &all, RGB(0, 0, 0));
    ok &= Check(CDibDrawAction::AlphaDrawTo(&screen, &icon, 1, 1), "composite");
    // The icon's top-left blue is opaque and lands unchanged at (1, 1). Its bottom-right white,
    // alpha 0x80, lands at (2, 2) over black: 255 * 128 / 255 = 128, or 0x80 per channel.
    ok &= Check(At(screen, 64, 32, 1, 1) == 0xFF0000FFu && At(screen, 64, 32, 2, 2) == 0xFF808080u, "pixels");

    HFONT font = CreateFontW(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"DejaVu Sans");
    RECT label = {8, 0, 64, 32};
    ok &= Check(CDibDrawAction::DrawTextExW(&screen, L"Hi", &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE, font,
                                            RGB(255, 255, 255)),
                "text");
    // The icon covers only columns 1 and 2, so on the black ground a coloured pixel from column 8
    // on comes from the text. The mask leaves alpha out of the test.
    int lit = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 8; x < 64; ++x) lit += (At(screen, 64, 32, x, y) & 0xFFFFFFu) != 0;
    ok &= Check(lit > 0, "text pixels");
    if (font) DeleteObject(font);

    const std::string out = argv[1];
    CDibLoader::Save(&screen, std::wstring(out.begin(), out.end()).c_str());
    CDibBitmap back;
    // The comparison runs only after a successful load, and covers alpha as well as colour.
    ok &= Check(CDibLoader::LoadAs32(std::wstring(out.begin(), out.end()).c_str(), &back) &&
                    std::memcmp(back.GetDibData(), screen.GetDibData(), 64 * 32 * 4) == 0,
                "save and reload");
    std::printf("%s %s\n", ok ? "consumer: wrote" : "consumer: FAILED writing", out.c_str());
    return ok ? 0 : 1;
}
