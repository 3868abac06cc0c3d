// pelorin-corpus: writes the seed pictures, or the whole fault corpus, as
// files, for the fuzzers' seed corpora and for looking at one fault by hand.
//
//   pelorin-corpus seeds DIR    DIR/<ext>/<seed>.<ext> for every seed
//   pelorin-corpus faults DIR   DIR/<ext>/<seed>/<fault>.<ext> for every fault
//   pelorin-corpus hostile DIR  DIR/<ext>/hostile/<name>.<ext>, the crafted files only
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "FaultMutations.h"
#include "HostileImages.h"
#include "SeedImages.h"
#include "TestSupport.h"

namespace {

bool MakeDirs(const std::string &path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "pelorin-corpus: cannot make %s: %s\n", part.c_str(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

bool WriteFile(const std::string &path, const faults::Bytes &bytes) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && !MakeDirs(path.substr(0, slash))) return false;
    if (!support::WriteBytes(path, bytes)) {
        std::fprintf(stderr, "pelorin-corpus: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    const bool hostile = argc == 3 && std::strcmp(argv[1], "hostile") == 0;
    if (argc != 3 || (std::strcmp(argv[1], "seeds") != 0 && std::strcmp(argv[1], "faults") != 0 && !hostile)) {
        std::fprintf(stderr, "usage: pelorin-corpus seeds|faults|hostile DIR\n");
        return 2;
    }
    const std::string dir = argv[2];
    size_t written = 0;
    if (std::strcmp(argv[1], "seeds") == 0) {
        for (const faults::Seed &seed : faults::MakeAllSeeds()) {
            if (!WriteFile(dir + "/" + seed.ext + "/" + seed.name + "." + seed.ext, seed.bytes)) return 1;
            ++written;
        }
    } else {
        for (const faults::Fault &fault : hostile ? faults::MakeHostileFiles() : faults::MakeAllFaults()) {
            if (!WriteFile(dir + "/" + fault.name + "." + fault.ext, fault.bytes)) return 1;
            ++written;
        }
    }
    std::printf("pelorin-corpus: %zu files in %s\n", written, dir.c_str());
    return 0;
}
