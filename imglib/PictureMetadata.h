// The metadata of a picture file of any format the library reads it from:
// the one reader behind Rastrel_CopyImageMetadata, the colour conversion
// of the loads and the lossless transcoding.
#ifndef RASTREL_PICTUREMETADATA_H
#define RASTREL_PICTUREMETADATA_H

#include <cstdint>
#include <vector>

#include "JpegMetadata.h"

namespace kit {

// The kinds in what (MetadataKind bits) of the file at path into *pOut, in
// the form a JPEG holds them. The newer formats (WebP, AVIF, HEIF, JPEG XL)
// by their extension are read by their handlers; any other file as a JPEG,
// whatever its name, as the library always read metadata. With
// kMetadataAsStored in what, the EXIF and XMP of a picture whose load does
// not turn it (JPEG, WebP) are given as stored.
MarkerRead ReadPictureMetadata(const char *path, int32_t what, ImageMetadata *pOut);

// The colour profile of the file at path as ReadPictureMetadata reads it;
// empty when it has none or it cannot be read.
std::vector<uint8_t> ReadColourProfile(const char *path);

}  // namespace kit

#endif
