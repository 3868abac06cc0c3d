// The main window's controls: geometry (left, top, width, height within the
// parent), captions, initial states and the wiring of their events.
#include "TfmMain.h"

#include "ClickableImage.h"
#include "Logo.h"
#include "SpinEdit.h"

#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Gives a new widget its object name and its rectangle in the parent's coordinates, then hands the
// same pointer back. The template keeps the concrete type, so a caller can create, place and
// assign in one expression without a cast. Ownership stays with the Qt parent passed to the
// constructor.
template <class W>
W *place(W *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QPushButton *makeButton(QWidget *parent, const char *name, const char *caption,
                        int left, int top, int width, int height)
{
    auto *button = place(new QPushButton(QString::fromLatin1(caption), parent), name,
                         left, top, width, height);
    // In a dialog, Enter presses an auto-default button; with the property off, Enter typed in a
    // field sets off none of the buttons made here.
    button->setAutoDefault(false);
    return button;
}

// A label sized to its text with its top-left where the form puts it.
QLabel *makeLabel(QWidget *parent, const char *name, const char *caption, int left, int top)
{
    auto *label = new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(QLatin1String(name));
    // The size comes from the caption in the label's current font, and keepClear() later reads it
    // to find where the text ends. Without this call the label would still have its default size
    // and the overlap would be computed from that.
    label->adjustSize();
    label->move(left, top);
    return label;
}

// The starting value is passed as text. It is set while the page is being built, before
// WireEvents() connects SpinEdit::changed, so filling a field here runs no handler.
SpinEdit *makeSpin(QWidget *parent, const char *name, const char *text,
                   int left, int top, int width, int height)
{
    auto *spin = place(new SpinEdit(parent), name, left, top, width, height);
    spin->setText(QString::fromLatin1(text));
    return spin;
}

QLineEdit *makeEdit(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    return place(new QLineEdit(parent), name, left, top, width, height);
}

// Keeps a label's text clear of the field it names: a face wider than the
// form's own would otherwise run the caption into the field.
void keepClear(QLabel *label, const QWidget *field)
{
    const int gap = 3;
    // QRect::right() is left + width - 1, hence the + 1. For a label at x 15 that is 40 wide and a
    // field at x 50: 54 + 1 + 3 - 50 = 8, so the label moves to x 7. Both x values are relative to
    // the parent, so label and field need the same one.
    const int overlap = label->geometry().right() + 1 + gap - field->x();
    // A label with room to spare stays where the form put it; the shift is only ever to the left.
    // It stops at the parent's edge: an overlap of 28 for a label at x 15 gives x 0, not -13.
    if (overlap > 0)
        label->move(qMax(0, label->x() - overlap), label->y());
}

} // namespace

// Stacks the bands by fixed coordinates, each starting where the one above ends: 0 + 30, 30 + 91 =
// 121, 121 + 454 = 575, 575 + 19 = 594. No layout manager adjusts them, so a changed height means
// moving every band below it. The two pages are filled last because their controls are children of
// tMore and tOne.
void TfmMain::BuildWindow()
{
    // The native frame carries the close button; the strip the skinned
    // frame's title bar took keeps the form's coordinates intact and shows
    // the window's own caption, as that title bar did.
    pTitleBand = place(new QFrame(this), "pTitleBand", 0, 0, 794, 30);
    // No member keeps this pointer: pTitleBand owns the label and deletes it, and later code can
    // reach it through its object name.
    auto *title = new QLabel(QString::fromLatin1(kCaption), pTitleBand);
    title->setObjectName(QStringLiteral("lblTitleBand"));
    title->setGeometry(12, 0, 770, 30);

    pTop = place(new QFrame(this), "pTop", 0, 30, 794, 91);
    imgLogo = place(new ClickableImage(pTop), "imgLogo", 4, 25, 349, 62);
    // The size asked for repeats the width and height given to imgLogo above, so the two change
    // together.
    imgLogo->setPixmap(MakeLogoPixmap(QSize(349, 62)));
    imgLogo->setToolTip(QString::fromLatin1(kProductUrl));
    btnHelp = makeButton(pTop, "btnHelp", "Help", 592, 45, 80, 27);
    btnExit = makeButton(pTop, "btnExit", "Exit", 692, 45, 80, 27);

    pcMain = place(new QTabWidget(this), "pcMain", 0, 121, 794, 454);
    pcMain->setDocumentMode(false);
    pcMain->tabBar()->setExpanding(false);
    // The pages get no geometry of their own, since the tab widget sizes them to its content area.
    // Their order in addTab() sets their index: 0 for tMore, 1 for tOne, the numbers
    // pcMainChange() receives.
    tMore = new QWidget(pcMain);
    tMore->setObjectName(QStringLiteral("tMore"));
    tOne = new QWidget(pcMain);
    tOne->setObjectName(QStringLiteral("tOne"));
    pcMain->addTab(tMore, QStringLiteral("Convert Multiple Pictures"));
    pcMain->addTab(tOne, QStringLiteral("Convert One Picture"));
    pcMain->setCurrentWidget(tMore);

    suiStatusBar1 = place(new QStatusBar(this), "suiStatusBar1", 0, 575, 794, 19);
    suiStatusBar1->setSizeGripEnabled(false);
    // Lies over the status bar: it covers y 580 to 592 within the bar's 575 to 594. Being created
    // after the bar, its sibling, it is drawn on top of it once shown.
    pbConvert = place(new QProgressBar(this), "pbConvert", 2, 580, 791, 12);
    pbConvert->setRange(0, 100);
    pbConvert->setValue(0);
    pbConvert->setTextVisible(true);
    // Qt replaces %p with the percentage done and keeps the last % as it is; with the range 0 to
    // 100, a value of 40 reads "40%".
    pbConvert->setFormat(QStringLiteral("%p%"));
    pbConvert->setAlignment(Qt::AlignCenter);
    pbConvert->hide();

    BuildBatchPage();
    BuildOnePicPage();
}

// Needs tMore to exist. Coordinates count from the page's corner, or from the group box's corner
// for the controls inside one, not from the window's.
void TfmMain::BuildBatchPage()
{
    btnAddPic = makeButton(tMore, "btnAddPic", "&Add Pictures", 20, 10, 100, 27);
    btnAddDir = makeButton(tMore, "btnAddDir", "Add &Directory", 140, 11, 100, 27);
    btnDel = makeButton(tMore, "btnDel", "&Remove Selected", 260, 11, 120, 27);

    lvPic = place(new QTreeWidget(tMore), "lvPic", 20, 50, 520, 330);
    lvPic->setColumnCount(4);
    lvPic->setHeaderLabels({QStringLiteral("Picture File Name"), QStringLiteral("Width"),
                            QStringLiteral("Height"), QStringLiteral("File Size")});
    // The widths add up to 500 of the list's 520 pixels. Because the last section does not
    // stretch, the fourth column keeps its 80 instead of taking up the rest.
    lvPic->setColumnWidth(0, 300);
    lvPic->setColumnWidth(1, 60);
    lvPic->setColumnWidth(2, 60);
    lvPic->setColumnWidth(3, 80);
    lvPic->setRootIsDecorated(false);
    lvPic->setItemsExpandable(false);
    // Lets the view take one row's height for all of them instead of measuring each, which holds
    // only while no row is taller than the others.
    lvPic->setUniformRowHeights(true);
    lvPic->setSortingEnabled(false);
    lvPic->header()->setSectionsClickable(false);
    lvPic->header()->setSectionsMovable(false);
    lvPic->header()->setStretchLastSection(false);
    lvPic->setSelectionMode(QAbstractItemView::SingleSelection);
    lvPic->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPic->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvPic->setTextElideMode(Qt::ElideLeft);  // the file name is the end of a path
    lvPic->setAllColumnsShowFocus(true);
    {
        // The highlight stays visible when the list has no focus.
        QPalette palette = lvPic->palette();
        palette.setBrush(QPalette::Inactive, QPalette::Highlight,
                         palette.brush(QPalette::Active, QPalette::Highlight));
        palette.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                         palette.brush(QPalette::Active, QPalette::HighlightedText));
        lvPic->setPalette(palette);
    }

    btnSelAll = makeButton(tMore, "btnSelAll", "&Select All", 20, 389, 100, 27);
    btnClear = makeButton(tMore, "btnClear", "Clea&r Selections", 140, 389, 100, 27);

    suiGroupBox2 = place(new QGroupBox(QStringLiteral(" Picture Preview "), tMore),
                         "suiGroupBox2", 560, 50, 205, 160);
    imgPreview = place(new QLabel(suiGroupBox2), "imgPreview", 23, 25, 160, 120);
    // The pixmap is stretched to the full 160 x 120 without regard to its proportions, so only a
    // 4:3 one appears undistorted.
    imgPreview->setScaledContents(true);

    suiGroupBox1 = place(new QGroupBox(QStringLiteral(" Conversion Options "), tMore),
                         "suiGroupBox1", 560, 225, 205, 153);
    Label1 = makeLabel(suiGroupBox1, "Label1", "Width:", 15, 30);
    edtWidth = makeSpin(suiGroupBox1, "edtWidth", "0", 50, 27, 46, 19);
    Label2 = makeLabel(suiGroupBox1, "Label2", "Height:", 106, 29);
    edtHeight = makeSpin(suiGroupBox1, "edtHeight", "0", 145, 26, 46, 19);
    Label3 = makeLabel(suiGroupBox1, "Label3", "Append Text to New Picture Name:", 16, 59);
    edtText = makeEdit(suiGroupBox1, "edtText", 22, 85, 156, 19);
    // Runs once both label and field are placed. Label1 starts at 15 and its field at 50, so a
    // caption up to 32 pixels wide leaves it in place; Label2, from 106 to 145, has 36.
    keepClear(Label1, edtWidth);
    keepClear(Label2, edtHeight);
    btnMoreOption = makeButton(suiGroupBox1, "btnMoreOption", "More Options ...", 44, 114, 120, 27);

    btnConvert = makeButton(tMore, "btnConvert", "&Convert Now!", 585, 389, 160, 27);
}

// Needs tOne to exist, and leaves the page in its whole-picture state: rbtnFull chosen and the
// region fields filled in but disabled.
void TfmMain::BuildOnePicPage()
{
    Label4 = makeLabel(tOne, "Label4", "Picture File:", 21, 19);
    edtPicName = makeEdit(tOne, "edtPicName", 88, 17, 364, 19);
    keepClear(Label4, edtPicName);
    btnBrowse = makeButton(tOne, "btnBrowse", "&Browse", 466, 12, 80, 27);
    btnRefresh = makeButton(tOne, "btnRefresh", "&Refresh", 557, 12, 80, 27);

    pPic = place(new QFrame(tOne), "pPic", 20, 50, 520, 357);
    pPic->setFrameShape(QFrame::NoFrame);

    suiGroupBox3 = place(new QGroupBox(QStringLiteral(" Conversion Region "), tOne),
                         "suiGroupBox3", 560, 50, 205, 146);
    rbtnFull = place(new QRadioButton(QStringLiteral("Full Picture"), suiGroupBox3),
                     "rbtnFull", 20, 22, 110, 19);
    // The two radio buttons exclude each other because they share a parent. No handler is
    // connected yet, so this choice does not run rbtnFullClick(); the region fields are therefore
    // disabled by hand below to match it.
    rbtnFull->setChecked(true);
    rbtnPart = place(new QRadioButton(QStringLiteral("Part of Picture"), suiGroupBox3),
                     "rbtnPart", 20, 48, 130, 19);
    Label5 = makeLabel(suiGroupBox3, "Label5", "Left:", 25, 80);
    edtConvLeft = makeSpin(suiGroupBox3, "edtConvLeft", "0", 54, 77, 45, 19);
    Label6 = makeLabel(suiGroupBox3, "Label6", "Top:", 108, 80);
    edtConvTop = makeSpin(suiGroupBox3, "edtConvTop", "0", 145, 78, 45, 19);
    Label7 = makeLabel(suiGroupBox3, "Label7", "Width:", 23, 114);
    edtConvWidth = makeSpin(suiGroupBox3, "edtConvWidth", "300", 56, 112, 45, 19);
    Label8 = makeLabel(suiGroupBox3, "Label8", "Height:", 108, 115);
    edtConvHeight = makeSpin(suiGroupBox3, "edtConvHeight", "200", 146, 112, 44, 19);
    for (SpinEdit *region : {edtConvLeft, edtConvTop, edtConvWidth, edtConvHeight})
        region->setEnabled(false);
    keepClear(Label5, edtConvLeft);
    keepClear(Label6, edtConvTop);
    keepClear(Label7, edtConvWidth);
    keepClear(Label8, edtConvHeight);

    suiGroupBox4 = place(new QGroupBox(QStringLiteral(" Conversion Options "), tOne),
                         "suiGroupBox4", 560, 208, 205, 166);
    Label9 = makeLabel(suiGroupBox4, "Label9", "New Width:", 22, 34);
    edtNewWidth2 = makeSpin(suiGroupBox4, "edtNewWidth2", "0", 88, 30, 80, 19);
    Label10 = makeLabel(suiGroupBox4, "Label10", "New Height:", 22, 64);
    edtNewHeight2 = makeSpin(suiGroupBox4, "edtNewHeight2", "0", 88, 61, 80, 19);
    Label11 = makeLabel(suiGroupBox4, "Label11", "New Name:", 24, 96);
    edtNewPic = makeEdit(suiGroupBox4, "edtNewPic", 88, 93, 100, 19);
    keepClear(Label9, edtNewWidth2);
    keepClear(Label10, edtNewHeight2);
    keepClear(Label11, edtNewPic);
    btnMoreOption2 = makeButton(suiGroupBox4, "btnMoreOption2", "More Options ...", 48, 123, 120, 27);

    btnConvert2 = makeButton(tOne, "btnConvert2", "Convert Now!", 585, 389, 160, 27);
}

// Runs after BuildWindow(), since it uses the widget pointers set there, and runs once: a second
// call would connect the handlers again, and one click would then run its handler twice.
void TfmMain::WireEvents()
{
    connect(imgLogo, &ClickableImage::clicked, this, &TfmMain::imgLogoClick);
    connect(btnHelp, &QPushButton::clicked, this, &TfmMain::btnHelpClick);
    connect(btnExit, &QPushButton::clicked, this, &TfmMain::btnExitClick);
    connect(pcMain, &QTabWidget::currentChanged, this, &TfmMain::pcMainChange);

    connect(btnAddPic, &QPushButton::clicked, this, &TfmMain::btnAddPicClick);
    connect(btnAddDir, &QPushButton::clicked, this, &TfmMain::btnAddDirClick);
    connect(btnDel, &QPushButton::clicked, this, &TfmMain::btnDelClick);
    connect(btnSelAll, &QPushButton::clicked, this, &TfmMain::btnSelAllClick);
    connect(btnClear, &QPushButton::clicked, this, &TfmMain::btnClearClick);
    // Rows get their texts and data before they join the list, so a later
    // itemChanged is a check box changing: a change of the row's state.
    connect(lvPic, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item, int) { lvPicChange(item, true); });
    // lvPicChange() gets the current row here, which is null when there is none, and a null item
    // from the row count signals below, so it has to accept null.
    connect(lvPic, &QTreeWidget::itemSelectionChanged, this,
            [this] { lvPicChange(lvPic->currentItem(), true); });
    connect(lvPic->model(), &QAbstractItemModel::rowsInserted, this,
            [this] { lvPicChange(nullptr, false); });
    // QTreeWidget::clear() resets the model and emits no rowsRemoved, so emptying the list that
    // way does not come through this connection.
    connect(lvPic->model(), &QAbstractItemModel::rowsRemoved, this,
            [this] { lvPicChange(nullptr, false); });
    connect(lvPic, &QTreeWidget::itemDoubleClicked, this, [this] { lvPicDblClick(); });
    connect(btnMoreOption, &QPushButton::clicked, this, &TfmMain::btnMoreOptionClick);
    connect(btnConvert, &QPushButton::clicked, this, &TfmMain::btnConvertClick);
    // Events for edtText pass through this window's eventFilter() before the field sees them. pPic
    // is filtered by the same function, which has to tell the two apart by the watched object.
    edtText->installEventFilter(this);

    connect(btnBrowse, &QPushButton::clicked, this, &TfmMain::btnBrowseClick);
    connect(btnRefresh, &QPushButton::clicked, this, &TfmMain::btnRefreshClick);
    // A radio button runs its handler when it becomes chosen, by a click or
    // in code; choosing the one already chosen does nothing.
    connect(rbtnFull, &QRadioButton::toggled, this, [this](bool on) { if (on) rbtnFullClick(); });
    // Switching from one button to the other emits toggled twice, false from the one left and true
    // from the one chosen; the test of on lets only the second run its handler.
    connect(rbtnPart, &QRadioButton::toggled, this, [this](bool on) { if (on) rbtnPartClick(); });
    // All four region fields share one handler, so a change to any of them is treated the same
    // way.
    for (SpinEdit *region : {edtConvLeft, edtConvTop, edtConvWidth, edtConvHeight})
        connect(region, &SpinEdit::changed, this, &TfmMain::edtConvLeftChange);
    connect(btnMoreOption2, &QPushButton::clicked, this, &TfmMain::btnMoreOption2Click);
    connect(btnConvert2, &QPushButton::clicked, this, &TfmMain::btnConvert2Click);
    pPic->installEventFilter(this);
}

// With nIndex 1, tMore is disabled and tOne enabled. Enabling a page does not enable children that
// were disabled on their own account, so the region fields keep their state across a change of
// tab.
void TfmMain::pcMainChange(int nIndex)
{
    // Only the page on show takes input.
    for (int i = 0; i < pcMain->count(); ++i)
        pcMain->widget(i)->setEnabled(i == nIndex);
}
