// PicPanel.cpp: see PicPanel.h.
#include "PicPanel.h"

#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "Assert.h"
#include "AppSettings.h"
#include "ConversionPlan.h"
#include "ImageLibrary.h"
#include "ImageSurface.h"
#include "PictureEntry.h"

using namespace PanelGeometry;

namespace {

// The ruler labels' face and size; the nearest font the machine has stands
// in when it lacks Verdana.
const char *const kRulerFace = "Verdana";
constexpr int kRulerFontPixels = 9;
// A 1-pixel dotted line: 3 pixels of ink, 3 of background.
constexpr qreal kDotLength = 3;
// Initial scroll range of both bars before any picture is loaded; the bars
// are then shown and scroll the rulers over the empty view.
constexpr int kInitialScrollRange = 100;

// Draws the horizontal or vertical line from (x0, y0) towards (x1, y1),
// without its end point, clipped to the canvas. A dashed pen puts its
// dashes in the pen's colour and fills the gaps with the white background,
// so the line shows on any picture.
void DrawLine(QImage &canvas, const QPen &pen, int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    const int64_t w = canvas.width(), h = canvas.height();
    const int64_t sx = (x1 > x0) - (x1 < x0), sy = (y1 > y0) - (y1 < y0);
    if (sx != 0 && sy != 0)
        return;  // only axis-parallel lines are drawn here
    const int64_t nLength = sx != 0 ? (x1 - x0) * sx : (y1 - y0) * sy;

    // The steps i (0 <= i < nLength) whose pixel lies on the canvas.
    int64_t iLo = 0, iHi = nLength;
    auto clip = [&](int64_t a, int64_t s, int64_t n) {
        if (s > 0) {
            iLo = std::max(iLo, -a);
            iHi = std::min(iHi, n - a);
        } else if (s < 0) {
            iLo = std::max(iLo, a - n + 1);
            iHi = std::min(iHi, a + 1);
        } else if (a < 0 || a >= n) {
            iHi = iLo;
        }
    };
    clip(x0, sx, w);
    clip(y0, sy, h);

    const QRgb ink = pen.color().rgb();
    const QRgb paper = qRgb(255, 255, 255);
    const QList<qreal> dashes =
        pen.style() == Qt::SolidLine ? QList<qreal>() : pen.dashPattern();
    int64_t nPeriod = 0;
    for (qreal d : dashes)
        nPeriod += static_cast<int64_t>(d);

    for (int64_t i = iLo; i < iHi; ++i) {
        QRgb colour = ink;
        if (nPeriod > 0) {
            int64_t nPos = i % nPeriod;
            int nDash = 0;
            while (nPos >= static_cast<int64_t>(dashes[nDash])) {
                nPos -= static_cast<int64_t>(dashes[nDash]);
                ++nDash;
            }
            colour = nDash % 2 == 0 ? ink : paper;
        }
        const int x = static_cast<int>(x0 + i * sx), y = static_cast<int>(y0 + i * sy);
        reinterpret_cast<QRgb *>(canvas.scanLine(y))[x] = colour;
    }
}

}  // namespace

PicPanel::PicPanel(QWidget *parent) : QAbstractScrollArea(parent)
{
    m_hSolidPen = QPen(Qt::black, 1, Qt::SolidLine);
    m_hDotPen = QPen(Qt::black, 1);
    m_hDotPen.setDashPattern({kDotLength, kDotLength});

    m_bHoldsLibrary = LoadImageLibrary();

    m_hRulerFont = QFont(QString::fromLatin1(kRulerFace));
    m_hRulerFont.setPixelSize(kRulerFontPixels);
    m_hRulerFont.setWeight(QFont::Normal);
    m_hRulerFont.setStyleHint(QFont::SansSerif);

    m_pImgObject = ImageLibrary::CreateEmptyImageObject();
    // Without the library there is nothing to draw with; the window that
    // hosts the panel refuses to start then. With it, a missing object
    // means memory is exhausted.
    if (m_bHoldsLibrary)
        PELORIN_ASSERT_IN(m_pImgObject!=NULL, "src/PicPanel");

    setFrameShape(QFrame::NoFrame);
    // A click or Tab gives the panel the keys that move the outline.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setCursor(m_hCurArrow);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    for (QScrollBar *pBar : {horizontalScrollBar(), verticalScrollBar()}) {
        pBar->setRange(0, kInitialScrollRange);
        pBar->setSingleStep(kLineStep);
        pBar->setPageStep(kPageStep);
    }
}

PicPanel::~PicPanel()
{
    if (m_pImgObject)
        ImageLibrary::DestroyImageObject(m_pImgObject);
    m_pImgObject = nullptr;
    if (m_bHoldsLibrary)
        FreeImageLibrary();
}

bool PicPanel::Create(QWidget *pParent, const RECT *prcHost)
{
    const RECT rc = prcHost ? *prcHost : RECT{0, 0, 0, 0};
    if (pParent != parentWidget())
        setParent(pParent);
    setGeometry(rc.left, rc.top, std::max(rc.right - rc.left, 0), std::max(rc.bottom - rc.top, 0));
    m_hWnd = this;
    show();
    Redraw();
    return true;
}

QSize PicPanel::ClientSize() const
{
    return viewport()->size();
}

void PicPanel::LoadPicture(PictureEntry *pEntry)
{
    if (!pEntry)
        return;
    // A failed measurement leaves the entry's sizes as ReadPictureInfo left
    // them; the panel goes on with those.
    ReadPictureInfo(pEntry);
    // A preview shown belonged to the picture before.
    SetPreviewShown(false);
    m_imgPreview = QImage();
    m_bPreviewPlaced = false;
    m_rcPicture = RECT{0, 0, pEntry->nWidth, pEntry->nHeight};
    m_bHasPicture = true;
    // A file that does not decode leaves the object holding the previous
    // picture; it must not be shown as this one.
    m_bImageLoaded = ImageLibrary::ImageObjectLoad(m_pImgObject, pEntry->szFileName) != 0;
    ShowUpright(pEntry);
    UpdateScrollBars();
}

void PicPanel::ShowUpright(const PictureEntry *pEntry)
{
    // With photos turned upright the panel shows the picture as it will be
    // converted, and the selection is measured on it.
    if (!AppSettings.AutoOrient || !CanTurnUpright())
        return;
    // One read of the file's orientation gives both the size and the turn.
    int32_t nOrientation = 1;
    if (!UprightPictureSize(pEntry, AppSettings, &m_rcPicture.right, &m_rcPicture.bottom, &nOrientation))
        nOrientation = PictureOrientation(pEntry->szFileName);  // an unmeasured entry
    if (m_bImageLoaded && nOrientation != 1 &&
        !ImageLibrary::OrientImageObject(m_pImgObject, nOrientation))
        m_bImageLoaded = false;  // not shown at all rather than the wrong way round
}

void PicPanel::SetSelection(const RECT *prcSelection, bool bRedraw)
{
    PELORIN_ASSERT_IN(prcSelection!=NULL, "src/PicPanel");
    RECT rc = *prcSelection;
    if (!ClampSelection(m_rcPicture, &rc))
        return;
    m_rcSelection = rc;
    if (bRedraw)
        Redraw();
}

void PicPanel::ShowSelection(bool bShow)
{
    m_bShowSelection = bShow;
    // A hidden outline cannot be held or pointed at.
    if (!bShow)
        ReleaseOutline();
}

void PicPanel::Redraw()
{
    viewport()->repaint();
}

void PicPanel::ShowPreviewPicture(const QImage &picture)
{
    if (!m_bPreviewShown) {
        // The loaded picture's view waits for the way back; the preview's
        // own comes back, or starts at the top-left.
        SetPreviewShown(true);
        if (!m_bPreviewPlaced)
            m_nScrollX = m_nScrollY = 0;
        m_bPreviewPlaced = true;
        // Nothing of the outline is held or pointed at over the preview.
        ReleaseOutline();
    }
    m_imgPreview = picture.isNull() || picture.format() == QImage::Format_RGB32
                       ? picture
                       : picture.convertToFormat(QImage::Format_RGB32);
    UpdateScrollBars();
    Redraw();
}

void PicPanel::ShowLoadedPicture()
{
    if (!m_bPreviewShown)
        return;
    SetPreviewShown(false);
    UpdateScrollBars();
    Redraw();
}

void PicPanel::SetPreviewShown(bool bShown)
{
    if (m_bPreviewShown == bShown)
        return;
    std::swap(m_nScrollX, m_nOtherScrollX);
    std::swap(m_nScrollY, m_nOtherScrollY);
    m_bPreviewShown = bShown;
}

RECT PicPanel::ShownRect() const
{
    return m_bPreviewShown ? RECT{0, 0, m_imgPreview.width(), m_imgPreview.height()} : m_rcPicture;
}

void PicPanel::UpdateScrollBars()
{
    if (!m_bHasPicture)
        return;
    const QSize client = ClientSize();
    bool bChanged = false;
    m_bUpdatingBars = true;
    const struct {
        QScrollBar *pBar;
        int32_t nPicture;
        int32_t nClient;
        int32_t *pnScroll;
    } axes[] = {
        {horizontalScrollBar(), ShownRect().right, client.width(), &m_nScrollX},
        {verticalScrollBar(), ShownRect().bottom, client.height(), &m_nScrollY},
    };
    for (const auto &axis : axes) {
        const int32_t nMaximum = ScrollMaximum(axis.nPicture, axis.nClient);
        axis.pBar->setRange(0, nMaximum);  // 0..0 hides the bar
        bChanged |= ClampScroll(axis.pnScroll, nMaximum);
        axis.pBar->setValue(*axis.pnScroll);
    }
    m_bUpdatingBars = false;
    if (bChanged)
        Redraw();
}

void PicPanel::scrollContentsBy(int, int)
{
    // Bar changes made by UpdateScrollBars follow the panel's own positions.
    if (m_bUpdatingBars)
        return;
    m_nScrollX = horizontalScrollBar()->value();
    m_nScrollY = verticalScrollBar()->value();
    Redraw();
}

void PicPanel::resizeEvent(QResizeEvent *)
{
    UpdateScrollBars();
}

void PicPanel::paintEvent(QPaintEvent *)
{
    const QSize client = ClientSize();
    if (client.isEmpty())
        return;
    // Painted off screen and handed over whole, so nothing flickers.
    QImage canvas(client, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    DrawPicture(canvas);
    if (SelectionActive())
        DrawSelection(canvas);
    DrawRulers(canvas);  // last: nothing of the picture shows in the bands
    QPainter painter(viewport());
    painter.drawImage(0, 0, canvas);
    if (hasFocus()) {
        // The panel takes the keys: its edge says so, in the selection's blue.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawRect(QRect(QPoint(0, 0), client).adjusted(0, 0, -1, -1));
    }
}

void PicPanel::DrawPicture(QImage &canvas) const
{
    const int32_t cw = canvas.width(), ch = canvas.height();
    if (cw <= kRulerSize || ch <= kRulerSize)
        return;
    if (m_bPreviewShown) {
        // The visible part at 1:1, as the loaded picture is drawn.
        QPainter(&canvas).drawImage(QPoint(kRulerSize, kRulerSize), m_imgPreview,
                                    QRect(m_nScrollX, m_nScrollY, cw - kRulerSize, ch - kRulerSize));
        return;
    }
    if (!m_pImgObject || !m_bImageLoaded)
        return;
    // Only the visible part, at 1:1; what lies past the picture stays white.
    DeviceContext dc = DeviceContextOver(canvas);
    const RECT rcSource = ViewRect(m_nScrollX, m_nScrollY, cw, ch);
    const RECT rcDest{kRulerSize, kRulerSize, cw, ch};
    ImageLibrary::DrawImageObjectRectOnDCRect(m_pImgObject, &dc, rcSource, rcDest);
}

void PicPanel::DrawSelection(QImage &canvas) const
{
    // The selection in client coordinates; the outline runs along its left
    // and top edges and just past its right and bottom ones.
    const int64_t l = int64_t(m_rcSelection.left) - m_nScrollX + kRulerSize;
    const int64_t t = int64_t(m_rcSelection.top) - m_nScrollY + kRulerSize;
    const int64_t r = int64_t(m_rcSelection.right) - m_nScrollX + kRulerSize;
    const int64_t b = int64_t(m_rcSelection.bottom) - m_nScrollY + kRulerSize;
    DrawLine(canvas, m_hDotPen, l, t, l, b);
    DrawLine(canvas, m_hDotPen, l, t, r, t);
    DrawLine(canvas, m_hDotPen, r, b, r, t);
    DrawLine(canvas, m_hDotPen, r, b, l, b);
}

void PicPanel::DrawRulers(QImage &canvas) const
{
    const int32_t cw = canvas.width(), ch = canvas.height();
    QPainter painter(&canvas);
    painter.fillRect(0, 0, cw, std::min(kRulerSize, ch), Qt::white);
    painter.fillRect(0, 0, std::min(kRulerSize, cw), ch, Qt::white);

    DrawLine(canvas, m_hSolidPen, kRulerSize, kRulerSize, cw, kRulerSize);
    DrawLine(canvas, m_hSolidPen, kRulerSize, kRulerSize, kRulerSize, ch);

    painter.setFont(m_hRulerFont);
    painter.setPen(m_hSolidPen.color());
    const int nTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
    // Ticks of 4 pixels carry labels, the others are 2 pixels long.
    for (const RulerTick &tick : RulerTicks(m_nScrollX, cw)) {
        DrawLine(canvas, m_hSolidPen, tick.nClient, kRulerSize, tick.nClient,
                 kRulerSize - (tick.bLabel ? 4 : 2));
        if (tick.bLabel)
            painter.drawText(QRect(tick.nClient - 4, 17, 64, 16), nTextFlags,
                             QString::number(tick.nValue));
    }
    for (const RulerTick &tick : RulerTicks(m_nScrollY, ch)) {
        DrawLine(canvas, m_hSolidPen, kRulerSize, tick.nClient,
                 kRulerSize - (tick.bLabel ? 4 : 2), tick.nClient);
        if (tick.bLabel)
            painter.drawText(QRect(8, tick.nClient - 4, 64, 16), nTextFlags,
                             QString::number(tick.nValue));
    }
}

HitZone PicPanel::HitTestClient(int32_t cx, int32_t cy) const
{
    // The outline can be grabbed only where it can be seen.
    if (!SelectionActive())
        return HZ_NONE;
    const Point p = ClientToPicture(cx, cy, m_nScrollX, m_nScrollY);
    return HitTest(m_rcSelection, p.x, p.y);
}

void PicPanel::SetZoneCursor(HitZone nZone)
{
    switch (nZone) {
    case HZ_TOP:
    case HZ_BOTTOM:
        viewport()->setCursor(m_hCurSizeNS);
        break;
    case HZ_LEFT:
    case HZ_RIGHT:
        viewport()->setCursor(m_hCurSizeWE);
        break;
    case HZ_TOPRIGHT:
    case HZ_BOTTOMLEFT:
        viewport()->setCursor(m_hCurSizeNESW);
        break;
    case HZ_TOPLEFT:
    case HZ_BOTTOMRIGHT:
        viewport()->setCursor(m_hCurSizeNWSE);
        break;
    case HZ_NONE:
        viewport()->setCursor(m_hCurArrow);
        break;
    }
}

void PicPanel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    m_bMouseDown = true;
    m_nHitZone = HitTestClient(pos.x(), pos.y());
    if (m_nHitZone != HZ_NONE) {
        // Qt keeps sending the moves to the pressed widget until the button
        // comes up, also outside it (negative positions left and above).
        m_nLastX = pos.x();
        m_nLastY = pos.y();
        SetZoneCursor(m_nHitZone);
    }
}

void PicPanel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        m_bMouseDown = false;  // the zone stays until the next hover test
}

void PicPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click starts nothing.
    event->accept();
}

void PicPanel::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint pos = event->position().toPoint();
    if (m_bMouseDown && !(event->buttons() & Qt::LeftButton))
        EndDrag();  // the button came up where the panel did not see it
    if (!m_bMouseDown) {
        const HitZone nZone = HitTestClient(pos.x(), pos.y());
        if (nZone != m_nHitZone) {
            m_nHitZone = nZone;
            SetZoneCursor(nZone);
        }
    } else if (m_nHitZone != HZ_NONE) {
        DragSelection(pos.x(), pos.y());
    }
}

void PicPanel::DragSelection(int32_t x, int32_t y)
{
    const int32_t dx = x - m_nLastX, dy = y - m_nLastY;
    m_nLastX = x;
    m_nLastY = y;
    const QSize client = ClientSize();
    const DragResult result =
        PanelGeometry::DragSelection(m_nHitZone, dx, dy, m_rcSelection, m_rcPicture, m_nScrollX,
                                     m_nScrollY, client.width(), client.height());
    if (!result.bSelectionMoved && !result.bScrollChanged)
        return;
    m_rcSelection = result.rcSelection;
    if (result.bScrollChanged) {
        m_nScrollX = result.nScrollX;
        m_nScrollY = result.nScrollY;
        UpdateScrollBars();  // also brings the positions back into range
    }
    Redraw();
    if (result.bSelectionMoved)
        emit selectionDragged(m_rcSelection);
}

void PicPanel::keyPressEvent(QKeyEvent *event)
{
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default: break;
    }
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool bOurs = (dx != 0 || dy != 0) && !(modifiers & (Qt::AltModifier | Qt::MetaModifier));
    // Without an outline on show the arrows scroll the view, as they always did.
    if (!bOurs || !SelectionActive() || !m_bHasPicture || m_rcPicture.right < kMinSelection
        || m_rcPicture.bottom < kMinSelection) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    const int nStep = modifiers & Qt::ShiftModifier ? 10 : 1;
    if (modifiers & Qt::ControlModifier)
        KeySelection(ResizeSelection(m_rcSelection, dx * nStep, dy * nStep, m_rcPicture), true);
    else
        KeySelection(MoveSelection(m_rcSelection, dx * nStep, dy * nStep, m_rcPicture), false);
}

void PicPanel::KeySelection(const RECT &rcMoved, bool bResized)
{
    if (rcMoved.left == m_rcSelection.left && rcMoved.top == m_rcSelection.top
        && rcMoved.right == m_rcSelection.right && rcMoved.bottom == m_rcSelection.bottom)
        return;
    m_rcSelection = rcMoved;
    // The view follows: the whole outline where it fits, else its near
    // edges; after a resize, the edges that moved.
    const QSize client = ClientSize();
    const int32_t nFromX = bResized ? std::max(m_rcSelection.right - 1, m_rcSelection.left) : m_rcSelection.left;
    const int32_t nFromY = bResized ? std::max(m_rcSelection.bottom - 1, m_rcSelection.top) : m_rcSelection.top;
    m_nScrollX = ScrollToShow(m_nScrollX, nFromX, m_rcSelection.right + 1, client.width());
    m_nScrollY = ScrollToShow(m_nScrollY, nFromY, m_rcSelection.bottom + 1, client.height());
    UpdateScrollBars();  // also brings the positions back into range
    Redraw();
    emit selectionDragged(m_rcSelection);
}

void PicPanel::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void PicPanel::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void PicPanel::EndDrag()
{
    m_bMouseDown = false;
}

void PicPanel::ReleaseOutline()
{
    EndDrag();
    m_nHitZone = HZ_NONE;
    SetZoneCursor(HZ_NONE);
}

bool PicPanel::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowDeactivate:
    case QEvent::WindowBlocked:
    case QEvent::UngrabMouse:
    case QEvent::Hide:
        EndDrag();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::event(event);
}

bool PicPanel::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::Hide)
        EndDrag();
    return QAbstractScrollArea::viewportEvent(event);
}
