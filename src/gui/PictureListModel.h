// PictureListModel: the rows of the batch page's list, one per listed
// picture in list order, each with its check box and the measurements it
// was listed with. The entries belong to the list manager (PicFileMgr);
// a row only points to its entry. Changes that touch many rows (ticking
// or unticking all, removing the ticked rows) are one update of the
// model, so a view redraws once however many rows there are.
//
// A row's texts are those it was given when listed (or when its listing
// measured it again); they do not follow later measurements of the entry
// by the single picture page.
#ifndef PELORIN_PICTURELISTMODEL_H
#define PELORIN_PICTURELISTMODEL_H

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

struct PictureEntry;
struct PictureSizes;

// The list's columns, in order: the name, its caption (translated in the
// context of TfmMain) and its width in pixels.
#define PELORIN_PICTURE_LIST_COLUMNS(X)            \
    X(ColumnName, "Picture File Name", 300)      \
    X(ColumnWidth, "Width", 60)                  \
    X(ColumnHeight, "Height", 60)                \
    X(ColumnFileSize, "File Size", 80)

class PictureListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
#define PELORIN_COLUMN_ENUM(name, caption, width) name,
        PELORIN_PICTURE_LIST_COLUMNS(PELORIN_COLUMN_ENUM)
#undef PELORIN_COLUMN_ENUM
        ColumnCount
    };

    explicit PictureListModel(QObject *parent = nullptr);

    // The captions are translated when the model is made. Each column's
    // width in pixels, as laid out at first.
    static int WidthOfColumn(int column);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Only the name column's check state can be set.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Appends an unticked row for each entry, in their order, in one
    // insertion; each shows the entry's measurements as they are now.
    void Append(const std::vector<PictureEntry *> &entries);

    // The row shows sizes from now on (a listing measured its picture); a
    // picture that cannot be read keeps its 0 x 0 and its tooltip says why
    // (sizes.reason).
    void ShowSizes(int row, const PictureSizes &sizes);

    // The entry row shows; NULL for a row that is not there.
    PictureEntry *EntryAt(int row) const;
    // The row that shows pEntry; -1 when none does.
    int RowOf(const PictureEntry *pEntry) const;

    bool IsTicked(int row) const;
    // Ticks or unticks every row: one change report, only when one changed.
    void SetAllTicked(bool bTicked);
    // The entries of the ticked rows, in list order.
    std::vector<PictureEntry *> TickedEntries() const;

    // Takes the ticked rows out in one update and returns their entries in
    // list order (not freed: the caller gives them back to their manager).
    std::vector<PictureEntry *> TakeTicked();
    // Takes one row out; its entry, or NULL for a row that is not there.
    PictureEntry *TakeRow(int row);

private:
    struct Row {
        PictureEntry *pEntry = nullptr;
        bool bTicked = false;
        int nWidth = 0;
        int nHeight = 0;
        int nFileSize = 0;
        QString reason;  // why the picture cannot be read; empty when it can
    };

    static Row RowFor(PictureEntry *pEntry);
    QString Text(const Row &row, int column) const;

    std::vector<Row> m_rows;
    QStringList m_captions;
};

#endif
