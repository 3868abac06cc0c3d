/*
 * Decodes a JPEG whole into one BGR buffer, picks pixels from it by integer index and compresses
 * the small picture again row by row. ConvertWithLibjpeg runs that chain between two files, with
 * DecodeSampled and StartCompress as its halves. The caller owns the libjpeg structs, and the
 * error manager must live as long as the struct pointing to it. A fatal libjpeg error ends the
 * process through the standard handler, so false reports file trouble only.
 */
#include "LibjpegReference.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

void StartCompress(jpeg_compress_struct &cinfo, jpeg_error_mgr &jerr, FILE *pFile, int width,
                   int height, J_COLOR_SPACE space, int quality, bool optimize) {
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, pFile);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = space;
    // Reads in_color_space, so that is set before; it also resets quality and optimize_coding, so
    // those are set after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = optimize ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
}

bool ReadFileBytes(const char *path, std::vector<unsigned char> &bytes) {
    FILE *pFile = std::fopen(path, "rb");
    if (!pFile)
        return false;
    std::fseek(pFile, 0, SEEK_END);
    const long size = std::ftell(pFile);
    std::fseek(pFile, 0, SEEK_SET);
    // A failed ftell gives -1, which leaves bytes empty and the result false.
    bytes.resize(size > 0 ? size_t(size) : 0);
    const bool ok = size > 0 && std::fread(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    std::fclose(pFile);
    return ok;
}

void DecodeSampled(jpeg_decompress_struct &din, int w, int h, std::vector<uint8_t> &small) {
    // jpeg_read_header picks a default output space, so this must follow it and precede the start.
    din.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&din);
    const size_t width = din.output_width, height = din.output_height, stride = width * 3;
    // Not zero-filled, as the library's decode target is not.
    uint8_t *pPixels = static_cast<uint8_t *>(std::malloc(stride * height));
    std::vector<JSAMPROW> rows(height);
    for (size_t y = 0; y < height; ++y)
        rows[y] = pPixels + y * stride;
    // One call may deliver fewer rows than asked for, hence the loop.
    while (din.output_scanline < din.output_height)
        jpeg_read_scanlines(&din, rows.data() + din.output_scanline, din.output_height - din.output_scanline);
    jpeg_finish_decompress(&din);
    jpeg_destroy_decompress(&din);

    // Byte offsets of the source columns, worked out once for all rows: from 2560 to 640 wide, x =
    // 3 gives column 12, offset 36.
    std::vector<uint32_t> columns(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
        columns[size_t(x)] = uint32_t(int64_t(x) * int64_t(width) / w) * 3;
    small.resize(size_t(w) * 3 * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uint8_t *pSrc = rows[size_t(int64_t(y) * int64_t(height) / h)];
        uint8_t *pDst = &small[size_t(y) * size_t(w) * 3];
        for (int x = 0; x < w; ++x, pDst += 3)
            std::memcpy(pDst, pSrc + columns[size_t(x)], 3);
    }
    std::free(pPixels);
}

bool ConvertWithLibjpeg(const char *src, const char *dst, int w, int h, int quality) {
    FILE *pIn = std::fopen(src, "rb");
    if (!pIn)
        return false;
    jpeg_decompress_struct din;
    jpeg_error_mgr jerr;
    din.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&din);
    jpeg_stdio_src(&din, pIn);
    jpeg_read_header(&din, TRUE);
    std::vector<uint8_t> small;
    DecodeSampled(din, w, h, small);
    // The decoder reads from pIn until DecodeSampled returns.
    std::fclose(pIn);

    FILE *pOut = std::fopen(dst, "wb");
    if (!pOut)
        return false;
    jpeg_compress_struct cout;
    StartCompress(cout, jerr, pOut, w, h, JCS_EXT_BGR, quality, true);
    while (cout.next_scanline < cout.image_height) {
        JSAMPROW row[1] = {&small[size_t(cout.next_scanline) * size_t(w) * 3]};
        jpeg_write_scanlines(&cout, row, 1);
    }
    jpeg_finish_compress(&cout);
    jpeg_destroy_compress(&cout);
    return std::fclose(pOut) == 0;
}
