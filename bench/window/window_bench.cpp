// The window's benchmark: listing a folder of photos one by one (as the
// picture list measured them before, every row shown at the end) beside
// the batch page's "Add Directory" on one thread and on every core, with
// the time to its first and last row; ticking and removing every row
// beside Qt's own views doing the same; and the batch page's "&Convert
// Now!" on one thread and on every core beside pelorin-batch on the same
// photos; and "Preview" of a 12 MP photo made of the first eight, timed on
// one core from an option change to the new picture (PreviewBench.h).
// Drives the real window (offscreen), its dialogs answered by the program.
//
//   bench-window CORPUS WORKDIR PELORIN_BATCH [RUN_COUNT [ROUNDS]]
//
// CORPUS holds the photos (*.jpg); RUN_COUNT (default 200) of them, the
// first in list order, are converted; each time is the best of ROUNDS
// (default 3). WORKDIR receives the settings file and the outputs.
#include "AppSettings.h"
#include "BatchRunner.h"
#include "BenchUi.h"
#include "BestTime.h"
#include "PicFileMgr.h"
#include "PictureAllocator.h"
#include "PictureListModel.h"
#include "PreviewBench.h"
#include "TfmMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

void FreshFolder(const QString &path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

int FilesIn(const QString &path)
{
    return static_cast<int>(QDir(path).entryList(QDir::Files).size());
}

// One listing by the window: when its first row showed, when its last row
// showed, when it was done (every picture measured in full); seconds.
struct ListingTimes {
    double first = 0;
    double last = 0;
    double done = 0;
};

ListingTimes Faster(const ListingTimes &a, const ListingTimes &b)
{
    return a.done <= b.done ? a : b;
}

[[noreturn]] void Fail(const QString &text)
{
    std::fprintf(stderr, "bench-window: %s\n", qPrintable(text));
    std::exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    // As the program's own main does.
    KeepPictureBuffersInArenas();
    QApplication app(argc, argv);
    if (argc < 4)
        Fail(QStringLiteral("usage: bench-window CORPUS WORKDIR PELORIN_BATCH [RUN_COUNT [ROUNDS]]"));
    const QString corpus = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString work = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    const QString batch = QString::fromLocal8Bit(argv[3]);
    const int runCount = argc > 4 ? std::atoi(argv[4]) : 200;
    const int rounds = argc > 5 ? std::max(1, std::atoi(argv[5])) : 3;
    QDir().mkpath(work);
    SetSettingsFilePath(QFile::encodeName(work + "/pelorin.ini").constData());
    BenchUi ui;
    UiSeam::install(&ui);
    ui.folder = corpus;
    const QByteArray corpusBytes = QFile::encodeName(corpus);
    const int cores = AvailableCores();

    // ---- listing ---------------------------------------------------------
    int listed = 0;
    // The listings on one thread take minutes for thousands of photos: one
    // round of each is enough to be steady.
    const double serialList = Best(1, nullptr, [&] {
        PicFileMgr list;
        list.AddDirectory(corpusBytes.constData());
        listed = static_cast<int>(list.GetCount());
    });
    if (listed == 0)
        Fail(QStringLiteral("no photos in ") + corpus);
    // The same measuring on every core without the window: what the window
    // adds is the difference.
    auto poolOn = [&](int threads, int times_) {
        return Best(times_, nullptr, [&] {
            PicFileMgr list;
            std::vector<PictureEntry *> fresh;
            DirectoryListing how;
            how.pUnmeasured = &fresh;
            list.AddDirectory(corpusBytes.constData(), how);
            PicFileMgr::MeasurePictures(fresh, threads, {});
        });
    };
    std::vector<std::pair<int, double>> poolLists;
    for (int threads = 2; threads < cores; threads *= 4)
        poolLists.emplace_back(threads, poolOn(threads, 1));
    const double poolList = poolOn(cores, rounds);
    std::unique_ptr<TfmMain> window;
    auto openWindow = [&] {
        window.reset();
        window = std::make_unique<TfmMain>();
        if (!window->IsCreated())
            Fail(QStringLiteral("the window could not start"));
        window->show();
        QCoreApplication::processEvents();
    };
    auto windowListing = [&](int threads, int times_) {
        ListingTimes best{0, 0, std::numeric_limits<double>::max()};
        for (int i = 0; i < times_; ++i) {
            openWindow();
            window->SetWorkerThreads(threads);
            ListingTimes times;
            QElapsedTimer timer;
            QObject::connect(window->Rows(), &QAbstractItemModel::rowsInserted, window.get(),
                             [&](const QModelIndex &, int first, int last) {
                                 if (first == 0)
                                     times.first = timer.nsecsElapsed() / 1e9;
                                 if (last + 1 == listed)
                                     times.last = timer.nsecsElapsed() / 1e9;
                             });
            timer.start();
            window->btnAddDirClick();
            times.done = timer.nsecsElapsed() / 1e9;
            best = Faster(best, times);
        }
        if (window->Rows()->rowCount() != listed)
            Fail(QStringLiteral("the window listed %1 of %2").arg(window->Rows()->rowCount()).arg(listed));
        return best;
    };
    const ListingTimes windowOneList = windowListing(1, 1);
    const ListingTimes windowList = windowListing(cores, rounds);

    // ---- ticking and removing every row ------------------------------------
    // The window's buttons on the rows listed just now, beside Qt's item
    // widget removing row by row as the list did before (without the
    // preview it drew for each) and Qt's item model removing them all in
    // one call: the least a view of as many rows takes.
    const double tickAll = Best(rounds, [&] { window->btnClearClick(); }, [&] { window->btnSelAllClick(); });
    std::vector<QString> names;
    for (int i = 0; i < listed; ++i)
        names.push_back(window->Rows()->index(i, 0).data().toString());
    const double windowRemove = Best(1, [&] { window->btnSelAllClick(); }, [&] {
        window->btnDelClick();
        QCoreApplication::processEvents();
    });
    if (window->Rows()->rowCount() != 0)
        Fail(QStringLiteral("the window kept %1 rows").arg(window->Rows()->rowCount()));
    QTreeWidget widgetList;
    widgetList.setColumnCount(4);
    widgetList.show();
    const double widgetRemove = Best(rounds, [&] {
        widgetList.clear();
        for (const QString &name : names) {
            auto *item = new QTreeWidgetItem({name, QStringLiteral("2560"), QStringLiteral("1920"), QStringLiteral("1 KB")});
            item->setCheckState(0, Qt::Checked);
            widgetList.addTopLevelItem(item);
        }
        widgetList.setCurrentItem(widgetList.topLevelItem(0));
        QCoreApplication::processEvents();
    }, [&] {
        for (int i = 0; i < widgetList.topLevelItemCount();) {
            if (widgetList.topLevelItem(i)->checkState(0) == Qt::Checked)
                delete widgetList.takeTopLevelItem(i);
            else
                ++i;
        }
        QCoreApplication::processEvents();
    });
    QStandardItemModel itemModel;
    QTreeView modelView;
    modelView.setModel(&itemModel);
    modelView.setUniformRowHeights(true);
    modelView.show();
    const double modelRemove = Best(rounds, [&] {
        itemModel.clear();
        for (const QString &name : names)
            itemModel.appendRow({new QStandardItem(name), new QStandardItem(QStringLiteral("2560")),
                                 new QStandardItem(QStringLiteral("1920")), new QStandardItem(QStringLiteral("1 KB"))});
        QCoreApplication::processEvents();
    }, [&] {
        itemModel.removeRows(0, itemModel.rowCount());
        QCoreApplication::processEvents();
    });
    openWindow();
    window->btnAddDirClick();

    // ---- batch run ---------------------------------------------------------
    const int count = std::min(runCount, listed);
    for (int i = 0; i < count; ++i)
        window->Rows()->setData(window->Rows()->index(i, 0), Qt::Checked, Qt::CheckStateRole);
    const QString windowOut = work + "/out-window";
    auto windowRun = [&](int threads) {
        window->SetWorkerThreads(threads);
        return Best(rounds, [&] {
            FreshFolder(windowOut);
            qstrncpy(AppSettings.OutputPath, QFile::encodeName(windowOut).constData(),
                     sizeof AppSettings.OutputPath);
        }, [&] { window->btnConvertClick(); });
    };
    const double windowOne = windowRun(1);
    const double windowAll = windowRun(0);
    const QString expected = QStringLiteral("%1 pictures converted successfully.").arg(count);
    if (ui.messages.isEmpty() || ui.messages.last() != expected || FilesIn(windowOut) != count)
        Fail(QStringLiteral("the window's run said \"%1\"").arg(ui.messages.value(ui.messages.size() - 1)));

    QStringList args;
    const QString cliOut = work + "/out-cli";
    args << "--width" << QString::number(AppSettings.Width) << "--height" << QString::number(AppSettings.Height)
         << "--quality" << QString::number(AppSettings.Quality) << "--append"
         << QFile::decodeName(AppSettings.AppendText) << "--output" << cliOut << "--";
    for (int i = 0; i < count; ++i)
        args << window->Rows()->index(i, 0).data().toString();
    const double cliAll = Best(rounds, [&] { FreshFolder(cliOut); }, [&] {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(batch, args);
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            Fail(QStringLiteral("pelorin-batch failed: ") + QString::fromLocal8Bit(process.readAll().right(2000)));
    });
    if (FilesIn(cliOut) != count)
        Fail(QStringLiteral("pelorin-batch wrote %1 of %2 files").arg(FilesIn(cliOut)).arg(count));
    window.reset();

    // The run ends with the progress bar at 100 for 200 ms, as it always did.
    const double pause = 0.2;
    std::printf("The window's benchmark: %d cores, best of %d rounds\n\n", cores, rounds);
    std::printf("Listing %d photos (Add Directory)          seconds   speed-up\n", listed);
    std::printf("  one by one, as the list measured before  %7.3f     1.00 x   (every row shown at the end)\n",
                serialList);
    for (const auto &row : poolLists)
        std::printf("  the measuring alone, %2d threads          %7.3f   %6.2f x\n", row.first, row.second,
                    serialList / row.second);
    std::printf("  the measuring alone, on every core       %7.3f   %6.2f x\n", poolList, serialList / poolList);
    std::printf("  the window, one thread: all measured      %7.3f   %6.2f x\n", windowOneList.done,
                serialList / windowOneList.done);
    std::printf("    first row shown after                  %7.3f             (goal: under 0.3)\n", windowOneList.first);
    std::printf("    last row shown after                   %7.3f\n", windowOneList.last);
    std::printf("  the window, on every core: all measured  %7.3f   %6.2f x   (goal: at least %.1f x)\n",
                windowList.done, serialList / windowList.done, 0.8 * cores);
    std::printf("    first row shown after                  %7.3f             (goal: under 0.3)\n", windowList.first);
    std::printf("    last row shown after                   %7.3f\n", windowList.last);
    std::printf("\nEvery one of %d rows                        seconds\n", listed);
    std::printf("  ticked (Select All)                      %7.3f             (goal: under 0.3)\n", tickAll);
    std::printf("  removed (Remove Selected), the window    %7.3f             (goal: under 0.3)\n", windowRemove);
    std::printf("  removed row by row from a QTreeWidget    %7.3f\n", widgetRemove);
    std::printf("  removed at once from a QStandardItemModel %6.3f\n", modelRemove);
    std::printf("\nConverting %d photos (Convert Now!)        seconds   beside pelorin-batch\n", count);
    std::printf("  the window, one thread, as before        %7.3f   %6.2f x\n", windowOne, windowOne / cliAll);
    std::printf("  the window, on every core                %7.3f   %6.2f x\n", windowAll, windowAll / cliAll);
    std::printf("  the same, less the 200 ms at the end     %7.3f   %6.2f x\n", windowAll - pause,
                (windowAll - pause) / cliAll);
    std::printf("  pelorin-batch, on every core             %7.3f     1.00 x\n", cliAll);

    QStringList photos;
    for (const QString &name : QDir(corpus).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name).mid(0, 8))
        photos << corpus + QLatin1Char('/') + name;
    return BenchPreview(ui, photos, work, 10) ? 0 : 1;
}
