// StartupArguments: what Pelorin's command line asks for. A file manager's
// "Open With" and the desktop entry's %F pass pictures and folders, which
// the batch page lists at the start as if they had been dropped on it;
// --help and --version print and end.
#ifndef PELORIN_STARTUPARGUMENTS_H
#define PELORIN_STARTUPARGUMENTS_H

#include <QString>
#include <QStringList>

struct StartupArguments {
    QStringList paths;  // as given, in order
    bool bHelp = false;
    bool bVersion = false;
    QString error;        // an unknown option, for the message; empty when none
};

// Reads arguments as QCoreApplication::arguments() gives them (the program
// first, the options Qt takes for itself already removed). A "-" alone, and
// every argument after "--", is a path. Nothing is looked up on the disk.
StartupArguments ReadStartupArguments(const QStringList &arguments);

// The paths that exist, made absolute, in order; *pMissing (not NULL)
// receives the others as given.
QStringList ExistingPaths(const QStringList &paths, QStringList *pMissing);

// The usage text of --help, and of an unknown option after its message.
QString StartupUsage();

#endif
