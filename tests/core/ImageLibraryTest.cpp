// The binding to libRastrel.so.1: its users, unloading, missing files and entry points.
#include "ImageLibrary.h"

#include "WinUtil.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "LibraryError.h"
#include "TestPictures.h"

namespace {

// Every wrapper called with harmless arguments; true when all answered 0.
bool EveryWrapperAnswersZero()
{
    DeviceContext dc = {};
    const RECT rc = {0, 0, 1, 1};
    int32_t size[2] = {0, 0};
    // Adding up comparisons instead of joining them with && means that an answer other than 0 does
    // not keep the later wrappers from being called. There is one call for each name in kRequired
    // below, in the same order.
    int nNonZero = 0;
    nNonZero += ImageLibrary::IsValidImage("/nonexistent.jpg") != 0;
    nNonZero += ImageLibrary::GetImageSize("/nonexistent.jpg", size) != 0;
    nNonZero += ImageLibrary::GetImageFileSize("/nonexistent.jpg", size) != 0;
    nNonZero += ImageLibrary::DrawImageOnDC("/nonexistent.jpg", &dc, 0, 0) != 0;
    nNonZero += ImageLibrary::DrawImageOnDCRect("/nonexistent.jpg", &dc, rc) != 0;
    nNonZero += ImageLibrary::DrawImageRectOnDCRect("/nonexistent.jpg", &dc, rc, rc) != 0;
    nNonZero += ImageLibrary::CaptureDCToJPEG(&dc, rc, "/nonexistent/x.jpg", 80) != 0;
    // The two creating wrappers answer with a handle, so their zero is nullptr. With the library
    // loaded CreateImageObject gives a real object, which nothing here destroys, so call this
    // helper only while no library is loaded.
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

// The user count and the path belong to the binding, not to the fixture object, so they outlast a
// test. TearDown puts both back, which lets the next test start with no users and the default
// path.
class ImageLibraryTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A failed ASSERT can end a test with more than one load still held, and FreeImageLibrary
        // gives back one at a time.
        while (ImageLibraryUserCount() > 0)
            FreeImageLibrary();
        SetImageLibraryPath(nullptr);
    }
};

// The position of a name matters, not just its presence: a later test casts the table index to
// ImageLibrary::Entry, so the table and the enumeration have to keep one order.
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
        // False is also the answer for a name the table lacks, as the end of this test shows, so
        // this check needs the name comparison above it to mean "required".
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

// The count goes 0, 2, 1, 0. The library has to stay usable at 1, and the wrappers have to answer
// zero at 0, both before the first load and after the last release.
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
    // RTLD_NOLOAD loads nothing: it returns a handle only if this file is already in the process,
    // so a non-null result shows which copy the binding loaded.
    void *hSame = dlopen(local.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(hSame, nullptr) << "the binding loaded another file than the program's copy";
    for (int i = 0; i < ImageEntryPointCount(); ++i) {
        const char *pszName = ImageEntryPointName(i);
        const bool bExported = dlsym(hSame, pszName) != nullptr;
        EXPECT_EQ(IsImageEntryPointResolved(pszName), bExported) << pszName;
        EXPECT_EQ(ImageLibrary::Has(static_cast<ImageLibrary::Entry>(i)), bExported) << pszName;
    }
    // The handle counts as a reference of its own; while it is held, the last FreeImageLibrary
    // could not take the file out of the process.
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
    // This is the bare name without a directory. Other tests join it directly to the result of
    // GetModuleDir, which therefore has to end in a slash.
    EXPECT_STREQ(ImageLibraryFileName(), "libRastrel.so.1");
}

// What the library keeps per thread (the reason of a failure, a
// progressive picture's coefficient memory) must not keep it loaded: after
// the last user lets go, the file is gone from the process, even while a
// thread that made such state still runs.
TEST_F(ImageLibraryTest, TheLastReleaseUnloadsEvenWhileAThreadHoldsItsState)
{
    support::TempDir dir;
    const std::string progressive = dir.File("progressive.jpg");
    support::JpegOptions options;
    options.progressive = true;
    support::WriteFile(progressive, support::MakeJpeg(96, 64, 3, 90, [](int x, int y, uint8_t *o) {
                           // With x up to 95 and y up to 63 the products reach 190 and 189, so no
                           // channel wraps round in its byte.
                           o[0] = uint8_t(x * 2), o[1] = uint8_t(y * 3), o[2] = uint8_t(x ^ y);
                       }, options));
    char szDir[kMaxPath];
    ASSERT_TRUE(GetModuleDir(nullptr, szDir));
    const std::string local = std::string(szDir) + ImageLibraryFileName();

    ASSERT_TRUE(LoadImageLibrary());
    // GetLastError is not among the required names, and makeThreadState cannot see the failure
    // code without it, so its presence is checked first.
    ASSERT_TRUE(ImageLibrary::Has(ImageLibrary::Entry::GetLastError));
    // Leaves both kinds of state in the calling thread: a progressive picture loaded at a quarter
    // of its size, 96 x 64 to 24 x 16, and the reason of a failed load. The result is returned as
    // a bool, so the main thread does the checking for the worker too.
    auto makeThreadState = [&] {
        ImageHandle hImage = ImageLibrary::CreateEmptyImageObject();
        int32_t source[2] = {0, 0};
        const bool bLoaded = ImageLibrary::ImageObjectLoadStretched(hImage, progressive.c_str(), 24, 16, source) == 1;
        // The code is read straight after the failed load, before another library call can replace
        // it.
        const bool bFailed = ImageLibrary::ImageObjectLoad(hImage, dir.File("missing.jpg").c_str()) == 0 &&
                             LastLibraryFailure().nCode == RASTREL_ERR_NOT_FOUND;
        ImageLibrary::DestroyImageObject(hImage);
        return bLoaded && bFailed;
    };
    std::mutex lock;
    std::condition_variable changed;
    bool bMade = false, bWorkerOk = false, bUnloaded = false;
    std::thread worker([&] {
        const bool bOk = makeThreadState();
        std::unique_lock<std::mutex> hold(lock);
        bWorkerOk = bOk;
        bMade = true;
        changed.notify_all();
        // Keeps the thread and its state alive until the main thread has looked for the library.
        // If the thread ended earlier, its thread-local data would go with it and the test would
        // prove nothing. The wait releases the lock, which the main thread needs to set bUnloaded.
        changed.wait(hold, [&] { return bUnloaded; });
    });
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return bMade; });
    }
    // Only EXPECT is used from here to the join: an ASSERT would return while the worker is still
    // joinable, and destroying such a std::thread ends the program. Reading bWorkerOk needs no
    // lock, as the worker wrote it before bMade and does not touch it again.
    EXPECT_TRUE(bWorkerOk);
    EXPECT_TRUE(makeThreadState());  // this thread too

    FreeImageLibrary();
    // The test's single load has been given back, so a lookup that loads nothing has to come back
    // empty.
    void *hStill = dlopen(local.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(hStill, nullptr) << "the library stayed loaded after the last release";
    if (hStill)
        dlclose(hStill);
    {
        std::lock_guard<std::mutex> hold(lock);
        // Set under the lock, so the worker cannot test the flag just before the change and then
        // miss the wake-up.
        bUnloaded = true;
    }
    changed.notify_all();
    // The worker uses the locals above by reference, so it has to end before they do.
    worker.join();

    // Loaded afresh, it works as before.
    ASSERT_TRUE(LoadImageLibrary());
    EXPECT_TRUE(makeThreadState());
}

// A library that cannot be loaded says why, in the loader's words.
TEST_F(ImageLibraryTest, AFailedLoadKeepsTheLoadersReason)
{
    EXPECT_EQ(ImageLibraryLoadError(), "");
    SetImageLibraryPath("/nonexistent/libRastrel.so");
    EXPECT_FALSE(LoadImageLibrary());
    EXPECT_NE(ImageLibraryLoadError().find("/nonexistent/libRastrel.so"), std::string::npos)
        << ImageLibraryLoadError();
    EXPECT_NE(ImageLibraryLoadError().find("No such file or directory"), std::string::npos)
        << ImageLibraryLoadError();

    // A file that is there but no library: its own reason.
    support::TempDir dir;
    support::WriteFile(dir.File("libRastrel.so"), std::string("not a library"));
    SetImageLibraryPath(dir.File("libRastrel.so").c_str());
    EXPECT_FALSE(LoadImageLibrary());
    EXPECT_NE(ImageLibraryLoadError().find(dir.File("libRastrel.so")), std::string::npos)
        << ImageLibraryLoadError();
    // This file exists, so the loader fails on its content instead. The words of the first failure
    // must be gone: a new failure replaces the kept text.
    EXPECT_EQ(ImageLibraryLoadError().find("No such file"), std::string::npos) << ImageLibraryLoadError();

    SetImageLibraryPath(nullptr);
    EXPECT_TRUE(LoadImageLibrary());
    EXPECT_EQ(ImageLibraryLoadError(), "");
}

// The program reads the library's reason through the binding, with a name
// for each code.
TEST_F(ImageLibraryTest, TheLastFailureComesThroughTheBinding)
{
    EXPECT_EQ(LastLibraryFailure().nCode, 0);  // no library: nothing to tell
    ASSERT_TRUE(LoadImageLibrary());
    int32_t size[2];
    EXPECT_EQ(ImageLibrary::GetImageSize("/nonexistent/photo.jpg", size), 0);
    const LibraryFailure failure = LastLibraryFailure();
    EXPECT_EQ(failure.nCode, RASTREL_ERR_NOT_FOUND);
    EXPECT_EQ(failure.text, "No such file or directory");
    // The source is the exported name with its prefix, not the name of the wrapper that was
    // called.
    EXPECT_EQ(failure.source, "Rastrel_GetImageSize");
    EXPECT_STREQ(LibraryErrorName(failure.nCode), "not-found");
    // Relies on the codes being consecutive. A code added after RASTREL_ERR_OVER_ALLOWANCE needs a
    // name, and a new upper limit both here and in the check below.
    for (int32_t nCode = RASTREL_ERR_NONE; nCode <= RASTREL_ERR_OVER_ALLOWANCE; ++nCode)
        EXPECT_STRNE(LibraryErrorName(nCode), "unknown") << nCode;
    EXPECT_STREQ(LibraryErrorName(RASTREL_ERR_OVER_ALLOWANCE + 1), "unknown");

    ImageHandle hImage = ImageLibrary::CreateImageObject(4, 4, 24);
    // The failed GetImageSize left a code behind; a call that succeeds puts it back to 0.
    EXPECT_EQ(LastLibraryFailure().nCode, 0);
    ImageLibrary::DestroyImageObject(hImage);
}

#ifdef CORE_TEST_NO_STRETCH_LIBRARY
// The library used here does not export Rastrel_StretchImageObject, which is a required name. The
// load succeeds all the same, and the lack shows only when that one entry point is asked about or
// called.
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
    // The handle is valid, so the 0 comes from the unresolved entry point and not from a bad
    // argument.
    EXPECT_EQ(ImageLibrary::StretchImageObject(hImage, 4, 3), 0);
    ImageHandle hPart = ImageLibrary::CreateEmptyImageObject();
    ASSERT_NE(hPart, nullptr);
    // Right and bottom are exclusive: {0, 0, 4, 3} cuts 4 - 0 = 4 columns, the width checked
    // below.
    EXPECT_EQ(ImageLibrary::GetImageObjectSubBlock(hImage, hPart, RECT{0, 0, 4, 3}), 1);
    int32_t size[2] = {0, 0};
    EXPECT_EQ(ImageLibrary::GetSizeOfImageObject(hPart, size), 1);
    EXPECT_EQ(size[0], 4);
    // Both objects are destroyed while the library is still loaded; after TearDown the wrapper
    // would only answer 0.
    EXPECT_EQ(ImageLibrary::DestroyImageObject(hPart), 1);
    EXPECT_EQ(ImageLibrary::DestroyImageObject(hImage), 1);
}
#endif

} // namespace
