// The GDI layer keeps its names in namespace gdi, so a program, a system
// library or a toolkit may have global functions and types of the same names:
// those below compile beside gdi.h and link beside the layer.
#include <gtest/gtest.h>

#include "gdi.h"

extern "C" int32_t BitBlt(void) { return 11; }
extern "C" int32_t GetObject(void) { return 12; }
extern "C" int32_t DeleteObject(void) { return 13; }
struct BITMAP {
    double other;
};

namespace {

TEST(GdiNames, LiveBesideGlobalOnesOfTheSameName) {
    EXPECT_EQ(BitBlt() + GetObject() + DeleteObject(), 36);
    EXPECT_EQ(sizeof(BITMAP), sizeof(double));

    HDC memory = gdi::CreateCompatibleDC(nullptr);
    ASSERT_NE(memory, nullptr);
    gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(memory, 3, 2);
    ASSERT_NE(bitmap, nullptr);
    gdi::BITMAP info{};
    EXPECT_EQ(gdi::GetObject(bitmap, int32_t(sizeof info), &info), int32_t(sizeof info));
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(gdi::DeleteObject(bitmap), 1);
    EXPECT_EQ(gdi::DeleteDC(memory), 1);
}

}  // namespace
