// Where Save writes: through symbolic links, into hard-linked files, devices and FIFOs in place,
// with the file's mode kept, falling back to writing in place only when the folder or the file
// refuses the temporary, and never after a failed write. Each case checks the file system afterwards:
// what the name is, what it holds, and that no temporary is left.
#include "BmpTestSupport.h"
#include "support/Bitmaps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using bmptest::FileBytes;
using bmptest::TempFolder;
using DibNS::CDibBitmap;
using DibNS::CDibLoader;

namespace {

// A bitmap and the exact file Save makes of it.
struct Image {
    CDibBitmap bitmap;
    std::vector<uint8_t> file;
    Image(int width, int height, uint32_t seed) {
        EXPECT_TRUE(bitmap.Create(width, height));
        dibtest::FillPattern(bitmap, seed);
        TempFolder scratch;
        const std::wstring path = scratch / L"reference.bmp";
        CDibLoader::Save(&bitmap, path.c_str());
        file = FileBytes(path);
        EXPECT_EQ(file.size(), 54u + static_cast<size_t>(width) * height * 4);
    }
};

#if !defined(_WIN32)

std::string U(const std::wstring& path) { return bmptest::Utf8(path); }

struct stat Lstat(const std::wstring& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(U(path).c_str(), &st), 0) << U(path);
    return st;
}

// Runs body in a child process (as the user nobody when asUser is set and this is root) and returns
// its exit status, or -1 when it did not exit normally.
template <class F>
int InChild(bool asNobody, F body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (asNobody && ::geteuid() == 0) {
            const struct passwd* nobody = ::getpwnam("nobody");
            if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                ::setuid(nobody->pw_uid) != 0)
                ::_exit(77);
        }
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(SaveTarget, ASymbolicLinkIsFollowedAndStaysALink) {
    TempFolder links, files;
    const Image old(2, 2, 1), fresh(3, 2, 2);
    const std::wstring file = files / L"real.bmp";
    ASSERT_TRUE(bmptest::WriteAll(file, old.file));
    // One link names the file directly, the other through a second, relative link.
    const std::wstring direct = links / L"direct.bmp", chained = links / L"chained.bmp";
    ASSERT_EQ(::symlink(U(file).c_str(), U(direct).c_str()), 0);
    ASSERT_EQ(::symlink("direct.bmp", U(chained).c_str()), 0);
    for (const std::wstring& link : {direct, chained}) {
        SCOPED_TRACE(U(link));
        ASSERT_TRUE(bmptest::WriteAll(file, old.file));
        CDibLoader::Save(&fresh.bitmap, link.c_str());
        EXPECT_TRUE(S_ISLNK(Lstat(link).st_mode));
        EXPECT_EQ(FileBytes(file), fresh.file);
        EXPECT_EQ(files.Entries(), std::vector<std::string>{"real.bmp"});  // the temporary was beside the file
        EXPECT_EQ(links.Entries().size(), 2u);
    }
    // A link that names nothing yet: the file it names is made, the link stays.
    const std::wstring dangling = links / L"dangling.bmp", made = files / L"made.bmp";
    ASSERT_EQ(::symlink(U(made).c_str(), U(dangling).c_str()), 0);
    CDibLoader::Save(&fresh.bitmap, dangling.c_str());
    EXPECT_TRUE(S_ISLNK(Lstat(dangling).st_mode));
    EXPECT_EQ(FileBytes(made), fresh.file);
}

TEST(SaveTarget, AFileWithSeveralNamesIsWrittenInPlaceUnderAllOfThem) {
    TempFolder folder;
    const Image old(2, 2, 1), fresh(4, 1, 2);
    const std::wstring first = folder / L"first.bmp", second = folder / L"second.bmp";
    ASSERT_TRUE(bmptest::WriteAll(first, old.file));
    ASSERT_EQ(::link(U(first).c_str(), U(second).c_str()), 0);
    const ino_t inode = Lstat(first).st_ino;
    CDibLoader::Save(&fresh.bitmap, second.c_str());
    EXPECT_EQ(FileBytes(first), fresh.file);
    EXPECT_EQ(Lstat(first).st_ino, inode);
    EXPECT_EQ(Lstat(second).st_ino, inode);
    EXPECT_EQ(Lstat(first).st_nlink, 2u);
    EXPECT_EQ(folder.Entries().size(), 2u);
}

TEST(SaveTarget, ReplacingKeepsTheModeAndTheOwner) {
    TempFolder folder;
    const Image old(2, 2, 1), fresh(3, 3, 2);
    const std::wstring path = folder / L"kept.bmp";
    ASSERT_TRUE(bmptest::WriteAll(path, old.file));
    ASSERT_EQ(::chmod(U(path).c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(U(path).c_str(), 65534, 65534), 0);  // a file root saves for someone else
    }
    const ino_t inode = Lstat(path).st_ino;
    CDibLoader::Save(&fresh.bitmap, path.c_str());
    const struct stat st = Lstat(path);
    EXPECT_NE(st.st_ino, inode);  // replaced, not rewritten
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(FileBytes(path), fresh.file);
    EXPECT_EQ(folder.Entries().size(), 1u);
}

TEST(SaveTarget, AFifoIsWrittenInPlaceToItsReader) {
    TempFolder folder;
    const Image fresh(200, 100, 3);  // 80 054 bytes: more than a pipe holds, so the reader must drain it
    const std::wstring path = folder / L"pipe.bmp";
    ASSERT_EQ(::mkfifo(U(path).c_str(), 0600), 0);
    // The reader is there first (a FIFO without a reader is not written: the open does not wait).
    const int reader = ::open(U(path).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::atomic<bool> saved{false};
    std::vector<uint8_t> received;
    std::thread drain([&] {
        for (;;) {
            const bool last = saved.load();  // read after the writer closed: what is left, then the end
            uint8_t chunk[8192];
            const ssize_t n = ::read(reader, chunk, sizeof chunk);
            if (n > 0) {
                received.insert(received.end(), chunk, chunk + n);
                continue;
            }
            if (last) break;
            struct pollfd p {
                reader, POLLIN, 0
            };
            ::poll(&p, 1, 20);
        }
    });
    CDibLoader::Save(&fresh.bitmap, path.c_str());
    saved = true;
    drain.join();
    ::close(reader);
    EXPECT_EQ(received, fresh.file);
    EXPECT_TRUE(S_ISFIFO(Lstat(path).st_mode));
    EXPECT_EQ(folder.Entries().size(), 1u);

    // Without a reader nothing is written and nothing replaces the FIFO, and no signal ends the process.
    CDibLoader::Save(&fresh.bitmap, path.c_str());
    EXPECT_TRUE(S_ISFIFO(Lstat(path).st_mode));
    EXPECT_EQ(folder.Entries().size(), 1u);
}

TEST(SaveTarget, ADeviceNodeStaysADevice) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    TempFolder folder;
    const Image fresh(3, 3, 4);
    const std::wstring path = folder / L"null-device";
    // A private node for the null device (1, 3), so no system file is at stake.
    if (::mknod(U(path).c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod refused here";
    const dev_t device = Lstat(path).st_rdev;
    CDibLoader::Save(&fresh.bitmap, path.c_str());
    const struct stat st = Lstat(path);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, device);
    EXPECT_EQ(folder.Entries().size(), 1u);
}

TEST(SaveTarget, ASocketIsNeitherReplacedNorWritten) {
    TempFolder folder;
    const Image fresh(2, 2, 5);
    const std::wstring path = folder / L"sock";
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string name = U(path);
    ASSERT_LT(name.size(), sizeof address.sun_path);
    name.copy(address.sun_path, name.size());
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    CDibLoader::Save(&fresh.bitmap, path.c_str());
    ::close(s);
    EXPECT_TRUE(S_ISSOCK(Lstat(path).st_mode));
    EXPECT_EQ(folder.Entries().size(), 1u);
}

// A folder its user may not write: the file in it is still saved (in place); a new name cannot be.
TEST(SaveTarget, AReadOnlyFolderFallsBackToWritingInPlace) {
    TempFolder folder;
    const Image old(2, 2, 1), fresh(3, 1, 2);
    const std::wstring sub = folder / L"locked";
    const std::wstring path = sub + L"/writable.bmp", fresh_path = sub + L"/new.bmp";
    ASSERT_EQ(::mkdir(U(sub).c_str(), 0755), 0);
    ASSERT_TRUE(bmptest::WriteAll(path, old.file));
    ASSERT_EQ(::chmod(U(path).c_str(), 0666), 0);
    ASSERT_EQ(::chmod(U(folder.Path()).c_str(), 0755), 0);
    ASSERT_EQ(::chmod(U(sub).c_str(), 0555), 0);
    const int status = InChild(true, [&] {
        if (::geteuid() == 0) return 77;  // root writes any folder: nothing to observe
        CDibLoader::Save(&fresh.bitmap, path.c_str());
        CDibLoader::Save(&fresh.bitmap, fresh_path.c_str());
        return 0;
    });
    ::chmod(U(sub).c_str(), 0755);
    if (status == 77) GTEST_SKIP() << "no user without the right to write the folder";
    ASSERT_EQ(status, 0);
    EXPECT_EQ(FileBytes(path), fresh.file);
    std::vector<uint8_t> none;
    EXPECT_FALSE(bmptest::ReadAll(fresh_path, none));
    struct stat st {};
    EXPECT_EQ(::stat(U(sub).c_str(), &st), 0);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"locked"});
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(bmptest::Fs(sub))) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1u);  // no temporary
}

// A temporary that cannot be written whole (the file size limit stands in for a full disk) never
// falls back to writing in place: the old file stays whole and no temporary is left.
TEST(SaveTarget, AFailedWriteOfTheTemporaryNeverFallsBack) {
    TempFolder folder;
    const Image old(2, 2, 1), fresh(64, 64, 2);  // 16 438 bytes, past the limit below
    const std::wstring path = folder / L"precious.bmp";
    ASSERT_TRUE(bmptest::WriteAll(path, old.file));
    const int status = InChild(false, [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        CDibLoader::Save(&fresh.bitmap, path.c_str());
        return 0;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(FileBytes(path), old.file);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"precious.bmp"});
}

#else  // Windows: the platform's own sharing and attributes, under Wine in the cross builds

TEST(SaveTarget, ReplacingKeepsTheAttributes) {
    TempFolder folder;
    const Image old(2, 2, 1), fresh(3, 2, 2);
    const std::wstring path = folder / L"hidden.bmp";
    ASSERT_TRUE(bmptest::WriteAll(path, old.file));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    CDibLoader::Save(&fresh.bitmap, path.c_str());
    EXPECT_EQ(FileBytes(path), fresh.file);
    EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(folder.Entries().size(), 1u);
}

#endif

TEST(SaveTarget, AFileHeldOpenWithoutDeleteSharingIsWrittenInPlace) {
    TempFolder folder;
    const Image old(2, 2, 1), fresh(3, 2, 2);
    const std::wstring path = folder / L"held.bmp";
    ASSERT_TRUE(bmptest::WriteAll(path, old.file));
    // A viewer: reads, lets others read and write, but not delete or rename.
    HANDLE viewer = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    CDibLoader::Save(&fresh.bitmap, path.c_str());
    EXPECT_TRUE(CloseHandle(viewer));
    EXPECT_EQ(FileBytes(path), fresh.file);
    EXPECT_EQ(folder.Entries().size(), 1u);
}

// A load beside a save (a handle with delete sharing) does not force the save in place: the file is
// replaced (POSIX) or, where the system refuses to rename over an open file for longer than the save
// waits, the save fails with a reason and the file stays whole.
TEST(SaveTarget, AFileOpenWithDeleteSharingIsReplacedNotWrittenInPlace) {
    TempFolder folder;
    const Image old(2, 2, 1), fresh(3, 2, 2);
    const std::wstring path = folder / L"loading.bmp";
    ASSERT_TRUE(bmptest::WriteAll(path, old.file));
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const bool saved = CDibLoader::SaveBmp(&fresh.bitmap, path.c_str());
    std::vector<uint8_t> seen(old.file.size());
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(reader, seen.data(), static_cast<DWORD>(seen.size()), &read, nullptr));
    EXPECT_TRUE(CloseHandle(reader));
    EXPECT_EQ(seen, old.file);  // the reader's file was never rewritten under it
#if defined(_WIN32)
    if (!saved) {
        EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::AccessDenied);
        EXPECT_EQ(FileBytes(path), old.file);
        EXPECT_EQ(folder.Entries().size(), 1u);
        return;
    }
#endif
    EXPECT_TRUE(saved);
    EXPECT_EQ(FileBytes(path), fresh.file);
    EXPECT_EQ(folder.Entries().size(), 1u);
}

// Some Windows file calls refuse relative names: a bare file name in the current folder is saved over
// again and again, in both formats.
TEST(SaveTarget, ABareFileNameIsSavedOverRepeatedly) {
    TempFolder folder;
    const Image first(2, 2, 1), second(3, 2, 2);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(bmptest::Fs(folder.Path()));
    bool saved[6] = {};
    saved[0] = CDibLoader::SaveBmp(&first.bitmap, L"out.bmp");
    saved[1] = CDibLoader::SaveBmp(&second.bitmap, L"out.bmp");
    saved[2] = CDibLoader::SavePng(&first.bitmap, L"out.png");
    saved[3] = CDibLoader::SavePng(&second.bitmap, L"out.png");
    saved[4] = CDibLoader::SavePng(&first.bitmap, L"./out.png");
    CDibLoader::Save(&first.bitmap, L"out.bmp");
    saved[5] = true;
    std::filesystem::current_path(before);
    for (bool ok : saved) EXPECT_TRUE(ok);
    EXPECT_EQ(FileBytes(folder / L"out.bmp"), first.file);
    std::vector<uint8_t> png(4096);
    png.resize(
        static_cast<size_t>(CDibLoader::SavePngToMemory(&first.bitmap, png.data(), static_cast<int>(png.size()))));
    EXPECT_EQ(FileBytes(folder / L"out.png"), png);
    EXPECT_EQ(folder.Entries().size(), 2u);
}

// Each way a save can fail names its reason.
TEST(SaveTarget, AFailedSaveSaysWhy) {
    TempFolder folder;
    const Image fresh(3, 2, 2);
    const std::wstring readOnly = folder / L"readonly.bmp";
    ASSERT_TRUE(bmptest::WriteAll(readOnly, fresh.file));
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const struct {
        std::wstring path;
        DibNS::DibError reason;
    } cases[] = {
        {folder / L"missing/x.bmp", DibNS::DibError::FileNotFound},
        {readOnly, DibNS::DibError::AccessDenied},
        {folder.Path(), DibNS::DibError::AccessDenied},  // a folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(bmptest::Utf8(c.path));
        DibNS::ClearLastDibError();
        EXPECT_FALSE(CDibLoader::SaveBmp(&fresh.bitmap, c.path.c_str()));
        EXPECT_EQ(DibNS::GetLastDibError(), c.reason);
        EXPECT_NE(DibNS::GetLastDibSystemError(), 0u);
        EXPECT_NE(std::string(DibNS::GetLastDibErrorMessage()).find("saving"), std::string::npos);
        EXPECT_FALSE(CDibLoader::SavePng(&fresh.bitmap, c.path.c_str()));
        EXPECT_EQ(DibNS::GetLastDibError(), c.reason);
    }
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
#if !defined(_WIN32)
    // A full disk: the temporary cannot be written whole.
    const std::wstring path = folder / L"full.bmp";
    softgdi_set_write_limit(10);
    EXPECT_FALSE(CDibLoader::SaveBmp(&fresh.bitmap, path.c_str()));
    softgdi_set_write_limit(-1);
    EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::WriteFailed);
    EXPECT_EQ(DibNS::GetLastDibSystemError(), static_cast<uint32_t>(ERROR_DISK_FULL));
    EXPECT_EQ(folder.Entries().size(), 1u);
#endif
}

// The read-only attribute (on POSIX: no write permission for anyone) is respected, also by root.
TEST(SaveTarget, AReadOnlyFileIsLeftAsItWas) {
    TempFolder folder;
    const Image old(2, 2, 1), fresh(3, 2, 2);
    const std::wstring path = folder / L"readonly.bmp";
    ASSERT_TRUE(bmptest::WriteAll(path, old.file));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    CDibLoader::Save(&fresh.bitmap, path.c_str());
    EXPECT_EQ(FileBytes(path), old.file);
    EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(folder.Entries().size(), 1u);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
