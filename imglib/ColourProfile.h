// Pictures turned from the colour space their ICC profile describes into
// sRGB, through lcms2: relative colorimetric with black-point compensation,
// so that a photo in ProPhoto or Adobe RGB written without its profile
// looks as it did. A picture without a profile, or with one that maps
// every colour to itself within one level (an sRGB profile under any
// name), is left exactly as it is.
#ifndef RASTREL_COLOURPROFILE_H
#define RASTREL_COLOURPROFILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "KitImage.h"

namespace kit {

// True when profile (an ICC profile's bytes) is an RGB profile that lcms2
// reads and that sends no colour more than one level away from where
// sRGB puts it.
bool ProfileIsSrgb(const std::vector<uint8_t> &profile);

// The colour of an AVIF or HEIF picture described by code points rather
// than a profile (an nclx colr box, or the AV1 stream's colour config):
// colour primaries and transfer characteristics as ITU-T H.273 numbers
// them. Gives an RGB profile built by lcms2 from the primaries and white
// point with the transfer's tone curve, to be used as an embedded profile
// is. Empty where there is nothing to turn or no way to: sRGB (BT.709
// primaries with the sRGB transfer; unspecified values count as those),
// PQ and HLG (high dynamic range, which takes a tone mapping to show in
// sRGB: left as stored), and values without a curve or primaries here.
std::vector<uint8_t> ProfileOfCodePoints(int primaries, int transfer);

// Turns image into sRGB from the colour space of profile: a 24 or 32-bit
// picture under an RGB profile (the fourth byte kept), an 8-bit grey
// picture under a grey profile (to sRGB's tone curve, still grey). Any
// other pairing, a profile lcms2 cannot read and an sRGB profile leave the
// image as it is. false only when memory ran out.
bool ConvertToSrgb(KitImage &image, const std::vector<uint8_t> &profile);

// Rows of CMYK samples turned into blue, green, red through a CMYK profile.
class CmykToSrgb {
public:
    CmykToSrgb();
    ~CmykToSrgb();
    CmykToSrgb(const CmykToSrgb &) = delete;
    CmykToSrgb &operator=(const CmykToSrgb &) = delete;

    // false when profile is not a CMYK profile lcms2 can use. inverted: the
    // samples are stored inverted, as Adobe writes them (255 = no ink).
    bool Open(const std::vector<uint8_t> &profile, bool inverted);
    void Row(const uint8_t *pCmyk, uint8_t *pBgr, size_t pixels) const;

private:
    void *m_transform = nullptr;
};

}  // namespace kit

#endif
