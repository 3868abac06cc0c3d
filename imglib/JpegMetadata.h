// A JPEG's colour profile (APP2 ICC_PROFILE), EXIF details (APP1 Exif) and
// XMP packet (APP1 XMP): read from a file's markers before its coded data,
// kept with an image, and written again by the JPEG encoder.
//
// The markers are found by walking the file's segment lengths; the EXIF
// block itself is parsed and rewritten by libexif. Anything damaged is
// left out rather than failed on: a profile whose chunks are missing,
// repeated or disagree on their count, EXIF data that libexif cannot read
// or whose rewritten form no longer fits one marker.
#ifndef RASTREL_JPEGMETADATA_H
#define RASTREL_JPEGMETADATA_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct jpeg_compress_struct;

namespace kit {

// Kinds of metadata, the values of the interface's RASTREL_METADATA_ bits.
enum MetadataKind : int32_t {
    kMetadataIcc = 0x1,
    kMetadataExif = 0x2,
    kMetadataXmp = 0x4,
    kMetadataAll = kMetadataIcc | kMetadataExif | kMetadataXmp,
    // Not a kind: the EXIF and XMP as the file stores them, for a copy of
    // a picture whose load leaves its orientation undone (a lossless copy).
    // The formats whose loads turn the picture upright rewrite them anyway.
    kMetadataAsStored = 0x100,
};

struct ImageMetadata {
    std::vector<uint8_t> icc;   // the profile itself, its chunks joined
    std::vector<uint8_t> exif;  // an APP1 payload from "Exif\0\0" on, already rewritten
    std::vector<uint8_t> xmp;   // an APP1 payload from the XMP namespace on

    bool Empty() const { return icc.empty() && exif.empty() && xmp.empty(); }
};

// How reading a file's markers ended.
enum class MarkerRead {
    Done,      // the markers up to the coded data (or the end marker) were read
    NoFile,    // the file cannot be opened or is not a regular file
    NotJpeg,   // it does not start with a JPEG's start-of-image marker
    Damaged,   // a segment's length is impossible or the file ends inside one
    NoMemory,  // a block could not be had
};

// Reads the kinds in what (MetadataKind bits) from the JPEG at path into
// *pOut: null when the file has none of them. *pOut is set only on Done.
MarkerRead ReadJpegMetadata(const char *path, int32_t what, std::shared_ptr<const ImageMetadata> *pOut);

// As ReadJpegMetadata, the EXIF payload and the XMP packet kept exactly as
// stored (for a copy of the picture that is not turned: a lossless
// re-code).
MarkerRead ReadJpegMetadataAsStored(const char *path, int32_t what, std::shared_ptr<const ImageMetadata> *pOut);

// An APP1 EXIF payload that holds nothing but an orientation (2..8).
std::vector<uint8_t> ExifOfOrientation(int32_t orientation);

// The EXIF payload rewritten for a picture saved upright and without a
// thumbnail: the orientation tag (where present) set to 1, IFD1 and the
// thumbnail left out, maker notes kept as they are. *pOrientation (may be
// null) receives the orientation it held, 1 when none or outside 1..8.
// False when libexif finds nothing to read in it or the result would pass
// one marker's 65533 bytes.
bool RewriteExif(const uint8_t *pPayload, size_t size, std::vector<uint8_t> *pOut,
                 int32_t *pOrientation);

// The orientation an APP1 EXIF payload (from "Exif\0\0" on) holds: 1..8;
// 1 when it has none, one outside 1..8, or does not parse.
int32_t ExifOrientation(const uint8_t *pPayload, size_t size);
// The XMP packet (an APP1 payload from the XMP namespace on) rewritten for
// a picture saved upright: every tiff:Orientation value, as an attribute or
// an element under whatever prefix the packet binds to the TIFF namespace
// ("tiff" when it binds none), set to 1. Empty values and everything else
// stay byte for byte; the packet never grows.
void ResetXmpOrientation(std::vector<uint8_t> *pPayload);

// The EXIF orientation of the file at path, 1..8; 1 when it has none, a
// value outside 1..8, EXIF data that does not parse, or is not a JPEG.
// False only when the file cannot be opened.
bool ReadJpegOrientation(const char *path, int32_t *pOrientation);

// Writes pMetadata's markers (nothing for null) to a compressor between
// jpeg_start_compress (or jpeg_write_coefficients) and the first scan line:
// EXIF, XMP, then the profile split over as many APP2 markers as it needs.
void WriteJpegMetadata(jpeg_compress_struct *pInfo, const ImageMetadata *pMetadata);

}  // namespace kit

#endif
