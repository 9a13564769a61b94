// Every test run replays the public interface fuzzer's seeds and every find kept in fuzz/finds/api/
// through the same check the fuzzer makes.
#include "../../fuzz/ApiFuzz.h"
#include "../support/FuzzFinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using dibtest::FuzzFolder;

TEST(ApiFuzzReplay, Seeds) {
    const auto seeds = dibfuzz::ApiSeeds();
    ASSERT_GE(seeds.size(), 44u);
    for (size_t i = 0; i < seeds.size(); ++i) {
        const char* failure = dibfuzz::CheckApiInput(seeds[i].data(), seeds[i].size());
        EXPECT_EQ(failure, nullptr) << "seed " << i << ": " << failure;
    }
}

TEST(ApiFuzzReplay, KeptFinds) {
    ASSERT_TRUE(std::filesystem::is_regular_file(FuzzFolder() / "ApiFuzz.h")) << FuzzFolder().string();
    int replayed = 0;
    dibtest::ReplayKeptInputs("finds/api", dibfuzz::CheckApiInput, replayed);
    RecordProperty("replayed", replayed);
}

}  // namespace
