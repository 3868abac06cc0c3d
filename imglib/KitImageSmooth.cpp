// KitImage::ResizeSmooth: a separable Lanczos-3 resampler.
//
// Each axis gets its weights once: target pixel i has its centre at
// (i + 0.5) * scale in source pixels, and takes the source pixels within
// 3 * max(scale, 1) of it, weighted by sinc(d) * sinc(d / 3) with d the
// distance divided by max(scale, 1). Widening the kernel by the reduction
// factor makes it a low-pass filter for the new pixel spacing, so a shrink
// does not alias; an enlargement keeps the natural width. Weights that
// fall outside the picture are left out and the rest scaled to sum to one,
// then turned into 14-bit fixed point whose sum is exactly 1 << 14, so a
// flat picture stays exactly flat.
//
// The two passes run one after the other through an intermediate picture
// of 16-bit values with six fraction bits: the first pass's results are
// neither rounded to whole levels nor clipped, so the second pass sees
// nearly what exact arithmetic would (the lobes' overshoot included), and
// the result is within a level of the floating-point sum. The axis that
// gives the smaller intermediate goes first.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "KitImage.h"
#include "PixelRows.h"
#include "SizeLimits.h"

namespace kit {

namespace {

constexpr int kWeightBits = 14;
constexpr int kMidFractionBits = 6;
constexpr double kLobes = 3.0;

double Sinc(double x) {
    if (x == 0.0)
        return 1.0;
    x *= M_PI;
    return std::sin(x) / x;
}

double Lanczos3(double x) { return x > -kLobes && x < kLobes ? Sinc(x) * Sinc(x / kLobes) : 0.0; }

// The weights of one axis: target pixel i takes source pixels first[i] to
// first[i] + count[i] - 1 with weights[i * stride ...].
struct AxisWeights {
    std::vector<int32_t> first;
    std::vector<int32_t> count;
    std::vector<int16_t> weights;
    size_t stride = 0;
};

bool MakeAxis(int32_t inSize, int32_t outSize, AxisWeights *pAxis) {
    const double scale = double(inSize) / double(outSize);
    const double filterScale = std::max(scale, 1.0);
    const double support = kLobes * filterScale;
    // inSize and outSize are at most 65535, so support is too, and the
    // window below is at most 2 * 65535 + 2 pixels before clipping.
    const size_t window = size_t(std::ceil(support)) * 2 + 2;
    const size_t stride = std::min(window, size_t(inSize));
    size_t total = 0;
    if (!CheckedMul(stride, size_t(outSize), &total))
        return false;
    pAxis->first.resize(size_t(outSize));
    pAxis->count.resize(size_t(outSize));
    pAxis->weights.assign(total, 0);
    pAxis->stride = stride;

    std::vector<double> exact(window);
    for (int32_t i = 0; i < outSize; ++i) {
        const double centre = (i + 0.5) * scale;
        const int32_t lo = std::max(int32_t(std::floor(centre - support + 0.5)), int32_t(0));
        const int32_t hi = std::min(int32_t(std::floor(centre + support + 0.5)), inSize);
        int32_t n = std::max(hi - lo, int32_t(1));
        n = std::min(n, int32_t(stride));
        double sum = 0.0;
        for (int32_t k = 0; k < n; ++k) {
            exact[size_t(k)] = Lanczos3((lo + k - centre + 0.5) / filterScale);
            sum += exact[size_t(k)];
        }
        int16_t *pW = &pAxis->weights[size_t(i) * stride];
        int32_t fixedSum = 0, largest = 0;
        for (int32_t k = 0; k < n; ++k) {
            const double w = sum != 0.0 ? exact[size_t(k)] / sum : (k == 0 ? 1.0 : 0.0);
            pW[k] = static_cast<int16_t>(std::lround(w * (1 << kWeightBits)));
            fixedSum += pW[k];
            if (pW[k] > pW[largest])
                largest = k;
        }
        // Rounding may leave the sum a few units off one: the largest weight
        // takes the difference, where it changes the shape least.
        pW[largest] = static_cast<int16_t>(pW[largest] + ((1 << kWeightBits) - fixedSum));
        // Zero weights at either end cost time and add nothing.
        int32_t begin = 0, end = n;
        while (begin < end - 1 && pW[begin] == 0)
            ++begin;
        while (end > begin + 1 && pW[end - 1] == 0)
            --end;
        if (begin > 0)
            std::memmove(pW, pW + begin, size_t(end - begin) * sizeof(int16_t));
        pAxis->first[size_t(i)] = lo + begin;
        pAxis->count[size_t(i)] = end - begin;
    }
    return true;
}

// A picture as rows of channel values, for the passes to read and write.
template <typename T>
struct Plane {
    int32_t width = 0;
    int32_t height = 0;
    int channels = 0;
    std::vector<T *> rows;
};

// The rounding and range of each pass: the first keeps six fraction bits
// in 16 bits, the second rounds to a level in 0..255.
template <typename Out>
Out Finish(int32_t acc, int shift);

template <>
int16_t Finish<int16_t>(int32_t acc, int shift) {
    const int32_t v = (acc + (1 << (shift - 1))) >> shift;
    return static_cast<int16_t>(std::min(std::max(v, int32_t(INT16_MIN)), int32_t(INT16_MAX)));
}

template <>
uint8_t Finish<uint8_t>(int32_t acc, int shift) {
    const int32_t v = (acc + (1 << (shift - 1))) >> shift;
    return static_cast<uint8_t>(std::min(std::max(v, int32_t(0)), int32_t(255)));
}

template <typename In, typename Out, int C>
void FilterRowAcross(const In *pIn, Out *pOut, const AxisWeights &axis, int32_t outWidth, int shift) {
    for (int32_t x = 0; x < outWidth; ++x) {
        const int16_t *pW = &axis.weights[size_t(x) * axis.stride];
        const In *pSrc = pIn + size_t(axis.first[size_t(x)]) * C;
        const int32_t n = axis.count[size_t(x)];
        int32_t acc[C] = {};
        for (int32_t k = 0; k < n; ++k, pSrc += C) {
            for (int c = 0; c < C; ++c)
                acc[c] += int32_t(pW[k]) * int32_t(pSrc[c]);
        }
        for (int c = 0; c < C; ++c)
            pOut[size_t(x) * C + c] = Finish<Out>(acc[c], shift);
    }
}

// The pass along rows: every row of in filtered to out's width.
template <typename In, typename Out>
void PassAcross(const Plane<In> &in, Plane<Out> &out, const AxisWeights &axis, int shift) {
    for (int32_t y = 0; y < in.height; ++y) {
        switch (in.channels) {
        case 1: FilterRowAcross<In, Out, 1>(in.rows[size_t(y)], out.rows[size_t(y)], axis, out.width, shift); break;
        case 3: FilterRowAcross<In, Out, 3>(in.rows[size_t(y)], out.rows[size_t(y)], axis, out.width, shift); break;
        default: FilterRowAcross<In, Out, 4>(in.rows[size_t(y)], out.rows[size_t(y)], axis, out.width, shift); break;
        }
    }
}

// The pass along columns: each output row a weighted sum of whole input
// rows, which the compiler turns into vector code.
template <typename In, typename Out>
void PassDown(const Plane<In> &in, Plane<Out> &out, const AxisWeights &axis, int shift) {
    const size_t values = size_t(in.width) * size_t(in.channels);
    std::vector<int32_t> acc(values);
    for (int32_t y = 0; y < out.height; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        const int16_t *pW = &axis.weights[size_t(y) * axis.stride];
        const int32_t first = axis.first[size_t(y)];
        for (int32_t k = 0; k < axis.count[size_t(y)]; ++k) {
            const In *pSrc = in.rows[size_t(first + k)];
            const int32_t w = pW[k];
            for (size_t j = 0; j < values; ++j)
                acc[j] += w * int32_t(pSrc[j]);
        }
        Out *pDst = out.rows[size_t(y)];
        for (size_t j = 0; j < values; ++j)
            pDst[j] = Finish<Out>(acc[j], shift);
    }
}

// An intermediate picture of width x height values, owned by a vector.
struct MidPicture {
    std::vector<int16_t> values;
    Plane<int16_t> plane;

    bool Make(int32_t width, int32_t height, int channels) {
        size_t rowValues = 0, total = 0;
        if (!CheckedMul(size_t(width), size_t(channels), &rowValues) ||
            !CheckedMul(rowValues, size_t(height), &total) || total > kMaxPixelBytes)
            return false;
        values.resize(total);
        plane.width = width;
        plane.height = height;
        plane.channels = channels;
        plane.rows.resize(size_t(height));
        for (int32_t y = 0; y < height; ++y)
            plane.rows[size_t(y)] = values.data() + size_t(y) * rowValues;
        return true;
    }
};

template <typename T, typename Image>
Plane<T> PlaneOf(Image &image, int channels) {
    Plane<T> plane;
    plane.width = image.Width();
    plane.height = image.Height();
    plane.channels = channels;
    plane.rows.resize(size_t(image.Height()));
    for (int32_t y = 0; y < image.Height(); ++y)
        plane.rows[size_t(y)] = const_cast<T *>(image.Row(y));
    return plane;
}

}  // namespace

bool KitImage::ResizeSmooth(int32_t width, int32_t height) {
    if (IsEmpty() || width <= 0 || height <= 0)
        return false;
    if (width == Width() && height == Height())
        return true;

    bool greyIdentity = false;
    const bool grey = BitsPerPixel() == 8 && PaletteIsGrey(*this, &greyIdentity) && greyIdentity;
    const int outBpp = BitsPerPixel() == 32 ? 32 : (grey ? 8 : 24);
    if (!SizeAllowed(width, height, outBpp))
        return false;
    const int channels = outBpp / 8;

    try {
        // A picture of another layout is filtered as blue, green, red.
        KitImage converted;
        const KitImage *pSource = this;
        if (BitsPerPixel() != outBpp) {
            if (!converted.CreateToOverwrite(Width(), Height(), 24))
                return false;
            for (int32_t y = 0; y < Height(); ++y)
                RowToBgr(*this, y, converted.Row(y));
            pSource = &converted;
        }

        AxisWeights across, down;
        if (!MakeAxis(Width(), width, &across) || !MakeAxis(Height(), height, &down))
            return false;

        DibDescription desc = MakeDibDescription();
        if (!desc)
            return false;
        desc->bmiHeader.biWidth = width;
        desc->bmiHeader.biHeight = height;
        desc->bmiHeader.biBitCount = static_cast<uint16_t>(outBpp);
        desc->bmiHeader.biCompression = BI_RGB;
        KitImage scaled;
        if (!scaled.CreateFromDib(desc.get()))
            return false;

        const Plane<const uint8_t> in = PlaneOf<const uint8_t>(*pSource, channels);
        Plane<uint8_t> out = PlaneOf<uint8_t>(scaled, channels);
        MidPicture mid;
        const int firstShift = kWeightBits - kMidFractionBits;
        const int secondShift = kWeightBits + kMidFractionBits;
        // Across first leaves width x H values; down first W x height.
        if (uint64_t(width) * uint64_t(Height()) <= uint64_t(Width()) * uint64_t(height)) {
            if (!mid.Make(width, Height(), channels))
                return false;
            PassAcross(in, mid.plane, across, firstShift);
            PassDown(mid.plane, out, down, secondShift);
        } else {
            if (!mid.Make(Width(), height, channels))
                return false;
            PassDown(in, mid.plane, down, firstShift);
            PassAcross(mid.plane, out, across, secondShift);
        }
        Swap(scaled);
        return true;
    } catch (const std::bad_alloc &) {
        return false;  // built aside: the image is as it was
    }
}

}  // namespace kit
