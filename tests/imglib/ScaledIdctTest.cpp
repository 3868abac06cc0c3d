// The smooth decode's reduced inverse DCT (JpegScaledIdct.h): its vector
// code gives the plain code's values for every size, on ordinary and
// hostile blocks, in runs of every length around its eight blocks at a
// time, and writes only where a row has room.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "CpuFeatures.h"
#include "JpegScaledIdct.h"

namespace {

// Blocks of every kind the entropy decoder leaves: a first coefficient
// alone, ordinary small values, the ends of the range, nothing at all.
std::vector<JBLOCK> Blocks(int count) {
    std::vector<JBLOCK> blocks(static_cast<size_t>(count));
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 64; ++k) {
            const uint32_t r = next();
            switch (i % 4) {
            case 0: blocks[size_t(i)][k] = JCOEF(k == 0 ? int(r % 2047) - 1023 : 0); break;
            case 1: blocks[size_t(i)][k] = JCOEF(int(r % 61) - 30); break;
            case 2: blocks[size_t(i)][k] = JCOEF((r & 1) ? 32767 : -32768); break;
            default: blocks[size_t(i)][k] = 0; break;
            }
        }
    return blocks;
}

}  // namespace

TEST(ScaledIdct, VectorCodeGivesThePlainValues) {
    if (!kit::HaveAvx2())
        GTEST_SKIP() << "this processor lacks AVX2";
    JQUANT_TBL ordinary{}, hostile{};
    for (int k = 0; k < 64; ++k) {
        ordinary.quantval[k] = UINT16(1 + (k * 7) % 50);
        hostile.quantval[k] = UINT16(65535 - k * 97);
    }
    const std::vector<JBLOCK> blocks = Blocks(23);
    constexpr int16_t kUntouched = 0x5A5A;
    constexpr JDIMENSION kFirst = 2;
    for (const JQUANT_TBL *pQuant : {&ordinary, &hostile})
        for (int rows = 1; rows <= 8; ++rows)
            for (int columns = 1; columns <= 8; ++columns) {
                kit::ScaledIdct idct;
                kit::MakeScaledIdct(*pQuant, rows, columns, &idct);
                for (JDIMENSION count : {1u, 7u, 8u, 9u, 23u}) {
                    // Each row: the run's samples, the room of 8 values past
                    // them, and 8 more that nothing may touch.
                    const size_t begin = kFirst * size_t(columns), end = begin + count * size_t(columns);
                    const size_t width = end + 16;
                    std::vector<std::vector<int16_t>> vector(size_t(rows), std::vector<int16_t>(width, kUntouched));
                    std::vector<std::vector<int16_t>> plain = vector;
                    std::vector<int16_t *> vectorRows, plainRows;
                    for (int y = 0; y < rows; ++y) {
                        vectorRows.push_back(vector[size_t(y)].data());
                        plainRows.push_back(plain[size_t(y)].data());
                    }
                    kit::ScaledIdctBlocksAvx2(idct, blocks.data(), count, vectorRows.data(), kFirst);
                    kit::ScaledIdctBlocksPlain(idct, blocks.data(), count, plainRows.data(), kFirst);
                    const std::string what = std::to_string(rows) + " x " + std::to_string(columns) + ", " +
                                             std::to_string(count) + " blocks";
                    for (int y = 0; y < rows; ++y) {
                        const std::vector<int16_t> &v = vector[size_t(y)], &p = plain[size_t(y)];
                        for (size_t x = 0; x < begin; ++x)
                            ASSERT_EQ(v[x], kUntouched) << what;
                        for (size_t x = begin; x < end; ++x) {
                            ASSERT_EQ(v[x], p[x]) << what << ", row " << y << ", sample " << x;
                            ASSERT_TRUE(p[x] >= 0 && p[x] <= 255 * 64) << what;
                        }
                        for (size_t x = end + 8; x < width; ++x)
                            ASSERT_EQ(v[x], kUntouched) << what;
                        for (size_t x = end; x < width; ++x)
                            ASSERT_EQ(p[x], kUntouched) << what;
                    }
                }
            }
}
