// JPEG fixtures with markers spliced in by hand, and the EXIF, XMP and
// ICC payloads they carry (EXIF made with libexif), for the tests of the
// metadata the library reads and writes.
#ifndef PELORIN_JPEGMARKERS_H
#define PELORIN_JPEGMARKERS_H

#include <cstdint>
#include <vector>

#include "TestSupport.h"

namespace markers {

using support::Bytes;

struct Segment {
    uint8_t marker;
    Bytes payload;
};

// A small JPEG (48 x 32) with segments inserted right after its start marker.
Bytes JpegWith(const std::vector<Segment> &segments);
// Any JPEG with segments inserted right after its start marker.
Bytes WithSegments(const Bytes &jpeg, const std::vector<Segment> &segments);
// The segments of a file up to its first scan.
std::vector<Segment> SegmentsOf(const Bytes &file);
// An APP1 XMP payload: the namespace, its zero, a small packet.
Bytes XmpPayload();
// A profile-like block of bytes.
Bytes Profile(size_t bytes);
// A profile split into APP2 ICC_PROFILE chunks of chunkBytes.
std::vector<Segment> IccSegments(const Bytes &profile, size_t chunkBytes);
// The APP2 chunks of a file, joined.
Bytes JoinIcc(const Bytes &file);
// An APP1 EXIF payload with a camera name ("Cam"), a date, the orientation
// (none when 0) and a thumbnail in IFD1.
Bytes ExifPayload(int orientation, bool thumbnail = true);

}  // namespace markers

#endif
