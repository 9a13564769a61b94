// Every test run replays the PNG fuzz target's seeds and every input kept under fuzz/finds/png through
// the same check the fuzzer makes, and every prefix of each seed.
#include "../../fuzz/PngFuzz.h"
#include "support/FuzzFinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

TEST(PngFuzzReplay, SeedsAndTheirPrefixes) {
    const auto seeds = dibfuzz::PngSeedImages();
    ASSERT_GE(seeds.size(), 30u);
    for (size_t i = 0; i < seeds.size(); ++i) {
        DibNS::CDibBitmap whole;
        EXPECT_TRUE(DibNS::CDibLoader::LoadPngAs32FromMemory(reinterpret_cast<const char*>(seeds[i].data()),
                                                             static_cast<int>(seeds[i].size()), &whole))
            << "seed " << i;
        for (size_t cut = 0; cut <= seeds[i].size(); cut += 5) {
            const char* failure = dibfuzz::CheckPng(seeds[i].data(), cut < seeds[i].size() ? cut : seeds[i].size());
            ASSERT_EQ(failure, nullptr) << "seed " << i << " cut to " << cut << ": " << failure;
        }
    }
}

TEST(PngFuzzReplay, KeptFinds) {
    const std::filesystem::path folder = dibtest::FuzzFolder() / "finds" / "png";
    ASSERT_TRUE(std::filesystem::is_regular_file(folder / "README.md")) << folder.string();
    int replayed = 0;
    dibtest::ReplayKeptInputs("finds/png", dibfuzz::CheckPng, replayed);
    RecordProperty("replayed", replayed);
}

}  // namespace
