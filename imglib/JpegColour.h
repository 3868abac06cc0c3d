// libjpeg-turbo's YCbCr to RGB conversion (jdcolor.c: fixed point with 16
// fraction bits), for the decodes that convert colour themselves: the
// sampled decode at its target columns, the smooth decode at its target
// size.
#ifndef RASTREL_JPEGCOLOUR_H
#define RASTREL_JPEGCOLOUR_H

#include <cstdint>

namespace kit {

// count pixels of the three planes into blue, green, red: with AVX2 where
// the processor has it, the same bytes as YccRowToBgrPlain, which looks
// each term up in the library's tables.
void YccRowToBgr(const uint8_t *pY, const uint8_t *pCb, const uint8_t *pCr, uint8_t *pBgr, int32_t count);
void YccRowToBgrPlain(const uint8_t *pY, const uint8_t *pCb, const uint8_t *pCr, uint8_t *pBgr, int32_t count);

}  // namespace kit

#endif
