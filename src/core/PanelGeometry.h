// PanelGeometry: the arithmetic of the picture panel, free of any widget.
//
// The panel shows a picture at 1:1 below and right of two rulers. Client
// coordinates count from the panel's top-left corner, picture coordinates
// from the picture's top-left pixel; a picture point (px, py) is shown at the
// client point (px - scrollX + kRulerSize, py - scrollY + kRulerSize).
// Rectangles are left, top, right, bottom with right and bottom exclusive.
//
// Every function takes 32-bit values but works in 64 bits inside, so
// extreme rectangles or scroll positions never overflow.
#ifndef PELORIN_PANELGEOMETRY_H
#define PELORIN_PANELGEOMETRY_H

#include <stdint.h>

#include <vector>

#include "wintypes.h"

namespace PanelGeometry {

// Width of the left ruler and height of the top ruler, in pixels.
constexpr int32_t kRulerSize = 32;
// Scroll bar steps: one line and one page.
constexpr int32_t kLineStep = 5;
constexpr int32_t kPageStep = 200;
// Ticks every kTickStep picture pixels, a long tick and a label every kLabelStep.
constexpr int32_t kTickStep = 10;
constexpr int32_t kLabelStep = 50;
// SetSelection keeps a selection at least this many pixels wide and high.
constexpr int32_t kMinSelection = 3;
// A drag keeps opposite edges at least this far apart.
constexpr int32_t kMinDragGap = 2;

// The part of the selection outline under the pointer. The values are the
// codes the panel has always used; there is no zone for the inside.
enum HitZone : int32_t {
    HZ_NONE = 0,
    HZ_TOP = 2,
    HZ_BOTTOM = 3,
    HZ_LEFT = 4,
    HZ_RIGHT = 5,
    HZ_TOPRIGHT = 6,
    HZ_BOTTOMLEFT = 7,
    HZ_TOPLEFT = 8,
    HZ_BOTTOMRIGHT = 9,
};

// The edges a drag of the zone moves.
bool ZoneMovesLeft(HitZone nZone);
bool ZoneMovesRight(HitZone nZone);
bool ZoneMovesTop(HitZone nZone);
bool ZoneMovesBottom(HitZone nZone);
// True for the four corners, which move two edges at once.
bool IsCornerZone(HitZone nZone);

struct Point {
    int32_t x;
    int32_t y;
};

inline bool operator==(const Point &a, const Point &b) { return a.x == b.x && a.y == b.y; }

// The picture point shown at the client point (cx, cy).
Point ClientToPicture(int32_t cx, int32_t cy, int32_t nScrollX, int32_t nScrollY);
// The client point that shows the picture point (px, py).
Point PictureToClient(int32_t px, int32_t py, int32_t nScrollX, int32_t nScrollY);

// The visible part of the picture in picture coordinates, for a client
// area of nClientWidth x nClientHeight.
RECT ViewRect(int32_t nScrollX, int32_t nScrollY, int32_t nClientWidth, int32_t nClientHeight);

// Highest scroll position along one axis: 0 (no scroll bar) when the
// picture's extent fits beside the ruler, else the position at which the
// picture's last pixel lies at the view's far border.
int32_t ScrollMaximum(int32_t nPictureExtent, int32_t nClientExtent);

// Clamps *pnScroll to 0..nMaximum. Returns true when it had to change it.
bool ClampScroll(int32_t *pnScroll, int32_t nMaximum);

// One ruler tick: nClient is its client x (top ruler) or y (left ruler),
// nValue the picture coordinate it marks, bLabel true for the long tick at
// a multiple of kLabelStep that carries nValue as its label.
struct RulerTick {
    int32_t nClient;
    int32_t nValue;
    bool bLabel;
};

// The ticks of one ruler for the scroll position along it and the client
// extent (width for the top ruler, height for the left one): one for every
// multiple of kTickStep from the scroll position on, for offsets below the
// client extent. Empty when the extent is 0 or less.
std::vector<RulerTick> RulerTicks(int32_t nScroll, int32_t nClientExtent);

// True when the picture point lies inside rc grown by 1 pixel on each side:
// the only points that can be on the outline.
bool IsInSelection(const RECT &rc, int32_t px, int32_t py);

// The zone of the outline of rcSelection under the picture point (px, py).
// The grab band of each edge is 3 pixels wide: the outline's own row or
// column and one pixel either side of it for the top and left edges, and
// the two pixels inside it for the bottom and right edges. Corners win over
// edges. HZ_NONE for a selection without area (right <= left or
// bottom <= top): it has no outline to grab.
HitZone HitTest(const RECT &rcSelection, int32_t px, int32_t py);

// Clamps rc in place to a picture of rcPicture's width and height, as the
// panel stores a selection. Returns false, leaving rc alone, when the
// picture is narrower or lower than kMinSelection (or none is loaded).
// A rectangle whose right and bottom are both 0 is an empty selection and
// passes unchanged. Otherwise the result lies inside the picture and is at
// least kMinSelection pixels wide and high.
bool ClampSelection(const RECT &rcPicture, RECT *prc);

// The outcome of one drag step.
struct DragResult {
    RECT rcSelection;      // the selection after the step
    int32_t nScrollX;      // the scroll positions after the step, not yet
    int32_t nScrollY;      //   clamped to the scroll ranges
    bool bSelectionMoved;  // an edge moved
    bool bScrollChanged;   // the view followed an edge
};

// One drag step of zone nZone by the pointer movement (dx, dy).
// rcPicture bounds the drag: the left and top edges stop at 0, the right
// and bottom edges at the picture's width and height, and opposite edges
// stay kMinDragGap apart. When a moved edge leaves the view
// (nClientWidth x nClientHeight at nScrollX, nScrollY), the view follows it.
// Edges follow the pointer's movement, not its position: an edge stopped at
// a limit moves back as soon as the pointer moves back.
DragResult DragSelection(HitZone nZone, int32_t dx, int32_t dy, const RECT &rcSelection,
                         const RECT &rcPicture, int32_t nScrollX, int32_t nScrollY,
                         int32_t nClientWidth, int32_t nClientHeight);

// The selection moved by (dx, dy) by the keys: it keeps its size, and an
// edge that would leave the picture (rcPicture's width and height) stops at
// the picture's edge. Along an axis where it is larger than the picture it
// does not move.
RECT MoveSelection(const RECT &rcSelection, int32_t dx, int32_t dy, const RECT &rcPicture);

// The selection with its right edge moved by dw and its bottom edge by dh
// (the left and top stay): no narrower or lower than kMinSelection, and its
// edges no further than the picture's right and bottom ones (a selection
// already past them is only made smaller).
RECT ResizeSelection(const RECT &rcSelection, int32_t dw, int32_t dh, const RECT &rcPicture);

// The scroll position along one axis, nearest to nScroll, at which the
// picture's [nFrom, nTo) shows in a client extent of nClientExtent beside
// the ruler; where it cannot all show, nFrom does. Not clamped to the
// scroll range.
int32_t ScrollToShow(int32_t nScroll, int32_t nFrom, int32_t nTo, int32_t nClientExtent);

}  // namespace PanelGeometry

#endif
