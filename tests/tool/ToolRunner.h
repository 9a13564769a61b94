// Runs the dibtool program as a user would and reads the files it writes. The program is found
// beside this test program (or at $DIBTOOL); output goes to files, so no shell is involved and
// arguments reach it exactly as given.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tooltest {

namespace fs = std::filesystem;

// Every path in these tests is UTF-8 text.
inline fs::path P(const std::string& utf8) { return fs::u8path(utf8); }

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const fs::path& path) {
    std::vector<uint8_t> b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The program's output with Windows line ends made plain.
inline std::string Lines(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
    return out;
}

struct RunResult {
    int status = -1;  // the exit status; -1 when the program could not be started or did not exit normally
    std::string out;
    std::string err;
    std::vector<uint8_t> rawOut;  // standard output byte for byte
};

inline fs::path ThisProgram() {
#if defined(_WIN32)
    wchar_t buffer[4096];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, 4096);
    return fs::path(std::wstring(buffer, n));
#else
    return fs::read_symlink("/proc/self/exe");
#endif
}

inline fs::path DibtoolPath() {
    if (const char* overridePath = std::getenv("DIBTOOL")) return P(overridePath);
#if defined(_WIN32)
    return ThisProgram().parent_path() / "dibtool.exe";
#else
    return ThisProgram().parent_path() / "dibtool";
#endif
}

#if defined(_WIN32)

inline std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &w[0], n);
    return w;
}

// One argument quoted so that the C runtime's command-line splitting gives it back unchanged.
inline std::wstring Quote(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring q = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        q.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        q.push_back(c);
    }
    q.append(backslashes * 2, L'\\');
    q.push_back(L'"');
    return q;
}

// With input, the program's standard input is a pipe that carries those bytes (at most 1 MB).
inline RunResult Run(const std::vector<std::string>& args, const fs::path& workDir, const fs::path& outFile,
                     const fs::path& errFile, const std::vector<uint8_t>* input = nullptr) {
    RunResult result;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE pipeRead = nullptr, pipeWrite = nullptr;
    if (input) {
        if (!CreatePipe(&pipeRead, &pipeWrite, &inherit, 1 << 20)) return result;
        SetHandleInformation(pipeWrite, HANDLE_FLAG_INHERIT, 0);
        DWORD written = 0;
        if (!input->empty()) WriteFile(pipeWrite, input->data(), static_cast<DWORD>(input->size()), &written, nullptr);
        CloseHandle(pipeWrite);
    }
    HANDLE out = CreateFileW(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = CreateFileW(errFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    const fs::path exe = DibtoolPath();
    std::wstring line = Quote(exe.wstring());
    for (const std::string& a : args) line += L" " + Quote(Wide(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = input ? pipeRead : GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    const fs::path dir = fs::absolute(workDir);
    if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
        CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        // A crash ends the process with an exception code such as 0xC0000005, never 0, 1 or 2.
        result.status = code <= 255 ? static_cast<int>(code) : -1;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
    if (pipeRead) CloseHandle(pipeRead);
    result.rawOut = ReadBytes(outFile);
    result.out = Lines(ReadText(outFile));
    result.err = Lines(ReadText(errFile));
    return result;
}

#else

inline RunResult Run(const std::vector<std::string>& args, const fs::path& workDir, const fs::path& outFile,
                     const fs::path& errFile, const std::vector<uint8_t>* input = nullptr) {
    RunResult result;
    int pipeEnds[2] = {-1, -1};
    if (input && pipe(pipeEnds) != 0) return result;
    const std::string exe = DibtoolPath().string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(workDir.c_str()) != 0) _exit(127);
        if (input && (dup2(pipeEnds[0], 0) < 0 || close(pipeEnds[1]) != 0)) _exit(127);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    if (input) {
        close(pipeEnds[0]);
        // Small inputs only (the pipe holds them); a reader that stops early must not end this test.
        signal(SIGPIPE, SIG_IGN);
        if (pid > 0 && !input->empty() && write(pipeEnds[1], input->data(), input->size()) < 0) {}
        close(pipeEnds[1]);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.rawOut = ReadBytes(outFile);
    result.out = Lines(ReadText(outFile));
    result.err = Lines(ReadText(errFile));
    return result;
}

#endif

// --- BMP files written and read by the tests themselves -------------------------------------------

// Pixels as 0xAARRGGBB, row by row from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    Image() = default;
    Image(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    // Reading outside the image (an output that was not written) gives a value no test expects.
    uint32_t At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[static_cast<size_t>(y) * width + x] : 0x0BADF00Du;
    }
};

inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A BMP file of 24 or 32 bits per pixel (24-bit rows padded to four bytes), bottom-up unless
// topDown. Other bit counts write the header only, with that bit count.
inline std::vector<uint8_t> EncodeBmp(const Image& image, int bits, bool topDown = false) {
    const size_t stride = bits == 32 ? image.width * 4u : (image.width * 3u + 3u) & ~3u;
    const size_t pixelBytes = (bits == 24 || bits == 32) ? stride * image.height : 0;
    std::vector<uint8_t> b(54 + pixelBytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(image.width));
    Put32(b, 22, static_cast<uint32_t>(topDown ? -image.height : image.height));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<uint32_t>(bits));
    Put32(b, 34, static_cast<uint32_t>(pixelBytes));
    if (!pixelBytes) return b;
    for (int y = 0; y < image.height; ++y) {
        const int fileRow = topDown ? y : image.height - 1 - y;
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = image.At(x, y);
            const size_t at = 54 + fileRow * stride + x * (bits / 8);
            b[at] = static_cast<uint8_t>(p);
            b[at + 1] = static_cast<uint8_t>(p >> 8);
            b[at + 2] = static_cast<uint8_t>(p >> 16);
            if (bits == 32) b[at + 3] = static_cast<uint8_t>(p >> 24);
        }
    }
    return b;
}

// Reads a 32-bit bottom-up BMP as the library writes it; false for anything else.
inline bool DecodeBmp32(const std::vector<uint8_t>& b, Image& image) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 32 || b[29] != 0) return false;
    const int w = static_cast<int32_t>(Get32(b, 18)), h = static_cast<int32_t>(Get32(b, 22));
    const uint32_t offset = Get32(b, 10);
    if (w <= 0 || h <= 0 || b.size() < offset + static_cast<size_t>(w) * h * 4) return false;
    image = Image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.At(x, y) = Get32(b, offset + (static_cast<size_t>(h - 1 - y) * w + x) * 4);
    return true;
}

}  // namespace tooltest
