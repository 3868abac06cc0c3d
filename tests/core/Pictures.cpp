#include "Pictures.h"

#include "ImageLibrary.h"

PictureSize SizeOf(const std::string &path)
{
    int32_t size[2] = {0, 0};
    if (!ImageLibrary::GetImageSize(path.c_str(), size))
        return PictureSize();
    return PictureSize{size[0], size[1]};
}
