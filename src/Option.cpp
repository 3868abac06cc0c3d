/*
 * Builds the conversion options dialog by hand at a fixed size and carries its values to and from
 * the global AppSettings. The constructor only creates and connects the controls;
 * ExchangeOptions(false) must then fill them before the dialog is shown, since until then neither
 * output choice is on. OK runs ExchangeOptions(true), which checks what was entered and stores it,
 * and the dialog closes only when that succeeds. Cancel closes it without touching AppSettings.
 * The two radio buttons decide whether the directory field and its browse button can be used.
 */
#include "Option.h"

#include "AppSettings.h"
#include "FileSizeText.h"
#include "ImageLibrary.h"
#include "PelorinFont.h"
#include "SpinEdit.h"
#include "UiSeam.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>

namespace {

const char kFolderTitle[] = "Add Picture Directory";

} // namespace

TfmOption::TfmOption(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmOption"));
    // Set before the title strip is built, because its label copies windowTitle() once and does
    // not follow later changes.
    setWindowTitle(QStringLiteral("More Conversion Options ..."));
    setFont(PelorinFont());
    setStyleSheet(PelorinStyleSheet());
    setFixedSize(467, 273);
    setSizeGripEnabled(false);

    pTitleBand = new QFrame(this);
    pTitleBand->setObjectName(QStringLiteral("pTitleBand"));
    pTitleBand->setGeometry(0, 0, 467, 30);
    // The strip stands where the skinned frame's title bar was and shows the
    // dialog's caption, as that bar did.
    auto *title = new QLabel(windowTitle(), pTitleBand);
    title->setObjectName(QStringLiteral("lblTitleBand"));
    title->setGeometry(12, 0, 450, 30);

    grpOutput = new QGroupBox(QStringLiteral(" Conversion Output Directory "), this);
    grpOutput->setObjectName(QStringLiteral("grpOutput"));
    grpOutput->setGeometry(16, 44, 436, 105);
    rbtnSame = new QRadioButton(QStringLiteral("Same with the source picture file"), grpOutput);
    rbtnSame->setObjectName(QStringLiteral("rbtnSame"));
    rbtnSame->setGeometry(22, 29, 260, 19);
    rbtnOutput = new QRadioButton(QStringLiteral("To directory: "), grpOutput);
    rbtnOutput->setObjectName(QStringLiteral("rbtnOutput"));
    rbtnOutput->setGeometry(22, 59, 83, 19);
    // Neither is chosen until ExchangeOptions loads the settings.
    rbtnSame->setAutoExclusive(false);
    rbtnOutput->setAutoExclusive(false);
    // Qt does not let setChecked(false) clear the checked button of an exclusive group, so
    // exclusivity is off around these two calls and comes back right after them.
    rbtnSame->setChecked(false);
    rbtnOutput->setChecked(false);
    rbtnSame->setAutoExclusive(true);
    rbtnOutput->setAutoExclusive(true);
    edtOutputDir = new QLineEdit(grpOutput);
    edtOutputDir->setObjectName(QStringLiteral("edtOutputDir"));
    edtOutputDir->setGeometry(107, 61, 261, 19);
    btnBrowse = new QPushButton(QStringLiteral("..."), grpOutput);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setGeometry(379, 56, 40, 27);
    // Without this the button would become the dialog's default while it has the focus; OK is to
    // stay the one that Enter presses. Cancel is set the same way.
    btnBrowse->setAutoDefault(false);

    lblQuality = new QLabel(QStringLiteral("Conversion Quality:"), this);
    lblQuality->setObjectName(QStringLiteral("lblQuality"));
    lblQuality->adjustSize();
    lblQuality->move(23, 165);
    edtQuality = new SpinEdit(this);
    edtQuality->setObjectName(QStringLiteral("edtQuality"));
    edtQuality->setGeometry(125, 162, 52, 19);
    edtQuality->setRange(0, 100);
    lblPercent = new QLabel(QStringLiteral("%     (80% is recommended)"), this);
    lblPercent->setObjectName(QStringLiteral("lblPercent"));
    lblPercent->adjustSize();
    lblPercent->move(182, 165);

    chkProgressive = new QCheckBox(QStringLiteral("Progressive files"), this);
    chkProgressive->setObjectName(QStringLiteral("chkProgressive"));
    chkProgressive->setGeometry(23, 195, 150, 19);
    lblMaxSize = new QLabel(QStringLiteral("Largest file:"), this);
    lblMaxSize->setObjectName(QStringLiteral("lblMaxSize"));
    lblMaxSize->adjustSize();
    lblMaxSize->move(185, 197);
    edtMaxSize = new QLineEdit(this);
    edtMaxSize->setObjectName(QStringLiteral("edtMaxSize"));
    edtMaxSize->setGeometry(252, 194, 60, 19);
    lblMaxSizeUnit = new QLabel(QStringLiteral("K or M; empty: no limit"), this);
    lblMaxSizeUnit->setObjectName(QStringLiteral("lblMaxSizeUnit"));
    lblMaxSizeUnit->adjustSize();
    lblMaxSizeUnit->move(318, 197);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(238, 229, 80, 27);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(349, 229, 80, 27);
    btnCancel->setAutoDefault(false);

    // toggled comes for both buttons when the choice changes, so only the one going on acts.
    // Unlike clicked, it also comes when ExchangeOptions calls setChecked, and that is the only
    // way loading sets the state of btnBrowse.
    connect(rbtnSame, &QRadioButton::toggled, this, [this](bool on) { if (on) rbtnSameClick(); });
    connect(rbtnOutput, &QRadioButton::toggled, this, [this](bool on) { if (on) rbtnOutputClick(); });
    connect(btnBrowse, &QPushButton::clicked, this, &TfmOption::btnBrowseClick);
    connect(btnOK, &QPushButton::clicked, this, &TfmOption::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Loading cannot fail and returns true. Saving runs all its checks first and writes AppSettings
// only at the end, so each early return leaves the settings whole.
bool TfmOption::ExchangeOptions(bool bSave)
{
    if (!bSave) {
        // An empty OutputPath stands for the source picture's own folder. The path is kept as file
        // system bytes, hence decodeName here and encodeName when saving.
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
        // stored values stay for one that has it.
        const bool bChoices = CanSaveImageWithChoices();
        chkProgressive->setEnabled(bChoices);
        lblMaxSize->setEnabled(bChoices);
        // The save reads this enabled state again to tell whether the two choices may be stored.
        edtMaxSize->setEnabled(bChoices);
        lblMaxSizeUnit->setEnabled(bChoices);
        chkProgressive->setChecked(AppSettings.Progressive);
        // A MaxSize of 0 means no limit and shows as an empty field; saving an empty field gives 0
        // back.
        edtMaxSize->setText(AppSettings.MaxSize > 0
                                ? QString::fromStdString(FileSizeText(AppSettings.MaxSize))
                                : QString());
        return true;
    }

    // Stays 0, no limit, when the field is empty or holds only blanks.
    int32_t nMaxSize = 0;
    const QString maxSizeText = edtMaxSize->text().trimmed();
    // A disabled field is not checked, so a text the user cannot edit never keeps OK from working.
    if (edtMaxSize->isEnabled() && !maxSizeText.isEmpty()
        && !ReadFileSize(maxSizeText.toStdString(), &nMaxSize)) {
        UiSeam::current().message(this, QStringLiteral("Error"),
            QStringLiteral("Invalid largest file size: give bytes, or KiB or MiB with K or M after "
                           "the number (at most 2047M)."),
            UiSeam::Icon::Error);
        return false;
    }

    QByteArray directory;
    // Asks for "not same" rather than for rbtnOutput, so with neither button on a directory is
    // still required. When rbtnSame is on, directory stays empty and whatever is in the field is
    // ignored.
    if (!rbtnSame->isChecked()) {
        const QString text = edtOutputDir->text();
        if (text.isEmpty() || !QFileInfo(text).isDir()) {
            UiSeam::current().message(this, QStringLiteral("Error"),
                QStringLiteral("Invalid output directory, please specify an existed directory."),
                UiSeam::Icon::Error);
            return false;
        }
        // Cutting the name would send the pictures to another directory,
        // so a name that does not fit is refused instead.
        directory = QFile::encodeName(text);
        // The size counts encoded bytes, not characters, and one byte is kept for the ending zero:
        // in an array of N bytes a path of N - 1 fits and one of N is refused.
        if (directory.size() >= static_cast<int>(sizeof AppSettings.OutputPath)) {
            UiSeam::current().message(this, QStringLiteral("Error"),
                QStringLiteral("The output directory's path is too long; it may hold at most %1 bytes.")
                    .arg(sizeof AppSettings.OutputPath - 1),
                UiSeam::Icon::Error);
            return false;
        }
    }
    // The copy below brings no ending zero; it comes from this clearing. For "same" the copy is
    // zero bytes long, which leaves OutputPath empty.
    std::memset(AppSettings.OutputPath, 0, sizeof AppSettings.OutputPath);
    std::memcpy(AppSettings.OutputPath, directory.constData(), static_cast<size_t>(directory.size()));
    AppSettings.Quality = edtQuality->value();
    // With the choices disabled nMaxSize is 0 here, and storing it would wipe out the limit kept
    // for a library that can use it.
    if (edtMaxSize->isEnabled()) {
        AppSettings.Progressive = chkProgressive->isChecked();
        AppSettings.MaxSize = nMaxSize;
    }
    return true;
}

// The directory's text stays in the disabled field, so going back to rbtnOutput brings it up
// again.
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
    // An empty answer leaves the field as it was. A chosen folder is only shown here; it is
    // checked and stored on OK.
    const QString folder = UiSeam::current().browseFolder(this, QString::fromLatin1(kFolderTitle));
    if (!folder.isEmpty())
        edtOutputDir->setText(folder);
}

void TfmOption::btnOKClick()
{
    // The quality field shows the value that is stored.
    edtQuality->setValue(edtQuality->value());
    // After a refusal the dialog stays open with the entries as typed, ready to be corrected.
    if (ExchangeOptions(true))
        accept();
}
