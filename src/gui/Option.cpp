#include "Option.h"

#include "AppSettings.h"
#include "FileSizeText.h"
#include "FormTable.h"
#include "ImageLibrary.h"
#include "OutputFormat.h"
#include "PelorinFont.h"
#include "PictureListUi.h"
#include "ScreenPlacement.h"
#include "SpinEdit.h"
#include "TitleBar.h"
#include "UiSeam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QToolButton>

#include <cstring>

namespace {

#define CONTROL(member) FORM_CONTROL(TfmOption, member)

// A row a control, in tab order: the control, its parent, caption, left, top,
// width, height, initial state and a spin field's limits (FormTable.h).
const FormTable::Row kOptionForm[] = {
    // The dialog's own title bar (TitleBar), as on the main window.
    {CONTROL(pTitleBand), nullptr, nullptr, 0, 0, 467, 30},
    {CONTROL(btnSysMenu), "pTitleBand", nullptr, 6, 4, 22, 22},
    {&FormTable::make<QLabel>, "lblTitleBand", "pTitleBand", nullptr, 32, 0, 397, 30,
     FormTable::ShowsTitle},
    {CONTROL(btnClose), "pTitleBand", nullptr, 437, 5, 24, 20},

    // Below the title bar the rest of the dialog, which scrolls on a screen
    // too small for it (ScreenFit); its rows stand 30 pixels higher than on
    // the dialog.
    {CONTROL(scrClient), nullptr, nullptr, 0, 30, 467, 386},
    {CONTROL(pClient), "scrClient", nullptr, 0, 0, 467, 386},

    // Neither radio button is chosen until ExchangeOptions loads the settings.
    {CONTROL(grpOutput), "pClient", QT_TRANSLATE_NOOP("TfmOption", " Conversion Output Directory "),
     16, 14, 436, 105},
    {CONTROL(rbtnSame), "grpOutput", QT_TRANSLATE_NOOP("TfmOption", "Same with the source picture file"),
     22, 29, 260, 19},
    {CONTROL(rbtnOutput), "grpOutput", QT_TRANSLATE_NOOP("TfmOption", "To directory: "), 22, 59, 83, 19},
    {CONTROL(edtOutputDir), "grpOutput", nullptr, 107, 61, 261, 19},
    {CONTROL(btnBrowse), "grpOutput", QT_TRANSLATE_NOOP("TfmOption", "..."), 379, 56, 40, 27},

    // The format of the new files, and storing them without loss; the
    // formats the library cannot write are listed disabled.
    {CONTROL(lblFormat), "pClient", QT_TRANSLATE_NOOP("TfmOption", "Output format:"), 23, 135, 0, 0,
     FormTable::FieldLabel},
    {CONTROL(cboFormat), "pClient", nullptr, 125, 131, 100, 21},
    {CONTROL(chkLossless), "pClient", QT_TRANSLATE_NOOP("TfmOption", "Lossless"), 245, 133, 120, 19},

    {CONTROL(lblQuality), "pClient", QT_TRANSLATE_NOOP("TfmOption", "Conversion Quality:"), 23, 165},
    {CONTROL(edtQuality), "pClient", nullptr, 125, 162, 52, 19, 0, 0, 100},
    {CONTROL(lblPercent), "pClient", QT_TRANSLATE_NOOP("TfmOption", "%     (80% is recommended)"), 182, 165},

    // Available only with a library that saves with these choices.
    {CONTROL(chkProgressive), "pClient", QT_TRANSLATE_NOOP("TfmOption", "Progressive files"),
     23, 195, 150, 19},
    {CONTROL(lblMaxSize), "pClient", QT_TRANSLATE_NOOP("TfmOption", "Largest file:"), 185, 197},
    {CONTROL(edtMaxSize), "pClient", nullptr, 252, 194, 60, 19},
    {CONTROL(lblMaxSizeUnit), "pClient", QT_TRANSLATE_NOOP("TfmOption", "K or M; empty: no limit"),
     318, 197},

    // How pictures are resized and what they keep. Smooth resizing, turning
    // upright and keeping metadata need a library that does them.
    {CONTROL(grpLook), "pClient", QT_TRANSLATE_NOOP("TfmOption", " Resizing and Photos "),
     16, 226, 436, 100},
    {CONTROL(chkSmooth), "grpLook", QT_TRANSLATE_NOOP("TfmOption", "Smooth resizing"),
     14, 25, 190, 19},
    {CONTROL(chkFitWithin), "grpLook", QT_TRANSLATE_NOOP("TfmOption", "Keep proportions (fit within)"),
     14, 49, 190, 19},
    {CONTROL(chkNoEnlarge), "grpLook", QT_TRANSLATE_NOOP("TfmOption", "Do not enlarge"),
     14, 73, 190, 19},
    {CONTROL(chkAutoOrient), "grpLook", QT_TRANSLATE_NOOP("TfmOption", "Turn photos upright"),
     210, 25, 220, 19},
    {CONTROL(chkKeepMetadata), "grpLook",
     QT_TRANSLATE_NOOP("TfmOption", "Keep colour profile and photo details"), 210, 49, 220, 19},

    {CONTROL(btnOK), "pClient", QT_TRANSLATE_NOOP("TfmOption", "&OK"), 238, 342, 80, 27,
     FormTable::DefaultButton},
    {CONTROL(btnCancel), "pClient", QT_TRANSLATE_NOOP("TfmOption", "&Cancel"), 349, 342, 80, 27},
};

#undef CONTROL

} // namespace

TfmOption::TfmOption(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmOption"));
    setWindowTitle(tr("More Conversion Options ..."));
    ApplyPelorinLook(this);
    resize(467, 416);
    setSizeGripEnabled(false);

    FormTable::Build(*this, staticMetaObject, kOptionForm);
    m_pTitleBar = new TitleBar(this, pTitleBand, btnSysMenu, btnClose);
    // 467 x 416 where that fits the screen; smaller and scrolled where not.
    m_pScreenFit = new ScreenFit(this, pTitleBand, scrClient, {btnClose},
                                 {pTitleBand->findChild<QLabel *>(QStringLiteral("lblTitleBand"))});
    m_pScreenFit->Fit();

    // One item per format, in the table's order: an item's index is its
    // OutputFormat value.
    for (int i = 0; i < kOutputFormatCount; ++i)
        cboFormat->addItem(tr(OutputFormatCaption(static_cast<OutputFormat>(i))));
    connect(cboFormat, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TfmOption::FollowFormatChoices);
    connect(chkLossless, &QCheckBox::toggled, this, &TfmOption::FollowFormatChoices);
    connect(rbtnSame, &QRadioButton::toggled, this, [this](bool on) { if (on) rbtnSameClick(); });
    connect(rbtnOutput, &QRadioButton::toggled, this, [this](bool on) { if (on) rbtnOutputClick(); });
    connect(btnBrowse, &QPushButton::clicked, this, &TfmOption::btnBrowseClick);
    connect(btnOK, &QPushButton::clicked, this, &TfmOption::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edtQuality, &SpinEdit::changed, this, &TfmOption::choicesChanged);
    connect(edtMaxSize, &QLineEdit::textChanged, this, &TfmOption::choicesChanged);
    connect(cboFormat, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TfmOption::choicesChanged);
    for (QCheckBox *box :
         {chkLossless, chkProgressive, chkSmooth, chkFitWithin, chkNoEnlarge, chkAutoOrient, chkKeepMetadata})
        connect(box, &QCheckBox::toggled, this, &TfmOption::choicesChanged);
}

bool TfmOption::ExchangeOptions(bool bSave)
{
    if (!bSave) {
        if (AppSettings.OutputPath[0] != '\0') {
            rbtnOutput->setChecked(true);
            edtOutputDir->setEnabled(true);
            edtOutputDir->setText(QFile::decodeName(AppSettings.OutputPath));
        } else {
            rbtnSame->setChecked(true);
            edtOutputDir->setEnabled(false);
            edtOutputDir->clear();
        }
        edtQuality->setValue(AppSettings.Quality);
        // A library without the save with choices leaves both off; the
        // stored values stay for one that has it (FollowFormatChoices).
        chkProgressive->setChecked(AppSettings.Progressive);
        edtMaxSize->setText(AppSettings.MaxSize > 0
                                ? QString::fromStdString(FileSizeText(AppSettings.MaxSize))
                                : QString());
        LoadLookChoices();
        LoadFormatChoices();
        return true;
    }

    int32_t nMaxSize = 0;
    const QString maxSizeText = edtMaxSize->text().trimmed();
    if (edtMaxSize->isEnabled() && !maxSizeText.isEmpty()
        && !ReadFileSize(maxSizeText.toStdString(), &nMaxSize)) {
        UiSeam::current().message(this, tr("Error"),
            tr("Invalid largest file size: give a number of bytes, or a number with K or M "
                           "after it (at most 2047M)."),
            UiSeam::Icon::Error);
        return false;
    }

    QByteArray directory;
    if (!rbtnSame->isChecked()) {
        const QString text = edtOutputDir->text();
        if (text.isEmpty() || !QFileInfo(text).isDir()) {
            UiSeam::current().message(this, tr("Error"),
                tr("Invalid output directory, please specify an existed directory."),
                UiSeam::Icon::Error);
            return false;
        }
        // Cutting the name would send the pictures to another directory,
        // so a name that does not fit is refused instead.
        directory = QFile::encodeName(text);
        if (directory.size() >= static_cast<int>(sizeof AppSettings.OutputPath)) {
            UiSeam::current().message(this, tr("Error"),
                tr("The output directory's path is too long; it may hold at most %1 bytes.")
                    .arg(sizeof AppSettings.OutputPath - 1),
                UiSeam::Icon::Error);
            return false;
        }
    }
    std::memset(AppSettings.OutputPath, 0, sizeof AppSettings.OutputPath);
    std::memcpy(AppSettings.OutputPath, directory.constData(), static_cast<size_t>(directory.size()));
    ChoicesInto(&AppSettings);
    return true;
}

void TfmOption::ChoicesInto(AppSettingsRecord *pSettings) const
{
    pSettings->Quality = edtQuality->value();
    if (chkProgressive->isEnabled())
        pSettings->Progressive = chkProgressive->isChecked();
    if (edtMaxSize->isEnabled()) {
        const QString maxSizeText = edtMaxSize->text().trimmed();
        int32_t nMaxSize = 0;
        if (maxSizeText.isEmpty())
            pSettings->MaxSize = 0;
        else if (ReadFileSize(maxSizeText.toStdString(), &nMaxSize))
            pSettings->MaxSize = nMaxSize;
    }
    StoreLookChoices(pSettings);
    StoreFormatChoices(pSettings);
}

void TfmOption::LoadLookChoices()
{
    chkSmooth->setChecked(AppSettings.Resample == ResampleSmooth);
    chkFitWithin->setChecked(AppSettings.Fit == FitWithin);
    chkNoEnlarge->setChecked(AppSettings.NoEnlarge);
    chkAutoOrient->setChecked(AppSettings.AutoOrient);
    chkKeepMetadata->setChecked(AppSettings.KeepMetadata);
}

void TfmOption::StoreLookChoices(AppSettingsRecord *pSettings) const
{
    if (chkSmooth->isEnabled())
        pSettings->Resample = chkSmooth->isChecked() ? ResampleSmooth : ResampleNearest;
    pSettings->Fit = chkFitWithin->isChecked() ? FitWithin : FitExact;
    pSettings->NoEnlarge = chkNoEnlarge->isChecked();
    if (chkAutoOrient->isEnabled())
        pSettings->AutoOrient = chkAutoOrient->isChecked();
    if (chkKeepMetadata->isEnabled())
        pSettings->KeepMetadata = chkKeepMetadata->isChecked();
}

void TfmOption::LoadFormatChoices()
{
    auto *items = qobject_cast<QStandardItemModel *>(cboFormat->model());
    for (int i = 0; i < kOutputFormatCount; ++i) {
        const OutputFormat nFormat = static_cast<OutputFormat>(i);
        // JPEG stays open: it is what every library of this program writes.
        if (items && items->item(i))
            items->item(i)->setEnabled(nFormat == OutputFormat::Jpeg || CanWriteFormat(nFormat));
    }
    cboFormat->setCurrentIndex(static_cast<int>(AppSettings.Format));
    chkLossless->setChecked(AppSettings.Lossless);
    FollowFormatChoices();
}

void TfmOption::StoreFormatChoices(AppSettingsRecord *pSettings) const
{
    const auto *items = qobject_cast<QStandardItemModel *>(cboFormat->model());
    const int nIndex = cboFormat->currentIndex();
    // A format shown but disabled is the stored one, which stays.
    if (nIndex >= 0 && nIndex < kOutputFormatCount && (!items || !items->item(nIndex) || items->item(nIndex)->isEnabled()))
        pSettings->Format = static_cast<OutputFormat>(nIndex);
    if (chkLossless->isEnabled())
        pSettings->Lossless = chkLossless->isChecked();
}

void TfmOption::FollowFormatChoices()
{
    const int nIndex = cboFormat->currentIndex();
    const OutputFormat nFormat = nIndex >= 0 && nIndex < kOutputFormatCount ? static_cast<OutputFormat>(nIndex)
                                                                             : OutputFormat::Jpeg;
    chkLossless->setEnabled(CanWriteLosslessly(nFormat));
    // Stored without loss, a picture is neither resized nor encoded again:
    // what would size or re-encode it is greyed, its values kept.
    const bool bLossless = chkLossless->isEnabled() && chkLossless->isChecked();
    for (QWidget *pControl : {static_cast<QWidget *>(lblQuality), static_cast<QWidget *>(edtQuality),
                              static_cast<QWidget *>(lblPercent)})
        pControl->setEnabled(!bLossless);
    const bool bSizeLimit = CanSaveImageWithChoices() && !bLossless;
    for (QWidget *pControl : {static_cast<QWidget *>(lblMaxSize), static_cast<QWidget *>(edtMaxSize),
                              static_cast<QWidget *>(lblMaxSizeUnit)})
        pControl->setEnabled(bSizeLimit);
    // Only JPEG files are progressive, stored without loss too.
    chkProgressive->setEnabled(nFormat == OutputFormat::Jpeg && (bLossless || CanSaveImageWithChoices()));
    chkSmooth->setEnabled(CanResizeSmoothly() && !bLossless);
    chkFitWithin->setEnabled(!bLossless);
    chkNoEnlarge->setEnabled(!bLossless);
    chkAutoOrient->setEnabled(CanTurnUpright() && !bLossless);
    // Without loss the EXIF and XMP are kept, or not, by the store itself.
    chkKeepMetadata->setEnabled(bLossless || CanKeepMetadata());
}

void TfmOption::rbtnSameClick()
{
    edtOutputDir->setEnabled(false);
    btnBrowse->setEnabled(false);
}

void TfmOption::rbtnOutputClick()
{
    edtOutputDir->setEnabled(true);
    btnBrowse->setEnabled(true);
}

void TfmOption::btnBrowseClick()
{
    const QString folder = UiSeam::current().browseFolder(this, QCoreApplication::translate("TfmMain", kFolderTitle));
    if (!folder.isEmpty())
        edtOutputDir->setText(folder);
}

void TfmOption::btnOKClick()
{
    // The quality field shows the value that is stored.
    edtQuality->setValue(edtQuality->value());
    if (ExchangeOptions(true))
        accept();
}
