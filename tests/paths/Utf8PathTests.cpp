// The narrow (const char*) paths: UTF-8 names on both builds, names that are no UTF-8 on POSIX (where every
// name opens, the safe save's temporary and replace included), and their refusal on Windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DibModule.h"
#include "bmp/BmpTestSupport.h"

#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace DibNS;
using bmptest::TempFolder;

namespace {

CDibBitmap Pattern(int width, int height, bool alpha) {
    CDibBitmap bitmap;
    EXPECT_TRUE(bitmap.Create(width, height));
    uint8_t* bits = static_cast<uint8_t*>(bitmap.GetWriteDibData());
    for (int i = 0; i < bitmap.GetDibByteSize(); ++i) bits[i] = static_cast<uint8_t>(i * 7 + (alpha ? 1 : 0));
    if (!alpha)
        for (int i = 3; i < bitmap.GetDibByteSize(); i += 4) bits[i] = 255;
    bitmap.SetAlpha(alpha);
    return bitmap;
}

bool SamePixels(const CDibBitmap& a, const CDibBitmap& b) {
    SIZE sa{}, sb{};
    if (!a.GetBitmapSize(sa) || !b.GetBitmapSize(sb) || sa.cx != sb.cx || sa.cy != sb.cy) return false;
    return std::memcmp(a.GetDibData(), b.GetDibData(), static_cast<size_t>(a.GetDibByteSize())) == 0;
}

// Saves, overwrites (the second save replaces an existing file) and reads back through every narrow form.
void RoundTrip(const std::string& bmpPath, const std::string& pngPath) {
    const CDibBitmap first = Pattern(3, 2, true), second = Pattern(5, 4, true);
    CDibLoader::Save(&first, bmpPath.c_str());
    ASSERT_TRUE(CDibLoader::SaveBmp(&second, bmpPath.c_str())) << GetLastDibErrorMessage();
    ASSERT_TRUE(CDibLoader::SavePng(&first, pngPath.c_str()));
    ASSERT_TRUE(CDibLoader::SavePng(&second, pngPath.c_str(), 1)) << GetLastDibErrorMessage();
    CDibBitmap loaded;
    ASSERT_TRUE(CDibLoader::LoadAs32(bmpPath.c_str(), &loaded)) << GetLastDibErrorMessage();
    EXPECT_TRUE(SamePixels(loaded, second));
    ASSERT_TRUE(CDibLoader::LoadPngAs32(pngPath.c_str(), &loaded)) << GetLastDibErrorMessage();
    EXPECT_TRUE(SamePixels(loaded, second));
    loaded.Free();
    ASSERT_TRUE(CDibLoader::LoadImageAs32(bmpPath.c_str(), &loaded));
    EXPECT_TRUE(SamePixels(loaded, second));
    ASSERT_TRUE(CDibLoader::LoadImageAs32(pngPath.c_str(), &loaded));
    EXPECT_TRUE(SamePixels(loaded, second));
}

}  // namespace

TEST(Utf8Paths, NonAsciiNamesAreUtf8AndNameTheFilesOfTheWideForms) {
    TempFolder folder;
    const std::string base = bmptest::Utf8(folder.Path()) + "/";
    const std::string name = "caf\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x98\x80";  // café-日本-😀
    RoundTrip(base + name + ".bmp", base + name + ".png");
    // The wide form of the same name reads the same files.
    const std::wstring wide =
        folder / (std::wstring(L"caf\u00E9-\u65E5\u672C-") +
                  (sizeof(wchar_t) == 2 ? std::wstring(L"\xD83D\xDE00") : std::wstring(1, wchar_t(0x1F600))));
    CDibBitmap loaded;
    EXPECT_TRUE(CDibLoader::LoadAs32((wide + L".bmp").c_str(), &loaded));
    EXPECT_TRUE(CDibLoader::LoadPngAs32((wide + L".png").c_str(), &loaded));
    std::vector<std::string> entries = folder.Entries();
    EXPECT_EQ(entries.size(), 2u);  // no temporary left behind
}

TEST(Utf8Paths, ANullPathIsRefusedWithAReason) {
    CDibBitmap bitmap = Pattern(2, 2, false);
    const char* none = nullptr;
    ClearLastDibError();
    EXPECT_FALSE(CDibLoader::LoadAs32(none, &bitmap));
    EXPECT_EQ(GetLastDibError(), DibError::InvalidArgument);
    ClearLastDibError();
    EXPECT_FALSE(CDibLoader::SavePng(&bitmap, none));
    EXPECT_EQ(GetLastDibError(), DibError::InvalidArgument);
    ClearLastDibError();
    CDibLoader::Save(&bitmap, none);
    EXPECT_EQ(GetLastDibError(), DibError::InvalidArgument);
    EXPECT_FALSE(bitmap.IsFailed());
    // A null literal still picks the wide forms.
    EXPECT_FALSE(CDibLoader::LoadImageAs32(nullptr, &bitmap));
    EXPECT_FALSE(CDibLoader::SaveBmp(&bitmap, nullptr));
}

#if defined(_WIN32)
TEST(Utf8Paths, BytesThatAreNoUtf8AreRefusedOnWindows) {
    TempFolder folder;
    const std::string base = bmptest::Utf8(folder.Path()) + "/";
    const CDibBitmap bitmap = Pattern(2, 2, false);
    const char* const invalid[] = {"bad-\xFF.bmp", "cut-\xC3.bmp", "overlong-\xC0\xAF.bmp",
                                   "surrogate-\xED\xA0\x80.bmp", "past-\xF4\x90\x80\x80.bmp"};
    for (const char* name : invalid) {
        SCOPED_TRACE(name);
        const std::string path = base + name;
        ClearLastDibError();
        EXPECT_FALSE(CDibLoader::SaveBmp(&bitmap, path.c_str()));
        EXPECT_EQ(GetLastDibError(), DibError::InvalidArgument);
        EXPECT_NE(std::string(GetLastDibErrorMessage()).find("UTF-8"), std::string::npos);
        CDibBitmap loaded;
        EXPECT_FALSE(CDibLoader::LoadImageAs32(path.c_str(), &loaded));
        EXPECT_EQ(GetLastDibError(), DibError::InvalidArgument);
    }
    EXPECT_TRUE(folder.Entries().empty());
}
#else
TEST(Utf8Paths, EveryByteNameOpensOnPosix) {
    TempFolder folder;
    const std::string base = bmptest::Utf8(folder.Path()) + "/";
    // 0xFF, a lone continuation byte, a cut sequence, an encoded surrogate, Latin-1 é: none of them UTF-8.
    const std::string names[] = {"ff-\xFF", "cont-\x80", "cut-\xC3", "surrogate-\xED\xA0\x80", "latin1-caf\xE9"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        RoundTrip(base + name + ".bmp", base + name + ".png");
        // The system holds exactly these bytes as the names.
        const int fd = ::open((base + name + ".bmp").c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        if (fd >= 0) ::close(fd);
    }
    // Nothing else in the folder: no temporary left, no name changed.
    std::vector<std::string> entries;
    DIR* dir = ::opendir(base.c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') entries.push_back(entry->d_name);
    ::closedir(dir);
    EXPECT_EQ(entries.size(), 2 * (sizeof names / sizeof names[0]));

    // The wide forms carry the byte 0xFF as U+DCFF.
    const CDibBitmap bitmap = Pattern(2, 3, false);
    ASSERT_TRUE(CDibLoader::SaveBmp(&bitmap, (folder.Path() + L"/wide-\xDCFF.bmp").c_str()));
    CDibBitmap loaded;
    ASSERT_TRUE(CDibLoader::LoadAs32((base + "wide-\xFF.bmp").c_str(), &loaded));
    EXPECT_TRUE(SamePixels(loaded, bitmap));
}
#endif
