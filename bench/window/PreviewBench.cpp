#include "PreviewBench.h"

#include "AppSettings.h"
#include "BenchUi.h"
#include "BestTime.h"
#include "ConversionPlan.h"
#include "ConvertPicture.h"
#include "ImageLibrary.h"
#include "ImageSurface.h"
#include "LibjpegReference.h"
#include "Option.h"
#include "PicFileMgr.h"
#include "PicPanel.h"
#include "PictureListModel.h"
#include "SpinEdit.h"
#include "TfmMain.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A photo of 4000 x 3000 pixels: photos at their own size side by side, row
// after row (as many times as it takes), written at quality 92.
bool MakeTwelveMegapixels(const QStringList &photos, const QString &path)
{
    QImage canvas(4000, 3000, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    DeviceContext dc = DeviceContextOver(canvas);
    int x = 0, y = 0, nRowHeight = 0;
    for (int i = 0; y < canvas.height(); ++i) {
        const QByteArray photo = QFile::encodeName(photos[i % photos.size()]);
        int32_t size[2] = {0, 0};
        if (!ImageLibrary::GetImageSize(photo.constData(), size) || size[0] <= 0 || size[1] <= 0
            || !ImageLibrary::DrawImageOnDC(photo.constData(), &dc, x, y))
            return false;
        nRowHeight = std::max(nRowHeight, size[1]);
        x += size[0];
        if (x >= canvas.width()) {
            x = 0;
            y += nRowHeight;
            nRowHeight = 0;
        }
    }
    // Wallpapers are smoother than a camera's photos, which carry the
    // sensor's noise: some of it (a few levels either way) makes the file
    // as large as a camera's, and its decode as slow.
    uint32_t rng = 12345;
    for (int row = 0; row < canvas.height(); ++row) {
        uchar *pPixel = canvas.scanLine(row);
        for (int i = 0; i < canvas.width() * 4; ++i) {
            if (i % 4 == 3)
                continue;
            rng = rng * 1664525u + 1013904223u;
            const int noise = int((rng >> 24) % 13) + int((rng >> 16) % 13) - 12;
            pPixel[i] = uchar(std::clamp(int(pPixel[i]) + noise, 0, 255));
        }
    }
    return ImageLibrary::CaptureDCToJPEG(&dc, RECT{0, 0, 4000, 3000}, QFile::encodeName(path).constData(), 92) != 0;
}

// Runs change, then handles the window's events until preview has shown
// a new picture; seconds from the change to then.
double TimeToPicture(ResultPreview *preview, const std::function<void()> &change)
{
    bool bMade = false;
    // Connected after the window's own handler: runs once it has shown it.
    const QMetaObject::Connection made = QObject::connect(preview, &ResultPreview::made, [&] { bMade = true; });
    QElapsedTimer timer;
    timer.start();
    change();
    while (!bMade)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = timer.nsecsElapsed() / 1e9;
    QObject::disconnect(made);
    return seconds;
}

// Handles the window's events until preview has nothing left to do.
void Settle(ResultPreview *preview)
{
    while (!preview->IsIdle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

// The quality of the open options dialog changed times over, between 79
// and 80, each time timed to the new picture.
std::vector<double> TimeQualityChanges(BenchUi &ui, QPushButton *moreOptions, ResultPreview *preview, int times)
{
    std::vector<double> seconds;
    ui.onModal = [&](QDialog *dialog) {
        auto *options = qobject_cast<TfmOption *>(dialog);
        for (int i = 0; options && i < times; ++i)
            seconds.push_back(TimeToPicture(preview, [&] {
                options->edtQuality->setText(QString::number(i % 2 == 0 ? 79 : 80));
            }));
        return int(QDialog::Rejected);
    };
    moreOptions->click();
    ui.onModal = nullptr;
    // The choices from before come back once the dialog is gone.
    Settle(preview);
    std::sort(seconds.begin(), seconds.end());
    return seconds;
}

double Median(const std::vector<double> &sorted)
{
    return sorted.empty() ? 0 : sorted[sorted.size() / 2];
}

bool Failed(const char *what)
{
    std::fprintf(stderr, "bench-window: preview: %s\n", what);
    return false;
}

} // namespace

bool BenchPreview(BenchUi &ui, const QStringList &photos, const QString &work, int changes)
{
    const QString twelve = work + QStringLiteral("/twelve.jpg");
    const QString twelveToo = work + QStringLiteral("/twelve-too.jpg");
    if (photos.isEmpty() || !LoadImageLibrary())
        return Failed("no photos, or no library");
    const bool bMade = MakeTwelveMegapixels(photos, twelve);
    FreeImageLibrary();
    QFile::remove(twelveToo);
    if (!bMade || !QFile::copy(twelve, twelveToo))
        return Failed("the 12 MP photo could not be made");

    // Everything on one core, the preview's thread too (it starts later
    // and takes this thread's affinity).
    cpu_set_t before;
    CPU_ZERO(&before);
    sched_getaffinity(0, sizeof before, &before);
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &before))
        ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);

    auto window = std::make_unique<TfmMain>();
    window->show();
    QCoreApplication::processEvents();
    AppSettings.Quality = 80;
    AppSettings.OneNewWidth = 640;
    AppSettings.OneNewHeight = 480;
    AppSettings.Width = 640;
    AppSettings.Height = 480;
    window->UpdateBatchOptions(false);
    window->UpdateOnePicOptions(nullptr, false);

    // The single picture page, the whole photo to 640 x 480.
    window->pcMain->setCurrentWidget(window->tOne);
    ui.files = {twelve};
    window->btnBrowseClick();
    const double firstOne = TimeToPicture(window->OnePicPreview(), [&] { window->chkPreview2->setChecked(true); });
    const std::vector<double> onePage = TimeQualityChanges(ui, window->btnMoreOption2, window->OnePicPreview(), changes);
    if (!window->OnePicResult().bWritten || window->OnePicResult().size != QSize(640, 480))
        return Failed("the single page's preview is not a 640 x 480 picture");
    window->chkPreview2->setChecked(false);

    // The batch page's box, the highlighted photo to 640 x 480; then the
    // highlight moved to the other copy (which also draws the photo into
    // the box, as the box always did).
    window->pcMain->setCurrentWidget(window->tMore);
    ui.files = {twelve, twelveToo};
    window->btnAddPicClick();
    const double firstBox = TimeToPicture(window->BoxPreview(), [&] { window->chkPreview->setChecked(true); });
    const std::vector<double> box = TimeQualityChanges(ui, window->btnMoreOption, window->BoxPreview(), changes);
    std::vector<double> moves;
    for (int i = 0; i < changes; ++i)
        moves.push_back(TimeToPicture(window->BoxPreview(), [&] {
            window->lvPic->selectionModel()->setCurrentIndex(window->Rows()->index((i + 1) % 2, 0),
                                                            QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
        }));
    std::sort(moves.begin(), moves.end());
    if (!window->BoxResult().bWritten)
        return Failed("the box's preview failed");
    window.reset();

    // The same conversion without the window, and on plain libjpeg-turbo.
    PictureEntry entry;
    qstrncpy(entry.szFileName, QFile::encodeName(twelve).constData(), sizeof entry.szFileName);
    if (!LoadImageLibrary() || !ReadPictureInfo(&entry))
        return Failed("the photo does not measure");
    AppSettingsRecord settings = AppSettings;
    settings.OneFullPic = true;
    const ConversionPlan plan = PlanConversion(settings, true);
    const QByteArray out = QFile::encodeName(work + QStringLiteral("/plan.jpg"));
    const int rounds = std::max(3, changes / 2);
    const double planned = Best(rounds, nullptr, [&] { ConvertWithPlan(&entry, plan, out.constData()); });
    FreeImageLibrary();
    const QByteArray source = QFile::encodeName(twelve);
    const QByteArray reference = QFile::encodeName(work + QStringLiteral("/libjpeg.jpg"));
    const double libjpeg = Best(rounds, nullptr, [&] {
        ConvertWithLibjpeg(source.constData(), reference.constData(), 640, 480, 80);
    });
    sched_setaffinity(0, sizeof before, &before);

    const auto row = [](const char *label, double median, double best, const char *note) {
        std::printf("  %-72s %7.3f", label, median);
        if (best >= 0)
            std::printf("  %7.3f", best);
        std::printf("%s\n", note);
    };
    std::printf("\nPreview of a 4000 x 3000 photo (%.1f MB) as 640 x 480 at quality 80,\n", QFileInfo(twelve).size() / 1e6);
    std::printf("on one core, %d changes alternately to 79 and 80 (seconds)\n", changes);
    std::printf("  %-72s %7s  %7s\n", "", "median", "best");
    row("single page: quality changed in the options dialog, to the new picture", Median(onePage),
        onePage.empty() ? 0 : onePage.front(), "   (goal: under 0.3)");
    row("single page: \"Preview\" ticked, to the first picture", firstOne, -1, "");
    row("batch box: quality changed, to the new picture", Median(box), box.empty() ? 0 : box.front(), "");
    row("batch box: another row highlighted (drawn in the box too), to its new", Median(moves),
        moves.empty() ? 0 : moves.front(), "");
    row("batch box: \"Preview\" ticked, to the first picture", firstBox, -1, "");
    row("of each: the quiet time a change waits for", ResultPreview::kQuietMs / 1000.0, -1, "");
    row("beside it: the single page's conversion alone (ConvertWithPlan)", planned, -1, "   (best)");
    row("beside it: plain libjpeg-turbo, decode + sample + encode", libjpeg, -1, "   (best)");
    return true;
}
