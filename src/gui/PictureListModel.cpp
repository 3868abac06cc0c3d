/*
 * Keeps a Row for each listed picture and answers a view's queries from these rows. Measurements
 * are copied when a row is appended and change later only through ShowSizes, while the file name
 * is read through pEntry at each query, so an entry must outlive its row. Every change of rows is
 * paired with the model signal that tells views of it. m_nResults counts the rows whose result is
 * not None, so code that sets a result or removes rows has to keep it in step.
 */
#include "PictureListModel.h"

#include "PicFileMgr.h"
#include "PictureEntry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QStyle>

#include <algorithm>

namespace {

struct ColumnInfo {
    const char *caption;
    int width;
};

// Expanded from the same macro as the Column enum, so a Column value is also the index into this
// table. A column added to the macro needs its own case in Text too, whose default gives an empty
// string.
const ColumnInfo kColumns[] = {
#define PELORIN_COLUMN_INFO(name, caption, width) {QT_TRANSLATE_NOOP("TfmMain", caption), width},
    PELORIN_PICTURE_LIST_COLUMNS(PELORIN_COLUMN_INFO)
#undef PELORIN_COLUMN_INFO
};

static_assert(sizeof kColumns / sizeof kColumns[0] == PictureListModel::ColumnCount,
              "one description per column");

} // namespace

PictureListModel::PictureListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    // Translated once, as the form's own captions are.
    for (const ColumnInfo &column : kColumns)
        m_captions << QCoreApplication::translate("TfmMain", column.caption);
    // Asks the application's style, so a QApplication has to exist before a model is made.
    m_failedMark = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
}

QString PictureListModel::SizeText(qint64 nBytes)
{
    return QCoreApplication::translate("TfmMain", "%1 KB").arg(nBytes / 1024);
}

int PictureListModel::SavedPercent(qint64 nNewBytes, qint64 nSourceBytes)
{
    if (nSourceBytes <= 0)
        return 0;
    // Multiplies before it divides, since whole numbers would lose the fraction: 3000 bytes made
    // 1000 give 2000 * 100 / 3000 = 66, where 2000 / 3000 would already be 0. A file grown from
    // 1000 to 1500 bytes gives -50.
    return static_cast<int>((nSourceBytes - nNewBytes) * 100 / nSourceBytes);
}

int PictureListModel::WidthOfColumn(int column)
{
    return column >= 0 && column < ColumnCount ? kColumns[column].width : 0;
}

PictureListModel::Row PictureListModel::RowFor(PictureEntry *pEntry)
{
    // The tick, the reason and the result keep their defaults: a new row is unticked, readable and
    // without a result.
    Row row;
    row.pEntry = pEntry;
    row.nWidth = pEntry->nWidth;
    row.nHeight = pEntry->nHeight;
    row.nFileSize = pEntry->nFileSize;
    return row;
}

int PictureListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell of the table, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int PictureListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString PictureListModel::Text(const Row &row, int column) const
{
    switch (column) {
    case ColumnName:
        // The entry holds the name as bytes in the encoding of file names, hence decodeName.
        return QFile::decodeName(row.pEntry->szFileName);
    case ColumnWidth:
        return QString::number(row.nWidth);
    case ColumnHeight:
        return QString::number(row.nHeight);
    case ColumnFileSize:
        return SizeText(row.nFileSize);
    case ColumnNewSize:
        if (row.result.kind == Result::Kind::Failed)
            return QCoreApplication::translate("TfmMain", "failed");
        return row.result.kind == Result::Kind::Written ? SizeText(row.result.nNewBytes) : QString();
    case ColumnSaved:
        // Without a source length SavedPercent would give 0, which would read as nothing saved, so
        // the cell stays empty.
        if (row.result.kind != Result::Kind::Written || row.result.nSourceBytes <= 0)
            return QString();
        return QCoreApplication::translate("TfmMain", "%1%")
            .arg(SavedPercent(row.result.nNewBytes, row.result.nSourceBytes));
    default:
        return QString();
    }
}

QVariant PictureListModel::data(const QModelIndex &index, int role) const
{
    // A valid index has no negative row or column, so the upper bounds suffice. They also catch an
    // index kept from before rows were removed.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return QVariant();
    const Row &row = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return Text(row, index.column());
    case Qt::ToolTipRole: {
        const QString tip = ToolTip(row, index.column());
        // An invalid QVariant tells the view that there is no tooltip for this cell.
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::DecorationRole:
        // A picture the run could not convert is marked where its new
        // size would stand.
        if (index.column() == ColumnNewSize && row.result.kind == Result::Kind::Failed)
            return m_failedMark;
        return QVariant();
    case Qt::CheckStateRole:
        if (index.column() == ColumnName)
            return row.bTicked ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    default:
        return QVariant();
    }
}

QString PictureListModel::ToolTip(const Row &row, int column) const
{
    // The name column may be cut short at its start; a picture that cannot
    // be read, or that the run could not convert, says why on every column,
    // and a new file says where it went on the result columns.
    QStringList lines;
    if (column == ColumnName)
        lines << Text(row, ColumnName);
    if (!row.reason.isEmpty())
        lines << QCoreApplication::translate("TfmMain", "This picture cannot be read: %1").arg(row.reason);
    if (row.result.kind == Result::Kind::Failed)
        lines << QCoreApplication::translate("TfmMain", "Not converted: %1").arg(row.result.why);
    else if (row.result.kind == Result::Kind::Written && column >= kFirstResultColumn)
        lines << QCoreApplication::translate("TfmMain", "Written to %1").arg(row.result.outPath);
    return lines.join(QStringLiteral("\n"));
}

bool PictureListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // A view's click on a check box arrives here as a Qt::CheckStateRole value; other roles and
    // columns are refused.
    if (!index.isValid() || index.row() >= rowCount() || index.column() != ColumnName
        || role != Qt::CheckStateRole)
        return false;
    Row &row = m_rows[static_cast<size_t>(index.row())];
    // Anything but Qt::Checked unticks the row, Qt::PartiallyChecked included. Setting the state
    // the row already has succeeds without a change report.
    const bool bTicked = value.toInt() == Qt::Checked;
    if (row.bTicked != bTicked) {
        row.bTicked = bTicked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
    }
    return true;
}

Qt::ItemFlags PictureListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Qt::ItemNeverHasChildren lets a view skip asking cells for children. Only cells with
    // Qt::ItemIsUserCheckable let the user toggle their box.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == ColumnName)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant PictureListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QVariant();
    return m_captions.value(section);
}

void PictureListModel::BeginAppend(int count)
{
    // Batches do not nest, and a count of 0 would announce a range that ends before it starts.
    // With 5 rows listed, a count of 3 announces rows 5 to 7.
    Q_ASSERT(m_nAppending == 0 && count > 0);
    const int nFirst = rowCount();
    beginInsertRows(QModelIndex(), nFirst, nFirst + count - 1);
    m_rows.reserve(m_rows.size() + static_cast<size_t>(count));
    m_nAppending = count;
}

void PictureListModel::AppendRow(PictureEntry *pEntry)
{
    // Outside a batch the row becomes a batch of one: BeginAppend(1) sets the counter to 1, so the
    // inner call takes the path below. Inside a batch, call this exactly as often as announced.
    // After the last announced row the counter is 0 again, and one more call would start a second
    // insertion within the open one.
    if (m_nAppending == 0) {
        BeginAppend(1);
        AppendRow(pEntry);
        EndAppend();
        return;
    }
    m_rows.push_back(RowFor(pEntry));
    --m_nAppending;
}

void PictureListModel::EndAppend()
{
    // The view was told of the rows announced: exactly those are there.
    Q_ASSERT(m_nAppending == 0);
    endInsertRows();
}

void PictureListModel::ShowSizes(int row, const PictureSizes &sizes)
{
    if (row < 0 || row >= rowCount())
        return;
    Row &shown = m_rows[static_cast<size_t>(row)];
    const QString reason = QString::fromStdString(sizes.reason);
    // Measuring a picture again with the same outcome causes no report and so no repaint.
    if (shown.nWidth == sizes.nWidth && shown.nHeight == sizes.nHeight && shown.nFileSize == sizes.nFileSize &&
        shown.reason == reason)
        return;
    shown.nWidth = sizes.nWidth;
    shown.nHeight = sizes.nHeight;
    shown.nFileSize = sizes.nFileSize;
    shown.reason = reason;
    emit dataChanged(index(row, ColumnName), index(row, ColumnFileSize), {Qt::DisplayRole, Qt::ToolTipRole});
}

PictureEntry *PictureListModel::EntryAt(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[static_cast<size_t>(row)].pEntry : nullptr;
}

int PictureListModel::RowOf(const PictureEntry *pEntry) const
{
    if (!pEntry)
        return -1;
    // Compares pointers, not file names, and walks the rows from the top, so the cost grows with
    // the length of the list.
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row &row) { return row.pEntry == pEntry; });
    return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
}

bool PictureListModel::IsTicked(int row) const
{
    return row >= 0 && row < rowCount() && m_rows[static_cast<size_t>(row)].bTicked;
}

void PictureListModel::SetAllTicked(bool bTicked)
{
    // Tracks the first and last row changed for a single report. If only rows 2 and 7 change, it
    // covers 2 to 7; the unchanged rows between are merely read again by the view.
    int nFirst = -1, nLast = -1;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].bTicked == bTicked)
            continue;
        m_rows[i].bTicked = bTicked;
        if (nFirst < 0)
            nFirst = static_cast<int>(i);
        nLast = static_cast<int>(i);
    }
    if (nFirst >= 0)
        emit dataChanged(index(nFirst, ColumnName), index(nLast, ColumnName), {Qt::CheckStateRole});
}

std::vector<PictureEntry *> PictureListModel::TickedEntries() const
{
    std::vector<PictureEntry *> entries;
    for (const Row &row : m_rows) {
        if (row.bTicked)
            entries.push_back(row.pEntry);
    }
    return entries;
}

std::vector<PictureEntry *> PictureListModel::TakeTicked()
{
    // Collected before the erase, because the rows are the model's only hold on these entries.
    std::vector<PictureEntry *> taken = TickedEntries();
    if (taken.empty())
        return taken;
    // One reset, not a removal for each run of ticked rows: the view lays
    // its rows out once.
    beginResetModel();
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [](const Row &row) { return row.bTicked; }),
                 m_rows.end());
    // Counted afresh, since some of the rows taken may have carried results. The reset also makes
    // views drop their selection and current row, so a caller that needs them must note them
    // first.
    m_nResults = static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const Row &row) {
        return row.result.kind != Result::Kind::None;
    }));
    endResetModel();
    return taken;
}

PictureEntry *PictureListModel::TakeRow(int row)
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    // Has to come before the erase, while views can still see the row. The entry and the result's
    // share in the count are likewise read first.
    beginRemoveRows(QModelIndex(), row, row);
    PictureEntry *pEntry = m_rows[static_cast<size_t>(row)].pEntry;
    // The comparison counts as 1 or 0.
    m_nResults -= m_rows[static_cast<size_t>(row)].result.kind != Result::Kind::None;
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    return pEntry;
}

void PictureListModel::ShowResult(int row, const Result &result)
{
    if (row < 0 || row >= rowCount())
        return;
    Result &shown = m_rows[static_cast<size_t>(row)].result;
    // Must run before the new result is stored, as it compares old and new: None to Failed adds 1,
    // Written to Failed adds 0, Written to None subtracts 1.
    m_nResults += (result.kind != Result::Kind::None) - (shown.kind != Result::Kind::None);
    shown = result;
    // The tooltip of the name column carries the reason too.
    emit dataChanged(index(row, ColumnName), index(row, ColumnCount - 1),
                     {Qt::DisplayRole, Qt::ToolTipRole, Qt::DecorationRole});
}

void PictureListModel::ClearResults()
{
    // A count above 0 also guarantees that the loop finds a row, so nFirst is not -1 in the report
    // below.
    if (m_nResults == 0)
        return;
    int nFirst = -1, nLast = -1;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].result.kind == Result::Kind::None)
            continue;
        m_rows[i].result = Result();
        if (nFirst < 0)
            nFirst = static_cast<int>(i);
        nLast = static_cast<int>(i);
    }
    m_nResults = 0;
    emit dataChanged(index(nFirst, ColumnName), index(nLast, ColumnCount - 1),
                     {Qt::DisplayRole, Qt::ToolTipRole, Qt::DecorationRole});
}

void PictureListModel::ForgetResult(int row)
{
    // Goes through ShowResult so that the count and the views follow. A row without a result
    // causes no report.
    if (row >= 0 && row < rowCount() && m_rows[static_cast<size_t>(row)].result.kind != Result::Kind::None)
        ShowResult(row, Result());
}

PictureListModel::Result PictureListModel::ResultOf(int row) const
{
    // Returns a copy, which stays valid when rows move. A missing row looks the same as one
    // without a result.
    return row >= 0 && row < rowCount() ? m_rows[static_cast<size_t>(row)].result : Result();
}
