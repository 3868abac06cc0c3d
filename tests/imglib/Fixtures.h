// Picture files made at test time, straight with the codecs or byte by
// byte, so the library under test never makes its own fixtures.
#ifndef RASTREL_TEST_FIXTURES_H
#define RASTREL_TEST_FIXTURES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fixtures {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string Path(const std::string &name) const { return m_Dir + "/" + name; }
    const std::string &Dir() const { return m_Dir; }
    std::vector<std::string> Names() const;

private:
    std::string m_Dir;
};

using Bytes = std::vector<uint8_t>;
Bytes ReadFile(const std::string &path);
void WriteFile(const std::string &path, const Bytes &bytes);

// Sample (x, y) -> components; interleaved top row first.
using PixelFn = std::function<void(int x, int y, uint8_t *out)>;

// components 1 (grey), 3 (RGB) or 4 (CMYK, Adobe-inverted).
Bytes MakeJpeg(int width, int height, int components, int quality, const PixelFn &pixel,
               bool progressive = false);

// The decoded samples of a JPEG (libjpeg's defaults: RGB for colour), top
// row first; empty when it does not decode. *pWidth and *pHeight may be
// null.
Bytes DecodeJpeg(const Bytes &file, int *pWidth = nullptr, int *pHeight = nullptr);

// colourType and depth as libpng names them; pixel gives the packed
// samples of one pixel (palette index, grey, RGB, RGBA...). palette holds
// RGB triples for palette pictures; alpha, when not empty, a tRNS chunk.
Bytes MakePng(int width, int height, int colourType, int depth, const PixelFn &pixel,
              const std::vector<uint8_t> &palette = {}, const std::vector<uint8_t> &alpha = {});

// One frame per entry, each width x height indices with a 256-entry
// palette of RGB triples.
Bytes MakeGif(int width, int height, const std::vector<std::vector<uint8_t>> &frames,
              const std::vector<uint8_t> &palette);

// An 8-bit RGB (3 samples) or RGBA (4 samples, unassociated alpha) TIFF.
Bytes MakeTiff(int width, int height, int samples, const PixelFn &pixel);

}  // namespace fixtures

#endif
