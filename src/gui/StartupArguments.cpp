/*
 * Turns the command line into paths, flags and one error message in a single pass.
 * ReadStartupArguments looks only at the text of each argument; ExistingPaths then separates the
 * paths found on disk from those that are not.
 */
#include "StartupArguments.h"

#include <QCoreApplication>
#include <QFileInfo>

StartupArguments ReadStartupArguments(const QStringList &arguments)
{
    StartupArguments result;
    bool bOptionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!bOptionsEnded && argument == QLatin1String("--")) {
            bOptionsEnded = true;
            continue;
        }
        // A second "--" or a "-h" after the first "--" lands in paths, since bOptionsEnded
        // switches this test off. An empty argument also becomes a path.
        if (!bOptionsEnded && argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
                result.bHelp = true;
            } else if (argument == QLatin1String("--version")) {
                result.bVersion = true;
            } else if (result.error.isEmpty()) {
                // The first unknown option is the one reported: "-x -y" names -x. Reading goes on,
                // so a later --help still sets its flag.
                result.error = QCoreApplication::translate("StartupArguments", "unknown option '%1'")
                                   .arg(argument);
            }
            continue;
        }
        result.paths.append(argument);
    }
    return result;
}

QStringList ExistingPaths(const QStringList &paths, QStringList *pMissing)
{
    QStringList existing;
    for (const QString &path : paths) {
        // A relative path is resolved against the current directory, so that must not change
        // beforehand. A link whose target is gone counts as missing.
        const QFileInfo info(path);
        if (info.exists())
            existing.append(info.absoluteFilePath());
        else
            pMissing->append(path);
    }
    return existing;
}

QString StartupUsage()
{
    return QCoreApplication::translate(
        "StartupArguments",
        "Usage: Pelorin [PICTURE | FOLDER]...\n"
        "Starts the window. The pictures and folders named are listed on the\n"
        "\"Convert Multiple Pictures\" page, as if they had been dropped on it:\n"
        "a folder gives its *.jpg pictures (with those of its sub-folders when\n"
        "\"Include sub-folders\" is ticked, and every picture type when \"All\n"
        "picture types\" is).\n"
        "\n"
        "  --help     show this text and exit\n"
        "  --version  show the version and exit\n"
        "  --         every later argument is a picture or folder\n");
}
