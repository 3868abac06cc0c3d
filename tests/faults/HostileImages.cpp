/*
 * Builds picture files in memory, byte by byte, whose headers, scans or frames ask for far more
 * work or memory than their length suggests. JPEG and GIF data comes from the support encoders
 * and, for a repeated scan, is then spliced; PNG and TIFF containers are written by hand, with
 * zlib supplying checksums and compressed pixels. An empty result means a file could not be built,
 * and MakeHostileFiles drops such entries when it gathers the list. The builders share no state,
 * so they can be called in any order.
 */
#include "HostileImages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "TestPictures.h"

namespace faults {
namespace {

using support::PutBE32;
using support::PutLE16;
using support::PutLE32;

// A grey progressive JPEG of two flat areas; script, when not empty, is its scan script.
Bytes EncodeGreyProgressive(int side, bool arithmetic, const std::vector<support::JpegScan> &script) {
    support::JpegOptions options;
    options.progressive = true;
    options.scans = script;
    options.arithmetic = arithmetic;
    // Flat with one step: the AC scans are mostly runs of empty blocks, a
    // few bytes each, as in the files that take longest per byte.
    return support::MakeJpeg(side, side, 1, 90, [side](int x, int y, uint8_t *out) {
        out[0] = (x < side / 2 && y < side / 2) ? 96 : 160;
    }, options);
}

// The length counts the data alone, while the CRC covers type and data, so typeAt is taken after
// the length is written. type must have at least four characters.
void PutPngChunk(Bytes &b, const char *type, const Bytes &data) {
    PutBE32(b, static_cast<uint32_t>(data.size()));
    const size_t typeAt = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    PutBE32(b, static_cast<uint32_t>(crc32(0L, b.data() + typeAt, static_cast<uInt>(4 + data.size()))));
}

// Stops right after IHDR so that callers can append the chunk under test. Pixel rows added later
// must fit the 8 x 8, one byte per pixel layout set here.
Bytes PngStart() {
    static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes b(kSignature, kSignature + 8);
    Bytes ihdr;
    PutBE32(ihdr, 8);
    PutBE32(ihdr, 8);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // 8-bit grey, not interlaced
    PutPngChunk(b, "IHDR", ihdr);
    return b;
}

// compressBound gives the worst-case size; compress2 replaces it with the real one, to which the
// buffer is then cut. The zlib wrapper is kept, as both PNG IDAT and TIFF compression 8 expect it.
Bytes Deflate(const Bytes &raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
    out.resize(size);
    return out;
}

}  // namespace

// Copies the last scan from its SOS marker up to the EOI and appends it before a new EOI. Tables
// defined ahead of that SOS stay in force, so the copies need none of their own. With repeats 0
// the file is the plain encoding, which can serve as a timing baseline.
Bytes MakeJpegRepeatedScan(int side, int repeats, bool arithmetic) {
    Bytes b = EncodeGreyProgressive(side, arithmetic, {});
    // Outside the headers a 0xFF is followed by 0x00 or a restart marker, so
    // the last FF DA is the last scan's SOS; its data runs to the EOI.
    size_t sos = 0;
    for (size_t i = b.size() - 2; i > 2; --i)
        if (b[i] == 0xFF && b[i + 1] == 0xDA) {
            sos = i;
            break;
        }
    if (!sos || b.size() < 2) return {};
    const size_t eoi = b.size() - 2;
    const Bytes scan(b.begin() + sos, b.begin() + eoi);
    Bytes out(b.begin(), b.begin() + eoi);
    for (int i = 0; i < repeats; ++i) out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

Bytes MakeJpegWithScans(int side, int scans) {
    // libjpeg takes successive approximation down to bit 10 at most, so a
    // coefficient has up to 11 scans.
    const int acScans = scans - 1;
    if (acScans < 63 || acScans > 63 * 11) return {};
    std::vector<support::JpegScan> script;
    script.push_back(support::JpegScan{1, {0}, 0, 0, 0, 0});
    for (int k = 1; k <= 63; ++k) {
        // Spreads the AC scans evenly, the remainder going to the lowest coefficients. For 500
        // scans, 499 are AC: 499 / 63 is 7 with 58 left over, so coefficients 1 to 58 get 8 scans
        // and 59 to 63 get 7.
        const int levels = acScans / 63 + (k <= acScans % 63 ? 1 : 0);
        // The first scan sends the coefficient without its low levels - 1 bits; each later one
        // adds a bit, down to bit 0. With 11 levels it starts at bit 10.
        script.push_back(support::JpegScan{1, {0}, k, k, 0, levels - 1});
        for (int bit = levels - 1; bit >= 1; --bit) script.push_back(support::JpegScan{1, {0}, k, k, bit, bit - 1});
    }
    return EncodeGreyProgressive(side, false, script);
}

Bytes MakePngClaimingChunk(const char *type, uint32_t length) {
    Bytes b = PngStart();
    PutBE32(b, length);
    b.insert(b.end(), type, type + 4);
    // A complete keyword with its terminator, then the file ends: no CRC, no IDAT, 45 bytes in
    // all.
    b.insert(b.end(), {'k', 'e', 'y', 0});
    return b;
}

Bytes MakePngWithChunk(const char *type, uint32_t length) {
    Bytes b = PngStart();
    Bytes data(length, 'a');
    if (length > 4) data[3] = 0;  // a keyword "aaa" then its text
    PutPngChunk(b, type, data);
    Bytes raw;
    for (int y = 0; y < 8; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < 8; ++x) raw.push_back(PatternByte(x, y, 0));
    }
    PutPngChunk(b, "IDAT", Deflate(raw));
    PutPngChunk(b, "IEND", {});
    return b;
}

Bytes MakeTiffOneStrip(uint32_t width, uint32_t height, uint16_t compression, const Bytes &data,
                       uint32_t byteCount) {
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    const uint32_t entries = 9;
    // Header, entry count, nine 12-byte entries and the next-directory offset: 8 + 2 + 108 + 4
    // puts the strip at byte 122. Adding a tag means changing entries too.
    const uint32_t dataAt = 8 + 2 + entries * 12 + 4;
    // TIFF wants the tags in ascending order. Rows per strip (278) equals the height, which makes
    // the picture one strip; byteCount is written as given, even when it disagrees with data.
    const Entry table[entries] = {
        {256, 4, width},     {257, 4, height},         {258, 3, 8},     {259, 3, compression},
        {262, 3, 1},         {273, 4, dataAt},         {277, 3, 1},     {278, 4, height},
        {279, 4, byteCount},
    };
    Bytes b{'I', 'I', 42, 0};
    PutLE32(b, 8);
    PutLE16(b, entries);
    for (const Entry &e : table) {
        PutLE16(b, e.tag);
        PutLE16(b, e.type);
        PutLE32(b, 1);
        // A 16-bit value sits in the first two bytes of the four-byte field, so it is padded
        // after, not before.
        if (e.type == 3) {
            PutLE16(b, e.value);
            PutLE16(b, 0);
        } else {
            PutLE32(b, e.value);
        }
    }
    PutLE32(b, 0);  // no further directory
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes DeflateZeros(size_t bytes) { return Deflate(Bytes(bytes, 0)); }

// Rows follow each other with no filter byte, unlike the PNG rows above.
Bytes DeflatePattern(uint32_t width, uint32_t height) {
    Bytes raw;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) raw.push_back(PatternByte(int(x), int(y), 0));
    return Deflate(raw);
}

Bytes MakeGifFrameAt(int screenWidth, int screenHeight, int left, int top, int frameWidth, int frameHeight) {
    support::GifFrame frame;
    frame.left = left;
    frame.top = top;
    frame.width = frameWidth;
    frame.height = frameHeight;
    // Index 1 is white in the two-colour palette below, so the frame stands out from black.
    frame.indices.assign(static_cast<size_t>(frameWidth) * static_cast<size_t>(frameHeight), 1);
    return support::MakeGif(screenWidth, screenHeight, 1, {0, 0, 0, 255, 255, 255}, {frame});
}

std::vector<Fault> MakeHostileFiles() {
    std::vector<Fault> all;
    auto add = [&](const std::string &ext, const std::string &name, Bytes bytes, bool mustFail) {
        if (!bytes.empty()) all.push_back({ext + "/hostile/" + name, ext, std::move(bytes), FaultKind::Hostile, mustFail});
    };
    add("jpg", "scan-repeated-2000", MakeJpegRepeatedScan(2048, 2000, false), true);
    add("jpg", "scan-repeated-2000-arithmetic", MakeJpegRepeatedScan(2048, 2000, true), true);
    add("jpg", "scans-694", MakeJpegWithScans(64, 694), true);
    for (const char *type : {"tEXt", "zTXt", "iTXt", "sPLT", "iCCP", "eXIf", "prVt"})
        add("png", std::string(type) + "-claims-2GB", MakePngClaimingChunk(type, 0x7ffffff0u), true);
    // The strip inflates to 131072 bytes, only 8 of the 16384 rows claimed.
    add("tif", "16384x16384-deflate-in-271-bytes",
        MakeTiffOneStrip(16384, 16384, 8, DeflateZeros(16384 * 8), uint32_t(DeflateZeros(16384 * 8).size())), true);
    {
        Bytes garbage(600);
        // A fixed formula gives the same bytes on every run. The first is 11, whose low four bits
        // are not the 8 a zlib header needs.
        for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
        add("tif", "deflate-strip-of-garbage", MakeTiffOneStrip(64, 64, 8, garbage, uint32_t(garbage.size())), true);
    }
    {
        const Bytes strip = DeflatePattern(64, 64);
        // The whole strip is in the file, but the tag admits only half of it, so the stream ends
        // early for the decoder.
        add("tif", "deflate-byte-count-short", MakeTiffOneStrip(64, 64, 8, strip, uint32_t(strip.size() / 2)), true);
    }
    // The GIFs may load: a frame outside its screen is clipped, not refused. In the second, only 2
    // x 2 of the 300 x 300 pixels fall on the screen.
    add("gif", "1x1-frame-at-32767", MakeGifFrameAt(1, 1, 32767, 32767, 1, 1), false);
    add("gif", "frame-past-the-screen", MakeGifFrameAt(4, 4, 2, 2, 300, 300), false);
    return all;
}

}  // namespace faults
