#pragma once
// The new-counterpart dialog: the unit name (filled by the caller, read-only), its short name,
// account, bank and bank number. It stores nothing; the caller reads the five texts on OK.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TFormSaveNewDW : public QDialog {
    Q_OBJECT
public:
    explicit TFormSaveNewDW(QWidget* parent = nullptr);

    void FormShow();
    // Enter in any of the five edits: swallowed, the focus moves to the next control.
    bool LeDwNameKeyDown(QLineEdit* edit, int key);

    QLineEdit* LeDwName = nullptr;
    QLineEdit* LeDwShortName = nullptr;
    QLineEdit* LeZH = nullptr;
    QLineEdit* LeBankName = nullptr;
    QLineEdit* LeBankId = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancle = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
