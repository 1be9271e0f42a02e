#pragma once
// The data window: one grid that shows one of the shared tables, print records, batch data or the
// summary of print records at a time; the main window fills it for one data kind, sets its caption
// and shows it modally. The grid is a view on a headless table (data/DataTableModel.h) where all
// the logic runs. The main window's part of a step goes through TFrmDataHost.
#include "data/DataTableModel.h"
#include "data/FrmDataHost.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QAction;

// Data kinds (the grid's Tag).
enum TDataKind : int {
    dkKhdw = 1,
    dkUsage = 2,
    dkMoreInfo = 3,
    dkPrintRecords = 4,
    dkBatchData = 5,
    dkSummary = 6,
    dkLetterItems = 7,
    dkLetterMessages = 8,
};

// Fixed headers of the three shared tables (the row number "序号" is computed, never stored).
inline const QString KhdwHeader = QStringLiteral(
    "序号,单位名称,单位简称,银行账号,开户银行,行号,邮政编码,省,市县,区,详细地址,联系人,单位电话,单位传真,联系人手机");
inline const QString UsageHeader = QStringLiteral("序号,票据用途");
inline const QString MoreInfoHeader = QStringLiteral("序号,附加信息");

// The Qt model over the table: view row r is grid row r + 1 (row 0 is the header).
class TDataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataGridModel(qm::TDataTable& table, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // The table changed as a whole.
    void Reset();
    bool Editing = false;

private:
    qm::TDataTable& t_;
    int amountCol_ = -1;
};

// SgData: the string grid. Rows and columns as the table's (row 0 the header).
class TDataGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDataGrid(QWidget* parent = nullptr);
    qm::TDataTable& Table() { return table_; }
    const qm::TDataTable& Table() const { return table_; }
    TDataGridModel* GridModel() { return model_; }

    int Tag = 0;
    int rowCount() const { return table_.RowCount(); }
    int columnCount() const { return table_.ColCount(); }
    QString Cell(int row, int col) const { return table_.Cell(row, col); }
    void SetCell(int row, int col, const QString& text);
    // item(row, col)->text(), as the string grid offers it.
    struct Item {
        const TDataGrid* grid;
        int row, col;
        QString text() const { return grid->Cell(row, col); }
    };
    const Item* item(int row, int col) const;

    // The current cell in grid coordinates (row >= 1).
    int Row() const;
    int Col() const;
    void SetCurrent(int row, int col);
    // After a change of the table: the view refreshed and the column widths applied.
    void Refresh();
    void ApplyWidths();
    // Every shown column fitted to its widest text.
    void FitColumns();
    void FitColumn(int col);
    void SetEditing(bool on);
    // A cell being edited is committed and its editor closed.
    void EndEdit();

    std::function<void(int, int)> OnSelectCell;  // SgDataSelectCell
    std::function<void()> OnEnter;               // SgDataKeyDown with Enter
    std::function<void(int, int)> OnRowMoved;    // SgDataRowMoved (grid rows)

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    qm::TDataTable table_;
    TDataGridModel* model_;
    mutable Item items_[8];
    mutable int nextItem_ = 0;
};

class TFrmData : public QDialog {
    Q_OBJECT
public:
    explicit TFrmData(QWidget* parent = nullptr);
    ~TFrmData() override;

    // The data kind the grid shows (SgData's Tag).
    int Tag() const;
    void SetTag(int kind);

    // The grid from a text-table file: row 0 the header, row i the row number i and line i's items.
    // False (the grid emptied to the header and one row) when the file cannot be read.
    bool LoadGrid(const QString& fileName, const QString& header, int colCount);
    // The same from lines in memory.
    void LoadLines(const QStringList& lines, const QString& header, int colCount);
    void LoadKhdwGrid();
    void LoadUsageGrid();
    void LoadMoreInfoGrid();
    // Two rows under the header, as for a missing batch file.
    void ClearGrid(const QString& header, int colCount);
    // Reformats the amount column.
    void ChangeJeCol();
    // Writes the grid's rows to the file (atomically). False with the message shown.
    bool SaveGrid(const QString& fileName);
    static bool CheckStartEnd(const QString& startText, const QString& endText, int max, int min) {
        return qm::CheckStartEnd(startText, endText, max, min);
    }

    // Shows the window modally (FormShow before, FormClose after); tests replace the modal loop
    // through ShowModalHook.
    int ShowModal();
    std::function<int(TFrmData&)> ShowModalHook;
    // Yes / No / Cancel question (1, 0, -1); defaults to a message box, tests script it.
    std::function<int(const QString&)> AskYesNoCancelHook;

    TFrmDataHost* Host = nullptr;

    // ---- 3.101 ----
    void FormShow();
    void FormClose();
    void BtnNewClick();
    void BtnInsertClick();
    void BtnDelClick();
    void BtnSaveGridClick();
    void BtnDeleteAllClick();
    void SgDataKeyDown();  // Enter
    void SgDataRowMoved(int from, int to);
    void SgDataClick();
    void SetMainFormFocus();

    // ---- 3.102 ----
    void BtnFindClick();
    void BtnCheckCFClick();
    void BtnSumClick();
    QString SumJe(int start, int end) const;
    bool AskRowRange(int& start, int& end);
    // ---- 3.105 (data/SpreadsheetExport.cpp) ----
    void BtnToExcelClick();
    void ReadColSet(const QString& section);
    void WriteColSet(const QString& section);
    void SetCheckListBox();
    void CheckListBoxColsClickCheck(int item);
    void SgDataSelectCell(int row, int col);
    void CmbZFSelectChange();
    void CmbZFSelectExit();

    // ---- 3.103 ----
    void ReadNoteList(QListWidget* list, int group);
    void LBNoteListClick();
    void CheckBox1Click();
    void BtnOldLogClick();
    void ComboLog();
    void SetNoteChk(const QString& templateName);
    bool CheckSame() const;
    QString GetChkString() const;
    void BtnComboLogClick();
    void BtnComboQueryClick();
    void BtnCancelQueryClick();
    void N1Click();
    void N2Click();
    void N4Click();
    void CmbFkFjSelectChange();
    void CmbSelect3Change();

    // ---- 3.104 ----
    void SetCanMankTsk(int templateType);
    void BtnMakeJzdTskClick();
    void BtnMakeChkTskClick();
    void BtnTskStartClick();
    void BtnAgainPrintClick();

    // The template shown in a record view (from the caption).
    QString ShownTemplate() const;
    const QStringList& SummaryLines() const { return summaryLines_; }
    const QString& SummaryChecks() const { return summaryChecks_; }

    // ---- components ----
    TDataGrid* SgData = nullptr;
    QTabWidget* PageCData = nullptr;
    QWidget* TabSData = nullptr;
    QWidget* TabSTskMake = nullptr;
    QWidget* TabSTskPrn = nullptr;
    QWidget* TabSheet1 = nullptr;
    QPushButton* BtnNew = nullptr;
    QPushButton* BtnInsert = nullptr;
    QPushButton* BtnDel = nullptr;
    QPushButton* BtnSaveGrid = nullptr;
    QPushButton* BtnFind = nullptr;
    QPushButton* BtnSum = nullptr;
    QPushButton* BtnToExcel = nullptr;
    QPushButton* BtnInput = nullptr;
    QPushButton* BtnCheckCF = nullptr;
    QPushButton* BtnDeleteAll = nullptr;
    QPushButton* BtnAgainPrint = nullptr;
    QGroupBox* GBNoteList = nullptr;
    QListWidget* LBNoteList = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QSpinBox* SEYear = nullptr;
    QPushButton* BtnOldLog = nullptr;
    QGroupBox* GroupBoxShowHideCol = nullptr;
    QListWidget* CheckListBoxCols = nullptr;
    QComboBox* CmbZFSelect = nullptr;
    // 汇总联查
    QListWidget* CheckListBoxNote = nullptr;
    QMenu* PopupMSelect = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N4 = nullptr;
    QComboBox* CmbDateSelect = nullptr;
    QDateEdit* DTPStart = nullptr;
    QDateEdit* DTPEnd = nullptr;
    QCheckBox* ChbIncludeZF = nullptr;
    QComboBox* CmbFkFjSelect = nullptr;
    QComboBox* CmbFkFj = nullptr;
    QComboBox* CmbSelect3 = nullptr;
    QComboBox* CmbSkdw = nullptr;
    QPushButton* BtnComboLog = nullptr;
    QPushButton* BtnComboQuery = nullptr;
    QPushButton* BtnCancelQuery = nullptr;
    // 自动生成
    QGroupBox* GroupBChkToJzd = nullptr;
    QComboBox* CmbSelectJzd = nullptr;
    QLineEdit* EdtChkSno = nullptr;
    QLineEdit* EdtchkEno = nullptr;
    QPushButton* BtnMakeJzdTsk = nullptr;
    QGroupBox* GroupBJzdToChk = nullptr;
    QComboBox* CmbSelectChk = nullptr;
    QLineEdit* EdtJzdSno = nullptr;
    QLineEdit* EdtJzdEno = nullptr;
    QPushButton* BtnMakeChkTsk = nullptr;
    // 批量打印
    QLineEdit* EdtTskStartNo = nullptr;
    QLineEdit* EdtTskEndNo = nullptr;
    QPushButton* BtnTskStart = nullptr;
    QCheckBox* ChbAutoContinue = nullptr;

    int SelRow = 0;
    int SelCol = 0;
    QString VisibleTabs;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void SetTabVisible(QWidget* tab, bool visible);
    void UpdateVisibleTabs();
    void GenerateTsk(bool toJzd);
    int ActivePage() const { return Host ? Host->ActivePage() : 0; }
    void SetupRecordView();
    void SetupSummaryView();
    void ShowLinesInGrid(const QStringList& lines, const QString& header, int colCount);
    void PlaceAtLastRow();
    int AskYesNoCancel(const QString& text);
    QString SummaryHeader() const;
    void FillConditionValues(QComboBox* select, QComboBox* values);

    QStringList summaryLines_;
    QString summaryChecks_;
    bool summaryOpen_ = false;
    bool closing_ = false;
};

// The data window, created at start-up after the main window and the template editor.
extern TFrmData* FrmData;
