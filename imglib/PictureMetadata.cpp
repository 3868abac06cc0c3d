/*
 * Chooses the metadata reader by the path's format: a handler that reads its own metadata takes
 * the whole call, and any other path falls to the JPEG readers.
 */
#include "PictureMetadata.h"

#include <memory>
#include <utility>

#include "FormatHandler.h"
#include "Formats.h"

namespace kit {

MarkerRead ReadPictureMetadata(const char *path, int32_t what, ImageMetadata *pOut) {
    const FormatInfo *pFormat = FormatOfPath(path);
    std::unique_ptr<FormatHandler> handler = pFormat ? pFormat->make() : nullptr;
    if (handler && handler->ReadsOwnMetadata())
        return handler->ReadMetadata(path, what, pOut);
    std::shared_ptr<const ImageMetadata> pRead;
    const int32_t kinds = what & kMetadataAll;
    const MarkerRead result = (what & kMetadataAsStored) ? ReadJpegMetadataAsStored(path, kinds, &pRead)
                                                         : ReadJpegMetadata(path, kinds, &pRead);
    // *pOut changes only on Done, so a failed read leaves what the caller had there; the copy is
    // needed because pRead points to const metadata.
    if (result == MarkerRead::Done && pRead)
        *pOut = *pRead;
    return result;
}

std::vector<uint8_t> ReadColourProfile(const char *path) {
    ImageMetadata profile;
    if (ReadPictureMetadata(path, kMetadataIcc, &profile) != MarkerRead::Done)
        return {};
    return std::move(profile.icc);
}

}  // namespace kit
