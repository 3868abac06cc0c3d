// A main for the fuzz targets without libFuzzer: feeds every file named on
// the command line, and every regular file of every directory named there,
// to LLVMFuzzerTestOneInput once, in byte order of the names. The crashers'
// test replays tests/crashers/<target>/ through it in every build.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "TestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (stat(argv[i], &st) != 0) {
            // A target's folder of crashers exists only once it has one.
            std::fprintf(stderr, "replay: nothing at %s, nothing replayed from it\n", argv[i]);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            files.push_back(argv[i]);
            continue;
        }
        for (const std::string &name : support::ListDir(argv[i])) {
            const std::string path = std::string(argv[i]) + "/" + name;
            if (name[0] != '.' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
        }
    }
    for (const std::string &path : files) {
        const support::Bytes bytes = support::ReadBytes(path);
        struct stat st;
        // An empty read of a file that is not empty is a read that failed.
        if (bytes.empty() && (stat(path.c_str(), &st) != 0 || st.st_size != 0)) {
            std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
            return 2;
        }
        std::fprintf(stderr, "replay: %s\n", path.c_str());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("replay: %zu files, none crashed\n", files.size());
    return 0;
}
