// Every test run replays the fuzz target's seed images and every input kept under fuzz/regressions
// and fuzz/corpus through the same check the fuzzer makes.
#include "../../fuzz/BmpFuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The repository's fuzz/ folder, found from this file's path. Under Wine a root-relative path
// resolves on the drive that maps the Unix root, so the same text serves both builds.
std::filesystem::path FuzzFolder() {
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz";
}

TEST(FuzzReplay, SeedImages) {
    const auto seeds = dibfuzz::SeedImages();
    ASSERT_GT(seeds.size(), 50u);
    for (size_t i = 0; i < seeds.size(); ++i) {
        const char* failure = dibfuzz::CheckOne(seeds[i].data(), seeds[i].size());
        EXPECT_EQ(failure, nullptr) << "seed " << i << ": " << failure;
        // Every prefix too: each cut is an image the reader must refuse or read exactly.
        for (size_t cut = 0; cut < seeds[i].size(); cut += 7) {
            failure = dibfuzz::CheckOne(seeds[i].data(), cut);
            ASSERT_EQ(failure, nullptr) << "seed " << i << " cut to " << cut << ": " << failure;
        }
    }
}

TEST(FuzzReplay, KeptInputs) {
    const std::filesystem::path root = FuzzFolder();
    ASSERT_TRUE(std::filesystem::is_regular_file(root / "BmpFuzz.h")) << root.string();
    int replayed = 0;
    for (const char* sub : {"regressions", "corpus"}) {
        std::error_code error;
        if (!std::filesystem::is_directory(root / sub, error)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(root / sub)) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name.empty() || name[0] == '.' || entry.path().extension() == ".md") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            ASSERT_TRUE(in) << name;
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const char* failure = dibfuzz::CheckOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            EXPECT_EQ(failure, nullptr) << sub << "/" << name << ": " << failure;
            ++replayed;
        }
    }
    RecordProperty("replayed", replayed);
}

}  // namespace
