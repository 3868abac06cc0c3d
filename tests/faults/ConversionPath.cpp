#include "ConversionPath.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Rastrel.h"
#include "wintypes.h"

namespace faults {
namespace {

std::string Size(int32_t w, int32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// A 32-bit surface a little smaller than the pictures drawn on it, so
// drawing clips.
struct Surface {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(48 * 32 * 4);
    DeviceContext dc{};
    Surface() {
        dc.pBits = pixels.data();
        dc.nWidth = 48;
        dc.nHeight = 32;
        dc.nStride = 48 * 4;
        dc.nBitsPerPixel = 32;
        dc.nStretchMode = COLORONCOLOR;
    }
};

// Any rectangle is safe to draw with, mirrored or at the ends of the integer
// range: one edge of eight, picked by three bits of variation.
int32_t WildEdge(uint32_t variation, int k) {
    static const int32_t kEdges[] = {INT32_MIN, -70000, -5, 0, 3, 47, 70000, INT32_MAX};
    return kEdges[(variation >> (3 * k)) & 7];
}

RECT WildRect(uint32_t variation, int first) {
    return RECT{WildEdge(variation, first), WildEdge(variation, first + 1), WildEdge(variation, first + 2),
                WildEdge(variation, first + 3)};
}

// A file reported as written must read back at the size it was saved at.
// The bytes of a file; empty when it cannot be read.
std::string FileBytes(const std::string &path) {
    std::string bytes;
    if (FILE *pFile = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pFile)) > 0) bytes.append(buffer, n);
        std::fclose(pFile);
    }
    return bytes;
}

// part saved into the folder dir held open, and by its path: the same
// outcome and the same bytes.
std::string CheckSavedAt(ImageHandle part, const std::string &dir, const std::string &ext, int32_t quality) {
    const std::string byPath = dir + "/by-path." + ext, atName = "held." + ext;
    unlink(byPath.c_str());
    unlink((dir + "/" + atName).c_str());
    const int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "the output folder does not open";
    const int32_t savedByPath = Rastrel_SaveImageObject(part, byPath.c_str(), quality);
    const int32_t savedAt = Rastrel_SaveImageObjectAt(part, fd, atName.c_str(), quality, 0, 0, nullptr);
    close(fd);
    std::string problem;
    if (savedAt != savedByPath || FileBytes(dir + "/" + atName) != FileBytes(byPath))
        problem = "the save into a held folder differs from the save by path";
    unlink(byPath.c_str());
    unlink((dir + "/" + atName).c_str());
    return problem;
}

std::string CheckSaved(const std::string &path, int32_t w, int32_t h) {
    int32_t size[2] = {0, 0};
    if (Rastrel_GetImageSize(path.c_str(), size) != 1)
        return "saved " + path + " does not load back";
    if (size[0] != w || size[1] != h)
        return "saved " + path + " loads back as " + Size(size[0], size[1]) + ", not " + Size(w, h);
    return {};
}

// Everything after a successful load; h holds the picture.
std::string ConvertLoaded(ImageHandle h, int32_t w, int32_t hgt, const std::string &ext,
                          const std::string &outDir, uint32_t variation) {
    // A region of up to 64 x 64 pixels that may hang over any edge.
    const int32_t left = static_cast<int32_t>(variation % 7) - 3 + (w > 64 ? static_cast<int32_t>(variation % (w - 60)) : 0);
    const int32_t top = static_cast<int32_t>((variation / 7) % 7) - 3;
    const RECT region{left, top, left + 1 + static_cast<int32_t>((variation / 49) % 64),
                      top + 1 + static_cast<int32_t>((variation / 3136) % 64)};
    const int32_t cl = std::max(region.left, 0), ct = std::max(region.top, 0);
    const int32_t cr = std::min(region.right, w), cb = std::min(region.bottom, hgt);

    ImageHandle part = Rastrel_CreateEmptyImageObject();
    if (!part) return "no empty object";
    std::string problem;
    const int32_t cropped = Rastrel_GetImageObjectSubBlock(h, part, region);
    int32_t size[2] = {0, 0};
    if (cropped != 0 && cropped != 1) {
        problem = "crop returned " + std::to_string(cropped);
    } else if (cropped == 1 && (cr <= cl || cb <= ct)) {
        problem = "crop of a region outside the picture succeeded";
    } else if (cropped == 1) {
        if (Rastrel_GetSizeOfImageObject(part, size) != 1 || size[0] != cr - cl || size[1] != cb - ct)
            problem = "crop gave " + Size(size[0], size[1]) + ", not " + Size(cr - cl, cb - ct);
    }
    if (problem.empty() && cropped == 1) {
        const int32_t nw = 1 + static_cast<int32_t>(variation % 40);
        const int32_t nh = 1 + static_cast<int32_t>((variation / 40) % 30);
        if (Rastrel_StretchImageObject(part, nw, nh) != 1 || Rastrel_GetSizeOfImageObject(part, size) != 1 ||
            size[0] != nw || size[1] != nh) {
            problem = "stretch to " + Size(nw, nh) + " gave " + Size(size[0], size[1]);
        } else {
            Surface surface;
            DeviceContext &dc = surface.dc;
            const RECT src{0, 0, nw, nh}, dest{-4, -3, 44, 29};
            if (Rastrel_DrawImageObjectRectOnDCRect(part, &dc, src, dest) != 1)
                problem = "drawing a picture failed";
            const RECT wildSrc = WildRect(variation, 0), wildDest = WildRect(variation, 4);
            if (problem.empty() && (Rastrel_DrawImageObjectRectOnDCRect(part, &dc, wildSrc, wildDest) != 1 ||
                                    Rastrel_DrawImageObjectOnDC(part, &dc, WildEdge(variation, 8),
                                                                WildEdge(variation, 9)) != 1 ||
                                    Rastrel_DrawImageObjectOnDCRect(part, &dc, wildDest) != 1))
                problem = "drawing with extreme rectangles failed";
            // Capture an area hanging over the surface's top-left corner.
            const RECT area{-3, -2, 5 + static_cast<int32_t>(variation % 50),
                            4 + static_cast<int32_t>(variation % 35)};
            const std::string shot = outDir + (variation % 2 ? "/capture.bmp" : "/capture.jpg");
            if (problem.empty()) {
                if (Rastrel_CaptureDCToJPEG(&dc, area, shot.c_str(), 75) != 1)
                    problem = "capturing the surface failed";
                else
                    problem = CheckSaved(shot, area.right - area.left, area.bottom - area.top);
            }
            const int32_t quality = static_cast<int32_t>(variation % 101);
            const std::string jpg = outDir + "/converted.jpg";
            if (problem.empty() && Rastrel_SaveImageObject(part, jpg.c_str(), quality) == 1)
                problem = CheckSaved(jpg, nw, nh);
            const std::string own = outDir + "/converted." + ext;
            if (problem.empty() && ext != "jpg" && Rastrel_SaveImageObject(part, own.c_str(), 1) == 1)
                problem = CheckSaved(own, nw, nh);
            // Saved into the folder held open: the same file.
            if (problem.empty() && variation % 3 == 0)
                problem = CheckSavedAt(part, outDir, variation % 2 ? ext : std::string("jpg"), quality);
        }
    }
    if (Rastrel_DestroyImageObject(part) != 1 && problem.empty()) problem = "destroy failed";
    return problem;
}

// The load at a new size takes exactly the files the load takes, keeps the
// object as it was when it refuses one, and gives the pixels of a load
// followed by a stretch (drawn whole on a surface, compared byte by byte).
std::string CheckLoadStretched(const std::string &path, bool loaded, int32_t w, int32_t h,
                               uint32_t variation) {
    const int32_t nw = 1 + static_cast<int32_t>(variation % 48);
    const int32_t nh = 1 + static_cast<int32_t>((variation / 48) % 32);
    ImageHandle sampled = Rastrel_CreateImageObject(3, 2, 24);
    if (!sampled) return "no 3x2 object";
    std::string problem;
    int32_t source[2] = {-1, -1}, size[2] = {0, 0};
    const int32_t got = Rastrel_ImageObjectLoadStretched(sampled, path.c_str(), nw, nh, source);
    const bool sized = Rastrel_GetSizeOfImageObject(sampled, size) == 1;
    if (!loaded) {
        if (got != 0)
            problem = "the load at a new size read a file that the load refused";
        else if (!sized || size[0] != 3 || size[1] != 2 || source[0] != -1)
            problem = "a failed load at a new size left " + Size(size[0], size[1]) + ", not the old 3x2";
    } else if (got != 1) {
        problem = "the load at a new size refused a file that loads";
    } else if (source[0] != w || source[1] != h) {
        problem = "the load at a new size says the picture is " + Size(source[0], source[1]);
    } else {
        // A stretch leaves pictures of fewer than 8 bits a pixel as they are.
        ImageHandle full = Rastrel_CreateEmptyImageObject();
        int32_t fullSize[2] = {0, 0};
        Surface one, other;
        if (!full || Rastrel_ImageObjectLoad(full, path.c_str()) != 1 ||
            Rastrel_StretchImageObject(full, nw, nh) != 1 || Rastrel_GetSizeOfImageObject(full, fullSize) != 1)
            problem = "the load and stretch failed after the load at a new size";
        else if (!sized || size[0] != fullSize[0] || size[1] != fullSize[1])
            problem = "the load at " + Size(nw, nh) + " gave " + Size(size[0], size[1]) + ", the stretch " +
                      Size(fullSize[0], fullSize[1]);
        else if (Rastrel_DrawImageObjectOnDC(sampled, &one.dc, 0, 0) != 1 ||
                 Rastrel_DrawImageObjectOnDC(full, &other.dc, 0, 0) != 1)
            problem = "drawing a picture failed";
        else if (one.pixels != other.pixels)
            problem = "the load at " + Size(nw, nh) + " differs from a load followed by a stretch";
        if (full) Rastrel_DestroyImageObject(full);
    }
    Rastrel_DestroyImageObject(sampled);
    return problem;
}

// A thread allowed what the estimate of a load and a stretch to 16 x 12
// said loads and stretches as it does without one: no estimate is below
// what its load holds.
std::string CheckWithinEstimate(const std::string &path, bool loads, uint64_t estimate) {
    Rastrel_SetThreadAllowance(estimate);
    ImageHandle within = Rastrel_CreateImageObjectByFile(path.c_str());
    const bool stretched = within && Rastrel_StretchImageObject(within, 16, 12) == 1;
    uint64_t need = 0;
    const bool refused = Rastrel_GetThreadAllowanceNeed(&need) == 1;
    Rastrel_SetThreadAllowance(RASTREL_NO_ALLOWANCE);
    if (within) Rastrel_DestroyImageObject(within);
    if (refused)
        return "a load and stretch estimated at " + std::to_string(estimate) + " bytes needed " + std::to_string(need);
    if ((within != nullptr) != loads)
        return within ? "a file loaded within its estimate only" : "a file that loads failed within its estimate";
    if (within && !stretched)
        return "a stretch failed within the estimate";
    return std::string();
}

// The smooth load fails on exactly the files the load fails on, and on
// those whose filter cannot be had (a huge picture of few bits a pixel,
// turned into 24 bits first, as the two calls it stands for refuse it);
// otherwise it gives the size asked, and the stored size the load saw.
std::string CheckLoadSmooth(const std::string &path, bool loaded, int32_t w, int32_t h, uint32_t variation) {
    const int32_t nw = 1 + static_cast<int32_t>((variation / 7) % 40);
    const int32_t nh = 1 + static_cast<int32_t>((variation / 280) % 30);
    ImageHandle smooth = Rastrel_CreateImageObject(3, 2, 24);
    if (!smooth) return "no 3x2 object";
    std::string problem;
    int32_t source[2] = {-1, -1}, size[2] = {0, 0};
    const int32_t got = Rastrel_ImageObjectLoadSmooth(smooth, path.c_str(), nw, nh, source);
    const bool sized = Rastrel_GetSizeOfImageObject(smooth, size) == 1;
    if (!loaded) {
        if (got != 0)
            problem = "the smooth load read a file that the load refused";
        else if (!sized || size[0] != 3 || size[1] != 2 || source[0] != -1)
            problem = "a failed smooth load changed the object or the size";
    } else if (got != 1) {
        ImageHandle two = Rastrel_CreateEmptyImageObject();
        if (two && Rastrel_ImageObjectLoadForSize(two, path.c_str(), nw, nh) == 1 &&
            Rastrel_StretchImageObjectSmooth(two, nw, nh) == 1)
            problem = "the smooth load refused a file that loads and filters";
        Rastrel_DestroyImageObject(two);
    } else if (!sized || size[0] != nw || size[1] != nh || source[0] != w || source[1] != h) {
        problem = "the smooth load gave " + Size(size[0], size[1]) + " from " + Size(source[0], source[1]) +
                  " for " + Size(nw, nh) + " from " + Size(w, h);
    }
    Rastrel_DestroyImageObject(smooth);
    return problem;
}

}  // namespace

ConversionResult RunConversionPath(const std::string &path, const std::string &ext, const std::string &outDir,
                        uint32_t variation, uint64_t maxRecheckedPixels) {
    ConversionResult result;
    // The estimates read the header alone; whatever it says, each answers
    // 1 with some bytes or 0.
    uint64_t estimates[4] = {0, 0, 0, 0};
    for (int32_t use = RASTREL_LOAD_PROBE; use <= RASTREL_LOAD_SMOOTH; ++use) {
        const int32_t told = Rastrel_EstimateLoadMemory(path.c_str(), use, 16, 12, &estimates[use]);
        if (told != 0 && (told != 1 || estimates[use] == 0))
            result.problem = "an estimate answered " + std::to_string(told) + " with " +
                             std::to_string(estimates[use]) + " bytes";
    }
    // The header alone too: the load must agree with it.
    int32_t header[2] = {0, 0};
    const bool headerRead = Rastrel_GetImageHeaderSize(path.c_str(), header) == 1;
    const uint64_t headerPixels =
        headerRead ? uint64_t(std::max(header[0], 0)) * uint64_t(std::max(header[1], 0)) : 0;
    // A header of many times the bound is not decoded at all: a decoder
    // may hold several copies of such a picture (a HEIF one of 300
    // megapixels takes about 3 GB in libheif and here), past what a fuzzer
    // allows one input.
    if (maxRecheckedPixels > 0 && headerPixels > 8 * maxRecheckedPixels)
        return result;
    // The probe before the load, so that no more than one picture of the
    // file is held at a time.
    int32_t probe[2] = {0, 0};
    const int32_t probed = Rastrel_GetImageSize(path.c_str(), probe);
    ImageHandle h = Rastrel_CreateImageObject(3, 2, 24);
    if (!h) {
        result.problem = "no 3x2 object";
        return result;
    }
    const int32_t loaded = Rastrel_ImageObjectLoad(h, path.c_str());
    // A failed load says why; a load that worked leaves no reason.
    char reason[512];
    const int32_t code = Rastrel_GetLastError(reason, sizeof reason);
    std::string reasonProblem;
    if (loaded == 0 && (code == RASTREL_ERR_NONE || reason[0] == '\0'))
        reasonProblem = "a failed load left no reason (code " + std::to_string(code) + ")";
    else if (loaded == 1 && code != RASTREL_ERR_NONE)
        reasonProblem = std::string("a load that worked left the reason ") + reason;
    int32_t size[2] = {0, 0};
    const int32_t hasSize = Rastrel_GetSizeOfImageObject(h, size);
    if (!reasonProblem.empty()) {
        result.problem = reasonProblem;
    } else if (loaded != 0 && loaded != 1) {
        result.problem = "load returned " + std::to_string(loaded);
    } else if (loaded == 0) {
        if (hasSize != 1 || size[0] != 3 || size[1] != 2)
            result.problem = "a failed load left " + Size(size[0], size[1]) + ", not the old 3x2";
        else if (probed != 0)
            result.problem = "the size probe read a file that the load refused";
    } else {
        result.loaded = true;
        result.width = size[0];
        result.height = size[1];
        // A JPEG's header is read by the same decoder set-up as its load.
        if (ext == "jpg" && result.problem.empty() &&
            estimates[RASTREL_LOAD_STRETCH] < uint64_t(size[0]) * uint64_t(size[1]))
            result.problem = "a JPEG that loads as " + Size(size[0], size[1]) + " was estimated at " +
                             std::to_string(estimates[RASTREL_LOAD_STRETCH]) + " bytes";
        // A header that gives a size gives the size the file loads at.
        if (hasSize != 1 || size[0] < 1 || size[1] < 1 || size[0] > 65535 || size[1] > 65535)
            result.problem = "loaded a picture of " + Size(size[0], size[1]);
        else if (probed != 1 || probe[0] != size[0] || probe[1] != size[1])
            result.problem = "the size probe says " + Size(probe[0], probe[1]) + ", the load " + Size(size[0], size[1]);
        else if (headerRead && (header[0] != size[0] || header[1] != size[1]))
            result.problem = "the header says " + Size(header[0], header[1]) + ", the load " + Size(size[0], size[1]);
        else
            result.problem = ConvertLoaded(h, size[0], size[1], ext, outDir, variation);
    }
    if (Rastrel_DestroyImageObject(h) != 1 && result.problem.empty()) result.problem = "destroy failed";
    const uint64_t pixels = std::max(uint64_t(result.width) * uint64_t(result.height), headerPixels);
    if (maxRecheckedPixels > 0 && pixels > maxRecheckedPixels)
        return result;
    if (result.problem.empty() && (loaded == 0 || loaded == 1))
        result.problem = CheckLoadStretched(path, loaded == 1, result.width, result.height, variation);
    if (result.problem.empty() && (loaded == 0 || loaded == 1))
        result.problem = CheckLoadSmooth(path, loaded == 1, result.width, result.height, variation);
    if (result.problem.empty() && estimates[RASTREL_LOAD_STRETCH] > 0)
        result.problem = CheckWithinEstimate(path, loaded == 1, estimates[RASTREL_LOAD_STRETCH]);
    // The one-shot draw decodes the file once more: one input in five, and
    // only now that the object is gone.
    if (result.loaded && result.problem.empty() && variation % 5 == 0) {
        Surface surface;
        if (Rastrel_DrawImageRectOnDCRect(path.c_str(), &surface.dc, WildRect(variation, 0),
                                          WildRect(variation, 4)) != 1)
            result.problem = "the one-shot draw refused a file that loads";
    }
    return result;
}

}  // namespace faults
