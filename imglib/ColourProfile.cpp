/*
 * Converts pixels to sRGB with lcms2 and builds ICC profiles from numeric colour descriptions.
 * ProfileOfCodePoints turns code points into profile bytes, which ConvertToSrgb can take just like
 * an embedded profile. ConvertToSrgb picks a pixel format from the profile's colour space and the
 * image's depth, skips profiles that ProfileIsSrgb finds equal to sRGB, and rewrites the rows in
 * place. CmykToSrgb keeps its transform between calls, so Open must succeed before Row is used.
 */
#include "ColourProfile.h"

#include <cstdlib>

#include <lcms2.h>

#include "LastError.h"
#include "PixelRows.h"

namespace kit {

namespace {

// Shared by the sRGB test and the conversions, so ProfileIsSrgb judges the same mapping that
// ConvertToSrgb would apply.
constexpr cmsUInt32Number kIntent = INTENT_RELATIVE_COLORIMETRIC;
constexpr cmsUInt32Number kFlags = cmsFLAGS_BLACKPOINTCOMPENSATION;

// lcms2's objects, released on every path.
struct Profile {
    cmsHPROFILE h = nullptr;
    explicit Profile(cmsHPROFILE profile) : h(profile) {}
    ~Profile() {
        if (h)
            cmsCloseProfile(h);
    }
    // Copying is barred because two owners would close the same handle twice.
    Profile(const Profile &) = delete;
    Profile &operator=(const Profile &) = delete;
};

struct Transform {
    cmsHTRANSFORM h = nullptr;
    explicit Transform(cmsHTRANSFORM transform) : h(transform) {}
    ~Transform() {
        if (h)
            cmsDeleteTransform(h);
    }
    Transform(const Transform &) = delete;
    Transform &operator=(const Transform &) = delete;
};

cmsHPROFILE OpenProfile(const std::vector<uint8_t> &profile) {
    // lcms2 takes the length as a 32-bit number, so larger sizes are refused before the cast could
    // cut them short.
    if (profile.empty() || profile.size() > 0x7FFFFFFF)
        return nullptr;
    return cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
}

// A grey profile with sRGB's tone curve: where grey pictures go.
cmsHPROFILE NewSrgbGrey() {
    // sRGB's curve: type 4 of lcms2's parametric curves.
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    // The parameters are g, a, b, c, d: from d upwards the result is (a*X + b)^g, below it c*X. X
    // = 1 gives (1.055 / 1.055)^2.4 = 1.
    cmsToneCurve *pCurve = cmsBuildParametricToneCurve(nullptr, 4, params);
    if (!pCurve)
        return nullptr;
    cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), pCurve);
    // The profile holds its own copy of the curve, so this one is freed whether or not the profile
    // was made.
    cmsFreeToneCurve(pCurve);
    return h;
}

bool SendsColoursToThemselves(cmsHTRANSFORM transform) {
    // Every colour of a 6 x 6 x 6 grid and a grey ramp, in and out.
    uint8_t in[(216 + 256) * 3], out[sizeof in];
    size_t n = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b, n += 3) {
                // Steps of 51 take six levels from 0 to 255 exactly, so both ends of each channel
                // are tested.
                in[n] = uint8_t(r * 51);
                in[n + 1] = uint8_t(g * 51);
                in[n + 2] = uint8_t(b * 51);
            }
    for (int v = 0; v < 256; ++v, n += 3)
        in[n] = in[n + 1] = in[n + 2] = uint8_t(v);
    // n has reached 1416 bytes here, which is 472 pixels.
    cmsDoTransform(transform, in, out, cmsUInt32Number(n / 3));
    // One level of difference is allowed for rounding; a single channel off by two is enough to
    // fail.
    for (size_t i = 0; i < n; ++i)
        if (std::abs(int(in[i]) - int(out[i])) > 1)
            return false;
    return true;
}

// Chromaticities of the primaries and white points (ITU-T H.273, table 2).
struct Primaries {
    // The H.273 number that ProfileOfCodePoints searches for; a number without a row here yields
    // no profile.
    int code;
    double red[2], green[2], blue[2], white[2];
};

constexpr double kD65[2] = {0.3127, 0.3290};
const Primaries kPrimaries[] = {
    {1, {0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}, {kD65[0], kD65[1]}},   // BT.709, sRGB
    {4, {0.670, 0.330}, {0.210, 0.710}, {0.140, 0.080}, {0.310, 0.316}},       // BT.470 M
    {5, {0.640, 0.330}, {0.290, 0.600}, {0.150, 0.060}, {kD65[0], kD65[1]}},   // BT.601 625 lines
    {6, {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}, {kD65[0], kD65[1]}},   // BT.601 525 lines
    {7, {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}, {kD65[0], kD65[1]}},   // SMPTE 240M
    {8, {0.681, 0.319}, {0.243, 0.692}, {0.145, 0.049}, {0.310, 0.316}},       // generic film
    {9, {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, {kD65[0], kD65[1]}},   // BT.2020
    {11, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.314, 0.351}},      // DCI-P3
    {12, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {kD65[0], kD65[1]}},  // Display P3
    {22, {0.630, 0.340}, {0.295, 0.605}, {0.155, 0.077}, {kD65[0], kD65[1]}},  // EBU 3213
};

// The tone curve that turns coded values into linear light: lcms2's
// parametric type 1 (a pure power) or 4 (a power with a linear segment),
// with its parameters. false for a transfer without one.
bool CurveOf(int transfer, int *pType, cmsFloat64Number params[5]) {
    // All three tables are in lcms2's order g, a, b, c, d. With bt709, X = 0.5 gives (0.599 /
    // 1.099)^2.22, about 0.26, while anything below 0.081 is divided by 4.5.
    const cmsFloat64Number bt709[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
    const cmsFloat64Number smpte240[5] = {1 / 0.45, 1 / 1.1115, 0.1115 / 1.1115, 1 / 4.0, 0.0913};
    const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    const cmsFloat64Number *pFrom = nullptr;
    double gamma = 0;
    switch (transfer) {
    case 1: case 6: case 14: case 15: pFrom = bt709; break;  // BT.709, BT.601, BT.2020
    case 4: gamma = 2.2; break;                               // BT.470 M
    case 5: gamma = 2.8; break;                               // BT.470 BG
    case 7: pFrom = smpte240; break;
    case 8: gamma = 1.0; break;                               // linear
    case 2: case 13: pFrom = srgb; break;                     // unspecified, sRGB
    default: return false;                                    // PQ, HLG, logarithmic, ...
    }
    if (pFrom) {
        *pType = 4;
        for (int i = 0; i < 5; ++i)
            params[i] = pFrom[i];
    } else {
        *pType = 1;
        // Type 1 reads only the first parameter, so the others are left as the caller set them.
        params[0] = gamma;
    }
    return true;
}

}  // namespace

std::vector<uint8_t> ProfileOfCodePoints(int primaries, int transfer) {
    if (primaries == 2)
        primaries = 1;  // unspecified: sRGB's, as every viewer takes them
    const bool srgbTransfer = transfer == 2 || transfer == 13;
    // Tested after unspecified primaries became 1, so 2 with 13 also ends here. Primaries 1 with
    // transfer 1 goes on, because BT.709's curve is not sRGB's.
    if (primaries == 1 && srgbTransfer)
        return {};
    const Primaries *pFound = nullptr;
    for (const Primaries &p : kPrimaries)
        if (p.code == primaries)
            pFound = &p;
    int type = 0;
    cmsFloat64Number params[5] = {0, 0, 0, 0, 0};
    if (!pFound || !CurveOf(transfer, &type, params))
        return {};
    const cmsCIExyY white = {pFound->white[0], pFound->white[1], 1.0};
    const cmsCIExyYTRIPLE chromaticities = {{pFound->red[0], pFound->red[1], 1.0},
                                            {pFound->green[0], pFound->green[1], 1.0},
                                            {pFound->blue[0], pFound->blue[1], 1.0}};
    cmsToneCurve *pCurve = cmsBuildParametricToneCurve(nullptr, type, params);
    if (!pCurve)
        return {};
    // One curve serves red, green and blue, so it is freed once, after the profile has been
    // created.
    cmsToneCurve *curves[3] = {pCurve, pCurve, pCurve};
    Profile built(cmsCreateRGBProfile(&white, &chromaticities, curves));
    cmsFreeToneCurve(pCurve);
    cmsUInt32Number size = 0;
    // Saving without a buffer only reports the size needed; the second call writes the bytes.
    if (!built.h || !cmsSaveProfileToMem(built.h, nullptr, &size) || size == 0)
        return {};
    std::vector<uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(built.h, bytes.data(), &size))
        return {};
    bytes.resize(size);
    return bytes;
}

bool ProfileIsSrgb(const std::vector<uint8_t> &profile) {
    Profile source(OpenProfile(profile));
    // Grey and CMYK profiles stop here, since the transform below reads three bytes a pixel.
    if (!source.h || cmsGetColorSpace(source.h) != cmsSigRgbData)
        return false;
    Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb.h)
        return false;
    Transform t(cmsCreateTransform(source.h, TYPE_RGB_8, srgb.h, TYPE_RGB_8, kIntent, kFlags));
    return t.h && SendsColoursToThemselves(t.h);
}

bool ConvertToSrgb(KitImage &image, const std::vector<uint8_t> &profile) {
    if (image.IsEmpty() || profile.empty())
        return true;
    Profile source(OpenProfile(profile));
    if (!source.h)
        return true;  // a profile lcms2 cannot read says nothing we can use
    const cmsColorSpaceSignature space = cmsGetColorSpace(source.h);
    const int bpp = image.BitsPerPixel();
    bool identity = false;
    cmsUInt32Number format = 0;
    Profile target(nullptr);
    if (space == cmsSigRgbData && (bpp == 24 || bpp == 32)) {
        // The library's rows hold blue first, hence BGR. The same format is used for input and
        // output, which lets a row be converted in place.
        format = bpp == 24 ? TYPE_BGR_8 : TYPE_BGRA_8;
        target.h = cmsCreate_sRGBProfile();
        // Returning here keeps the pixels byte for byte; a transform could still shift some by one
        // level.
        if (ProfileIsSrgb(profile))
            return true;
    } else if (space == cmsSigGrayData && bpp == 8 && PaletteIsGrey(image, &identity) && identity) {
        // The transform rewrites the pixel bytes and not the palette, so it is right only where
        // each byte is itself the grey value. That is why identity is required above.
        format = TYPE_GRAY_8;
        target.h = NewSrgbGrey();
    } else {
        return true;
    }
    // A target profile that cannot be created is reported as lack of memory, unlike an unusable
    // source profile, which leaves the picture alone and returns true.
    if (!target.h) {
        NoteOutOfMemory();
        return false;
    }
    // The fourth byte is carried over untouched.
    Transform t(cmsCreateTransform(source.h, format, target.h, format, kIntent,
                                   kFlags | (bpp == 32 ? cmsFLAGS_COPY_ALPHA : 0)));
    if (!t.h)
        return true;  // a profile lcms2 cannot build a transform from
    // Row by row with the width in pixels, so the padding at the end of each row is never taken
    // for colour.
    for (int32_t y = 0; y < image.Height(); ++y)
        cmsDoTransform(t.h, image.Row(y), image.Row(y), cmsUInt32Number(image.Width()));
    return true;
}

CmykToSrgb::CmykToSrgb() = default;

CmykToSrgb::~CmykToSrgb() {
    // Null when Open was not called or failed. The member is a void pointer, so the header does
    // without lcms2's types.
    if (m_transform)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_transform));
}

bool CmykToSrgb::Open(const std::vector<uint8_t> &profile, bool inverted) {
    Profile source(OpenProfile(profile));
    if (!source.h || cmsGetColorSpace(source.h) != cmsSigCmykData)
        return false;
    Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb.h)
        return false;
    // The reversed format reads 255 as no ink. The transform outlives both profiles, which are
    // closed on return; lcms2 does not need them once it is built.
    m_transform = cmsCreateTransform(source.h, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb.h, TYPE_BGR_8,
                                     kIntent, kFlags);
    return m_transform != nullptr;
}

// Reads four bytes and writes three for each pixel, so pBgr needs room for 3 * pixels bytes.
void CmykToSrgb::Row(const uint8_t *pCmyk, uint8_t *pBgr, size_t pixels) const {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(m_transform), pCmyk, pBgr, cmsUInt32Number(pixels));
}

}  // namespace kit
