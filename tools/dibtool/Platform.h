// The tool's only platform-dependent pieces: the command line as UTF-8, UTF-8 to the library's
// wchar_t, and file paths. Everything else in dibtool is the same on every platform.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace dibtool {

// The program's arguments (without the program name), each as UTF-8. On Windows they are taken from
// the UTF-16 command line, so names outside the ANSI code page survive.
std::vector<std::string> CommandLineUtf8(int argc, char** argv);

// UTF-8 to wchar_t (UTF-16 on Windows, UTF-32 elsewhere). False for bytes that are not UTF-8.
bool Widen(const std::string& utf8, std::wstring& out);

// A file system path from a UTF-8 argument (false for bytes that are not UTF-8 where the platform
// needs them converted).
bool PathFromUtf8(const std::string& utf8, std::filesystem::path& out);

// fopen on a path that may hold any character.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// Stdout and stderr take UTF-8 as they are (a no-op where that is already true).
void PrepareConsole();

}  // namespace dibtool
