// bench-batch-turbo: the direct TurboJPEG program that pelorin-batch --jobs 1
// is measured against. For each picture: read the file, decode it in full to
// blue-green-red, take the nearest-neighbour sample of pelorin-batch
// (pixel (x * W / w, y * H / h)), encode at the quality given with Huffman
// tables made for the picture and the accurate DCT (as pelorin-batch and a
// plain libjpeg program do), write the file: the same bytes as
// pelorin-batch's.
//
//   bench-batch-turbo OUT_DIR WIDTH HEIGHT QUALITY PICTURE...
//
// It gets the allocator settings pelorin-batch's main makes, so that a
// buffer freed after one picture is reused for the next.
#include <turbojpeg.h>

#include "LibjpegReference.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char **argv)
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    if (argc < 6) {
        std::fprintf(stderr, "usage: bench-batch-turbo OUT_DIR WIDTH HEIGHT QUALITY PICTURE...\n");
        return 2;
    }
    setenv("TJ_OPTIMIZE", "1", 1);  // optimised Huffman tables, as pelorin-batch writes
    const std::string out = argv[1];
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), quality = std::atoi(argv[4]);
    tjhandle decoder = tjInitDecompress(), encoder = tjInitCompress();
    std::vector<unsigned char> file, small(size_t(width) * height * 3);
    int failed = 0;
    for (int i = 5; i < argc; ++i) {
        int w = 0, h = 0, sub = 0, space = 0;
        if (!ReadFileBytes(argv[i], file) ||
            tjDecompressHeader3(decoder, file.data(), file.size(), &w, &h, &sub, &space) != 0) {
            ++failed;
            continue;
        }
        unsigned char *pFull = static_cast<unsigned char *>(std::malloc(size_t(w) * h * 3));
        if (!pFull || tjDecompress2(decoder, file.data(), file.size(), pFull, w, 0, h, TJPF_BGR, 0) != 0) {
            std::free(pFull);
            ++failed;
            continue;
        }
        for (int y = 0; y < height; ++y) {
            const unsigned char *pRow = pFull + size_t(int64_t(y) * h / height) * w * 3;
            unsigned char *pOut = small.data() + size_t(y) * width * 3;
            for (int x = 0; x < width; ++x)
                std::memcpy(pOut + x * 3, pRow + size_t(int64_t(x) * w / width) * 3, 3);
        }
        std::free(pFull);
        unsigned char *pJpeg = nullptr;
        unsigned long size = 0;
        // TurboJPEG compresses with the fast forward DCT unless told
        // otherwise; libjpeg's default, and pelorin-batch's, is the accurate
        // one, and the pixels differ (by up to 27 levels in two pixels of
        // three). The decode's default is already the accurate transform
        // and fancy upsampling, as a plain libjpeg program's.
        if (tjCompress2(encoder, small.data(), width, 0, height, TJPF_BGR, &pJpeg, &size, TJSAMP_420,
                        quality, TJFLAG_ACCURATEDCT) != 0) {
            ++failed;
            continue;
        }
        const char *base = std::strrchr(argv[i], '/');
        FILE *pOut = std::fopen((out + "/" + (base ? base + 1 : argv[i])).c_str(), "wb");
        if (!pOut || std::fwrite(pJpeg, 1, size, pOut) != size)
            ++failed;
        if (pOut)
            std::fclose(pOut);
        tjFree(pJpeg);
    }
    tjDestroy(decoder);
    tjDestroy(encoder);
    return failed == 0 ? 0 : 1;
}
