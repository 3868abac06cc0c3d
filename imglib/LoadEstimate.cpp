#include "LoadEstimate.h"

#include <algorithm>
#include <cerrno>

#include "LastError.h"
#include "SizeLimits.h"

namespace kit {

namespace {

// width x height at bytesPerPixel, each row padded to 4 bytes as an image
// object's rows are; 0 for a picture refused before allocation (measured,
// as the loads measure it, at 24 bits a pixel).
uint64_t PictureBytes(int64_t width, int64_t height, int bytesPerPixel) {
    if (!SizeAllowed(width, height, 24))
        return 0;
    const uint64_t row = (uint64_t(width) * uint64_t(bytesPerPixel) + 3) / 4 * 4;
    return row * uint64_t(height);
}

}  // namespace

uint64_t LoadAndStretchBytes(const LoadFacts &facts, LoadUse use, int32_t width, int32_t height,
                             bool turned) {
    if (facts.stretched) {
        const uint64_t sampled = PictureBytes(width, height, 3);
        return sampled == 0 ? 0 : facts.decoderBytes + sampled;
    }
    const uint64_t picture = PictureBytes(facts.width, facts.height, facts.bytesPerPixel);
    // A stretch keeps the depth of what it stretches: 32 bits stay 32, a
    // grey picture stays 8 bits.
    const uint64_t stretchedPicture = PictureBytes(width, height, std::min(facts.bytesPerPixel, 4));
    if (picture == 0 || (use != LoadUse::Probe && stretchedPicture == 0))
        return 0;
    const uint64_t turnedCopy =
        turned ? PictureBytes(facts.width, facts.height, std::min(facts.bytesPerPixel, 4)) : 0;
    const uint64_t loaded = picture + facts.decoderBytes + turnedCopy;
    switch (use) {
    case LoadUse::Probe:
        return loaded;
    case LoadUse::Stretch:
    case LoadUse::Stretched:
        return loaded + stretchedPicture;
    case LoadUse::Smooth: {
        const int64_t middleHeight = std::max<int64_t>(facts.height, height);
        return loaded + PictureBytes(width, middleHeight, facts.bytesPerPixel) + stretchedPicture;
    }
    }
    return 0;
}

bool ReadHeaderBytes(FILE *pFile, long offset, uint8_t *pBuffer, size_t size) {
    if (std::fseek(pFile, offset, SEEK_SET) == 0 && std::fread(pBuffer, 1, size, pFile) == size)
        return true;
    if (std::ferror(pFile))
        NoteSystemError(errno ? errno : EIO, RASTREL_ERR_READ);
    else
        NoteFileEndsEarly();
    return false;
}

}  // namespace kit
