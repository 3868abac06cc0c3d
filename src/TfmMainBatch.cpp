// "Convert Multiple Pictures": the list of pictures, its preview, the batch
// options and the batch run.
#include "TfmMain.h"

#include "AppSettings.h"
#include "ConvertPicture.h"
#include "ImageLibrary.h"
#include "ImageSurface.h"
#include "Option.h"
#include "OutputPlan.h"
#include "PicFileMgr.h"
#include "PictureListUi.h"
#include "SpinEdit.h"
#include "TextBuffers.h"
#include "UiSeam.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>

#include <vector>

namespace {

// The lines after the count that name the pictures saved under a numbered
// name: one by one up to a few, then how many more, so that the box stays
// on the screen.
QString RenamedNote(const QStringList &paths)
{
    // Seven paths give five lines and "and 2 more"; five give no such last line. The caller leaves
    // the note out when the list is empty.
    const int nShown = 5;
    QString note;
    if (paths.size() == 1)
        note = QCoreApplication::translate("TfmMain", "1 picture got a numbered name, since its usual name "
                                                      "is a picture of this run or was taken by an earlier "
                                                      "picture:");
    else
        note = QCoreApplication::translate("TfmMain", "%1 pictures got a numbered name, since their usual "
                                                      "name is a picture of this run or was taken by an "
                                                      "earlier picture:")
                   .arg(paths.size());
    for (int i = 0; i < paths.size() && i < nShown; ++i)
        note += QStringLiteral("\n") + paths[i];
    if (paths.size() > nShown)
        note += QStringLiteral("\n")
                + QCoreApplication::translate("TfmMain", "and %1 more").arg(paths.size() - nShown);
    return note;
}

} // namespace

// ---- list and preview ----------------------------------------------------

void TfmMain::btnAddPicClick()
{
    const QStringList files =
        UiSeam::current().openFiles(this, QString::fromLatin1(kPictureFilter), true);
    if (files.isEmpty())
        return;
    WaitCursor wait;
    // What AddFile answers is not looked at: AppendNewRows finds out what was added by comparing
    // the manager's count with the rows.
    for (const QString &file : files)
        m_pPicMgr->AddFile(QFile::encodeName(file).constData());
    AppendNewRows();
}

void TfmMain::btnAddDirClick()
{
    const QString folder = UiSeam::current().browseFolder(this, QString::fromLatin1(kFolderTitle));
    if (folder.isEmpty())
        return;
    WaitCursor wait;
    // With sub-folders the output folder is not walked: its pictures are
    // the outputs of earlier runs.
    m_pPicMgr->AddDirectory(QFile::encodeName(folder).constData(), chkSubFolders->isChecked(),
                            AppSettings.OutputPath);
    AppendNewRows();
}

// Relies on row i standing for entry i of the manager, so that the entries past the last row are
// the new ones. With 3 rows and 5 entries it starts at GetAt(3), adds two rows and highlights row
// 3. Code that adds, removes or sorts on one side only would break this; btnDelClick removes from
// both.
void TfmMain::AppendNewRows()
{
    const int nRows = lvPic->topLevelItemCount();
    const int nCount = static_cast<int>(m_pPicMgr->GetCount());
    if (nRows >= nCount)
        return;
    // lvPicChange draws no preview while this is false, so adding many rows does not load a
    // picture for each. It is true again before the highlight moves, which lets the first new
    // picture be shown.
    m_bCanPreview = false;
    lvPic->setUpdatesEnabled(false);
    for (PictureEntry *pEntry = m_pPicMgr->GetAt(static_cast<unsigned>(nRows)); pEntry;
         pEntry = m_pPicMgr->GetNext())
        AddPicItem(pEntry);
    lvPic->setUpdatesEnabled(true);
    m_bCanPreview = true;
    lvPic->setCurrentItem(lvPic->topLevelItem(nRows));
}

void TfmMain::AddPicItem(PictureEntry *pEntry)
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, QFile::decodeName(pEntry->szFileName));
    item->setText(1, QString::number(pEntry->nWidth));
    item->setText(2, QString::number(pEntry->nHeight));
    item->setText(3, QStringLiteral("%1 KB").arg(pEntry->nFileSize / 1024));
    item->setToolTip(0, item->text(0));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                   | Qt::ItemNeverHasChildren);
    // Qt draws a tick box only once a check state is set. The tick, not the highlight, decides
    // what is deleted or converted.
    item->setCheckState(0, Qt::Unchecked);
    // Tied to the row before the tree gets it, so code that runs on the insertion already finds
    // the entry. The row does not own the entry; the manager frees it in Remove.
    setEntryOf(item, pEntry);
    lvPic->addTopLevelItem(item);
}

void TfmMain::lvPicChange(QTreeWidgetItem *, bool bStateChange)
{
    const bool bHasRows = lvPic->topLevelItemCount() > 0;
    btnDel->setEnabled(bHasRows);
    btnSelAll->setEnabled(bHasRows);
    btnClear->setEnabled(bHasRows);
    // The buttons above follow the row count on each call; the preview also needs a state change,
    // the flag and a highlighted row.
    if (bStateChange && m_bCanPreview && highlightedRow(lvPic))
        ShowPreview();
}

void TfmMain::ShowPreview()
{
    PictureEntry *pEntry = entryOf(highlightedRow(lvPic));
    if (!pEntry)
        return;
    WaitCursor wait;
    // Draw into a copy of the box's bitmap: a drawing that fails leaves
    // what the box showed before.
    QImage bitmap = m_imgPreviewBitmap.isNull()
                        ? QImage(imgPreview->width(), imgPreview->height(), QImage::Format_RGB32)
                        : m_imgPreviewBitmap.copy();
    // A new QImage has undefined pixels, so the first drawing starts from white.
    if (m_imgPreviewBitmap.isNull())
        bitmap.fill(Qt::white);
    DeviceContext dc = DeviceContextOver(bitmap);
    const RECT rcTarget = {0, 0, imgPreview->width(), imgPreview->height()};
    // dc draws into bitmap's pixels; only a drawing that succeeds makes bitmap the box's new
    // picture.
    if (ImageLibrary::DrawImageOnDCRect(pEntry->szFileName, &dc, rcTarget)) {
        m_imgPreviewBitmap = bitmap;
        imgPreview->setPixmap(QPixmap::fromImage(m_imgPreviewBitmap));
    }
    imgPreview->update();
}

void TfmMain::btnSelAllClick()
{
    // Ticking changes every row, and without the flag each change could load a preview.
    // btnClearClick does the same.
    m_bCanPreview = false;
    for (int i = 0; i < lvPic->topLevelItemCount(); ++i)
        lvPic->topLevelItem(i)->setCheckState(0, Qt::Checked);
    m_bCanPreview = true;
}

void TfmMain::btnClearClick()
{
    m_bCanPreview = false;
    for (int i = 0; i < lvPic->topLevelItemCount(); ++i)
        lvPic->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    m_bCanPreview = true;
}

void TfmMain::btnDelClick()
{
    int nCount = lvPic->topLevelItemCount();
    int i = 0;
    // i moves on only past a row that stays, since removing one brings the next to the same index.
    // With A and B ticked out of A, B, C, both go at index 0 while nCount falls from 3 to 1, then
    // C is passed and the loop ends.
    while (i < nCount) {
        QTreeWidgetItem *item = lvPic->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) {
            // The row goes first, so nothing can reach the entry once freed.
            PictureEntry *pEntry = entryOf(item);
            // takeTopLevelItem only detaches the row, so it has to be deleted here.
            delete lvPic->takeTopLevelItem(i);
            m_pPicMgr->Remove(pEntry);
            --nCount;
        } else {
            ++i;
        }
    }
}

// ---- batch options and run -----------------------------------------------

bool TfmMain::UpdateBatchOptions(bool bSave)
{
    if (!bSave) {
        edtWidth->setText(QString::number(AppSettings.Width));
        edtHeight->setText(QString::number(AppSettings.Height));
        edtText->setText(QFile::decodeName(AppSettings.AppendText));
        return true;
    }
    const int nWidth = SpinEdit::readInteger(edtWidth->text());
    // 11 is the smallest size accepted, for the width and for the height. Each value is stored as
    // soon as it passes, so a good width stays set when the height is then refused.
    if (nWidth <= 10) {
        ShowError(QStringLiteral("The width of new picture is too small."));
        return false;
    }
    AppSettings.Width = nWidth;
    const int nHeight = SpinEdit::readInteger(edtHeight->text());
    if (nHeight <= 10) {
        ShowError(QStringLiteral("The height of the new picture is too small."));
        return false;
    }
    AppSettings.Height = nHeight;
    if (edtText->text().isEmpty()) {
        ShowError(QStringLiteral("Invalid appended text for the new picture name."));
        return false;
    }
    CopyCut(AppSettings.AppendText, sizeof AppSettings.AppendText, edtText->text());
    return true;
}

// Stores the text without asking whether it is empty; UpdateBatchOptions(true) refuses an empty
// one when a run starts.
void TfmMain::edtTextExit()
{
    CopyCut(AppSettings.AppendText, sizeof AppSettings.AppendText, edtText->text());
}

void TfmMain::RunOptionsDialog()
{
    TfmOption dialog(this);
    // The controls must be filled before the dialog shows. The result of runModal is not needed,
    // as btnOKClick has stored the values by then.
    dialog.ExchangeOptions(false);
    UiSeam::current().runModal(&dialog);
}

void TfmMain::btnMoreOptionClick()
{
    RunOptionsDialog();
}

bool TfmMain::ConvertPicture(PictureEntry *pEntry, bool bOnePic)
{
    // The leading :: picks the free function; without it the member would call itself without end.
    return ::ConvertPicture(pEntry, bOnePic);
}

void TfmMain::btnConvertClick()
{
    const int nRows = lvPic->topLevelItemCount();
    if (nRows == 0) {
        ShowError(QStringLiteral("There is no picture file listed in the table."));
        return;
    }
    int nTicked = 0;
    for (int i = 0; i < nRows; ++i)
        nTicked += lvPic->topLevelItem(i)->checkState(0) == Qt::Checked;
    if (nTicked == 0) {
        ShowError(QStringLiteral("There is no picture selected to be converted. Please select at "
                                 "least one picture for the conversion."));
        return;
    }
    // Has to come before the planning, which reads the size and the appended text from
    // AppSettings.
    if (!UpdateBatchOptions(true))
        return;

    // The names are settled before the first picture is written: no
    // picture replaces a source of this run or an output of an earlier one.
    std::vector<PictureEntry *> ticked;
    for (int i = 0; i < nRows; ++i) {
        QTreeWidgetItem *item = lvPic->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            ticked.push_back(entryOf(item));
    }
    // plan[i] belongs to ticked[i], both in the order of the list; the loop below depends on that.
    const std::vector<PlannedOutput> plan =
        PlanBatchOutputs(std::vector<const PictureEntry *>(ticked.begin(), ticked.end()), AppSettings);

    int nConverted = 0;
    QStringList renamed;
    {
        // This block ends the life of wait before the closing message opens.
        pbConvert->setValue(0);
        pbConvert->show();
        // repaint draws at once, while update would wait for the event loop, which this function
        // does not return to during the run.
        pbConvert->repaint();
        WaitCursor wait;
        for (size_t i = 0; i < ticked.size(); ++i) {
            // A picture that fails is left out of the count and the run goes on with the next one.
            if (::ConvertPictureTo(ticked[i], false, AppSettings, plan[i].path.c_str())) {
                ++nConverted;
                // Listed only after the picture was written, so the note names no file that a
                // failed conversion did not make.
                if (plan[i].nKind != PLANNED_USUAL)
                    renamed << QFile::decodeName(plan[i].path.c_str());
                // Counts successes only: of 3 ticked pictures the bar shows 33, 66 and 100. If one
                // fails it stops at 66, and the setValue(100) after the loop fills it.
                pbConvert->setValue(nConverted * 100 / nTicked);
                pbConvert->repaint();
            }
        }
        pbConvert->setValue(100);
        pbConvert->repaint();
        // Holds the full bar on the screen for a moment; the window does not respond meanwhile.
        QThread::msleep(200);
        pbConvert->hide();
    }
    QString text = (nConverted > 1 ? QStringLiteral("%1 pictures converted successfully.")
                                   : QStringLiteral("%1 picture converted successfully."))
                       .arg(nConverted);
    if (!renamed.isEmpty())
        text += QStringLiteral("\n\n") + RenamedNote(renamed);
    ShowInformation(text);
}
