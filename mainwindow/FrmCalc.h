#pragma once
// The amount-sum calculator ("金额合计"): a column of amounts with the running total, whose
// "返回" hands the total back to the amount edit the user typed "+" into.
#include "mainwindow/CalcSheet.h"

#include <QDialog>

#include <array>
#include <optional>

class QLabel;
class QPushButton;
class QStatusBar;
class QTableWidget;

class TFrmCalc : public QDialog {
    Q_OBJECT
public:
    explicit TFrmCalc(QWidget* parent = nullptr);

    QTableWidget* sgCalc = nullptr;
    QPushButton* BtnDel = nullptr;
    QPushButton* BtnInsert = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* BtnSum = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 4> Panels{};

    const qm::CalcSheet& Sheet() const { return sheet_; }
    // Panel 3: the total as "返回" writes it.
    QString TotalText() const;
    QString CurrentValueText() const;
    // The data row (1..) of the current cell, and the remembered (highlighted) row, 0 before a click.
    int CurrentRow() const;
    int HighlightRow() const { return clickedRow_; }
    static QColor HighlightColor() { return {166, 202, 240}; }

    void FormShow();
    void SetCurrentRow(int row);
    // What the user does: type into the current cell, leave it, press Enter, click a cell.
    void TypeText(const QString& text);
    void EnterKey();
    void ClickCell(int row, int column);
    void BtnDelClick();
    void BtnInsertClick();
    void BtnSumClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowSheet();
    void Sumdata();
    void SetCurStaTxt();
    void CellEdited(int tableRow, int column);
    void CellLeft(int tableRow);

    qm::CalcSheet sheet_;
    int clickedRow_ = 0;
    bool showing_ = false; // the table is being filled from the sheet
};

// Creates the calculator, shows it modally and gives the total when "返回" closed it.
std::optional<QString> ShowCalc(QWidget* parent);
