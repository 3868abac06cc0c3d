// Pelorin's command line: the pictures and folders it is started with (as a
// file manager's "Open With" passes them), --help and --version, and an
// unknown option.
#include "StartupArguments.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// The first two tests call the parser directly with argument lists; the last starts the built
// program as a child process.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void pathsAreTakenInOrderAndMissingOnesSetApart();
    void optionsAndTheEndOfOptions();
    void helpAndVersionNeedNoDisplay();
};

void TestCommandLine::pathsAreTakenInOrderAndMissingOnesSetApart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("photos")));
    // The space in the name checks that an argument is taken whole. An empty file will do, as only
    // its existence matters here.
    QFile picture(dir.filePath(QStringLiteral("b c.jpg")));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.close();
    // The relative name "b c.jpg" is looked up from the current folder, and is expected back as a
    // full path.
    QVERIFY(QDir::setCurrent(dir.path()));

    const StartupArguments read = ReadStartupArguments(
        {QStringLiteral("Pelorin"), QStringLiteral("b c.jpg"), QStringLiteral("gone.jpg"),
         dir.filePath(QStringLiteral("photos")), QStringLiteral("-")});
    QStringList missing;
    QCOMPARE(ExistingPaths(read.paths, &missing), QStringList({dir.filePath(QStringLiteral("b c.jpg")),
                                                             dir.filePath(QStringLiteral("photos"))}));
    // Missing names come back as they were typed, not made absolute. A lone "-" counts as a path
    // rather than an option, and lands here because no such file exists.
    QCOMPARE(missing, QStringList({QStringLiteral("gone.jpg"), QStringLiteral("-")}));
    QVERIFY(read.error.isEmpty());
    QVERIFY(!read.bHelp && !read.bVersion);
    QVERIFY(ReadStartupArguments({QStringLiteral("Pelorin")}).paths.isEmpty());
}

void TestCommandLine::optionsAndTheEndOfOptions()
{
    // One option does not end the reading: both flags are set, in either spelling.
    StartupArguments read = ReadStartupArguments(
        {QStringLiteral("Pelorin"), QStringLiteral("--version"), QStringLiteral("-h")});
    QVERIFY(read.bHelp && read.bVersion);
    QVERIFY(read.error.isEmpty());

    read = ReadStartupArguments({QStringLiteral("Pelorin"), QStringLiteral("--colour"),
                                 QStringLiteral("-x")});
    QCOMPARE(read.error, QStringLiteral("unknown option '--colour'"));  // the first one

    // After "--" a name that begins with a dash is a path.
    read = ReadStartupArguments({QStringLiteral("Pelorin"), QStringLiteral("--"), QStringLiteral("--help"),
                                 QStringLiteral("-x.jpg")});
    QVERIFY(!read.bHelp);
    QVERIFY(read.error.isEmpty());
    // The "--" itself is dropped, and what follows keeps its order.
    QCOMPARE(read.paths, QStringList({QStringLiteral("--help"), QStringLiteral("-x.jpg")}));
}

// The program itself, with no display at all.
void TestCommandLine::helpAndVersionNeedNoDisplay()
{
    // Only the variables that lead to a display are taken out; the rest stays as the child may
    // need it to start.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // Returns the exit code, or -1 if the program did not start, ran past 30 seconds or crashed,
    // so a failure cannot pass for the expected 0 or 2. In the first two cases the buffers keep
    // the previous run's output.
    auto run = [&](const QStringList &arguments, QByteArray *pOut, QByteArray *pErr) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(PELORIN_EXE), arguments);
        if (!program.waitForFinished(30000))
            return -1;
        *pOut = program.readAllStandardOutput();
        *pErr = program.readAllStandardError();
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    };
    QByteArray out, err;
    QCOMPARE(run({QStringLiteral("--version")}, &out, &err), 0);
    QVERIFY2(out.startsWith("Pelorin ") && out.endsWith("\n"), out.constData());
    QCOMPARE(run({QStringLiteral("--help")}, &out, &err), 0);
    QVERIFY2(out.startsWith("Usage: Pelorin [PICTURE | FOLDER]...\n"), out.constData());
    // Each run overwrites both buffers, so this speaks for --help alone.
    QVERIFY(err.isEmpty());

    // An unknown option is refused once there is a display to start on.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QCOMPARE(run({QStringLiteral("--colour")}, &out, &err), 2);
    // Searches within the output instead of comparing it whole, so other lines on standard error
    // do no harm.
    QVERIFY2(err.contains("Pelorin: unknown option '--colour'\nUsage: Pelorin"), err.constData());
}

QTEST_MAIN(TestCommandLine)
#include "test_CommandLine.moc"
