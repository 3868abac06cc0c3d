// The main window's controls: the table of their kinds, names, captions,
// places (left, top, width, height within the parent) and initial states,
// what the table cannot say, and the wiring of their events.
#include "TfmMain.h"

#include "AppSettings.h"
#include "ClickableImage.h"
#include "FormTable.h"
#include "Logo.h"
#include "PictureListInput.h"
#include "PictureListModel.h"
#include "ScreenPlacement.h"
#include "SpinEdit.h"
#include "TitleBar.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

namespace {

using namespace FormTable;

#define CONTROL(member) FORM_CONTROL(TfmMain, member)

// A row a control, in tab order: the control, its parent, caption, left, top,
// width, height and initial state (FormTable.h).
const Row kMainForm[] = {
    // The window's own title bar (TitleBar): the system menu's icon, the
    // caption and the close button, where the skinned frame had its bar.
    {CONTROL(pTitleBand), nullptr, nullptr, 0, 0, 794, 30},
    {CONTROL(btnSysMenu), "pTitleBand", nullptr, 6, 4, 22, 22},
    {&make<QLabel>, "lblTitleBand", "pTitleBand", nullptr, 32, 0, 724, 30, ShowsTitle},
    {CONTROL(btnClose), "pTitleBand", nullptr, 764, 5, 24, 20},

    // Below the title bar the rest of the window, which scrolls on a screen
    // too small for it (ScreenFit); its rows stand 30 pixels higher than on
    // the window.
    {CONTROL(scrClient), nullptr, nullptr, 0, 30, 794, 564},
    {CONTROL(pClient), "scrClient", nullptr, 0, 0, 794, 564},

    {CONTROL(pTop), "pClient", nullptr, 0, 0, 794, 91},
    {CONTROL(imgLogo), "pTop", nullptr, 4, 25, 349, 62},
    {CONTROL(btnHelp), "pTop", QT_TRANSLATE_NOOP("TfmMain", "Help"), 592, 45, 80, 27},
    {CONTROL(btnExit), "pTop", QT_TRANSLATE_NOOP("TfmMain", "Exit"), 692, 45, 80, 27},

    {CONTROL(pcMain), "pClient", nullptr, 0, 91, 794, 454},
    {CONTROL(tMore), "pcMain", QT_TRANSLATE_NOOP("TfmMain", "Convert Multiple Pictures")},
    {CONTROL(tOne), "pcMain", QT_TRANSLATE_NOOP("TfmMain", "Convert One Picture")},

    {CONTROL(suiStatusBar1), "pClient", nullptr, 0, 545, 794, 19},
    {CONTROL(pbConvert), "pClient", nullptr, 2, 550, 711, 12, Hidden},
    {CONTROL(btnCancel), "pClient", QT_TRANSLATE_NOOP("TfmMain", "Cancel"), 718, 546, 74, 18, Hidden},

    // "Convert Multiple Pictures"
    {CONTROL(btnAddPic), "tMore", QT_TRANSLATE_NOOP("TfmMain", "&Add Pictures"), 20, 10, 100, 27},
    {CONTROL(btnAddDir), "tMore", QT_TRANSLATE_NOOP("TfmMain", "Add &Directory"), 140, 11, 100, 27},
    {CONTROL(btnDel), "tMore", QT_TRANSLATE_NOOP("TfmMain", "&Remove Selected"), 260, 11, 120, 27},
    {CONTROL(chkSubFolders), "tMore", QT_TRANSLATE_NOOP("TfmMain", "Include sub-folders"), 400, 15, 140, 19},
    {CONTROL(chkAllTypes), "tMore", QT_TRANSLATE_NOOP("TfmMain", "All picture types"), 560, 15, 205, 19},
    {CONTROL(lvPic), "tMore", nullptr, 20, 50, 520, 330},
    {CONTROL(btnSelAll), "tMore", QT_TRANSLATE_NOOP("TfmMain", "&Select All"), 20, 389, 100, 27},
    {CONTROL(btnClear), "tMore", QT_TRANSLATE_NOOP("TfmMain", "Clea&r Selections"), 140, 389, 100, 27},
    {CONTROL(chkSkipOutputs), "tMore", QT_TRANSLATE_NOOP("TfmMain", "S&kip earlier outputs in folders"),
     260, 393, 280, 19},
    {CONTROL(suiGroupBox2), "tMore", QT_TRANSLATE_NOOP("TfmMain", " Picture Preview "), 560, 50, 205, 160},
    {CONTROL(imgPreview), "suiGroupBox2", nullptr, 23, 25, 160, 120, Stretched},
    // The box shows the highlighted picture, or with "Preview" (on the
    // box's top edge, after its title) the new picture the run would write
    // for it, with its size and saving below.
    {CONTROL(chkPreview), "suiGroupBox2", QT_TRANSLATE_NOOP("TfmMain", "Preview"), 124, 0, 76, 16},
    {CONTROL(lblPreviewSize), "suiGroupBox2", nullptr, 10, 145, 185, 13},
    {CONTROL(suiGroupBox1), "tMore", QT_TRANSLATE_NOOP("TfmMain", " Conversion Options "), 560, 225, 205, 153},
    {CONTROL(Label1), "suiGroupBox1", QT_TRANSLATE_NOOP("TfmMain", "Width:"), 15, 30, 0, 0, FieldLabel},
    {CONTROL(edtWidth), "suiGroupBox1", "0", 50, 27, 46, 19},
    {CONTROL(Label2), "suiGroupBox1", QT_TRANSLATE_NOOP("TfmMain", "Height:"), 106, 29, 0, 0, FieldLabel},
    {CONTROL(edtHeight), "suiGroupBox1", "0", 145, 26, 46, 19},
    {CONTROL(Label3), "suiGroupBox1", QT_TRANSLATE_NOOP("TfmMain", "Append Text to New Picture Name:"), 16, 59},
    {CONTROL(edtText), "suiGroupBox1", nullptr, 22, 85, 156, 19},
    {CONTROL(btnMoreOption), "suiGroupBox1", QT_TRANSLATE_NOOP("TfmMain", "More Options ..."), 44, 114, 120, 27},
    {CONTROL(btnConvert), "tMore", QT_TRANSLATE_NOOP("TfmMain", "&Convert Now!"), 585, 389, 160, 27},

    // "Convert One Picture"
    {CONTROL(Label4), "tOne", QT_TRANSLATE_NOOP("TfmMain", "Picture File:"), 21, 19, 0, 0, FieldLabel},
    {CONTROL(edtPicName), "tOne", nullptr, 88, 17, 364, 19},
    {CONTROL(btnBrowse), "tOne", QT_TRANSLATE_NOOP("TfmMain", "&Browse"), 466, 12, 80, 27},
    {CONTROL(btnRefresh), "tOne", QT_TRANSLATE_NOOP("TfmMain", "&Refresh"), 557, 12, 80, 27},
    // "Preview": the panel shows the new picture as Convert Now! would
    // write it; its size and saving go below the panel.
    {CONTROL(chkPreview2), "tOne", QT_TRANSLATE_NOOP("TfmMain", "Preview"), 655, 16, 110, 19},
    {CONTROL(pPic), "tOne", nullptr, 20, 50, 520, 357},
    {CONTROL(lblPreviewSize2), "tOne", nullptr, 20, 409, 520, 17},
    {CONTROL(suiGroupBox3), "tOne", QT_TRANSLATE_NOOP("TfmMain", " Conversion Region "), 560, 50, 205, 146},
    {CONTROL(rbtnFull), "suiGroupBox3", QT_TRANSLATE_NOOP("TfmMain", "Full Picture"), 20, 22, 110, 19, Checked},
    {CONTROL(rbtnPart), "suiGroupBox3", QT_TRANSLATE_NOOP("TfmMain", "Part of Picture"), 20, 48, 130, 19},
    {CONTROL(Label5), "suiGroupBox3", QT_TRANSLATE_NOOP("TfmMain", "Left:"), 25, 80, 0, 0, FieldLabel},
    {CONTROL(edtConvLeft), "suiGroupBox3", "0", 54, 77, 45, 19, Disabled},
    {CONTROL(Label6), "suiGroupBox3", QT_TRANSLATE_NOOP("TfmMain", "Top:"), 108, 80, 0, 0, FieldLabel},
    {CONTROL(edtConvTop), "suiGroupBox3", "0", 145, 78, 45, 19, Disabled},
    {CONTROL(Label7), "suiGroupBox3", QT_TRANSLATE_NOOP("TfmMain", "Width:"), 23, 114, 0, 0, FieldLabel},
    {CONTROL(edtConvWidth), "suiGroupBox3", "300", 56, 112, 45, 19, Disabled},
    {CONTROL(Label8), "suiGroupBox3", QT_TRANSLATE_NOOP("TfmMain", "Height:"), 108, 115, 0, 0, FieldLabel},
    {CONTROL(edtConvHeight), "suiGroupBox3", "200", 146, 112, 44, 19, Disabled},
    {CONTROL(suiGroupBox4), "tOne", QT_TRANSLATE_NOOP("TfmMain", " Conversion Options "), 560, 208, 205, 166},
    {CONTROL(Label9), "suiGroupBox4", QT_TRANSLATE_NOOP("TfmMain", "New Width:"), 22, 34, 0, 0, FieldLabel},
    {CONTROL(edtNewWidth2), "suiGroupBox4", "0", 88, 30, 80, 19},
    {CONTROL(Label10), "suiGroupBox4", QT_TRANSLATE_NOOP("TfmMain", "New Height:"), 22, 64, 0, 0, FieldLabel},
    {CONTROL(edtNewHeight2), "suiGroupBox4", "0", 88, 61, 80, 19},
    {CONTROL(Label11), "suiGroupBox4", QT_TRANSLATE_NOOP("TfmMain", "New Name:"), 24, 96, 0, 0, FieldLabel},
    {CONTROL(edtNewPic), "suiGroupBox4", nullptr, 88, 93, 100, 19},
    {CONTROL(btnMoreOption2), "suiGroupBox4", QT_TRANSLATE_NOOP("TfmMain", "More Options ..."), 48, 123, 120, 27},
    {CONTROL(btnConvert2), "tOne", QT_TRANSLATE_NOOP("TfmMain", "Convert Now!"), 585, 389, 160, 27},
};

#undef CONTROL

} // namespace

void TfmMain::BuildWindow()
{
    FormTable::Build(*this, staticMetaObject, kMainForm);
    m_pTitleBar = new TitleBar(this, pTitleBand, btnSysMenu, btnClose);
    m_pScreenFit = new ScreenFit(this, pTitleBand, scrClient, {btnClose},
                                 {pTitleBand->findChild<QLabel *>(QStringLiteral("lblTitleBand"))});

    imgLogo->setPixmap(MakeLogoPixmap(imgLogo->size()));
    imgLogo->setToolTip(tr("About Pelorin"));
    pcMain->tabBar()->setExpanding(false);
    suiStatusBar1->setSizeGripEnabled(false);
    pbConvert->setRange(0, 100);
    pbConvert->setValue(0);
    pbConvert->setTextVisible(true);
    pbConvert->setFormat(QStringLiteral("%p%"));
    pbConvert->setAlignment(Qt::AlignCenter);

    m_pRows = new PictureListModel(this);
    lvPic->setModel(m_pRows);
    for (int column = 0; column < PictureListModel::ColumnCount; ++column)
        lvPic->setColumnWidth(column, PictureListModel::WidthOfColumn(column));
    lvPic->setRootIsDecorated(false);
    lvPic->setItemsExpandable(false);
    lvPic->setUniformRowHeights(true);
    lvPic->setSortingEnabled(false);
    lvPic->header()->setSectionsClickable(false);
    lvPic->header()->setSectionsMovable(false);
    lvPic->header()->setStretchLastSection(false);
    // The results of a run have their columns once there are some (hidden
    // once the header stretches no section: it would count them).
    for (int column = PictureListModel::kFirstResultColumn; column < PictureListModel::ColumnCount; ++column)
        lvPic->setColumnHidden(column, true);
    lvPic->setSelectionMode(QAbstractItemView::SingleSelection);
    lvPic->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPic->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvPic->setTextElideMode(Qt::ElideLeft);  // the file name is the end of a path
    lvPic->setAllColumnsShowFocus(true);
    // The highlight stays visible when the list has no focus.
    QPalette palette = lvPic->palette();
    palette.setBrush(QPalette::Inactive, QPalette::Highlight,
                     palette.brush(QPalette::Active, QPalette::Highlight));
    palette.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                     palette.brush(QPalette::Active, QPalette::HighlightedText));
    lvPic->setPalette(palette);
    lvPic->setContextMenuPolicy(Qt::CustomContextMenu);

    chkSkipOutputs->setToolTip(
        tr("Add Directory and dropped folders leave out the pictures an earlier run wrote: "
           "those whose name ends in the appended text before .jpg (or .webp, .avif, .jxl), such as "
           "photo_small.jpg or the numbered photo_small-2.jpg"));
    // Over the box's edge, the check box hides the line behind it.
    chkPreview->setAutoFillBackground(true);
    lblPreviewSize->setAlignment(Qt::AlignCenter);
    chkAllTypes->setToolTip(
        tr("Add Directory and dropped folders list every picture the image library reads, "
           "not only *.jpg files"));
    m_pListMenu = new QMenu(lvPic);
    m_pListMenu->addAction(tr("Remove"), this, &TfmMain::RemoveHighlightedRow);
    m_pListMenu->addAction(tr("Select All"), this, &TfmMain::btnSelAllClick);
    m_pListMenu->addAction(tr("Clear Selections"), this, &TfmMain::btnClearClick);
}

void TfmMain::WireEvents()
{
    connect(imgLogo, &ClickableImage::clicked, this, &TfmMain::imgLogoClick);
    connect(btnHelp, &QPushButton::clicked, this, &TfmMain::btnHelpClick);
    connect(btnExit, &QPushButton::clicked, this, &TfmMain::btnExitClick);
    connect(pcMain, &QTabWidget::currentChanged, this, &TfmMain::pcMainChange);

    connect(btnAddPic, &QPushButton::clicked, this, &TfmMain::btnAddPicClick);
    connect(btnAddDir, &QPushButton::clicked, this, &TfmMain::btnAddDirClick);
    connect(btnDel, &QPushButton::clicked, this, &TfmMain::btnDelClick);
    // Kept in the settings as it changes, so that it is saved with the rest.
    connect(chkSubFolders, &QCheckBox::toggled, this, [](bool on) { AppSettings.SubFolders = on; });
    connect(chkAllTypes, &QCheckBox::toggled, this, [](bool on) { AppSettings.AllPictureTypes = on; });
    connect(btnSelAll, &QPushButton::clicked, this, &TfmMain::btnSelAllClick);
    connect(btnClear, &QPushButton::clicked, this, &TfmMain::btnClearClick);
    // A row's state is its check box and its highlight; its texts change
    // only when a listing measures its picture.
    connect(m_pRows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                lvPicChange(roles.contains(Qt::CheckStateRole));
            });
    connect(lvPic->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { lvPicChange(true); });
    connect(lvPic->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { lvPicChange(true); });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_pRows, signal, this, [this] { lvPicChange(false); });
    connect(m_pRows, &QAbstractItemModel::modelReset, this, [this] { lvPicChange(false); });
    connect(lvPic, &QAbstractItemView::doubleClicked, this, [this] { lvPicDblClick(); });
    connect(btnMoreOption, &QPushButton::clicked, this, &TfmMain::btnMoreOptionClick);
    // The preview box's new picture follows the fields it depends on.
    connect(chkPreview, &QCheckBox::toggled, this, &TfmMain::chkPreviewClick);
    for (SpinEdit *size : {edtWidth, edtHeight})
        connect(size, &SpinEdit::changed, this, &TfmMain::RequestBoxPreview);
    connect(edtText, &QLineEdit::textChanged, this, &TfmMain::RequestBoxPreview);
    connect(btnConvert, &QPushButton::clicked, this, &TfmMain::btnConvertClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfmMain::btnCancelClick);
    connect(lvPic, &QWidget::customContextMenuRequested, this, &TfmMain::lvPicContextMenu);
    auto *listInput = new PictureListInput(lvPic);
    connect(listInput, &PictureListInput::deletePressed, this, &TfmMain::RemoveHighlightedRow);
    // Queued: the drop is answered to the file manager before the files
    // are measured.
    connect(listInput, &PictureListInput::dropped, this, &TfmMain::AddDroppedPaths,
            Qt::QueuedConnection);
    edtText->installEventFilter(this);

    connect(btnBrowse, &QPushButton::clicked, this, &TfmMain::btnBrowseClick);
    connect(btnRefresh, &QPushButton::clicked, this, &TfmMain::btnRefreshClick);
    // A radio button runs its handler when it becomes chosen, by a click or
    // in code; choosing the one already chosen does nothing.
    connect(rbtnFull, &QRadioButton::toggled, this, [this](bool on) { if (on) rbtnFullClick(); });
    connect(rbtnPart, &QRadioButton::toggled, this, [this](bool on) { if (on) rbtnPartClick(); });
    for (SpinEdit *region : {edtConvLeft, edtConvTop, edtConvWidth, edtConvHeight})
        connect(region, &SpinEdit::changed, this, &TfmMain::edtConvLeftChange);
    connect(btnMoreOption2, &QPushButton::clicked, this, &TfmMain::btnMoreOption2Click);
    // And the panel's new picture follows the fields of this page.
    connect(chkPreview2, &QCheckBox::toggled, this, &TfmMain::chkPreview2Click);
    for (SpinEdit *field : {edtConvLeft, edtConvTop, edtConvWidth, edtConvHeight, edtNewWidth2, edtNewHeight2})
        connect(field, &SpinEdit::changed, this, &TfmMain::RequestOnePicPreview);
    for (QRadioButton *region : {rbtnFull, rbtnPart})
        connect(region, &QRadioButton::toggled, this, &TfmMain::RequestOnePicPreview);
    connect(edtNewPic, &QLineEdit::textChanged, this, &TfmMain::RequestOnePicPreview);
    connect(btnConvert2, &QPushButton::clicked, this, &TfmMain::btnConvert2Click);
    pPic->installEventFilter(this);
}

void TfmMain::pcMainChange(int nIndex)
{
    // Only the page on show takes input.
    for (int i = 0; i < pcMain->count(); ++i)
        pcMain->widget(i)->setEnabled(i == nIndex);
}
