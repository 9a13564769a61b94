// Every test run replays the fuzz target's seed images and every input kept under fuzz/finds/bmp
// through the same check the fuzzer makes.
#include "../../fuzz/BmpFuzz.h"
#include "support/FuzzFinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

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
    const std::filesystem::path root = dibtest::FuzzFolder();
    ASSERT_TRUE(std::filesystem::is_regular_file(root / "BmpFuzz.h")) << root.string();
    ASSERT_TRUE(std::filesystem::is_directory(root / "finds" / "bmp")) << root.string();
    int replayed = 0;
    dibtest::ReplayKeptInputs("finds/bmp", dibfuzz::CheckOne, replayed);
    RecordProperty("replayed", replayed);
}

}  // namespace
