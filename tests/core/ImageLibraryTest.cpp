// The binding to libRastrel.so: its users, unloading, missing files and entry points.
#include "ImageLibrary.h"

#include "WinUtil.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

// Every wrapper called with harmless arguments; true when all answered 0.
bool EveryWrapperAnswersZero()
{
    DeviceContext dc = {};
    const RECT rc = {0, 0, 1, 1};
    int32_t size[2] = {0, 0};
    int nNonZero = 0;
    nNonZero += ImageLibrary::IsValidImage("/nonexistent.jpg") != 0;
    nNonZero += ImageLibrary::GetImageSize("/nonexistent.jpg", size) != 0;
    nNonZero += ImageLibrary::GetImageFileSize("/nonexistent.jpg", size) != 0;
    nNonZero += ImageLibrary::DrawImageOnDC("/nonexistent.jpg", &dc, 0, 0) != 0;
    nNonZero += ImageLibrary::DrawImageOnDCRect("/nonexistent.jpg", &dc, rc) != 0;
    nNonZero += ImageLibrary::DrawImageRectOnDCRect("/nonexistent.jpg", &dc, rc, rc) != 0;
    nNonZero += ImageLibrary::CaptureDCToJPEG(&dc, rc, "/nonexistent/x.jpg", 80) != 0;
    nNonZero += ImageLibrary::CreateEmptyImageObject() != nullptr;
    nNonZero += ImageLibrary::CreateImageObject(4, 4, 24) != nullptr;
    nNonZero += ImageLibrary::GetSizeOfImageObject(nullptr, size) != 0;
    nNonZero += ImageLibrary::ImageObjectLoad(nullptr, "/nonexistent.jpg") != 0;
    nNonZero += ImageLibrary::DestroyImageObject(nullptr) != 0;
    nNonZero += ImageLibrary::DrawImageObjectOnDC(nullptr, &dc, 0, 0) != 0;
    nNonZero += ImageLibrary::DrawImageObjectOnDCRect(nullptr, &dc, rc) != 0;
    nNonZero += ImageLibrary::DrawImageObjectRectOnDCRect(nullptr, &dc, rc, rc) != 0;
    nNonZero += ImageLibrary::StretchImageObject(nullptr, 2, 2) != 0;
    nNonZero += ImageLibrary::GetImageObjectSubBlock(nullptr, nullptr, rc) != 0;
    nNonZero += ImageLibrary::SaveImageObject(nullptr, "/nonexistent/x.jpg", 80) != 0;
    return nNonZero == 0;
}

int ResolvedCount()
{
    int nResolved = 0;
    for (int i = 0; i < ImageEntryPointCount(); ++i)
        nResolved += IsImageEntryPointResolved(ImageEntryPointName(i));
    return nResolved;
}

class ImageLibraryTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        while (ImageLibraryUserCount() > 0)
            FreeImageLibrary();
        SetImageLibraryPath(nullptr);
    }
};

TEST_F(ImageLibraryTest, LooksUpTheRequiredNamesFirstInTheirOrder)
{
    const char *const kRequired[] = {
        "Rastrel_IsValidImage", "Rastrel_GetImageSize", "Rastrel_GetImageFileSize",
        "Rastrel_DrawImageOnDC", "Rastrel_DrawImageOnDCRect", "Rastrel_DrawImageRectOnDCRect",
        "Rastrel_CaptureDCToJPEG", "Rastrel_CreateEmptyImageObject", "Rastrel_CreateImageObject",
        "Rastrel_GetSizeOfImageObject", "Rastrel_ImageObjectLoad", "Rastrel_DestroyImageObject",
        "Rastrel_DrawImageObjectOnDC", "Rastrel_DrawImageObjectOnDCRect",
        "Rastrel_DrawImageObjectRectOnDCRect", "Rastrel_StretchImageObject",
        "Rastrel_GetImageObjectSubBlock", "Rastrel_SaveImageObject",
    };
    const int nRequired = static_cast<int>(sizeof kRequired / sizeof kRequired[0]);
    ASSERT_GE(ImageEntryPointCount(), nRequired);
    for (int i = 0; i < nRequired; ++i) {
        EXPECT_STREQ(ImageEntryPointName(i), kRequired[i]) << "row " << i;
        EXPECT_FALSE(IsImageEntryPointOptional(kRequired[i])) << kRequired[i];
    }
    // Whatever is bound later is optional, so an older library still runs.
    for (int i = nRequired; i < ImageEntryPointCount(); ++i)
        EXPECT_TRUE(IsImageEntryPointOptional(ImageEntryPointName(i))) << ImageEntryPointName(i);
    EXPECT_EQ(ImageEntryPointName(ImageEntryPointCount()), nullptr);
    EXPECT_EQ(ImageEntryPointName(-1), nullptr);
    EXPECT_FALSE(IsImageEntryPointOptional("Rastrel_CreateImageObjectByFile"));  // not bound
    EXPECT_FALSE(IsImageEntryPointOptional(nullptr));
}

TEST_F(ImageLibraryTest, CountsUsersAndUnloadsWithTheLast)
{
    ASSERT_EQ(ImageLibraryUserCount(), 0u);
    FreeImageLibrary();  // nothing to give back: no change
    EXPECT_EQ(ImageLibraryUserCount(), 0u);
    EXPECT_FALSE(IsImageLibraryLoaded());
    EXPECT_EQ(ResolvedCount(), 0);
    EXPECT_TRUE(EveryWrapperAnswersZero());

    ASSERT_TRUE(LoadImageLibrary());
    ASSERT_TRUE(LoadImageLibrary());
    EXPECT_EQ(ImageLibraryUserCount(), 2u);
    FreeImageLibrary();
    EXPECT_EQ(ImageLibraryUserCount(), 1u);
    ASSERT_TRUE(IsImageLibraryLoaded());

    // Each bound name is resolved exactly when the library exports it.
    char szDir[kMaxPath];
    ASSERT_TRUE(GetModuleDir(nullptr, szDir));
    const std::string local = std::string(szDir) + ImageLibraryFileName();
    void *hSame = dlopen(local.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(hSame, nullptr) << "the binding loaded another file than the program's copy";
    for (int i = 0; i < ImageEntryPointCount(); ++i) {
        const char *pszName = ImageEntryPointName(i);
        const bool bExported = dlsym(hSame, pszName) != nullptr;
        EXPECT_EQ(IsImageEntryPointResolved(pszName), bExported) << pszName;
        EXPECT_EQ(ImageLibrary::Has(static_cast<ImageLibrary::Entry>(i)), bExported) << pszName;
    }
    dlclose(hSame);
    EXPECT_FALSE(IsImageEntryPointResolved("Rastrel_CreateImageObjectByFile"));  // not bound
    EXPECT_FALSE(IsImageEntryPointResolved(nullptr));

    ImageHandle hImage = ImageLibrary::CreateImageObject(8, 6, 24);
    ASSERT_NE(hImage, nullptr);
    int32_t size[2] = {0, 0};
    EXPECT_EQ(ImageLibrary::GetSizeOfImageObject(hImage, size), 1);
    EXPECT_EQ(size[0], 8);
    EXPECT_EQ(size[1], 6);
    EXPECT_EQ(ImageLibrary::DestroyImageObject(hImage), 1);

    FreeImageLibrary();
    EXPECT_EQ(ImageLibraryUserCount(), 0u);
    EXPECT_FALSE(IsImageLibraryLoaded());
    EXPECT_EQ(ResolvedCount(), 0);
    EXPECT_FALSE(ImageLibrary::Has(ImageLibrary::Entry::CreateImageObject));
    EXPECT_TRUE(EveryWrapperAnswersZero());
}

TEST_F(ImageLibraryTest, AMissingFileFailsQuietlyAndALaterLoadSucceeds)
{
    SetImageLibraryPath("/nonexistent/libRastrel.so.1");
    EXPECT_FALSE(LoadImageLibrary());
    EXPECT_FALSE(LoadImageLibrary());
    EXPECT_EQ(ImageLibraryUserCount(), 0u);
    EXPECT_FALSE(IsImageLibraryLoaded());
    EXPECT_TRUE(EveryWrapperAnswersZero());

    SetImageLibraryPath(nullptr);  // the file is "back"
    EXPECT_TRUE(LoadImageLibrary());
    EXPECT_EQ(ImageLibraryUserCount(), 1u);
    EXPECT_STREQ(ImageLibraryFileName(), "libRastrel.so.1");
}

#ifdef CORE_TEST_NO_STRETCH_LIBRARY
TEST_F(ImageLibraryTest, AMissingEntryPointFailsOnlyItsOwnWrapper)
{
    SetImageLibraryPath(CORE_TEST_NO_STRETCH_LIBRARY);
    ASSERT_TRUE(LoadImageLibrary());
    EXPECT_FALSE(IsImageEntryPointResolved("Rastrel_StretchImageObject"));
    EXPECT_FALSE(ImageLibrary::Has(ImageLibrary::Entry::StretchImageObject));
    EXPECT_TRUE(IsImageEntryPointResolved("Rastrel_CreateImageObject"));
    EXPECT_TRUE(ImageLibrary::Has(ImageLibrary::Entry::GetImageObjectSubBlock));

    ImageHandle hImage = ImageLibrary::CreateImageObject(8, 6, 24);
    ASSERT_NE(hImage, nullptr);
    EXPECT_EQ(ImageLibrary::StretchImageObject(hImage, 4, 3), 0);
    ImageHandle hPart = ImageLibrary::CreateEmptyImageObject();
    ASSERT_NE(hPart, nullptr);
    EXPECT_EQ(ImageLibrary::GetImageObjectSubBlock(hImage, hPart, RECT{0, 0, 4, 3}), 1);
    int32_t size[2] = {0, 0};
    EXPECT_EQ(ImageLibrary::GetSizeOfImageObject(hPart, size), 1);
    EXPECT_EQ(size[0], 4);
    EXPECT_EQ(ImageLibrary::DestroyImageObject(hPart), 1);
    EXPECT_EQ(ImageLibrary::DestroyImageObject(hImage), 1);
}
#endif

} // namespace
