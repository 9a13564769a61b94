// A file of about 3.75 GB (sparse, made here) whose headers are valid: LoadAs32 answers with a result,
// whether the image is too large for a section or the memory for it cannot be had, and the target
// stays as it was. In a 32-bit process the second case is a real allocation failure.
#include "BmpTestSupport.h"
#include "support/AllocationFailures.h"
#include "support/Bitmaps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

using bmptest::TempFolder;
using DibNS::CDibBitmap;
using DibNS::CDibLoader;
using dibtest::FailingAllocations;

namespace {

constexpr uint64_t kFileSize = 3750000000ull;

// A 32-bit BMP header for width x height, then nothing but a hole up to kFileSize bytes.
bool MakeSparseBmp(const std::wstring& path, int32_t width, int32_t height) {
    std::vector<uint8_t> header(54, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, 0);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    header[26] = 1;
    header[28] = 32;
    if (!bmptest::WriteAll(path, header)) return false;
#if defined(_WIN32)
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(kFileSize);
    const bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    return CloseHandle(file) && ok;
#else
    return ::truncate(bmptest::Utf8(path).c_str(), static_cast<off_t>(kFileSize)) == 0;
#endif
}

TEST(LargeFile, AValidHeaderOnAHugeFileGivesAResultNotAnException) {
    TempFolder folder;
    CDibBitmap target;
    ASSERT_TRUE(target.Create(2, 2));
    dibtest::FillPattern(target, 9);
    const bmptest::Snapshot before = bmptest::Take(target);

    // 31250 x 30000 pixels fill the file exactly but are more than a section may hold.
    const std::wstring tooLarge = folder / L"too-large.bmp";
    if (!MakeSparseBmp(tooLarge, 31250, 30000)) GTEST_SKIP() << "no room for a sparse file here";
    EXPECT_FALSE(CDibLoader::LoadAs32(tooLarge.c_str(), &target));
    EXPECT_TRUE(bmptest::Unchanged(before, target));

    // 16384 x 32767 pixels (2 GB) fit a section, but the memory to read them cannot be had: in a
    // 32-bit process really, elsewhere because this test refuses allocations of 1 GB and more.
    const std::wstring large = folder / L"large.bmp";
    ASSERT_TRUE(MakeSparseBmp(large, 16384, 32767));
    {
        std::unique_ptr<FailingAllocations> failing;
        if (sizeof(void*) > 4) failing.reset(new FailingAllocations(FailingAllocations::AtLeast(size_t{1} << 30)));
        EXPECT_FALSE(CDibLoader::LoadAs32(large.c_str(), &target));
    }
    EXPECT_TRUE(bmptest::Unchanged(before, target));
    // The file was closed on the way: it can be removed now (Windows refuses while a handle is open).
    EXPECT_TRUE(DeleteFileW(large.c_str()));
}

}  // namespace
