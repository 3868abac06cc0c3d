// PanelGeometry.cpp: see PanelGeometry.h.
#include "PanelGeometry.h"

#include <algorithm>
#include <limits>

namespace PanelGeometry {

namespace {

using Wide = int64_t;

// Saturates instead of wrapping: 2147483647 + 32 comes back as 2147483647. Results computed in 64
// bits pass through here on their way back to 32-bit fields.
int32_t Narrow(Wide v)
{
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// A rectangle in 64 bits, so growing or shifting one never overflows.
struct WideRect {
    Wide left, top, right, bottom;
};

WideRect Widen(const RECT &rc)
{
    return {rc.left, rc.top, rc.right, rc.bottom};
}

// Left and top belong to the rectangle, right and bottom do not, so rectangles that share an edge
// never both hold a point.
bool Contains(const WideRect &rc, Wide x, Wide y)
{
    return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

WideRect Grown(const WideRect &rc, Wide n)
{
    return {rc.left - n, rc.top - n, rc.right + n, rc.bottom + n};
}

// How the view follows a far edge (right or bottom) that leaves it.
enum class Follow {
    IntoView,   // just far enough to show the edge again
    KeepPlace,  // by the edge's own movement, so it stays where it was in the view
};

// One axis of a drag step: the near edge (left or top) and the far edge
// (right or bottom) after it, and the scroll position along the axis.
struct AxisStep {
    Wide low, high;
    Wide scroll;
    bool bScrolled;
};

// Moves the near edge and/or the far edge of [low, high) by d along an axis
// of the picture's extent, in a view [viewLow, viewHigh) at scroll. The
// near edge stops at 0 and kMinDragGap before the far edge; the far edge
// stops kMinDragGap after the near one and, outward, at the extent (inward
// it always follows the pointer). An edge that leaves the view takes the
// view with it.
AxisStep DragAxis(bool bMovesLow, bool bMovesHigh, Wide low, Wide high, Wide d, Wide extent, Wide viewLow,
                  Wide viewHigh, Wide scroll, Follow follow)
{
    AxisStep step{low, high, scroll, false};
    if (bMovesLow) {
        const Wide n = low + d;
        if (n < 0) {
            step.low = 0;
        } else if (n > high - kMinDragGap) {
            step.low = high - kMinDragGap;
        } else {
            step.low = n;
            if (n < viewLow) {
                step.scroll = n;
                step.bScrolled = true;
            }
        }
    } else if (bMovesHigh) {
        Wide n = high + d;
        if (n < low + kMinDragGap) {
            step.high = low + kMinDragGap;
        } else {
            if (n > extent && d > 0) {
                d = std::max(extent - high, Wide(0));
                n = high + d;
            }
            step.high = n;
            if (n > viewHigh) {
                step.scroll += follow == Follow::KeepPlace ? d : n - viewHigh;
                step.bScrolled = true;
            }
        }
    }
    return step;
}

}  // namespace

// A corner zone answers true here or in ZoneMovesRight, and also in one of the two vertical
// checks. DragSelection relies on this to treat each axis on its own.
bool ZoneMovesLeft(HitZone nZone)
{
    return nZone == HZ_LEFT || nZone == HZ_TOPLEFT || nZone == HZ_BOTTOMLEFT;
}

bool ZoneMovesRight(HitZone nZone)
{
    return nZone == HZ_RIGHT || nZone == HZ_TOPRIGHT || nZone == HZ_BOTTOMRIGHT;
}

bool ZoneMovesTop(HitZone nZone)
{
    return nZone == HZ_TOP || nZone == HZ_TOPLEFT || nZone == HZ_TOPRIGHT;
}

bool ZoneMovesBottom(HitZone nZone)
{
    return nZone == HZ_BOTTOM || nZone == HZ_BOTTOMLEFT || nZone == HZ_BOTTOMRIGHT;
}

bool IsCornerZone(HitZone nZone)
{
    return nZone == HZ_TOPLEFT || nZone == HZ_TOPRIGHT || nZone == HZ_BOTTOMLEFT ||
           nZone == HZ_BOTTOMRIGHT;
}

// The inverse of PictureToClient while nothing saturates: with scroll 100, client x 50 gives 50 +
// 100 - 32 = 118, and 118 - 100 + 32 is 50 again. A client point over a ruler gives a coordinate
// below the scroll position.
Point ClientToPicture(int32_t cx, int32_t cy, int32_t nScrollX, int32_t nScrollY)
{
    return {Narrow(Wide(cx) + nScrollX - kRulerSize), Narrow(Wide(cy) + nScrollY - kRulerSize)};
}

Point PictureToClient(int32_t px, int32_t py, int32_t nScrollX, int32_t nScrollY)
{
    return {Narrow(Wide(px) - nScrollX + kRulerSize), Narrow(Wide(py) - nScrollY + kRulerSize)};
}

// The ruler takes its share of the client area: at scroll 100 a client width of 432 shows columns
// 100 to 499, so right is 500.
RECT ViewRect(int32_t nScrollX, int32_t nScrollY, int32_t nClientWidth, int32_t nClientHeight)
{
    return {nScrollX, nScrollY, Narrow(Wide(nScrollX) + nClientWidth - kRulerSize),
            Narrow(Wide(nScrollY) + nClientHeight - kRulerSize)};
}

int32_t ScrollMaximum(int32_t nPictureExtent, int32_t nClientExtent)
{
    // A picture 1000 wide in a client width of 432 has a view of 400 and so a maximum of 600.
    const Wide nView = Wide(nClientExtent) - kRulerSize;
    if (nView >= nPictureExtent)
        return 0;
    return Narrow(Wide(nPictureExtent) - nView);
}

bool ClampScroll(int32_t *pnScroll, int32_t nMaximum)
{
    // std::clamp needs its lower bound not above its upper one, so a negative maximum is raised to
    // 0 first.
    const int32_t nClamped = std::clamp(*pnScroll, int32_t(0), std::max(nMaximum, int32_t(0)));
    if (nClamped == *pnScroll)
        return false;
    *pnScroll = nClamped;
    return true;
}

std::vector<RulerTick> RulerTicks(int32_t nScroll, int32_t nClientExtent)
{
    std::vector<RulerTick> ticks;
    // The first multiple of kTickStep at or after the scroll position.
    const Wide nRest = ((Wide(nScroll) % kTickStep) + kTickStep) % kTickStep;
    // At scroll 23 the rest is 3, so d starts at 7 and marks value 30 at client position 39; value
    // 50 is the first with a label. Adding kTickStep before the second remainder keeps the rest
    // from being negative: scroll -3 gives 7, and the first tick is 0.
    for (Wide d = nRest > 0 ? kTickStep - nRest : 0; d < nClientExtent; d += kTickStep) {
        const Wide v = Wide(nScroll) + d;
        ticks.push_back({Narrow(d + kRulerSize), Narrow(v), v % kLabelStep == 0});
    }
    return ticks;
}

bool IsInSelection(const RECT &rc, int32_t px, int32_t py)
{
    // With right and bottom exclusive, a selection from 10 to 20 accepts 9 to 20 on that axis.
    return Contains(Grown(Widen(rc), 1), px, py);
}

HitZone HitTest(const RECT &rcSelection, int32_t px, int32_t py)
{
    const WideRect s = Widen(rcSelection);
    if (s.right <= s.left || s.bottom <= s.top)
        return HZ_NONE;
    // The zones below reach two pixels to either side of an edge. This test cuts them to the
    // three-pixel band: L - 1 to L + 1 on the left, R - 2 to R on the right.
    if (!IsInSelection(rcSelection, px, py) || !Contains(Grown(s, 2), px, py))
        return HZ_NONE;

    const Wide L = s.left, T = s.top, R = s.right, B = s.bottom;
    // Corners first, then edges: the first rectangle that holds the point wins.
    const struct {
        HitZone nZone;
        WideRect rc;
    } zones[] = {
        {HZ_TOPLEFT, {L - 2, T - 2, L + 2, T + 2}},
        {HZ_BOTTOMLEFT, {L - 2, B - 2, L + 2, B + 2}},
        {HZ_TOPRIGHT, {R - 2, T - 2, R + 2, T + 2}},
        {HZ_BOTTOMRIGHT, {R - 2, B - 2, R + 2, B + 2}},
        {HZ_TOP, {L + 2, T - 2, R - 2, T + 2}},
        {HZ_BOTTOM, {L + 2, B - 2, R - 2, B + 2}},
        {HZ_LEFT, {L - 2, T + 2, L + 2, B - 2}},
        {HZ_RIGHT, {R - 2, T + 2, R + 2, B - 2}},
    };
    // Order matters for small selections, where zones overlap. At a width of 3 the left and right
    // corners share column L + 1, and the left one takes it; the top and bottom zones are then
    // empty.
    for (const auto &zone : zones) {
        if (Contains(zone.rc, px, py))
            return zone.nZone;
    }
    return HZ_NONE;
}

bool ClampSelection(const RECT &rcPicture, RECT *prc)
{
    // Right and bottom serve as width and height, which takes the picture to start at 0, 0. This
    // comes before the empty-selection test, so without a usable picture even an empty selection
    // returns false.
    if (rcPicture.right < kMinSelection || rcPicture.bottom < kMinSelection)
        return false;
    if (prc->right == 0 && prc->bottom == 0)
        return true;

    const Wide W = rcPicture.right, H = rcPicture.bottom;
    WideRect rc = Widen(*prc);
    // Left and top are settled first and leave room for kMinSelection, so cutting right and bottom
    // to the picture afterwards cannot make the result too small. In a picture 100 wide, 98 to 120
    // becomes 97 to 100. A reversed rectangle, 50 to 10, becomes 50 to 53.
    rc.left = std::min(std::max(rc.left, Wide(0)), W - kMinSelection);
    rc.top = std::min(std::max(rc.top, Wide(0)), H - kMinSelection);
    if (rc.right - rc.left < kMinSelection)
        rc.right = rc.left + kMinSelection;
    if (rc.bottom - rc.top < kMinSelection)
        rc.bottom = rc.top + kMinSelection;
    rc.right = std::min(rc.right, W);
    rc.bottom = std::min(rc.bottom, H);
    *prc = {Narrow(rc.left), Narrow(rc.top), Narrow(rc.right), Narrow(rc.bottom)};
    return true;
}

DragResult DragSelection(HitZone nZone, int32_t dx, int32_t dy, const RECT &rcSelection,
                         const RECT &rcPicture, int32_t nScrollX, int32_t nScrollY,
                         int32_t nClientWidth, int32_t nClientHeight)
{
    DragResult result{rcSelection, nScrollX, nScrollY, false, false};
    if (nZone == HZ_NONE)
        return result;

    const WideRect v = Widen(ViewRect(nScrollX, nScrollY, nClientWidth, nClientHeight));
    const WideRect s = Widen(rcSelection);
    // The bottom edge dragged alone keeps its place in the view as the view
    // follows it; every other edge, the bottom ones of the corners among
    // them, is brought just into the view.
    const Follow bottomFollows = IsCornerZone(nZone) ? Follow::IntoView : Follow::KeepPlace;
    const AxisStep x = DragAxis(ZoneMovesLeft(nZone), ZoneMovesRight(nZone), s.left, s.right, dx,
                                rcPicture.right, v.left, v.right, nScrollX, Follow::IntoView);
    const AxisStep y = DragAxis(ZoneMovesTop(nZone), ZoneMovesBottom(nZone), s.top, s.bottom, dy,
                                rcPicture.bottom, v.top, v.bottom, nScrollY, bottomFollows);

    result.rcSelection = {Narrow(x.low), Narrow(y.low), Narrow(x.high), Narrow(y.high)};
    result.bSelectionMoved = x.low != s.left || x.high != s.right || y.low != s.top || y.high != s.bottom;
    result.bScrollChanged = x.bScrolled || y.bScrolled;
    result.nScrollX = Narrow(x.scroll);
    result.nScrollY = Narrow(y.scroll);
    return result;
}

RECT MoveSelection(const RECT &rcSelection, int32_t dx, int32_t dy, const RECT &rcPicture)
{
    const WideRect s = Widen(rcSelection);
    // How far each axis may go: the edges stop at the picture's; a
    // selection larger than the picture does not move along that axis.
    const auto step = [](Wide d, Wide from, Wide to, Wide extent) {
        if (to - from > extent)
            return Wide(0);
        return std::clamp(d, -from, extent - to);
    };
    const Wide mx = step(dx, s.left, s.right, rcPicture.right);
    const Wide my = step(dy, s.top, s.bottom, rcPicture.bottom);
    return {Narrow(s.left + mx), Narrow(s.top + my), Narrow(s.right + mx), Narrow(s.bottom + my)};
}

RECT ResizeSelection(const RECT &rcSelection, int32_t dw, int32_t dh, const RECT &rcPicture)
{
    const WideRect s = Widen(rcSelection);
    const auto edge = [](Wide from, Wide to, Wide d, Wide extent) {
        const Wide lowest = std::min(from + kMinSelection, std::max(to, from));
        return std::clamp(to + d, lowest, std::max(extent, lowest));
    };
    return {rcSelection.left, rcSelection.top, Narrow(edge(s.left, s.right, dw, rcPicture.right)),
            Narrow(edge(s.top, s.bottom, dh, rcPicture.bottom))};
}

int32_t ScrollToShow(int32_t nScroll, int32_t nFrom, int32_t nTo, int32_t nClientExtent)
{
    const Wide nView = std::max(Wide(nClientExtent) - kRulerSize, Wide(1));
    Wide scroll = nScroll;
    if (Wide(nTo) > scroll + nView)
        scroll = Wide(nTo) - nView;
    if (Wide(nFrom) < scroll)
        scroll = nFrom;
    return Narrow(scroll);
}

}  // namespace PanelGeometry
