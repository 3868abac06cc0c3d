// UiSeam: every message box, file or folder dialog, modal run, wait cursor
// and shell open of the program's windows goes through here, so that the
// tests can answer dialogs and read messages without a person.
#ifndef PELORIN_UISEAM_H
#define PELORIN_UISEAM_H

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

class UiSeam
{
public:
    enum class Icon { Error, Information, Question };
    enum class Buttons { Ok, YesNoCancel };
    enum class Answer { Ok, Yes, No, Cancel };

    virtual ~UiSeam() = default;

    // A modal message box over owner with this caption, icon and text;
    // details (empty: none) go into the box's detailed text, behind its
    // "Show Details..." button, so the text itself stays as it is.
    virtual Answer message(QWidget *owner, const QString &caption, const QString &text,
                           Icon icon, Buttons buttons = Buttons::Ok,
                           const QString &details = QString());

    // The open-file dialog; an empty list when cancelled. filter may hold
    // several filters parted by ";;", the first chosen. startFolder (empty:
    // the dialog's own choice) is the folder it opens in.
    virtual QStringList openFiles(QWidget *owner, const QString &filter, bool multiple,
                                  const QString &startFolder = QString());

    // The folder browser with this title, opened in startFolder (empty: the
    // home folder); empty when cancelled.
    virtual QString browseFolder(QWidget *owner, const QString &title,
                                 const QString &startFolder = QString());

    // Runs dialog modally and returns its result code.
    virtual int runModal(QDialog *dialog);

    virtual void beginWaitCursor();
    virtual void endWaitCursor();

    // Opens a web address or a file with the desktop's default handler.
    virtual bool shellOpen(const QString &target);

    // The seam in use; the real dialogs until install() puts another in
    // place (nullptr puts the real ones back). Not owned.
    static UiSeam &current();
    static void install(UiSeam *seam);
};

// Shows the wait cursor for its lifetime, so every return path puts the
// arrow back.
class WaitCursor
{
public:
    WaitCursor() { UiSeam::current().beginWaitCursor(); }
    ~WaitCursor() { UiSeam::current().endWaitCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

#endif
