// Block arrays (the coefficient buffer of a progressive JPEG) placed in
// memory the calling thread keeps from one picture to the next; see
// JpegBlockMemory.cpp.
#ifndef RASTREL_JPEGBLOCKMEMORY_H
#define RASTREL_JPEGBLOCKMEMORY_H

#include <cstdio>

#include <jpeglib.h>

namespace kit {

struct BlockArray;

// What one decompressor's replaced entry points keep; it must outlive the
// decompressor, which holds its address in client_data.
struct JpegBlockMemory {
    void (*realizeOthers)(j_common_ptr) = nullptr;  // libjpeg's own
    BlockArray *pArrays = nullptr;
};

// Call right after jpeg_create_decompress.
void UseThreadBlockMemory(j_decompress_ptr pInfo, JpegBlockMemory *pMemory);

// Gives back the block the calling thread keeps; its next picture maps a
// new one.
void ReleaseThreadBlockMemory();

}  // namespace kit

#endif
