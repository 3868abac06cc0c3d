#include "ColourProfile.h"

#include <cstdlib>

#include <lcms2.h>

#include "LastError.h"
#include "PixelRows.h"

namespace kit {

namespace {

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
    if (profile.empty() || profile.size() > 0x7FFFFFFF)
        return nullptr;
    return cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
}

// A grey profile with sRGB's tone curve: where grey pictures go.
cmsHPROFILE NewSrgbGrey() {
    // sRGB's curve: type 4 of lcms2's parametric curves.
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve *pCurve = cmsBuildParametricToneCurve(nullptr, 4, params);
    if (!pCurve)
        return nullptr;
    cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), pCurve);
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
                in[n] = uint8_t(r * 51);
                in[n + 1] = uint8_t(g * 51);
                in[n + 2] = uint8_t(b * 51);
            }
    for (int v = 0; v < 256; ++v, n += 3)
        in[n] = in[n + 1] = in[n + 2] = uint8_t(v);
    cmsDoTransform(transform, in, out, cmsUInt32Number(n / 3));
    for (size_t i = 0; i < n; ++i)
        if (std::abs(int(in[i]) - int(out[i])) > 1)
            return false;
    return true;
}

}  // namespace

bool ProfileIsSrgb(const std::vector<uint8_t> &profile) {
    Profile source(OpenProfile(profile));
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
        format = bpp == 24 ? TYPE_BGR_8 : TYPE_BGRA_8;
        target.h = cmsCreate_sRGBProfile();
        if (ProfileIsSrgb(profile))
            return true;
    } else if (space == cmsSigGrayData && bpp == 8 && PaletteIsGrey(image, &identity) && identity) {
        format = TYPE_GRAY_8;
        target.h = NewSrgbGrey();
    } else {
        return true;
    }
    if (!target.h) {
        NoteOutOfMemory();
        return false;
    }
    // The fourth byte is carried over untouched.
    Transform t(cmsCreateTransform(source.h, format, target.h, format, kIntent,
                                   kFlags | (bpp == 32 ? cmsFLAGS_COPY_ALPHA : 0)));
    if (!t.h)
        return true;  // a profile lcms2 cannot build a transform from
    for (int32_t y = 0; y < image.Height(); ++y)
        cmsDoTransform(t.h, image.Row(y), image.Row(y), cmsUInt32Number(image.Width()));
    return true;
}

CmykToSrgb::CmykToSrgb() = default;

CmykToSrgb::~CmykToSrgb() {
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
    m_transform = cmsCreateTransform(source.h, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb.h, TYPE_BGR_8,
                                     kIntent, kFlags);
    return m_transform != nullptr;
}

void CmykToSrgb::Row(const uint8_t *pCmyk, uint8_t *pBgr, size_t pixels) const {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(m_transform), pCmyk, pBgr, cmsUInt32Number(pixels));
}

}  // namespace kit
