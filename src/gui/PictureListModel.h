// PictureListModel: the rows of the batch page's list, one per listed
// picture in list order, each with its check box and the measurements it
// was listed with. The entries belong to the list manager (PicFileMgr);
// a row only points to its entry. Changes that touch many rows (ticking
// or unticking all, removing the ticked rows) are one update of the
// model, so a view redraws once however many rows there are.
//
// A row's texts are those it was given when listed (or when its listing
// measured it again); they do not follow later measurements of the entry
// by the single picture page. Two columns after them tell what the last
// batch run made of the row's picture: the new file's size and the saving,
// or for a picture that failed a mark, with the reason in the tooltip.
#ifndef PELORIN_PICTURELISTMODEL_H
#define PELORIN_PICTURELISTMODEL_H

#include <QAbstractTableModel>
#include <QIcon>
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
    X(ColumnFileSize, "File Size", 80)           \
    X(ColumnNewSize, "New Size", 80)             \
    X(ColumnSaved, "Saved", 60)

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

    // The columns the list had before there were results.
    static constexpr int kFirstResultColumn = ColumnNewSize;

    // What the last batch run made of a row's picture.
    struct Result {
        enum class Kind { None, Written, Failed };
        Kind kind = Kind::None;
        qint64 nNewBytes = 0;     // Written: the new file's length
        qint64 nSourceBytes = 0;  // the source file's length when it was converted
        QString outPath;          // Written: the new file
        QString why;              // Failed: "read: Premature end of JPEG file"
    };

    explicit PictureListModel(QObject *parent = nullptr);

    // A file's length as the "File Size" column shows it: "%1 KB" of whole
    // KiB (1023 bytes are 0 KB).
    static QString SizeText(qint64 nBytes);
    // What a new file of nNewBytes saves of a source of nSourceBytes, in
    // whole percent toward zero (99.9% saved is 99); negative when it is
    // larger; 0 when the source's length is not known.
    static int SavedPercent(qint64 nNewBytes, qint64 nSourceBytes);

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

    // Appends an unticked row for pEntry, showing its measurements as they
    // are now. Between BeginAppend(count) and EndAppend the count rows
    // appended are one insertion, so a view lays them out once however
    // many there are; outside, each row is an insertion of its own.
    void BeginAppend(int count);
    void AppendRow(PictureEntry *pEntry);
    void EndAppend();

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

    // The row shows result from now on.
    void ShowResult(int row, const Result &result);
    // No row shows a result (a new run starts): one change report.
    void ClearResults();
    // The row shows none (its picture changed since).
    void ForgetResult(int row);
    Result ResultOf(int row) const;
    bool HasResults() const { return m_nResults > 0; }

private:
    struct Row {
        PictureEntry *pEntry = nullptr;
        bool bTicked = false;
        int nWidth = 0;
        int nHeight = 0;
        int nFileSize = 0;
        QString reason;  // why the picture cannot be read; empty when it can
        Result result;
    };

    static Row RowFor(PictureEntry *pEntry);
    QString Text(const Row &row, int column) const;
    QString ToolTip(const Row &row, int column) const;

    std::vector<Row> m_rows;
    QStringList m_captions;
    int m_nAppending = 0;  // rows BeginAppend announced that are not appended yet
    int m_nResults = 0;    // rows that show a result
    QIcon m_failedMark;
};

#endif
