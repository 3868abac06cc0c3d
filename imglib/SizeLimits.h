// The one limit on picture sizes, checked before any large allocation.
//
// A width or height above 65535 or a pixel buffer above 1 GiB is refused:
// JPEG itself stops at 65500, no camera comes near either figure, and a
// header that claims more is far more likely broken or hostile than real.
#ifndef RASTREL_SIZELIMITS_H
#define RASTREL_SIZELIMITS_H

#include <cstddef>
#include <cstdint>

namespace kit {

constexpr int64_t kMaxDimension = 65535;
constexpr size_t kMaxPixelBytes = size_t(1) << 30;

// a * b into *out; false when the product does not fit in size_t.
inline bool CheckedMul(size_t a, size_t b, size_t *out) {
    return !__builtin_mul_overflow(a, b, out);
}

// a + b into *out; false when the sum does not fit in size_t.
inline bool CheckedAdd(size_t a, size_t b, size_t *out) {
    return !__builtin_add_overflow(a, b, out);
}

// True when a width x height picture of bpp bits per pixel, rows padded to
// 4 bytes, is within the limits above. Dimensions of 0 or less are refused.
inline bool SizeAllowed(int64_t width, int64_t height, int bpp) {
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return false;
    if (bpp <= 0 || bpp > 32)
        return false;
    // Cannot overflow: 32 * 65535 + 31 and its product with 65535 fit easily.
    const size_t stride = ((size_t(bpp) * size_t(width) + 31) / 32) * 4;
    size_t bytes = 0;
    return CheckedMul(stride, size_t(height), &bytes) && bytes <= kMaxPixelBytes;
}

}  // namespace kit

#endif
