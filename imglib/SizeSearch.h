// Saving within a size limit, for every writer that can build its file in
// memory: a search over the quality (1 to 100 of Rastrel.h) on files built
// in memory, then one write of the chosen file.
#ifndef RASTREL_SIZESEARCH_H
#define RASTREL_SIZESEARCH_H

#include <cstdint>
#include <functional>

#include "EncodedBytes.h"

namespace kit {

// A quality of Rastrel.h's scale taken into 1..100, as every writer takes
// it (libjpeg's 0 would mean 1 anyway; past 100 nothing is better).
inline int ClampQuality(int32_t quality) { return quality < 1 ? 1 : (quality > 100 ? 100 : quality); }

// How a save within a size limit ended.
enum class SizedSave { Written, TooLarge, Failed };

struct QualitySearch {
    // Builds the whole file at quality into *pOut; false when the encoder
    // failed (its reason noted).
    std::function<bool(int quality, EncodedBytes *pOut)> encode;
    // A measure of the encoder's strength at a quality along which the
    // logarithm of the file's size falls nearly in a straight line: the
    // guesses interpolate on it. The quality itself serves where nothing
    // better is known.
    std::function<double(int quality)> scale = [](int quality) { return double(quality); };
    // The quality at a value of scale (its inverse).
    std::function<double(double scaled)> quality = [](double scaled) { return scaled; };
    // Slope of log(size) against scale for the first guess, before a second
    // point is known.
    double typicalSlope = 0.03;
};

// The highest quality from 1 to top whose file holds at most maxBytes
// (above 0) bytes, built into *pBest; *pQualityUsed receives it. TooLarge
// when even quality 1 does not fit.
SizedSave SearchQualityWithin(const QualitySearch &search, int top, uint64_t maxBytes, EncodedBytes *pBest,
                              int32_t *pQualityUsed);

struct SaveTarget;

// Writes the bytes to target as one new file (AtomicFileWriter): whole or
// not at all.
bool WriteEncodedFile(const SaveTarget &target, const EncodedBytes &bytes);

// Writes a picture encoded by search to target at quality (taken into 1..100)
// or, with maxBytes above 0, at the highest quality whose file fits. A
// picture that fits at quality is written exactly as without the limit.
SizedSave SaveWithin(const QualitySearch &search, const SaveTarget &target, int32_t quality, uint64_t maxBytes,
                     int32_t *pQualityUsed);

}  // namespace kit

#endif
