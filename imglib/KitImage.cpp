// KitImage: creation, copy, crop, the DIB description, load and save.
// Resize lives in KitImageResize.cpp.
#include "KitImage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "ColourProfile.h"
#include "FormatHandler.h"
#include "Formats.h"
#include "LastError.h"
#include "PictureMetadata.h"
#include "SizeLimits.h"

namespace kit {

namespace {

bool DepthAllowed(int bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

constexpr uint32_t kMasks555[3] = {0x7C00, 0x03E0, 0x001F};

// Pixel blocks of several MiB are first touched row by row by a decoder:
// on 2 MiB pages that is one fault per 2 MiB instead of 512, and far fewer
// TLB misses. Only the whole 2 MiB pages inside the block are advised, so
// nothing beyond it is affected; where the system has no such pages the
// call fails harmlessly.
void AdviseHugePages(void *pBlock, size_t bytes) {
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    if (bytes < 2 * kHugePage)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(pBlock) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(pBlock) + bytes) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

KitImage::~KitImage() { Clear(); }

void KitImage::Clear() {
    std::free(m_pBits);
    std::free(m_ppRows);
    std::free(m_pPalette);
    m_pBits = nullptr;
    m_ppRows = nullptr;
    m_pPalette = nullptr;
    m_Header = BITMAPINFOHEADER{};
    m_Masks[0] = m_Masks[1] = m_Masks[2] = 0;
    m_charge.Release();
}

void KitImage::Swap(KitImage &other) noexcept {
    std::swap(m_Header, other.m_Header);
    std::swap(m_pBits, other.m_pBits);
    std::swap(m_ppRows, other.m_ppRows);
    std::swap(m_pPalette, other.m_pPalette);
    std::swap(m_Masks, other.m_Masks);
    m_charge.Swap(other.m_charge);
}

namespace {

BITMAPINFOHEADER PlainHeader(int32_t width, int32_t height, int32_t bpp) {
    BITMAPINFOHEADER hdr{};
    hdr.biWidth = width;
    hdr.biHeight = height;
    hdr.biBitCount = static_cast<uint16_t>(bpp);
    hdr.biCompression = BI_RGB;
    return hdr;
}

}  // namespace

bool KitImage::Create(int32_t width, int32_t height, int32_t bpp) {
    // bpp is checked here too: the header's 16-bit field could turn 65544
    // into 8.
    if (!DepthAllowed(bpp))
        return false;
    return CreateWith(PlainHeader(width, height, bpp), nullptr);
}

bool KitImage::CreateToOverwrite(int32_t width, int32_t height, int32_t bpp) {
    if (!DepthAllowed(bpp))
        return false;
    return CreateBlock(PlainHeader(width, height, bpp), nullptr, false);
}

bool KitImage::CreateFromDib(const BITMAPINFO *pInfo) {
    if (!pInfo)
        return false;
    const BITMAPINFOHEADER &hdr = pInfo->bmiHeader;
    uint32_t masks[3];
    std::memcpy(masks, reinterpret_cast<const uint8_t *>(pInfo) + sizeof(BITMAPINFOHEADER),
                hdr.biCompression == BI_BITFIELDS && hdr.biBitCount == 16 ? sizeof masks : 0);
    return CreateWith(hdr, hdr.biCompression == BI_BITFIELDS ? masks : nullptr);
}

bool KitImage::CreateWith(const BITMAPINFOHEADER &src, const uint32_t *pMasks) {
    return CreateBlock(src, pMasks, true);
}

bool KitImage::CreateBlock(const BITMAPINFOHEADER &src, const uint32_t *pMasks, bool bZeroFill) {
    const int bpp = src.biBitCount;
    if (src.biWidth <= 0 || src.biHeight <= 0 || !DepthAllowed(bpp))
        return false;
    if (src.biCompression != BI_RGB && src.biCompression != BI_BITFIELDS)
        return false;
    // A size beyond the limit is rejected like a bad depth: image unchanged.
    if (!CheckPictureSize(src.biWidth, src.biHeight, bpp))
        return false;

    Clear();
    BITMAPINFOHEADER hdr{};
    hdr.biSize = sizeof(BITMAPINFOHEADER);
    hdr.biWidth = src.biWidth;
    hdr.biHeight = src.biHeight;
    hdr.biPlanes = 1;
    hdr.biBitCount = static_cast<uint16_t>(bpp);
    hdr.biCompression = src.biCompression;
    hdr.biXPelsPerMeter = src.biXPelsPerMeter;
    hdr.biYPelsPerMeter = src.biYPelsPerMeter;

    uint32_t masks[3] = {0, 0, 0};
    if (bpp == 16) {
        std::memcpy(masks, kMasks555, sizeof masks);
        if (hdr.biCompression == BI_BITFIELDS && pMasks)
            std::memcpy(masks, pMasks, sizeof masks);
    } else {
        hdr.biCompression = BI_RGB;
    }

    const size_t stride = StrideFor(hdr.biWidth, bpp);
    const size_t rows = static_cast<size_t>(hdr.biHeight);
    size_t bytes = 0, tableBytes = 0;
    if (!CheckedMul(stride, rows, &bytes) || !CheckedMul(rows, sizeof(uint8_t *), &tableBytes)) {
        NoteOutOfMemory();
        return false;
    }

    // A picture larger than the thread may hold fails here, as if memory
    // had run out, before it costs anything.
    PixelCharge charge;
    if (!charge.Take(bytes))
        return false;
    // A block that is overwritten at once need not be cleared first: a
    // reused block would be memset for nothing, and a fresh one touched
    // twice.
    uint8_t *pBits = static_cast<uint8_t *>(bZeroFill ? std::calloc(bytes, 1) : std::malloc(bytes));
    if (pBits)
        AdviseHugePages(pBits, bytes);
    uint8_t **ppRows = static_cast<uint8_t **>(std::malloc(tableBytes));
    RGBQUAD *pPalette = nullptr;
    const bool indexed = bpp <= 8;
    if (indexed)
        pPalette = static_cast<RGBQUAD *>(std::calloc(size_t(1) << bpp, sizeof(RGBQUAD)));
    if (!pBits || !ppRows || (indexed && !pPalette)) {
        std::free(pBits);
        std::free(ppRows);
        std::free(pPalette);
        NoteOutOfMemory();
        return false;  // already released: the image is empty
    }

    // Entry 0 is the top row, which is the buffer's last.
    uint8_t *p = pBits + (rows - 1) * stride;
    for (size_t y = 0; y < rows; ++y, p -= stride)
        ppRows[y] = p;
    // The padding after each row's last pixel, which no writer fills, reads
    // as zero as in a cleared block.
    // A part-filled last byte (1 and 4 bits) is cleared whole.
    const size_t used = static_cast<size_t>(bpp) * static_cast<size_t>(hdr.biWidth) / 8;
    if (!bZeroFill && used < stride) {
        for (size_t y = 0; y < rows; ++y)
            std::memset(pBits + y * stride + used, 0, stride - used);
    }

    if (indexed) {
        const int entries = 1 << bpp;
        const int step = 255 / (entries - 1);
        for (int i = 0; i < entries; ++i) {
            const uint8_t v = static_cast<uint8_t>((step * i) % 256);
            pPalette[i] = RGBQUAD{v, v, v, 0};
        }
    }

    m_Header = hdr;
    m_pBits = pBits;
    m_ppRows = ppRows;
    m_pPalette = pPalette;
    std::memcpy(m_Masks, masks, sizeof masks);
    m_charge.Swap(charge);
    return true;
}

size_t KitImage::DibDescriptionSize(int bpp) {
    const size_t slots = bpp <= 8 ? (size_t(1) << bpp) : 3;
    return sizeof(BITMAPINFOHEADER) + slots * sizeof(RGBQUAD);
}

DibDescription KitImage::MakeDibDescription() const {
    if (IsEmpty())
        return nullptr;
    const int bpp = BitsPerPixel();
    auto *pInfo = static_cast<BITMAPINFO *>(std::malloc(DibDescriptionSize(bpp)));
    if (!pInfo)
        return nullptr;
    pInfo->bmiHeader = m_Header;
    uint8_t *pTail = reinterpret_cast<uint8_t *>(pInfo) + sizeof(BITMAPINFOHEADER);
    if (bpp <= 8)
        std::memcpy(pTail, m_pPalette, (size_t(1) << bpp) * sizeof(RGBQUAD));
    else
        std::memcpy(pTail, m_Masks, sizeof m_Masks);
    return DibDescription(pInfo);
}

bool KitImage::CopyFrom(const KitImage &source) {
    if (source.IsEmpty() || &source == this)
        return true;
    DibDescription desc = source.MakeDibDescription();
    if (!desc || !CreateFromDib(desc.get()))
        return false;
    std::memcpy(m_pBits, source.m_pBits, source.BitsSize());
    if (m_pPalette)
        std::memcpy(m_pPalette, source.m_pPalette, size_t(PaletteSize()) * sizeof(RGBQUAD));
    return true;
}

bool KitImage::Crop(KitImage &target, RECT rc) const {
    if (IsEmpty() || &target == this || BitsPerPixel() < 8)
        return false;
    // IntersectRect with (0, 0, width, height).
    const int32_t left = std::max(rc.left, int32_t(0));
    const int32_t top = std::max(rc.top, int32_t(0));
    const int32_t right = std::min(rc.right, Width());
    const int32_t bottom = std::min(rc.bottom, Height());
    if (left >= right || top >= bottom)
        return false;

    // Built aside and swapped in, so a failed allocation leaves target as
    // it was.
    KitImage cut;
    DibDescription desc = MakeDibDescription();
    if (!desc)
        return false;
    desc->bmiHeader.biWidth = right - left;
    desc->bmiHeader.biHeight = bottom - top;
    if (!cut.CreateFromDib(desc.get()))
        return false;
    const size_t bytesPerPixel = size_t(BitsPerPixel()) / 8;
    const size_t rowBytes = bytesPerPixel * size_t(right - left);
    for (int32_t i = 0; i < bottom - top; ++i)
        std::memcpy(cut.Row(i), Row(top + i) + size_t(left) * bytesPerPixel, rowBytes);
    if (BitsPerPixel() == 8)
        std::memcpy(cut.m_pPalette, m_pPalette, 256 * sizeof(RGBQUAD));
    target.Swap(cut);
    target.m_pMetadata = m_pMetadata;
    return true;
}

bool TurnIntoSrgb(KitImage &image, const char *path) {
    // A profile that cannot be read leaves the picture as it was decoded.
    return ConvertToSrgb(image, ReadColourProfile(path));
}

bool KitImage::Load(const char *path) { return LoadForSize(path, 0, 0); }

bool KitImage::LoadForSize(const char *path, int32_t width, int32_t height) {
    if (!path)
        return false;
    std::unique_ptr<FormatHandler> handler = NewReaderFor(path);
    if (!handler)
        return false;
    handler->AskForSrgb(m_bToSrgb);
    if (!handler->LoadFileForSize(path, width, height))
        return false;
    if (handler->Count() == 0 || handler->At(0).IsEmpty()) {
        NoteError(RASTREL_ERR_DAMAGED, "no picture in the file");
        return false;
    }
    KitImage &first = handler->At(0);
    if (m_bToSrgb && !ConvertToSrgb(first, handler->ProfileOfLoad(path)))
        return false;
    // The decoded picture moves into this image; the old content goes with
    // the handler.
    Swap(first);
    m_pMetadata.reset();
    return true;
}

bool KitImage::Save(const char *path, int32_t flag) const { return Save(PathTarget(path), flag); }

bool KitImage::Save(const SaveTarget &target, int32_t flag) const {
    if (IsEmpty() || !target.name)
        return false;
    std::unique_ptr<FormatHandler> handler = NewWriterFor(target.name);
    if (!handler)
        return false;
    if (!handler->LendForSave(this)) {
        NoteOutOfMemory();
        return false;
    }
    return handler->SaveFile(target, flag);
}

}  // namespace kit
