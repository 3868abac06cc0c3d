/*
 * Builds JPEG test photos and the metadata inside them, and reads both back. A painted pixel
 * buffer goes through the image library to become a file; the payload builders only return byte
 * strings, which InsertSegment wraps in a marker and length and splices into such a file.
 * SegmentsOf walks that same segment chain, while ColourAt decodes the picture itself. Painting
 * and decoding need the library loaded, the payload and segment code works on bytes alone.
 */
#include "PhotoFixtures.h"

#include "ImageLibrary.h"
#include "Pictures.h"
#include "TestSupport.h"

#include <cstdlib>
#include <vector>

const Rgb kQuarterColours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

namespace {

using support::ReadFile;
using support::WriteFile;

// High byte first, the order of JPEG segment lengths and of TIFF data that starts with "MM".
void Put16(std::string &s, unsigned v)
{
    s += static_cast<char>(v >> 8 & 0xFF);
    s += static_cast<char>(v & 0xFF);
}

void Put32(std::string &s, uint32_t v)
{
    Put16(s, v >> 16);
    Put16(s, v & 0xFFFF);
}

// One big-endian IFD entry whose value (up to 4 bytes) or offset is v.
void PutEntry(std::string &s, unsigned tag, unsigned type, uint32_t count, uint32_t v)
{
    Put16(s, tag);
    Put16(s, type);
    Put32(s, count);
    // Type 3 is a 16-bit value and sits at the left of the four-byte field: orientation 6 becomes
    // 00 06 00 00. Put32 would give 00 00 00 06, which reads as 0.
    if (type == 3 && count == 1) {
        Put16(s, v);
        Put16(s, 0);
    } else {
        Put32(s, v);
    }
}

} // namespace

bool MakeQuarterJpeg(const std::string &path, int32_t nWidth, int32_t nHeight)
{
    std::vector<uint8_t> pixels(size_t(nWidth) * nHeight * 4);
    for (int32_t y = 0; y < nHeight; ++y) {
        for (int32_t x = 0; x < nWidth; ++x) {
            // Each comparison counts as 0 or 1. In a 32 x 32 picture the point (20, 5) gives 2 * 0
            // + 1 = 1, green.
            const Rgb &c = kQuarterColours[2 * (y >= nHeight / 2) + (x >= nWidth / 2)];
            uint8_t *p = &pixels[(size_t(y) * nWidth + x) * 4];
            p[0] = static_cast<uint8_t>(c.b);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.r);
            p[3] = 0;
        }
    }
    return CaptureToJpeg(pixels, nWidth, nHeight, path, 95);
}

std::string ExifPayload(int nOrientation)
{
    const std::string make("Pelorin test camera", 20);  // with its zero
    const std::string thumbnail("\xFF\xD8THUMBNAIL-PELORIN\xFF\xD9", 21);
    const unsigned nIfd0Entries = nOrientation > 0 ? 2 : 1;
    const uint32_t nIfd0 = 8;
    // Offsets count from the "MM", not from "Exif". With an orientation the values are 38 for
    // IFD1, 68 for the make and 88 for the thumbnail; without one they are 26, 56 and 76. The
    // bytes appended below have to follow this layout.
    const uint32_t nIfd1 = nIfd0 + 2 + 12 * nIfd0Entries + 4;
    const uint32_t nMake = nIfd1 + 2 + 12 * 2 + 4;
    const uint32_t nThumbnail = nMake + static_cast<uint32_t>(make.size());
    std::string tiff = "MM";
    Put16(tiff, 42);
    Put32(tiff, nIfd0);
    Put16(tiff, nIfd0Entries);
    PutEntry(tiff, 0x010F, 2, static_cast<uint32_t>(make.size()), nMake);
    if (nOrientation > 0)
        PutEntry(tiff, 0x0112, 3, 1, static_cast<uint32_t>(nOrientation));
    Put32(tiff, nIfd1);
    Put16(tiff, 2);
    PutEntry(tiff, 0x0201, 4, 1, nThumbnail);
    PutEntry(tiff, 0x0202, 4, 1, static_cast<uint32_t>(thumbnail.size()));
    Put32(tiff, 0);
    tiff += make;
    tiff += thumbnail;
    return std::string("Exif\0\0", 6) + tiff;
}

std::string IccPayload(const std::string &profileBytes)
{
    // The explicit length keeps the zero byte, which would otherwise end the string. The two ones
    // say chunk 1 of 1.
    return std::string("ICC_PROFILE\0\x01\x01", 14) + profileBytes;
}

std::string XmpPayload(const std::string &packet)
{
    return std::string("http://ns.adobe.com/xap/1.0/\0", 29) + packet;
}

bool InsertSegment(const std::string &path, int nMarker, const std::string &payload)
{
    std::string bytes = ReadFile(path);
    // The 16-bit length field counts its own two bytes, so 65533 is the longest payload: 65533 + 2
    // = 65535.
    if (bytes.size() < 4 || static_cast<uint8_t>(bytes[0]) != 0xFF || static_cast<uint8_t>(bytes[1]) != 0xD8 ||
        payload.size() > 65533)
        return false;
    size_t nAt = 2;
    // APP0 stays first. With a length of 16 the new segment goes to 4 + 16 = 20. A later insertion
    // lands in front of an earlier one.
    if (static_cast<uint8_t>(bytes[2]) == 0xFF && static_cast<uint8_t>(bytes[3]) == 0xE0 && bytes.size() >= 6)
        nAt = 4 + (size_t(static_cast<uint8_t>(bytes[4])) << 8 | static_cast<uint8_t>(bytes[5]));
    std::string segment;
    segment += '\xFF';
    segment += static_cast<char>(nMarker);
    Put16(segment, static_cast<unsigned>(payload.size() + 2));
    segment += payload;
    bytes.insert(nAt, segment);
    WriteFile(path, bytes);
    return ReadFile(path) == bytes;
}

std::string SegmentsOf(const std::string &path, int nMarker)
{
    const std::string bytes = ReadFile(path);
    std::string found;
    size_t nAt = 2;
    while (nAt + 4 <= bytes.size() && static_cast<uint8_t>(bytes[nAt]) == 0xFF) {
        const int nThis = static_cast<uint8_t>(bytes[nAt + 1]);
        if (nThis == 0xDA || nThis == 0xD9)
            break;
        const size_t nLength = size_t(static_cast<uint8_t>(bytes[nAt + 2])) << 8 | static_cast<uint8_t>(bytes[nAt + 3]);
        // A length below 2 would make nLength - 2 wrap around.
        if (nLength < 2 || nAt + 2 + nLength > bytes.size())
            break;
        if (nThis == nMarker)
            found += bytes.substr(nAt + 4, nLength - 2);
        nAt += 2 + nLength;
    }
    return found;
}

Rgb ColourAt(const std::string &path, int32_t x, int32_t y)
{
    const Rgb none{-1, -1, -1};
    ImageHandle hImage = ImageLibrary::CreateEmptyImageObject();
    if (!hImage)
        return none;
    int32_t size[2] = {0, 0};
    Rgb colour = none;
    if (ImageLibrary::ImageObjectLoad(hImage, path.c_str()) &&
        ImageLibrary::GetSizeOfImageObject(hImage, size) && x >= 0 && y >= 0 && x < size[0] &&
        y < size[1]) {
        std::vector<uint8_t> pixels(size_t(size[0]) * size[1] * 4);
        DeviceContext dc = SurfaceOver(pixels, size[0], size[1]);
        if (ImageLibrary::DrawImageObjectOnDC(hImage, &dc, 0, 0)) {
            const uint8_t *p = &pixels[(size_t(y) * size[0] + x) * 4];
            colour = Rgb{p[2], p[1], p[0]};
        }
    }
    ImageLibrary::DestroyImageObject(hImage);
    return colour;
}

bool NearColour(const Rgb &a, const Rgb &b, int nTolerance)
{
    return std::abs(a.r - b.r) <= nTolerance && std::abs(a.g - b.g) <= nTolerance &&
           std::abs(a.b - b.b) <= nTolerance;
}
