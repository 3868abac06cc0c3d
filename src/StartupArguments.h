// StartupArguments: what Pelorin's command line asks for. A file manager's
// "Open With" and the desktop entry's %F pass pictures and folders, which
// the batch page lists at the start as if they had been dropped on it;
// --help and --version print and end.
#ifndef PELORIN_STARTUPARGUMENTS_H
#define PELORIN_STARTUPARGUMENTS_H

#include <QString>
#include <QStringList>

struct StartupArguments {
    QStringList paths;    // absolute, in the order given, each one that exists
    QStringList missing;  // the ones given that do not exist, as given
    bool bHelp = false;
    bool bVersion = false;
    QString error;        // an unknown option, for the message; empty when none
};

// Reads arguments as QCoreApplication::arguments() gives them (the program
// first, the options Qt takes for itself already removed). A "-" alone, and
// every argument after "--", is a path.
StartupArguments ReadStartupArguments(const QStringList &arguments);

// The usage text of --help, and of an unknown option after its message.
QString StartupUsage();

#endif
