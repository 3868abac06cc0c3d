// The windows on any screen: run by CTest on screens of 1600 x 1000 and
// 1280 x 800 at QT_SCALE_FACTOR 1, 1.5, 2 and 3. A window never opens larger
// than the screen's available area, and every control can be brought into
// view and is then the widget under its own centre; where the design fits,
// the window keeps it. At scale 2 on 1600 x 1000 the suite also writes the
// screenshots of the window as such a screen shows it.
#include "Fixtures.h"
#include "Option.h"
#include "PicPanel.h"
#include "ScreenPlacement.h"
#include "WindowHarness.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

// The controls of a form a user acts on, where they are on show.
QList<QWidget *> ControlsOf(QWidget *content)
{
    QList<QWidget *> controls;
    for (QWidget *widget : content->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(content) || widget->focusProxy())
            continue;
        if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QAbstractSpinBox *>(widget)
            || (qobject_cast<QLineEdit *>(widget) && !qobject_cast<QAbstractSpinBox *>(widget->parentWidget()))
            || qobject_cast<QAbstractItemView *>(widget) || qobject_cast<PicPanel *>(widget))
            controls << widget;
    }
    return controls;
}

// Brings control into view in scroll and checks that it is then on the
// screen and is what a click at the centre of its shown part would hit.
bool Reachable(QScrollArea *scroll, QWidget *control, QString *why)
{
    // Scrolled as a user scrolls: until the whole control shows, or as much
    // of it from its top-left corner as the view holds.
    QWidget *viewport = scroll->viewport();
    const QRect inContent(control->mapTo(scroll->widget(), QPoint(0, 0)), control->size());
    const auto showAlong = [](QScrollBar *bar, int from, int length, int view) {
        int value = bar->value();
        if (from + length > value + view)
            value = from + length - view;
        if (from < value)
            value = from;
        bar->setValue(value);
    };
    showAlong(scroll->horizontalScrollBar(), inContent.left(), inContent.width(), viewport->width());
    showAlong(scroll->verticalScrollBar(), inContent.top(), inContent.height(), viewport->height());
    QCoreApplication::processEvents();
    const QRect area(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
    const QRect shown = area & at;
    // A control larger than the view shows as much of itself as the view holds.
    const bool bShownWhole = shown.width() >= qMin(at.width(), area.width()) - 1
                             && shown.height() >= qMin(at.height(), area.height()) - 1;
    const QRect screen = control->screen()->availableGeometry();
    QWidget *hit = QApplication::widgetAt(shown.center());
    const bool bHit = hit && (hit == control || control->isAncestorOf(hit));
    if (bShownWhole && screen.contains(shown) && bHit)
        return true;
    *why = QStringLiteral("%1: in view %11,%12 %13x%14, shown %2,%3 %4x%5 of %6x%7 on the screen %8x%9, under its centre %10")
               .arg(control->objectName())
               .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
               .arg(at.width()).arg(at.height())
               .arg(screen.width()).arg(screen.height())
               .arg(hit ? hit->objectName() + QLatin1Char('/') + hit->metaObject()->className()
                        : QStringLiteral("nothing"))
               .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    return false;
}

bool FitsTheScreen(const QWidget *window)
{
    return window->screen()->availableGeometry().contains(window->frameGeometry());
}

// True on the screen the README's screenshots are made on.
bool ScreenshotScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return qgetenv("QT_SCALE_FACTOR") == "2" && screen->size() * screen->devicePixelRatio() == QSize(1600, 1000);
}

} // namespace

class TestScreenFit : public QObject
{
    Q_OBJECT

private slots:
    void fittedSize_data();
    void fittedSize();
    void mainWindowKeepsEveryControlWithinReach();
    void theFocusedControlIsScrolledIntoView();
    void optionsDialogKeepsEveryControlWithinReach();
    void screenshotsAtTwiceTheScale();
};

void TestScreenFit::fittedSize_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("expected");
    // A design of 794 x 594, scroll bars 16 pixels thick.
    QTest::newRow("fits") << QSize(800, 600) << QSize(794, 594);
    QTest::newRow("exactly") << QSize(794, 594) << QSize(794, 594);
    QTest::newRow("too low: one bar's width more") << QSize(1066, 533) << QSize(810, 533);
    QTest::newRow("too low, little room beside") << QSize(800, 500) << QSize(800, 500);
    QTest::newRow("too narrow: one bar's height more") << QSize(700, 900) << QSize(700, 610);
    QTest::newRow("too small both ways") << QSize(426, 266) << QSize(426, 266);
}

void TestScreenFit::fittedSize()
{
    QFETCH(QSize, available);
    QFETCH(QSize, expected);
    QCOMPARE(FittedSize(QSize(794, 594), available, 16), expected);
}

void TestScreenFit::mainWindowKeepsEveryControlWithinReach()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    harness.AddPictures({harness.Picture(QStringLiteral("a.jpg"), 900, 700, Qt::darkGreen)});
    QVERIFY2(FitsTheScreen(w), "the window is larger than the screen");
    const QSize available = w->screen()->availableGeometry().size();
    const bool bDesignFits = available.width() >= 794 && available.height() >= 594;
    QCOMPARE(w->WindowFit()->Scrolls(), !bDesignFits);
    if (bDesignFits) {
        QCOMPARE(w->size(), QSize(794, 594));
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(!w->scrClient->verticalScrollBar()->isVisible());
        QVERIFY(!w->scrClient->horizontalScrollBar()->isVisible());
    }
    // The top panel and each page in turn, and the close button.
    QString why;
    for (QWidget *page : {w->tMore, w->tOne}) {
        w->pcMain->setCurrentWidget(page);
        QList<QWidget *> controls = ControlsOf(page) + ControlsOf(w->pTop);
        QVERIFY(controls.contains(w->btnConvert) || controls.contains(w->btnConvert2));
        for (QWidget *control : controls)
            QVERIFY2(Reachable(w->scrClient, control, &why), qPrintable(why));
    }
    const QRect close(w->btnClose->mapToGlobal(QPoint(0, 0)), w->btnClose->size());
    QVERIFY(w->screen()->availableGeometry().contains(close));

    // Reached, a control works: the batch page's Convert Now! refuses, as
    // there is no ticked picture.
    w->pcMain->setCurrentWidget(w->tMore);
    QVERIFY(Reachable(w->scrClient, w->btnConvert, &why));
    const QPoint centre = w->btnConvert->mapToGlobal(w->btnConvert->rect().center());
    QWidget *hit = QApplication::widgetAt(centre);
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFromGlobal(centre));
    QCOMPARE(harness.ui.last().text, QStringLiteral("There is no picture selected to be converted. Please select "
                                                    "at least one picture for the conversion."));
}

void TestScreenFit::theFocusedControlIsScrolledIntoView()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    if (!w->WindowFit()->Scrolls())
        QSKIP("the window fits this screen: nothing scrolls");
    // The focus moves in the active window only.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->scrClient->horizontalScrollBar()->setValue(0);
    w->scrClient->verticalScrollBar()->setValue(0);
    // Convert Now! lies at the far corner; Tab or its mnemonic brings it.
    w->btnConvert->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QPoint centre = w->btnConvert->mapToGlobal(w->btnConvert->rect().center());
    QCOMPARE(QApplication::widgetAt(centre), static_cast<QWidget *>(w->btnConvert));
}

void TestScreenFit::optionsDialogKeepsEveryControlWithinReach()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    TfmOption dialog(w);
    dialog.ExchangeOptions(false);
    QVERIFY(WindowHarness::Show(&dialog));
    QVERIFY2(FitsTheScreen(&dialog), "the dialog is larger than the screen");
    QString why;
    const QList<QWidget *> controls = ControlsOf(dialog.pClient);
    QVERIFY(controls.contains(dialog.btnOK));
    for (QWidget *control : controls)
        QVERIFY2(Reachable(dialog.scrClient, control, &why), qPrintable(why));
}

void TestScreenFit::screenshotsAtTwiceTheScale()
{
    if (!ScreenshotScreen())
        QSKIP("the screenshots are made at scale 2 on a screen of 1600 x 1000");
    WindowHarness harness;
    TfmMain *w = harness.Open();
    harness.AddPictures({harness.Picture(QStringLiteral("harbour.jpg"), 1024, 768, QColor(0x2f, 0x6f, 0xb5)),
                         harness.Picture(QStringLiteral("meadow.jpg"), 800, 600, QColor(0x4f, 0x9a, 0x3c))});
    harness.Tick(1);
    // What the screen shows once the window has painted.
    const auto grabScreen = [](const QString &name) {
        QTest::qWait(100);
        return QGuiApplication::primaryScreen()->grabWindow(0).save(
            Fixtures::ScreenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
    };
    QVERIFY(grabScreen(QStringLiteral("scale2-screen")));
    w->scrClient->ensureWidgetVisible(w->btnConvert);
    QCoreApplication::processEvents();
    QVERIFY(grabScreen(QStringLiteral("scale2-screen-scrolled")));
    TfmOption dialog(w);
    dialog.ExchangeOptions(false);
    QVERIFY(WindowHarness::Show(&dialog));
    QVERIFY(!Fixtures::SaveScreenshot(&dialog, QStringLiteral("scale2-options-dialog")).isEmpty());
}

QTEST_MAIN(TestScreenFit)
#include "test_ScreenFit.moc"
