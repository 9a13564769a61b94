// Saving under hostile conditions: a saving process killed at random moments, and threads and another
// process saving and loading one file at once. The name must always hold one whole image, old or new,
// and what an interrupted save left must be gone after the next save. Bounded to a few seconds.
#include "BmpTestSupport.h"
#include "support/Bitmaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using bmptest::FileBytes;
using bmptest::TempFolder;
using DibNS::CDibBitmap;
using DibNS::CDibLoader;

namespace {

// The images the saving child alternates between, made the same way in both processes.
struct Shape {
    int width, height;
    uint32_t seed;
};
constexpr Shape kShapes[] = {{512, 384, 11}, {300, 500, 12}};
constexpr Shape kParentShape = {64, 40, 13};

enum class Format { Bmp = 0, Png = 1 };

void Make(const Shape& shape, CDibBitmap& bitmap) {
    ASSERT_TRUE(bitmap.Create(shape.width, shape.height));
    dibtest::FillPattern(bitmap, shape.seed);
}

bool Save(const CDibBitmap& bitmap, const std::wstring& path, Format format) {
    return format == Format::Png ? CDibLoader::SavePng(&bitmap, path.c_str(), 1)
                                 : CDibLoader::SaveBmp(&bitmap, path.c_str());
}

// The exact bytes Save writes for a shape.
std::vector<uint8_t> FileOf(const Shape& shape, Format format) {
    CDibBitmap bitmap;
    Make(shape, bitmap);
    TempFolder scratch;
    const std::wstring path = scratch / L"reference";
    EXPECT_TRUE(Save(bitmap, path, format));
    return FileBytes(path);
}

// The child's work: save the two images over the target for ever (until killed).
[[noreturn]] void SaveForEver(const std::wstring& target, Format format, const std::wstring& ready) {
    CDibBitmap images[2];
    for (int i = 0; i < 2; ++i) Make(kShapes[i], images[i]);
    if (!ready.empty()) bmptest::WriteAll(ready, std::vector<uint8_t>{1});
    for (unsigned n = 0;; ++n) Save(images[n & 1], target, format);
}

const char* const kChildTarget = "DIB_SAVE_CHILD_TARGET";
const char* const kChildFormat = "DIB_SAVE_CHILD_FORMAT";
const char* const kChildReady = "DIB_SAVE_CHILD_READY";

// A saving child process, killed when asked (or at the end).
class SavingChild {
public:
    SavingChild(const std::wstring& target, Format format, const std::wstring& ready) {
#if defined(_WIN32)
        // The test program itself, running only the child's test below, which reads its work from the environment.
        wchar_t exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        SetEnvironmentVariableW(L"DIB_SAVE_CHILD_TARGET", target.c_str());
        SetEnvironmentVariableW(L"DIB_SAVE_CHILD_FORMAT", format == Format::Png ? L"1" : L"0");
        SetEnvironmentVariableW(L"DIB_SAVE_CHILD_READY", ready.c_str());
        std::wstring line = L"\"" + std::wstring(exe) + L"\" --gtest_brief=1 --gtest_filter=SaveChild.SavesUntilKilled";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        m_started = CreateProcessW(exe, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != FALSE;
        SetEnvironmentVariableW(L"DIB_SAVE_CHILD_TARGET", nullptr);
        if (m_started) {
            CloseHandle(pi.hThread);
            m_process = pi.hProcess;
        }
#else
        m_pid = ::fork();
        if (m_pid == 0) SaveForEver(target, format, ready);
        m_started = m_pid > 0;
#endif
    }
    ~SavingChild() { Kill(); }
    SavingChild(const SavingChild&) = delete;
    SavingChild& operator=(const SavingChild&) = delete;

    bool Started() const { return m_started; }
    // True while the child has not ended by itself (it never does unless it fails).
    bool Running() {
#if defined(_WIN32)
        return m_started && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT;
#else
        int status = 0;
        return m_started && ::waitpid(m_pid, &status, WNOHANG) == 0;
#endif
    }
    void Kill() {
        if (!m_started) return;
        m_started = false;
#if defined(_WIN32)
        TerminateProcess(m_process, 9);
        WaitForSingleObject(m_process, INFINITE);
        CloseHandle(m_process);
#else
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
#endif
    }

private:
    bool m_started = false;
#if defined(_WIN32)
    HANDLE m_process = nullptr;
#else
    pid_t m_pid = -1;
#endif
};

bool WaitFor(const std::wstring& path, SavingChild& child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<uint8_t> bytes;
    while (!bmptest::ReadAll(path, bytes)) {
        if (!child.Running() || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

#if defined(_WIN32)
constexpr int kKillsPerFormat = 5;  // a Windows process takes a while to start under Wine
#else
constexpr int kKillsPerFormat = 20;
#endif

// DIB_SAVE_KILLS asks for more kills, for a longer run outside the suite.
int KillsPerFormat() {
    const char* value = std::getenv("DIB_SAVE_KILLS");
    const int asked = value ? std::atoi(value) : 0;
    return asked > 0 ? asked : kKillsPerFormat;
}

}  // namespace

// Not a test of its own: the saving child of the tests below, run in a process of its own on Windows.
TEST(SaveChild, SavesUntilKilled) {
    const char* target = std::getenv(kChildTarget);
    if (!target || !*target) GTEST_SKIP() << "runs only as the child of SaveCrash";
    const char* format = std::getenv(kChildFormat);
    const char* ready = std::getenv(kChildReady);
    SaveForEver(bmptest::Widen(target), format && format[0] == '1' ? Format::Png : Format::Bmp,
                ready ? bmptest::Widen(ready) : std::wstring());
}

// The child is killed at random moments of its saves; the name holds a whole image every time, and the
// next save leaves nothing but the file.
TEST(SaveCrash, AKilledSaveLeavesTheWholeOldOrNewFileAndTheNextSaveCleansUp) {
    std::mt19937 random(12345);
    for (Format format : {Format::Bmp, Format::Png}) {
        SCOPED_TRACE(format == Format::Png ? "PNG" : "BMP");
        const std::vector<uint8_t> files[2] = {FileOf(kShapes[0], format), FileOf(kShapes[1], format)};
        CDibBitmap last;
        Make(kShapes[0], last);
        TempFolder folder, signals;
        int lost = 0;
        const std::wstring target = folder / L"image.dat";
        ASSERT_TRUE(Save(last, target, format));
        for (int trial = 0, trials = KillsPerFormat(); trial < trials; ++trial) {
            SCOPED_TRACE(trial);
            const std::wstring ready = signals / (L"ready-" + std::to_wstring(trial));
            SavingChild child(target, format, ready);
            ASSERT_TRUE(child.Started());
            ASSERT_TRUE(WaitFor(ready, child));
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
            child.Kill();
            const std::vector<uint8_t> now = FileBytes(target);
            EXPECT_TRUE(now == files[0] || now == files[1]) << "a torn or missing file of " << now.size() << " bytes";
            if (!(now == files[0] || now == files[1])) ++lost;
        }
        if (std::getenv("DIB_SAVE_KILLS")) {
            size_t left = 0;
            for (const std::string& name : folder.Entries()) left += name != "image.dat";
            std::printf("%s: %d kills, %d targets not whole, %zu temporaries before the next save\n",
                        format == Format::Png ? "PNG" : "BMP", KillsPerFormat(), lost, left);
        }
        // The next save removes every temporary the killed children left.
        ASSERT_TRUE(Save(last, target, format));
        EXPECT_EQ(FileBytes(target), files[0]);
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"image.dat"});
    }
}

// Threads of this process save and load the file while another process saves it too: every load gives
// one of the saved images whole, every save succeeds or fails with a reason, and nothing is left behind.
TEST(SaveCrash, ThreadsAndAProcessSavingAndLoadingOneFileSeeWholeImagesOnly) {
    TempFolder folder, signals;
    const std::wstring target = folder / L"shared.bmp";
    CDibBitmap images[3];
    Make(kShapes[0], images[0]);
    Make(kShapes[1], images[1]);
    Make(kParentShape, images[2]);
    std::vector<uint8_t> pixels[3];
    for (int i = 0; i < 3; ++i) pixels[i] = dibtest::Bytes(images[i]);
    ASSERT_TRUE(CDibLoader::SaveBmp(&images[2], target.c_str()));

    const std::wstring ready = signals / L"ready";
    SavingChild child(target, Format::Bmp, ready);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(WaitFor(ready, child));

    std::atomic<bool> stop{false};
    std::atomic<int> loads{0}, torn{0}, failedLoads{0}, saves{0}, failedSaves{0}, unexplained{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            while (!stop) {
                const bool saved = CDibLoader::SaveBmp(&images[2 - t], target.c_str());
                ++saves;
                if (!saved) ++failedSaves;
                if (!saved && DibNS::GetLastDibError() == DibNS::DibError::None) ++unexplained;
            }
        });
    }
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            while (!stop) {
                CDibBitmap loaded;
                const bool ok = t == 0 ? CDibLoader::LoadAs32(target.c_str(), &loaded)
                                       : CDibLoader::LoadImageAs32(target.c_str(), &loaded);
                ++loads;
                if (!ok) {
                    if (failedLoads++ == 0) ADD_FAILURE() << "load " << t << ": " << DibNS::GetLastDibErrorMessage();
                    continue;
                }
                const std::vector<uint8_t> got = dibtest::Bytes(loaded);
                if (got != pixels[0] && got != pixels[1] && got != pixels[2]) ++torn;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    stop = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(child.Running());
    child.Kill();

    if (std::getenv("DIB_SAVE_KILLS"))
        std::printf("%d loads (%d torn, %d failed), %d saves (%d failed with a reason)\n", loads.load(), torn.load(),
                    failedLoads.load(), saves.load(), failedSaves.load());
    EXPECT_GT(loads.load(), 0);
    EXPECT_GT(saves.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(failedLoads.load(), 0);
    EXPECT_EQ(unexplained.load(), 0);
    ASSERT_TRUE(CDibLoader::SaveBmp(&images[2], target.c_str()));
    CDibBitmap loaded;
    ASSERT_TRUE(CDibLoader::LoadAs32(target.c_str(), &loaded));
    EXPECT_EQ(dibtest::Bytes(loaded), pixels[2]);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"shared.bmp"});
}

// Many threads saving one PNG path at once, with no reader in the way: every save succeeds (a rename
// refused while another save finishes is retried), the file is one of the images, nothing is left.
TEST(SaveCrash, ManyThreadsSavingOnePathAllSucceed) {
    TempFolder folder;
    const std::wstring target = folder / L"busy.png";
    constexpr int kThreads = 8, kSaves = 8;
    CDibBitmap images[kThreads];
    std::vector<std::vector<uint8_t>> files;
    for (int t = 0; t < kThreads; ++t) {
        Make(Shape{24 + t, 16, 100u + t}, images[t]);
        files.push_back(FileOf(Shape{24 + t, 16, 100u + t}, Format::Png));
    }
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kSaves; ++i)
                if (!Save(images[t], target, Format::Png)) ++failed;
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failed.load(), 0);
    const std::vector<uint8_t> now = FileBytes(target);
    EXPECT_NE(std::find(files.begin(), files.end(), now), files.end());
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"busy.png"});
}
