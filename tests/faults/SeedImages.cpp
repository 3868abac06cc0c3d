/*
 * Builds small picture files in memory, all drawn from the same arithmetic pattern, PatternByte.
 * MakeSeeds picks the branch for one format, calls that format's builder with small sizes and
 * various flags, and keeps each non-empty result as a named Seed; MakeAllSeeds joins these lists
 * in SeedFormats order. The JPEG, PNG, GIF and TIFF builders turn their arguments into options and
 * pixels, and leave the encoding to the support functions. BMP and TGA are put together here byte
 * by byte, so their header fields, offsets and padding must agree with the data written after
 * them.
 */
#include "SeedImages.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <png.h>
#include <tiffio.h>

#include "ModernSeeds.h"
#include "TestPictures.h"

namespace faults {
namespace {

using support::PutLE16;
using support::PutLE32;

// Packs one row of samples (each already within bits) MSB first.
void PackRow(uint8_t *row, const std::vector<unsigned> &samples, int bits) {
    if (bits == 8) {
        for (size_t i = 0; i < samples.size(); ++i) row[i] = static_cast<uint8_t>(samples[i]);
        return;
    }
    // Two bytes per sample, high byte first, so the row needs twice as many bytes as there are
    // samples.
    if (bits == 16) {
        for (size_t i = 0; i < samples.size(); ++i) {
            row[2 * i] = static_cast<uint8_t>(samples[i] >> 8);
            row[2 * i + 1] = static_cast<uint8_t>(samples[i]);
        }
        return;
    }
    // Samples are ORed in, so the row must arrive zeroed. The bit width has to divide 8, or a
    // sample would straddle two bytes. With 4 bits the first sample has shift 8 - 4 - 0 = 4 and
    // takes the high half of byte 0; the second has shift 0 and takes the low half.
    size_t bitPos = 0;
    for (unsigned s : samples) {
        int shift = 8 - bits - static_cast<int>(bitPos % 8);
        row[bitPos / 8] = static_cast<uint8_t>(row[bitPos / 8] | (s << shift));
        bitPos += bits;
    }
}

// Scales a pattern byte to the given depth. At 16 bits, multiplying by 257 repeats the byte in
// both halves (0xAB becomes 0xABAB), so 255 reaches 65535; at lower depths the top bits stay (0xAB
// becomes 0xA at 4 bits). Below 8 bits this is the same shift as in PatternAt, which lets MakePng
// use it for a colour key that matches a drawn pixel.
unsigned SampleFor(int x, int y, int c, int bits) {
    unsigned v = PatternByte(x, y, c);
    if (bits == 16) return v * 257u;
    return v >> (8 - bits);
}

Bytes MakeBmpRle8(int width, int height) {
    Bytes pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width;) {
            // The run is 1 to 5 pixels, clipped to the row, so the loop always advances and never
            // writes a count of 0, which RLE8 reserves for escapes. A row of 10 at y = 0 splits
            // into runs of 1, 2, 4 and 3.
            int run = std::min(width - x, 1 + (x + y) % 5);
            pixels.push_back(static_cast<uint8_t>(run));
            pixels.push_back(PatternByte(x, y, 0));
            x += run;
        }
        pixels.push_back(0);
        pixels.push_back(0);  // end of line
    }
    pixels.push_back(0);
    pixels.push_back(1);  // end of bitmap
    // File header, info header and a full palette of 4-byte entries: 1078 bytes. The pixels are
    // encoded before the header because both size fields need their compressed length.
    const uint32_t offBits = 14 + 40 + 256 * 4;
    Bytes b{'B', 'M'};
    PutLE32(b, offBits + static_cast<uint32_t>(pixels.size()));
    PutLE32(b, 0);
    PutLE32(b, offBits);
    PutLE32(b, 40);
    PutLE32(b, static_cast<uint32_t>(width));
    PutLE32(b, static_cast<uint32_t>(height));
    PutLE16(b, 1);
    PutLE16(b, 8);
    PutLE32(b, 1);  // BI_RLE8
    PutLE32(b, static_cast<uint32_t>(pixels.size()));
    PutLE32(b, 2835);
    PutLE32(b, 2835);
    PutLE32(b, 256);
    PutLE32(b, 0);
    // Equal blue, green and red make entry i the grey level i, with the fourth byte left 0.
    for (int i = 0; i < 256; ++i) PutLE32(b, static_cast<uint32_t>(i * 0x010101));
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// The seeds' picture: PatternByte at bits per sample (see support::PixelFn).
support::PixelFn PatternAt(int samples, int bits, int shiftX = 0) {
    // The settings are captured by value because the returned function outlives this call. Each
    // sample is one byte even at 16 bits; below 8 bits only the top bits are kept, as a value and
    // not yet packed. shiftX slides the pattern left: with shiftX 1, x = 0 shows what x = 1 shows
    // without it.
    return [samples, bits, shiftX](int x, int y, uint8_t *out) {
        for (int c = 0; c < samples; ++c) {
            const uint8_t v = PatternByte(x + shiftX, y, c);
            out[c] = bits >= 8 ? v : static_cast<uint8_t>(v >> (8 - bits));
        }
    };
}

}  // namespace

Bytes MakeJpeg(int width, int height, int components, bool progressive, int restartRows,
               bool arithmetic, bool fullChroma) {
    support::JpegOptions options;
    options.progressive = progressive;
    options.restartRows = restartRows;
    options.arithmetic = arithmetic;
    options.fullChroma = fullChroma;
    // The pattern is asked for at 8 bits, so each component gets its byte unchanged.
    return support::MakeJpeg(width, height, components, 85, PatternAt(components, 8), options);
}

Bytes MakePng(int width, int height, int colorType, int bitDepth, bool interlaced,
              int paletteEntries, bool transparency) {
    support::PngOptions options;
    options.interlaced = interlaced;
    // Zero asks for the largest palette the depth can index, 16 entries at 4 bits.
    const int entries = paletteEntries > 0 ? paletteEntries : 1 << bitDepth;
    // Grey and palette pictures both fall through to one sample per pixel.
    const int samples = colorType == PNG_COLOR_TYPE_RGB          ? 3
                        : colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                        : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                 : 1;
    support::PixelFn pixel = PatternAt(samples, bitDepth);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < entries; ++i) {
            options.palette.insert(options.palette.end(),
                                   {PatternByte(i, 0, 0), PatternByte(i, 1, 1), PatternByte(i, 2, 2)});
            // Only the first 8 entries get an alpha value, falling from 255 to 234. A PNG
            // transparency list may be shorter than the palette, and the entries past its end are
            // opaque.
            if (transparency && i < 8) options.alpha.push_back(static_cast<uint8_t>(255 - i * 3));
        }
        // An index has to stay below the number of entries, so the plain pattern is replaced by
        // its remainder: with 17 entries a pattern byte of 200 becomes index 13.
        pixel = [entries](int x, int y, uint8_t *out) { out[0] = static_cast<uint8_t>(PatternByte(x, y, 0) % entries); };
    } else if (transparency && (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB)) {
        // The key is the colour of pixel (0, 0), so at least that pixel matches it. Colour types
        // with an alpha channel of their own skip this branch, and the transparency flag has no
        // effect on them.
        options.colourKey = true;
        options.keyRed = static_cast<uint16_t>(SampleFor(0, 0, 0, bitDepth));
        options.keyGreen = static_cast<uint16_t>(SampleFor(0, 0, 1, bitDepth));
        options.keyBlue = static_cast<uint16_t>(SampleFor(0, 0, 2, bitDepth));
    }
    return support::MakePng(width, height, colorType, bitDepth, pixel, options);
}

Bytes MakeGif(int width, int height, int colorBits, int frames, bool interlaced, bool localMap,
              bool transparency) {
    const int colors = 1 << colorBits;
    std::vector<uint8_t> palette;
    for (int i = 0; i < colors; ++i)
        palette.insert(palette.end(), {PatternByte(i, 0, 2), PatternByte(i, 3, 1), PatternByte(i, 5, 0)});
    std::vector<support::GifFrame> list;
    for (int f = 0; f < frames; ++f) {
        support::GifFrame frame;
        // Set when there is a transparent index or more than one frame, the cases in which the
        // transparency or the delay matters.
        frame.control = transparency || frames > 1;
        frame.delay = 10;
        // Index 0 is the transparent one; -1 stands for none.
        frame.transparent = transparency ? 0 : -1;
        frame.interlaced = interlaced;
        // Later frames cover an inner part of the screen.
        const int inset = (f > 0 && width > 2 && height > 2) ? 1 : 0;
        // On a 20 by 10 screen the later frames start at (1, 1) and measure 18 by 8. Screens of 2
        // pixels or fewer in either direction get no inset, since it would leave a frame with no
        // pixels.
        frame.left = frame.top = inset;
        frame.width = width - 2 * inset;
        frame.height = height - 2 * inset;
        // Indices go in row by row, in the frame's own coordinates. Adding f shifts the pattern so
        // that frames differ, and the remainder keeps each index inside the palette.
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                frame.indices.push_back(static_cast<uint8_t>(PatternByte(x + f, y, 0) % colors));
        list.push_back(frame);
    }
    return support::MakeGif(width, height, colorBits, palette, list, localMap);
}

Bytes MakeTiff(int width, int height, int samples, int bitsPerSample, int photometric,
               int compression, bool tiled, int pages, bool bigEndian) {
    support::TiffOptions options;
    options.compression = compression;
    options.rowsPerStrip = 4;
    options.orientationTag = true;
    options.tiled = tiled;
    options.bigEndian = bigEndian;
    if (photometric == PHOTOMETRIC_PALETTE) {
        const int n = 1 << bitsPerSample;
        // TIFF stores a colour map as all reds, then all greens, then all blues, so entry i is
        // spread over i, n + i and 2 * n + i. The entries are 16 bits wide; multiplying by 257
        // stretches 255 to 65535.
        options.colourMap.resize(3 * static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            options.colourMap[i] = static_cast<uint16_t>(PatternByte(i, 0, 0) * 257);
            options.colourMap[n + i] = static_cast<uint16_t>(PatternByte(i, 1, 1) * 257);
            options.colourMap[2 * n + i] = static_cast<uint16_t>(PatternByte(i, 2, 2) * 257);
        }
    }
    std::vector<support::PixelFn> pageList;
    // The page number serves as the horizontal shift, so page 0 has the plain pattern and each
    // later page is moved one more pixel.
    for (int page = 0; page < pages; ++page) pageList.push_back(PatternAt(samples, bitsPerSample, page));
    return support::MakeTiff(width, height, samples, bitsPerSample, photometric, pageList, options);
}

Bytes MakeBmp(int width, int height, int bpp, bool bitfields, bool topDown) {
    // BMP rows are padded to a multiple of 4 bytes. At 24 bits, 13 pixels need 39 bytes and get
    // 40; at 1 bit they need 2 and get 4.
    const uint32_t stride = ((static_cast<uint32_t>(bpp) * width + 31) / 32) * 4;
    const uint32_t paletteEntries = bpp <= 8 ? 1u << bpp : 0;
    // At other depths the bitfields flag is ignored, and neither the 12 mask bytes nor the
    // matching compression value is written.
    const bool masks = bitfields && (bpp == 16 || bpp == 32);
    const uint32_t offBits = 14 + 40 + paletteEntries * 4 + (masks ? 12 : 0);
    Bytes b{'B', 'M'};
    PutLE32(b, offBits + stride * height);
    PutLE32(b, 0);
    PutLE32(b, offBits);
    PutLE32(b, 40);
    PutLE32(b, static_cast<uint32_t>(width));
    // A negative height marks rows stored from the top. The loop below writes y = 0 first either
    // way, so without topDown the pattern's first row is the bottom row of the picture.
    PutLE32(b, static_cast<uint32_t>(topDown ? -height : height));
    PutLE16(b, 1);
    PutLE16(b, static_cast<uint32_t>(bpp));
    PutLE32(b, masks ? 3 : 0);
    PutLE32(b, stride * height);
    PutLE32(b, 2835);
    PutLE32(b, 2835);
    PutLE32(b, paletteEntries);
    PutLE32(b, 0);
    for (uint32_t i = 0; i < paletteEntries; ++i) {
        b.push_back(PatternByte(i, 0, 0));
        b.push_back(PatternByte(i, 0, 1));
        b.push_back(PatternByte(i, 0, 2));
        b.push_back(0);
    }
    // The masks sit between the info header and the pixels, in the order red, green, blue; offBits
    // has already counted them.
    if (masks && bpp == 16) {
        PutLE32(b, 0xF800);
        PutLE32(b, 0x07E0);
        PutLE32(b, 0x001F);
    } else if (masks) {
        PutLE32(b, 0x00FF0000);
        PutLE32(b, 0x0000FF00);
        PutLE32(b, 0x000000FF);
    }
    std::vector<unsigned> samples;
    for (int y = 0; y < height; ++y) {
        // A fresh zeroed row gives zero padding bytes and meets PackRow's need for cleared bits.
        std::vector<uint8_t> row(stride);
        if (bpp <= 8) {
            samples.assign(width, 0);
            for (int x = 0; x < width; ++x) samples[x] = PatternByte(x, y, 0) >> (8 - bpp);
            PackRow(row.data(), samples, bpp);
        } else {
            // Above 8 bits the pattern runs over bytes, not pixels: i is a byte offset, and at 32
            // bits the fourth byte of a pixel is filled too.
            for (size_t i = 0; i < static_cast<size_t>(width) * bpp / 8; ++i)
                row[i] = PatternByte(static_cast<int>(i), y, 0);
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

Bytes MakeTga(int width, int height, int type, int depth, bool topLeft, int cmapFirst, int cmapCount,
              int cmapEntryBits, int idLength) {
    const bool mapped = type == 1 || type == 9;
    const bool rle = type >= 9;
    Bytes b;
    b.push_back(static_cast<uint8_t>(idLength));
    b.push_back(mapped ? 1 : 0);
    b.push_back(static_cast<uint8_t>(type));
    // Types without a colour map write zeros in the map fields, whatever the arguments say.
    PutLE16(b, mapped ? cmapFirst : 0);
    PutLE16(b, mapped ? cmapCount : 0);
    b.push_back(static_cast<uint8_t>(mapped ? cmapEntryBits : 0));
    PutLE16(b, 0);
    PutLE16(b, 0);
    PutLE16(b, static_cast<uint32_t>(width));
    PutLE16(b, static_cast<uint32_t>(height));
    b.push_back(static_cast<uint8_t>(depth));
    // Bit 0x20 puts the origin at the top left. The low bits give the number of alpha bits per
    // pixel: 8 at depth 32, 1 at depth 16.
    b.push_back(static_cast<uint8_t>((topLeft ? 0x20 : 0) | (depth == 32 ? 8 : depth == 16 ? 1 : 0)));
    for (int i = 0; i < idLength; ++i) b.push_back(static_cast<uint8_t>('a' + i % 26));
    if (mapped) {
        // Rounds up to whole bytes, so a 15-bit entry takes 2.
        const int entryBytes = (cmapEntryBits + 7) / 8;
        for (int i = 0; i < cmapCount; ++i)
            for (int c = 0; c < entryBytes; ++c) b.push_back(PatternByte(i, c, c));
    }
    // A depth past 32 is a broken header of its own; write at most 4 bytes.
    const int pixelBytes = std::min((depth + 7) / 8, 4);
    auto pixel = [&](int x, int y, uint8_t *px) {
        // Runs of three equal pixels give the run-length packets something to do.
        const int rx = rle ? x / 3 : x;
        for (int c = 0; c < pixelBytes; ++c) px[c] = PatternByte(rx, y, c);
        // Indices count from cmapFirst, not from 0: with first 10 and count 20 they lie in 10 to
        // 29. A mapped type needs a cmapCount above 0, as it is the divisor here.
        if (mapped) px[0] = static_cast<uint8_t>(cmapFirst + PatternByte(rx, y, 0) % cmapCount);
    };
    uint8_t cur[8], next[8];  // room past the 4 used keeps gcc's bounds analysis quiet
    for (int y = 0; y < height; ++y) {
        if (!rle) {
            for (int x = 0; x < width; ++x) {
                pixel(x, y, cur);
                b.insert(b.end(), cur, cur + pixelBytes);
            }
            continue;
        }
        for (int x = 0; x < width;) {
            pixel(x, y, cur);
            int run = 1;
            // A packet stores its length minus one in 7 bits, hence the limit of 128. Packets also
            // stop at the end of the row, because x restarts for each y.
            while (x + run < width && run < 128) {
                pixel(x + run, y, next);
                if (std::memcmp(cur, next, pixelBytes) != 0) break;
                ++run;
            }
            if (run > 1) {
                // The top bit marks a run packet, so three equal pixels are written as 0x82 and
                // one pixel value. A row 19 wide gives six of these and then a literal packet of
                // one pixel, with header 0x00.
                b.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
                b.insert(b.end(), cur, cur + pixelBytes);
                x += run;
                continue;
            }
            // A literal packet of the pixels up to the next run.
            int count = 1;
            // Looks one pixel ahead and stops before a pixel that equals its right neighbour,
            // leaving that pair to a run packet. This overwrites cur, so the pixels are computed
            // again when the packet is written.
            while (x + count < width && count < 128) {
                pixel(x + count, y, cur);
                if (x + count + 1 < width) {
                    pixel(x + count + 1, y, next);
                    if (std::memcmp(cur, next, pixelBytes) == 0) break;
                }
                ++count;
            }
            b.push_back(static_cast<uint8_t>(count - 1));
            for (int i = 0; i < count; ++i) {
                pixel(x + i, y, cur);
                b.insert(b.end(), cur, cur + pixelBytes);
            }
            x += count;
        }
    }
    return b;
}

const std::vector<std::string> &SeedFormats() {
    // Each name has to match a branch in MakeSeeds, since an extension unknown there yields no
    // seeds. The list is built on the first call and lives until exit, so the returned reference
    // stays valid.
    static const std::vector<std::string> formats{"jpg", "png", "gif", "tif", "bmp", "tga",
                                                  "webp", "avif", "jxl", "heic"};
    return formats;
}

std::vector<Seed> MakeSeeds(const std::string &ext) {
    std::vector<Seed> seeds;
    auto add = [&](const std::string &name, Bytes bytes, int minBits = 8) {
        // A builder that returned nothing adds no seed, so a format may come out with fewer seeds
        // or none.
        if (!bytes.empty()) seeds.push_back({name, ext, std::move(bytes), minBits});
    };
    if (ext == "jpg") {
        // Many sizes here are odd or not multiples of 8, so that the last block, byte or strip of
        // a picture is only partly filled.
        add("rgb-420", MakeJpeg(32, 24, 3, false));
        add("grey", MakeJpeg(17, 11, 1, false));
        add("progressive", MakeJpeg(33, 17, 3, true));
        add("restart", MakeJpeg(40, 16, 3, false, 1));
        add("arithmetic", MakeJpeg(16, 16, 3, false, 0, true));
        add("rgb-444", MakeJpeg(9, 9, 3, false, 0, false, true));
        add("cmyk", MakeJpeg(8, 8, 4, false));
        add("one-pixel", MakeJpeg(1, 1, 3, false));
    } else if (ext == "png") {
        add("rgb8", MakePng(13, 7, PNG_COLOR_TYPE_RGB, 8));
        add("rgba8", MakePng(16, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8));
        add("grey8", MakePng(11, 5, PNG_COLOR_TYPE_GRAY, 8));
        add("grey1", MakePng(19, 3, PNG_COLOR_TYPE_GRAY, 1), 1);
        add("grey2", MakePng(10, 4, PNG_COLOR_TYPE_GRAY, 2), 2);
        add("grey4-trns", MakePng(9, 6, PNG_COLOR_TYPE_GRAY, 4, false, 0, true), 4);
        add("palette8", MakePng(12, 12, PNG_COLOR_TYPE_PALETTE, 8));
        add("palette4-trns", MakePng(7, 7, PNG_COLOR_TYPE_PALETTE, 4, false, 0, true), 4);
        add("palette1", MakePng(17, 2, PNG_COLOR_TYPE_PALETTE, 1), 1);
        add("palette8-17", MakePng(8, 8, PNG_COLOR_TYPE_PALETTE, 8, false, 17));
        add("rgb16", MakePng(7, 5, PNG_COLOR_TYPE_RGB, 16));
        add("greyalpha8", MakePng(9, 9, PNG_COLOR_TYPE_GRAY_ALPHA, 8));
        add("grey16-trns", MakePng(6, 3, PNG_COLOR_TYPE_GRAY, 16, false, 0, true));
        add("rgba8-interlaced", MakePng(21, 13, PNG_COLOR_TYPE_RGB_ALPHA, 8, true));
        add("one-pixel", MakePng(1, 1, PNG_COLOR_TYPE_RGB, 8));
    } else if (ext == "gif") {
        add("8bit", MakeGif(16, 12, 8, 1));
        add("1bit", MakeGif(9, 7, 1, 1), 1);
        add("4bit-interlaced", MakeGif(17, 19, 4, 1, true), 4);
        add("three-frames", MakeGif(20, 10, 8, 3));
        add("local-map", MakeGif(12, 8, 5, 1, false, true), 5);
        add("transparent", MakeGif(10, 10, 3, 1, false, false, true), 3);
    } else if (ext == "tif") {
        add("rgb8", MakeTiff(13, 9, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE));
        add("rgb8-lzw", MakeTiff(16, 16, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW));
        add("rgba8-deflate", MakeTiff(11, 7, 4, 8, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE));
        add("grey8-packbits", MakeTiff(9, 5, 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS));
        add("palette8", MakeTiff(8, 8, 1, 8, PHOTOMETRIC_PALETTE, COMPRESSION_NONE));
        add("palette4", MakeTiff(10, 6, 1, 4, PHOTOMETRIC_PALETTE, COMPRESSION_NONE), 4);
        add("bilevel", MakeTiff(17, 3, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE), 1);
        add("greyalpha8", MakeTiff(7, 7, 2, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE));
        add("rgb8-tiled", MakeTiff(33, 20, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, true));
        add("two-pages", MakeTiff(12, 6, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, 2));
        add("rgb8-bigendian", MakeTiff(9, 4, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, 1, true));
        add("rgb16", MakeTiff(5, 5, 3, 16, PHOTOMETRIC_RGB, COMPRESSION_NONE));
    } else if (ext == "bmp") {
        // The depth doubles as minBits, so the 1-bit file gets 1 and the 32-bit file 32.
        for (int bpp : {1, 4, 8, 16, 24, 32}) add("bpp" + std::to_string(bpp), MakeBmp(13, 7, bpp), bpp);
        add("bpp16-565", MakeBmp(11, 5, 16, true));
        add("bpp32-bitfields", MakeBmp(6, 6, 32, true));
        add("top-down", MakeBmp(8, 4, 24, false, true));
        add("rle8", MakeBmpRle8(10, 6));
    } else if (ext == "tga") {
        add("true24", MakeTga(13, 7, 2, 24));
        add("true32-topleft", MakeTga(9, 9, 2, 32, true));
        add("true16", MakeTga(8, 5, 2, 16));
        add("mapped8", MakeTga(12, 6, 1, 8));
        add("mapped8-part32", MakeTga(7, 7, 1, 8, false, 10, 20, 32));
        add("grey8", MakeTga(10, 3, 3, 8));
        add("rle-mapped8", MakeTga(14, 5, 9, 8, true));
        add("rle24", MakeTga(20, 6, 10, 24));
        add("rle32-topleft", MakeTga(19, 4, 10, 32, true));
        add("rle-grey8", MakeTga(16, 4, 11, 8));
        // The 12 identification bytes push the pixels back, so a reader has to skip them by the
        // length in the header.
        add("id12", MakeTga(5, 3, 2, 24, false, 0, 256, 24, 12));
    } else if (ext == "webp") {
        add("lossy", MakeWebp(24, 16, false, false));
        add("lossy-alpha", MakeWebp(17, 9, true, false));
        add("lossless-alpha", MakeWebp(13, 11, true, true));
        add("exif", MakeWebp(10, 6, false, false, true));
    } else if (ext == "avif") {
        add("rgb", MakeAvif(24, 16, false));
        add("alpha", MakeAvif(13, 9, true));
        add("irot", MakeAvif(12, 8, false, 1));
    } else if (ext == "jxl") {
        add("lossy", MakeJxl(24, 16, 3, false));
        add("lossless-alpha", MakeJxl(13, 9, 4, true));
        add("grey", MakeJxl(11, 7, 1, true));
        add("container", MakeJxl(9, 9, 3, false, true));
    } else if (ext == "heic") {
        add("rgb", MakeHeic(32, 16, false));
        add("alpha", MakeHeic(16, 16, true));
    }
    return seeds;
}

// Names are unique only within a format, so a seed is identified by ext and name together.
std::vector<Seed> MakeAllSeeds() {
    std::vector<Seed> all;
    for (const std::string &ext : SeedFormats()) {
        std::vector<Seed> some = MakeSeeds(ext);
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

}  // namespace faults
