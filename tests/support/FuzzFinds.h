// The fuzz targets' kept finds, read from the repository's fuzz/finds/<name>/ for the suites that
// replay them through the check the fuzzer makes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dibtest {

// The repository's fuzz/ folder, found from this file's path (normalised: a suite without tests/ on its
// include path names this file through ".."). Under Wine a root-relative path resolves on the drive that
// maps the Unix root, so the same text serves both builds.
inline std::filesystem::path FuzzFolder() {
    return std::filesystem::path(__FILE__).lexically_normal().parent_path().parent_path().parent_path() / "fuzz";
}

struct KeptInput {
    std::string name;  // relative to fuzz/
    bool read = false;
    std::vector<uint8_t> bytes;
};

// Every kept input of fuzz/<sub> (no dot files, no notes), or none when the folder does not exist.
inline std::vector<KeptInput> KeptInputs(const std::string& sub) {
    std::vector<KeptInput> inputs;
    const std::filesystem::path folder = FuzzFolder() / sub;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.empty() || name[0] == '.' || entry.path().extension() == ".md") continue;
        KeptInput input;
        input.name = sub + "/" + name;
        std::ifstream in(entry.path(), std::ios::binary);
        input.read = static_cast<bool>(in);
        if (input.read) input.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        inputs.push_back(std::move(input));
    }
    return inputs;
}

// Replays every kept input of fuzz/<sub> through check (null when all is well, else what failed),
// failing the test for an input that cannot be read or fails; replayed counts the inputs run.
template <typename Check>
void ReplayKeptInputs(const std::string& sub, Check check, int& replayed) {
    replayed = 0;
    for (const KeptInput& input : KeptInputs(sub)) {
        ASSERT_TRUE(input.read) << input.name;
        const char* failure = check(input.bytes.data(), input.bytes.size());
        EXPECT_EQ(failure, nullptr) << input.name << ": " << failure;
        ++replayed;
    }
}

}  // namespace dibtest
