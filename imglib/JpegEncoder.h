// JPEG writing for the handler and for saves with a size limit: one
// encoder, to a file or to memory, with the same settings either way, so a
// file built in memory is byte for byte the file a plain save writes.
#ifndef RASTREL_JPEGENCODER_H
#define RASTREL_JPEGENCODER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "KitImage.h"

namespace kit {

// The bytes of one encoded file. The block is kept from one encode to the
// next, so a search over qualities allocates it once.
struct JpegBytes {
    JpegBytes() = default;
    ~JpegBytes() { std::free(pData); }
    JpegBytes(const JpegBytes &) = delete;
    JpegBytes &operator=(const JpegBytes &) = delete;
    void Swap(JpegBytes &other) noexcept {
        std::swap(pData, other.pData);
        std::swap(capacity, other.capacity);
        std::swap(size, other.size);
    }

    uint8_t *pData = nullptr;
    size_t capacity = 0;
    size_t size = 0;  // bytes of the last complete encode; 0 after a failed one
};

// Encodes image at quality (taken into 1..100) as a baseline or progressive
// JPEG with optimised Huffman tables. false when the image is empty, memory
// ran out or a write failed.
bool EncodeJpegToFile(const KitImage &image, int32_t quality, bool progressive, FILE *pFile);
bool EncodeJpegToMemory(const KitImage &image, int32_t quality, bool progressive, JpegBytes *pOut);

// How a save within a size limit ended.
enum class SizedSave { Written, TooLarge, Failed };

struct SaveTarget;

// Writes image to target (through AtomicFileWriter) at the highest quality,
// 1 to quality, whose file holds at most maxBytes bytes; maxBytes 0 means
// no limit. A picture that fits at quality is written exactly as without
// the limit. TooLarge when even quality 1 does not fit: nothing is written.
// *pQualityUsed (may be null) receives the quality written.
SizedSave SaveJpegWithin(const KitImage &image, const SaveTarget &target, int32_t quality, bool progressive,
                         uint64_t maxBytes, int32_t *pQualityUsed);

}  // namespace kit

#endif
