// The seven exports that draw image objects onto device contexts and capture
// an area of a device context to a file. Drawing hands the image's own
// bottom-up pixel buffer to the GDI layer; only the small DIB description is
// made per draw. Each export runs inside RunExport (ExportGuard.h): no
// exception leaves the library, and a failure leaves its reason.
#include <cstdint>

#include "ExportGuard.h"
#include "FileIo.h"
#include "KitImage.h"
#include "Rastrel.h"
#include "gdi.h"

using kit::KitImage;

namespace {

KitImage *ImageOf(ImageHandle handle) { return static_cast<KitImage *>(handle); }

// COLORONCOLOR for the length of one draw; the context gets its own mode
// back afterwards.
class StretchModeScope {
public:
    explicit StretchModeScope(HDC hDc) : m_hDc(hDc), m_nOldMode(gdi::SetStretchBltMode(hDc, COLORONCOLOR)) {}
    ~StretchModeScope() {
        if (m_nOldMode)
            gdi::SetStretchBltMode(m_hDc, m_nOldMode);
    }
    StretchModeScope(const StretchModeScope &) = delete;
    StretchModeScope &operator=(const StretchModeScope &) = delete;

private:
    HDC m_hDc = nullptr;
    int32_t m_nOldMode = 0;
};

// Calls draw(description) for a picture that has pixels and a DIB
// description, under the stretch mode the drawings use.
template <class Draw>
void DrawDib(const KitImage &image, HDC dc, Draw draw) {
    if (image.IsEmpty())
        return;
    kit::DibDescription desc = image.MakeDibDescription();
    if (!desc)
        return;
    StretchModeScope mode(dc);
    draw(desc.get());
}

// The picture at its own size with its top-left pixel at (x, y).
void DrawAtOwnSize(const KitImage &image, HDC dc, int32_t x, int32_t y) {
    DrawDib(image, dc, [&](const BITMAPINFO *pInfo) {
        const uint32_t height = uint32_t(image.Height());
        gdi::SetDIBitsToDevice(dc, x, y, uint32_t(image.Width()), height, 0, 0, 0, height, image.Bits(),
                               pInfo, DIB_RGB_COLORS);
    });
}

// The src part of the picture (rows counted from its top) stretched over
// dest. The rectangles go to the layer as they come; only the conversion of
// src's rows to the buffer's bottom-up count is done here, in 64 bits, since
// extents of rectangles that reach from INT32_MIN to INT32_MAX need 33.
void DrawPart(const KitImage &image, HDC dc, const RECT &src, const RECT &dest) {
    DrawDib(image, dc, [&](const BITMAPINFO *pInfo) {
        gdi::StretchDIBitsWide(dc, dest.left, dest.top, int64_t(dest.right) - dest.left,
                               int64_t(dest.bottom) - dest.top, src.left,
                               int64_t(image.Height()) - src.bottom, int64_t(src.right) - src.left,
                               int64_t(src.bottom) - src.top, image.Bits(), pInfo, DIB_RGB_COLORS,
                               SRCCOPY);
    });
}

RECT WholeOf(const KitImage &image) { return RECT{0, 0, image.Width(), image.Height()}; }

// The area of dc as a new 24-bit picture in image. False, with image empty
// and nothing left allocated, for an empty area, a palette device, a bitmap
// that cannot be made, or a copy that fails.
bool Capture(HDC dc, const RECT &area, KitImage &image) {
    if (gdi::IsRectEmpty(&area))
        return kit::BadArgument("the area to capture is empty");
    if (gdi::GetDeviceCaps(dc, BITSPIXEL) <= 8) {
        kit::NoteError(RASTREL_ERR_UNSUPPORTED, "a palette device is not captured");
        return false;
    }
    const int64_t width = int64_t(area.right) - area.left;
    const int64_t height = int64_t(area.bottom) - area.top;
    // The picture is made at 24 bits, within the library's limits.
    if (!kit::CheckPictureSize(width, height, 24))
        return false;
    HDC memory = gdi::CreateCompatibleDC(dc);
    if (!memory) {
        kit::NoteOutOfMemory();
        return false;
    }
    gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(dc, int32_t(width), int32_t(height));
    if (!bitmap) {
        gdi::DeleteDC(memory);
        kit::NoteOutOfMemory();
        return false;
    }
    gdi::HGDIOBJ previous = gdi::SelectObject(memory, bitmap);
    // A context without a surface has nothing to give: refused rather than
    // handed back as a black picture.
    bool ok = gdi::BitBlt(memory, 0, 0, int32_t(width), int32_t(height), dc, area.left, area.top, SRCCOPY) != 0;
    gdi::SelectObject(memory, previous);

    gdi::BITMAP info{};
    if (ok && gdi::GetObject(bitmap, int32_t(sizeof info), &info) &&
        image.Create(info.bmWidth, info.bmHeight, 24)) {
        kit::DibDescription desc = image.MakeDibDescription();
        ok = desc && gdi::GetDIBits(dc, bitmap, 0, uint32_t(info.bmHeight), image.Bits(), desc.get(),
                                    DIB_RGB_COLORS) == info.bmHeight;
    } else {
        ok = false;
    }
    gdi::DeleteObject(bitmap);
    gdi::DeleteDC(memory);
    if (!ok) {
        image.Clear();
        kit::BadArgument("the device context has no pixels to capture");
    }
    return ok;
}

// The one-shot path: decode path into a temporary image, draw it, release
// it. 1 once the picture held pixels, else 0.
template <typename Draw>
int32_t DrawFromFile(const char *exportName, const char *path, Draw draw) {
    return kit::RunExport(exportName, [&]() -> int32_t {
        if (!path)
            return kit::BadArgument("path is NULL");
        KitImage image;
        if (!image.Load(path) || image.IsEmpty())
            return 0;
        draw(image);
        return 1;
    });
}

// The object path: 0 for a null handle or an empty object; otherwise the
// draw counts as done (what the layer met is not reported), 1.
template <typename Draw>
int32_t DrawObject(const char *exportName, ImageHandle handle, Draw draw) {
    return kit::RunExport(exportName, [&]() -> int32_t {
        const KitImage *image = ImageOf(handle);
        if (!image)
            return kit::BadArgument("the image handle is NULL");
        if (image->IsEmpty())
            return kit::BadArgument("the image object holds no picture");
        draw(*image);
        return 1;
    });
}

}  // namespace

extern "C" {

RASTREL_API int32_t Rastrel_DrawImageOnDC(const char *path, HDC dc, int32_t x, int32_t y) {
    return DrawFromFile(__func__, path, [&](const KitImage &image) { DrawAtOwnSize(image, dc, x, y); });
}

RASTREL_API int32_t Rastrel_DrawImageOnDCRect(const char *path, HDC dc, RECT dest) {
    return DrawFromFile(__func__, path,
                        [&](const KitImage &image) { DrawPart(image, dc, WholeOf(image), dest); });
}

RASTREL_API int32_t Rastrel_DrawImageRectOnDCRect(const char *path, HDC dc, RECT src, RECT dest) {
    return DrawFromFile(__func__, path, [&](const KitImage &image) { DrawPart(image, dc, src, dest); });
}

RASTREL_API int32_t Rastrel_CaptureDCToJPEG(HDC dc, RECT area, const char *path, int32_t quality) {
    kit::SaveErrorReport report;
    return kit::RunExport(__func__, [&]() -> int32_t {
        if (!path)
            return kit::BadArgument("path is NULL");
        if (!dc)
            return kit::BadArgument("the device context is NULL");
        KitImage image;
        if (!Capture(dc, area, image))
            return 0;
        return report.Result(image.Save(path, quality));
    });
}

RASTREL_API int32_t Rastrel_DrawImageObjectOnDC(ImageHandle handle, HDC dc, int32_t x, int32_t y) {
    return DrawObject(__func__, handle, [&](const KitImage &image) { DrawAtOwnSize(image, dc, x, y); });
}

RASTREL_API int32_t Rastrel_DrawImageObjectOnDCRect(ImageHandle handle, HDC dc, RECT dest) {
    return DrawObject(__func__, handle,
                      [&](const KitImage &image) { DrawPart(image, dc, WholeOf(image), dest); });
}

RASTREL_API int32_t Rastrel_DrawImageObjectRectOnDCRect(ImageHandle handle, HDC dc, RECT src, RECT dest) {
    return DrawObject(__func__, handle, [&](const KitImage &image) { DrawPart(image, dc, src, dest); });
}

}  // extern "C"
