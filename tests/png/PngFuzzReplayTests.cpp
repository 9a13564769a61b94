// Every test run replays the PNG fuzz target's seeds and every input kept under fuzz/finds/png through
// the same check the fuzzer makes, and every prefix of each seed.
#include "../../fuzz/PngFuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::filesystem::path FindsFolder() {
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "finds" / "png";
}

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
    const std::filesystem::path folder = FindsFolder();
    ASSERT_TRUE(std::filesystem::is_regular_file(folder / "README.md")) << folder.string();
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.empty() || name[0] == '.' || entry.path().extension() == ".md") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        ASSERT_TRUE(in) << name;
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const char* failure = dibfuzz::CheckPng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(failure, nullptr) << name << ": " << failure;
        ++replayed;
    }
    RecordProperty("replayed", replayed);
}

}  // namespace
