// The conversion paths of the smooth-resize benchmark, each timed in this
// process on one thread, the file read from the page cache every round:
//
//   smooth_bench sizes W H FILE...            "FILE w h": the largest size
//                                             within W x H keeping proportions
//   smooth_bench time PATH,... ROUNDS OUTDIR (FILE w h)...
//                                             best time of ROUNDS and bytes of
//                                             each output (OUTDIR/PATH/NAME.jpg),
//                                             as "FILE PATH seconds bytes"
//   smooth_bench encode SRC DST               SRC (any format) saved at q80
//
// PATH is smooth (Rastrel_ImageObjectLoadSmooth, as pelorin-batch's smooth
// conversion, and a save at quality 80), exact (load, nearest-neighbour stretch, save) or
// turbo (the exact path straight on libjpeg-turbo: full decode, the same
// nearest-neighbour mapping, encode with optimised tables at quality 80).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "LibjpegReference.h"
#include "Rastrel.h"

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool ConvertWithLibrary(const char *src, const char *dst, int w, int h, bool smooth) {
    ImageHandle image = Rastrel_CreateEmptyImageObject();
    bool ok = image != nullptr;
    if (smooth)
        ok = ok && Rastrel_ImageObjectLoadSmooth(image, src, w, h, nullptr);
    else
        ok = ok && Rastrel_ImageObjectLoad(image, src) && Rastrel_StretchImageObject(image, w, h);
    ok = ok && Rastrel_SaveImageObject(image, dst, 80);
    Rastrel_DestroyImageObject(image);
    return ok;
}

long FileBytes(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
}

int Sizes(int argc, char **argv) {
    const double W = std::atof(argv[2]), H = std::atof(argv[3]);
    for (int i = 4; i < argc; ++i) {
        int32_t size[2];
        if (!Rastrel_GetImageSize(argv[i], size)) {
            std::fprintf(stderr, "smooth_bench: %s does not decode\n", argv[i]);
            return 1;
        }
        const double scale = std::min(W / size[0], H / size[1]);
        std::printf("%s %ld %ld\n", argv[i], std::max(1L, std::lround(size[0] * scale)),
                    std::max(1L, std::lround(size[1] * scale)));
    }
    return 0;
}

// The paths take turns on each photo, round after round, so that a change
// in the machine's load falls on all of them alike.
int Time(int argc, char **argv) {
    std::vector<std::string> paths;
    for (std::string list = argv[2]; !list.empty();) {
        const size_t comma = list.find(',');
        paths.push_back(list.substr(0, comma));
        list = comma == std::string::npos ? "" : list.substr(comma + 1);
    }
    const int rounds = std::max(1, std::atoi(argv[3]));
    const std::string outDir = argv[4];
    for (int i = 5; i + 2 < argc; i += 3) {
        const char *src = argv[i];
        const int w = std::atoi(argv[i + 1]), h = std::atoi(argv[i + 2]);
        std::string name = src;
        name = name.substr(name.find_last_of('/') + 1);
        name = name.substr(0, name.find_last_of('.')) + ".jpg";
        std::vector<double> best(paths.size(), 1e30);
        for (int r = 0; r < rounds; ++r) {
            for (size_t p = 0; p < paths.size(); ++p) {
                const std::string dst = outDir + "/" + paths[p] + "/" + name;
                const double start = Now();
                const bool ok = paths[p] == "turbo"
                                    ? ConvertWithLibjpeg(src, dst.c_str(), w, h, 80)
                                    : ConvertWithLibrary(src, dst.c_str(), w, h, paths[p] == "smooth");
                const double took = Now() - start;
                if (!ok) {
                    std::fprintf(stderr, "smooth_bench: %s failed on %s\n", paths[p].c_str(), src);
                    return 1;
                }
                best[p] = std::min(best[p], took);
            }
        }
        for (size_t p = 0; p < paths.size(); ++p)
            std::printf("%s %s %.6f %ld\n", src, paths[p].c_str(), best[p],
                        FileBytes(outDir + "/" + paths[p] + "/" + name));
    }
    return 0;
}

int Encode(char **argv) {
    ImageHandle image = Rastrel_CreateImageObjectByFile(argv[2]);
    const bool ok = image && Rastrel_SaveImageObject(image, argv[3], 80);
    Rastrel_DestroyImageObject(image);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "sizes" && argc >= 4)
        return Sizes(argc, argv);
    if (mode == "time" && argc >= 5)
        return Time(argc, argv);
    if (mode == "encode" && argc == 4)
        return Encode(argv);
    std::fprintf(stderr, "usage: smooth_bench sizes W H FILE... | time PATH,... ROUNDS OUTDIR (FILE w h)... | "
                         "encode SRC DST\n");
    return 2;
}
