// A main for the fuzz targets without libFuzzer: feeds every file named on
// the command line, and every regular file of every directory named there,
// to LLVMFuzzerTestOneInput once, in byte order of the names. The crashers'
// test replays tests/crashers/<target>/ through it in every build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

std::vector<uint8_t> ReadAll(const std::string &path, bool *pOk) {
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    *pOk = f != nullptr;
    if (!f) return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    *pOk = !std::ferror(f);
    std::fclose(f);
    return bytes;
}

}  // namespace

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
        std::vector<std::string> names;
        if (DIR *d = opendir(argv[i])) {
            while (dirent *e = readdir(d)) {
                const std::string path = std::string(argv[i]) + "/" + e->d_name;
                if (e->d_name[0] != '.' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(path);
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        files.insert(files.end(), names.begin(), names.end());
    }
    for (const std::string &path : files) {
        bool ok = false;
        const std::vector<uint8_t> bytes = ReadAll(path, &ok);
        if (!ok) {
            std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
            return 2;
        }
        std::fprintf(stderr, "replay: %s\n", path.c_str());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("replay: %zu files, none crashed\n", files.size());
    return 0;
}
