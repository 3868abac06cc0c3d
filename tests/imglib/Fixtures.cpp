/*
 * Builds picture files in memory by driving the codec libraries directly, and supplies the scratch
 * directory and file access the tests need around them. The JPEG, PNG and TIFF makers ask the
 * caller's pixel function for samples, pack them a row at a time from the top and hand the rows to
 * the encoder; the GIF maker takes ready index frames. JPEG output grows in a library buffer, PNG
 * and GIF output arrives through append callbacks, and TIFF takes a detour over a temporary file.
 * DecodeJpeg goes the other way and reports a broken file as an empty result.
 */
#include "Fixtures.h"

#include <dirent.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace fixtures {

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the X's in place, so the template has to
    // be a writable string.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/rastrel-test-XXXXXX";
    if (!mkdtemp(&templ[0]))
        throw std::runtime_error("mkdtemp failed");
    m_Dir = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The overload with an error code reports a failed removal there instead of throwing out of
    // the destructor; the result is ignored.
    std::filesystem::remove_all(m_Dir, ec);
}

// Lists files and subdirectories alike, without descending, in whatever order the file system
// gives. Sort the result before comparing it with a list.
std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(m_Dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// A file that cannot be opened gives an empty result, the same as an empty file.
Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes MakeJpeg(int width, int height, int components, int quality, const PixelFn &pixel,
               bool progressive) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *pOut = nullptr;
    unsigned long size = 0;
    // Starting from null and 0, libjpeg allocates the buffer itself and replaces it as it grows.
    // Ownership passes to this function, which frees it at the end.
    jpeg_mem_dest(&cinfo, &pOut, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // Picks the file's colour space from in_color_space, so it has to follow that assignment, and
    // it resets the parameters, so quality and progression come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // libjpeg stores CMYK samples as they are given, so the pixel function has to supply them
    // already inverted.
    if (components == 4)
        cinfo.write_Adobe_marker = TRUE;
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(width) * size_t(components));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixel(x, y, &row[size_t(x) * size_t(components)]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Flushes the last data and sets pOut and size to their final values; the copy must wait for
    // it.
    jpeg_finish_compress(&cinfo);
    Bytes result(pOut, pOut + size);
    jpeg_destroy_compress(&cinfo);
    std::free(pOut);
    return result;
}

namespace {

// pub has to stay the first member: error_exit receives a pointer to it and casts that back to the
// whole struct.
struct JumpError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

}  // namespace

Bytes DecodeJpeg(const Bytes &file, int *pWidth, int *pHeight) {
    jpeg_decompress_struct cinfo;
    JumpError err;
    cinfo.err = jpeg_std_error(&err.pub);
    // The stock handler would end the process. Warnings do not come this way, so a file cut short
    // may still yield samples.
    err.pub.error_exit = [](j_common_ptr p) { longjmp(reinterpret_cast<JumpError *>(p->err)->jump, 1); };
    static thread_local Bytes samples;  // outside the frame that longjmp returns to
    // A call that failed half way leaves its samples behind in the static buffer.
    samples.clear();
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return Bytes();
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // The output size is settled only by jpeg_start_decompress.
    const size_t rowBytes = size_t(cinfo.output_width) * size_t(cinfo.output_components);
    samples.resize(rowBytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {samples.data() + rowBytes * cinfo.output_scanline};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    if (pWidth)
        *pWidth = int(cinfo.output_width);
    if (pHeight)
        *pHeight = int(cinfo.output_height);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    Bytes result;
    // Hands the storage over without a copy and leaves the static buffer empty.
    result.swap(samples);
    return result;
}

namespace {

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
    auto *pOut = static_cast<Bytes *>(png_get_io_ptr(png));
    pOut->insert(pOut->end(), data, data + length);
}
// Has to exist though it does nothing: given null, libpng would install its own flush, which
// treats the io pointer as a FILE.
void FlushPng(png_structp) {}

int SamplesOf(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    default: return 1;
    }
}

}  // namespace

Bytes MakePng(int width, int height, int colourType, int depth, const PixelFn &pixel,
              const std::vector<uint8_t> &palette, const std::vector<uint8_t> &alpha) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        throw std::runtime_error("libpng failed");
    png_set_write_fn(png, &out, AppendPng, FlushPng);
    png_set_IHDR(png, info, uint32_t(width), uint32_t(height), depth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        std::vector<png_color> entries(palette.size() / 3);
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i] = png_color{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
        png_set_PLTE(png, info, entries.data(), int(entries.size()));
    }
    // For palette pictures this is one alpha byte per entry from entry 0 on; entries beyond the
    // list stay opaque.
    if (!alpha.empty())
        png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
    png_write_info(png, info);
    const int samples = SamplesOf(colourType);
    // Rounds up to whole bytes: 9 pixels of 2 bits are 18 bits, so 3 bytes.
    const size_t rowBytes = (size_t(width) * size_t(samples) * size_t(depth) + 7) / 8;
    std::vector<uint8_t> row(rowBytes);
    uint8_t sample[8];
    for (int y = 0; y < height; ++y) {
        // Samples below 8 bits are ORed in, so bits of the row before would otherwise shine
        // through.
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < width; ++x) {
            pixel(x, y, sample);
            for (int s = 0; s < samples; ++s) {
                const size_t bit = (size_t(x) * size_t(samples) + size_t(s)) * size_t(depth);
                if (depth == 16) {
                    // The same byte twice is the value times 257, so reducing it to 8 bits gives
                    // the sample back.
                    row[bit / 8] = sample[s];
                    row[bit / 8 + 1] = sample[s];
                } else if (depth == 8) {
                    row[bit / 8] = sample[s];
                } else {
                    // Packs from the high bits down. At depth 2, x = 5 starts at bit 10: byte 1,
                    // shift 8 - 2 - 2 = 4. A sample too large for the depth would spill into its
                    // neighbour.
                    row[bit / 8] |= uint8_t(sample[s] << (8 - depth - bit % 8));
                }
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

int AppendGif(GifFileType *pGif, const GifByteType *data, int length) {
    auto *pOut = static_cast<Bytes *>(pGif->UserData);
    pOut->insert(pOut->end(), data, data + length);
    // giflib takes any other count for a failed write.
    return length;
}

}  // namespace

Bytes MakeGif(int width, int height, const std::vector<std::vector<uint8_t>> &frames,
              const std::vector<uint8_t> &palette) {
    Bytes out;
    int error = 0;
    GifFileType *pGif = EGifOpen(&out, AppendGif, &error);
    ColorMapObject *pMap = GifMakeMapObject(256, nullptr);
    // Needs 256 triples, 768 bytes, whatever the frames use.
    for (int i = 0; i < 256; ++i)
        pMap->Colors[i] = GifColorType{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    // Picks GIF89a, and must come before the screen descriptor, which writes the signature.
    EGifSetGifVersion(pGif, true);
    EGifPutScreenDesc(pGif, width, height, 8, 0, pMap);
    for (const auto &frame : frames) {
        // No local colour map, so the frames share the global one. Each covers the full picture
        // and needs width * height indices.
        EGifPutImageDesc(pGif, 0, 0, width, height, false, nullptr);
        for (int y = 0; y < height; ++y)
            EGifPutLine(pGif, const_cast<GifPixelType *>(frame.data()) + size_t(y) * size_t(width), width);
    }
    // Writes the trailer and releases pGif; out is complete only after this.
    EGifCloseFile(pGif, &error);
    GifFreeMapObject(pMap);
    return out;
}

Bytes MakeTiff(int width, int height, int samples, const PixelFn &pixel) {
    char path[] = "/tmp/rastrel-fixture-XXXXXX";
    const int fd = mkstemp(path);
    // mkstemp is wanted for the unique name alone; TIFFOpen opens the path itself.
    close(fd);
    TIFF *pTiff = TIFFOpen(path, "w");
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // Declares the fourth sample as alpha not multiplied into the colour; without the tag its
    // meaning would be left open.
    if (samples == 4) {
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(pTiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    std::vector<uint8_t> row(size_t(width) * size_t(samples));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixel(x, y, &row[size_t(x) * size_t(samples)]);
        TIFFWriteScanline(pTiff, row.data(), uint32_t(y), 0);
    }
    // The directory is written on closing, so the file must be closed before it is read back.
    TIFFClose(pTiff);
    Bytes result = ReadFile(path);
    unlink(path);
    return result;
}

}  // namespace fixtures
