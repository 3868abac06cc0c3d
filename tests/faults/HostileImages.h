// Crafted picture files that cost a decoder far more time or memory than
// their size suggests: scans repeated, chunk lengths and strip sizes that
// claim gigabytes, frames far outside their screen. Each builder makes one
// such file in memory; MakeHostileFiles lists the whole family for the fault
// corpus and pelorin-corpus.
#ifndef PELORIN_HOSTILEIMAGES_H
#define PELORIN_HOSTILEIMAGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "FaultMutations.h"
#include "SeedImages.h"

namespace faults {

// A side x side grey progressive JPEG whose last scan (a refinement of
// every AC coefficient) is repeated `repeats` more times before the EOI.
Bytes MakeJpegRepeatedScan(int side, int repeats, bool arithmetic);

// A side x side grey progressive JPEG of exactly `scans` scans, every one
// legal: one DC scan, then each AC coefficient alone, refined bit by bit.
// scans runs from 64 to 694.
Bytes MakeJpegWithScans(int side, int scans);

// An 8 x 8 PNG: signature, IHDR, then the header of a chunk of the given
// type that claims `length` bytes, followed by only four of them.
Bytes MakePngClaimingChunk(const char *type, uint32_t length);

// An 8 x 8 grey PNG with one real ancillary chunk of `length` bytes (type
// tEXt, zTXt, iTXt, sPLT, iCCP or any other) before its pixels.
Bytes MakePngWithChunk(const char *type, uint32_t length);

// A little-endian grey TIFF of one strip, made by hand: compression a
// libtiff code (1 none, 8 deflate, 5 LZW is not offered), data the strip's
// bytes, byteCount what the StripByteCounts tag says of them.
Bytes MakeTiffOneStrip(uint32_t width, uint32_t height, uint16_t compression, const Bytes &data,
                       uint32_t byteCount);

// The deflate stream of `bytes` zero bytes.
Bytes DeflateZeros(size_t bytes);

// The deflate stream of the grey pattern of a width x height picture.
Bytes DeflatePattern(uint32_t width, uint32_t height);

// A GIF with a screenWidth x screenHeight logical screen and one frame of
// frameWidth x frameHeight pixels at (left, top), every pixel index 1.
Bytes MakeGifFrameAt(int screenWidth, int screenHeight, int left, int top, int frameWidth,
                     int frameHeight);

// The whole family: every file above in the forms the fault corpus runs.
std::vector<Fault> MakeHostileFiles();

}  // namespace faults

#endif
