// Photos for the conversion's choices, made at test time: a picture whose
// four quarters differ (so every turn and mirror of it looks different),
// EXIF, ICC and XMP markers put into a JPEG, and the picture's colours read
// back.
#ifndef PELORIN_CORE_TEST_PHOTOFIXTURES_H
#define PELORIN_CORE_TEST_PHOTOFIXTURES_H

#include <stdint.h>

#include <string>

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// The colour of each quarter of a quarter picture: top-left red, top-right
// green, bottom-left blue, bottom-right white. Index 2 * bottom + right.
extern const Rgb kQuarterColours[4];

// Writes a width x height JPEG (quality 95) of the four quarters through the
// bound library. Sides that are multiples of 16 keep the edges sharp.
bool MakeQuarterJpeg(const std::string &path, int32_t nWidth, int32_t nHeight);

// An APP1 EXIF payload (from "Exif\0\0" on): IFD0 with the camera make
// "Pelorin test camera" and, when nOrientation > 0, the orientation tag;
// IFD1 names a thumbnail whose bytes hold "THUMBNAIL-PELORIN".
std::string ExifPayload(int nOrientation);
// An APP2 ICC_PROFILE payload in one chunk holding profileBytes.
std::string IccPayload(const std::string &profileBytes);
// An APP1 XMP payload holding the packet text.
std::string XmpPayload(const std::string &packet);

// Puts a segment (marker 0xE0 + n, payload) right after the JPEG's SOI and
// any APP0. false when the file cannot be read or written or is no JPEG.
bool InsertSegment(const std::string &path, int nMarker, const std::string &payload);

// The payloads of every segment with marker nMarker before the coded data,
// joined, "" when none.
std::string SegmentsOf(const std::string &path, int nMarker);

// The colour of the decoded picture at (x, y); {-1, -1, -1} when the file
// cannot be read or the point lies outside it.
Rgb ColourAt(const std::string &path, int32_t x, int32_t y);

// true when a and b differ by at most nTolerance in every channel.
bool NearColour(const Rgb &a, const Rgb &b, int nTolerance = 48);

#endif
