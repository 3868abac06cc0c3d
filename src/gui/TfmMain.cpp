#include "TfmMain.h"

#include "AppSettings.h"
#include "Assert.h"
#include "FirstMnemonicClick.h"
#include "ImageLibrary.h"
#include "PicFileMgr.h"
#include "PicPanel.h"
#include "PelorinFont.h"
#include "ProgramHelp.h"
#include "ScreenPlacement.h"
#include "UiSeam.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <new>

static void initPelorinResources()
{
    // The resources live in a static library; nothing would pull them in.
    Q_INIT_RESOURCE(pelorin);
}

const char *const TfmMain::kCaption = QT_TR_NOOP("Pelorin - Make the Pictures Smaller");
const char *const TfmMain::kAppTitle = QT_TR_NOOP("Pelorin - Make Picture Smaller Quickly");

namespace {

// A failed assertion: tell the user what broke, then end at once. The
// settings are not saved; the state that broke the check is not trusted.
void showAssertion(const char *pszCondition, const char *pszFile, int nLine)
{
    char szText[1024];
    FormatAssertMessage(szText, sizeof szText, pszCondition, pszFile, nLine);
    UiSeam::current().message(QApplication::activeWindow(), TfmMain::tr("Error"),
                              QString::fromLocal8Bit(szText), UiSeam::Icon::Error);
}

} // namespace

TfmMain::TfmMain(QWidget *parent)
    : QWidget(parent)
{
    initPelorinResources();
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(tr(kCaption));
    // The text the desktop shows for the minimised window, its task bar entry.
    setWindowIconText(tr(kAppTitle));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    ApplyPelorinLook(this);
    resize(794, 594);

    BuildWindow();
    WireEvents();
    pcMainChange(pcMain->currentIndex());

    // 794 x 594 where that fits the screen, as always; smaller and scrolled
    // where it does not.
    m_pScreenFit->Fit();
    MoveOntoScreen(this);
    FirstMnemonicClick::InstallOnce();

    FormCreate();
}

TfmMain::~TfmMain()
{
    FormDestroy();
}

void TfmMain::FormCreate()
{
    SetAssertHandler(&showAssertion);
    LoadSettings();

    m_pPicMgr = new (std::nothrow) PicFileMgr();
    PELORIN_ASSERT_IN(m_pPicMgr!=NULL, "src/main");
    if (!IsImageLibraryLoaded()) {
        // Without the library there is nothing to measure, draw or convert.
        UiSeam::current().message(nullptr, tr("Error"),
            tr("The image library \"%1\" could not be loaded. Pelorin needs it to read, "
                           "show and convert pictures, and looks for it in its own directory and "
                           "then in the system's library path.")
                .arg(QString::fromLatin1(ImageLibraryFileName())),
            UiSeam::Icon::Error);
        return;
    }

    m_pOnePic = new (std::nothrow) PictureEntry();
    PELORIN_ASSERT_IN(m_pOnePic!=NULL, "src/main");

    m_pPicPanel = new (std::nothrow) PicPanel(pPic);
    PELORIN_ASSERT_IN(m_pPicPanel!=NULL, "src/main");
    m_bCanPreview = true;
    SetUpPreviews();
    const RECT rcHost = {0, 0, pPic->width(), pPic->height()};
    m_pPicPanel->Create(pPic, &rcHost);
    connect(m_pPicPanel, &PicPanel::selectionDragged, this, &TfmMain::pnlPicSelectionDragged);
    // The panel takes the keys after the picture's buttons, where its host stands.
    QWidget::setTabOrder(btnRefresh, m_pPicPanel);

    btnDel->setEnabled(false);
    btnSelAll->setEnabled(false);
    btnClear->setEnabled(false);
    UpdateBatchOptions(false);
    UpdateOnePicOptions(nullptr, false);
    chkSubFolders->setChecked(AppSettings.SubFolders);
    // Listing every type needs the library's format query; the stored
    // choice stays for a library that has it.
    chkAllTypes->setChecked(AppSettings.AllPictureTypes);
    chkAllTypes->setEnabled(ImageLibrary::Has(ImageLibrary::Entry::FindFormat));
    ShowOptionsInForce();
    m_bCreated = true;
}

void TfmMain::FormDestroy()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    m_bCanPreview = false;
    // No new picture is shown once the window goes; the one under way is
    // waited for when the previews go with the window's children.
    for (ResultPreview *pPreview : {m_pBoxPreview, m_pOnePicPreview})
        if (pPreview)
            pPreview->Cancel();
    // Settings read at a start that never completed are left as they were.
    if (m_bCreated && !SaveSettings()) {
        UiSeam::current().message(isVisible() ? this : nullptr, tr("Error"),
            tr("The settings could not be saved to \"%1\"; the changes made in this "
                           "session are lost. Please check that the file can be written.")
                .arg(QFile::decodeName(SettingsFilePath().c_str())),
            UiSeam::Icon::Error);
    }
    delete m_pPicMgr;
    m_pPicMgr = nullptr;
    delete m_pOnePic;
    m_pOnePic = nullptr;
    // The panel is a child of pPic and goes with the window's children,
    // giving back the last reference on the image library.
}

void TfmMain::closeEvent(QCloseEvent *event)
{
    FormDestroy();
    event->accept();
}

bool TfmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtText && event->type() == QEvent::FocusOut)
        edtTextExit();
    else if (watched == pPic && event->type() == QEvent::Resize)
        pPicResize();
    return QWidget::eventFilter(watched, event);
}

void TfmMain::imgLogoClick()
{
    UiSeam::current().message(this, tr("About Pelorin"), AboutText(), UiSeam::Icon::Information);
}

void TfmMain::btnHelpClick()
{
    // The help page installed with the program, shown by the desktop's
    // viewer for HTML; when there is none, the user is told where to look.
    const QString path = HelpFilePath();
    if (path.isEmpty()) {
        ShowError(tr("The help page was not found. It belongs at \"%1\".")
                      .arg(HelpFileCandidates(QCoreApplication::applicationDirPath()).first()));
        return;
    }
    if (!UiSeam::current().shellOpen(path))
        ShowInformation(tr("No program was found to show the help page. It is the file \"%1\"; "
                           "open it in a web browser.")
                            .arg(path));
}

void TfmMain::btnExitClick()
{
    close();
}

void TfmMain::ShowError(const QString &text)
{
    UiSeam::current().message(this, tr("Error"), text, UiSeam::Icon::Error);
}

void TfmMain::ShowInformation(const QString &text, const QString &details)
{
    UiSeam::current().message(this, tr("Information"), text,
                              UiSeam::Icon::Information, UiSeam::Buttons::Ok, details);
}
