// The conversion path for one picture file of any content, through the
// library's exported functions, checking each function's promise on the way.
// The fault corpus, the crashers and the image fuzzers all drive it.
#ifndef PELORIN_CONVERSIONPATH_H
#define PELORIN_CONVERSIONPATH_H

#include <cstdint>
#include <string>

namespace faults {

struct ConversionResult {
    bool loaded = false;  // the library read the file into an object
    int32_t width = 0, height = 0;
    // Empty when every call kept its promise; else what went wrong.
    std::string problem;
};

// Loads path into an object that already holds a 3 x 2 picture, then, when
// the load succeeds, crops a small region of it, stretches the region,
// draws it (also with mirrored and extreme rectangles, and now and then
// straight from the file), captures the surface, saves it as JPEG and in
// the file's own format (outDir/converted.jpg, outDir/converted.<ext>) and reads each
// saved file back. variation picks the region, the new size, the rectangles
// and the quality. Checks on the way: a failed load leaves the old picture;
// a loaded picture has sides of 1 to 65535 and the size probe agrees; the
// crop has the clipped size; the stretch gives the asked size; every draw
// and the capture succeed; a file reported as saved loads back at that
// size; a failed load leaves a reason (a code and a text) for
// Rastrel_GetLastError and one that worked leaves none; every object is
// destroyed. A picture of more than maxRecheckedPixels (0: no bound), by
// its load or its header, is loaded and converted once, and the checks
// that decode the file again (the load at a new size, the smooth load, the
// load within its estimate, the one-shot draw) are left out for it; one
// whose header says more than 8 times that is not decoded at all, only
// its estimates and header read: a fuzzer meets pictures of a few hundred
// bytes that take seconds and gigabytes each time they decode.
ConversionResult RunConversionPath(const std::string &path, const std::string &ext, const std::string &outDir,
                        uint32_t variation, uint64_t maxRecheckedPixels = 0);

}  // namespace faults

#endif
