// Small, valid picture files of every format the library reads, made in
// memory by the codecs themselves (and by hand for BMP and TGA). They are the
// starting point of the fault corpus and the fuzzers' seed corpora.
#ifndef PELORIN_SEEDIMAGES_H
#define PELORIN_SEEDIMAGES_H

#include <cstdint>
#include <string>
#include <vector>

namespace faults {

using Bytes = std::vector<uint8_t>;

struct Seed {
    std::string name;  // short description, unique within its format
    std::string ext;   // "jpg", "png", "gif", "tif", "bmp", "tga"
    Bytes bytes;
    // Fewest bits per pixel the library may keep this picture in; decides
    // whether a patched size surely passes the pixel-buffer limit.
    int minBits = 8;
};

// The formats in the order the seeds come in.
const std::vector<std::string> &SeedFormats();

// Every seed of one format (ext as in SeedFormats()).
std::vector<Seed> MakeSeeds(const std::string &ext);

// Every seed of every format.
std::vector<Seed> MakeAllSeeds();

// A deterministic picture: channel c of pixel (x, y).
inline uint8_t PatternByte(int x, int y, int c) {
    return static_cast<uint8_t>(x * 7 + y * 13 + c * 61 + ((x ^ y) & 8) * 9);
}

// Builders for one picture each, used by the seeds and by tests that need a
// specific file.
Bytes MakeJpeg(int width, int height, int components, bool progressive, int restartRows = 0,
               bool arithmetic = false, bool fullChroma = false);
Bytes MakePng(int width, int height, int colorType, int bitDepth, bool interlaced = false,
              int paletteEntries = 0, bool transparency = false);
Bytes MakeGif(int width, int height, int colorBits, int frames, bool interlaced = false,
              bool localMap = false, bool transparency = false);
// photometric: 2 RGB, 1 grey, 3 palette; compression a libtiff code.
Bytes MakeTiff(int width, int height, int samples, int bitsPerSample, int photometric,
               int compression, bool tiled = false, int pages = 1, bool bigEndian = false);
// bpp 1, 4, 8, 16, 24, 32; bitfields writes BI_BITFIELDS masks (565 for 16).
Bytes MakeBmp(int width, int height, int bpp, bool bitfields = false, bool topDown = false);
// type 1, 2, 3, 9, 10, 11; depth the pixel depth; cmapFirst/cmapCount for
// colour-mapped types.
Bytes MakeTga(int width, int height, int type, int depth, bool topLeft = false,
              int cmapFirst = 0, int cmapCount = 256, int cmapEntryBits = 24, int idLength = 0);

}  // namespace faults

#endif
