// Every test run replays the public interface fuzzer's seeds and every find kept in fuzz/finds/api/
// through the same check the fuzzer makes.
#include "../../fuzz/ApiFuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The repository's fuzz/ folder, found from this file's path (under Wine a root-relative path resolves
// on the drive that maps the Unix root).
std::filesystem::path FuzzFolder() {
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz";
}

TEST(ApiFuzzReplay, Seeds) {
    const auto seeds = dibfuzz::ApiSeeds();
    ASSERT_GE(seeds.size(), 44u);
    for (size_t i = 0; i < seeds.size(); ++i) {
        const char* failure = dibfuzz::CheckApiInput(seeds[i].data(), seeds[i].size());
        EXPECT_EQ(failure, nullptr) << "seed " << i << ": " << failure;
    }
}

TEST(ApiFuzzReplay, KeptFinds) {
    const std::filesystem::path folder = FuzzFolder() / "finds" / "api";
    ASSERT_TRUE(std::filesystem::is_regular_file(FuzzFolder() / "ApiFuzz.h")) << FuzzFolder().string();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return;
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.empty() || name[0] == '.' || entry.path().extension() == ".md") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        ASSERT_TRUE(in) << name;
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const char* failure = dibfuzz::CheckApiInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(failure, nullptr) << "finds/api/" << name << ": " << failure;
        ++replayed;
    }
    RecordProperty("replayed", replayed);
}

}  // namespace
