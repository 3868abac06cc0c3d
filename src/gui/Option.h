// TfmOption: "More Conversion Options ...", the output directory, the
// output format and lossless storage, the quality, progressive files, the
// largest file size, and how pictures are resized and what they keep, that
// both pages' conversions use.
#ifndef PELORIN_OPTION_H
#define PELORIN_OPTION_H

#include <QDialog>

struct AppSettingsRecord;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class ScreenFit;
class SpinEdit;
class TitleBar;
class QToolButton;

class TfmOption : public QDialog
{
    Q_OBJECT

public:
    explicit TfmOption(QWidget *parent = nullptr);

    // bSave false: the controls show AppSettings' OutputPath, Format and
    // Lossless (a format the image library cannot write, and Lossless for a
    // format it stores nothing in without loss, disabled), Quality,
    // Progressive and MaxSize (the last two disabled when the image library
    // cannot write them, Progressive also for a format other than JPEG), and
    // Resample, Fit, NoEnlarge, AutoOrient and KeepMetadata (smooth
    // resizing, turning upright and keeping metadata disabled when the
    // library cannot do them; a disabled choice keeps its stored value).
    // Lossless ticked disables what sizes or re-encodes a picture: the
    // quality, the largest file size and the resizing choices. bSave true:
    // checks the controls and stores them; false (after a message) when the
    // output directory or the largest file size is refused, and nothing is
    // stored.
    bool ExchangeOptions(bool bSave);

    // The conversion choices the controls show (format and lossless,
    // quality, progressive, the largest file size, resizing and photos)
    // into *pSettings, as OK would store them but without its checks: a
    // largest file size that does not read leaves *pSettings' own, and the
    // output directory is not taken. OK stores through it; the previews of
    // the new pictures read it while the dialog is open.
    void ChoicesInto(AppSettingsRecord *pSettings) const;

signals:
    // A control that ChoicesInto reads changed.
    void choicesChanged();

public:
    TitleBar *WindowTitleBar() const { return m_pTitleBar; }

    QFrame *pTitleBand = nullptr;
    QToolButton *btnSysMenu = nullptr;
    QToolButton *btnClose = nullptr;
    QScrollArea *scrClient = nullptr;
    QWidget *pClient = nullptr;
    QGroupBox *grpOutput = nullptr;
    QRadioButton *rbtnSame = nullptr;
    QRadioButton *rbtnOutput = nullptr;
    QLineEdit *edtOutputDir = nullptr;
    QPushButton *btnBrowse = nullptr;
    QLabel *lblFormat = nullptr;
    QComboBox *cboFormat = nullptr;  // one item per row of PELORIN_OUTPUT_FORMATS
    QCheckBox *chkLossless = nullptr;
    QLabel *lblQuality = nullptr;
    SpinEdit *edtQuality = nullptr;
    QLabel *lblPercent = nullptr;
    QCheckBox *chkProgressive = nullptr;
    QLabel *lblMaxSize = nullptr;
    QLineEdit *edtMaxSize = nullptr;
    QLabel *lblMaxSizeUnit = nullptr;
    // Resizing and photos: Resample, Fit, NoEnlarge, AutoOrient, KeepMetadata.
    QGroupBox *grpLook = nullptr;
    QCheckBox *chkSmooth = nullptr;
    QCheckBox *chkFitWithin = nullptr;
    QCheckBox *chkNoEnlarge = nullptr;
    QCheckBox *chkAutoOrient = nullptr;
    QCheckBox *chkKeepMetadata = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    // The resizing and photo choices, shown and stored (ExchangeOptions).
    void LoadLookChoices();
    void StoreLookChoices(AppSettingsRecord *pSettings) const;
    // The format and lossless choices, shown and stored.
    void LoadFormatChoices();
    void StoreFormatChoices(AppSettingsRecord *pSettings) const;
    // Enables what the chosen format and Lossless leave open.
    void FollowFormatChoices();

public slots:
    void rbtnSameClick();
    void rbtnOutputClick();
    void btnBrowseClick();
    void btnOKClick();

private:
    TitleBar *m_pTitleBar = nullptr;
    ScreenFit *m_pScreenFit = nullptr;
};

#endif
