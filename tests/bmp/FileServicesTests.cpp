// The Windows file calls the BMP code relies on, as softgdi provides them and as Windows (Wine)
// does: the same results and error codes on both, and bad handles refused, never followed.
#include "BmpTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using bmptest::TempFolder;

namespace {

// Delete sharing is left out, so a file held through Open cannot be deleted or replaced meanwhile.
// Tests that need DELETE access or other sharing call CreateFileW themselves.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Gives back the raw handle, which the caller must close, or INVALID_HANDLE_VALUE with the reason
// in GetLastError, to be read before another call changes it.
HANDLE Open(const std::wstring& path, DWORD access, DWORD disposition) {
    return CreateFileW(path.c_str(), access, kShare, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(FileServices, CreateWriteReadAndSize) {
    TempFolder folder;
    const std::wstring path = folder / L"data.bin";
    HANDLE file = Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const char text[] = "0123456789";
    // Starts at a value the call would not give, so the 10 checked below must have been stored by
    // WriteFile.
    DWORD written = 99;
    // Ten bytes leave out the terminating zero that text also holds (sizeof text is 11).
    EXPECT_TRUE(WriteFile(file, text, 10, &written, nullptr));
    EXPECT_EQ(written, 10u);
    // The upper half of the size must be stored even when it is zero; 99 would show it was left
    // alone.
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(file, &high), 10u);
    EXPECT_EQ(high, 0u);
    EXPECT_TRUE(CloseHandle(file));

    // A new handle starts at offset 0, whereas the first one stood at 10 after its write.
    file = Open(path, GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[32] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));  // short at the end: still success
    EXPECT_EQ(read, 10u);
    EXPECT_EQ(std::string(buffer, read), "0123456789");
    // At the end of the file a read succeeds with a count of 0, and that count is how a reading
    // loop tells the end from an error.
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u);
    // A handle opened for reading cannot write.
    EXPECT_FALSE(WriteFile(file, text, 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseHandle(file));
}

TEST(FileServices, DispositionsAndTheirErrors) {
    TempFolder folder;
    const std::wstring path = folder / L"f.bin";
    // The next three opens fail for different reasons, and each must be told apart: a missing
    // name, a missing folder on the way, and a folder where a file is expected.
    EXPECT_EQ(Open(path, GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Open(folder / L"nowhere/f.bin", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Open(folder.Path(), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);  // a folder
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    HANDLE file = Open(path, GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(Open(path, GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    // CREATE_ALWAYS over an existing file empties it and says so.
    file = Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The open succeeded, yet the last error carries news here. It has to be read before
    // GetFileSize or any other call can change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The file held the 3 bytes of "abc", so 0 shows that it was emptied and not just opened.
    EXPECT_EQ(GetFileSize(file, nullptr), 0u);
    EXPECT_TRUE(CloseHandle(file));
}

TEST(FileServices, BadHandlesAreRefused) {
    // A live handle of the wrong kind: it names a GDI object, not a file.
    HBITMAP bitmap = CreateBitmap(1, 1, 1, 32, nullptr);
    ASSERT_NE(bitmap, nullptr);
    // Null, a number that no open returned here, and the bitmap. The loop below puts each through
    // the same four calls.
    std::vector<HANDLE> bad = {nullptr, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x12340)),
                               static_cast<HANDLE>(bitmap)};
#if !defined(_WIN32)
    // Windows hands a closed handle's value to the next kernel object, so only softgdi, whose
    // handles carry a generation, can promise that a stale one fails.
    TempFolder folder;
    // Opened and closed at once, so this value did name a file before it went stale.
    HANDLE closed = Open(folder / L"c.bin", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(closed, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(closed));
    bad.push_back(closed);
#endif
    for (HANDLE handle : bad) {
        // Every handle fails on the same lines, so the trace has to say which one it was.
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(handle));
        char buffer[4];
        DWORD count = 77;
        // The previous round ended with ERROR_INVALID_HANDLE. Without clearing it, a ReadFile that
        // failed without setting an error would still pass.
        SetLastError(0);
        EXPECT_FALSE(ReadFile(handle, buffer, sizeof buffer, &count, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        // The refused read must store 0 over the 77, so a caller looking only at the count does
        // not use stale bytes.
        EXPECT_EQ(count, 0u);
        count = 77;
        EXPECT_FALSE(WriteFile(handle, buffer, sizeof buffer, &count, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        // INVALID_FILE_SIZE is 0xFFFFFFFF, which could also be the low half of a real size, so the
        // error code is what settles that the call failed.
        EXPECT_EQ(GetFileSize(handle, nullptr), INVALID_FILE_SIZE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(CloseHandle(handle));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_TRUE(DeleteObject(bitmap));  // a file call on it did not harm the bitmap
}

TEST(FileServices, MoveAndDelete) {
    TempFolder folder;
    const std::wstring a = folder / L"a.bin", b = folder / L"b.bin";
    // Contents of different length, so the bytes under b later tell which file survived.
    ASSERT_TRUE(bmptest::WriteAll(a, {1, 2, 3}));
    ASSERT_TRUE(bmptest::WriteAll(b, {9}));
    // Without the replace flag an existing target stops the move, and a must still be there for
    // the next one.
    EXPECT_FALSE(MoveFileExW(a.c_str(), b.c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    std::vector<uint8_t> bytes;
    // The old name must be gone: a move, not a copy.
    EXPECT_FALSE(bmptest::ReadAll(a, bytes));
    ASSERT_TRUE(bmptest::ReadAll(b, bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
    // A folder is never replaced by a file.
    const std::wstring sub = folder / L"sub";
    ASSERT_TRUE(std::filesystem::create_directory(bmptest::Fs(sub)));
    EXPECT_FALSE(MoveFileExW(b.c_str(), sub.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    EXPECT_TRUE(DeleteFileW(b.c_str()));
    // The second delete finds nothing, which proves that the first really removed the name.
    EXPECT_FALSE(DeleteFileW(b.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // DeleteFileW does not remove folders, even an empty one like this, and the error differs from
    // that of a missing name.
    EXPECT_FALSE(DeleteFileW(sub.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace

namespace {

// True for folders as well as files; a failed query of whatever kind counts as absent.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Renames the open file to target through SetFileInformationByHandle.
BOOL RenameByHandle(HANDLE file, const std::wstring& target, bool replace) {
    // FILE_RENAME_INFO ends in a one-character name array, so adding the whole target leaves room
    // for a terminator, and the zero fill supplies it.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t), 0);
    FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    // With no root folder given, the name has to stand by itself, which is why callers pass paths
    // that went through Full.
    info->RootDirectory = nullptr;
    // Counted in bytes without the terminator: a name of 10 characters gives 20 where wchar_t has
    // two bytes and 40 where it has four.
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    memcpy(info->FileName, target.data(), info->FileNameLength);
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size()));
}

// The absolute form of a path, resolved against the current folder. On success GetFullPathNameW
// returns the length without the terminator; a result of 1024 or more would mean the buffer was
// too small.
std::wstring Full(const std::wstring& path) {
    wchar_t buffer[1024];
    const DWORD n = GetFullPathNameW(path.c_str(), 1024, buffer, nullptr);
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, 1024u);
    return std::wstring(buffer, n);
}

}  // namespace

TEST(FileServices, FullPathsResolveRelativeNamesByName) {
    TempFolder folder;
    const std::wstring full = Full(folder.Path());
    // The current folder belongs to the whole process, so it is put back straight after the one
    // call that needs it, before an ASSERT can leave the test.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(bmptest::Fs(full));
    wchar_t buffer[1024];
    wchar_t* part = nullptr;
    // "sub" is never created, so this works only if the path is resolved as text, without looking
    // at the disk.
    const DWORD n = GetFullPathNameW(L"sub/../name.bmp", 1024, buffer, &part);
    std::filesystem::current_path(before);
    ASSERT_GT(n, 0u);
    const std::wstring got(buffer, n);
    // The folder, a separator, the name: "sub/.." is gone.
    EXPECT_EQ(got.substr(0, full.size()), full);
    // Nine more characters: one separator and the eight of "name.bmp".
    ASSERT_EQ(got.size(), full.size() + 9);
    EXPECT_TRUE(got[full.size()] == L'/' || got[full.size()] == L'\\');
    // part points into buffer at the last component, so it is checked before the buffer is passed
    // to another call.
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::wstring(part), L"name.bmp");
    // The size needed includes the terminator, unlike the length returned on success, hence the +
    // 1.
    EXPECT_EQ(GetFullPathNameW(L"x", 1, buffer, nullptr), Full(L"x").size() + 1);  // too small: the size it needs
}

TEST(FileServices, RenameByHandleReplacesOrRefuses) {
    TempFolder folder;
    const std::wstring a = Full(folder / L"a.bin"), b = Full(folder / L"b.bin"), c = Full(folder / L"c.bin");
    ASSERT_TRUE(bmptest::WriteAll(b, std::vector<uint8_t>{2}));
    // Renaming through a handle needs DELETE access on that handle; GENERIC_WRITE alone does not
    // grant it.
    HANDLE file = CreateFileW(a.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "1", 1, &written, nullptr));
    EXPECT_TRUE(FlushFileBuffers(file));
    EXPECT_FALSE(RenameByHandle(file, b, false));  // an existing name without replacing
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The refused rename must have left both the handle and the name a intact, or this one could
    // not work.
    EXPECT_TRUE(RenameByHandle(file, c, false));
    EXPECT_FALSE(Exists(a));
    EXPECT_TRUE(RenameByHandle(file, b, true));  // the open file takes b's place; it stays open
    // The write position belongs to the handle, not the name, so after two renames "3" lands
    // behind "1" and b reads '1', '3' instead of its old 2.
    EXPECT_TRUE(WriteFile(file, "3", 1, &written, nullptr));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(Exists(c));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(bmptest::ReadAll(b, bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'1', '3'}));
}

// A handle that does not share deletion keeps the file from being deleted or replaced; one that does, not.
TEST(FileServices, DeleteSharingIsEnforced) {
    TempFolder folder;
    const std::wstring held = Full(folder / L"held.bin"), other = Full(folder / L"other.bin");
    ASSERT_TRUE(bmptest::WriteAll(held, std::vector<uint8_t>{1}));
    ASSERT_TRUE(bmptest::WriteAll(other, std::vector<uint8_t>{2}));
    // The order matters little to the file: in the first round deletion and replacement are
    // refused, and in the second the DELETE handle is only opened and closed, so held survives
    // both.
    for (const DWORD share :
         {DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        const bool shares = (share & FILE_SHARE_DELETE) != 0;
        SCOPED_TRACE(shares);
        HANDLE viewer = CreateFileW(held.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
        // This open shares everything, so only the viewer's sharing mode can refuse it.
        HANDLE deleter = CreateFileW(held.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(deleter != INVALID_HANDLE_VALUE, shares);
        if (!shares) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            EXPECT_FALSE(DeleteFileW(held.c_str()));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            // Replacing a held file reports access denied, while deleting it reports a sharing
            // violation; callers that retry must know both.
            EXPECT_FALSE(MoveFileExW(other.c_str(), held.c_str(), MOVEFILE_REPLACE_EXISTING));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        } else {
            EXPECT_TRUE(CloseHandle(deleter));
        }
        EXPECT_TRUE(CloseHandle(viewer));
    }
    // Once nobody holds it, a delete-on-close open removes it.
    HANDLE deleter = CreateFileW(held.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(deleter, INVALID_HANDLE_VALUE);
    // The open only marks the file; it disappears when this last handle closes.
    EXPECT_TRUE(CloseHandle(deleter));
    EXPECT_FALSE(Exists(held));
}

TEST(FileServices, FindFilesByPattern) {
    TempFolder folder;
    // Two names match "~t-*.tmp"; "~u-1.tmp" fails on the prefix and "~t-3.dat" on the extension.
    for (const wchar_t* name : {L"~t-1.tmp", L"~t-22.tmp", L"~u-1.tmp", L"~t-3.dat"})
        ASSERT_TRUE(bmptest::WriteAll(folder / name, std::vector<uint8_t>{1}));
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((Full(folder.Path()) + L"/~t-*.tmp").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> names;
    // FindFirstFileW has already filled data with the first match, so it is taken before asking
    // for the next.
    do {
        names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    // A finished search and a failed one both return FALSE; only this code tells them apart, and
    // it must be read before FindClose.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    // The order of the matches is up to the file system, so they are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"~t-1.tmp", L"~t-22.tmp"}));
    // No match at all fails on the first call, with a different code from a search that ran out,
    // and leaves no handle to close.
    EXPECT_EQ(FindFirstFileW((Full(folder.Path()) + L"/none*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A file created without delete sharing (softgdi makes it unnamed and links it in) has its name.
TEST(FileServices, AFileCreatedHeldKnowsItsName) {
    TempFolder folder;
    const std::wstring path = Full(folder / L"held-new.bin");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    wchar_t name[1024];
    const DWORD n = GetFinalPathNameByHandleW(file, name, 1024, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // Closed before the assertions, so a failing one does not leave the file open while the folder
    // is cleaned up.
    EXPECT_TRUE(CloseHandle(file));
    // "held-new.bin" has 12 characters, and name + n - 12 must not start before the buffer. Only
    // the tail is compared because the returned path may carry a prefix or spell the folder
    // differently.
    ASSERT_GT(n, 12u);
    ASSERT_LT(n, 1024u);
    EXPECT_EQ(std::wstring(name + n - 12, 12), L"held-new.bin");
    // The name must outlast the handle that created it.
    EXPECT_TRUE(Exists(path));
}
