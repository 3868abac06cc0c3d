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

PictureEntry EntryFor(const std::string &path)
{
    PictureEntry entry;
    CopyCutText(entry.szFileName, sizeof entry.szFileName, path.c_str());
    ReadPictureInfo(&entry);
    return entry;
}
