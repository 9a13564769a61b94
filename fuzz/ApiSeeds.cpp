// Writes the public interface fuzzer's seeds into a folder (made when missing), one file each.
#include "ApiFuzz.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// Stops at the first seed it cannot write and returns 1, leaving the earlier files in place; a
// wrong argument count returns 2.
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: ApiSeeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    // With the error_code overload a failure doesn't throw; an unusable folder shows up below,
    // when the first seed's file fails to open.
    std::filesystem::create_directories(folder, error);
    const auto seeds = dibfuzz::ApiSeeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        // Names follow list order from seed-0, so another run overwrites the same files.
        const std::filesystem::path file = folder / ("seed-" + std::to_string(i));
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
        // Catches a failed open too, since that already sets the stream's fail state.
        if (!out) {
            fprintf(stderr, "ApiSeeds: cannot write %s\n", file.string().c_str());
            return 1;
        }
    }
    printf("ApiSeeds: %zu seeds in %s\n", seeds.size(), folder.string().c_str());
    return 0;
}
