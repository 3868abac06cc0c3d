#include "ImageLibrary.h"

#include "WinUtil.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace {

const char kLibraryFileName[] = "libRastrel.so";

// The names looked up, in lookup order; the slot of each is its index.
const char *const kEntryNames[] = {
    "Rastrel_IsValidImage",
    "Rastrel_GetImageSize",
    "Rastrel_GetImageFileSize",
    "Rastrel_DrawImageOnDC",
    "Rastrel_DrawImageOnDCRect",
    "Rastrel_DrawImageRectOnDCRect",
    "Rastrel_CaptureDCToJPEG",
    "Rastrel_CreateEmptyImageObject",
    "Rastrel_CreateImageObject",
    "Rastrel_GetSizeOfImageObject",
    "Rastrel_ImageObjectLoad",
    "Rastrel_DestroyImageObject",
    "Rastrel_DrawImageObjectOnDC",
    "Rastrel_DrawImageObjectOnDCRect",
    "Rastrel_DrawImageObjectRectOnDCRect",
    "Rastrel_StretchImageObject",
    "Rastrel_GetImageObjectSubBlock",
    "Rastrel_SaveImageObject",
};

enum EntrySlot {
    E_IsValidImage,
    E_GetImageSize,
    E_GetImageFileSize,
    E_DrawImageOnDC,
    E_DrawImageOnDCRect,
    E_DrawImageRectOnDCRect,
    E_CaptureDCToJPEG,
    E_CreateEmptyImageObject,
    E_CreateImageObject,
    E_GetSizeOfImageObject,
    E_ImageObjectLoad,
    E_DestroyImageObject,
    E_DrawImageObjectOnDC,
    E_DrawImageObjectOnDCRect,
    E_DrawImageObjectRectOnDCRect,
    E_StretchImageObject,
    E_GetImageObjectSubBlock,
    E_SaveImageObject,
    E_Count
};
static_assert(sizeof kEntryNames / sizeof kEntryNames[0] == E_Count, "one name per slot");

void *g_hModule = nullptr;
void *g_pSaveImageObjectEx = nullptr;  // optional, see the end of the file
uint32_t g_nUsers = 0;
void *g_pEntries[E_Count] = {};
std::string g_overridePath;

void *OpenLibrary()
{
    if (!g_overridePath.empty())
        return dlopen(g_overridePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The copy beside the program wins over any installed one.
    char szDir[kMaxPath];
    if (GetModuleDir(nullptr, szDir)) {
        const std::string local = std::string(szDir) + kLibraryFileName;
        if (void *hModule = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL))
            return hModule;
    }
    return dlopen(kLibraryFileName, RTLD_NOW | RTLD_LOCAL);
}

template <typename Fn>
Fn Entry(EntrySlot nSlot)
{
    return reinterpret_cast<Fn>(g_pEntries[nSlot]);
}

} // namespace

bool LoadImageLibrary()
{
    if (g_nUsers > 0) {
        ++g_nUsers;
        return true;
    }
    void *hModule = OpenLibrary();
    if (!hModule)
        return false;
    g_hModule = hModule;
    for (int i = 0; i < E_Count; ++i)
        g_pEntries[i] = dlsym(hModule, kEntryNames[i]);
    g_pSaveImageObjectEx = dlsym(hModule, "Rastrel_SaveImageObjectEx");
    g_nUsers = 1;
    return true;
}

void FreeImageLibrary()
{
    if (g_nUsers == 0)
        return;
    if (--g_nUsers > 0)
        return;
    for (void *&pEntry : g_pEntries)
        pEntry = nullptr;
    g_pSaveImageObjectEx = nullptr;
    if (g_hModule) {
        dlclose(g_hModule);
        g_hModule = nullptr;
    }
}

uint32_t ImageLibraryUserCount()
{
    return g_nUsers;
}

bool IsImageLibraryLoaded()
{
    return g_hModule != nullptr;
}

const char *ImageLibraryFileName()
{
    return kLibraryFileName;
}

void SetImageLibraryPath(const char *pszPath)
{
    g_overridePath = pszPath ? pszPath : "";
}

bool IsImageEntryPointResolved(const char *pszName)
{
    if (!pszName)
        return false;
    for (int i = 0; i < E_Count; ++i) {
        if (std::strcmp(kEntryNames[i], pszName) == 0)
            return g_pEntries[i] != nullptr;
    }
    return false;
}

int ImageEntryPointCount()
{
    return E_Count;
}

const char *ImageEntryPointName(int nIndex)
{
    return (nIndex >= 0 && nIndex < E_Count) ? kEntryNames[nIndex] : nullptr;
}

// Each wrapper: an empty entry point answers 0 (or a null handle) at once.
#define CALL_ENTRY(slot, fallback, ...)                                   \
    do {                                                                  \
        auto pFn = Entry<decltype(&Rastrel_##slot)>(E_##slot);            \
        return pFn ? pFn(__VA_ARGS__) : (fallback);                       \
    } while (0)

namespace ImageLibrary {

int32_t IsValidImage(const char *path) { CALL_ENTRY(IsValidImage, 0, path); }
int32_t GetImageSize(const char *path, int32_t *size) { CALL_ENTRY(GetImageSize, 0, path, size); }
int32_t GetImageFileSize(const char *path, int32_t *pSize)
{
    CALL_ENTRY(GetImageFileSize, 0, path, pSize);
}
int32_t DrawImageOnDC(const char *path, HDC dc, int32_t x, int32_t y)
{
    CALL_ENTRY(DrawImageOnDC, 0, path, dc, x, y);
}
int32_t DrawImageOnDCRect(const char *path, HDC dc, RECT dest)
{
    CALL_ENTRY(DrawImageOnDCRect, 0, path, dc, dest);
}
int32_t DrawImageRectOnDCRect(const char *path, HDC dc, RECT src, RECT dest)
{
    CALL_ENTRY(DrawImageRectOnDCRect, 0, path, dc, src, dest);
}
int32_t CaptureDCToJPEG(HDC dc, RECT area, const char *path, int32_t quality)
{
    CALL_ENTRY(CaptureDCToJPEG, 0, dc, area, path, quality);
}
ImageHandle CreateEmptyImageObject() { CALL_ENTRY(CreateEmptyImageObject, nullptr, ); }
ImageHandle CreateImageObject(int32_t width, int32_t height, int32_t bpp)
{
    CALL_ENTRY(CreateImageObject, nullptr, width, height, bpp);
}
int32_t GetSizeOfImageObject(ImageHandle handle, int32_t *size)
{
    CALL_ENTRY(GetSizeOfImageObject, 0, handle, size);
}
int32_t ImageObjectLoad(ImageHandle handle, const char *path)
{
    CALL_ENTRY(ImageObjectLoad, 0, handle, path);
}
int32_t DestroyImageObject(ImageHandle handle) { CALL_ENTRY(DestroyImageObject, 0, handle); }
int32_t DrawImageObjectOnDC(ImageHandle handle, HDC dc, int32_t x, int32_t y)
{
    CALL_ENTRY(DrawImageObjectOnDC, 0, handle, dc, x, y);
}
int32_t DrawImageObjectOnDCRect(ImageHandle handle, HDC dc, RECT dest)
{
    CALL_ENTRY(DrawImageObjectOnDCRect, 0, handle, dc, dest);
}
int32_t DrawImageObjectRectOnDCRect(ImageHandle handle, HDC dc, RECT src, RECT dest)
{
    CALL_ENTRY(DrawImageObjectRectOnDCRect, 0, handle, dc, src, dest);
}
int32_t StretchImageObject(ImageHandle handle, int32_t width, int32_t height)
{
    CALL_ENTRY(StretchImageObject, 0, handle, width, height);
}
int32_t GetImageObjectSubBlock(ImageHandle source, ImageHandle target, RECT region)
{
    CALL_ENTRY(GetImageObjectSubBlock, 0, source, target, region);
}
int32_t SaveImageObject(ImageHandle handle, const char *path, int32_t quality)
{
    CALL_ENTRY(SaveImageObject, 0, handle, path, quality);
}

} // namespace ImageLibrary

// ---- optional entry points -------------------------------------------------

bool CanSaveImageWithChoices()
{
    return g_pSaveImageObjectEx != nullptr;
}

namespace ImageLibrary {

int32_t SaveImageObjectEx(ImageHandle handle, const char *path, int32_t quality, int32_t options,
                          int32_t maxBytes, int32_t *pResult)
{
    auto pFn = reinterpret_cast<decltype(&Rastrel_SaveImageObjectEx)>(g_pSaveImageObjectEx);
    if (pFn)
        return pFn(handle, path, quality, options, maxBytes, pResult);
    if (pResult)
        *pResult = 0;
    return 0;
}

} // namespace ImageLibrary
