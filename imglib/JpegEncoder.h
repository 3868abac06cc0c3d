// JPEG writing for the handler and for saves with a size limit: one
// encoder, to a file or to memory, with the same settings either way, so a
// file built in memory is byte for byte the file a plain save writes.
#ifndef RASTREL_JPEGENCODER_H
#define RASTREL_JPEGENCODER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "EncodedBytes.h"
#include "KitImage.h"
#include "SizeSearch.h"

namespace kit {

// The JPEG encoder builds its file in memory into the block every
// writer uses (EncodedBytes.h).
using JpegBytes = EncodedBytes;

// Encodes image at quality (taken into 1..100) as a baseline or progressive
// JPEG with optimised Huffman tables. false when the image is empty, memory
// ran out or a write failed.
bool EncodeJpegToFile(const KitImage &image, int32_t quality, bool progressive, FILE *pFile);
bool EncodeJpegToMemory(const KitImage &image, int32_t quality, bool progressive, JpegBytes *pOut);

struct SaveTarget;

// Writes image to target (through AtomicFileWriter) at the highest quality,
// 1 to quality, whose file holds at most maxBytes bytes; maxBytes 0 means
// no limit. A picture that fits at quality is written exactly as without
// the limit. TooLarge when even quality 1 does not fit: nothing is written.
// *pQualityUsed (may be null) receives the quality written.
SizedSave SaveJpegWithin(const KitImage &image, const SaveTarget &target, int32_t quality, bool progressive,
                         uint64_t maxBytes, int32_t *pQualityUsed);

struct ImageMetadata;

// The JPEG at path re-coded losslessly into *pOut (JpegLossless.cpp): the
// same coefficients with optimised Huffman tables, in progressive scans
// with progressive, and of the markers only those in markers (written as
// they are). false, the reason noted, for a file that does not decode.
bool RecodeJpegLossless(const char *path, bool progressive, const ImageMetadata &markers, EncodedBytes *pOut);

}  // namespace kit

#endif
