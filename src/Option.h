// TfmOption: "More Conversion Options ...", the output directory, the JPEG
// quality, progressive files and the largest file size that both pages'
// conversions use.
#ifndef PELORIN_OPTION_H
#define PELORIN_OPTION_H

#include <QDialog>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class SpinEdit;
class TitleBar;
class QToolButton;

class TfmOption : public QDialog
{
    Q_OBJECT

public:
    explicit TfmOption(QWidget *parent = nullptr);

    // bSave false: the controls show AppSettings' OutputPath, Quality,
    // Progressive and MaxSize (the last two disabled when the image library
    // cannot write them). bSave true: checks the controls and stores them;
    // false (after a message) when the output directory or the largest file
    // size is refused, and nothing is stored.
    bool ExchangeOptions(bool bSave);

    TitleBar *WindowTitleBar() const { return m_pTitleBar; }

    QFrame *pTitleBand = nullptr;
    QToolButton *btnSysMenu = nullptr;
    QToolButton *btnClose = nullptr;
    QGroupBox *grpOutput = nullptr;
    QRadioButton *rbtnSame = nullptr;
    QRadioButton *rbtnOutput = nullptr;
    QLineEdit *edtOutputDir = nullptr;
    QPushButton *btnBrowse = nullptr;
    QLabel *lblQuality = nullptr;
    SpinEdit *edtQuality = nullptr;
    QLabel *lblPercent = nullptr;
    QCheckBox *chkProgressive = nullptr;
    QLabel *lblMaxSize = nullptr;
    QLineEdit *edtMaxSize = nullptr;
    QLabel *lblMaxSizeUnit = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

public slots:
    void rbtnSameClick();
    void rbtnOutputClick();
    void btnBrowseClick();
    void btnOKClick();

private:
    TitleBar *m_pTitleBar = nullptr;
};

#endif
