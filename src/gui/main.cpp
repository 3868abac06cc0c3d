// Pelorin's entry point: the application object, the main window and the
// event loop. Exceptions are shown to the user, never let through Qt.
#include "PictureAllocator.h"
#include "ProgramHelp.h"
#include "StartupArguments.h"
#include "TfmMain.h"
#include "UiSeam.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

void showException(const char *pszWhat)
{
    UiSeam::current().message(QApplication::activeWindow(), QCoreApplication::translate("main", "Error"),
                              QString::fromLocal8Bit(pszWhat ? pszWhat : ""),
                              UiSeam::Icon::Error);
}

// An exception out of an event handler is shown, and the loop goes on.
class PelorinApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            showException(e.what());
        } catch (...) {
            showException("");
        }
        return false;
    }
};

// Without a display Qt would abort with advice to reinstall it. A platform
// chosen by name (QT_QPA_PLATFORM or -platform: offscreen, vnc, ...) is the
// caller's to judge.
bool hasDisplay(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}

// argv as text, for the reading of the command line.
QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    // --help and --version answer without a display. Qt's own options are
    // still in argv here; the other arguments are read once Qt took them.
    const StartupArguments early = ReadStartupArguments(argumentsOf(argc, argv));
    if (early.bHelp) {
        std::fputs(StartupUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (early.bVersion) {
        std::printf("Pelorin %s\n", ProgramVersion().toLocal8Bit().constData());
        return 0;
    }
    if (!hasDisplay(argc, argv)) {
        const QString text = QCoreApplication::translate(
            "main", "Pelorin needs a graphical display (DISPLAY or WAYLAND_DISPLAY is not set)");
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return 1;
    }
    // Past the file size limit (ulimit -f) a write then fails with EFBIG and
    // the save reports it, instead of the program dying mid-save.
    std::signal(SIGXFSZ, SIG_IGN);
    // The listing and the batch run decode on worker threads, as
    // pelorin-batch does.
    KeepPictureBuffersInArenas();
    PelorinApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelorin"));
    const StartupArguments startup = ReadStartupArguments(QCoreApplication::arguments());
    if (!startup.error.isEmpty()) {
        std::fprintf(stderr, "Pelorin: %s\n%s", startup.error.toLocal8Bit().constData(),
                     StartupUsage().toLocal8Bit().constData());
        return 2;
    }
    QStringList missing;
    const QStringList paths = ExistingPaths(startup.paths, &missing);
    for (const QString &path : missing) {
        const QString text = QCoreApplication::translate("main", "no such file or folder: %1").arg(path);
        std::fprintf(stderr, "Pelorin: %s\n", text.toLocal8Bit().constData());
    }
    int nResult = 0;
    try {
        TfmMain *fmMain = new TfmMain;
        if (!fmMain->IsCreated()) {
            // FormCreate has told the user why; end before the window shows.
            delete fmMain;
            return 1;
        }
        fmMain->setAttribute(Qt::WA_DeleteOnClose);
        fmMain->show();
        // Listed once the window shows, with its progress bar, as a drop is.
        if (!paths.isEmpty())
            QTimer::singleShot(0, fmMain, [fmMain, paths] { fmMain->AddDroppedPaths(paths); });
        nResult = app.exec();
    } catch (const std::exception &e) {
        showException(e.what());
    } catch (...) {
        showException("");
    }
    return nResult;
}
