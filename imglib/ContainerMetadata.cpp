/*
 * Translates EXIF and XMP between the bare blocks of containers and the prefixed payloads of a
 * JPEG. Incoming EXIF goes through TiffOfExifBlock, which finds the TIFF header behind whatever
 * precedes it, and then gets a uniform prefix, so the rewriting and orientation code sees one
 * form. ExifTiffOf and XmpPacketOf strip those prefixes again for writing.
 */
#include "ContainerMetadata.h"

#include <cstring>

namespace kit {

namespace {

constexpr uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr char kXmpNamespace[] = "http://ns.adobe.com/xap/1.0/";  // and its zero byte

// Eight bytes are a whole TIFF header: byte order, the number 42 and the offset of the first
// directory.
bool IsTiffHeader(const uint8_t *p, size_t size) {
    return size >= 8 && ((p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) ||
                         (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42));
}

// The APP1 payload ("Exif\0\0" + TIFF) of a container's block; empty when
// it holds no TIFF structure.
std::vector<uint8_t> App1PayloadOf(const uint8_t *pBlock, size_t size, ExifPrefix prefix) {
    std::vector<uint8_t> tiff = TiffOfExifBlock(pBlock, size, prefix);
    if (tiff.empty())
        return tiff;
    std::vector<uint8_t> payload(kExifHeader, kExifHeader + sizeof kExifHeader);
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return payload;
}

}  // namespace

std::vector<uint8_t> TiffOfExifBlock(const uint8_t *pBlock, size_t size, ExifPrefix prefix) {
    if (!pBlock)
        return {};
    size_t at = 0;
    // Tested before the offset is read: the bytes "II", 42, 0 taken as an offset would give
    // 1229531648 and the block would be refused.
    if (prefix == ExifPrefix::Offset && IsTiffHeader(pBlock, size)) {
        at = 0;  // a reader that gives the block without its offset
    } else if (prefix == ExifPrefix::Offset) {
        if (size < 4)
            return {};
        const size_t offset = size_t(pBlock[0]) << 24 | size_t(pBlock[1]) << 16 | size_t(pBlock[2]) << 8 |
                              size_t(pBlock[3]);
        // size is at least 4 here, so the subtraction cannot wrap. An offset equal to size - 4
        // passes, leaves no bytes, and fails the header test below.
        if (offset > size - 4)
            return {};
        // The offset counts from the end of its own four bytes: 0 means byte 4, and 6 means byte
        // 10, just past an "Exif" header.
        at = 4 + offset;
        // Some writers point past an "Exif\0\0" of their own.
        if (!IsTiffHeader(pBlock + at, size - at) && size - at >= sizeof kExifHeader &&
            std::memcmp(pBlock + at, kExifHeader, sizeof kExifHeader) == 0)
            at += sizeof kExifHeader;
    } else if (size >= sizeof kExifHeader && std::memcmp(pBlock, kExifHeader, sizeof kExifHeader) == 0) {
        at = sizeof kExifHeader;
    }
    if (!IsTiffHeader(pBlock + at, size - at))
        return {};
    return std::vector<uint8_t>(pBlock + at, pBlock + size);
}

void TakeExifBlock(const uint8_t *pBlock, size_t size, ExifPrefix prefix, ImageMetadata *pOut, Kept kept) {
    std::vector<uint8_t> payload = App1PayloadOf(pBlock, size, prefix);
    // Without a TIFF structure pOut->exif is not touched and keeps what it held.
    if (payload.empty())
        return;
    if (kept == Kept::AsStored)
        pOut->exif.swap(payload);
    else
        RewriteExif(payload.data(), payload.size(), &pOut->exif, nullptr);
}

int32_t OrientationOfExifBlock(const uint8_t *pBlock, size_t size, ExifPrefix prefix) {
    const std::vector<uint8_t> payload = App1PayloadOf(pBlock, size, prefix);
    // 1 is the upright orientation, so a missing block asks for no turning.
    return payload.empty() ? 1 : ExifOrientation(payload.data(), payload.size());
}

void TakeXmpPacket(const uint8_t *pPacket, size_t size, ImageMetadata *pOut, Kept kept) {
    if (!pPacket || size == 0)
        return;
    // The array's size includes its zero byte, so the prefix is 29 bytes long, the same length
    // XmpPacketOf compares and removes.
    pOut->xmp.assign(kXmpNamespace, kXmpNamespace + sizeof kXmpNamespace);
    pOut->xmp.insert(pOut->xmp.end(), pPacket, pPacket + size);
    // As a JPEG's: the picture is saved upright.
    if (kept == Kept::Upright)
        ResetXmpOrientation(&pOut->xmp);
}

std::vector<uint8_t> ExifTiffOf(const ImageMetadata &metadata) {
    const std::vector<uint8_t> &exif = metadata.exif;
    // A payload of the header alone counts as none, and the size test comes first so that memcmp
    // has six bytes to read.
    if (exif.size() <= sizeof kExifHeader || std::memcmp(exif.data(), kExifHeader, sizeof kExifHeader) != 0)
        return {};
    return std::vector<uint8_t>(exif.begin() + sizeof kExifHeader, exif.end());
}

std::vector<uint8_t> XmpPacketOf(const ImageMetadata &metadata) {
    const std::vector<uint8_t> &xmp = metadata.xmp;
    if (xmp.size() <= sizeof kXmpNamespace || std::memcmp(xmp.data(), kXmpNamespace, sizeof kXmpNamespace) != 0)
        return {};
    return std::vector<uint8_t>(xmp.begin() + sizeof kXmpNamespace, xmp.end());
}

}  // namespace kit
