// KitImage: an in-memory device-independent bitmap in GDI's own layout.
//
// The header is a BITMAPINFOHEADER. The pixel buffer is one block of height x
// stride bytes (zero-filled, unless made for a writer that fills every
// pixel), stride = ((bpp * width + 31) / 32) * 4, the picture's bottom row
// first. The row table gives the address of each row
// from the top: m_ppRows[0] is the top row (the buffer's last row).
// 1, 4 and 8-bit images carry a palette of 2^bpp entries; 16-bit images carry
// three colour masks (red, green, blue). An empty image has every field 0 and
// owns nothing.
#ifndef RASTREL_KITIMAGE_H
#define RASTREL_KITIMAGE_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "PixelAllowance.h"
#include "wintypes.h"

namespace kit {

class KitObject {
public:
    virtual ~KitObject() = default;
};

class GraphicObject : public KitObject {};

// A JPEG's colour profile and details, copied from a source file to be
// written by the image's JPEG saves (JpegMetadata.h). Shared, never changed
// once made: a crop and its source hold the same block.
struct ImageMetadata;

// Where a save writes (FileIo.h).
struct SaveTarget;

// A BITMAPINFO made on demand; freed with free().
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using DibDescription = std::unique_ptr<BITMAPINFO, FreeDeleter>;

class KitImage : public GraphicObject {
public:
    KitImage() = default;
    ~KitImage() override;
    KitImage(const KitImage &) = delete;
    KitImage &operator=(const KitImage &) = delete;

    // Makes the image a new zero-filled picture, releasing what it held.
    // Rejected (false, image unchanged) unless width > 0, height > 0 and bpp
    // is 1, 4, 8, 16, 24 or 32; a failed allocation leaves the image empty.
    bool Create(int32_t width, int32_t height, int32_t bpp);
    // As Create for a caller that writes every pixel of every row next (a
    // decoder): the pixel bytes are not zero-filled first, only each row's
    // padding is. Should the writer stop short, the image must be discarded.
    bool CreateToOverwrite(int32_t width, int32_t height, int32_t bpp);
    // As Create, taking compression, resolution and (for 16 bits with
    // BI_BITFIELDS) the three masks that follow the header.
    bool CreateFromDib(const BITMAPINFO *pInfo);

    // Decodes the first frame of path; on failure the image is unchanged.
    bool Load(const char *path);
    // Load followed by Resize(width, height), with the same result; a JPEG
    // is decoded straight to the new size where it can be. The picture's
    // own size goes to *pSourceWidth and *pSourceHeight. On failure the
    // image is unchanged.
    bool LoadStretched(const char *path, int32_t width, int32_t height, int32_t *pSourceWidth,
                       int32_t *pSourceHeight);
    // As Load, letting a JPEG decode at a reduced size for a picture that
    // will be shrunk to width x height (FormatHandler::LoadFileForSize).
    bool LoadForSize(const char *path, int32_t width, int32_t height);
    // Load followed by ResizeSmooth(width, height), nearly: a JPEG is
    // decoded reduced as LoadForSize decodes it and each of its colour
    // planes filtered straight to the new size (JpegSmoothDecode.h); other
    // pictures load, then filter. The picture's own size goes to
    // *pSourceWidth and *pSourceHeight. On failure the image is unchanged.
    bool LoadSmooth(const char *path, int32_t width, int32_t height, int32_t *pSourceWidth,
                    int32_t *pSourceHeight);
    // Writes the image in the format of path's extension; flag is the JPEG
    // quality, or the TGA packing.
    bool Save(const char *path, int32_t flag) const;
    // As Save, into target (FileIo.h).
    bool Save(const SaveTarget &target, int32_t flag) const;

    // This image becomes an exact copy of source (nothing when source is
    // empty or is this image). False when memory runs out.
    bool CopyFrom(const KitImage &source);
    // target receives the part inside rc, clipped to this image.
    bool Crop(KitImage &target, RECT rc) const;
    // Nearest-neighbour resize in place; no-op for sizes <= 0, the same
    // size, or fewer than 8 bits per pixel (true). False only when memory
    // for the new size cannot be had; the image is then empty.
    bool Resize(int32_t width, int32_t height);
    // Lanczos-3 resize in place (KitImageSmooth.cpp): 24 and 32 bits and
    // 8-bit grey keep their depth, anything else becomes 24 bits. False,
    // image unchanged, for a size outside the limits or when memory runs
    // out; true without change for the image's own size.
    bool ResizeSmooth(int32_t width, int32_t height);
    // Turns and/or mirrors the image so that a picture stored with EXIF
    // orientation 1..8 shows upright (Orientation.cpp). False, image
    // unchanged, for another value, fewer than 8 bits per pixel or no
    // memory.
    bool Orient(int32_t orientation);
    // Exchanges the whole content of two images (a decoded picture handed
    // to its target without a copy).
    void Swap(KitImage &other) noexcept;
    // Releases everything; the image becomes empty.
    void Clear();

    // The header followed by the palette (1-8 bits) or the three masks
    // (16, 24, 32 bits); null when empty or out of memory.
    DibDescription MakeDibDescription() const;
    static size_t DibDescriptionSize(int bpp);

    bool IsEmpty() const { return m_pBits == nullptr; }
    int32_t Width() const { return m_Header.biWidth; }
    int32_t Height() const { return m_Header.biHeight; }
    int BitsPerPixel() const { return m_Header.biBitCount; }
    size_t Stride() const { return StrideFor(m_Header.biWidth, m_Header.biBitCount); }
    static size_t StrideFor(int32_t width, int bpp) {
        return ((static_cast<size_t>(bpp) * static_cast<size_t>(width) + 31) / 32) * 4;
    }
    const BITMAPINFOHEADER &Header() const { return m_Header; }
    BITMAPINFOHEADER &Header() { return m_Header; }
    uint8_t *Bits() { return m_pBits; }
    const uint8_t *Bits() const { return m_pBits; }
    size_t BitsSize() const { return Stride() * static_cast<size_t>(m_Header.biHeight); }
    // Row y counted from the top of the picture.
    uint8_t *Row(int32_t y) { return m_ppRows[y]; }
    const uint8_t *Row(int32_t y) const { return m_ppRows[y]; }
    // The row table itself, top row first: codecs that take an array of row
    // addresses decode straight into the picture.
    uint8_t *const *Rows() { return m_ppRows; }
    const uint8_t *const *Rows() const { return m_ppRows; }
    RGBQUAD *Palette() { return m_pPalette; }
    const RGBQUAD *Palette() const { return m_pPalette; }
    int PaletteSize() const { return m_pPalette ? (1 << m_Header.biBitCount) : 0; }
    const uint32_t *Masks() const { return m_Masks; }
    uint32_t *Masks() { return m_Masks; }

    // The metadata a JPEG save writes; null for none (a plain save). It is
    // not part of the pixel content: Swap, Clear and the resizes leave it,
    // a successful Load drops it, Crop hands it to its target.
    const std::shared_ptr<const ImageMetadata> &Metadata() const { return m_pMetadata; }
    void SetMetadata(std::shared_ptr<const ImageMetadata> pMetadata) { m_pMetadata = std::move(pMetadata); }

    // Whether the loads give sRGB (Rastrel_SetImageObjectColour): with it,
    // a picture whose colour profile is not sRGB is turned into sRGB as it
    // loads. An object's setting, like its metadata: the loads, Swap and
    // Clear leave it.
    bool LoadsToSrgb() const { return m_bToSrgb; }
    void SetLoadsToSrgb(bool toSrgb) { m_bToSrgb = toSrgb; }

private:
    // Create's common path: header fields from hdr, the 16-bit masks from
    // pMasks when hdr asks for BI_BITFIELDS.
    bool CreateWith(const BITMAPINFOHEADER &hdr, const uint32_t *pMasks);
    // CreateWith, the pixel bytes zero-filled or (bZeroFill false) left for
    // the caller to overwrite, the row padding zeroed.
    bool CreateBlock(const BITMAPINFOHEADER &hdr, const uint32_t *pMasks, bool bZeroFill);

    BITMAPINFOHEADER m_Header{};
    uint8_t *m_pBits = nullptr;
    uint8_t **m_ppRows = nullptr;
    RGBQUAD *m_pPalette = nullptr;
    uint32_t m_Masks[3] = {0, 0, 0};
    std::shared_ptr<const ImageMetadata> m_pMetadata;
    bool m_bToSrgb = false;
    // The pixel block counted against the allowance of the thread that made
    // it (PixelAllowance.h).
    PixelCharge m_charge;
};

// Turns image, just decoded from path, into sRGB from the colour profile
// the file holds (ColourProfile.h); a file without one, or whose profile
// cannot be read, leaves it as it is. false only when memory ran out.
bool TurnIntoSrgb(KitImage &image, const char *path);

// One plane of samples for ResamplePlanes: width x height, a row each at
// ppRows (levels) or at ppWords (levels with six fraction bits, 0 to
// 255 * 64: a plane that keeps more than whole levels); scaleAcross and
// scaleDown, the input samples one output pixel spans along each axis, its
// centre at (i + 0.5) * scale (a colour plane stored at half the
// resolution of the picture spans half as many as the picture does);
// extentAcross and extentDown, where the picture ends in samples when its
// last sample reaches past the edge (width - 1 < extent <= width; 0 for
// width), which weighs that sample by its share inside; ppOut, the rows of
// its filtered copy.
struct PlaneToFilter {
    const uint8_t *const *ppRows = nullptr;
    const int16_t *const *ppWords = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    double scaleAcross = 0;
    double scaleDown = 0;
    double extentAcross = 0;
    double extentDown = 0;
    uint8_t *const *ppOut = nullptr;
};

// count planes filtered by the Lanczos-3 kernel of ResizeSmooth into
// outWidth x outHeight each (the weights of a geometry are kept by the
// calling thread for the next pictures). False for sizes of 0 or a scale past a plane's size, or when
// memory runs out.
bool ResamplePlanes(const PlaneToFilter *pPlanes, int count, int32_t outWidth, int32_t outHeight);

// Gives back the filter weights the calling thread keeps (at most 2 MiB).
void ReleaseThreadFilterWeights();

}  // namespace kit

#endif
