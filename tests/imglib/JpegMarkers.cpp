/*
 * Assembles JPEG marker segments and takes them apart again, so that metadata can be planted in a
 * file and read back. The payload makers (XMP, EXIF, ICC chunks) leave out the length field;
 * WithSegments adds it and splices the segments in behind the two-byte start marker. SegmentsOf
 * walks the other way, and JoinIcc uses it to undo IccSegments.
 */
#include "JpegMarkers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <libexif/exif-data.h>

#include "TestPictures.h"

namespace markers {

Bytes JpegWith(const std::vector<Segment> &segments) {
    const Bytes plain = support::MakeJpeg(48, 32, 3, 90, [](int x, int y, uint8_t *o) {
        o[0] = uint8_t(x * 5), o[1] = uint8_t(y * 7), o[2] = uint8_t(x * y);
    });
    return WithSegments(plain, segments);
}

// The new segments keep their given order and come before those plain already has. plain must hold
// at least its two-byte start marker.
Bytes WithSegments(const Bytes &plain, const std::vector<Segment> &segments) {
    Bytes out(plain.begin(), plain.begin() + 2);
    for (const Segment &s : segments) {
        // The length field counts its own two bytes, high byte first: a 300-byte payload gives
        // 302, stored as 01 2E. Sixteen bits limit a payload to 65533 bytes.
        const size_t length = s.payload.size() + 2;
        out.insert(out.end(), {0xFF, s.marker, uint8_t(length >> 8), uint8_t(length)});
        out.insert(out.end(), s.payload.begin(), s.payload.end());
    }
    out.insert(out.end(), plain.begin() + 2, plain.end());
    return out;
}

// The segments of a file up to its first scan.
std::vector<Segment> SegmentsOf(const Bytes &file) {
    std::vector<Segment> found;
    size_t i = 2;
    // Scan data follows 0xDA and has no segment structure, so the walk ends there, or where no
    // 0xFF marker stands.
    while (i + 4 <= file.size() && file[i] == 0xFF && file[i + 1] != 0xDA) {
        const size_t length = size_t(file[i + 2]) << 8 | file[i + 3];
        found.push_back({file[i + 1], Bytes(file.begin() + long(i) + 4, file.begin() + long(i + 2 + length))});
        // The length leaves out the two marker bytes. A segment at 2 with length 16 has its
        // payload in bytes 6 to 19, and the next marker is at 20.
        i += 2 + length;
    }
    return found;
}

static const char kXmpNs[] = "http://ns.adobe.com/xap/1.0/";

Bytes XmpPayload() {
    const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF/></x:xmpmeta>";
    // Giving the size explicitly keeps the terminator, which ends the identifier; a plain C string
    // conversion would drop it.
    const std::string payload = std::string(kXmpNs, sizeof kXmpNs) + packet;  // with the zero byte
    return Bytes(payload.begin(), payload.end());
}

// A profile-like block of bytes, split by hand into APP2 chunks.
Bytes Profile(size_t bytes) {
    Bytes profile(bytes);
    // The first term alone repeats every 256 bytes; i / 977 shifts the pattern along, so swapped
    // 1024-byte chunks, say, would show.
    for (size_t i = 0; i < bytes; ++i)
        profile[i] = uint8_t(i * 131 + i / 977);
    return profile;
}

std::vector<Segment> IccSegments(const Bytes &profile, size_t chunkBytes) {
    // Rounds up: 1000 bytes in chunks of 400 make 1399 / 400 = 3, the last holding 200. An empty
    // profile makes none; chunkBytes must not be 0.
    const size_t count = (profile.size() + chunkBytes - 1) / chunkBytes;
    std::vector<Segment> out;
    for (size_t n = 0; n < count; ++n) {
        Bytes payload(std::begin("ICC_PROFILE"), std::end("ICC_PROFILE"));  // with its zero
        // Chunk numbers start at 1, and number and count get one byte each, so a profile may take
        // at most 255 chunks.
        payload.push_back(uint8_t(n + 1));
        payload.push_back(uint8_t(count));
        const size_t from = n * chunkBytes, to = std::min(profile.size(), from + chunkBytes);
        payload.insert(payload.end(), profile.begin() + long(from), profile.begin() + long(to));
        out.push_back({0xE2, payload});
    }
    return out;
}

// Skips 14 bytes a chunk: the 12-byte identifier with its zero, then number and count. Chunks are
// joined in file order without looking at their numbers, so misplaced ones give a different
// profile. No profile gives an empty result.
Bytes JoinIcc(const Bytes &file) {
    Bytes profile;
    for (const Segment &s : SegmentsOf(file))
        if (s.marker == 0xE2 && s.payload.size() > 14 && std::memcmp(s.payload.data(), "ICC_PROFILE", 12) == 0)
            profile.insert(profile.end(), s.payload.begin() + 14, s.payload.end());
    return profile;
}

static void AddEntry(ExifData *pData, ExifIfd ifd, ExifTag tag) {
    ExifEntry *pEntry = exif_entry_new();
    // The entry must be in its IFD before it is initialized, since libexif looks up the byte order
    // through the parent.
    exif_content_add_entry(pData->ifd[ifd], pEntry);
    exif_entry_initialize(pEntry, tag);
    // The IFD holds its own reference, so ours can go.
    exif_entry_unref(pEntry);
}

static void AddText(ExifData *pData, ExifIfd ifd, ExifTag tag, const char *text) {
    ExifEntry *pEntry = exif_entry_new();
    pEntry->tag = tag;
    pEntry->format = EXIF_FORMAT_ASCII;
    pEntry->components = std::strlen(text) + 1;
    pEntry->size = static_cast<unsigned int>(pEntry->components);
    // libexif frees this with the entry, so it must be a heap copy, not the caller's text. The
    // size includes the final zero: 4 for "Cam".
    pEntry->data = static_cast<unsigned char *>(std::malloc(pEntry->size));
    std::memcpy(pEntry->data, text, pEntry->size);
    exif_content_add_entry(pData->ifd[ifd], pEntry);
    exif_entry_unref(pEntry);
}

// An APP1 EXIF payload with a camera name, a date, the orientation (none
// when 0) and a thumbnail in IFD1.
Bytes ExifPayload(int orientation, bool thumbnail) {
    ExifData *pData = exif_data_new();
    // Set before any entry is made, and matched by the exif_set_short call below: orientation 6 is
    // stored as 06 00.
    exif_data_set_byte_order(pData, EXIF_BYTE_ORDER_INTEL);
    if (orientation) {
        AddEntry(pData, EXIF_IFD_0, EXIF_TAG_ORIENTATION);
        ExifEntry *pEntry = exif_content_get_entry(pData->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        exif_set_short(pEntry->data, EXIF_BYTE_ORDER_INTEL, ExifShort(orientation));
    }
    AddText(pData, EXIF_IFD_0, EXIF_TAG_MAKE, "Cam");
    AddText(pData, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, "2024:05:06 07:08:09");
    if (thumbnail) {
        AddEntry(pData, EXIF_IFD_1, EXIF_TAG_X_RESOLUTION);
        const Bytes thumb = support::MakeJpeg(8, 8, 3, 50, [](int, int, uint8_t *o) { o[0] = o[1] = o[2] = 9; });
        // The thumbnail belongs to pData from here and is released with it, so the vector's own
        // storage would not do.
        pData->data = static_cast<unsigned char *>(std::malloc(thumb.size()));
        std::memcpy(pData->data, thumb.data(), thumb.size());
        pData->size = static_cast<unsigned int>(thumb.size());
    }
    unsigned char *pSaved = nullptr;
    unsigned int size = 0;
    // The saved block already begins with the Exif identifier, so it serves as an APP1 payload
    // unchanged. The buffer is ours to free once copied.
    exif_data_save_data(pData, &pSaved, &size);
    Bytes payload(pSaved, pSaved + size);
    std::free(pSaved);
    exif_data_unref(pData);
    return payload;
}

}  // namespace markers
