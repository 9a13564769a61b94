// Every failure of the bitmaps, loaders and savers records its reason: one table of failing calls with the
// code each must leave, and the cases that need a process of their own (memory that runs out, a full disk).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DibModule.h"
#include "bmp/BmpTestSupport.h"
#include "errors/LastError.h"

#if !defined(_WIN32)
#include <softgdi/files.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace DibNS;
using bmptest::TempFolder;

namespace {

// A 2 x 2 32-bit BMP file, whole.
std::vector<uint8_t> SmallBmp() {
    // Checks here are EXPECT, not ASSERT, because an ASSERT returns without a value and so can't
    // be used in a function that returns the bytes. A failed step therefore marks the test as
    // failed but still returns whatever could be read.
    CDibBitmap bitmap;
    EXPECT_TRUE(bitmap.Create(2, 2));
    TempFolder folder;
    const std::wstring path = folder / L"small.bmp";
    EXPECT_TRUE(CDibLoader::SaveBmp(&bitmap, path.c_str()));
    return bmptest::FileBytes(path);
}

// One row of the table. The call sits in a function object so that building the table runs
// nothing; the loop clears the record just before invoking it.
struct Case {
    const char* name;
    std::function<bool()> fails;  // true when the call reported its failure
    DibError expected;
    const char* inMessage;  // a part of the message, or null
};

}  // namespace

// The files and buffers are prepared first, then listed in a table of deferred calls, then run by
// one loop. The calls capture these locals by reference, so the locals must stay alive and
// unchanged until the loop ends. A new failure path needs just one more row.
TEST(Reasons, EveryFailureRecordsItsCode) {
    TempFolder folder;
    // Never created by the test. Two save rows also name it as their destination, and they must be
    // refused before a file appears there.
    const std::wstring missing = folder / L"missing.bmp";
    const std::wstring noFolder = folder / L"no-such-folder/file.bmp";
    const std::wstring text = folder / L"text.txt";
    ASSERT_TRUE(bmptest::WriteAll(text, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}));
    const std::wstring empty = folder / L"empty.bmp";
    ASSERT_TRUE(bmptest::WriteAll(empty, {}));
    std::vector<uint8_t> bmp = SmallBmp();
    // 54 is the 14-byte file header plus the 40-byte info header, so a larger file also holds
    // something after them.
    ASSERT_GT(bmp.size(), 54u);
    std::vector<uint8_t> unreadDepth = bmp;  // 48 bits per pixel: no BMP variant Windows reads
    // The bit count is at offset 14 in the info header, which starts at 14, hence 28. It is a
    // little-endian 16-bit value whose high byte is already 0 for 32 bits, so one byte is enough.
    unreadDepth[28] = 48;
    // The pixels alone take 2 * 2 * 4 = 16 bytes, so with 54 bytes of headers a whole file has at
    // least 70. Sixty bytes keep the headers readable and lose part of the image, which must give
    // Corrupt and not NotAnImage.
    const std::vector<uint8_t> cut(bmp.begin(), bmp.begin() + 60);
    const std::wstring cutPath = folder / L"cut.bmp";
    ASSERT_TRUE(bmptest::WriteAll(cutPath, cut));
    // The signature and a plausible IHDR for a 1 x 1 RGBA image, so the file is recognised as a
    // PNG. The last four bytes, 1 2 3 4, stand where the chunk's CRC belongs and don't match it,
    // and no image data follows.
    const std::vector<uint8_t> badPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0,
                                         13,   'I', 'H', 'D', 'R',  0,    0,    0,    1, 0, 0,
                                         0,    1,   8,   6,   0,    0,    0,    1,    2, 3, 4};
    const std::wstring badPngPath = folder / L"bad.png";
    ASSERT_TRUE(bmptest::WriteAll(badPngPath, badPng));
    // Points into bmp's own storage, so bmp must not be resized while the table is in use.
    const char* bytes = reinterpret_cast<const char*>(bmp.data());

    // emptyImage is never given a size: it is the valid object without pixels that the "empty"
    // rows need, as opposed to a null pointer.
    CDibBitmap image, emptyImage;
    ASSERT_TRUE(image.Create(3, 2));
    CDibBitmap target;
    // A genuine GDI handle of the wrong kind, to tell "no bitmap" from a null handle. Stock
    // objects need no deletion.
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

    // Rows share target, and none of them may succeed. The size past 2 GiB is 40000 * 40000 * 4 =
    // 6.4 billion bytes, beyond what a signed 32-bit byte count can hold.
    const Case cases[] = {
        {"Create with a zero side", [&] { return !target.Create(0, 5); }, DibError::InvalidArgument, "0 x 5"},
        {"Create with a negative side", [&] { return !target.Create(4, -1); }, DibError::InvalidArgument, nullptr},
        {"Create past 2 GiB", [&] { return !target.Create(40000, 40000); }, DibError::TooLarge, "40000 x 40000"},
        {"CloneFrom a null handle",
         [&] {
             target.CloneFrom(nullptr);
             return target.IsFailed();
         },
         DibError::InvalidArgument, "CloneFrom"},
        {"CloneFrom a font",
         [&] {
             target.CloneFrom(reinterpret_cast<HBITMAP>(font));
             return target.IsFailed();
         },
         DibError::InvalidArgument, "no bitmap"},
        {"CloneTo a null target", [&] { return !CDibDrawAction::CloneTo(nullptr, &image); }, DibError::InvalidArgument,
         "CloneTo"},
        {"GrayTo from an empty source", [&] { return !CDibDrawAction::GrayTo(&target, &emptyImage); },
         DibError::InvalidArgument, "empty"},
        {"GenerateDib onto its source",
         [&] {
             // Rectangles and the 5 x 5 size are usable, so the refusal has to come from source
             // and target being the same bitmap. The next row uses a separate target and makes the
             // width 0 instead.
             return !CDibDrawAction::GenerateDib(&image, &image, RECT{0, 0, 3, 2}, RECT{1, 1, 2, 1}, 5, 5);
         },
         DibError::InvalidArgument, "GenerateDib"},
        {"GenerateDib of a zero size",
         [&] {
             return !CDibDrawAction::GenerateDib(&target, &image, RECT{0, 0, 3, 2}, RECT{1, 1, 2, 1}, 0, 5);
         },
         DibError::InvalidArgument, nullptr},
        {"LoadAs32 with a null path", [&] { return !CDibLoader::LoadAs32(nullptr, &target); },
         DibError::InvalidArgument, "path"},
        {"LoadAs32 with a null target", [&] { return !CDibLoader::LoadAs32(missing.c_str(), nullptr); },
         DibError::InvalidArgument, "target"},
        {"LoadAs32 of a missing file", [&] { return !CDibLoader::LoadAs32(missing.c_str(), &target); },
         DibError::FileNotFound, "BMP"},
        {"LoadAs32 in a missing folder", [&] { return !CDibLoader::LoadAs32(noFolder.c_str(), &target); },
         DibError::FileNotFound, nullptr},
        {"LoadAs32 of a folder", [&] { return !CDibLoader::LoadAs32(folder.Path().c_str(), &target); },
         DibError::AccessDenied, nullptr},
        {"LoadAs32 of an empty file", [&] { return !CDibLoader::LoadAs32(empty.c_str(), &target); },
         DibError::NotAnImage, "empty"},
        {"LoadAs32 of text", [&] { return !CDibLoader::LoadAs32(text.c_str(), &target); }, DibError::NotAnImage, "BMP"},
        {"LoadAs32 of a cut file", [&] { return !CDibLoader::LoadAs32(cutPath.c_str(), &target); }, DibError::Corrupt,
         nullptr},
        {"LoadAs32FromMemory of 48 bits",
         [&] {
             return !CDibLoader::LoadAs32FromMemory(reinterpret_cast<const char*>(unreadDepth.data()),
                                                    static_cast<int>(unreadDepth.size()), &target);
         },
         DibError::Unsupported, "48 bits"},
        {"LoadAs32FromMemory of no bytes", [&] { return !CDibLoader::LoadAs32FromMemory(bytes, 0, &target); },
         DibError::InvalidArgument, nullptr},
        {"LoadPngAs32 of a missing file", [&] { return !CDibLoader::LoadPngAs32(missing.c_str(), &target); },
         DibError::FileNotFound, "PNG"},
        {"LoadPngAs32 of a BMP",
         [&] { return !CDibLoader::LoadPngAs32FromMemory(bytes, static_cast<int>(bmp.size()), &target); },
         DibError::NotAnImage, "PNG"},
        {"LoadPngAs32 of a damaged PNG", [&] { return !CDibLoader::LoadPngAs32(badPngPath.c_str(), &target); },
         DibError::Corrupt, "PNG"},
        {"LoadPngAs32FromMemory with a null target",
         [&] { return !CDibLoader::LoadPngAs32FromMemory(bytes, 10, nullptr); }, DibError::InvalidArgument, nullptr},
        {"LoadImageAs32 of text", [&] { return !CDibLoader::LoadImageAs32(text.c_str(), &target); },
         DibError::NotAnImage, "not a BMP or PNG"},
        {"LoadImageAs32 of a missing file", [&] { return !CDibLoader::LoadImageAs32(missing.c_str(), &target); },
         DibError::FileNotFound, nullptr},
        {"LoadImageAs32FromMemory of text", [&] { return !CDibLoader::LoadImageAs32FromMemory("hello", 5, &target); },
         DibError::NotAnImage, nullptr},
        {"SaveBmp with a null bitmap", [&] { return !CDibLoader::SaveBmp(nullptr, missing.c_str()); },
         DibError::InvalidArgument, nullptr},
        {"SaveBmp into a missing folder", [&] { return !CDibLoader::SaveBmp(&image, noFolder.c_str()); },
         DibError::FileNotFound, nullptr},
        {"SavePng with a null path", [&] { return !CDibLoader::SavePng(&image, nullptr); }, DibError::InvalidArgument,
         "path"},
        {"SavePng of an empty bitmap", [&] { return !CDibLoader::SavePng(&emptyImage, missing.c_str()); },
         DibError::InvalidArgument, "empty"},
        {"SavePng into a missing folder", [&] { return !CDibLoader::SavePng(&image, noFolder.c_str()); },
         DibError::FileNotFound, nullptr},
        {"SavePngToMemory of a null bitmap", [&] { return CDibLoader::SavePngToMemory(nullptr, nullptr, 0) == 0; },
         DibError::InvalidArgument, nullptr},
        {"SavePngToMemory of an empty bitmap",
         [&] { return CDibLoader::SavePngToMemory(&emptyImage, nullptr, 0) == 0; }, DibError::InvalidArgument, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a call that failed silently could pass on the code left by the row before
        // it.
        ClearLastDibError();
        ASSERT_TRUE(c.fails());
        EXPECT_EQ(GetLastDibError(), c.expected) << GetLastDibErrorMessage();
        const std::string message = GetLastDibErrorMessage();
        EXPECT_FALSE(message.empty());
        if (c.inMessage) {
            EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
        }
        // These two codes come from the operating system refusing a path, so its own error number
        // must be recorded as well. The other codes are not checked for one.
        if (c.expected == DibError::FileNotFound || c.expected == DibError::AccessDenied) {
            EXPECT_NE(GetLastDibSystemError(), 0u) << message;
        }
    }
    EXPECT_FALSE(image.IsFailed());  // no refusal touched the source
}

TEST(Reasons, ASuccessLeavesTheRecordAndAnInnerReasonIsKept) {
    TempFolder folder;
    CDibBitmap image;
    ASSERT_TRUE(image.Create(2, 2));
    // A planted record that no loader or saver would write itself. If any of the four successful
    // calls below cleared or replaced it, the code or the text would differ.
    SetLastDibError(DibError::Corrupt, "an earlier failure");
    const std::wstring bmp = folder / L"a.bmp", png = folder / L"a.png";
    ASSERT_TRUE(CDibLoader::SaveBmp(&image, bmp.c_str()));
    ASSERT_TRUE(CDibLoader::SavePng(&image, png.c_str()));
    CDibBitmap loaded;
    ASSERT_TRUE(CDibLoader::LoadImageAs32(bmp.c_str(), &loaded));
    // The same entry point took a BMP just before and takes a PNG now. Whatever it does to tell
    // the formats apart must leave no reason behind when the load succeeds.
    ASSERT_TRUE(CDibLoader::LoadImageAs32(png.c_str(), &loaded));
    EXPECT_EQ(GetLastDibError(), DibError::Corrupt);
    EXPECT_STREQ(GetLastDibErrorMessage(), "an earlier failure");

    // The same reason twice in a row: the second failure still has its reason (the same one).
    const std::wstring missing = folder / L"none.png";
    EXPECT_FALSE(CDibLoader::LoadPngAs32(missing.c_str(), &loaded));
    // Copied into a string, so the later comparison is between two texts and not between a pointer
    // and itself.
    const std::string first = GetLastDibErrorMessage();
    EXPECT_FALSE(CDibLoader::LoadPngAs32(missing.c_str(), &loaded));
    EXPECT_EQ(GetLastDibError(), DibError::FileNotFound);
    EXPECT_EQ(first, GetLastDibErrorMessage());
    // A BMP whose section would pass the limit is too large.
    std::vector<uint8_t> huge = bmptest::FileBytes(bmp);
    // 30000 * 30000 * 4 = 3.6 billion bytes, above 2^31. Offsets 18 and 22 are the width and
    // height in the info header. The file still has only its 2 x 2 pixels, so TooLarge rather than
    // Corrupt requires the size to be judged before the missing data.
    const int32_t side = 30000;
    std::memcpy(&huge[18], &side, 4);
    std::memcpy(&huge[22], &side, 4);
    EXPECT_FALSE(CDibLoader::LoadAs32FromMemory(reinterpret_cast<const char*>(huge.data()),
                                                static_cast<int>(huge.size()), &loaded));
    EXPECT_EQ(GetLastDibError(), DibError::TooLarge) << GetLastDibErrorMessage();
}

#if !defined(_WIN32)
namespace {

// Runs body in a child process; its exit status, or -1.
template <typename F>
int InChild(F body) {
    const pid_t pid = ::fork();
    // _exit skips the exit handlers and stream flushing inherited from the parent. Expectations
    // failing in the child would not reach the parent's results, so body reports by its return
    // value, of which only the low 8 bits survive.
    if (pid == 0) ::_exit(body());
    int status = 0;
    // -1 covers a failed fork, a failed wait and a child ended by a signal. It can't be mistaken
    // for an exit status, which lies in 0 to 255.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

// The address-space limit applies to the whole process, and lowering the hard limit can't be
// undone without privileges, so it is set in a child. Each step returns its own number, 3 to 7, so
// a failing status names the step; 0 means all held.
TEST(Reasons, ASectionThatCannotBeMadeIsOutOfMemoryWithTheSystemError) {
    const int status = InChild([] {
        const struct rlimit limit = {std::size_t(512) << 20, std::size_t(512) << 20};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return 3;
        CDibBitmap bitmap;
        // 16000 * 16000 * 4 = 1,024,000,000 bytes is below 2^31, so the size check lets it through
        // and the allocation is what fails.
        if (bitmap.Create(16000, 16000)) return 4;  // 1 GiB of pixels in 512 MiB of address space
        if (GetLastDibError() != DibError::OutOfMemory) return 5;
        if (GetLastDibSystemError() != ERROR_NOT_ENOUGH_MEMORY) return 6;
        return std::strstr(GetLastDibErrorMessage(), "16000 x 16000") ? 0 : 7;
    });
    EXPECT_EQ(status, 0);
}

TEST(Reasons, AFullDiskIsWriteFailedWithTheSystemError) {
    TempFolder folder;
    CDibBitmap image;
    ASSERT_TRUE(image.Create(64, 64));
    const std::wstring bmp = folder / L"full.bmp", png = folder / L"full.png";
    // The pixels alone are 64 * 64 * 4 = 16384 bytes, so the BMP can't fit in 100.
    softgdi_set_write_limit(100);
    const bool savedBmp = CDibLoader::SaveBmp(&image, bmp.c_str());
    // Read at once, because the PNG save below overwrites the record.
    const DibError bmpCode = GetLastDibError();
    const uint32_t bmpSystem = GetLastDibSystemError();
    image.SetAlpha(true);
    // A PNG's signature and IHDR chunk already take 8 + 25 = 33 bytes, so 20 stops the save
    // whatever the image holds.
    softgdi_set_write_limit(20);
    const bool savedPng = CDibLoader::SavePng(&image, png.c_str(), 0);
    const DibError pngCode = GetLastDibError();
    // Reset before the expectations run, so that the limit doesn't carry over into later tests in
    // this process.
    softgdi_set_write_limit(-1);
    EXPECT_FALSE(savedBmp);
    EXPECT_EQ(bmpCode, DibError::WriteFailed);
    EXPECT_EQ(bmpSystem, static_cast<uint32_t>(ERROR_DISK_FULL));
    EXPECT_FALSE(savedPng);
    EXPECT_EQ(pngCode, DibError::WriteFailed);
}
#elif !defined(_WIN64)
TEST(Reasons, ASectionThatCannotBeMadeIsOutOfMemory) {
    // Just under the section limit: more than a 32-bit process can map in one piece.
    CDibBitmap bitmap;
    // 16384 * 32767 * 4 = 2,147,418,112 bytes, 65,536 short of 2^31. One row more would reach 2^31
    // itself. A 64-bit process could map this much, so the test is built for 32-bit Windows only.
    ASSERT_FALSE(bitmap.Create(16384, 32767));
    EXPECT_EQ(GetLastDibError(), DibError::OutOfMemory) << GetLastDibErrorMessage();
}
#endif
