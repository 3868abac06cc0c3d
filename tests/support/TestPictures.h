// Picture files made in memory at test time, straight with the codecs
// (libjpeg, libpng, giflib, libtiff), so the library under test never makes
// its own fixtures. The Make* writers take the picture as a function of the
// pixel position and return the file's bytes, empty when the codec refused:
//
//     support::TempDir dir;
//     support::WriteFile(dir.File("grey.jpg"), support::MakeJpeg(64, 48, 1, 90,
//         [](int x, int, uint8_t *out) { out[0] = uint8_t(x * 4); }));
//     support::WriteJpeg(dir.File("photo.jpg"), 640, 480);  // any colour picture will do
#ifndef PELORIN_TEST_PICTURES_H
#define PELORIN_TEST_PICTURES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace support {

// Appends v to a file being built byte by byte (BMP, TGA, PNG chunks):
// little-endian 16 or 32 bits, or big-endian 32 bits.
void PutLE16(Bytes &bytes, uint32_t v);
void PutLE32(Bytes &bytes, uint32_t v);
void PutBE32(Bytes &bytes, uint32_t v);

// Writes the samples of pixel (x, y), interleaved, to out; the picture's top
// row is y = 0. Samples are 8-bit: a 16-bit file stores each byte twice, a
// file of 1, 2 or 4 bits stores the low bits of each byte as they are.
using PixelFn = std::function<void(int x, int y, uint8_t *out)>;

// One scan of a progressive JPEG, as libjpeg's jpeg_scan_info holds it.
struct JpegScan {
    int components;     // in this scan
    int component[4];   // their indices
    int Ss, Se, Ah, Al; // spectral selection and successive approximation
};

struct JpegOptions {
    bool progressive = false;
    std::vector<JpegScan> scans;  // a scan script of its own for a progressive JPEG
    int restartRows = 0;      // 0: no restart markers
    bool arithmetic = false;  // arithmetic instead of Huffman coding
    bool fullChroma = false;  // 4:4:4 instead of libjpeg's 4:2:0
    int lumaSampling[2] = {0, 0};  // the first component's factors (the others 1 x 1); 0: as above
};

// components 1 (grey), 3 (RGB) or 4 (CMYK, which libjpeg marks as Adobe's,
// inverted); quality 1 to 100.
Bytes MakeJpeg(int width, int height, int components, int quality, const PixelFn &pixel,
               const JpegOptions &options = {});

// Writes a colour JPEG of width x height to path (quality 90, 4:2:0): red
// grows to the right, green downwards, blue is a pattern that depends on
// seed, so two seeds give two different files. Throws std::runtime_error
// when it cannot be written, as WriteFile does.
void WriteJpeg(const std::string &path, int width, int height, int seed = 0);

// The width and height stored in a JPEG file; false when it is not one.
bool ReadJpegSize(const std::string &path, int &width, int &height);

// The decoded samples of a JPEG (libjpeg's defaults: RGB for colour), top
// row first; empty when it does not decode. *pWidth and *pHeight may be
// null.
Bytes DecodeJpeg(const Bytes &file, int *pWidth = nullptr, int *pHeight = nullptr);

struct PngOptions {
    std::vector<uint8_t> palette;  // RGB triples, for palette pictures
    std::vector<uint8_t> alpha;    // a tRNS chunk for a palette picture, when not empty
    bool colourKey = false;        // a tRNS chunk for a grey or RGB picture:
    uint16_t keyRed = 0, keyGreen = 0, keyBlue = 0;  // the grey key is keyRed
    bool interlaced = false;       // Adam7
};

// colourType and depth as libpng names them (PNG_COLOR_TYPE_*, 1 to 16).
Bytes MakePng(int width, int height, int colourType, int depth, const PixelFn &pixel,
              const PngOptions &options = {});

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;  // the frame's place on the screen
    std::vector<uint8_t> indices;                  // width x height colour indices, top row first
    bool control = false;   // a graphic control extension before the frame:
    int delay = 10;         //   hundredths of a second
    int transparent = -1;   //   the transparent index, -1 for none
    bool interlaced = false;
};

// A GIF89a of a width x height screen with a colour table of 1 << colourBits
// entries (palette: RGB triples, as many); the table is global, or with
// localMaps given to every frame instead.
Bytes MakeGif(int width, int height, int colourBits, const std::vector<uint8_t> &palette,
              const std::vector<GifFrame> &frames, bool localMaps = false);

// A full-screen 8-bit GIF: one frame per entry of frames (indices), with a
// global table of 256 RGB triples.
Bytes MakeGif(int width, int height, const std::vector<std::vector<uint8_t>> &frames,
              const std::vector<uint8_t> &palette);

struct TiffOptions {
    int compression = 0;         // a libtiff COMPRESSION_* code; 0 leaves the tag out (none)
    int rowsPerStrip = 0;        // 0: libtiff's choice
    bool orientationTag = false; // writes ORIENTATION_TOPLEFT, which is also the default
    bool tiled = false;          // 16 x 16 tiles instead of strips
    bool bigEndian = false;
    bool bigTiff = false;        // a BigTIFF (64-bit offsets) in place of a classic TIFF
    std::vector<uint16_t> colourMap;  // 3 << bits entries (reds, greens, blues) for palette pictures
};

// One page per entry of pages, each width x height; photometric a libtiff
// PHOTOMETRIC_* code. RGB with 4 samples and grey with 2 carry unassociated
// alpha.
Bytes MakeTiff(int width, int height, int samples, int bitsPerSample, int photometric,
               const std::vector<PixelFn> &pages, const TiffOptions &options = {});

// An 8-bit RGB (3 samples) or RGBA (4 samples) one-page TIFF.
Bytes MakeTiff(int width, int height, int samples, const PixelFn &pixel);

// A classic TIFF whose first directory gives ImageWidth and ImageLength
// twice: the directory of tiff written again at its end, each size tag
// followed by a second one saying width and height (LONG). libtiff reads
// the first of each; a reader that takes the last is lied to. Empty when
// tiff is no classic TIFF.
Bytes WithTiffSizeRepeated(const Bytes &tiff, uint32_t width, uint32_t height);

}  // namespace support

#endif
