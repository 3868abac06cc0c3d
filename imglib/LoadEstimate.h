// What a load will cost in memory, told from a file's header alone, so that
// a caller converting many pictures at once can keep them within a budget
// (Rastrel_EstimateLoadMemory). Each format handler reads its own header
// (FormatHandler::ReadLoadFacts); the arithmetic of the loads and the
// stretches after them lives here, once.
//
// An estimate schedules work and is never trusted for pixel work: every
// size is checked again before anything is allocated.
#ifndef RASTREL_LOADESTIMATE_H
#define RASTREL_LOADESTIMATE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kit {

// The load asked about, with the stretch that follows it. The values are
// those of RASTREL_LOAD_* in Rastrel.h.
enum class LoadUse {
    Probe = 0,      // the size probe of Rastrel_GetImageSize; no stretch
    Stretch = 1,    // a full load, then the nearest-neighbour stretch
    Stretched = 2,  // Rastrel_ImageObjectLoadStretched
    Smooth = 3,     // the load for a size, then the smooth stretch
};

// What a header tells of one load of its file.
struct LoadFacts {
    int64_t width = 0;  // the picture the load decodes (reduced, for a JPEG
    int64_t height = 0; // decoded at a smaller scale)
    // Bytes held for each of its pixels while it loads: the image object
    // and any whole-picture copy the decoder makes on the way.
    int bytesPerPixel = 3;
    // Bytes held besides: a progressive JPEG's coefficients, the rows of a
    // sampled decode, a file read into memory whole.
    uint64_t decoderBytes = 0;
    // The load gives the stretched picture itself (the sampled JPEG decode),
    // so no stretch follows.
    bool stretched = false;
};

// The most bytes held at once by the load that facts describes and the
// stretch of use to width x height after it: the decoded picture with the
// decoder's own memory, then the picture beside the stretch's, at the
// decoded picture's depth up to 32 bits (for the
// smooth stretch, a middle picture of width x the decoded height too).
// With turned, the decoded picture is turned between the load and the
// stretch, which holds a second copy of it (at most 32 bits a pixel).
// 0 when a picture on the way is one the library refuses before allocating
// (SizeLimits.h), since such a load fails before it costs anything.
uint64_t LoadAndStretchBytes(const LoadFacts &facts, LoadUse use, int32_t width, int32_t height,
                             bool turned = false);

// The size bytes at offset of pFile; false, the reason noted, when the
// file is shorter or cannot be read.
bool ReadHeaderBytes(FILE *pFile, long offset, uint8_t *pBuffer, size_t size);

}  // namespace kit

#endif
