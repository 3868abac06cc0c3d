#include "JpegColour.h"

namespace kit {

namespace {

// The library's tables, built once.
struct YccTables {
    int crToRed[256];
    int cbToBlue[256];
    int32_t crToGreen[256];
    int32_t cbToGreen[256];

    YccTables() {
        constexpr int kScaleBits = 16;
        constexpr int32_t kHalf = int32_t(1) << (kScaleBits - 1);
        auto fix = [](double v) { return static_cast<int32_t>(v * (1L << kScaleBits) + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const int32_t x = i - 128;
            crToRed[i] = static_cast<int>((fix(1.40200) * x + kHalf) >> kScaleBits);
            cbToBlue[i] = static_cast<int>((fix(1.77200) * x + kHalf) >> kScaleBits);
            crToGreen[i] = -fix(0.71414) * x;
            cbToGreen[i] = -fix(0.34414) * x + kHalf;
        }
    }
};

const YccTables &Ycc() {
    static const YccTables tables;
    return tables;
}

inline uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void YccRowToBgr(const uint8_t *pY, const uint8_t *pCb, const uint8_t *pCr, uint8_t *pBgr, int32_t count) {
    const YccTables &t = Ycc();
    for (int32_t x = 0; x < count; ++x, pBgr += 3) {
        const int y = pY[x], cb = pCb[x], cr = pCr[x];
        pBgr[0] = Clamp(y + t.cbToBlue[cb]);
        pBgr[1] = Clamp(y + static_cast<int>((t.cbToGreen[cb] + t.crToGreen[cr]) >> 16));
        pBgr[2] = Clamp(y + t.crToRed[cr]);
    }
}

}  // namespace kit
