// Field access for the readers and writers of the formats the library parses
// itself: little-endian for BMP, TGA, GIF and TIFF, big-endian for the PNG,
// TIFF and JPEG headers.
#ifndef RASTREL_BYTEIO_H
#define RASTREL_BYTEIO_H

#include <cstdint>
#include <cstdio>

namespace kit {

inline uint16_t Le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t Be16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t Be32(const uint8_t *p) { return Be16(p) << 16 | Be16(p + 2); }
inline void PutLe16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t *p, uint32_t v) {
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

// fwrite of n bytes that tells whether all of them went out.
inline bool WriteAll(FILE *pFile, const void *pData, size_t n) {
    return n == 0 || std::fwrite(pData, 1, n, pFile) == n;
}

}  // namespace kit

#endif
