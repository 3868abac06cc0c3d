// bench-batch-limit: the decode of each picture to its new size by five
// paths, each timed in this process on one thread, best of ROUNDS:
//
//   huffman    the floor of any exact conversion: libjpeg-turbo reads every
//              coefficient (raw output, its inverse DCT replaced by one
//              that does nothing), from memory
//   lean       the same floor through the library's own coefficient loop
//              (JpegBlockRows.h, the loop its exact and smooth paths run),
//              whose sink does nothing: libjpeg's loop calls the transform
//              once per block, which costs a few percent by itself
//   exact      Rastrel_ImageObjectLoadStretched (nearest neighbour)
//   smooth     Rastrel_ImageObjectLoadSmooth (as pelorin-batch --resample smooth)
//   reference  what a careful libjpeg user writes for the exact path: a
//              plain full decode (islow, fancy upsampling) to BGR, then the
//              same nearest-neighbour sample (LibjpegReference.h), from
//              memory
//
//   bench-batch-limit ROUNDS (FILE W H)...
//
// BENCH_LIMIT_PATHS (a list of the names, say "exact,huffman") runs only
// those, for a profiler; the others print 0.
// The paths take turns on each picture, and the rounds go over the whole
// list, so that a busy moment of the machine falls on all of them alike.
// Prints one line per picture: "FILE huffman lean exact smooth reference"
// in seconds. No output file is written: the encode of the small picture is
// the same for every path.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <jpeglib.h>
#include <jpegint.h>

#include "JpegBlockRows.h"
#include "LibjpegReference.h"
#include "Rastrel.h"

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void NoTransform(j_decompress_ptr, jpeg_component_info *, JCOEFPTR, JSAMPARRAY, JDIMENSION) {}

struct NoBlocks final : kit::JpegBlockSink {
    void Blocks(int, JDIMENSION, JDIMENSION, JDIMENSION, const JBLOCK *, JSAMPARRAY) override {}
};

// Every coefficient entropy-decoded (and, for a progressive file, gathered
// over its scans), none transformed; the block rows go into one buffer.
// With lean, through the library's coefficient loop.
bool HuffmanOnly(const std::vector<unsigned char> &file, bool lean) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.raw_data_out = TRUE;
    jpeg_start_decompress(&cinfo);
    for (int c = 0; c < cinfo.num_components; ++c)
        cinfo.idct->inverse_DCT[c] = NoTransform;
    NoBlocks none;
    if (lean && !kit::UseBlockRows(&cinfo, &none))
        return false;
    JSAMPARRAY planes[MAX_COMPONENTS];
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info &comp = cinfo.comp_info[c];
        const JDIMENSION wide = (comp.width_in_blocks + JDIMENSION(comp.h_samp_factor)) * DCTSIZE;
        planes[c] = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, wide,
                                               JDIMENSION(comp.v_samp_factor * DCTSIZE));
    }
    const JDIMENSION lines = JDIMENSION(cinfo.max_v_samp_factor * DCTSIZE);
    while (cinfo.output_scanline < cinfo.output_height)
        if (jpeg_read_raw_data(&cinfo, planes, lines) == 0)
            break;
    const bool ok = cinfo.output_scanline >= cinfo.output_height;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

bool Reference(const std::vector<unsigned char> &file, int w, int h, std::vector<uint8_t> &small) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    DecodeSampled(cinfo, w, h, small);
    return true;
}

bool Exact(const char *path, int w, int h) {
    ImageHandle image = Rastrel_CreateEmptyImageObject();
    const bool ok = image && Rastrel_ImageObjectLoadStretched(image, path, w, h, nullptr);
    Rastrel_DestroyImageObject(image);
    return ok;
}

bool Smooth(const char *path, int w, int h) {
    ImageHandle image = Rastrel_CreateEmptyImageObject();
    const bool ok = image && Rastrel_ImageObjectLoadSmooth(image, path, w, h, nullptr);
    Rastrel_DestroyImageObject(image);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
#ifdef __GLIBC__
    // Every path's memory is kept for the next picture, the large blocks
    // too (the library keeps a progressive picture's coefficients in memory
    // of its thread; libjpeg's own would be mapped afresh each time), so
    // that no path pays for page faults the others are spared.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    if (argc < 5 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr, "usage: bench-batch-limit ROUNDS (FILE W H)...\n");
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    constexpr int kPaths = 5;
    const char *const names[kPaths] = {"huffman", "lean", "exact", "smooth", "reference"};
    const char *only = std::getenv("BENCH_LIMIT_PATHS");
    bool run[kPaths];
    for (int p = 0; p < kPaths; ++p)
        run[p] = !only || std::strstr(only, names[p]) != nullptr;
    std::vector<unsigned char> file;
    std::vector<uint8_t> small;
    struct Picture {
        const char *path;
        int w, h;
        double best[kPaths];
    };
    std::vector<Picture> pictures;
    for (int i = 2; i + 2 < argc; i += 3)
        pictures.push_back(Picture{argv[i], std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), {1e30, 1e30, 1e30, 1e30, 1e30}});
    // Round after round over the whole list, as a batch goes: what a path
    // keeps from one picture for the next (the library's filter weights for
    // a size) helps it only where the pictures before share that size.
    for (int r = 0; r < rounds; ++r)
        for (Picture &picture : pictures)
            for (int k = 0; k < kPaths; ++k) {
                const int p = (k + r) % kPaths;  // the first place goes round
                if (!run[p]) {
                    picture.best[p] = 0;
                    continue;
                }
                const char *path = picture.path;
                const double start = Now();
                bool ok = false;
                switch (p) {
                case 0: ok = ReadFileBytes(path, file) && HuffmanOnly(file, false); break;
                case 1: ok = ReadFileBytes(path, file) && HuffmanOnly(file, true); break;
                case 2: ok = Exact(path, picture.w, picture.h); break;
                case 3: ok = Smooth(path, picture.w, picture.h); break;
                default: ok = ReadFileBytes(path, file) && Reference(file, picture.w, picture.h, small); break;
                }
                const double took = Now() - start;
                if (!ok) {
                    std::fprintf(stderr, "bench-batch-limit: path %d failed on %s\n", p, path);
                    return 1;
                }
                picture.best[p] = std::min(picture.best[p], took);
            }
    for (const Picture &picture : pictures) {
        const double *best = picture.best;
        std::printf("%s %.6f %.6f %.6f %.6f %.6f\n", picture.path, best[0], best[1], best[2], best[3], best[4]);
    }
    return 0;
}
