#pragma once
// The software settings dialog: how amounts and dates are written, the smallest auto-shrink font
// size and direct printing; stored in section "Main" of the main settings file.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

class TFormSoftSet : public QDialog {
    Q_OBJECT
public:
    explicit TFormSoftSet(QWidget* parent = nullptr);

    QComboBox* CmbJedxType = nullptr;
    QCheckBox* ChbDateDxType = nullptr;
    QSpinBox* SeMinFontSize = nullptr;
    QComboBox* CmbEnDateStyle = nullptr;
    QCheckBox* ChbIsDirectPrint = nullptr;
    QPushButton* BtnSoftSet = nullptr;
    QPushButton* BtnCancel = nullptr;

    void FormCreate();
    // Every control takes the value of its shared setting.
    void FormShow();
    // Writes the five settings, takes them into the shared settings and closes with OK; a failed
    // write is reported and the dialog stays open with nothing taken over.
    void BtnSoftSetClick();

protected:
    void showEvent(QShowEvent* event) override;
};

// Creates the dialog, shows it modally and returns its result (QDialog::Accepted after saving).
int ShowSoftSet();

namespace qm {
// Reads the five settings from [Main] of the main settings file into the shared settings, with
// the defaults 金额大写类型 0, 日期大写加零 False, 日期小写格式 0, 自动缩小时最小字号 6, 是否直接打印 False.
void LoadSoftSettings();
} // namespace qm
