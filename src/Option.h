// TfmOption: "More Conversion Options ...", the output directory and the
// JPEG quality that both pages' conversions use.
#ifndef PELORIN_OPTION_H
#define PELORIN_OPTION_H

#include <QDialog>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class SpinEdit;

class TfmOption : public QDialog
{
    Q_OBJECT

public:
    explicit TfmOption(QWidget *parent = nullptr);

    // bSave false: the controls show AppSettings' OutputPath and Quality.
    // bSave true: checks the controls and stores them; false (after a
    // message) when the output directory is refused, and nothing is stored.
    bool ExchangeOptions(bool bSave);

    QFrame *pTitleBand = nullptr;
    QGroupBox *grpOutput = nullptr;
    QRadioButton *rbtnSame = nullptr;
    QRadioButton *rbtnOutput = nullptr;
    QLineEdit *edtOutputDir = nullptr;
    QPushButton *btnBrowse = nullptr;
    QLabel *lblQuality = nullptr;
    SpinEdit *edtQuality = nullptr;
    QLabel *lblPercent = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

public slots:
    void rbtnSameClick();
    void rbtnOutputClick();
    void btnBrowseClick();
    void btnOKClick();
};

#endif
