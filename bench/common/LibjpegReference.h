// The reference the benchmarks set beside libRastrel: the same conversion
// straight on libjpeg-turbo, given the library's own advantages (its picture
// buffer is not zero-filled first, its output uses optimised Huffman tables).
#ifndef PELORIN_BENCH_LIBJPEGREFERENCE_H
#define PELORIN_BENCH_LIBJPEGREFERENCE_H

#include <cstdio>

#include <jpeglib.h>

// A three-component compressor writing to pFile at quality, started; with
// optimize, Huffman tables made for the picture, as the library writes.
void StartCompress(jpeg_compress_struct &cinfo, jpeg_error_mgr &jerr, FILE *pFile, int width,
                   int height, J_COLOR_SPACE space, int quality, bool optimize);

// Decodes src to BGR, samples it to width x height with the library's
// integer nearest-neighbour mapping and writes dst at quality.
bool ConvertWithLibjpeg(const char *src, const char *dst, int width, int height, int quality);

#endif
