// PicPanel: the picture view of the "Convert One Picture" page.
//
// Shows one picture at 1:1 below and right of two 32-pixel rulers that mark
// picture coordinates, with scroll bars when the picture is larger than the
// view, and a dotted outline of the selection whose edges and corners the
// user drags with the left button (the view follows an edge dragged past
// its border). With the focus, the arrow keys move the outline by a pixel
// (Shift: by 10) and Ctrl with them moves its right and bottom edges, the
// view following. The arithmetic lives in PanelGeometry; this class paints,
// keeps the state and turns mouse, key and scroll bar events into it.
//
// The panel keeps one image object of the image library for its life and
// one reference on the library binding. Everything runs on the GUI thread.
#ifndef PELORIN_PICPANEL_H
#define PELORIN_PICPANEL_H

#include <QAbstractScrollArea>
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPen>

#include "PanelGeometry.h"
#include "Rastrel.h"

struct PictureEntry;

class PicPanel : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // Takes a reference on the image library and creates the panel's image
    // object. When the library is loaded but the object cannot be made
    // (memory exhausted) the program ends by assertion; when the library
    // did not load at all the panel works without a picture.
    explicit PicPanel(QWidget *parent = nullptr);
    // Destroys the image object, then gives its library reference back.
    ~PicPanel() override;

    // Puts the panel into pParent at prcHost (an empty rectangle when null),
    // shows it and paints it. Returns true. A parent given to the
    // constructor works as well; Create only adds the placement.
    bool Create(QWidget *pParent, const RECT *prcHost);
    // The panel's widget once Create has run; null before.
    QWidget *GetHwnd() const { return m_hWnd; }

    // Measures pEntry again (ReadPictureInfo) and shows its picture, turned
    // upright when AppSettings.AutoOrient is on and the library can (the
    // picture's rectangle is then the upright one); the panel keeps no
    // reference to the entry. Null is ignored. Does not touch
    // the selection and repaints only when the scroll positions had to move.
    void LoadPicture(PictureEntry *pEntry);
    // Stores the selection (picture coordinates) clamped to the picture:
    // at least 3 x 3 pixels and inside it, or unchanged when its right and
    // bottom are both 0 (an empty selection). Nothing is stored while no
    // picture of at least 3 x 3 pixels is loaded. prcSelection must not be
    // null. Repaints when bRedraw is true.
    void SetSelection(const RECT *prcSelection, bool bRedraw);
    // Switches the outline on or off; does not repaint. While it is off the
    // pointer does not act on the selection.
    void ShowSelection(bool bShow);
    bool IsSelectionShown() const { return m_bShowSelection; }
    // Paints the whole panel before it returns.
    void Redraw();

    // Shows picture (a conversion's new picture, ResultPreview) in place of
    // the loaded one, at 1:1 with the rulers in its pixels; a null picture
    // shows an empty view. The outline is not drawn over it, and the
    // pointer and the keys do not move the selection meanwhile (the arrows
    // scroll). The loaded picture's view keeps its place for
    // ShowLoadedPicture; a preview that replaces another keeps the view
    // where it was, the first one after a load starts at the top-left.
    void ShowPreviewPicture(const QImage &picture);
    // Back to the loaded picture, its view where it stood.
    void ShowLoadedPicture();
    bool IsPreviewShown() const { return m_bPreviewShown; }

    // The stored state, for the page and for tests. PictureRect is the
    // loaded picture's, also while a preview is shown; the scroll
    // positions are those of the picture on show.
    RECT Selection() const { return m_rcSelection; }
    RECT PictureRect() const { return m_rcPicture; }
    bool HasPicture() const { return m_bHasPicture; }
    int32_t ScrollX() const { return m_nScrollX; }
    int32_t ScrollY() const { return m_nScrollY; }
    bool IsDragging() const { return m_bMouseDown && m_nHitZone != PanelGeometry::HZ_NONE; }
    // The client area (the viewport) in which picture and rulers are drawn.
    QSize ClientSize() const;

signals:
    // The user moved an edge or corner of the outline with the mouse, or
    // the outline with the keys; rcSelection is the stored selection after
    // the step. Sent once per drag step or key press that moved an edge.
    // SetSelection never sends it.
    void selectionDragged(const RECT &rcSelection);

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Turns the loaded picture upright when AutoOrient asks for it, with
    // the picture's rectangle to match.
    void ShowUpright(const PictureEntry *pEntry);
    void UpdateScrollBars();
    // The rectangle of the picture on show: the loaded one or the preview.
    RECT ShownRect() const;
    // The preview on show or not; the view's place on the picture that goes
    // out of view is kept for its way back.
    void SetPreviewShown(bool bShown);
    // The outline is drawn and can be moved: shown, over the loaded picture.
    bool SelectionActive() const { return m_bShowSelection && !m_bPreviewShown; }
    void DrawPicture(QImage &canvas) const;
    void DrawSelection(QImage &canvas) const;
    void DrawRulers(QImage &canvas) const;
    // The outline moved or resized from the keys: stored, shown, reported.
    void KeySelection(const RECT &rcMoved, bool bResized);
    PanelGeometry::HitZone HitTestClient(int32_t cx, int32_t cy) const;
    void SetZoneCursor(PanelGeometry::HitZone nZone);
    void DragSelection(int32_t x, int32_t y);
    // Ends a drag whose button-up will not reach the panel (the capture was
    // lost: another window took the mouse, the window was deactivated or
    // hidden, or a move arrives without the left button).
    void EndDrag();
    // Nothing of the outline is held or pointed at: the drag ended, the
    // pointer's zone and cursor plain.
    void ReleaseOutline();

    QWidget *m_hWnd = nullptr;
    bool m_bHoldsLibrary = false;      // our LoadImageLibrary succeeded
    bool m_bHasPicture = false;
    bool m_bImageLoaded = false;       // the last load filled the image object
    ImageHandle m_pImgObject = nullptr;
    int32_t m_nScrollX = 0;
    int32_t m_nScrollY = 0;
    QPen m_hSolidPen;                  // rulers
    QPen m_hDotPen;                    // selection outline: 3 on, 3 off
    QCursor m_hCurArrow{Qt::ArrowCursor};
    QCursor m_hCurSizeNS{Qt::SizeVerCursor};
    QCursor m_hCurSizeWE{Qt::SizeHorCursor};
    QCursor m_hCurSizeNESW{Qt::SizeBDiagCursor};
    QCursor m_hCurSizeNWSE{Qt::SizeFDiagCursor};
    int32_t m_nLastX = 0;
    int32_t m_nLastY = 0;
    PanelGeometry::HitZone m_nHitZone = PanelGeometry::HZ_NONE;
    bool m_bMouseDown = false;
    bool m_bShowSelection = false;
    bool m_bUpdatingBars = false;      // scroll bar changes made by the panel itself
    RECT m_rcSelection{0, 0, 0, 0};
    RECT m_rcPicture{0, 0, 0, 0};
    // The preview in place of the loaded picture, and the view's place on
    // the picture not on show.
    bool m_bPreviewShown = false;
    QImage m_imgPreview;
    int32_t m_nOtherScrollX = 0;
    int32_t m_nOtherScrollY = 0;
    bool m_bPreviewPlaced = false;     // a preview was shown since the last load
    QFont m_hRulerFont;
};

#endif
