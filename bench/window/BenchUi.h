// BenchUi: answers the window's dialogs for the window's benchmark: the
// folder to add, the files to open, a modal dialog run by a callback, and
// every message kept.
#ifndef PELORIN_BENCH_BENCHUI_H
#define PELORIN_BENCH_BENCHUI_H

#include "UiSeam.h"

#include <QStringList>

#include <functional>

class BenchUi : public UiSeam
{
public:
    Answer message(QWidget *, const QString &, const QString &text, Icon, Buttons, const QString &) override
    {
        messages << text;
        return Answer::Ok;
    }
    QStringList openFiles(QWidget *, const QString &, bool, const QString &) override { return files; }
    QString browseFolder(QWidget *, const QString &, const QString &) override { return folder; }
    int runModal(QDialog *dialog) override { return onModal ? onModal(dialog) : 0; }
    void beginWaitCursor() override {}
    void endWaitCursor() override {}
    bool shellOpen(const QString &) override { return false; }

    QString folder;
    QStringList files;
    std::function<int(QDialog *)> onModal;
    QStringList messages;
};

#endif
