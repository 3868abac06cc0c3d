/*
 * Opens the main window on a settings file in a temporary folder and drives it with simulated
 * clicks, so that a test reads as the steps of a user. Dialog answers are queued in ui before the
 * button that opens the dialog is clicked. Row, RowCount, Current and the ListRow getters ask the
 * window's model and view at the time of the call, so they follow the list as it changes. The
 * methods that click or read rows use the window without a null check, so Open() has to come
 * first.
 */
#include "WindowHarness.h"

#include "Fixtures.h"

#include "AppSettings.h"
#include "PictureListModel.h"
#include "PictureListUi.h"

#include <QPushButton>
#include <QTest>
#include <QTreeView>

WindowHarness::WindowHarness()
{
    Fixtures::UseSettingsFile(SettingsPath());
}

WindowHarness::~WindowHarness()
{
    // The window is destroyed while the folder of its settings file still exists; m_dir removes
    // that folder after this body has run.
    m_pWindow.reset();
    SetSettingsFilePath(nullptr);
}

TfmMain *WindowHarness::Open()
{
    // Loaded again at each opening, so a window opened after Close() starts from what is in the
    // file by then.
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
    // close() runs the window's close handling, which destroying it alone would skip. Afterwards
    // window() is null until the next Open().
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
    // The reference is good for long enough: the other overload calls the lambda before it returns
    // and does not keep it.
    return Pictures(count, width, height, [&colour](int) { return colour; });
}

void WindowHarness::AddPictures(const QStringList &paths)
{
    ui.fileAnswers.enqueue(paths);
    QTest::mouseClick(m_pWindow->btnAddPic, Qt::LeftButton);
}

void WindowHarness::BrowsePicture(const QString &path)
{
    m_pWindow->pcMain->setCurrentWidget(m_pWindow->tOne);
    ui.fileAnswers.enqueue({path});
    QTest::mouseClick(m_pWindow->btnBrowse, Qt::LeftButton);
}

QString ListRow::text(int column) const
{
    return m_pWindow->Rows()->index(m_nRow, column).data().toString();
}

QString ListRow::toolTip(int column) const
{
    return m_pWindow->Rows()->index(m_nRow, column).data(Qt::ToolTipRole).toString();
}

Qt::CheckState ListRow::checkState(int column) const
{
    // A cell without a check state gives 0 here, which is Qt::Unchecked.
    return static_cast<Qt::CheckState>(m_pWindow->Rows()->index(m_nRow, column).data(Qt::CheckStateRole).toInt());
}

bool ListRow::isSelected() const
{
    return highlightedRow(m_pWindow->lvPic) == m_nRow;
}

QRect ListRow::rect() const
{
    return m_pWindow->lvPic->visualRect(m_pWindow->Rows()->index(m_nRow, 0));
}

ListRow WindowHarness::Row(int index) const
{
    return ListRow(m_pWindow.get(), index);
}

int WindowHarness::RowCount() const
{
    return m_pWindow->Rows()->rowCount();
}

QStringList WindowHarness::RowPaths() const
{
    QStringList paths;
    for (int i = 0; i < RowCount(); ++i)
        paths << Row(i).text(0);
    return paths;
}

int WindowHarness::Current() const
{
    return highlightedRow(m_pWindow->lvPic);
}

void WindowHarness::Tick(int index, bool ticked)
{
    // Set through the model, so no mouse press reaches the list.
    m_pWindow->Rows()->setData(m_pWindow->Rows()->index(index, 0), ticked ? Qt::Checked : Qt::Unchecked,
                               Qt::CheckStateRole);
}

void WindowHarness::Highlight(int index)
{
    QTreeView *list = m_pWindow->lvPic;
    // The rectangle is in viewport coordinates, so the click goes to the viewport and the row has
    // to be in sight.
    const QRect rect = Row(index).rect();
    // Click on the name, clear of the check box.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rect.left() + 120, rect.center().y()));
}
