/*
 * Runs a real TfmMain inside a temporary folder that also holds its settings file and the
 * generated pictures, and works it with simulated clicks. Open() has to come before AddPictures(),
 * Row(), RowPaths(), Tick() and Highlight(), which use the window pointer without checking it.
 * Answers for dialogs are queued in ui before the click that asks for them.
 */
#include "WindowHarness.h"

#include "Fixtures.h"

#include "AppSettings.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

WindowHarness::WindowHarness()
{
    Fixtures::UseSettingsFile(SettingsPath());
}

WindowHarness::~WindowHarness()
{
    // Members are destroyed after this body, so the window is gone before the settings path is
    // cleared and the folder deleted.
    m_pWindow.reset();
    SetSettingsFilePath(nullptr);
}

TfmMain *WindowHarness::Open()
{
    // Loaded again on each call, so a second Open() starts from the file and not from settings
    // left in memory.
    Fixtures::UseSettingsFile(SettingsPath());
    m_pWindow = std::make_unique<TfmMain>();
    if (m_pWindow->IsCreated() && !Show(m_pWindow.get()))
        qWarning("the main window was not exposed");
    return m_pWindow.get();
}

bool WindowHarness::Show(QWidget *widget)
{
    widget->show();
    return QTest::qWaitForWindowExposed(widget);
}

void WindowHarness::Close()
{
    if (m_pWindow)
        m_pWindow->close();
    m_pWindow.reset();
}

QString WindowHarness::SettingsPath() const
{
    return Path(QStringLiteral("pelorin.ini"));
}

QString WindowHarness::Path(const QString &name) const
{
    return m_dir.filePath(name);
}

QString WindowHarness::Picture(const QString &name, int width, int height, const QColor &colour)
{
    const QString path = Path(name);
    if (!Fixtures::MakePicture(path, width, height, colour))
        qWarning("could not make the picture %s", qPrintable(path));
    return path;
}

QStringList WindowHarness::Pictures(int count, int width, int height, const std::function<QColor(int)> &colour)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << Picture(QStringLiteral("p%1.jpg").arg(i), width, height, colour(i));
    return paths;
}

QStringList WindowHarness::Pictures(int count, int width, int height, const QColor &colour)
{
    return Pictures(count, width, height, [&colour](int) { return colour; });
}

void WindowHarness::AddPictures(const QStringList &paths)
{
    ui.fileAnswers.enqueue(paths);
    QTest::mouseClick(m_pWindow->btnAddPic, Qt::LeftButton);
}

QTreeWidgetItem *WindowHarness::Row(int index) const
{
    return m_pWindow->lvPic->topLevelItem(index);
}

QStringList WindowHarness::RowPaths() const
{
    QStringList paths;
    for (int i = 0; i < m_pWindow->lvPic->topLevelItemCount(); ++i)
        paths << Row(i)->text(0);
    return paths;
}

void WindowHarness::Tick(int index, bool ticked)
{
    // Sets the state without a click, so the highlighted row stays where it was.
    Row(index)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

void WindowHarness::Highlight(int index)
{
    QTreeWidget *list = m_pWindow->lvPic;
    // The rectangle is in viewport coordinates, hence the click on viewport() and not on the list.
    const QRect rect = list->visualItemRect(Row(index));
    // Click on the name, clear of the check box.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rect.left() + 120, rect.center().y()));
}
