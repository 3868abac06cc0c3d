// "Preview" on both pages: the new picture as Convert Now! would write it,
// made by a ResultPreview off the GUI thread whenever what it depends on
// changes, shown in place of the picture with its size and saving.
#include "TfmMain.h"

#include "AppSettings.h"
#include "Option.h"
#include "PicPanel.h"
#include "PictureListModel.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>

namespace {

// "640 x 480 pixels, 24 KB, saved 72% of 87 KB": the new picture's size and
// what it saves of the source file's; without the pixels, "24 KB, saved 72%".
QString ResultFigures(const ResultPreview::Result &result, bool bWhole)
{
    if (!result.bWritten)
        return TfmMain::tr("Not written: %1").arg(result.why);
    const QString size = PictureListModel::SizeText(result.bytes.size());
    const int nSaved = PictureListModel::SavedPercent(result.bytes.size(), result.nSourceBytes);
    if (!bWhole)
        return nSaved >= 0 ? TfmMain::tr("%1, saved %2%").arg(size).arg(nSaved)
                           : TfmMain::tr("%1, %2% larger").arg(size).arg(-nSaved);
    const QString source = PictureListModel::SizeText(result.nSourceBytes);
    return nSaved >= 0 ? TfmMain::tr("Preview: %1 x %2 pixels, %3, saved %4% of %5")
                             .arg(result.size.width())
                             .arg(result.size.height())
                             .arg(size)
                             .arg(nSaved)
                             .arg(source)
                       : TfmMain::tr("Preview: %1 x %2 pixels, %3, %4% larger than %5")
                             .arg(result.size.width())
                             .arg(result.size.height())
                             .arg(size)
                             .arg(-nSaved)
                             .arg(source);
}

// A conversion refused before it starts: why, as Convert Now! says it.
ResultPreview::Result Refused(const QString &why)
{
    ResultPreview::Result refused;
    refused.why = why;
    return refused;
}

// No new picture is asked for or shown any more.
void Forget(ResultPreview *preview, ResultPreview::Result *pShown, QLabel *figures)
{
    preview->Cancel();
    *pShown = ResultPreview::Result();
    figures->clear();
    figures->setToolTip(QString());
}

// text on label, cut short with "..." where it does not fit; the whole of
// it in the tooltip.
void ShowFitted(QLabel *label, const QString &text, const QString &toolTip)
{
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, label->width()));
    label->setToolTip(toolTip);
}

} // namespace

void TfmMain::SetUpPreviews()
{
    m_pBoxPreview = new ResultPreview(this);
    m_pOnePicPreview = new ResultPreview(this);
    connect(m_pBoxPreview, &ResultPreview::made, this, &TfmMain::ShowBoxResult);
    connect(m_pOnePicPreview, &ResultPreview::made, this, &TfmMain::ShowOnePicResult);
}

AppSettingsRecord TfmMain::SettingsInForce() const
{
    AppSettingsRecord settings = AppSettings;
    if (m_pOpenOptions)
        m_pOpenOptions->ChoicesInto(&settings);
    return settings;
}

void TfmMain::RequestPreviews()
{
    RequestBoxPreview();
    RequestOnePicPreview();
}

// ---- the batch page's preview box -------------------------------------------

void TfmMain::chkPreviewClick()
{
    if (chkPreview->isChecked()) {
        RequestBoxPreview();
        return;
    }
    ClearBoxPreview();
    ShowBoxPicture();
}

void TfmMain::ClearBoxPreview()
{
    Forget(m_pBoxPreview, &m_boxResult, lblPreviewSize);
}

void TfmMain::RequestBoxPreview()
{
    if (!m_pBoxPreview || m_bDestroyed || !chkPreview->isChecked())
        return;
    const PictureEntry *pEntry = HighlightedEntry();
    if (!pEntry) {
        m_pBoxPreview->Cancel();
        return;
    }
    ResultPreview::Job job;
    job.entry = *pEntry;
    job.settings = SettingsInForce();
    job.fitInto = imgPreview->size();
    QString why;
    if (!ReadBatchFields(&job.settings, &why)) {
        // Nothing would be written: the box says why at once.
        m_pBoxPreview->Cancel();
        ShowBoxResult(Refused(why));
        return;
    }
    m_pBoxPreview->Request(job);
}

void TfmMain::ShowBoxResult(const ResultPreview::Result &result)
{
    if (m_bDestroyed || !chkPreview->isChecked())
        return;
    m_boxResult = result;
    ShowFitted(lblPreviewSize, ResultFigures(result, false), ResultFigures(result, true));
    ShowBoxPicture();
}

void TfmMain::ShowBoxPicture()
{
    if (chkPreview->isChecked() && m_boxResult.bWritten)
        imgPreview->setPixmap(QPixmap::fromImage(m_boxResult.image));
    else if (chkPreview->isChecked() && !m_boxResult.why.isEmpty())
        imgPreview->clear();  // nothing would be written
    else if (!m_imgPreviewBitmap.isNull())
        imgPreview->setPixmap(QPixmap::fromImage(m_imgPreviewBitmap));
    else
        imgPreview->clear();
}

// ---- the single picture page --------------------------------------------------

void TfmMain::chkPreview2Click()
{
    if (chkPreview2->isChecked()) {
        RequestOnePicPreview();
        return;
    }
    Forget(m_pOnePicPreview, &m_onePicResult, lblPreviewSize2);
    if (m_pPicPanel)
        m_pPicPanel->ShowLoadedPicture();
}

void TfmMain::RequestOnePicPreview()
{
    if (!m_pOnePicPreview || m_bDestroyed || !chkPreview2->isChecked())
        return;
    if (!m_pPicPanel || !m_pPicPanel->HasPicture()) {
        m_pOnePicPreview->Cancel();
        return;
    }
    ResultPreview::Job job;
    job.entry = *m_pOnePic;
    job.settings = SettingsInForce();
    job.bOnePic = true;
    QString why;
    if (!ReadOnePicFields(&job.settings, &job.entry, &why)) {
        m_pOnePicPreview->Cancel();
        ShowOnePicResult(Refused(why));
        return;
    }
    m_pOnePicPreview->Request(job);
}

void TfmMain::ShowOnePicResult(const ResultPreview::Result &result)
{
    if (m_bDestroyed || !chkPreview2->isChecked() || !m_pPicPanel)
        return;
    m_onePicResult = result;
    const QString figures = ResultFigures(result, true);
    ShowFitted(lblPreviewSize2, figures, figures);
    m_pPicPanel->ShowPreviewPicture(result.bWritten ? result.image : QImage());
}
