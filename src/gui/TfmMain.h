// TfmMain: the main window. Its two pages convert a batch of listed
// pictures ("Convert Multiple Pictures") or one picture or a region of it
// ("Convert One Picture"). The code is split by concern:
//   TfmMain.cpp        construction, FormCreate, FormDestroy, top panel
//   TfmMainLayout.cpp  the table of the controls and their wiring
//   TfmMainList.cpp    the batch page's list: listing, ticking, removing,
//                      the preview
//   TfmMainBatch.cpp   the batch page's options and batch run
//   TfmMainOnePic.cpp  the single picture page
//   TfmMainPreview.cpp "Preview" on both pages: the new picture before it
//                      is written
#ifndef PELORIN_TFMMAIN_H
#define PELORIN_TFMMAIN_H

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ResultPreview.h"
#include "wintypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class BackgroundWork;
class ClickableImage;
class QCheckBox;
class QMenu;
class PicFileMgr;
class PicPanel;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class ScreenFit;
class QStatusBar;
class QTabWidget;
class QTreeView;
class PictureListModel;
class SpinEdit;
class TfmOption;
class TitleBar;
class QToolButton;
struct PictureEntry;

class TfmMain : public QWidget
{
    Q_OBJECT

public:
    static const char *const kCaption;      // the window's caption
    static const char *const kAppTitle;     // the program's own title

    explicit TfmMain(QWidget *parent = nullptr);
    ~TfmMain() override;

    // False when FormCreate could not complete (the image library did not
    // load); the window must then not be shown.
    bool IsCreated() const { return m_bCreated; }

    // Batch options <-> AppSettings; bSave true validates and stores.
    bool UpdateBatchOptions(bool bSave);
    // Single page <-> AppSettings (and pEntry); bSave true validates and stores.
    bool UpdateOnePicOptions(PictureEntry *pEntry, bool bSave);
    void SetSpinLimit(SpinEdit *pEdit, int nLimit);
    QString MakeDefaultNewName() const;
    // name with the extension of the output format in force when it is not
    // JPEG; with JPEG, a name ending in another output format's extension
    // gets ".jpg". Any other name stays as it is (the conversion writes
    // ".jpg" whatever it ends in).
    static QString FollowOutputFormat(const QString &name);

    // Adds rows for the entries of the list manager that have no row yet,
    // in list order and in one insertion, and highlights the first new row
    // (which previews it). Nothing happens when every entry has its row.
    // During a listing only the entries whose header was read have rows,
    // and the highlight waits for the listing's end.
    void AppendNewRows();
    // Appends one row for pEntry, showing its measurements as they are now.
    void AddPicItem(PictureEntry *pEntry);
    void ShowPreview();
    // Lists dropped files and folders as "&Add Pictures" and "Add
    // &Directory" list them, in the drop's order.
    void AddDroppedPaths(const QStringList &paths);
    // Takes the highlighted row out of the list (the Delete key).
    void RemoveHighlightedRow();
    // The threads that measure new pictures and convert a batch; 0 (the
    // default): one per core this process may run on.
    void SetWorkerThreads(int nThreads) { m_nWorkerThreads = nThreads; }
    QMenu *ListMenu() const { return m_pListMenu; }
    // The rows of lvPic.
    PictureListModel *Rows() const { return m_pRows; }
    // The entry of the highlighted row; NULL when no row is highlighted.
    PictureEntry *HighlightedEntry() const;
    // pWhy (may be NULL): why it failed ("write: not a regular file: Is a
    // directory"), empty after a success.
    bool ConvertPicture(PictureEntry *pEntry, bool bOnePic, QString *pWhy = nullptr);

    PicFileMgr *PicManager() const { return m_pPicMgr; }
    PictureEntry *OnePicture() const { return m_pOnePic; }
    PicPanel *Panel() const { return m_pPicPanel; }
    TitleBar *WindowTitleBar() const { return m_pTitleBar; }
    ScreenFit *WindowFit() const { return m_pScreenFit; }
    bool CanPreview() const { return m_bCanPreview; }
    const QImage &PreviewImage() const { return m_imgPreviewBitmap; }
    // The previews of the new pictures ("Preview" on either page): what
    // makes them, and the last one shown (nTicket 0: none yet).
    ResultPreview *OnePicPreview() const { return m_pOnePicPreview; }
    ResultPreview *BoxPreview() const { return m_pBoxPreview; }
    const ResultPreview::Result &OnePicResult() const { return m_onePicResult; }
    const ResultPreview::Result &BoxResult() const { return m_boxResult; }

    // ---- controls, named as on the form --------------------------------
    QFrame *pTitleBand = nullptr;
    QToolButton *btnSysMenu = nullptr;
    QToolButton *btnClose = nullptr;
    QScrollArea *scrClient = nullptr;
    QWidget *pClient = nullptr;
    QFrame *pTop = nullptr;
    ClickableImage *imgLogo = nullptr;
    QPushButton *btnHelp = nullptr;
    QPushButton *btnExit = nullptr;
    QTabWidget *pcMain = nullptr;
    QWidget *tMore = nullptr;
    QWidget *tOne = nullptr;
    QStatusBar *suiStatusBar1 = nullptr;
    QProgressBar *pbConvert = nullptr;
    QPushButton *btnCancel = nullptr;

    // "Convert Multiple Pictures"
    QPushButton *btnAddPic = nullptr;
    QPushButton *btnAddDir = nullptr;
    QPushButton *btnDel = nullptr;
    QCheckBox *chkSubFolders = nullptr;
    QCheckBox *chkAllTypes = nullptr;  // Add Directory lists every picture type, not only *.jpg
    QTreeView *lvPic = nullptr;
    QPushButton *btnSelAll = nullptr;
    QPushButton *btnClear = nullptr;
    QCheckBox *chkSkipOutputs = nullptr;
    QGroupBox *suiGroupBox2 = nullptr;
    QCheckBox *chkPreview = nullptr;
    QLabel *lblPreviewSize = nullptr;
    QLabel *imgPreview = nullptr;
    QGroupBox *suiGroupBox1 = nullptr;
    QLabel *Label1 = nullptr;
    SpinEdit *edtWidth = nullptr;
    QLabel *Label2 = nullptr;
    SpinEdit *edtHeight = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *edtText = nullptr;
    QPushButton *btnMoreOption = nullptr;
    QPushButton *btnConvert = nullptr;

    // "Convert One Picture"
    QLabel *Label4 = nullptr;
    QLineEdit *edtPicName = nullptr;
    QPushButton *btnBrowse = nullptr;
    QPushButton *btnRefresh = nullptr;
    QCheckBox *chkPreview2 = nullptr;
    QFrame *pPic = nullptr;
    QLabel *lblPreviewSize2 = nullptr;
    QGroupBox *suiGroupBox3 = nullptr;
    QRadioButton *rbtnFull = nullptr;
    QRadioButton *rbtnPart = nullptr;
    QLabel *Label5 = nullptr;
    SpinEdit *edtConvLeft = nullptr;
    QLabel *Label6 = nullptr;
    SpinEdit *edtConvTop = nullptr;
    QLabel *Label7 = nullptr;
    SpinEdit *edtConvWidth = nullptr;
    QLabel *Label8 = nullptr;
    SpinEdit *edtConvHeight = nullptr;
    QGroupBox *suiGroupBox4 = nullptr;
    QLabel *Label9 = nullptr;
    SpinEdit *edtNewWidth2 = nullptr;
    QLabel *Label10 = nullptr;
    SpinEdit *edtNewHeight2 = nullptr;
    QLabel *Label11 = nullptr;
    QLineEdit *edtNewPic = nullptr;
    QPushButton *btnMoreOption2 = nullptr;
    QPushButton *btnConvert2 = nullptr;

public slots:
    void imgLogoClick();
    void btnHelpClick();
    void btnExitClick();

    void btnAddPicClick();
    void btnAddDirClick();
    void btnDelClick();
    void btnSelAllClick();
    void btnClearClick();
    void lvPicChange(bool bStateChange);
    void lvPicDblClick();
    void edtTextExit();
    void btnMoreOptionClick();
    void btnConvertClick();
    void btnCancelClick();
    void lvPicContextMenu(const QPoint &pos);

    void btnBrowseClick();
    void btnRefreshClick();
    void rbtnFullClick();
    void rbtnPartClick();
    void edtConvLeftChange();
    void pnlPicSelectionDragged(const RECT &rcSelection);
    void btnMoreOption2Click();
    void btnConvert2Click();
    void pPicResize();

    // "Preview" on the batch page and on the single picture page.
    void chkPreviewClick();
    void chkPreview2Click();
    // Asks for the new picture again after a change of what it depends on:
    // the page's fields, the options (in the dialog while it is open), the
    // picture. Nothing while that page's "Preview" is off.
    void RequestBoxPreview();
    void RequestOnePicPreview();
    void RequestPreviews();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildWindow();
    void WireEvents();
    void pcMainChange(int nIndex);

    void FormCreate();
    void FormDestroy();
    void ShowError(const QString &text);
    // details (empty: none): the message box's detailed text.
    void ShowInformation(const QString &text, const QString &details = QString());
    void RunOptionsDialog();
    // The page's fields into *pSettings (and the new name into pEntry,
    // which may be NULL), as Convert Now! takes them: false and *pWhy, the
    // message Convert Now! would show, for the first field it refuses.
    bool ReadBatchFields(AppSettingsRecord *pSettings, QString *pWhy) const;
    bool ReadOnePicFields(AppSettingsRecord *pSettings, PictureEntry *pEntry, QString *pWhy) const;
    // AppSettings, with the choices of the options dialog while it is open.
    AppSettingsRecord SettingsInForce() const;
    // Makes the previews of the new pictures (FormCreate).
    void SetUpPreviews();
    void ShowBoxResult(const ResultPreview::Result &result);
    void ShowOnePicResult(const ResultPreview::Result &result);
    // imgPreview shows the highlighted picture, or its new picture while
    // "Preview" is on and there is one.
    void ShowBoxPicture();
    // The box's new picture forgotten, nothing more asked for.
    void ClearBoxPreview();
    // The result columns of lvPic are on show while some row has a result.
    void UpdateResultColumns();
    // The fields and names the options in force shape: the batch size
    // fields greyed while pictures are stored without loss, the new name of
    // the single picture in the output format's extension.
    void ShowOptionsInForce();
    bool ReadRegion(int *pLeft, int *pTop, int *pWidth, int *pHeight) const;
    // Outlines the region fields on the picture just loaded.
    void OutlineLoadedRegion();

    TitleBar *m_pTitleBar = nullptr;
    ScreenFit *m_pScreenFit = nullptr;
    // One addition to the list: add lists the new files unmeasured; they are
    // then measured on the worker threads, each row shown as soon as its
    // header is read and the rows before it are on show.
    void ListNewPictures(const std::function<void(std::vector<PictureEntry *> *)> &add);
    // Highlights row nRow when there is one, as after an addition.
    void HighlightRow(int nRow);
    // After rows were taken out: the row of pKept, or the one that stands
    // where nWas stood (the last one past the end), is highlighted; with no
    // rows the preview is cleared.
    void HighlightAfterRemoval(const PictureEntry *pKept, int nWas);
    // Takes the entries out of the list manager and forgets a preview of one.
    void FreeEntries(const std::vector<PictureEntry *> &entries);
    // Lists what was dropped while the window was busy, once it is not.
    void ListHeldPaths();
    // The progress bar at 0 and the Cancel button, on show or hidden.
    void ShowProgress(bool bShow, bool bCancel);
    // The widgets that stay usable while the window is busy besides the
    // Cancel button: the title bar, the progress bar and the scroll bars.
    QList<QWidget *> UsableWhileBusy() const;
    // Add Directory's rule for one folder (sub-folders as the box says,
    // earlier outputs left out as the other box says).
    void AddFolder(const QByteArray &folder, const QByteArray &skip, std::vector<PictureEntry *> *pFresh);
    int WorkerThreads() const;
    QString StartFolder() const;
    void RememberFolder(const QString &folder);
    QByteArray SkipAppendText() const;
    void CloseAfterWork(const BackgroundWork &work);

    PicFileMgr *m_pPicMgr = nullptr;
    PictureEntry *m_pOnePic = nullptr;
    PicPanel *m_pPicPanel = nullptr;
    bool m_bCanPreview = false;
    // The region fields are being written from a drag of the outline; their
    // change must not send the rectangle back to the panel mid-drag.
    bool m_bRegionFromDrag = false;

    QImage m_imgPreviewBitmap;   // imgPreview's own 160 x 120 bitmap
    ResultPreview *m_pBoxPreview = nullptr;
    ResultPreview *m_pOnePicPreview = nullptr;
    ResultPreview::Result m_boxResult;
    ResultPreview::Result m_onePicResult;
    const TfmOption *m_pOpenOptions = nullptr;  // the options dialog while it is open
    const PictureEntry *m_pPreviewed = nullptr;  // the entry last drawn into it
    QMenu *m_pListMenu = nullptr;
    int m_nWorkerThreads = 0;
    PictureListModel *m_pRows = nullptr;
    // During a listing: how many entries of the list manager may have a
    // row (those before the first whose header is not read yet).
    std::size_t m_nEntriesShown = SIZE_MAX;
    std::atomic<bool> m_bStopWork{false};  // Cancel pressed during a listing or a batch run
    bool m_bBusy = false;                  // a listing or a batch run is under way
    QStringList m_heldPaths;               // dropped while busy, listed afterwards (ListHeldPaths)
    bool m_bCreated = false;
    bool m_bDestroyed = false;
};

#endif
