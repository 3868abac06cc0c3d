// Median cut on a histogram of 5-bit-per-channel colours: the box of
// colours with the most pixels spread along the longest side is split at
// its pixel median, until there are 256 boxes or none can be split; each
// box becomes the mean of its pixels, and every pixel takes its box.
#include "ColourQuantizer.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "PixelRows.h"

namespace kit {

namespace {

constexpr int kLevels = 32;
constexpr int kBins = kLevels * kLevels * kLevels;

inline int BinOf(int r, int g, int b) { return (r * kLevels + g) * kLevels + b; }

struct Box {
    int lo[3], hi[3];  // inclusive, per channel (red, green, blue)
    uint64_t pixels = 0;
};

uint64_t CountIn(const Box &box, const uint32_t *pCounts) {
    uint64_t n = 0;
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int b = box.lo[2]; b <= box.hi[2]; ++b)
                n += pCounts[BinOf(r, g, b)];
    return n;
}

// Shrinks the box to the colours it really holds.
void Shrink(Box &box, const uint32_t *pCounts) {
    int lo[3] = {kLevels, kLevels, kLevels}, hi[3] = {-1, -1, -1};
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int b = box.lo[2]; b <= box.hi[2]; ++b)
                if (pCounts[BinOf(r, g, b)]) {
                    const int c[3] = {r, g, b};
                    for (int i = 0; i < 3; ++i) {
                        lo[i] = std::min(lo[i], c[i]);
                        hi[i] = std::max(hi[i], c[i]);
                    }
                }
    if (hi[0] >= 0)
        for (int i = 0; i < 3; ++i)
            box.lo[i] = lo[i], box.hi[i] = hi[i];
}

// Splits box along its longest side at the pixel median; false when it
// holds one colour only.
bool Split(Box &box, Box *pOther, const uint32_t *pCounts) {
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (box.hi[i] - box.lo[i] > box.hi[axis] - box.lo[axis])
            axis = i;
    if (box.hi[axis] == box.lo[axis])
        return false;
    uint64_t seen = 0;
    int cut = box.lo[axis];
    for (int v = box.lo[axis]; v < box.hi[axis]; ++v) {
        Box slice = box;
        slice.lo[axis] = slice.hi[axis] = v;
        seen += CountIn(slice, pCounts);
        cut = v;
        if (seen * 2 >= box.pixels)
            break;
    }
    *pOther = box;
    box.hi[axis] = cut;
    pOther->lo[axis] = cut + 1;
    box.pixels = CountIn(box, pCounts);
    pOther->pixels = CountIn(*pOther, pCounts);
    Shrink(box, pCounts);
    Shrink(*pOther, pCounts);
    return true;
}

}  // namespace

bool QuantizeToPalette(const KitImage &image, RGBQUAD *pPalette, uint8_t *pIndices) {
    const int32_t width = image.Width(), height = image.Height();
    std::unique_ptr<uint32_t[]> counts(new (std::nothrow) uint32_t[kBins]());
    std::unique_ptr<uint8_t[]> bgr(new (std::nothrow) uint8_t[size_t(width) * 3]);
    std::unique_ptr<uint16_t[]> bins(new (std::nothrow) uint16_t[size_t(width) * size_t(height)]);
    std::unique_ptr<uint8_t[]> boxOfBin(new (std::nothrow) uint8_t[kBins]);
    if (!counts || !bgr || !bins || !boxOfBin)
        return false;

    // Counts saturate rather than wrap: a picture of 1 GiB may hold more
    // than 2^32 pixels of one colour only in theory, but stay safe.
    for (int32_t y = 0; y < height; ++y) {
        RowToBgr(image, y, bgr.get());
        uint16_t *pBins = bins.get() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t *p = bgr.get() + 3 * size_t(x);
            const int bin = BinOf(p[2] >> 3, p[1] >> 3, p[0] >> 3);
            pBins[x] = uint16_t(bin);
            if (counts[bin] != UINT32_MAX)
                ++counts[bin];
        }
    }

    std::vector<Box> boxes;
    boxes.reserve(256);
    Box all{{0, 0, 0}, {kLevels - 1, kLevels - 1, kLevels - 1}, 0};
    all.pixels = CountIn(all, counts.get());
    Shrink(all, counts.get());
    boxes.push_back(all);
    while (boxes.size() < 256) {
        // The box with the most pixels times its longest side.
        size_t best = boxes.size();
        uint64_t bestScore = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box &b = boxes[i];
            const int side = std::max({b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]});
            const uint64_t score = b.pixels * uint64_t(side);
            if (side > 0 && score >= bestScore) {
                best = i;
                bestScore = score;
            }
        }
        if (best == boxes.size())
            break;
        Box other;
        if (!Split(boxes[best], &other, counts.get()))
            break;
        boxes.push_back(other);
    }

    for (int i = 0; i < 256; ++i)
        pPalette[i] = RGBQUAD{0, 0, 0, 0};
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box &box = boxes[i];
        uint64_t sum[3] = {0, 0, 0}, n = 0;
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    const int bin = BinOf(r, g, b);
                    boxOfBin[bin] = uint8_t(i);
                    const uint64_t c = counts[bin];
                    sum[0] += c * uint64_t(r), sum[1] += c * uint64_t(g), sum[2] += c * uint64_t(b);
                    n += c;
                }
        if (n) {
            // Mean of 5-bit levels, back to 8 bits (level * 255 / 31).
            auto level = [&](int c) { return uint8_t((sum[c] * 255 + n * 31 / 2) / (n * 31)); };
            pPalette[i] = RGBQUAD{level(2), level(1), level(0), 0};
        }
    }
    const size_t pixels = size_t(width) * size_t(height);
    for (size_t i = 0; i < pixels; ++i)
        pIndices[i] = boxOfBin[bins[i]];
    return true;
}

}  // namespace kit
