// Metadata as the newer containers hold it, turned into the form a JPEG
// holds it (ImageMetadata of JpegMetadata.h) and back: WebP's ICCP, EXIF
// and XMP chunks, the boxes and items of AVIF, HEIF and JPEG XL.
//
// A container's EXIF block is a TIFF structure, sometimes behind the APP1
// header "Exif\0\0" (some WebP writers) or behind a four-byte offset to the
// TIFF header (ISO BMFF Exif items and JPEG XL's Exif box); its XMP is the
// bare packet, without the namespace that names a JPEG's XMP marker.
#ifndef RASTREL_CONTAINERMETADATA_H
#define RASTREL_CONTAINERMETADATA_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "JpegMetadata.h"

namespace kit {

// How the block is prefixed.
enum class ExifPrefix {
    Maybe,   // "Exif\0\0" or nothing before the TIFF header (WebP)
    Offset,  // a big-endian four-byte offset to the TIFF header (BMFF, JPEG XL)
};

// The TIFF structure inside a container's EXIF block; empty when none is
// found.
std::vector<uint8_t> TiffOfExifBlock(const uint8_t *pBlock, size_t size, ExifPrefix prefix);

// How a block read from a file is kept.
enum class Kept {
    Upright,   // rewritten for a picture saved upright: orientation 1, no thumbnail
    AsStored,  // as the file holds it, for a copy whose pixels are not turned
};

// Sets pOut->exif from a container's EXIF block (rewritten by RewriteExif
// unless kept AsStored); left empty when it holds no TIFF structure or
// does not parse.
void TakeExifBlock(const uint8_t *pBlock, size_t size, ExifPrefix prefix, ImageMetadata *pOut,
                   Kept kept = Kept::Upright);

// The orientation a container's EXIF block holds (1 when none).
int32_t OrientationOfExifBlock(const uint8_t *pBlock, size_t size, ExifPrefix prefix);

// Sets pOut->xmp from a bare XMP packet, its tiff:Orientation set to 1 as
// a JPEG's is (unless kept AsStored).
void TakeXmpPacket(const uint8_t *pPacket, size_t size, ImageMetadata *pOut, Kept kept = Kept::Upright);

// What a container stores of metadata: the TIFF structure of the EXIF
// payload (without "Exif\0\0"), the bare XMP packet. Empty for none.
std::vector<uint8_t> ExifTiffOf(const ImageMetadata &metadata);
std::vector<uint8_t> XmpPacketOf(const ImageMetadata &metadata);

}  // namespace kit

#endif
