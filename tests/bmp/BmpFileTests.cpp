// BMP files: the exact bytes Save writes, round trips, LoadAs32's failures, paths outside ASCII,
// and saves that cannot complete, which must keep the file that was there.
#include "BmpTestSupport.h"
#include "support/LiveObjects.h"
#include "support/Bitmaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using bmptest::FileBytes;
using bmptest::TempFolder;
using DibNS::CDibBitmap;
using DibNS::CDibLoader;

namespace {

// File handles this process holds open, or -1 when the platform does not say.
int OpenFiles() {
#if defined(_WIN32)
    // The same value before and after makes the handle comparisons hold trivially here, so leaked
    // handles are detected in the software build only.
    return -1;
#else
    return softgdi_open_files();
#endif
}

// Reads a little-endian 32-bit field; the bytes 4E 00 00 00 give 78. The top byte is widened to
// unsigned before its shift, because a value of 0x80 or more shifted by 24 would not fit a signed
// int. There is no bounds check, so callers first assert a file size that covers at + 3.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(BmpFile, SavesTheDocumented78ByteFileAndReadsItBack) {
    TempFolder folder;
    const std::wstring path = folder / L"three-by-two.bmp";
    CDibBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(3, 2));
    dibtest::FillPattern(bitmap, 7);
    bitmap.SetAlpha(false);  // not stored: reading a 32-bit file sets it
    CDibLoader::Save(&bitmap, path.c_str());

    // A 14-byte file header and a 40-byte info header. 0x4E is the total of 78 bytes, 0x36 the
    // pixel offset 54, and 0x28 the info header's own size. Width 3, height 2, one plane and 0x20
    // = 32 bits follow, then no compression and 0x18 = 24 pixel bytes.
    const std::vector<uint8_t> header = {
        0x42, 0x4D, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00,
        0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00,
        0x00, 0x00, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    };
    std::vector<uint8_t> expected = header;
    const std::vector<uint8_t> pixels = dibtest::Bytes(bitmap);
    // The pixels follow the headers in the bitmap's own memory order, with no row flip and no
    // filler: 54 + 24 = 78.
    expected.insert(expected.end(), pixels.begin(), pixels.end());
    ASSERT_EQ(expected.size(), 78u);
    EXPECT_EQ(FileBytes(path), expected);
    EXPECT_EQ(folder.Entries().size(), 1u);  // no temporary left beside it

    CDibBitmap loaded;
    EXPECT_TRUE(CDibLoader::LoadAs32(path.c_str(), &loaded));
    EXPECT_TRUE(loaded.HasAlphaChannel());
    EXPECT_EQ(dibtest::Bytes(loaded), pixels);
    EXPECT_FALSE(bitmap.HasAlphaChannel());  // Save leaves the bitmap as it was
}

TEST(BmpFile, RoundTripsAwkwardSizes) {
    TempFolder folder;
    // Single pixels, single rows and columns, and odd widths. A 32-bit row is a multiple of 4
    // bytes at any width, so the pixel size is exactly width x height x 4, such as 36 bytes for 3
    // x 3.
    const SIZE sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 2}, {7, 2}, {47, 33}, {1000, 1}};
    for (const SIZE& size : sizes) {
        SCOPED_TRACE(std::to_string(size.cx) + " x " + std::to_string(size.cy));
        const std::wstring path =
            folder / (L"img-" + std::to_wstring(size.cx) + L"x" + std::to_wstring(size.cy) + L".bmp");
        CDibBitmap bitmap;
        ASSERT_TRUE(bitmap.Create(size.cx, size.cy));
        // The seed differs for each size in the list (1 x 9 gives 140, 9 x 1 gives 1180), so a
        // mix-up of width and height does not meet the same pattern.
        dibtest::FillPattern(bitmap, static_cast<uint32_t>(size.cx * 131 + size.cy));
        CDibLoader::Save(&bitmap, path.c_str());

        const std::vector<uint8_t> file = FileBytes(path);
        const uint32_t n = static_cast<uint32_t>(size.cx * size.cy * 4);
        ASSERT_EQ(file.size(), 54u + n);
        EXPECT_EQ(Le32(file, 2), 54u + n);
        // Read as signed because the sign of a BMP height carries the row order: a positive value
        // means bottom-up, and a top-down file would show a negative number here.
        EXPECT_EQ(static_cast<int32_t>(Le32(file, 18)), size.cx);
        EXPECT_EQ(static_cast<int32_t>(Le32(file, 22)), size.cy);
        EXPECT_EQ(Le32(file, 34), n);

        // The same bytes go through both readers, once by path and once from memory, so the two
        // routes cannot drift apart unnoticed.
        CDibBitmap fromFile, fromMemory;
        ASSERT_TRUE(CDibLoader::LoadAs32(path.c_str(), &fromFile));
        EXPECT_EQ(dibtest::Bytes(fromFile), dibtest::Bytes(bitmap));
        EXPECT_TRUE(fromFile.HasAlphaChannel());
        ASSERT_TRUE(CDibLoader::LoadAs32FromMemory(reinterpret_cast<const char*>(file.data()),
                                                   static_cast<int>(file.size()), &fromMemory));
        EXPECT_EQ(dibtest::Bytes(fromMemory), dibtest::Bytes(bitmap));
    }
}

TEST(BmpFile, EmptyBitmapSavesHeadersOnlyWhichDoNotLoad) {
    TempFolder folder;
    const std::wstring path = folder / L"empty.bmp";
    CDibBitmap empty;
    // Save's outcome is judged by the file alone. An empty bitmap still produces one, with zero
    // width, height and pixel size and a total equal to its 54 header bytes.
    CDibLoader::Save(&empty, path.c_str());
    const std::vector<uint8_t> file = FileBytes(path);
    ASSERT_EQ(file.size(), 54u);
    EXPECT_EQ(Le32(file, 2), 54u);
    EXPECT_EQ(Le32(file, 18), 0u);
    EXPECT_EQ(Le32(file, 22), 0u);
    EXPECT_EQ(Le32(file, 34), 0u);

    // The target holds pixels and has its alpha flag set, so a refused load that cleared either of
    // them would show up in the snapshot comparison.
    CDibBitmap target;
    ASSERT_TRUE(target.Create(2, 2));
    dibtest::FillPattern(target);
    target.SetAlpha(true);
    const bmptest::Snapshot before = bmptest::Take(target);
    EXPECT_FALSE(CDibLoader::LoadAs32(path.c_str(), &target));
    EXPECT_TRUE(bmptest::Unchanged(before, target));
}

TEST(BmpFile, LoadFailuresLeaveTheTargetAndCloseTheFile) {
    TempFolder folder;
    ASSERT_TRUE(bmptest::WriteAll(folder / L"empty-file.bmp", {}));
    CDibBitmap good;
    ASSERT_TRUE(good.Create(3, 2));
    CDibLoader::Save(&good, (folder / L"good.bmp").c_str());
    std::vector<uint8_t> truncated = FileBytes(folder / L"good.bmp");
    // One byte short: the headers still promise 3 x 2 x 4 = 24 pixel bytes, but only 23 follow
    // them.
    truncated.pop_back();
    ASSERT_TRUE(bmptest::WriteAll(folder / L"truncated.bmp", truncated));
    std::vector<uint8_t> eightBit = FileBytes(folder / L"good.bmp");
    // Offset 28 is the low byte of the bit depth. At 8 bits the image would need a colour table,
    // and pixels starting at 54 leave no room for one.
    eightBit[28] = 8;
    ASSERT_TRUE(bmptest::WriteAll(folder / L"eight-bit.bmp", eightBit));

    // The first three paths name nothing that can be read as a file; the other three exist, but
    // their content is refused. The second group matters for the handle count, since those files
    // have to be opened before they can be rejected.
    const std::wstring paths[] = {
        folder / L"missing.bmp",    folder / L"no-such-folder/x.bmp", folder.Path(),
        folder / L"empty-file.bmp", folder / L"truncated.bmp",        folder / L"eight-bit.bmp"};
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(bmptest::Utf8(path));
        CDibBitmap target;
        ASSERT_TRUE(target.Create(4, 1));
        dibtest::FillPattern(target, 3);
        const bmptest::Snapshot before = bmptest::Take(target);
        // Counted right before the load, so that only a handle left open by LoadAs32 itself can
        // change the number.
        const int open = OpenFiles();
        EXPECT_FALSE(CDibLoader::LoadAs32(path.c_str(), &target));
        EXPECT_TRUE(bmptest::Unchanged(before, target));
        EXPECT_EQ(OpenFiles(), open);
    }
}

TEST(BmpFile, PathsOutsideAscii) {
    TempFolder folder;
    // Latin, CJK and a character beyond the BMP (a surrogate pair on Windows).
    const std::wstring name = L"bild-\u00e4\u00f6\u00fc-\u65e5\u672c-\U0001F600.bmp";
    const std::wstring path = folder / name;
    CDibBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(5, 4));
    dibtest::FillPattern(bitmap, 11);
    CDibLoader::Save(&bitmap, path.c_str());
    CDibBitmap loaded;
    ASSERT_TRUE(CDibLoader::LoadAs32(path.c_str(), &loaded));
    EXPECT_EQ(dibtest::Bytes(loaded), dibtest::Bytes(bitmap));
    // A round trip alone would also pass if saving and loading garbled the name in the same way,
    // so the folder listing is compared too.
    const std::vector<std::string> entries = folder.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], bmptest::Utf8(name));  // the name as the file system holds it
}

TEST(BmpFile, SaveReplacesAnExistingFileWhole) {
    TempFolder folder;
    const std::wstring path = folder / L"replace.bmp";
    // Writing over the old file in place without cutting it would leave 5000 bytes with a tail of
    // 0xCC. A proper replacement has 54 + 16 = 70 bytes.
    ASSERT_TRUE(bmptest::WriteAll(path, std::vector<uint8_t>(5000, 0xCC)));  // longer than the new file
    CDibBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(2, 2));
    dibtest::FillPattern(bitmap, 5);
    CDibLoader::Save(&bitmap, path.c_str());
    EXPECT_EQ(FileBytes(path).size(), 54u + 16u);
    CDibBitmap loaded;
    ASSERT_TRUE(CDibLoader::LoadAs32(path.c_str(), &loaded));
    EXPECT_EQ(dibtest::Bytes(loaded), dibtest::Bytes(bitmap));
    EXPECT_EQ(folder.Entries().size(), 1u);
}

TEST(BmpFile, SaveThatCannotBeginChangesNothing) {
    TempFolder folder;
    CDibBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(3, 3));
    const int open = OpenFiles();
    // No such folder: nothing is created anywhere.
    CDibLoader::Save(&bitmap, (folder / L"missing-folder/x.bmp").c_str());
    EXPECT_TRUE(folder.Entries().empty());
    // The path is a folder: it stays a folder, and the temporary beside it is gone.
    const std::wstring sub = folder / L"sub";
    // Created only after the check above that the folder is still empty, because from here on the
    // listing has an entry of its own.
    ASSERT_TRUE(std::filesystem::create_directory(bmptest::Fs(sub)));
    CDibLoader::Save(&bitmap, sub.c_str());
    EXPECT_TRUE(std::filesystem::is_directory(bmptest::Fs(sub)));
    // Comparing the whole listing checks two things at once: the folder survived under its name,
    // and nothing else was left beside it.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"sub"});
    EXPECT_EQ(OpenFiles(), open);
}

TEST(BmpFile, SaveWhileAnotherHandleHoldsTheFileLeavesAWholeFile) {
    // Windows refuses to replace a file that is open without delete sharing, so there the save does
    // nothing; POSIX replaces it. Either way the file is one whole image and no temporary is left.
    TempFolder folder;
    const std::wstring path = folder / L"held.bmp";
    // The two images differ in pixel size, 16 bytes against 12, so the length of the file already
    // tells which of them is there.
    CDibBitmap old, fresh;
    ASSERT_TRUE(old.Create(2, 2));
    ASSERT_TRUE(fresh.Create(3, 1));
    dibtest::FillPattern(old, 1);
    dibtest::FillPattern(fresh, 2);
    CDibLoader::Save(&old, path.c_str());
    const std::vector<uint8_t> oldBytes = FileBytes(path);
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    CDibLoader::Save(&fresh, path.c_str());
    EXPECT_TRUE(CloseHandle(held));
    CDibBitmap loaded;
    ASSERT_TRUE(CDibLoader::LoadAs32(path.c_str(), &loaded));
    const std::vector<uint8_t> now = dibtest::Bytes(loaded);
    // The decoded pixels must be wholly one image or wholly the other; a blend of old and new
    // bytes matches neither. The next check applies the same rule to the file itself: the old
    // bytes exactly, or a length of 66.
    EXPECT_TRUE(now == dibtest::Bytes(old) || now == dibtest::Bytes(fresh));
    EXPECT_TRUE(FileBytes(path) == oldBytes || FileBytes(path).size() == 54u + 12u);
    EXPECT_EQ(folder.Entries().size(), 1u);
}

#if !defined(_WIN32)
// softgdi lets a test say how many more bytes WriteFile may write, as a disk that fills up would.
TEST(BmpFile, SaveThatFailsPartWayKeepsTheOldFile) {
    TempFolder folder;
    const std::wstring path = folder / L"precious.bmp";
    CDibBitmap old;
    ASSERT_TRUE(old.Create(2, 1));
    dibtest::FillPattern(old, 1);
    CDibLoader::Save(&old, path.c_str());
    const std::vector<uint8_t> oldBytes = FileBytes(path);
    // 54 header bytes and 2 x 1 x 4 = 8 pixel bytes.
    ASSERT_EQ(oldBytes.size(), 62u);

    CDibBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(10, 10));
    const long long full = 54 + 400;
    // The limits stop the save at each kind of boundary: before any byte, inside the file header,
    // right after it at 14, one byte short of all headers, after the headers with no pixels, one
    // byte into the pixels, and at 453, one byte short of the end.
    for (long long limit : {0LL, 10LL, 14LL, 53LL, 54LL, 55LL, full - 1}) {
        SCOPED_TRACE("write limit " + std::to_string(limit));
        const int open = OpenFiles();
        softgdi_set_write_limit(limit);
        CDibLoader::Save(&bitmap, path.c_str());
        // The limit stays in force until it is changed, so it is lifted straight after the save
        // and cannot affect later writes.
        softgdi_set_write_limit(-1);
        EXPECT_EQ(FileBytes(path), oldBytes);
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"precious.bmp"});
        EXPECT_EQ(OpenFiles(), open);
    }
    // The same bitmap succeeds once all 454 bytes are allowed, which shows that the failures above
    // came from the limit and not from the image.
    softgdi_set_write_limit(full);  // just enough
    CDibLoader::Save(&bitmap, path.c_str());
    softgdi_set_write_limit(-1);
    EXPECT_EQ(FileBytes(path).size(), static_cast<size_t>(full));
}

// The same with a real full file system: a tiny tmpfs, when the test may mount one (root).
TEST(BmpFile, SaveOnAFullDiskKeepsTheOldFile) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    TempFolder folder;
    // The tmpfs is mounted over the test folder itself, so whatever Save writes beside the target
    // lands on the small file system as well.
    const std::string mountPoint = bmptest::Utf8(folder.Path());
    if (mount("dibtest", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    // Declared after the folder and therefore destroyed before it, so the mount is gone by the
    // time the folder's destructor runs. This also holds when a failed ASSERT returns early.
    struct Unmount {
        std::string at;
        ~Unmount() { umount(at.c_str()); }
    } unmount{mountPoint};

    const std::wstring path = folder / L"precious.bmp";
    CDibBitmap old;
    // 4 x 4 x 4 = 64 pixel bytes, small enough for the old file to fit in the 64 KiB mount.
    ASSERT_TRUE(old.Create(4, 4));
    dibtest::FillPattern(old, 2);
    CDibLoader::Save(&old, path.c_str());
    const std::vector<uint8_t> oldBytes = FileBytes(path);
    ASSERT_EQ(oldBytes.size(), 54u + 64u);

    CDibBitmap big;
    ASSERT_TRUE(big.Create(200, 200));  // 160 000 bytes: does not fit
    const int open = OpenFiles();
    CDibLoader::Save(&big, path.c_str());
    EXPECT_EQ(FileBytes(path), oldBytes);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"precious.bmp"});
    EXPECT_EQ(OpenFiles(), open);
}
#endif

}  // namespace
