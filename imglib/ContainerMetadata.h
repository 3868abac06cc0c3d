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

// Sets pOut->exif from a container's EXIF block, rewritten for an upright
// picture without thumbnail (RewriteExif); left empty when it does not
// parse. *pOrientation (may be null) receives the orientation it held.
void TakeExifBlock(const uint8_t *pBlock, size_t size, ExifPrefix prefix, ImageMetadata *pOut,
                   int32_t *pOrientation = nullptr);

// The orientation a container's EXIF block holds (1 when none).
int32_t OrientationOfExifBlock(const uint8_t *pBlock, size_t size, ExifPrefix prefix);

// Sets pOut->xmp from a bare XMP packet, its tiff:Orientation set to 1 as
// a JPEG's is.
void TakeXmpPacket(const uint8_t *pPacket, size_t size, ImageMetadata *pOut);

// What a container stores of metadata: the TIFF structure of the EXIF
// payload (without "Exif\0\0"), the bare XMP packet. Empty for none.
std::vector<uint8_t> ExifTiffOf(const ImageMetadata &metadata);
std::vector<uint8_t> XmpPacketOf(const ImageMetadata &metadata);

}  // namespace kit

#endif
