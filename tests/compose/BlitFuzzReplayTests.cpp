// Every test run replays the blit fuzz target's seeds and every input kept under fuzz/finds/blit
// through the same check the fuzzer makes (the model and guard bytes of BlitFuzz.h).
#include "../../fuzz/BlitFuzz.h"
#include "support/FuzzFinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string Failure(const char* failure, const std::vector<uint8_t>& input) {
    if (!failure) return {};
    const dibfuzz::BlitInput in(input.data(), input.size());
    return std::string(failure) + ": " + dibfuzz::OpName(in.op) + " " + dibfuzz::Describe(in.c);
}

TEST(BlitFuzzReplay, Seeds) {
    const auto seeds = dibfuzz::BlitSeeds();
    ASSERT_GE(seeds.size(), 30u);
    for (size_t i = 0; i < seeds.size(); ++i) {
        EXPECT_EQ(Failure(dibfuzz::CheckBlit(seeds[i].data(), seeds[i].size()), seeds[i]), "") << "seed " << i;
        // Every prefix too: the missing bytes read as zero and make other cases.
        for (size_t cut = 0; cut < seeds[i].size(); cut += 3) {
            const std::vector<uint8_t> prefix(seeds[i].begin(), seeds[i].begin() + static_cast<ptrdiff_t>(cut));
            ASSERT_EQ(Failure(dibfuzz::CheckBlit(prefix.data(), prefix.size()), prefix), "")
                << "seed " << i << " cut to " << cut;
        }
    }
}

// The seeds encode what they say: the input format round-trips through BlitInput.
TEST(BlitFuzzReplay, SeedsDecodeToTheirCases) {
    const dibfuzz::BlitCase c{7, 5, 3, 9, -4, INT32_MAX, {INT32_MIN, 2, 3, -1}, 77, false};
    for (dibfuzz::BlitOp op : {dibfuzz::BlitOp::Copy, dibfuzz::BlitOp::Alpha, dibfuzz::BlitOp::Blend}) {
        const std::vector<uint8_t> input = dibfuzz::EncodeBlit(op, c, 12345);
        const dibfuzz::BlitInput in(input.data(), input.size());
        EXPECT_EQ(in.op, op);
        EXPECT_EQ(dibfuzz::Describe(in.c), dibfuzz::Describe(c));
        EXPECT_EQ(in.pixelSeed, 12345u);
    }
    dibfuzz::BlitCase same{6, 4, 6, 4, 1, 1, {0, 0, 3, 3}, 5, true};
    const std::vector<uint8_t> input = dibfuzz::EncodeBlit(dibfuzz::BlitOp::Blend, same, 8);
    const dibfuzz::BlitInput in(input.data(), input.size());
    EXPECT_EQ(dibfuzz::Describe(in.c), dibfuzz::Describe(same));
    EXPECT_EQ(in.pixelSeed, 9u);  // the low bit is always set
}

TEST(BlitFuzzReplay, KeptInputs) {
    const std::filesystem::path root = dibtest::FuzzFolder();
    ASSERT_TRUE(std::filesystem::is_directory(root / "finds" / "blit")) << root.string();
    int replayed = 0;
    for (const dibtest::KeptInput& input : dibtest::KeptInputs("finds/blit")) {
        ASSERT_TRUE(input.read) << input.name;
        EXPECT_EQ(Failure(dibfuzz::CheckBlit(input.bytes.data(), input.bytes.size()), input.bytes), "") << input.name;
        ++replayed;
    }
    RecordProperty("replayed", replayed);
}

}  // namespace
