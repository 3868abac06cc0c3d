/*
 * Builds JPEG, PNG, GIF and TIFF files in memory from pixel callbacks or index arrays, and reads
 * JPEGs back. The PNG and TIFF makers share MakeRow, which asks the callback for 8-bit samples and
 * packs them to the wanted depth; the JPEG maker hands them to libjpeg as they are. Encoded bytes
 * gather in a Bytes buffer or a MemoryFile through callbacks given to the library, or in a block
 * libjpeg allocates. The makers report a failed encode as an empty result, so callers need to test
 * for that before using it.
 */
#include "TestPictures.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace support {
namespace {

// libjpeg reports errors through error_exit; jump back instead of exiting.
struct JpegErrors {
    // Has to stay the first member: cinfo->err points here, and JpegErrorExit casts that pointer
    // back to the whole struct.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg expects error_exit not to return. The jump lands in the setjmp of the function that owns
// the JpegErrors, which must still be running.
void JpegErrorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegErrors *>(cinfo->err)->jump, 1);
}

// Stands in for emit_message, so warnings and trace messages are neither printed nor counted.
void JpegSilence(j_common_ptr, int) {}

// Packs one row of 8-bit samples MSB first at bits per sample (see PixelFn).
void PackRow(uint8_t *row, const uint8_t *samples, size_t count, int bits) {
    if (bits == 8) {
        std::memcpy(row, samples, count);
        return;
    }
    // The byte is doubled, so 0xAB becomes 0xABAB and 255 becomes 65535. Both halves being equal,
    // the result is the same in either byte order.
    if (bits == 16) {
        for (size_t i = 0; i < count; ++i)
            row[2 * i] = row[2 * i + 1] = samples[i];
        return;
    }
    size_t bitPos = 0;
    for (size_t i = 0; i < count; ++i) {
        // With 2 bits, samples 1, 2, 3, 0 take shifts 6, 4, 2, 0 and make the byte 0x6C. Depths 1,
        // 2 and 4 divide 8, so no sample straddles two bytes.
        const int shift = 8 - bits - static_cast<int>(bitPos % 8);
        // Bits are only ORed in, so row must arrive zeroed and a sample must be below 1 << bits,
        // or it spills into its neighbour.
        row[bitPos / 8] = static_cast<uint8_t>(row[bitPos / 8] | (samples[i] << shift));
        bitPos += size_t(bits);
    }
}

// One row's samples from pixel, packed at bits per sample into row.
void MakeRow(const PixelFn &pixel, int y, int width, int samples, int bits, std::vector<uint8_t> &row) {
    std::vector<uint8_t> values(size_t(width) * size_t(samples) + 8);
    for (int x = 0; x < width; ++x)
        pixel(x, y, &values[size_t(x) * size_t(samples)]);
    // PackRow needs cleared bytes below 8 bits. The row keeps the size the caller gave it, which
    // must already fit the packed samples.
    std::fill(row.begin(), row.end(), 0);
    PackRow(row.data(), values.data(), size_t(width) * size_t(samples), bits);
}

// libpng hands over output in pieces; the target is the Bytes pointer that MakePng registers with
// png_set_write_fn.
void PngAppend(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void PngFlush(png_structp) {}

int GifAppend(GifFileType *gif, const GifByteType *data, int length) {
    auto *out = static_cast<Bytes *>(gif->UserData);
    // The returned count tells giflib how much was written; anything short of length counts as a
    // write error.
    out->insert(out->end(), data, data + length);
    return length;
}

// A growable file in memory for libtiff's client interface.
struct MemoryFile {
    // A position is kept beside the data because libtiff goes back to fill in offsets after
    // writing what they point to, so plain appending would not do.
    Bytes data;
    size_t pos = 0;
};

tsize_t MemRead(thandle_t h, tdata_t buf, tsize_t n) {
    auto *f = static_cast<MemoryFile *>(h);
    // A position at or past the end reads as end of file; this also keeps the subtraction below
    // from wrapping.
    if (f->pos >= f->data.size()) return 0;
    size_t take = std::min(static_cast<size_t>(n), f->data.size() - f->pos);
    std::memcpy(buf, f->data.data() + f->pos, take);
    f->pos += take;
    return static_cast<tsize_t>(take);
}

tsize_t MemWrite(thandle_t h, tdata_t buf, tsize_t n) {
    auto *f = static_cast<MemoryFile *>(h);
    // Grows only when the write passes the end, so rewriting earlier bytes keeps the length. A gap
    // left by a seek is filled with zeros.
    if (f->pos + static_cast<size_t>(n) > f->data.size()) f->data.resize(f->pos + n);
    std::memcpy(f->data.data() + f->pos, buf, n);
    f->pos += n;
    return n;
}

toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto *f = static_cast<MemoryFile *>(h);
    if (whence == SEEK_CUR) off += f->pos;
    else if (whence == SEEK_END) off += f->data.size();
    // Seeking past the end is allowed and leaves the size alone until the next write.
    f->pos = static_cast<size_t>(off);
    return off;
}

// Nothing to release: the MemoryFile is a local of MakeTiff, which reads its data after the close.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemoryFile *>(h)->data.size(); }
// Returning 0 says that mapping is not available, so libtiff uses MemRead instead.
int MemMap(thandle_t, tdata_t *, toff_t *) { return 0; }
void MemUnmap(thandle_t, tdata_t, toff_t) {}

int PngSamplesOf(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    // Grey and palette pictures have one sample per pixel.
    default: return 1;
    }
}

// Everything between png_write_info and png_write_end; its own frame keeps
// the caller's locals clear of the longjmp.
void WritePngRows(png_structp png, int width, int height, int colourType, int depth, const PixelFn &pixel) {
    const int samples = PngSamplesOf(colourType);
    // Rounds up to whole bytes: 5 pixels of one 2-bit sample are 10 bits, hence 2 bytes.
    const size_t rowBytes = (size_t(width) * size_t(samples) * size_t(depth) + 7) / 8;
    // The whole picture is held at once because png_write_image goes over the rows several times
    // when interlacing. The buffer is never resized, so the pointers in rows stay good.
    std::vector<uint8_t> pixels(rowBytes * size_t(height));
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    std::vector<uint8_t> row(rowBytes);
    for (int y = 0; y < height; ++y) {
        MakeRow(pixel, y, width, samples, depth, row);
        rows[size_t(y)] = pixels.data() + rowBytes * size_t(y);
        std::memcpy(rows[size_t(y)], row.data(), rowBytes);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
}

}  // namespace

void PutLE16(Bytes &bytes, uint32_t v) {
    // Only the low 16 bits are kept; the casts drop the rest.
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
}

// 0x11223344 is stored as 44 33 22 11.
void PutLE32(Bytes &bytes, uint32_t v) {
    PutLE16(bytes, v & 0xFFFF);
    PutLE16(bytes, v >> 16);
}

// 0x11223344 is stored as 11 22 33 44.
void PutBE32(Bytes &bytes, uint32_t v) {
    for (int i = 3; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Compresses rows pulled from pixel one at a time. A libjpeg error at any step after the setjmp
// comes back there, frees what was built and returns an empty result.
Bytes MakeJpeg(int width, int height, int components, int quality, const PixelFn &pixel,
               const JpegOptions &options) {
    jpeg_compress_struct cinfo;
    JpegErrors errors;
    // The error manager is set before jpeg_create_compress, since creating the object can itself
    // report an error.
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = JpegErrorExit;
    errors.mgr.emit_message = JpegSilence;
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    std::vector<uint8_t> row(size_t(width) * size_t(components));
    // cinfo keeps a pointer into this vector, so it must outlive the compression and not grow once
    // scan_info is set.
    std::vector<jpeg_scan_info> script;
    for (const JpegScan &scan : options.scans) {
        jpeg_scan_info info{};
        info.comps_in_scan = scan.components;
        for (int i = 0; i < 4; ++i) info.component_index[i] = scan.component[i];
        info.Ss = scan.Ss;
        info.Se = scan.Se;
        info.Ah = scan.Ah;
        info.Al = scan.Al;
        script.push_back(info);
    }
    jpeg_create_compress(&cinfo);
    // out lives in memory (libjpeg keeps its address), so it is current here.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        return {};
    }
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // Picks its defaults from in_color_space, so that is set first. It also overwrites most other
    // settings, so the options follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (options.progressive) jpeg_simple_progression(&cinfo);
    // Comes after jpeg_simple_progression, so a script given by the caller replaces the standard
    // progressive one.
    if (!script.empty()) {
        cinfo.scan_info = script.data();
        cinfo.num_scans = static_cast<int>(script.size());
    }
    if (options.restartRows > 0) cinfo.restart_in_rows = options.restartRows;
    if (options.arithmetic) cinfo.arith_code = TRUE;
    // The default for colour stored as YCbCr is 2x2 luma against 1x1 chroma; 1x1 luma leaves
    // chroma at full resolution.
    if (options.fullChroma && components >= 3) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    // Applied last, so it wins over fullChroma. Factors 2 and 1 halve chroma across but not down.
    if (options.lumaSampling[0] > 0 && components >= 3) {
        cinfo.comp_info[0].h_samp_factor = options.lumaSampling[0];
        cinfo.comp_info[0].v_samp_factor = options.lumaSampling[1];
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x)
            pixel(x, y, &row[size_t(x) * size_t(components)]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // out and outSize get their final values here, so the copy below cannot come earlier.
    jpeg_finish_compress(&cinfo);
    Bytes result(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    // The memory destination allocates this block with malloc and leaves it to the caller;
    // destroying cinfo does not free it.
    std::free(out);
    return result;
}

// Red rises from left to right and green from top to bottom, while blue mixes position with seed,
// so pictures with different seeds differ only in blue before compression.
void WriteJpeg(const std::string &path, int width, int height, int seed) {
    const Bytes file = MakeJpeg(width, height, 3, 90, [=](int x, int y, uint8_t *out) {
        // At width 5, x = 2 gives 510 / 4 = 127. The max avoids dividing by zero for a width of 1.
        out[0] = static_cast<uint8_t>(x * 255 / std::max(width - 1, 1));
        out[1] = static_cast<uint8_t>(y * 255 / std::max(height - 1, 1));
        out[2] = static_cast<uint8_t>((x * 7 + y * 13 + seed * 37) & 255);
    });
    if (file.empty())
        throw std::runtime_error("libjpeg could not make " + path);
    WriteFile(path, file);
}

// Parses only the header, so damage in the picture data goes unnoticed. On a libjpeg error, width
// and height keep their old values.
bool ReadJpegSize(const std::string &path, int &width, int &height) {
    const Bytes file = ReadBytes(path);
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = JpegErrorExit;
    errors.mgr.emit_message = JpegSilence;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from file without copying it, so file has to live until the object is
    // destroyed.
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    width = int(cinfo.image_width);
    height = int(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Returns rows from the top without padding, with as many components per pixel as libjpeg puts out
// by default: 1 for grey, 3 for ordinary colour. Warnings are silenced, so damaged data that
// libjpeg can carry on from still gives a full-size result.
Bytes DecodeJpeg(const Bytes &file, int *pWidth, int *pHeight) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = JpegErrorExit;
    errors.mgr.emit_message = JpegSilence;
    static thread_local Bytes samples;  // outside the frame that longjmp returns to
    // The buffer lasts from call to call, so remains of a decode that failed halfway are cleared
    // here.
    samples.clear();
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return Bytes();
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const size_t rowBytes = size_t(cinfo.output_width) * size_t(cinfo.output_components);
    samples.resize(rowBytes * cinfo.output_height);
    // Each read advances output_scanline, which also selects the place in samples for the next
    // row.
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
    // Hands the pixels over without a copy and leaves the thread's buffer empty.
    result.swap(samples);
    return result;
}

Bytes MakePng(int width, int height, int colourType, int depth, const PixelFn &pixel,
              const PngOptions &options) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    // libpng's default error handler jumps here, so one exit serves the calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngAppend, PngFlush);
    png_set_IHDR(png, info, uint32_t(width), uint32_t(height), depth, colourType,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Three bytes make an entry; a trailing incomplete one is dropped, so 7 bytes give 2 entries.
    std::vector<png_color> entries(options.palette.size() / 3);
    if (!entries.empty()) {
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i] = png_color{options.palette[3 * i], options.palette[3 * i + 1], options.palette[3 * i + 2]};
        png_set_PLTE(png, info, entries.data(), int(entries.size()));
    }
    if (!options.alpha.empty())
        png_set_tRNS(png, info, options.alpha.data(), int(options.alpha.size()), nullptr);
    if (options.colourKey) {
        png_color_16 key{};
        // A grey picture takes its key from keyRed.
        key.gray = key.red = options.keyRed;
        key.green = options.keyGreen;
        key.blue = options.keyBlue;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // Writes the header chunks, so palette and transparency have to be set before it.
    png_write_info(png, info);
    WritePngRows(png, width, height, colourType, depth, pixel);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Once a step fails, ok stays false and the remaining steps are skipped, but the closing and
// freeing still run.
Bytes MakeGif(int width, int height, int colourBits, const std::vector<uint8_t> &palette,
              const std::vector<GifFrame> &frames, bool localMaps) {
    Bytes out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, GifAppend, &error);
    if (!gif) return {};
    const int colours = 1 << colourBits;
    ColorMapObject *map = GifMakeMapObject(colours, nullptr);
    // Stops at the shorter of map and palette: with colourBits 2 and 9 palette bytes, entries 0 to
    // 2 are set and entry 3 is left alone.
    for (int i = 0; i < colours && size_t(3 * i + 2) < palette.size(); ++i)
        map->Colors[i] = GifColorType{palette[size_t(3 * i)], palette[size_t(3 * i + 1)], palette[size_t(3 * i + 2)]};
    // GIF89a is the version that has graphics control extensions. The choice must precede the
    // screen descriptor, because the file's signature is written with it.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, width, height, colourBits, 0, localMaps ? nullptr : map) == GIF_OK;
    for (const GifFrame &frame : frames) {
        if (ok && frame.control) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
            gcb.DelayTime = frame.delay;
            gcb.TransparentColor = frame.transparent >= 0 ? frame.transparent : NO_TRANSPARENT_COLOR;
            GifByteType ext[4];
            EGifGCBToExtension(&gcb, ext);
            // A graphics control extension applies to the image after it, so it goes out before
            // the descriptor.
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
        }
        ok = ok && EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                                    localMaps ? map : nullptr) == GIF_OK;
        // Rows are stored in the order they have in indices, also when interlaced is set, since
        // giflib does not rearrange them. indices must hold width * height values.
        for (int y = 0; ok && y < frame.height; ++y)
            ok = EGifPutLine(gif, const_cast<GifPixelType *>(frame.indices.data()) + size_t(y) * size_t(frame.width),
                             frame.width) == GIF_OK;
    }
    // Closing writes the trailer, so its failure spoils the file too.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    // giflib keeps its own copies of the map, so this one is still ours to free.
    GifFreeMapObject(map);
    return ok ? out : Bytes{};
}

// Each frame covers the whole canvas and uses a 256-colour map; the fields not set here keep the
// defaults of GifFrame.
Bytes MakeGif(int width, int height, const std::vector<std::vector<uint8_t>> &frames,
              const std::vector<uint8_t> &palette) {
    std::vector<GifFrame> full;
    for (const std::vector<uint8_t> &indices : frames) {
        GifFrame frame;
        frame.width = width;
        frame.height = height;
        frame.indices = indices;
        full.push_back(frame);
    }
    return MakeGif(width, height, 8, palette, full);
}

// Writes one directory per entry of pages, with the same size and format throughout. The first
// failed write stops both the tile or row loops and the page loop.
Bytes MakeTiff(int width, int height, int samples, int bitsPerSample, int photometric,
               const std::vector<PixelFn> &pages, const TiffOptions &options) {
    MemoryFile file;
    // Big-endian BigTIFF gives "wb8", the plain little-endian form "wl".
    const std::string mode = std::string("w") + (options.bigEndian ? "b" : "l") + (options.bigTiff ? "8" : "");
    TIFF *tif = TIFFClientOpen("picture.tif", mode.c_str(), &file, MemRead, MemWrite, MemSeek, MemClose, MemSize,
                               MemMap, MemUnmap);
    if (!tif) return {};
    bool ok = true;
    const int pageCount = int(pages.size());
    for (int page = 0; ok && page < pageCount; ++page) {
        // TIFFWriteDirectory starts an empty directory, so the fields are set again for every
        // page.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bitsPerSample));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(samples));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(photometric));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        if (options.compression != 0)
            TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(options.compression));
        if (options.orientationTag)
            TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        // These layouts have one sample more than the photometric type calls for, so it is
        // declared as unassociated alpha.
        if ((photometric == PHOTOMETRIC_RGB && samples == 4) ||
            (photometric == PHOTOMETRIC_MINISBLACK && samples == 2)) {
            uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        if (photometric == PHOTOMETRIC_PALETTE) {
            const size_t n = size_t(1) << bitsPerSample;
            std::vector<uint16_t> map = options.colourMap;
            // The map holds all reds, then greens, then blues. With 2 bits, n is 4 and the parts
            // start at 0, 4 and 8; a short map is padded with zeros.
            map.resize(3 * n);
            TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
        }
        if (pageCount > 1) {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(page), static_cast<uint16_t>(pageCount));
        }
        const size_t rowBytes = (size_t(width) * size_t(samples) * size_t(bitsPerSample) + 7) / 8;
        std::vector<uint8_t> row(rowBytes);
        const PixelFn &pixel = pages[size_t(page)];
        if (options.tiled) {
            // TIFF requires tile sides in multiples of 16. It also makes every tile start on a
            // byte boundary: at 1 bit and one sample, tx = 16 is byte 2.
            const int tileSize = 16;
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, tileSize);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, tileSize);
            const size_t tileRow = (size_t(tileSize) * size_t(samples) * size_t(bitsPerSample) + 7) / 8;
            // The size comes from the fields already set on tif, so it is asked for only after the
            // tile dimensions.
            std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
            for (int ty = 0; ok && ty < height; ty += tileSize)
                for (int tx = 0; ok && tx < width; tx += tileSize) {
                    // Tiles at the right and bottom edges are filled only in part; clearing keeps
                    // the previous tile's pixels out of the rest.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int y = 0; y < tileSize && ty + y < height; ++y) {
                        // The full row is made again for each tile across, so pixel must give the
                        // same answer whenever it is asked for the same x and y.
                        MakeRow(pixel, ty + y, width, samples, bitsPerSample, row);
                        const size_t start = size_t(tx) * size_t(samples) * size_t(bitsPerSample) / 8;
                        // At width 20 with three 8-bit samples, a row has 60 bytes and a tile row
                        // 48, so the second tile takes the last 12.
                        const size_t take = std::min(tileRow, rowBytes > start ? rowBytes - start : 0);
                        std::memcpy(tile.data() + size_t(y) * tileRow, row.data() + start, take);
                    }
                    ok = TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0) >= 0;
                }
        } else {
            if (options.rowsPerStrip > 0)
                TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, options.rowsPerStrip);
            for (int y = 0; ok && y < height; ++y) {
                MakeRow(pixel, y, width, samples, bitsPerSample, row);
                ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
            }
        }
        ok = ok && TIFFWriteDirectory(tif);
    }
    // Closing may still write through MemWrite, so file.data is read only afterwards.
    TIFFClose(tif);
    return ok ? file.data : Bytes{};
}

// One page of 8-bit RGB; with 4 samples the last is marked as alpha.
Bytes MakeTiff(int width, int height, int samples, const PixelFn &pixel) {
    return MakeTiff(width, height, samples, 8, PHOTOMETRIC_RGB, {pixel});
}

// Appends a copy of the first directory in which each width and height entry is followed by a
// second one holding the given value, then points the header at it. The old directory stays in
// place, unused. Input that is not classic TIFF, or whose directory runs past the end, gives an
// empty result.
Bytes WithTiffSizeRepeated(const Bytes &tiff, uint32_t width, uint32_t height) {
    if (tiff.size() < 8) return {};
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return {};
    auto get = [&](size_t at, int bytes) {
        uint32_t v = 0;
        // The bytes 2A 00 in a little-endian file and 00 2A in a big-endian one both read as 42.
        for (int i = 0; i < bytes; ++i)
            v |= uint32_t(tiff[at + size_t(i)]) << (8 * (little ? i : bytes - 1 - i));
        return v;
    };
    auto put = [little](Bytes &out, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(uint8_t(v >> (8 * (little ? i : bytes - 1 - i))));
    };
    if (get(2, 2) != 42) return {};
    const size_t directory = get(4, 4);
    if (directory + 2 > tiff.size()) return {};
    const size_t entries = get(directory, 2);
    // A directory is a 2-byte count, 12 bytes per entry and a 4-byte offset to the next one.
    if (directory + 2 + 12 * entries + 4 > tiff.size()) return {};
    Bytes out = tiff;
    // TIFF wants directories at even offsets.
    if (out.size() % 2) out.push_back(0);
    const size_t moved = out.size();
    Bytes ifd;
    size_t count = 0;
    for (size_t i = 0; i < entries; ++i) {
        const size_t at = directory + 2 + 12 * i;
        // Entries are copied unchanged: the original data does not move, so offsets stored in them
        // still hold.
        ifd.insert(ifd.end(), tiff.begin() + long(at), tiff.begin() + long(at + 12));
        ++count;
        const uint32_t tag = get(at, 2);
        // 256 is ImageWidth and 257 ImageLength. The repeat goes right behind its twin, so tags
        // that were in ascending order stay so.
        if (tag == 256 || tag == 257) {
            put(ifd, tag, 2);
            put(ifd, 4, 2);  // LONG
            put(ifd, 1, 4);
            put(ifd, tag == 256 ? width : height, 4);
            ++count;
        }
    }
    // The count comes first in the file but is known only after the loop, which is why the entries
    // gather in ifd: 10 entries with both sizes become 12.
    put(out, uint32_t(count), 2);
    out.insert(out.end(), ifd.begin(), ifd.end());
    put(out, get(directory + 2 + 12 * entries, 4), 4);  // the next directory, as it was
    Bytes header;
    put(header, uint32_t(moved), 4);
    // Bytes 4 to 7 of the header hold the offset of the first directory.
    std::copy(header.begin(), header.end(), out.begin() + 4);
    return out;
}

}  // namespace support
