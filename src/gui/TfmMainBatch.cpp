// "Convert Multiple Pictures": the list of pictures, its preview, the batch
// options and the batch run.
#include "TfmMain.h"

#include "AppSettings.h"
#include "BackgroundWork.h"
#include "BatchRunner.h"
#include "ConvertPicture.h"
#include "ImageLibrary.h"
#include "ImageSurface.h"
#include "Option.h"
#include "OutputPlan.h"
#include "PicFileMgr.h"
#include "PictureCost.h"
#include "PictureListUi.h"
#include "SpinEdit.h"
#include "TextBuffers.h"
#include "UiSeam.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <cstring>

#include <vector>

namespace {

// The lines after the count that name the pictures saved under a numbered
// name: one by one up to a few, then how many more, so that the box stays
// on the screen.
QString RenamedNote(const QStringList &paths)
{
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
    const QStringList files = UiSeam::current().openFiles(
        this, tr(kPictureFilters), true, StartFolder());
    if (files.isEmpty())
        return;
    RememberFolder(QFileInfo(files.first()).absolutePath());
    ListNewPictures([&](std::vector<PictureEntry *> *pFresh) {
        for (const QString &file : files)
            m_pPicMgr->AddFile(QFile::encodeName(file).constData(), pFresh);
    });
}

void TfmMain::btnAddDirClick()
{
    const QString folder =
        UiSeam::current().browseFolder(this, tr(kFolderTitle), StartFolder());
    if (folder.isEmpty())
        return;
    RememberFolder(folder);
    const QByteArray skip = SkipAppendText();
    ListNewPictures([&](std::vector<PictureEntry *> *pFresh) { AddFolder(QFile::encodeName(folder), skip, pFresh); });
}

void TfmMain::AddFolder(const QByteArray &folder, const QByteArray &skip,
                        std::vector<PictureEntry *> *pFresh)
{
    // With sub-folders the output folder is not walked: its pictures are
    // the outputs of earlier runs.
    DirectoryListing how;
    how.bSubFolders = chkSubFolders->isChecked();
    how.pszLeaveOut = AppSettings.OutputPath;
    how.pszSkipAppendText = skip.isEmpty() ? nullptr : skip.constData();
    how.pUnmeasured = pFresh;
    m_pPicMgr->AddDirectory(folder.constData(), how);
}

void TfmMain::AddDroppedPaths(const QStringList &paths)
{
    const QByteArray skip = SkipAppendText();
    ListNewPictures([&](std::vector<PictureEntry *> *pFresh) {
        for (const QString &path : paths) {
            const QByteArray bytes = QFile::encodeName(path);
            if (QFileInfo(path).isDir())
                AddFolder(bytes, skip, pFresh);
            else
                m_pPicMgr->AddFile(bytes.constData(), pFresh);
        }
    });
}

void TfmMain::ListNewPictures(const std::function<void(std::vector<PictureEntry *> *)> &add)
{
    WaitCursor wait;
    std::vector<PictureEntry *> fresh;
    add(&fresh);
    bool bClose = false;
    if (!fresh.empty()) {
        // Measured on the worker threads, started in list order; the window
        // paints and shows how far the measuring is.
        const int nTotal = static_cast<int>(fresh.size());
        const bool bShowProgress = nTotal > 1;
        if (bShowProgress) {
            pbConvert->setValue(0);
            pbConvert->show();
        }
        const int nThreads = WorkerThreads();
        int nMeasured = 0;
        BackgroundWork work(this, nullptr);
        work.Run([&] {
            PicFileMgr::MeasurePictures(fresh, nThreads, [&](size_t) {
                work.Post([&] {
                    ++nMeasured;
                    if (bShowProgress)
                        pbConvert->setValue(static_cast<int>(qint64(nMeasured) * 100 / nTotal));
                });
            });
        });
        pbConvert->hide();
        pbConvert->setValue(0);
        bClose = work.ClosePending();
    }
    AppendNewRows();
    if (bClose)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

int TfmMain::WorkerThreads() const
{
    return m_nWorkerThreads > 0 ? m_nWorkerThreads : DefaultJobCount();
}

QString TfmMain::StartFolder() const
{
    const QString folder = QFile::decodeName(AppSettings.LastFolder);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void TfmMain::RememberFolder(const QString &folder)
{
    // A path that does not fit is not kept, never cut into another folder.
    const QByteArray bytes = QFile::encodeName(folder);
    if (bytes.isEmpty() || bytes.size() >= static_cast<int>(sizeof AppSettings.LastFolder))
        return;
    std::memset(AppSettings.LastFolder, 0, sizeof AppSettings.LastFolder);
    std::memcpy(AppSettings.LastFolder, bytes.constData(), static_cast<size_t>(bytes.size()));
}

QByteArray TfmMain::SkipAppendText() const
{
    if (!chkSkipOutputs->isChecked())
        return QByteArray();
    // The text as a run would take it from the field.
    char szText[sizeof AppSettings.AppendText];
    CopyCut(szText, sizeof szText, edtText->text());
    return QByteArray(szText);
}

void TfmMain::AppendNewRows()
{
    const int nRows = lvPic->topLevelItemCount();
    const int nCount = static_cast<int>(m_pPicMgr->GetCount());
    if (nRows >= nCount)
        return;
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
    item->setText(3, tr("%1 KB").arg(pEntry->nFileSize / 1024));
    item->setToolTip(0, item->text(0));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                   | Qt::ItemNeverHasChildren);
    item->setCheckState(0, Qt::Unchecked);
    setEntryOf(item, pEntry);
    lvPic->addTopLevelItem(item);
}

void TfmMain::lvPicChange(QTreeWidgetItem *, bool bStateChange)
{
    const bool bHasRows = lvPic->topLevelItemCount() > 0;
    btnDel->setEnabled(bHasRows);
    btnSelAll->setEnabled(bHasRows);
    btnClear->setEnabled(bHasRows);
    // The preview is drawn when the highlight moves to another picture and
    // kept while rows are ticked: a tick never decodes a picture.
    QTreeWidgetItem *pHighlighted = bStateChange && m_bCanPreview ? highlightedRow(lvPic) : nullptr;
    if (pHighlighted && entryOf(pHighlighted) != m_pPreviewed)
        ShowPreview();
}

void TfmMain::ShowPreview()
{
    PictureEntry *pEntry = entryOf(highlightedRow(lvPic));
    if (!pEntry)
        return;
    m_pPreviewed = pEntry;
    WaitCursor wait;
    // Draw into a copy of the box's bitmap: a drawing that fails leaves
    // what the box showed before.
    QImage bitmap = m_imgPreviewBitmap.isNull()
                        ? QImage(imgPreview->width(), imgPreview->height(), QImage::Format_RGB32)
                        : m_imgPreviewBitmap.copy();
    if (m_imgPreviewBitmap.isNull())
        bitmap.fill(Qt::white);
    DeviceContext dc = DeviceContextOver(bitmap);
    const RECT rcTarget = {0, 0, imgPreview->width(), imgPreview->height()};
    if (ImageLibrary::DrawImageOnDCRect(pEntry->szFileName, &dc, rcTarget)) {
        m_imgPreviewBitmap = bitmap;
        imgPreview->setPixmap(QPixmap::fromImage(m_imgPreviewBitmap));
    }
    imgPreview->update();
}

void TfmMain::btnSelAllClick()
{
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
    while (i < nCount) {
        QTreeWidgetItem *item = lvPic->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) {
            // The row goes first, so nothing can reach the entry once freed.
            PictureEntry *pEntry = entryOf(item);
            delete lvPic->takeTopLevelItem(i);
            if (m_pPreviewed == pEntry)
                m_pPreviewed = nullptr;
            m_pPicMgr->Remove(pEntry);
            --nCount;
        } else {
            ++i;
        }
    }
}

void TfmMain::RemoveHighlightedRow()
{
    QTreeWidgetItem *item = highlightedRow(lvPic);
    if (!item)
        return;
    PictureEntry *pEntry = entryOf(item);
    delete lvPic->takeTopLevelItem(lvPic->indexOfTopLevelItem(item));
    if (m_pPreviewed == pEntry)
        m_pPreviewed = nullptr;
    m_pPicMgr->Remove(pEntry);
}

void TfmMain::lvPicContextMenu(const QPoint &pos)
{
    const QList<QAction *> actions = m_pListMenu->actions();
    const bool bHasRows = lvPic->topLevelItemCount() > 0;
    actions[0]->setEnabled(highlightedRow(lvPic) != nullptr);
    actions[1]->setEnabled(bHasRows);
    actions[2]->setEnabled(bHasRows);
    m_pListMenu->popup(lvPic->viewport()->mapToGlobal(pos));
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
    if (nWidth <= 10) {
        ShowError(tr("The width of new picture is too small."));
        return false;
    }
    AppSettings.Width = nWidth;
    const int nHeight = SpinEdit::readInteger(edtHeight->text());
    if (nHeight <= 10) {
        ShowError(tr("The height of the new picture is too small."));
        return false;
    }
    AppSettings.Height = nHeight;
    if (edtText->text().isEmpty()) {
        ShowError(tr("Invalid appended text for the new picture name."));
        return false;
    }
    CopyCut(AppSettings.AppendText, sizeof AppSettings.AppendText, edtText->text());
    return true;
}

void TfmMain::edtTextExit()
{
    CopyCut(AppSettings.AppendText, sizeof AppSettings.AppendText, edtText->text());
}

void TfmMain::RunOptionsDialog()
{
    TfmOption dialog(this);
    dialog.ExchangeOptions(false);
    UiSeam::current().runModal(&dialog);
}

void TfmMain::btnMoreOptionClick()
{
    RunOptionsDialog();
}

bool TfmMain::ConvertPicture(PictureEntry *pEntry, bool bOnePic)
{
    return ::ConvertPicture(pEntry, bOnePic);
}

void TfmMain::btnConvertClick()
{
    const int nRows = lvPic->topLevelItemCount();
    if (nRows == 0) {
        ShowError(tr("There is no picture file listed in the table."));
        return;
    }
    int nTicked = 0;
    for (int i = 0; i < nRows; ++i)
        nTicked += lvPic->topLevelItem(i)->checkState(0) == Qt::Checked;
    if (nTicked == 0) {
        ShowError(tr("There is no picture selected to be converted. Please select at "
                                 "least one picture for the conversion."));
        return;
    }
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
    const std::vector<PlannedOutput> plan =
        PlanBatchOutputs(std::vector<const PictureEntry *>(ticked.begin(), ticked.end()), AppSettings);

    // The pictures are converted on the worker threads of pelorin-batch:
    // pictures that touch one file go in list order on one thread, and the
    // pixel memory in flight stays within the default budget. Each result
    // comes back to this thread; the files are those of a run on one thread.
    const AppSettingsRecord settings = AppSettings;
    std::vector<BatchJob> jobs(ticked.size());
    for (size_t i = 0; i < ticked.size(); ++i) {
        jobs[i].source = ticked[i]->szFileName;
        jobs[i].outPath = plan[i].path;
    }
    const MemoryLimit limit = PictureMemoryLimit(
        DefaultMemoryBudget(), [&](size_t index) { return ConversionBytesOf(jobs[index].source, settings); });
    const int nThreads = WorkerThreads();
    std::vector<char> written(ticked.size(), 0);
    int nConverted = 0;
    bool bClose = false;
    m_bStopRun = false;
    {
        pbConvert->setValue(0);
        pbConvert->show();
        btnCancel->setEnabled(true);
        btnCancel->show();
        WaitCursor wait;
        BackgroundWork work(this, btnCancel, [this] { m_bStopRun = true; });
        work.Run([&] {
            RunBatchJobs(jobs, nThreads, [&](size_t index) {
                if (!::ConvertPictureTo(ticked[index], false, settings, plan[index].path.c_str()))
                    return;
                work.Post([&, index] {
                    written[index] = 1;
                    ++nConverted;
                    pbConvert->setValue(static_cast<int>(qint64(nConverted) * 100 / nTicked));
                });
            }, &m_bStopRun, &limit);
        });
        btnCancel->setEnabled(false);
        pbConvert->setValue(100);
        work.Pause(200);
        pbConvert->hide();
        btnCancel->hide();
        bClose = work.ClosePending();
    }
    QStringList renamed;
    for (size_t i = 0; i < ticked.size(); ++i) {
        if (written[i] && plan[i].nKind != PLANNED_USUAL)
            renamed << QFile::decodeName(plan[i].path.c_str());
    }
    QString text = (nConverted > 1 ? tr("%1 pictures converted successfully.")
                                   : tr("%1 picture converted successfully."))
                       .arg(nConverted);
    if (!renamed.isEmpty())
        text += QStringLiteral("\n\n") + RenamedNote(renamed);
    ShowInformation(text);
    // A close asked during the run stopped it; the window closes now.
    if (bClose)
        close();
}

void TfmMain::btnCancelClick()
{
    // The pictures under way are finished; no further one is started.
    m_bStopRun = true;
    btnCancel->setEnabled(false);
}
