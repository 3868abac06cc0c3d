/*
 * Answers each dialog call at once from what the test prepared, without showing anything.
 * Arguments are recorded before an answer is taken, so a call is logged even when its queue is
 * empty.
 */
#include "FakeUi.h"

#include <QDialog>

UiSeam::Answer FakeUi::message(QWidget *, const QString &caption, const QString &text,
                               Icon icon, Buttons buttons, const QString &details)
{
    messages.append({caption, text, icon, buttons, details});
    if (waitDepth > 0)
        ++messagesUnderWait;
    // A box with only an OK button takes nothing from the queue, which keeps queued answers for
    // real questions.
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    return answers.isEmpty() ? Answer::Cancel : answers.dequeue();
}

QStringList FakeUi::openFiles(QWidget *, const QString &filter, bool multiple,
                              const QString &startFolder)
{
    fileFilters.append(filter);
    fileStarts.append(startFolder);
    fileMultiple.append(multiple);
    return fileAnswers.isEmpty() ? QStringList() : fileAnswers.dequeue();
}

QString FakeUi::browseFolder(QWidget *, const QString &title, const QString &startFolder)
{
    folderTitles.append(title);
    folderStarts.append(startFolder);
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

int FakeUi::runModal(QDialog *dialog)
{
    if (!onModal)
        return QDialog::Rejected;
    return onModal(dialog);
}

bool FakeUi::shellOpen(const QString &target)
{
    opened.append(target);
    // An empty target is recorded too, but reported as failed.
    return !target.isEmpty();
}
