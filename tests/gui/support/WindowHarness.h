// WindowHarness: a main window on a private settings file and a fake for
// its dialogs, with the steps the tests repeat. Every window test starts
// here: a suite that drives a single widget uses the harness for its private
// folder and Show().
#ifndef PELORIN_TESTS_WINDOWHARNESS_H
#define PELORIN_TESTS_WINDOWHARNESS_H

#include "FakeUi.h"
#include "TfmMain.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// One row of the batch page's list as the user sees it.
class ListRow
{
public:
    ListRow(const TfmMain *window, int row) : m_pWindow(window), m_nRow(row) {}

    QString text(int column) const;
    QString toolTip(int column) const;
    Qt::CheckState checkState(int column = 0) const;
    bool isSelected() const;      // highlighted
    QRect rect() const;           // in the list's viewport

private:
    const TfmMain *m_pWindow;
    int m_nRow;
};

class WindowHarness
{
public:
    // A fresh temporary folder whose settings file does not exist yet.
    WindowHarness();
    ~WindowHarness();

    // Opens the main window on the harness's settings file and waits until
    // it is on the screen.
    TfmMain *Open();
    // Closes it the way the frame's close button does, and deletes it.
    void Close();
    // Shows any top-level widget and waits until it is on the screen; false
    // when it never was. Open() does this for the main window.
    static bool Show(QWidget *widget);

    TfmMain *window() const { return m_pWindow.get(); }
    QString SettingsPath() const;
    QString Path(const QString &name) const;  // a path inside the folder

    // A picture made in the folder; its full path.
    QString Picture(const QString &name, int width, int height, const QColor &colour);

    // count pictures p0.jpg, p1.jpg, ... in the folder, each width x height,
    // picture i of colour(i) or all of one colour; their full paths.
    QStringList Pictures(int count, int width, int height, const std::function<QColor(int)> &colour);
    QStringList Pictures(int count, int width, int height, const QColor &colour);

    // Picks files in "&Add Pictures".
    void AddPictures(const QStringList &paths);
    // Turns to "Convert One Picture" and picks path in "&Browse".
    void BrowsePicture(const QString &path);
    ListRow Row(int index) const;
    int RowCount() const;
    QStringList RowPaths() const;
    // The highlighted row; -1 when none is.
    int Current() const;
    void Tick(int index, bool ticked = true);
    void Highlight(int index);

    FakeUi ui;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TfmMain> m_pWindow;
};

#endif
