// The bytes of one file encoded in memory, for writers whose codec hands
// its output over in memory and for the search of a quality under a size
// limit. The block is kept from one encode to the next, so a search over
// qualities allocates it once.
#ifndef RASTREL_ENCODEDBYTES_H
#define RASTREL_ENCODEDBYTES_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kit {

struct EncodedBytes {
    EncodedBytes() = default;
    ~EncodedBytes() { std::free(pData); }
    EncodedBytes(const EncodedBytes &) = delete;
    EncodedBytes &operator=(const EncodedBytes &) = delete;
    void Swap(EncodedBytes &other) noexcept {
        std::swap(pData, other.pData);
        std::swap(capacity, other.capacity);
        std::swap(size, other.size);
    }

    // Makes room for at least bytes in all; false, the block as it was,
    // when memory ran out.
    bool Reserve(size_t bytes) {
        if (bytes <= capacity)
            return true;
        size_t grown = capacity ? capacity : 65536;
        while (grown < bytes) {
            if (grown > (size_t(1) << 40))
                return false;
            grown *= 2;
        }
        uint8_t *p = static_cast<uint8_t *>(std::realloc(pData, grown));
        if (!p)
            return false;
        pData = p;
        capacity = grown;
        return true;
    }

    // The bytes become a copy of count bytes at p.
    bool Assign(const uint8_t *p, size_t count) {
        size = 0;
        if (!Reserve(count))
            return false;
        if (count)
            std::memcpy(pData, p, count);
        size = count;
        return true;
    }

    uint8_t *pData = nullptr;
    size_t capacity = 0;
    size_t size = 0;  // bytes of the last complete encode; 0 after a failed one
};

}  // namespace kit

#endif
