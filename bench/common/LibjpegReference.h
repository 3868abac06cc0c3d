// The reference the benchmarks set beside libRastrel: the same conversion
// straight on libjpeg-turbo, given the library's own advantages (its picture
// buffer is not zero-filled first, its output uses optimised Huffman tables).
#ifndef PELORIN_BENCH_LIBJPEGREFERENCE_H
#define PELORIN_BENCH_LIBJPEGREFERENCE_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

// A three-component compressor writing to pFile at quality, started; with
// optimize, Huffman tables made for the picture, as the library writes.
void StartCompress(jpeg_compress_struct &cinfo, jpeg_error_mgr &jerr, FILE *pFile, int width,
                   int height, J_COLOR_SPACE space, int quality, bool optimize);

// The whole file at path into bytes; false when it cannot be read or is
// empty.
bool ReadFileBytes(const char *path, std::vector<unsigned char> &bytes);

// After jpeg_read_header on din: a plain decode (islow, fancy upsampling)
// to BGR, sampled to width x height with the library's integer
// nearest-neighbour mapping into small (3 bytes a pixel); din is finished
// and destroyed.
void DecodeSampled(jpeg_decompress_struct &din, int width, int height, std::vector<uint8_t> &small);

// Decodes src to BGR, samples it to width x height with the library's
// integer nearest-neighbour mapping and writes dst at quality.
bool ConvertWithLibjpeg(const char *src, const char *dst, int width, int height, int quality);

#endif
