/*
 * Builds small picture files in memory that a load has to refuse, each paired with an error code
 * and the text expected with it. Valid pictures come from the seed encoders. BadInputs then
 * shortens them, patches single bytes or headers, or gives them a name of another format, while
 * the Bad... helpers aim at one decoding stage each by computing where its data starts. No file is
 * read or written here.
 */
#include "DamagedInputs.h"

#include <algorithm>
#include <string>

#include "Rastrel.h"
#include "ModernSeeds.h"
#include "SeedImages.h"

namespace faults {

using support::Bytes;

namespace {

// The arithmetic wraps modulo 256 and depends on x and y alone, so each run encodes the same
// picture. At x = 10, y = 4 the samples are 34 ^ 2 = 32, 20 - 10 = 10 and 40 >> 3 = 5.
void Photo(int x, int y, uint8_t *o) {
    o[0] = uint8_t((x * 3 + y) ^ (x >> 2));
    o[1] = uint8_t(y * 5 - x);
    o[2] = uint8_t((x * y) >> 3);
}

// A length past the end gives the whole file. That includes a size() - 20 that wraps around, so
// the picture must be longer than what is taken off it.
Bytes Cut(const Bytes &b, size_t n) { return Bytes(b.begin(), b.begin() + long(std::min(n, b.size()))); }

// The first offset of marker (two bytes) at or after from.
size_t Find(const Bytes &b, std::initializer_list<uint8_t> marker, size_t from = 0) {
    const std::vector<uint8_t> m(marker);
    // Adding on the left avoids an unsigned wrap when b is shorter than the marker.
    for (size_t i = from; i + m.size() <= b.size(); ++i)
        if (std::equal(m.begin(), m.end(), b.begin() + long(i)))
            return i;
    // The callers index from the result directly, so the marker has to be in the bytes they pass.
    return b.size();
}

// A baseline JPEG whose coded data starts with a run of one bits: no
// Huffman table has a code of sixteen ones.
Bytes BadHuffmanJpeg() {
    Bytes b = support::MakeJpeg(64, 48, 3, 90, Photo);
    size_t at = Find(b, {0xFF, 0xDA});
    // The big-endian length after FF DA counts its own two bytes. A three-component scan header
    // has length 12, so at moves 14 bytes, to the first coded byte.
    at += 2 + ((size_t(b[at + 2]) << 8) | b[at + 3]);
    // Stops short of the last two bytes, so the end marker stays in place.
    for (size_t i = 0; i < 16 && at + 1 < b.size() - 2; ++i, at += 2) {
        b[at] = 0xFF;
        b[at + 1] = 0x00;  // a stuffed 0xFF: eight one bits
    }
    return b;
}

// A PNG whose IHDR chunk has a byte changed but its old CRC.
Bytes BadCrcPng() {
    Bytes b = support::MakePng(64, 48, 2, 8, Photo);
    // The offset is 8 bytes of signature, 8 of chunk length and type, then 12 into the data.
    // Flipping the low bit turns 0 into 1, also a legal value, which leaves the CRC as the thing
    // that is wrong.
    b[8 + 8 + 12] ^= 0x01;  // the interlace method, the last byte of IHDR's data
    return b;
}

// A GIF whose picture starts with the highest 9-bit code, one no table
// holds yet.
Bytes BadLzwGif() {
    std::vector<uint8_t> frame(64 * 48, 3), palette(768, 0);
    Bytes b = support::MakeGif(64, 48, {frame}, palette);
    // The palette is all zeros, so the search cannot stop inside it.
    size_t at = Find(b, {0x2C});  // the image descriptor
    at += 10;                     // then the minimum code size, 8, and a sub-block
    // Codes are packed from the low bit up, so these eight bits and the next byte's lowest make
    // 511. After a clear the table ends at 257.
    b[at + 2] = 0xFF;
    b[at + 3] = 0xFF;
    return b;
}

// An LZW TIFF whose one strip is garbage.
Bytes BadStripTiff() {
    support::TiffOptions options;
    options.compression = 5;  // LZW
    // As many rows as the picture has, which puts it all in one strip.
    options.rowsPerStrip = 48;
    Bytes b = support::MakeTiff(64, 48, 3, 8, 2, {Photo}, options);
    // Starting at 8 keeps the header whole, so the file still opens as a TIFF.
    for (size_t i = 8; i < 60; ++i)  // the strip follows the header
        b[i] = uint8_t(i * 37);
    return b;
}

Bytes Tga(int type) { return faults::MakeTga(4, 3, type == 0 || type > 11 ? 2 : type, 24); }

// Takes its own copy, so the picture passed in can serve other entries. The offset must lie inside
// it.
Bytes WithByte(Bytes b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
}


}  // namespace

std::vector<BadInput> BadInputs() {
    const Bytes jpeg = support::MakeJpeg(64, 48, 3, 90, Photo);
    const Bytes png = support::MakePng(64, 48, 2, 8, Photo);
    std::vector<uint8_t> frame(64 * 48, 3), palette(768, 0);
    const Bytes gif = support::MakeGif(64, 48, {frame}, palette);
    const Bytes tiff = support::MakeTiff(64, 48, 3, Photo);
    const Bytes bmp = faults::MakeBmp(8, 8, 24);
    Bytes hugeBmp = bmp;
    // Bytes 18 to 21 hold the width, low byte first: 0x00011170 is 70000. The file itself stays as
    // small as the 8 x 8 one.
    hugeBmp[18] = 0x70, hugeBmp[19] = 0x11, hugeBmp[20] = 0x01;  // 70000 wide
    Bytes hugeGif = gif;  // a 65535 x 65535 screen: 4 GiB of pixels
    hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = 0xFF;
    const Bytes webp = faults::MakeWebp(64, 48, false, false), avif = faults::MakeAvif(64, 48, false);
    const Bytes jxl = faults::MakeJxl(64, 48, 3, false), heic = faults::MakeHeic(64, 48, false);
    // The first two letters are the 0x68 0x65 quoted in the text for text.jpg, so change both
    // together.
    const std::string words = "hello, this is a letter and no picture at all";
    const Bytes hello(words.begin(), words.end());
    // The extension picks the decoder, so a sound JPEG fails as .png or .pcx. Byte 30 of a BMP is
    // its compression field and byte 2 of a TGA its image type. Thirty bytes end a BMP inside its
    // 54 bytes of headers, but leave a TGA its 18-byte header and 12 of 36 pixel bytes.
    return {
        {"truncated.jpg", Cut(jpeg, jpeg.size() / 2), RASTREL_ERR_DAMAGED, "Premature end of JPEG file"},
        {"huffman.jpg", BadHuffmanJpeg(), RASTREL_ERR_DAMAGED, "Corrupt JPEG data: bad Huffman code"},
        {"two.jpg", Bytes{0xFF, 0xD8}, RASTREL_ERR_DAMAGED, "Premature end of JPEG file"},
        {"empty.jpg", {}, RASTREL_ERR_DAMAGED, "Empty input file"},
        {"text.jpg", hello, RASTREL_ERR_UNKNOWN_FORMAT, "Not a JPEG file: starts with 0x68 0x65"},
        {"truncated.png", Cut(png, png.size() - 20), RASTREL_ERR_DAMAGED, "file ends too early"},
        {"crc.png", BadCrcPng(), RASTREL_ERR_DAMAGED, "IHDR: CRC error"},
        {"two.png", Cut(png, 2), RASTREL_ERR_DAMAGED, "file ends too early"},
        {"jpeg-named.png", jpeg, RASTREL_ERR_UNKNOWN_FORMAT, "Not a PNG file"},
        {"truncated.gif", Cut(gif, gif.size() / 2), RASTREL_ERR_DAMAGED, "file ends too early"},
        {"lzw.gif", BadLzwGif(), RASTREL_ERR_DAMAGED, "Image is defective, decoding aborted"},
        {"two.gif", Cut(gif, 2), RASTREL_ERR_DAMAGED, "file ends too early"},
        {"text.gif", hello, RASTREL_ERR_UNKNOWN_FORMAT, "Data is not in GIF format"},
        {"huge.gif", hugeGif, RASTREL_ERR_TOO_LARGE, "picture of 65535 x 65535 pixels is past the 1 GiB limit"},
        {"strip.tif", BadStripTiff(), RASTREL_ERR_DAMAGED, "Using code not yet in table"},
        {"truncated.tif", Cut(tiff, tiff.size() / 3), RASTREL_ERR_DAMAGED, ""},
        {"two.tif", Cut(tiff, 2), RASTREL_ERR_DAMAGED, "TIFF header"},
        {"text.tif", hello, RASTREL_ERR_UNKNOWN_FORMAT, "Not a TIFF"},
        {"two.bmp", Bytes{'B', 'M'}, RASTREL_ERR_DAMAGED, "file ends too early"},
        {"headers.bmp", Cut(bmp, 30), RASTREL_ERR_DAMAGED, "file ends too early"},
        {"text.bmp", hello, RASTREL_ERR_UNKNOWN_FORMAT, "not a BMP file"},
        {"huge.bmp", hugeBmp, RASTREL_ERR_TOO_LARGE, "picture of 70000 x 8 pixels is past the 65535-pixel limit"},
        {"rle.bmp", WithByte(bmp, 30, 1), RASTREL_ERR_UNSUPPORTED, "compressed bitmaps"},
        {"truncated.tga", Cut(Tga(2), 30), RASTREL_ERR_DAMAGED, "file ends too early"},
        {"two.tga", Bytes{0, 0}, RASTREL_ERR_DAMAGED, "file ends too early"},
        {"type0.tga", WithByte(Tga(2), 2, 0), RASTREL_ERR_DAMAGED, "image type 0 holds no picture"},
        {"type32.tga", WithByte(Tga(2), 2, 32), RASTREL_ERR_UNSUPPORTED, "TGA image type 32 is not read"},
        {"type4.tga", WithByte(Tga(2), 2, 4), RASTREL_ERR_UNSUPPORTED, "TGA image type 4 is not read"},
        {"truncated.webp", Cut(webp, webp.size() / 2), RASTREL_ERR_DAMAGED, "file ends too early"},
        {"text.webp", hello, RASTREL_ERR_UNKNOWN_FORMAT, "not a WebP file"},
        {"truncated.avif", Cut(avif, avif.size() - 40), RASTREL_ERR_DAMAGED, "Truncated data"},
        {"text.avif", hello, RASTREL_ERR_UNKNOWN_FORMAT, "not an AVIF file"},
        {"truncated.jxl", Cut(jxl, jxl.size() / 2), RASTREL_ERR_DAMAGED, ""},
        {"text.jxl", hello, RASTREL_ERR_UNKNOWN_FORMAT, "not a JPEG XL file"},
        {"truncated.heic", Cut(heic, heic.size() - 40), RASTREL_ERR_DAMAGED, ""},
        {"text.heic", hello, RASTREL_ERR_UNKNOWN_FORMAT, "not a HEIF file"},
        {"picture.pcx", jpeg, RASTREL_ERR_UNKNOWN_FORMAT, "the library reads no .pcx files"},
        {"no-extension", jpeg, RASTREL_ERR_UNKNOWN_FORMAT, "no extension"},
    };
}

}  // namespace faults
