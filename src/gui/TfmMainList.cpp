// "Convert Multiple Pictures": the list of pictures (adding, ticking,
// removing) and its preview.
#include "TfmMain.h"

#include "AppSettings.h"
#include "BackgroundWork.h"
#include "BatchRunner.h"
#include "ImageLibrary.h"
#include "ImageSurface.h"
#include "PicFileMgr.h"
#include "PictureListModel.h"
#include "PictureListUi.h"
#include "RunDefaults.h"
#include "TextBuffers.h"
#include "UiSeam.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// ---- adding --------------------------------------------------------------

void TfmMain::btnAddPicClick()
{
    const QStringList files = UiSeam::current().openFiles(
        this, PictureFilters(), true, StartFolder());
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
    how.bAllPictureTypes = chkAllTypes->isEnabled() && chkAllTypes->isChecked();
    how.pszLeaveOut = AppSettings.OutputPath;
    how.pszSkipAppendText = skip.isEmpty() ? nullptr : skip.constData();
    how.pUnmeasured = pFresh;
    m_pPicMgr->AddDirectory(folder.constData(), how);
}

void TfmMain::AddDroppedPaths(const QStringList &paths)
{
    // A drop answered before a listing or a run began reaches here once it
    // is under way; it is listed when that ends.
    if (m_bBusy) {
        m_heldPaths += paths;
        return;
    }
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

namespace {

// What the measuring threads learnt of one picture, waiting for the GUI
// thread.
struct Measured {
    size_t index = 0;
    PictureSizes sizes;
    bool bHeader = false;  // from the header pass; else the full measure
};

} // namespace

void TfmMain::ListNewPictures(const std::function<void(std::vector<PictureEntry *> *)> &add)
{
    WaitCursor wait;
    std::vector<PictureEntry *> fresh;
    add(&fresh);
    const int nFirstNew = m_pRows->rowCount();
    if (fresh.empty())
        return;

    // Each row shows once its header is read and every row before it is on
    // show, so rows come in list order; the full measure behind it gives
    // the row its final sizes (0 x 0 for a picture that does not decode).
    const size_t nTotal = fresh.size();
    const bool bShowProgress = nTotal > 1;
    std::vector<std::string> paths;
    paths.reserve(nTotal);
    for (const PictureEntry *pEntry : fresh)
        paths.emplace_back(pEntry->szFileName);
    std::vector<char> headerRead(nTotal, 0);
    // The full measures that came before their row was on show (an empty
    // reason for the others).
    std::vector<PictureSizes> measuredEarly(nTotal);
    size_t nShown = 0;
    size_t nMeasured = 0;
    std::mutex mutex;
    std::vector<Measured> heard;
    bool bFlushPosted = false;

    m_bBusy = true;
    m_bCanPreview = false;
    m_bStopWork = false;
    m_nEntriesShown = static_cast<size_t>(nFirstNew);
    bool bClose = false;
    {
        // Shown before the work starts, so that Cancel takes the focus.
        if (bShowProgress)
            ShowProgress(true, true);
        BackgroundWork work(this, btnCancel, [this] { m_bStopWork = true; }, UsableWhileBusy());
        if (bShowProgress)
            work.LookBusy();
        // On the GUI thread: what was heard since the last time, at once.
        auto flush = [&] {
            std::vector<Measured> batch;
            {
                std::lock_guard<std::mutex> lock(mutex);
                batch.swap(heard);
                bFlushPosted = false;
            }
            for (const Measured &m : batch) {
                PictureEntry *pEntry = fresh[m.index];
                pEntry->nWidth = m.sizes.nWidth;
                pEntry->nHeight = m.sizes.nHeight;
                pEntry->nFileSize = m.sizes.nFileSize;
                if (m.bHeader) {
                    headerRead[m.index] = 1;
                    continue;
                }
                if (m.index < nShown) {
                    m_pRows->ShowSizes(nFirstNew + static_cast<int>(m.index), m.sizes);
                } else {
                    measuredEarly[m.index] = m.sizes;
                }
                ++nMeasured;
                if (bShowProgress)
                    pbConvert->setValue(static_cast<int>(qint64(nMeasured) * 100 / qint64(nTotal)));
            }
            size_t nReady = nShown;
            while (nReady < nTotal && headerRead[nReady])
                ++nReady;
            if (nReady > nShown) {
                m_nEntriesShown = static_cast<size_t>(nFirstNew) + nReady;
                AppendNewRows();
                // Their sizes are on show already; a failed measure's reason
                // joins them.
                for (size_t i = nShown; i < nReady; ++i) {
                    if (!measuredEarly[i].reason.empty())
                        m_pRows->ShowSizes(nFirstNew + static_cast<int>(i), measuredEarly[i]);
                }
                nShown = nReady;
            }
        };
        auto hear = [&](const Measured &m) {
            std::lock_guard<std::mutex> lock(mutex);
            heard.push_back(m);
            if (!bFlushPosted) {
                bFlushPosted = true;
                work.Post(flush);
            }
        };
        const int nThreads = WorkerThreads();
        work.Run([&] {
            PicFileMgr::MeasureHeadersThenPictures(
                paths, nThreads,
                [&](size_t index, const PictureSizes &sizes, bool) { hear({index, sizes, true}); },
                [&](size_t index, const PictureSizes &sizes) { hear({index, sizes, false}); }, &m_bStopWork);
        });
        ShowProgress(false, false);
        bClose = work.ClosePending();
    }
    // A cancelled listing keeps the rows on show, with the sizes their
    // headers gave where the full measure had not come; the pictures not on
    // show yet are not listed.
    if (nShown < nTotal)
        FreeEntries(std::vector<PictureEntry *>(fresh.begin() + static_cast<std::ptrdiff_t>(nShown), fresh.end()));
    m_nEntriesShown = SIZE_MAX;
    m_bBusy = false;
    m_bCanPreview = true;
    HighlightRow(nFirstNew);
    if (bClose)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    else
        ListHeldPaths();
}

void TfmMain::ListHeldPaths()
{
    if (!m_heldPaths.isEmpty())
        QTimer::singleShot(0, this, [this] { AddDroppedPaths(std::exchange(m_heldPaths, {})); });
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
    const size_t nRows = static_cast<size_t>(m_pRows->rowCount());
    const size_t nEntries = std::min<size_t>(m_pPicMgr->GetCount(), m_nEntriesShown);
    if (nRows >= nEntries)
        return;
    // The rows go in as one insertion, without a preview for each.
    const bool bCouldPreview = m_bCanPreview;
    m_bCanPreview = false;
    m_pRows->BeginAppend(static_cast<int>(nEntries - nRows));
    PictureEntry *pEntry = m_pPicMgr->GetAt(static_cast<uint32_t>(nRows));
    for (size_t i = nRows; i < nEntries && pEntry; ++i, pEntry = m_pPicMgr->GetNext())
        AddPicItem(pEntry);
    m_pRows->EndAppend();
    m_bCanPreview = bCouldPreview;
    // A listing highlights the first row it added once it has ended.
    if (m_nEntriesShown == SIZE_MAX)
        HighlightRow(static_cast<int>(nRows));
}

void TfmMain::AddPicItem(PictureEntry *pEntry)
{
    m_pRows->AppendRow(pEntry);
}

// ---- highlight and preview -------------------------------------------------

PictureEntry *TfmMain::HighlightedEntry() const
{
    return m_pRows->EntryAt(highlightedRow(lvPic));
}

void TfmMain::HighlightRow(int nRow)
{
    if (nRow < 0 || nRow >= m_pRows->rowCount())
        return;
    const QModelIndex index = m_pRows->index(nRow, 0);
    lvPic->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lvPic->scrollTo(index);
}

void TfmMain::lvPicChange(bool bStateChange)
{
    const bool bHasRows = m_pRows->rowCount() > 0;
    btnDel->setEnabled(bHasRows);
    btnSelAll->setEnabled(bHasRows);
    btnClear->setEnabled(bHasRows);
    // The preview is drawn when the highlight moves to another picture and
    // kept while rows are ticked: a tick never decodes a picture.
    PictureEntry *pHighlighted = bStateChange && m_bCanPreview ? HighlightedEntry() : nullptr;
    if (pHighlighted && pHighlighted != m_pPreviewed)
        ShowPreview();
}

void TfmMain::ShowPreview()
{
    PictureEntry *pEntry = HighlightedEntry();
    if (!pEntry)
        return;
    if (pEntry != m_pPreviewed)
        m_boxResult = ResultPreview::Result();  // another picture's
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
    if (ImageLibrary::DrawImageOnDCRect(pEntry->szFileName, &dc, rcTarget))
        m_imgPreviewBitmap = bitmap;
    ShowBoxPicture();
    imgPreview->update();
    RequestBoxPreview();
}

// ---- ticking and removing --------------------------------------------------

void TfmMain::btnSelAllClick()
{
    m_bCanPreview = false;
    m_pRows->SetAllTicked(true);
    m_bCanPreview = true;
}

void TfmMain::btnClearClick()
{
    m_bCanPreview = false;
    m_pRows->SetAllTicked(false);
    m_bCanPreview = true;
}

void TfmMain::btnDelClick()
{
    const int nWas = highlightedRow(lvPic);
    const PictureEntry *pHighlighted = m_pRows->EntryAt(nWas);
    const bool bHighlightTaken = m_pRows->IsTicked(nWas);
    // The row that will stand where the highlighted one stood.
    int nThere = nWas;
    for (int i = 0; i < nWas; ++i)
        nThere -= m_pRows->IsTicked(i);
    m_bCanPreview = false;
    const std::vector<PictureEntry *> taken = m_pRows->TakeTicked();
    m_bCanPreview = true;
    if (taken.empty())
        return;
    // Rows first, entries after: nothing shows an entry once it is freed.
    FreeEntries(taken);
    HighlightAfterRemoval(bHighlightTaken ? nullptr : pHighlighted, nThere);
}

void TfmMain::RemoveHighlightedRow()
{
    const int nRow = highlightedRow(lvPic);
    if (nRow < 0)
        return;
    m_bCanPreview = false;
    PictureEntry *pEntry = m_pRows->TakeRow(nRow);
    m_bCanPreview = true;
    FreeEntries({pEntry});
    HighlightAfterRemoval(nullptr, nRow);
}

void TfmMain::HighlightAfterRemoval(const PictureEntry *pKept, int nWas)
{
    UpdateResultColumns();
    const int nRows = m_pRows->rowCount();
    if (nRows == 0) {
        // Nothing is listed: nothing is previewed.
        m_imgPreviewBitmap = QImage();
        m_pPreviewed = nullptr;
        ClearBoxPreview();
        imgPreview->clear();
        return;
    }
    if (nWas < 0 && !pKept)
        return;
    const int nRow = pKept ? m_pRows->RowOf(pKept) : qMin(nWas, nRows - 1);
    HighlightRow(nRow);
}

void TfmMain::FreeEntries(const std::vector<PictureEntry *> &entries)
{
    for (const PictureEntry *pEntry : entries) {
        if (pEntry == m_pPreviewed)
            m_pPreviewed = nullptr;
    }
    m_pPicMgr->RemoveEntries(entries);
}

void TfmMain::UpdateResultColumns()
{
    const bool bShow = m_pRows->HasResults();
    if (lvPic->isColumnHidden(PictureListModel::kFirstResultColumn) != bShow)
        return;
    // The name column gives up the room the results take: the columns fit
    // the list as the first four did, the end of each name still in view.
    int nResultWidth = 0;
    for (int column = PictureListModel::kFirstResultColumn; column < PictureListModel::ColumnCount; ++column) {
        lvPic->setColumnHidden(column, !bShow);
        nResultWidth += PictureListModel::WidthOfColumn(column);
    }
    const int nNameWidth = PictureListModel::WidthOfColumn(PictureListModel::ColumnName);
    lvPic->setColumnWidth(PictureListModel::ColumnName, bShow ? nNameWidth - nResultWidth : nNameWidth);
}

void TfmMain::lvPicContextMenu(const QPoint &pos)
{
    const QList<QAction *> actions = m_pListMenu->actions();
    const bool bHasRows = m_pRows->rowCount() > 0;
    actions[0]->setEnabled(HighlightedEntry() != nullptr);
    actions[1]->setEnabled(bHasRows);
    actions[2]->setEnabled(bHasRows);
    m_pListMenu->popup(lvPic->viewport()->mapToGlobal(pos));
}
