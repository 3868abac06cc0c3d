// "Convert Multiple Pictures": the batch options and the batch run.
#include "TfmMain.h"

#include "AppSettings.h"
#include "BackgroundWork.h"
#include "BatchRun.h"
#include "ConversionPlan.h"
#include "ConvertPicture.h"
#include "ImageLibrary.h"
#include "Option.h"
#include "PictureListModel.h"
#include "SpinEdit.h"
#include "TextBuffers.h"
#include "UiSeam.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <atomic>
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

// ---- batch options and run -----------------------------------------------

bool TfmMain::UpdateBatchOptions(bool bSave)
{
    if (!bSave) {
        edtWidth->setText(QString::number(AppSettings.Width));
        edtHeight->setText(QString::number(AppSettings.Height));
        edtText->setText(QFile::decodeName(AppSettings.AppendText));
        return true;
    }
    QString why;
    if (!ReadBatchFields(&AppSettings, &why)) {
        ShowError(why);
        return false;
    }
    return true;
}

bool TfmMain::ReadBatchFields(AppSettingsRecord *pSettings, QString *pWhy) const
{
    // Stored without loss, pictures keep their size: the greyed fields are
    // neither checked nor stored.
    if (!LosslessInForce(*pSettings)) {
        const int nWidth = SpinEdit::readInteger(edtWidth->text());
        if (nWidth <= 10) {
            *pWhy = tr("The width of new picture is too small.");
            return false;
        }
        pSettings->Width = nWidth;
        const int nHeight = SpinEdit::readInteger(edtHeight->text());
        if (nHeight <= 10) {
            *pWhy = tr("The height of the new picture is too small.");
            return false;
        }
        pSettings->Height = nHeight;
    }
    if (edtText->text().isEmpty()) {
        *pWhy = tr("Invalid appended text for the new picture name.");
        return false;
    }
    // The rule pelorin-batch and the naming follow: no text that leads the
    // new pictures into another folder, or is cut short.
    const QByteArray append = QFile::encodeName(edtText->text());
    switch (FaultOfAppendText(std::string_view(append.constData(), static_cast<size_t>(append.size())))) {
    case AppendTextFault::Slash:
        *pWhy = tr("Invalid appended text for the new picture name: it must not contain \"/\".");
        return false;
    case AppendTextFault::Nul:
        *pWhy = tr("Invalid appended text for the new picture name: it must not contain a NUL character.");
        return false;
    case AppendTextFault::None:
        break;
    }
    CopyCut(pSettings->AppendText, sizeof pSettings->AppendText, edtText->text());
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
    // The previews follow the dialog's choices while it is open, then the
    // settings: the choices kept, or those from before.
    m_pOpenOptions = &dialog;
    connect(&dialog, &TfmOption::choicesChanged, this, &TfmMain::RequestPreviews);
    UiSeam::current().runModal(&dialog);
    m_pOpenOptions = nullptr;
    ShowOptionsInForce();
    RequestPreviews();
}

void TfmMain::ShowOptionsInForce()
{
    const bool bSized = !LosslessInForce(AppSettings);
    for (QWidget *pField : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(edtWidth),
                            static_cast<QWidget *>(Label2), static_cast<QWidget *>(edtHeight)})
        pField->setEnabled(bSized);
    if (!edtNewPic->text().isEmpty())
        edtNewPic->setText(FollowOutputFormat(edtNewPic->text()));
}

void TfmMain::btnMoreOptionClick()
{
    RunOptionsDialog();
}

bool TfmMain::ConvertPicture(PictureEntry *pEntry, bool bOnePic, QString *pWhy)
{
    ConvertStep nStep = CONVERT_OK;
    LibraryFailure failure;
    const bool bConverted = ::ConvertPicture(pEntry, bOnePic, &nStep, &failure);
    if (pWhy)
        *pWhy = bConverted ? QString() : QString::fromStdString(FailureText(nStep, failure));
    return bConverted;
}

void TfmMain::btnConvertClick()
{
    if (m_pRows->rowCount() == 0) {
        ShowError(tr("There is no picture file listed in the table."));
        return;
    }
    const std::vector<PictureEntry *> ticked = m_pRows->TickedEntries();
    const int nTicked = static_cast<int>(ticked.size());
    // The rows of the ticked pictures, for their results.
    std::vector<int> tickedRows;
    for (int row = 0; row < m_pRows->rowCount(); ++row) {
        if (m_pRows->IsTicked(row))
            tickedRows.push_back(row);
    }
    if (nTicked == 0) {
        ShowError(tr("There is no picture selected to be converted. Please select at "
                                 "least one picture for the conversion."));
        return;
    }
    if (!UpdateBatchOptions(true))
        return;

    // The names are settled before the first picture is written: no
    // picture replaces a source of this run or an output of an earlier one.
    // The run is pelorin-batch's (BatchRun.h): pictures that touch one file
    // go in list order on one thread, and the pixel memory in flight stays
    // within the default budget. Each outcome comes back to this thread;
    // the files are those of a run on one thread.
    const AppSettingsRecord settings = AppSettings;
    const std::vector<BatchPicture> pictures =
        PlanBatchRun(std::vector<const PictureEntry *>(ticked.begin(), ticked.end()), settings);
    BatchRunChoices choices;
    choices.nThreads = WorkerThreads();
    choices.pStop = &m_bStopWork;
    std::vector<char> written(ticked.size(), 0);
    std::vector<QString> failureOf(ticked.size());  // "file: step: reason" of each that failed
    int nConverted = 0;
    BatchRunCounts counts;
    bool bClose = false;
    m_bStopWork = false;
    m_bBusy = true;
    // The result columns tell of this run alone.
    m_pRows->ClearResults();
    {
        ShowProgress(true, true);
        WaitCursor wait;
        BackgroundWork work(this, btnCancel, [this] { m_bStopWork = true; }, UsableWhileBusy());
        work.LookBusy();
        work.Run([&] {
            counts = RunBatch(pictures, settings, choices, [&](size_t index, const PictureOutcome &outcome) {
                const QString source = QFile::decodeName(pictures[index].entry.szFileName);
                // The sizes of the files as they are now, read on this
                // thread, not the GUI's.
                PictureListModel::Result result;
                result.nSourceBytes = QFileInfo(source).size();
                if (outcome.status == PictureStatus::Failed) {
                    result.kind = PictureListModel::Result::Kind::Failed;
                    result.why = QString::fromStdString(FailureText(outcome.step, outcome.failure));
                } else {
                    result.kind = PictureListModel::Result::Kind::Written;
                    result.outPath = QFile::decodeName(pictures[index].outPath.c_str());
                    result.nNewBytes = QFileInfo(result.outPath).size();
                }
                work.Post([&, index, source, result] {
                    m_pRows->ShowResult(tickedRows[index], result);
                    UpdateResultColumns();
                    if (result.kind == PictureListModel::Result::Kind::Failed) {
                        failureOf[index] = source + QStringLiteral(": ") + result.why;
                        return;
                    }
                    written[index] = 1;
                    ++nConverted;
                    pbConvert->setValue(static_cast<int>(qint64(nConverted) * 100 / nTicked));
                });
            });
        });
        btnCancel->setEnabled(false);
        pbConvert->setValue(100);
        work.Pause(200);
        ShowProgress(false, false);
        bClose = work.ClosePending();
    }
    m_bBusy = false;
    QStringList renamed;
    QStringList failures;
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (written[i] && pictures[i].nKind != PLANNED_USUAL)
            renamed << QFile::decodeName(pictures[i].outPath.c_str());
        if (!failureOf[i].isEmpty())
            failures << failureOf[i];
    }
    // A run that Cancel (or a close) stopped before its last picture says
    // so; one that went to its end says only its count.
    const bool bCancelled = m_bStopWork && counts.Ended() < nTicked;
    QString text = bCancelled ? tr("Cancelled: %1 pictures converted, %2 not converted.")
                                    .arg(nConverted)
                                    .arg(nTicked - nConverted)
                              : (nConverted > 1 ? tr("%1 pictures converted successfully.")
                                                : tr("%1 picture converted successfully."))
                                    .arg(nConverted);
    if (!renamed.isEmpty())
        text += QStringLiteral("\n\n") + RenamedNote(renamed);
    // The count stays as it is; each picture that failed, and why, is in
    // the box's details, in list order.
    QString details;
    if (!failures.isEmpty())
        details = (failures.size() == 1 ? tr("1 picture was not converted:")
                                        : tr("%1 pictures were not converted:").arg(failures.size())) +
                  QStringLiteral("\n") + failures.join(QStringLiteral("\n"));
    ShowInformation(text, details);
    // A close asked during the run stopped it; the window closes now.
    if (bClose)
        close();
    else
        ListHeldPaths();
}

void TfmMain::btnCancelClick()
{
    // The pictures under way are finished; no further one is started.
    m_bStopWork = true;
    btnCancel->setEnabled(false);
}

void TfmMain::ShowProgress(bool bShow, bool bCancel)
{
    pbConvert->setValue(0);
    pbConvert->setVisible(bShow);
    btnCancel->setEnabled(bShow && bCancel);
    btnCancel->setVisible(bShow && bCancel);
}

QList<QWidget *> TfmMain::UsableWhileBusy() const
{
    return {pTitleBand, pbConvert, scrClient->horizontalScrollBar(), scrClient->verticalScrollBar()};
}
