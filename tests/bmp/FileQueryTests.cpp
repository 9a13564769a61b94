// The file calls Save decides with (type, attributes, links, final name, replacing), as softgdi
// provides them and as Windows (Wine) does; bad handles are refused, never followed.
#include "BmpTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using bmptest::TempFolder;

namespace {

// Opens files and folders in a scratch folder and pins down what the query and replace calls
// answer for good handles, bad handles and missing names. Each test makes its own TempFolder, and
// closes its handles before that folder is removed. Handles are opened sharing reads, writes and
// deletes, so an open one does not keep others from the file.
HANDLE Open(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, flags, nullptr);
}

TEST(FileQueries, AFileAndAFolderAreDescribed) {
    TempFolder folder;
    const std::wstring path = folder / L"data.bin";
    ASSERT_TRUE(bmptest::WriteAll(path, std::vector<uint8_t>(10, 7)));

    HANDLE file = Open(path, 0, OPEN_EXISTING);  // a query: no data access
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(file), static_cast<DWORD>(FILE_TYPE_DISK));
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(file, &info));
    EXPECT_EQ(info.nNumberOfLinks, 1u);
    EXPECT_EQ(info.nFileSizeLow, 10u);
    EXPECT_EQ(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE), 0u);
    std::vector<wchar_t> name(1024);
    const DWORD length = GetFinalPathNameByHandleW(file, name.data(), 1024, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // Checked first because the length is unsigned: below 8, length - 8 would wrap round to a huge
    // position.
    ASSERT_GT(length, 8u);
    // Only the end is compared, since the front depends on where the temporary folder lies.
    EXPECT_EQ(std::wstring(name.data(), length).substr(length - 8), L"data.bin");
    // On success the length leaves out the terminating null, while the size asked for counts it,
    // hence the + 1.
    EXPECT_EQ(GetFinalPathNameByHandleW(file, name.data(), 3, 0), length + 1);  // too small: the size it needs
    EXPECT_TRUE(CloseHandle(file));

    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE dir = Open(folder.Path(), 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    ASSERT_NE(dir, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(GetFileInformationByHandle(dir, &info));
    EXPECT_NE(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_TRUE(CloseHandle(dir));
    EXPECT_EQ(Open(folder.Path(), 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);  // no folder without the flag

    // These queries go by name and need no handle.
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(GetFileAttributesW((folder / L"missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(FileQueries, BadHandlesAreRefused) {
    TempFolder folder;
    const std::wstring path = folder / L"x.bin";
    // A handle that was good once: its value looks like any other, unlike null and
    // INVALID_HANDLE_VALUE.
    HANDLE closed = Open(path, GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(closed, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(closed));
    BY_HANDLE_FILE_INFORMATION info{};
    wchar_t name[64];
    for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, closed}) {
        // FILE_TYPE_UNKNOWN can also be an answer for a good handle, so the last error tells the
        // two apart and must start from 0.
        SetLastError(0);
        EXPECT_EQ(GetFileType(bad), static_cast<DWORD>(FILE_TYPE_UNKNOWN));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(GetFileInformationByHandle(bad, &info));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GetFinalPathNameByHandleW(bad, name, 64, 0), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

TEST(FileQueries, ReplaceFileSwapsTheContentUnderTheOldName) {
    TempFolder folder;
    const std::wstring replaced = folder / L"old.bin", replacement = folder / L"new.bin";
    const std::vector<uint8_t> fresh = {1, 2, 3};
    ASSERT_TRUE(bmptest::WriteAll(replacement, fresh));
    // This failure must leave new.bin in place, as the second call needs it.
    EXPECT_FALSE(ReplaceFileW(replaced.c_str(), replacement.c_str(), nullptr, 0, nullptr, nullptr));  // no old file
    ASSERT_TRUE(bmptest::WriteAll(replaced, {9}));
    // The null third argument asks for no backup copy of the old file.
    ASSERT_TRUE(ReplaceFileW(replaced.c_str(), replacement.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                             nullptr));
    std::vector<uint8_t> now;
    ASSERT_TRUE(bmptest::ReadAll(replaced, now));
    EXPECT_EQ(now, fresh);
    // One name is left: new.bin has moved and no backup stayed behind. With a single entry, the
    // unspecified order of Entries does not matter.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"old.bin"});
}

}  // namespace
