/*
 * Connects the tests with the image library: it asks for picture sizes, lays a device context over
 * a test's own pixels, captures that as a JPEG and fills list entries.
 */
#include "Pictures.h"

#include "ImageLibrary.h"
#include "PicFileMgr.h"
#include "WinUtil.h"

PictureSize SizeOf(const std::string &path)
{
    int32_t size[2] = {0, 0};
    if (!ImageLibrary::GetImageSize(path.c_str(), size))
        return PictureSize();
    return PictureSize{size[0], size[1]};
}

// The surface only points into pixels, so the vector has to outlive it and must not be resized
// while it is in use.
DeviceContext SurfaceOver(std::vector<uint8_t> &pixels, int32_t nWidth, int32_t nHeight)
{
    DeviceContext dc = {};
    dc.pBits = pixels.data();
    dc.nWidth = nWidth;
    dc.nHeight = nHeight;
    dc.nStride = nWidth * 4;
    dc.nBitsPerPixel = 32;
    return dc;
}

bool CaptureToJpeg(std::vector<uint8_t> &pixels, int32_t nWidth, int32_t nHeight, const std::string &path,
                   int32_t nQuality)
{
    DeviceContext dc = SurfaceOver(pixels, nWidth, nHeight);
    return ImageLibrary::CaptureDCToJPEG(&dc, RECT{0, 0, nWidth, nHeight}, path.c_str(), nQuality) == 1;
}

PictureEntry EntryFor(const std::string &path)
{
    PictureEntry entry;
    CopyCutText(entry.szFileName, sizeof entry.szFileName, path.c_str());
    ReadPictureInfo(&entry);
    return entry;
}
