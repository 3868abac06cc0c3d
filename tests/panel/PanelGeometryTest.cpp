// The picture panel's arithmetic: scroll ranges, ruler ticks, selection
// clamping, hit zones and drag steps.
#include <gtest/gtest.h>

#include <limits>

#include "PanelGeometry.h"

using namespace PanelGeometry;

namespace {

bool SameRect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT &rc)
{
    return "(" + std::to_string(rc.left) + ", " + std::to_string(rc.top) + ", " +
           std::to_string(rc.right) + ", " + std::to_string(rc.bottom) + ")";
}

#define EXPECT_RECT(expected, actual) \
    EXPECT_TRUE(SameRect(expected, actual)) << "expected " << Show(expected) << ", got " << Show(actual)

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

}  // namespace

TEST(PanelCoordinates, ClientAndPictureMapBothWays)
{
    EXPECT_EQ((Point{0, 0}), ClientToPicture(32, 32, 0, 0));
    EXPECT_EQ((Point{20, 57}), ClientToPicture(39, 44, 13, 45));
    EXPECT_EQ((Point{39, 44}), PictureToClient(20, 57, 13, 45));
    // Left of and above the client area while the mouse is captured.
    EXPECT_EQ((Point{-42, -32}), ClientToPicture(-10, 0, 0, 0));
    EXPECT_RECT((RECT{13, 45, 481, 413}), ViewRect(13, 45, 500, 400));
}

TEST(PanelScrolling, RangeFollowsPictureAndClient)
{
    const struct {
        int32_t nPicture, nClient, nMaximum;
    } cases[] = {
        {1000, 500, 532},  // wide picture, horizontal
        {800, 400, 432},   // tall picture, vertical
        {468, 500, 0},     // fits exactly beside the ruler: no bar
        {368, 400, 0},
        {469, 500, 1},     // one pixel too wide
        {0, 500, 0},       // nothing loaded
        {1, 10, 23},       // client smaller than the ruler band
        {kIntMax, 0, kIntMax},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.nPicture) + " in " + std::to_string(c.nClient));
        EXPECT_EQ(c.nMaximum, ScrollMaximum(c.nPicture, c.nClient));
    }
}

TEST(PanelScrolling, ClampKeepsPositionInRange)
{
    int32_t nScroll = 600;
    EXPECT_TRUE(ClampScroll(&nScroll, 532));
    EXPECT_EQ(532, nScroll);
    EXPECT_FALSE(ClampScroll(&nScroll, 532));
    nScroll = -7;
    EXPECT_TRUE(ClampScroll(&nScroll, 532));
    EXPECT_EQ(0, nScroll);
    nScroll = 40;
    EXPECT_TRUE(ClampScroll(&nScroll, 0));
    EXPECT_EQ(0, nScroll);
}

TEST(PanelRuler, TicksAtScroll13StartAtColumn20)
{
    const std::vector<RulerTick> ticks = RulerTicks(13, 500);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(39, ticks.front().nClient);
    EXPECT_EQ(20, ticks.front().nValue);
    EXPECT_FALSE(ticks.front().bLabel);
    for (size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE("tick " + std::to_string(i));
        // Every tick shows the picture column under it ...
        EXPECT_EQ(ClientToPicture(ticks[i].nClient, 0, 13, 0).x, ticks[i].nValue);
        EXPECT_EQ(0, ticks[i].nValue % 10);
        // ... and only multiples of 50 carry labels.
        EXPECT_EQ(ticks[i].nValue % 50 == 0, ticks[i].bLabel);
        EXPECT_LT(ticks[i].nClient - 32, 500);
    }
    EXPECT_EQ(50, ticks[3].nValue);
    EXPECT_TRUE(ticks[3].bLabel);
    EXPECT_EQ(69, ticks[3].nClient);
    EXPECT_EQ(510, ticks.back().nValue);  // offset 497, the last below 500
}

TEST(PanelRuler, TicksAtScroll0StartWithLabelledZero)
{
    const std::vector<RulerTick> ticks = RulerTicks(0, 100);
    ASSERT_EQ(10u, ticks.size());
    EXPECT_EQ(32, ticks[0].nClient);
    EXPECT_EQ(0, ticks[0].nValue);
    EXPECT_TRUE(ticks[0].bLabel);
    EXPECT_EQ(90, ticks.back().nValue);
    EXPECT_TRUE(RulerTicks(0, 0).empty());
    EXPECT_TRUE(RulerTicks(13, -40).empty());
}

TEST(PanelSelection, ClampTableOnA100x80Picture)
{
    const RECT rcPicture{0, 0, 100, 80};
    const struct {
        RECT in, out;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},              // empty: stored unchanged
        {{5, 5, 0, 0}, {5, 5, 0, 0}},              // empty with an origin
        {{0, 0, 1, 1}, {0, 0, 3, 3}},              // at least 3 x 3
        {{-5, -5, 500, 500}, {0, 0, 100, 80}},     // inside the picture
        {{98, 78, 120, 90}, {97, 77, 100, 80}},    // the corner keeps 3 x 3
        {{10, 20, 60, 50}, {10, 20, 60, 50}},      // already inside
        {{30, 30, 10, 10}, {30, 30, 33, 33}},      // right and bottom before left and top
        {{0, 0, 100, 0}, {0, 0, 100, 3}},          // only the bottom is 0: not empty
        {{kIntMin, kIntMin, kIntMax, kIntMax}, {0, 0, 100, 80}},
        {{kIntMax, kIntMax, kIntMin, kIntMin}, {97, 77, 100, 80}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Show(c.in));
        RECT rc = c.in;
        EXPECT_TRUE(ClampSelection(rcPicture, &rc));
        EXPECT_RECT(c.out, rc);
    }
}

TEST(PanelSelection, TooSmallOrMissingPictureStoresNothing)
{
    const RECT pictures[] = {{0, 0, 0, 0}, {0, 0, 2, 80}, {0, 0, 100, 2}, {0, 0, 1, 1}};
    for (const RECT &rcPicture : pictures) {
        SCOPED_TRACE(Show(rcPicture));
        RECT rc{1, 1, 50, 50};
        EXPECT_FALSE(ClampSelection(rcPicture, &rc));
        EXPECT_RECT((RECT{1, 1, 50, 50}), rc);
    }
    RECT rc{-4, -4, 9, 9};
    EXPECT_TRUE(ClampSelection(RECT{0, 0, 3, 3}, &rc));
    EXPECT_RECT((RECT{0, 0, 3, 3}), rc);
}

TEST(PanelHitTest, ZonesAndTheirGrabBands)
{
    const RECT rc{20, 30, 120, 90};  // L 20, T 30, R 120, B 90
    const struct {
        int32_t x, y;
        HitZone nZone;
    } cases[] = {
        // top edge, at the middle column: rows T-1, T, T+1
        {70, 28, HZ_NONE}, {70, 29, HZ_TOP}, {70, 30, HZ_TOP}, {70, 31, HZ_TOP}, {70, 32, HZ_NONE},
        // bottom edge: rows B-2, B-1, B (the outline's row)
        {70, 87, HZ_NONE}, {70, 88, HZ_BOTTOM}, {70, 89, HZ_BOTTOM}, {70, 90, HZ_BOTTOM}, {70, 91, HZ_NONE},
        // left edge: columns L-1, L, L+1
        {18, 60, HZ_NONE}, {19, 60, HZ_LEFT}, {20, 60, HZ_LEFT}, {21, 60, HZ_LEFT}, {22, 60, HZ_NONE},
        // right edge: columns, R
        {117, 60, HZ_NONE}, {118, 60, HZ_RIGHT}, {119, 60, HZ_RIGHT}, {120, 60, HZ_RIGHT}, {121, 60, HZ_NONE},
        // corners win over edges
        {19, 29, HZ_TOPLEFT}, {21, 31, HZ_TOPLEFT}, {22, 30, HZ_TOP}, {20, 32, HZ_LEFT},
        {120, 30, HZ_TOPRIGHT}, {118, 29, HZ_TOPRIGHT},
        {20, 90, HZ_BOTTOMLEFT}, {19, 88, HZ_BOTTOMLEFT},
        {120, 90, HZ_BOTTOMRIGHT}, {118, 88, HZ_BOTTOMRIGHT},
        // the inside moves nothing
        {70, 60, HZ_NONE}, {22, 32, HZ_NONE},
        {-1000, -1000, HZ_NONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(c.nZone, HitTest(rc, c.x, c.y));
    }
}

TEST(PanelHitTest, SelectionWithoutAreaHasNoOutline)
{
    EXPECT_EQ(HZ_NONE, HitTest(RECT{0, 0, 0, 0}, 0, 0));
    EXPECT_EQ(HZ_NONE, HitTest(RECT{5, 5, 0, 0}, 5, 5));
    EXPECT_EQ(HZ_NONE, HitTest(RECT{kIntMin, kIntMin, kIntMax, kIntMin}, 0, kIntMin));
    EXPECT_EQ(HZ_BOTTOMRIGHT, HitTest(RECT{kIntMax - 5, kIntMax - 5, kIntMax, kIntMax},
                                      kIntMax - 1, kIntMax - 1));
}

TEST(PanelHitTest, EdgesEachZoneMoves)
{
    EXPECT_TRUE(ZoneMovesTop(HZ_TOP) && !ZoneMovesLeft(HZ_TOP) && !ZoneMovesRight(HZ_TOP));
    EXPECT_TRUE(ZoneMovesRight(HZ_TOPRIGHT) && ZoneMovesTop(HZ_TOPRIGHT));
    EXPECT_TRUE(ZoneMovesLeft(HZ_BOTTOMLEFT) && ZoneMovesBottom(HZ_BOTTOMLEFT));
    EXPECT_TRUE(ZoneMovesLeft(HZ_TOPLEFT) && ZoneMovesTop(HZ_TOPLEFT));
    EXPECT_TRUE(ZoneMovesRight(HZ_BOTTOMRIGHT) && ZoneMovesBottom(HZ_BOTTOMRIGHT));
    EXPECT_FALSE(ZoneMovesLeft(HZ_NONE) || ZoneMovesRight(HZ_NONE) || ZoneMovesTop(HZ_NONE) ||
                 ZoneMovesBottom(HZ_NONE));
}

namespace {

// A 1000 x 800 picture in a 500 x 400 client area: the view is 468 x 368.
const RECT kBigPicture{0, 0, 1000, 800};
const RECT kSel{100, 100, 300, 250};

DragResult Drag(HitZone nZone, int32_t dx, int32_t dy, const RECT &rc = kSel,
                int32_t nScrollX = 0, int32_t nScrollY = 0)
{
    return DragSelection(nZone, dx, dy, rc, kBigPicture, nScrollX, nScrollY, 500, 400);
}

}  // namespace

TEST(PanelDrag, TopEdgeMovesAloneAndStopsAboveTheBottom)
{
    DragResult r = Drag(HZ_TOP, 7, -10);
    EXPECT_RECT((RECT{100, 90, 300, 250}), r.rcSelection);
    EXPECT_TRUE(r.bSelectionMoved);
    EXPECT_FALSE(r.bScrollChanged);

    // Down past the bottom edge: stops 2 pixels above it.
    r = Drag(HZ_TOP, 0, 400);
    EXPECT_RECT((RECT{100, 248, 300, 250}), r.rcSelection);
    // The edge follows the movement back at once.
    r = Drag(HZ_TOP, 0, -5, r.rcSelection);
    EXPECT_RECT((RECT{100, 243, 300, 250}), r.rcSelection);
}

TEST(PanelDrag, CornersMoveTwoEdges)
{
    const struct {
        HitZone nZone;
        int32_t dx, dy;
        RECT out;
    } cases[] = {
        {HZ_TOPLEFT, -5, -7, {95, 93, 300, 250}},
        {HZ_TOPRIGHT, 6, 8, {100, 108, 306, 250}},
        {HZ_BOTTOMLEFT, 4, -3, {104, 100, 300, 247}},
        {HZ_BOTTOMRIGHT, -10, 10, {100, 100, 290, 260}},
        {HZ_TOPLEFT, 500, 500, {298, 248, 300, 250}},   // both stop at the gap
        {HZ_BOTTOMRIGHT, -500, -500, {100, 100, 102, 102}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.nZone));
        EXPECT_RECT(c.out, Drag(c.nZone, c.dx, c.dy).rcSelection);
    }
}

TEST(PanelDrag, LeftAndTopStopAtZeroAndComeBack)
{
    // Past the left border, as a captured pointer left of the window gives.
    DragResult r = Drag(HZ_LEFT, -5000, 0);
    EXPECT_RECT((RECT{0, 100, 300, 250}), r.rcSelection);
    r = Drag(HZ_LEFT, 3, 0, r.rcSelection);
    EXPECT_RECT((RECT{3, 100, 300, 250}), r.rcSelection);
    r = Drag(HZ_TOPLEFT, kIntMin, kIntMin);
    EXPECT_RECT((RECT{0, 0, 300, 250}), r.rcSelection);
}

TEST(PanelDrag, RightAndBottomStopAtThePicture)
{
    DragResult r = Drag(HZ_BOTTOMRIGHT, 5000, 5000, kSel, 532, 432);
    EXPECT_RECT((RECT{100, 100, 1000, 800}), r.rcSelection);
    // At the border, an outward move changes nothing; an inward one follows.
    r = Drag(HZ_RIGHT, 20, 0, r.rcSelection, 532, 432);
    EXPECT_FALSE(r.bSelectionMoved);
    r = Drag(HZ_RIGHT, -20, 0, RECT{100, 100, 1000, 800}, 532, 432);
    EXPECT_RECT((RECT{100, 100, 980, 800}), r.rcSelection);
}

TEST(PanelDrag, ViewFollowsAnEdgeLeavingIt)
{
    // Right edge 12 pixels past the view's right border (468).
    DragResult r = Drag(HZ_RIGHT, 180, 0);
    EXPECT_RECT((RECT{100, 100, 480, 250}), r.rcSelection);
    EXPECT_TRUE(r.bScrollChanged);
    EXPECT_EQ(12, r.nScrollX);
    EXPECT_EQ(0, r.nScrollY);

    // Left edge left of a view scrolled to 90: the view starts at the edge.
    r = Drag(HZ_LEFT, -30, 0, kSel, 90, 0);
    EXPECT_EQ(70, r.rcSelection.left);
    EXPECT_EQ(70, r.nScrollX);

    // Top edge above a view scrolled to 95.
    r = Drag(HZ_TOP, 0, -20, kSel, 0, 95);
    EXPECT_EQ(80, r.nScrollY);

    // Bottom corner: the view grows by the excess over its bottom (368).
    r = Drag(HZ_BOTTOMRIGHT, 0, 130);
    EXPECT_EQ(380, r.rcSelection.bottom);
    EXPECT_EQ(12, r.nScrollY);
    // The bottom edge alone: the view moves with the edge.
    r = Drag(HZ_BOTTOM, 0, 130);
    EXPECT_EQ(380, r.rcSelection.bottom);
    EXPECT_EQ(130, r.nScrollY);

    // Inside the view nothing scrolls.
    r = Drag(HZ_BOTTOMRIGHT, 5, 5);
    EXPECT_FALSE(r.bScrollChanged);
}

TEST(PanelDrag, StillPointerChangesNothing)
{
    const DragResult r = Drag(HZ_LEFT, 0, 25);  // the left edge ignores dy
    EXPECT_FALSE(r.bSelectionMoved);
    EXPECT_FALSE(r.bScrollChanged);
    EXPECT_RECT(kSel, r.rcSelection);
    EXPECT_FALSE(Drag(HZ_NONE, 40, 40).bSelectionMoved);
}

TEST(PanelDrag, EdgeOutsideTheViewBringsTheViewBackEvenWithoutMoving)
{
    // The left edge lies left of a view scrolled to 250; a vertical-only
    // move still brings the view to the edge rather than leaving the
    // scroll position changed behind the bars' back.
    const DragResult r = Drag(HZ_LEFT, 0, 4, kSel, 250, 0);
    EXPECT_FALSE(r.bSelectionMoved);
    EXPECT_TRUE(r.bScrollChanged);
    EXPECT_EQ(100, r.nScrollX);
}

TEST(PanelKeys, MovesAndResizesStayOnTheA100x80Picture)
{
    const RECT rcPicture{0, 0, 100, 80};
    const struct {
        RECT in;
        int32_t dx, dy;
        bool bResize;
        RECT out;
    } cases[] = {
        {{10, 10, 40, 30}, 1, 0, false, {11, 10, 41, 30}},
        {{10, 10, 40, 30}, -10, -10, false, {0, 0, 30, 20}},      // stops at the left and top
        {{70, 60, 95, 75}, 10, 10, false, {75, 65, 100, 80}},     // and at the right and bottom
        {{-5, 0, 200, 20}, 1, 1, false, {-5, 1, 200, 21}},        // wider than the picture: only down
        {{kIntMax - 5, 0, kIntMax, 3}, -1, 0, false, {95, 0, 100, 3}},  // outside: brought in
        {{10, 10, 40, 30}, 1, -1, true, {10, 10, 41, 29}},
        {{10, 10, 14, 30}, -10, 0, true, {10, 10, 13, 30}},       // no narrower than 3
        {{10, 10, 95, 30}, 10, 0, true, {10, 10, 100, 30}},       // no wider than the picture
        {{10, 10, 120, 30}, 1, 0, true, {10, 10, 100, 30}},       // past it: brought back
        {{10, 10, 11, 30}, -1, 0, true, {10, 10, 11, 30}},        // too narrow already: kept
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Show(c.in) + " by " + std::to_string(c.dx) + ", " + std::to_string(c.dy));
        EXPECT_RECT(c.out, c.bResize ? ResizeSelection(c.in, c.dx, c.dy, rcPicture)
                                     : MoveSelection(c.in, c.dx, c.dy, rcPicture));
    }
}

TEST(PanelKeys, ViewFollowsTheOutline)
{
    // A client 232 wide shows 200 picture pixels beside the ruler.
    EXPECT_EQ(ScrollToShow(0, 10, 50, 232), 0);      // in view already
    EXPECT_EQ(ScrollToShow(0, 150, 260, 232), 60);   // its end comes into view
    EXPECT_EQ(ScrollToShow(100, 40, 90, 232), 40);   // its start does
    EXPECT_EQ(ScrollToShow(0, 10, 400, 232), 10);    // too long: the start wins
}
