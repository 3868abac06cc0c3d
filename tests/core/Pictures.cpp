#include "Pictures.h"

#include "ImageLibrary.h"

bool MakeJpeg(const std::string &path, int32_t nWidth, int32_t nHeight)
{
    ImageHandle hImage = ImageLibrary::CreateImageObject(nWidth, nHeight, 24);
    if (!hImage)
        return false;
    const bool bSaved = ImageLibrary::SaveImageObject(hImage, path.c_str(), 90) != 0;
    ImageLibrary::DestroyImageObject(hImage);
    return bSaved;
}

PictureSize SizeOf(const std::string &path)
{
    int32_t size[2] = {0, 0};
    if (!ImageLibrary::GetImageSize(path.c_str(), size))
        return PictureSize();
    return PictureSize{size[0], size[1]};
}
