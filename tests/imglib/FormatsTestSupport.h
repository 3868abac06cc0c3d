// What the tests of the newer formats share: pictures made in memory in
// each pixel layout, their pixels as RGBA, and the Debian reference
// encoders and decoders run on files.
#ifndef PELORIN_FORMATSTESTSUPPORT_H
#define PELORIN_FORMATSTESTSUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "KitImage.h"

namespace formats {

enum class Layout { Grey, Rgb, Rgba };
const char *LayoutName(Layout layout);

// A smooth picture with some detail, in layout (8-bit grey palette, 24 or
// 32 bits with an alpha ramp).
void MakePicture(int32_t width, int32_t height, Layout layout, kit::KitImage *pImage);

// Every pixel as red, green, blue, alpha (255 where the picture has none).
std::vector<uint8_t> Rgba(const kit::KitImage &image);

// The mean absolute difference of channel c (0..3) over two pictures of
// the same size, and the largest one over all four channels.
double MeanDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int c);
int LargestDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

// Runs a shell command with its output thrown away; true when it exited 0.
bool Run(const std::string &command);
std::string Quoted(const std::string &path);

// The reference decoder of a format ("webp", "avif", "jxl", "heic") turns
// path into the PNG out; true when it succeeded.
bool ReferenceDecode(const std::string &ext, const std::string &path, const std::string &out);

// Writes a 24-bit picture as a HEIC (x265 at quality 90) whose colour is
// told by code points alone (an nclx colr box: primaries, transfer,
// matrix), as phones write them; heif-enc cannot. true when written.
bool WriteHeicWithCodePoints(const kit::KitImage &image, int primaries, int transfer, int matrix,
                             const std::string &path);

}  // namespace formats

#endif
