#include "PictureCost.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

// The library's own limits: a side above this or a pixel buffer above
// kMaxPixelBytes is refused before anything is allocated.
constexpr long long kMaxSide = 65535;
constexpr unsigned long long kMaxPixelBytes = 1ULL << 30;

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ReadAt(std::FILE *f, long offset, unsigned char *buffer, size_t size)
{
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(buffer, 1, size, f) == size;
}

unsigned Be16(const unsigned char *p) { return unsigned(p[0]) << 8 | p[1]; }
unsigned Le16(const unsigned char *p) { return unsigned(p[1]) << 8 | p[0]; }
uint32_t Be32(const unsigned char *p) { return uint32_t(Be16(p)) << 16 | Be16(p + 2); }
uint32_t Le32(const unsigned char *p) { return uint32_t(Le16(p + 2)) << 16 | Le16(p); }

std::string LowerExtension(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string ext = path.substr(dot + 1);
    for (char &c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext;
}

// The frame header (SOFn) after any number of other segments. A
// progressive frame keeps every coefficient of the picture until the end:
// 64 of 2 bytes per 8 x 8 block of each component.
bool ReadJpeg(std::FILE *f, PictureHeader &header)
{
    unsigned char b[4];
    if (!ReadAt(f, 0, b, 2) || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    long offset = 2;
    for (;;) {
        if (!ReadAt(f, offset, b, 2) || b[0] != 0xFF)
            return false;
        const unsigned marker = b[1];
        if (marker == 0xFF) {  // fill byte
            ++offset;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            offset += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)  // scan data before any frame
            return false;
        if (!ReadAt(f, offset + 2, b, 2) || Be16(b) < 2)
            return false;
        const unsigned length = Be16(b);
        const bool bFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                            marker != 0xCC;
        if (!bFrame) {
            offset += 2 + long(length);
            continue;
        }
        unsigned char frame[6 + 3 * 255];
        if (length < 8 || length - 2 > sizeof frame || !ReadAt(f, offset + 4, frame, length - 2))
            return false;
        header.nHeight = Be16(frame + 1);
        header.nWidth = Be16(frame + 3);
        const unsigned nComponents = frame[5];
        if (header.nWidth == 0 || header.nHeight == 0 || nComponents == 0 || 6 + 3 * nComponents > length - 2)
            return false;
        header.nBytesPerPixel = 3;
        const bool bProgressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        if (bProgressive) {
            unsigned hMax = 1, vMax = 1;
            for (unsigned i = 0; i < nComponents; ++i) {
                hMax = std::max(hMax, unsigned(frame[7 + 3 * i] >> 4));
                vMax = std::max(vMax, unsigned(frame[7 + 3 * i] & 15));
            }
            for (unsigned i = 0; i < nComponents; ++i) {
                const unsigned h = std::max(1u, unsigned(frame[7 + 3 * i] >> 4));
                const unsigned v = std::max(1u, unsigned(frame[7 + 3 * i] & 15));
                const unsigned long long blocksWide = (header.nWidth * h / hMax + 7) / 8 + 1;
                const unsigned long long blocksHigh = (header.nHeight * v / vMax + 7) / 8 + 1;
                header.nDecoderBytes += blocksWide * blocksHigh * 128;
            }
        }
        return true;
    }
}

bool ReadPng(std::FILE *f, PictureHeader &header)
{
    unsigned char b[24];
    if (!ReadAt(f, 0, b, sizeof b) || std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) != 0 ||
        std::memcmp(b + 12, "IHDR", 4) != 0)
        return false;
    header.nWidth = Be32(b + 16);
    header.nHeight = Be32(b + 20);
    header.nBytesPerPixel = 4;
    return true;
}

// The logical screen: every frame is drawn within it.
bool ReadGif(std::FILE *f, PictureHeader &header)
{
    unsigned char b[10];
    if (!ReadAt(f, 0, b, sizeof b) || std::memcmp(b, "GIF", 3) != 0)
        return false;
    header.nWidth = Le16(b + 6);
    header.nHeight = Le16(b + 8);
    header.nBytesPerPixel = 2;  // the 8-bit picture and a frame being drawn
    return true;
}

bool ReadBmp(std::FILE *f, PictureHeader &header)
{
    unsigned char b[26];
    if (!ReadAt(f, 0, b, sizeof b) || b[0] != 'B' || b[1] != 'M')
        return false;
    if (Le32(b + 14) == 12) {
        header.nWidth = Le16(b + 18);
        header.nHeight = Le16(b + 20);
    } else {
        header.nWidth = static_cast<int32_t>(Le32(b + 18));
        header.nHeight = static_cast<int32_t>(Le32(b + 22));
    }
    header.nWidth = header.nWidth < 0 ? -header.nWidth : header.nWidth;
    header.nHeight = header.nHeight < 0 ? -header.nHeight : header.nHeight;
    header.nBytesPerPixel = 4;
    return true;
}

bool ReadTga(std::FILE *f, PictureHeader &header)
{
    unsigned char b[18];
    if (!ReadAt(f, 0, b, sizeof b))
        return false;
    header.nWidth = Le16(b + 12);
    header.nHeight = Le16(b + 14);
    header.nBytesPerPixel = 4;
    return true;
}

// ImageWidth (256) and ImageLength (257) of the first directory. The
// reader decodes to 32 bits and then copies to 24: 7 bytes a pixel.
bool ReadTiff(std::FILE *f, PictureHeader &header)
{
    unsigned char b[12];
    if (!ReadAt(f, 0, b, 8))
        return false;
    const bool bLittle = b[0] == 'I' && b[1] == 'I';
    if (!bLittle && !(b[0] == 'M' && b[1] == 'M'))
        return false;
    auto u16 = [&](const unsigned char *p) { return bLittle ? Le16(p) : Be16(p); };
    auto u32 = [&](const unsigned char *p) { return bLittle ? Le32(p) : Be32(p); };
    const uint32_t ifd = u32(b + 4);
    if (ifd > 0x7fffffff || !ReadAt(f, long(ifd), b, 2))
        return false;
    const unsigned nEntries = u16(b);
    for (unsigned i = 0; i < nEntries; ++i) {
        if (!ReadAt(f, long(ifd) + 2 + 12 * long(i), b, 12))
            return false;
        const unsigned tag = u16(b);
        const unsigned type = u16(b + 2);
        const long long value = type == 3 ? u16(b + 8) : type == 4 ? u32(b + 8) : -1;
        if (tag == 256)
            header.nWidth = value;
        else if (tag == 257)
            header.nHeight = value;
    }
    header.nBytesPerPixel = 7;
    return header.nWidth > 0 && header.nHeight > 0;
}

// A width x height picture of nBytesPerPixel; 0 when the library would
// refuse it before allocating (measured as its 24-bit image object).
unsigned long long PixelBytes(long long width, long long height, int nBytesPerPixel)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return 0;
    const unsigned long long nPixels =
        static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height);
    if (nPixels * 3 > kMaxPixelBytes)
        return 0;
    return nPixels * static_cast<unsigned long long>(nBytesPerPixel);
}

// A number from a control group file; false for "max" or nothing.
bool ReadLimitFile(const char *path, unsigned long long &value)
{
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return value > 0;
}

} // namespace

bool ReadPictureHeader(const std::string &path, PictureHeader &header)
{
    header = PictureHeader();
    const std::string ext = LowerExtension(path);
    File f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return false;
    if (ext == "jpg" || ext == "jpeg")
        return ReadJpeg(f.get(), header);
    if (ext == "png")
        return ReadPng(f.get(), header);
    if (ext == "gif")
        return ReadGif(f.get(), header);
    if (ext == "bmp")
        return ReadBmp(f.get(), header);
    if (ext == "tga")
        return ReadTga(f.get(), header);
    if (ext == "tif" || ext == "tiff")
        return ReadTiff(f.get(), header);
    return false;
}

unsigned long long ConversionBytes(const PictureHeader &header, int nNewWidth, int nNewHeight)
{
    const unsigned long long nPicture = PixelBytes(header.nWidth, header.nHeight, header.nBytesPerPixel);
    if (nPicture == 0)
        return 0;
    return nPicture + header.nDecoderBytes + PixelBytes(nNewWidth, nNewHeight, 3);
}

unsigned long long ConversionBytesOf(const std::string &path, int nNewWidth, int nNewHeight)
{
    PictureHeader header;
    return ReadPictureHeader(path, header) ? ConversionBytes(header, nNewWidth, nNewHeight) : 0;
}

unsigned long long DefaultMemoryBudget()
{
    unsigned long long usable = 0;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        usable = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
    unsigned long long limit = 0;
    if (ReadLimitFile("/sys/fs/cgroup/memory.max", limit) ||
        ReadLimitFile("/sys/fs/cgroup/memory/memory.limit_in_bytes", limit)) {
        if (usable == 0 || limit < usable)
            usable = limit;
    }
    return usable > 0 ? usable / 4 : 1ULL << 30;
}

// ---- smooth resizing -----------------------------------------------------

unsigned long long SmoothConversionBytes(const PictureHeader &header, bool bJpeg, int nNewWidth,
                                         int nNewHeight)
{
    if (PixelBytes(header.nWidth, header.nHeight, header.nBytesPerPixel) == 0)
        return 0;
    long long nWidth = header.nWidth;
    long long nHeight = header.nHeight;
    if (bJpeg && nNewWidth > 0 && nNewHeight > 0) {
        // Both sides at least twice the larger new side: right for the new
        // size either way round.
        const long long nKeep = 2LL * std::max(nNewWidth, nNewHeight);
        for (const long long nDivisor : {8LL, 4LL, 2LL}) {
            const long long nReducedWidth = (header.nWidth + nDivisor - 1) / nDivisor;
            const long long nReducedHeight = (header.nHeight + nDivisor - 1) / nDivisor;
            if (nReducedWidth >= nKeep && nReducedHeight >= nKeep) {
                nWidth = nReducedWidth;
                nHeight = nReducedHeight;
                break;
            }
        }
    }
    // The middle picture is at most the new width by the larger height.
    const long long nMiddleHeight = std::max<long long>(nHeight, nNewHeight);
    return PixelBytes(nWidth, nHeight, header.nBytesPerPixel) + header.nDecoderBytes +
           PixelBytes(nNewWidth, nMiddleHeight, header.nBytesPerPixel) +
           PixelBytes(nNewWidth, nNewHeight, 3);
}

unsigned long long SmoothConversionBytesOf(const std::string &path, int nNewWidth, int nNewHeight)
{
    PictureHeader header;
    if (!ReadPictureHeader(path, header))
        return 0;
    const std::string ext = LowerExtension(path);
    return SmoothConversionBytes(header, ext == "jpg" || ext == "jpeg", nNewWidth, nNewHeight);
}
