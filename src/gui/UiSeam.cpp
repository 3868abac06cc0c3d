/*
 * Runs the program's dialogs, wait cursor and shell opens on Qt's widgets, as the default behind a
 * replaceable global pointer. Callers fetch the object through current() and call its virtual
 * methods, so install() redirects later calls without changing them. Dialogs block in a nested
 * event loop until answered. The wait cursor calls push and pop Qt's stack of override cursors, so
 * each begin needs its matching end.
 */
#include "UiSeam.h"

#include "ShellOpen.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace {

UiSeam g_realSeam;
// Never null: it starts at the real seam and install() turns nullptr back into it, so current()
// dereferences it unchecked.
UiSeam *g_pSeam = &g_realSeam;

QMessageBox::Icon toQtIcon(UiSeam::Icon icon)
{
    switch (icon) {
    case UiSeam::Icon::Error: return QMessageBox::Critical;
    case UiSeam::Icon::Question: return QMessageBox::Question;
    case UiSeam::Icon::Information: break;
    }
    return QMessageBox::Information;
}

} // namespace

UiSeam &UiSeam::current()
{
    return *g_pSeam;
}

void UiSeam::install(UiSeam *seam)
{
    g_pSeam = seam ? seam : &g_realSeam;
}

UiSeam::Answer UiSeam::message(QWidget *owner, const QString &caption, const QString &text,
                               Icon icon, Buttons buttons, const QString &details)
{
    QMessageBox box(toQtIcon(icon), caption, text, QMessageBox::NoButton, owner);
    if (!details.isEmpty())
        box.setDetailedText(details);
    if (buttons == Buttons::YesNoCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // A message must be readable while a wait cursor is up.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    // The arrow is stacked above the wait cursor, and popping it after exec() brings the wait
    // cursor back.
    if (waiting)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int result = box.exec();
    if (waiting)
        QApplication::restoreOverrideCursor();
    switch (result) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    default: break;
    }
    // QMessageBox::Ok has no case above, so an Ok box is answered here; with three buttons an
    // unexpected code counts as Cancel.
    return buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::Ok;
}

QStringList UiSeam::openFiles(QWidget *owner, const QString &filter, bool multiple,
                              const QString &startFolder)
{
    QFileDialog dialog(owner);
    // "A (*.a);;B (*.b)" becomes two filters.
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    if (!startFolder.isEmpty())
        dialog.setDirectory(startFolder);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString UiSeam::browseFolder(QWidget *owner, const QString &title, const QString &startFolder)
{
    return QFileDialog::getExistingDirectory(owner, title,
                                             startFolder.isEmpty() ? QDir::homePath() : startFolder,
                                             QFileDialog::ShowDirsOnly);
}

int UiSeam::runModal(QDialog *dialog)
{
    return dialog->exec();
}

void UiSeam::beginWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void UiSeam::endWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

bool UiSeam::shellOpen(const QString &target)
{
    // The named array keeps constData() valid during the call; an empty target is passed as a null
    // pointer.
    const QByteArray bytes = QFile::encodeName(target);
    return ShellOpen(bytes.isEmpty() ? nullptr : bytes.constData());
}
