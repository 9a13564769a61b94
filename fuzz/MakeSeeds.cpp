// Writes every fuzz target's seed inputs, made in code, into FOLDER/<name>/ (one file each), for the
// fuzzers to start from. A target with seeds adds one line to the table in main.
#include "ApiFuzz.h"
#include "BlitFuzz.h"
#include "BmpFuzz.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Seeds = std::vector<std::vector<uint8_t>>;

bool Write(const std::filesystem::path& folder, const char* name, const Seeds& seeds) {
    const std::filesystem::path into = folder / name;
    std::error_code error;
    std::filesystem::create_directories(into, error);
    int n = 0;
    for (const auto& seed : seeds) {
        char file[32];
        snprintf(file, sizeof file, "seed-%03d", n++);
        std::ofstream out(into / file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
        if (!out) {
            fprintf(stderr, "MakeSeeds: cannot write %s\n", (into / file).string().c_str());
            return false;
        }
    }
    printf("MakeSeeds: %d seeds in %s\n", n, into.string().c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    bool ok = Write(folder, "bmp", dibfuzz::SeedImages());
    ok = Write(folder, "blit", dibfuzz::BlitSeeds()) && ok;
    ok = Write(folder, "api", dibfuzz::ApiSeeds()) && ok;
    return ok ? 0 : 1;
}
