// Writes the PNG seed images of PngFuzz.h into a folder, one file each, for the fuzzer to start from.
#include "PngFuzz.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    int n = 0;
    for (const auto& seed : dibfuzz::PngSeedImages()) {
        char name[32];
        snprintf(name, sizeof name, "seed-%03d.png", n++);
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
        if (!out) {
            fprintf(stderr, "PngSeeds: cannot write %s\n", (folder / name).string().c_str());
            return 1;
        }
    }
    printf("PngSeeds: %d seeds in %s\n", n, folder.string().c_str());
    return 0;
}
