// "Convert One Picture": one picture, or a region of it outlined on the
// picture panel, converted to a new size under a new name.
#include "TfmMain.h"

#include "AppSettings.h"
#include "Assert.h"
#include "ConversionPlan.h"
#include "ConvertPicture.h"
#include "PanelGeometry.h"
#include "PicFileMgr.h"
#include "PicPanel.h"
#include "PictureListModel.h"
#include "PictureListUi.h"
#include "SpinEdit.h"
#include "TextBuffers.h"
#include "UiSeam.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// True when writing to outputPath would replace the picture at sourcePath:
// the same text, or two names of one existing file ("./a.jpg", a link).
bool sameFile(const QString &sourcePath, const QString &outputPath)
{
    if (sourcePath.isEmpty() || outputPath.isEmpty())
        return false;
    if (sourcePath == outputPath)
        return true;
    const QFileInfo source(sourcePath), output(outputPath);
    return source.exists() && output.exists()
           && source.canonicalFilePath() == output.canonicalFilePath();
}

} // namespace

QString TfmMain::MakeDefaultNewName() const
{
    // Only the file name counts: directory separators are "/".
    const QString path = edtPicName->text();
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    const QString append = AppSettings.AppendText[0] != '\0'
                               ? QFile::decodeName(AppSettings.AppendText)
                               : QStringLiteral("_small");
    return FollowOutputFormat(base + append + extension);
}

QString TfmMain::FollowOutputFormat(const QString &name)
{
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > slash ? name.mid(dot) : QString();
    if (AppSettings.Format != OutputFormat::Jpeg)
        return (dot > slash ? name.left(dot) : name) + QLatin1String(OutputFormatExtension(AppSettings.Format));
    // Back to JPEG: a name another format gave goes back to ".jpg".
    for (int i = 0; i < kOutputFormatCount; ++i) {
        const OutputFormat nFormat = static_cast<OutputFormat>(i);
        if (nFormat != OutputFormat::Jpeg && extension == QLatin1String(OutputFormatExtension(nFormat)))
            return name.left(dot) + QLatin1String(OutputFormatExtension(OutputFormat::Jpeg));
    }
    return name;
}

void TfmMain::SetSpinLimit(SpinEdit *pEdit, int nLimit)
{
    PELORIN_ASSERT_IN(pEdit!=NULL, "src/main");
    // A picture that could not be measured has no pixels to limit to; a
    // negative maximum would turn the field's own range upside down.
    if (nLimit < 0)
        nLimit = 0;
    if (SpinEdit::readInteger(pEdit->text()) > nLimit)
        pEdit->setText(QString::number(nLimit));
    pEdit->setMaximum(nLimit);
}

bool TfmMain::ReadRegion(int *pLeft, int *pTop, int *pWidth, int *pHeight) const
{
    *pLeft = SpinEdit::readInteger(edtConvLeft->text());
    *pTop = SpinEdit::readInteger(edtConvTop->text());
    *pWidth = SpinEdit::readInteger(edtConvWidth->text());
    *pHeight = SpinEdit::readInteger(edtConvHeight->text());
    return *pWidth > 0 && *pHeight > 0;
}

namespace {

RECT regionRect(int nLeft, int nTop, int nWidth, int nHeight)
{
    // Wide sums saturate rather than wrap past the picture's far side.
    const auto edge = [](int from, int extent) {
        const long long sum = static_cast<long long>(from) + extent;
        return static_cast<int32_t>(qBound<long long>(INT32_MIN + 0LL, sum, INT32_MAX + 0LL));
    };
    return RECT{nLeft, nTop, edge(nLeft, nWidth), edge(nTop, nHeight)};
}

} // namespace

bool TfmMain::UpdateOnePicOptions(PictureEntry *pEntry, bool bSave)
{
    if (!bSave) {
        if (pEntry) {
            // The region is measured on the picture as the panel shows it:
            // upright when photos are turned upright.
            int32_t nWidth = pEntry->nWidth;
            int32_t nHeight = pEntry->nHeight;
            UprightPictureSize(pEntry, AppSettings, &nWidth, &nHeight);
            SetSpinLimit(edtConvLeft, nWidth - 1);
            SetSpinLimit(edtConvTop, nHeight - 1);
            SetSpinLimit(edtConvWidth, nWidth);
            SetSpinLimit(edtConvHeight, nHeight);
            if (pEntry->szFileName[0] != '\0')
                edtPicName->setText(QFile::decodeName(pEntry->szFileName));
            if (pEntry->szNewName[0] != '\0')
                edtNewPic->setText(QFile::decodeName(pEntry->szNewName));
            else if (!edtPicName->text().isEmpty() && edtNewPic->text().isEmpty())
                edtNewPic->setText(MakeDefaultNewName());
        }
        edtNewWidth2->setText(QString::number(AppSettings.OneNewWidth));
        edtNewHeight2->setText(QString::number(AppSettings.OneNewHeight));
        return true;
    }

    QString why;
    if (!ReadOnePicFields(&AppSettings, pEntry, &why)) {
        ShowError(why);
        return false;
    }
    return true;
}

bool TfmMain::ReadOnePicFields(AppSettingsRecord *pSettings, PictureEntry *pEntry, QString *pWhy) const
{
    if (rbtnPart->isChecked()) {
        pSettings->OneSelLeft = edtConvLeft->value();
        pSettings->OneSelTop = edtConvTop->value();
        pSettings->OneSelWidth = edtConvWidth->value();
        pSettings->OneSelHeight = edtConvHeight->value();
        pSettings->OneFullPic = false;
    } else {
        pSettings->OneSelLeft = pSettings->OneSelTop = 0;
        pSettings->OneSelWidth = pSettings->OneSelHeight = 0;
        pSettings->OneFullPic = true;
    }
    if (edtNewWidth2->value() <= 0) {
        *pWhy = tr("Invalid new image width!");
        return false;
    }
    if (edtNewHeight2->value() <= 0) {
        *pWhy = tr("Invalid new image height!");
        return false;
    }
    if (edtNewPic->text().isEmpty()) {
        *pWhy = tr("Please specify a file name for the new picture!");
        return false;
    }
    // A cut name would name another file, so one that does not fit is refused.
    if (pEntry && !FitsBuffer(sizeof pEntry->szNewName, edtNewPic->text())) {
        *pWhy = tr("The new picture's name is too long; it may hold at most %1 bytes.")
                    .arg(sizeof pEntry->szNewName - 1);
        return false;
    }
    pSettings->OneNewWidth = edtNewWidth2->value();
    pSettings->OneNewHeight = edtNewHeight2->value();
    if (pEntry)
        CopyWhole(pEntry->szNewName, sizeof pEntry->szNewName, edtNewPic->text());
    return true;
}

void TfmMain::btnBrowseClick()
{
    const QStringList files =
        UiSeam::current().openFiles(this, PictureFilters(), false);
    if (files.isEmpty())
        return;
    edtPicName->setText(files.first());
    if (edtNewPic->text().isEmpty())
        edtNewPic->setText(MakeDefaultNewName());
    btnRefreshClick();
}

void TfmMain::btnRefreshClick()
{
    const QString name = edtPicName->text();
    if (name.isEmpty())
        return;
    if (!FitsBuffer(sizeof m_pOnePic->szFileName, name)) {
        ShowError(tr("The picture file's path is too long; it may hold at most %1 bytes.")
                      .arg(sizeof m_pOnePic->szFileName - 1));
        return;
    }
    // Only a plain file is a picture; a directory or a device is not.
    if (!QFileInfo(name).isFile()) {
        ShowError(tr("Picture file \"%1\" not found!").arg(name));
        return;
    }
    CopyWhole(m_pOnePic->szFileName, sizeof m_pOnePic->szFileName, name);
    if (!ReadPictureInfo(m_pOnePic))
        return;
    if (m_pPicPanel)
        m_pPicPanel->LoadPicture(m_pOnePic);
    UpdateOnePicOptions(m_pOnePic, false);
    OutlineLoadedRegion();
    RequestOnePicPreview();
}

void TfmMain::lvPicDblClick()
{
    PictureEntry *pEntry = HighlightedEntry();
    if (!pEntry)
        return;
    UpdateOnePicOptions(pEntry, false);
    const int nRow = m_pRows->RowOf(pEntry);
    const PictureListModel::Result result = m_pRows->ResultOf(nRow);
    if (m_pPicPanel)
        m_pPicPanel->LoadPicture(pEntry);
    // Measured again: a picture that changed since the run shows no result
    // of the picture it was.
    if (result.kind != PictureListModel::Result::Kind::None && pEntry->nFileSize != result.nSourceBytes) {
        m_pRows->ForgetResult(nRow);
        UpdateResultColumns();
    }
    // The page converts what it shows: the picture that came over.
    *m_pOnePic = *pEntry;
    m_pOnePic->szNewName[0] = '\0';
    OutlineLoadedRegion();
    RequestOnePicPreview();
    pcMain->setCurrentWidget(tOne);
}

void TfmMain::OutlineLoadedRegion()
{
    if (!m_pPicPanel)
        return;
    int nLeft = 0, nTop = 0, nWidth = 0, nHeight = 0;
    const bool bHasArea = ReadRegion(&nLeft, &nTop, &nWidth, &nHeight);
    RECT rcSelection = regionRect(nLeft, nTop, nWidth, nHeight);
    m_pPicPanel->SetSelection(&rcSelection, true);
    // The fields' limits can leave a region the outline cannot show as it
    // is (a Left within 3 pixels of the right edge); the fields then take
    // the outline, so what is shown is what Convert Now! converts. A region
    // without width or height converts nothing and is left as typed.
    if (bHasArea && m_pPicPanel->IsSelectionShown()
        && PanelGeometry::ClampSelection(m_pPicPanel->PictureRect(), &rcSelection))
        pnlPicSelectionDragged(rcSelection);
}

void TfmMain::rbtnFullClick()
{
    for (SpinEdit *region : {edtConvLeft, edtConvTop, edtConvWidth, edtConvHeight})
        region->setEnabled(false);
    if (m_pPicPanel) {
        m_pPicPanel->ShowSelection(false);
        m_pPicPanel->Redraw();
    }
}

void TfmMain::rbtnPartClick()
{
    for (SpinEdit *region : {edtConvLeft, edtConvTop, edtConvWidth, edtConvHeight})
        region->setEnabled(true);
    if (!m_pPicPanel)
        return;
    int nLeft = 0, nTop = 0, nWidth = 0, nHeight = 0;
    ReadRegion(&nLeft, &nTop, &nWidth, &nHeight);
    const RECT rcSelection = regionRect(nLeft, nTop, nWidth, nHeight);
    m_pPicPanel->ShowSelection(true);
    m_pPicPanel->SetSelection(&rcSelection, true);
}

void TfmMain::edtConvLeftChange()
{
    if (m_bRegionFromDrag || !m_pPicPanel || !m_pPicPanel->IsSelectionShown())
        return;
    int nLeft = 0, nTop = 0, nWidth = 0, nHeight = 0;
    if (!ReadRegion(&nLeft, &nTop, &nWidth, &nHeight))
        return;
    const RECT rcSelection = regionRect(nLeft, nTop, nWidth, nHeight);
    m_pPicPanel->SetSelection(&rcSelection, true);
}

void TfmMain::pnlPicSelectionDragged(const RECT &rcSelection)
{
    // The fields are what Convert Now! converts and stores, so the outline
    // the user dragged becomes the region. The drag keeps the outline inside
    // the picture; setValue keeps each field within its limits all the same.
    m_bRegionFromDrag = true;
    edtConvLeft->setValue(rcSelection.left);
    edtConvTop->setValue(rcSelection.top);
    edtConvWidth->setValue(rcSelection.right - rcSelection.left);
    edtConvHeight->setValue(rcSelection.bottom - rcSelection.top);
    m_bRegionFromDrag = false;
}

void TfmMain::btnMoreOption2Click()
{
    const bool bWasUpright = AppSettings.AutoOrient;
    RunOptionsDialog();
    // The panel shows the picture as it will be converted: shown again when
    // turning photos upright was switched.
    if (AppSettings.AutoOrient != bWasUpright && !edtPicName->text().isEmpty())
        btnRefreshClick();
}

void TfmMain::btnConvert2Click()
{
    if (!UpdateOnePicOptions(m_pOnePic, true))
        return;
    const QString source = QFile::decodeName(m_pOnePic->szFileName);
    // Asked when the new name is the source's path, and also when the path
    // the conversion derives from it lands on the source ("beach" next to
    // beach.jpg).
    char szOutput[kMaxOutputPath + 1] = {};
    const bool bDerived = MakeOutputPath(m_pOnePic, true, AppSettings, szOutput, sizeof szOutput);
    if (sameFile(source, QFile::decodeName(m_pOnePic->szNewName))
        || (bDerived && sameFile(source, QFile::decodeName(szOutput)))) {
        const UiSeam::Answer answer = UiSeam::current().message(
            this, tr("Confirmation"),
            tr("Are you sure to overwrite the existed picture: %1 ?").arg(source),
            UiSeam::Icon::Question, UiSeam::Buttons::YesNoCancel);
        if (answer != UiSeam::Answer::Yes)
            return;
    }
    bool bConverted = false;
    QString why;
    {
        WaitCursor wait;
        bConverted = ConvertPicture(m_pOnePic, true, &why);
    }
    // The message stays as it is; why it failed is in its details.
    ShowInformation(bConverted
                        ? tr("Congratulations, picture conversion completed successfully.")
                        : tr("Sorry, picture conversion failed."),
                    why);
}

void TfmMain::pPicResize()
{
    if (m_pPicPanel && m_pPicPanel->GetHwnd())
        m_pPicPanel->GetHwnd()->setGeometry(0, 0, pPic->width(), pPic->height());
}
