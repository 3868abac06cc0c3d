// Crafted files that once cost a decoder seconds to minutes or gigabytes
// (HostileImages.h makes them): each is refused, or clipped, after no more
// work than a normal decode of the same size and within a few megabytes
// beyond its own picture. Work is counted, never timed: a JPEG's by the
// scans libjpeg had begun when its decompressor was destroyed; memory is the
// largest single allocation AllocWatch sees (none in the sanitizer builds,
// which skip those checks).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "AllocWatch.h"
#include "HostileImages.h"
#include "Rastrel.h"
#include "SeedImages.h"
#include "TestSupport.h"

namespace faults {
namespace {

using support::WriteBytes;

constexpr size_t kMiB = size_t(1) << 20;

struct LoadResult {
    bool loaded = false;
    bool valid = false;  // what the size probe said
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // blue, green, red, 0xFF top row first
    size_t largest = 0;            // largest single allocation of the load
};

// Loads path, draws the picture onto a surface of its size and probes it.
LoadResult Load(const std::string &path) {
    LoadResult r;
    AllocWatch_Reset();
    ImageHandle h = Rastrel_CreateImageObjectByFile(path.c_str());
    r.largest = AllocWatch_Largest();
    r.valid = Rastrel_IsValidImage(path.c_str()) == 1;
    if (!h) return r;
    r.loaded = true;
    int32_t size[2] = {0, 0};
    Rastrel_GetSizeOfImageObject(h, size);
    r.width = size[0];
    r.height = size[1];
    if (int64_t(r.width) * r.height <= 1 << 20) {
        r.pixels.assign(size_t(r.width) * size_t(r.height), 0);
        RastrelDeviceContext dc{};
        dc.pBits = reinterpret_cast<uint8_t *>(r.pixels.data());
        dc.nWidth = r.width;
        dc.nHeight = r.height;
        dc.nStride = r.width * 4;
        dc.nBitsPerPixel = 32;
        Rastrel_DrawImageObjectOnDC(h, &dc, 0, 0);
    }
    Rastrel_DestroyImageObject(h);
    return r;
}

LoadResult LoadBytes(const support::TempDir &dir, const std::string &ext, const Bytes &bytes) {
    const std::string path = dir.File("hostile." + ext);
    EXPECT_TRUE(WriteBytes(path, bytes));
    return Load(path);
}

std::atomic<int> g_mostScans{0};

// The most scans any decompressor destroyed since the last call had begun:
// how far into its coded data the library's decode of a file went.
int TakeMostScans() { return g_mostScans.exchange(0); }

}  // namespace
}  // namespace faults

// Every decompressor the library makes is destroyed through here on its way
// out, whether the decode succeeded or not (the test exports it, so it
// stands before libjpeg's own for libRastrel.so).
extern "C" void jpeg_destroy_decompress(j_decompress_ptr pInfo) {
    using Destroy = void (*)(j_decompress_ptr);
    static const Destroy real = reinterpret_cast<Destroy>(dlsym(RTLD_NEXT, "jpeg_destroy_decompress"));
    const int scans = pInfo->input_scan_number;
    int seen = faults::g_mostScans.load();
    while (scans > seen && !faults::g_mostScans.compare_exchange_weak(seen, scans)) {
    }
    real(pInfo);
}

namespace faults {
namespace {

// ---- JPEG --------------------------------------------------------------

// Before, each of 2000 repetitions of the last scan was decoded over the
// whole 2048 x 2048 picture (some 300 times a normal decode), and the file
// was reported as converted. Now the load and the probe stop at the first
// repetition: one scan past those of the same file without them.
TEST(HostileJpeg, RepeatedScanIsRefusedAtItsFirstRepetition) {
    support::TempDir dir;
    for (bool arithmetic : {false, true}) {
        SCOPED_TRACE(arithmetic ? "arithmetic" : "huffman");
        const std::string normal = dir.File("normal.jpg"), hostile = dir.File("hostile.jpg");
        ASSERT_TRUE(WriteBytes(normal, MakeJpegRepeatedScan(2048, 0, arithmetic)));
        ASSERT_TRUE(WriteBytes(hostile, MakeJpegRepeatedScan(2048, 2000, arithmetic)));
        for (const bool probe : {false, true}) {
            SCOPED_TRACE(probe ? "probe" : "load");
            auto decode = [probe](const std::string &path) {
                TakeMostScans();
                if (probe)
                    return Rastrel_IsValidImage(path.c_str()) == 1;
                ImageHandle h = Rastrel_CreateImageObjectByFile(path.c_str());
                if (h) Rastrel_DestroyImageObject(h);
                return h != nullptr;
            };
            ASSERT_TRUE(decode(normal));
            const int normalScans = TakeMostScans();
            ASSERT_GT(normalScans, 1) << "the decoder was not seen";
            EXPECT_FALSE(decode(hostile));
            EXPECT_LE(TakeMostScans(), normalScans + 1);
        }
    }
}

// Every scan of these is legal; past 500 the file is refused all the same,
// by the load and the probe alike.
TEST(HostileJpeg, MoreThanFiveHundredScansAreRefused) {
    support::TempDir dir;
    const struct {
        int scans;
        bool loads;
    } cases[] = {{64, true}, {500, true}, {501, false}, {694, false}};
    for (const auto &c : cases) {
        const LoadResult r = LoadBytes(dir, "jpg", MakeJpegWithScans(48, c.scans));
        EXPECT_EQ(r.loaded, c.loads) << c.scans << " scans";
        EXPECT_EQ(r.valid, c.loads) << c.scans << " scans";
    }
}

// Warnings are told apart by their codes: stray bytes between markers are
// harmless, a bad arithmetic code (whose number depends on how libjpeg was
// built) and a file cut short lose pixels.
TEST(HostileJpeg, WarningsThatLosePixelsRefuseTheFile) {
    support::TempDir dir;
    const Bytes plain = MakeJpeg(16, 16, 3, false);
    Bytes stray = plain;
    const size_t secondMarker = 4 + ((size_t(plain[4]) << 8) | plain[5]);  // past SOI and APP0
    stray.insert(stray.begin() + long(secondMarker), {0x01, 0x02, 0x03});
    // One changed byte near the end of this file's arithmetic-coded data
    // makes libjpeg report a bad arithmetic code and nothing else.
    Bytes badArithmetic = MakeJpeg(16, 16, 3, false, 0, true);
    badArithmetic[badArithmetic.size() - 5] = 0x55;
    const Bytes cut(plain.begin(), plain.end() - 40);
    const struct {
        const char *name;
        const Bytes &bytes;
        bool loads;
    } cases[] = {{"stray bytes before a marker", stray, true},
                 {"bad arithmetic code", badArithmetic, false},
                 {"cut short", cut, false}};
    const LoadResult reference = LoadBytes(dir, "jpg", plain);
    ASSERT_TRUE(reference.loaded);
    for (const auto &c : cases) {
        const LoadResult r = LoadBytes(dir, "jpg", c.bytes);
        EXPECT_EQ(r.loaded, c.loads) << c.name;
        EXPECT_EQ(r.valid, c.loads) << c.name;
        if (c.loads && r.loaded) {
            EXPECT_EQ(r.pixels, reference.pixels) << c.name;
        }
    }
}

// ---- PNG ---------------------------------------------------------------

// Before, a 45-byte file allocated (and cleared) the 2 GiB its text or
// sPLT chunk claimed, in spite of the chunk limit.
TEST(HostilePng, ChunkClaimingGigabytesCostsNoMoreThanAFewMegabytes) {
    support::TempDir dir;
    for (const char *type : {"tEXt", "zTXt", "iTXt", "sPLT", "iCCP", "eXIf", "prVt"}) {
        const LoadResult r = LoadBytes(dir, "png", MakePngClaimingChunk(type, 0x7ffffff0u));
        EXPECT_FALSE(r.loaded) << type;
        if (AllocWatch_Available()) {
            EXPECT_LE(r.largest, 4 * kMiB) << type;
        }
    }
}

// Chunks the reader has no use for are skipped unread, however long.
TEST(HostilePng, LongAncillaryChunksAreSkippedUnread) {
    support::TempDir dir;
    const LoadResult reference = LoadBytes(dir, "png", MakePngWithChunk("prVt", 8));
    ASSERT_TRUE(reference.loaded);
    for (const char *type : {"tEXt", "iTXt", "sPLT", "prVt"}) {
        const LoadResult r = LoadBytes(dir, "png", MakePngWithChunk(type, 16u << 20));
        ASSERT_TRUE(r.loaded) << type;
        EXPECT_EQ(r.pixels, reference.pixels) << type;
        if (AllocWatch_Available()) {
            EXPECT_LE(r.largest, kMiB) << type;
        }
    }
}

// ---- TIFF --------------------------------------------------------------

// Before, each of these loaded as valid: libtiff's RGBA reader went on past
// the strip that failed.
TEST(HostileTiff, StripThatDoesNotDecodeFailsTheLoad) {
    support::TempDir dir;
    const Bytes deflated = DeflatePattern(64, 64);
    Bytes garbage(600);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    Bytes raw;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) raw.push_back(PatternByte(x, y, 0));
    const struct {
        const char *name;
        Bytes bytes;
        bool loads;
    } cases[] = {
        {"deflate", MakeTiffOneStrip(64, 64, 8, deflated, uint32_t(deflated.size())), true},
        {"uncompressed", MakeTiffOneStrip(64, 64, 1, raw, uint32_t(raw.size())), true},
        {"deflate strip of garbage", MakeTiffOneStrip(64, 64, 8, garbage, uint32_t(garbage.size())), false},
        {"LZW strip of garbage", MakeTiffOneStrip(64, 64, 5, garbage, uint32_t(garbage.size())), false},
        {"deflate byte count short", MakeTiffOneStrip(64, 64, 8, deflated, uint32_t(deflated.size() / 2)), false},
        {"deflate data cut short", MakeTiffOneStrip(64, 64, 8, Bytes(deflated.begin(), deflated.begin() + 100),
                                                    uint32_t(deflated.size())), false},
    };
    for (const auto &c : cases) {
        const LoadResult r = LoadBytes(dir, "tif", c.bytes);
        EXPECT_EQ(r.loaded, c.loads) << c.name;
        if (r.loaded) {
            EXPECT_EQ(r.width, 64) << c.name;
        }
    }
}

// Before, 271 bytes claiming one 16384 x 16384 deflate strip became a
// 16384 x 16384 picture after some 2 GiB of allocations. Too few strip bytes
// for the page are refused before its picture is allocated; a claim small
// enough to pass that check fails in the decode instead.
TEST(HostileTiff, TinyFileClaimingAHugeStripFailsInSmallMemory) {
    support::TempDir dir;
    const struct {
        uint32_t side;
        size_t zeros;  // bytes of zeros the strip really holds, deflated
        size_t allowed;
    } cases[] = {{16384, 16384 * 8, 8 * kMiB}, {2048, 2048 * 8, 8 * kMiB}, {512, 512 * 8, 8 * kMiB}};
    for (const auto &c : cases) {
        const Bytes strip = DeflateZeros(c.zeros);
        const LoadResult r = LoadBytes(dir, "tif", MakeTiffOneStrip(c.side, c.side, 8, strip, uint32_t(strip.size())));
        EXPECT_FALSE(r.loaded) << c.side;
        if (AllocWatch_Available()) {
            EXPECT_LE(r.largest, c.allowed) << c.side;
        }
    }
}

// ---- GIF ---------------------------------------------------------------

// The frame is clipped to the logical screen; before, the picture widened
// to hold it (a 35-byte file became 32768 x 32768, 1 GiB).
TEST(HostileGif, FrameIsClippedToTheLogicalScreen) {
    support::TempDir dir;
    constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
    const struct {
        const char *name;
        int screenW, screenH, left, top, frameW, frameH;
        int width, height;        // the picture
        int whiteLeft, whiteTop;  // the frame's pixels (index 1, white) from here to the corner
    } cases[] = {
        {"1 x 1 frame at (32767, 32767)", 1, 1, 32767, 32767, 1, 1, 1, 1, 1, 1},
        {"frame past the corner", 4, 4, 2, 2, 300, 300, 4, 4, 2, 2},
        {"frame inside", 6, 5, 1, 1, 2, 2, 6, 5, 1, 1},
        {"screen of zero size takes the frame's", 0, 0, 5, 5, 3, 2, 3, 2, 0, 0},
    };
    for (const auto &c : cases) {
        const LoadResult r = LoadBytes(dir, "gif", MakeGifFrameAt(c.screenW, c.screenH, c.left, c.top, c.frameW, c.frameH));
        ASSERT_TRUE(r.loaded) << c.name;
        EXPECT_TRUE(r.valid) << c.name;
        ASSERT_EQ(r.width, c.width) << c.name;
        ASSERT_EQ(r.height, c.height) << c.name;
        const int right = std::min(c.width, c.whiteLeft + c.frameW), bottom = std::min(c.height, c.whiteTop + c.frameH);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const bool white = x >= c.whiteLeft && x < right && y >= c.whiteTop && y < bottom;
                EXPECT_EQ(r.pixels[size_t(y) * size_t(c.width) + size_t(x)], white ? kWhite : kBlack)
                    << c.name << " at " << x << "," << y;
            }
        if (AllocWatch_Available()) {
            EXPECT_LE(r.largest, kMiB) << c.name;
        }
    }
}

// ---- BMP ---------------------------------------------------------------

// A BMP is not checked for missing pixels: with whole headers and pixel
// data that starts inside the file, it loads, the bytes it holds in file
// order (bottom row first) and zero (black) for the rest.
TEST(TruncatedBmp, KeepsThePixelBytesItHoldsAndTheRestIsBlack) {
    support::TempDir dir;
    const Bytes whole = MakeBmp(8, 4, 24);  // 54 bytes of headers, rows of 24 bytes
    const LoadResult full = LoadBytes(dir, "bmp", whole);
    ASSERT_TRUE(full.loaded);
    const struct {
        size_t length;
        bool loads;
        int pixelsKept;  // counted from the bottom-left pixel, row by row
    } cases[] = {{53, false, 0}, {54, false, 0}, {55, true, 0}, {54 + 24 + 12, true, 12}, {whole.size() - 1, true, 31}};
    for (const auto &c : cases) {
        const LoadResult r = LoadBytes(dir, "bmp", Bytes(whole.begin(), whole.begin() + long(c.length)));
        ASSERT_EQ(r.loaded, c.loads) << c.length;
        EXPECT_EQ(r.valid, c.loads) << c.length;
        if (!r.loaded) continue;
        ASSERT_EQ(r.width, 8);
        ASSERT_EQ(r.height, 4);
        for (int i = 0; i < 32; ++i) {
            const size_t at = size_t(3 - i / 8) * 8 + size_t(i % 8);  // the top row first in pixels
            if (i < c.pixelsKept) {
                EXPECT_EQ(r.pixels[at], full.pixels[at]) << c.length << " pixel " << i;
            } else if (i > c.pixelsKept) {  // the pixel cut in two is not checked
                EXPECT_EQ(r.pixels[at], 0xFF000000u) << c.length << " pixel " << i;
            }
        }
    }
}

}  // namespace
}  // namespace faults
