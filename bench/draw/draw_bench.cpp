// Painting benchmark: what the picture panel does on every paint (a 488 x
// 325 view at 1:1 out of a 24-megapixel 24-bit picture, through
// Rastrel_DrawImageObjectRectOnDCRect into a 32-bit device context) beside a
// plain row-by-row memcpy of the same bytes from an identical buffer; and the
// batch page's preview (the whole picture stretched into 160 x 120).
//
//   draw_bench WORKDIR     makes WORKDIR/picture.bmp once, then measures
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Rastrel.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;  // 24 megapixels
constexpr int32_t kViewWidth = 488, kViewHeight = 325;
constexpr int32_t kRuler = 32;  // the panel draws beside its rulers
constexpr size_t kStride = ((24 * size_t(kWidth) + 31) / 32) * 4;
constexpr int kRounds = 400, kTrials = 7;

volatile unsigned g_Sink = 0;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The pixel buffer as a bottom-up 24-bit DIB holds it: smooth gradients with
// some noise, so no two rows are alike.
std::vector<uint8_t> MakeBits() {
    std::vector<uint8_t> bits(kStride * kHeight);
    uint32_t seed = 2024;
    for (int32_t row = 0; row < kHeight; ++row) {
        uint8_t *p = bits.data() + size_t(row) * kStride;
        for (int32_t x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint8_t noise = uint8_t(seed >> 28);
            p[3 * x] = uint8_t(x / 24 + noise);
            p[3 * x + 1] = uint8_t(row / 16 + noise);
            p[3 * x + 2] = uint8_t((x + row) / 40 + noise);
        }
    }
    return bits;
}

void Put32(FILE *f, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

void WriteBmp(const std::string &path, const std::vector<uint8_t> &bits) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fwrite("BM", 1, 2, f);
    Put32(f, uint32_t(54 + bits.size()));
    Put32(f, 0);
    Put32(f, 54);
    Put32(f, 40);
    Put32(f, kWidth);
    Put32(f, kHeight);
    Put32(f, 1 | (24u << 16));  // planes, bits per pixel
    for (int i = 0; i < 6; ++i)
        Put32(f, 0);
    std::fwrite(bits.data(), 1, bits.size(), f);
    if (std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// Best per-call time in microseconds over kTrials trials of kRounds calls.
double Measure(const std::function<void(int)> &call) {
    double best = 1e30;
    for (int t = 0; t < kTrials; ++t) {
        const double start = Now();
        for (int r = 0; r < kRounds; ++r)
            call(r);
        best = std::min(best, (Now() - start) / kRounds);
    }
    return best * 1e6;
}

struct ViewOrigin {
    int32_t x, y;
};

ViewOrigin ViewAt(int round, bool moving) {
    if (!moving)
        return {kWidth / 2 - kViewWidth / 2, kHeight / 2 - kViewHeight / 2};
    // Scrolling through the picture: a new region every paint.
    return {int32_t((round * 977) % (kWidth - kViewWidth)), int32_t((round * 331) % (kHeight - kViewHeight))};
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_bench WORKDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    mkdir(dir.c_str(), 0777);
    const std::string path = dir + "/picture.bmp";
    std::vector<uint8_t> bits = MakeBits();
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || size_t(st.st_size) != 54 + bits.size())
        WriteBmp(path, bits);

    ImageHandle image = Rastrel_CreateImageObjectByFile(path.c_str());
    if (!image) {
        std::fprintf(stderr, "draw_bench: %s does not load\n", path.c_str());
        return 1;
    }

    // The panel's memory context: client area = view + rulers.
    const int32_t clientWidth = kViewWidth + kRuler, clientHeight = kViewHeight + kRuler;
    std::vector<uint32_t> panel(size_t(clientWidth) * clientHeight, 0xFFFFFFFFu);
    RastrelDeviceContext dc{};
    dc.pBits = reinterpret_cast<uint8_t *>(panel.data());
    dc.nWidth = clientWidth;
    dc.nHeight = clientHeight;
    dc.nStride = clientWidth * 4;
    dc.nBitsPerPixel = 32;
    std::vector<uint8_t> copy(size_t(kViewWidth) * 3 * kViewHeight);

    std::printf("picture %d x %d, 24 bits; view %d x %d at 1:1; best of %d trials of %d paints\n", kWidth, kHeight,
                kViewWidth, kViewHeight, kTrials, kRounds);
    for (bool moving : {false, true}) {
        auto paint = [&](int r) {
            const ViewOrigin v = ViewAt(r, moving);
            const RastrelRect src = {v.x, v.y, v.x + kViewWidth, v.y + kViewHeight};
            const RastrelRect dest = {kRuler, kRuler, clientWidth, clientHeight};
            Rastrel_DrawImageObjectRectOnDCRect(image, &dc, src, dest);
        };
        auto memcpyRows = [&](int r) {
            const ViewOrigin v = ViewAt(r, moving);
            for (int32_t y = 0; y < kViewHeight; ++y) {
                const size_t row = size_t(kHeight - 1 - (v.y + y));  // bottom-up buffer
                std::memcpy(copy.data() + size_t(y) * kViewWidth * 3, bits.data() + row * kStride + size_t(v.x) * 3,
                            size_t(kViewWidth) * 3);
            }
        };
        // Interleaved, so both sides meet the same machine state.
        double drawUs = 1e30, copyUs = 1e30;
        for (int pass = 0; pass < 3; ++pass) {
            drawUs = std::min(drawUs, Measure(paint));
            copyUs = std::min(copyUs, Measure(memcpyRows));
        }
        std::printf("%-14s draw %8.1f us   memcpy of the rows %8.1f us   ratio %.2f\n",
                    moving ? "scrolling view" : "same view", drawUs, copyUs, drawUs / copyUs);
    }

    std::vector<uint32_t> preview(160 * 120);
    RastrelDeviceContext previewDc{};
    previewDc.pBits = reinterpret_cast<uint8_t *>(preview.data());
    previewDc.nWidth = 160;
    previewDc.nHeight = 120;
    previewDc.nStride = 160 * 4;
    previewDc.nBitsPerPixel = 32;
    const double previewUs =
        Measure([&](int) { Rastrel_DrawImageObjectOnDCRect(image, &previewDc, RastrelRect{0, 0, 160, 120}); });
    std::printf("%-14s draw %8.1f us   (whole picture stretched into 160 x 120)\n", "preview", previewUs);

    // Keep the copies observable, so none of them is optimised away.
    unsigned sum = 0;
    for (uint8_t b : copy)
        sum += b;
    for (uint32_t p : panel)
        sum += p;
    g_Sink = sum;
    Rastrel_DestroyImageObject(image);
    return 0;
}
