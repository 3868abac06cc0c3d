// The newer formats' benchmark: each photo brought to W x H by the smooth
// conversion (Rastrel_ImageObjectLoadSmooth, as pelorin-batch's) and saved
// as JPEG, WebP, AVIF and JPEG XL at every quality of the list, on one
// thread, the file read from the page cache.
//
//   formats_bench PHOTO W H OUTDIR ROUNDS Q...
//
// writes OUTDIR/ref.png (the resized picture, losslessly: the SSIM
// reference), OUTDIR/FORMAT-Q.EXT for each quality, and prints
//   load SECONDS                the best of ROUNDS smooth loads
//   FORMAT Q SECONDS BYTES      the best of ROUNDS saves at Q
// A conversion's time is the load's plus the save's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "Rastrel.h"

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long long FileBytes(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: formats_bench PHOTO W H OUTDIR ROUNDS Q...\n");
        return 2;
    }
    const char *photo = argv[1];
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]), rounds = std::atoi(argv[5]);
    const std::string out = argv[4];
    ImageHandle image = Rastrel_CreateEmptyImageObject();
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const double t0 = Now();
        if (!Rastrel_ImageObjectLoadSmooth(image, photo, w, h, nullptr)) {
            std::fprintf(stderr, "formats_bench: %s does not load\n", photo);
            return 1;
        }
        best = std::min(best, Now() - t0);
    }
    std::printf("load %.6f\n", best);
    if (!Rastrel_SaveImageObject(image, (out + "/ref.png").c_str(), 0))
        return 1;
    const char *formats[] = {"jpg", "webp", "avif", "jxl"};
    for (const char *format : formats)
        for (int i = 6; i < argc; ++i) {
            const int q = std::atoi(argv[i]);
            const std::string path = out + "/" + format + "-" + std::to_string(q) + "." + format;
            double save = 1e30;
            for (int r = 0; r < rounds; ++r) {
                const double t0 = Now();
                if (!Rastrel_SaveImageObject(image, path.c_str(), q)) {
                    std::fprintf(stderr, "formats_bench: %s not written\n", path.c_str());
                    return 1;
                }
                save = std::min(save, Now() - t0);
            }
            std::printf("%s %d %.6f %lld\n", format, q, save, FileBytes(path));
        }
    Rastrel_DestroyImageObject(image);
    return 0;
}
