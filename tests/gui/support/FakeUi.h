// FakeUi: replaces every dialog of the program's windows. It answers
// from queues the test fills, records each message (caption, icon, text,
// details),
// and hands modal dialogs to a callback instead of running them.
#ifndef PELORIN_TESTS_FAKEUI_H
#define PELORIN_TESTS_FAKEUI_H

#include "UiSeam.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

class FakeUi : public UiSeam
{
public:
    struct Message {
        QString caption;
        QString text;
        Icon icon;
        Buttons buttons;
        QString details;  // the box's detailed text; empty when it has none
    };

    FakeUi() { UiSeam::install(this); }
    ~FakeUi() override
    {
        if (&UiSeam::current() == this)
            UiSeam::install(nullptr);
    }

    Answer message(QWidget *, const QString &caption, const QString &text, Icon icon,
                   Buttons buttons, const QString &details) override;
    QStringList openFiles(QWidget *, const QString &filter, bool multiple,
                          const QString &startFolder) override;
    QString browseFolder(QWidget *, const QString &title, const QString &startFolder) override;
    int runModal(QDialog *dialog) override;
    void beginWaitCursor() override
    {
        ++waitDepth;
        ++waitCount;
    }
    void endWaitCursor() override { --waitDepth; }
    bool shellOpen(const QString &target) override;

    // The last message, or an empty one.
    Message last() const { return messages.isEmpty() ? Message{{}, {}, Icon::Error, Buttons::Ok, {}} : messages.last(); }

    QList<Message> messages;
    QQueue<Answer> answers;          // for questions; Cancel when empty
    QQueue<QStringList> fileAnswers; // for the open dialog; cancelled when empty
    QQueue<QString> folderAnswers;   // for the folder browser; cancelled when empty
    QStringList fileFilters;         // every filter the open dialog was given
    QList<bool> fileMultiple;        // whether each open allowed several files
    QStringList folderTitles;        // every title the folder browser was given
    QStringList fileStarts;          // the folder each open dialog opened in
    QStringList folderStarts;        // the folder each folder browser opened in
    QStringList opened;              // every target handed to the desktop
    std::function<int(QDialog *)> onModal; // runs each modal dialog; rejects when unset
    int waitDepth = 0;
    int waitCount = 0;               // wait cursors shown so far
    // Messages shown while a wait cursor was up, which would hide it.
    int messagesUnderWait = 0;
};

#endif
