#pragma once
// The data window: one grid that shows one of the shared tables, print records, batch data or the
// summary of print records at a time; the main window fills it for one data kind, sets its caption
// and shows it modally. The grid is a view on a headless table (data/DataTableModel.h) where all
// the logic runs. The main window's part of a step goes through FrmDataHost.
#include "data/DataGrid.h"
#include "data/DataTableModel.h"
#include "data/FrmDataHost.h"
#include "data/SharedTables.h"

#include <QDialog>
#include <QSet>
#include <QString>
#include <QStringList>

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
namespace qm {
class TypedDateEdit;
}

// Fixed headers of the three shared tables (the row number "序号" is computed, never stored).
inline const QString KhdwHeader = QStringLiteral(
    "序号,单位名称,单位简称,银行账号,开户银行,行号,邮政编码,省,市县,区,详细地址,联系人,单位电话,单位传真,联系人手机");
inline const QString UsageHeader = QStringLiteral("序号,票据用途");
inline const QString MoreInfoHeader = QStringLiteral("序号,附加信息");

class TFrmData : public QDialog {
    Q_OBJECT
public:
    explicit TFrmData(QWidget* parent = nullptr);
    ~TFrmData() override;

    // The data kind the grid shows (SgData's Tag).
    DataKind Tag() const;
    void SetTag(DataKind kind);

    // The grid from a text-table file: row 0 the header, row i the row number i and line i's items.
    // False (the grid emptied to the header and one row) when the file cannot be read.
    bool LoadGrid(const QString& fileName, const QString& header, int colCount, QString* error = nullptr);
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

    FrmDataHost* Host = nullptr;

    // ---- 3.101 ----
    void FormShow();
    void FormClose();
    void BtnNewClick();
    void BtnInsertClick();
    void BtnDelClick();
    void BtnSaveGridClick();
    void BtnDeleteAllClick();
    void SgDataKeyDown(); // Enter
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
    // (data/SpreadsheetImport.cpp)
    void BtnInputClick();
    void ReadColSet(const QString& section);
    void WriteColSet(const QString& section);
    void SetCheckListBox();
    void CheckListBoxColsClickCheck(int item);
    void SgDataSelectCell(int row, int col);
    void CmbZFSelectChange();
    void CmbZFSelectExit();
    // The grid's cursor is on the void cell of a record (a print-record view).
    bool OnVoidCell() const;
    bool IsVoidCell(int row, int col) const;
    // Places the void chooser on the cell, its list opened when Open.
    void ShowVoidChooser(int row, int col, bool open);
    // The widget is the void chooser or a part of its list.
    bool InVoidChooser(const QWidget* w) const;

    // ---- 3.103 ----
    void ReadNoteList(QListWidget* list, qm::NoteGroup group);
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
    void SetCanMankTsk(qm::TemplateType templateType);
    void BtnMakeJzdTskClick();
    void BtnMakeChkTskClick();
    void BtnTskStartClick();
    void BtnAgainPrintClick();

    // The template shown in a record view (from the file shown).
    QString ShownTemplate() const;
    // A file shown (a record file, a batch file, a list kept beside the program): the window is
    // captioned with its table's name, the file's name without its folder and extension.
    void SetShownFile(const QString& path);
    // The file behind the view: the one SetShownFile gave while its caption stands, else the
    // caption (the shared tables are captioned with their names).
    QString ShownFile() const;
    const QStringList& SummaryLines() const { return summaryLines_; }
    const QString& SummaryChecks() const { return summaryChecks_; }

    // ---- components ----
    qm::DataGrid* SgData = nullptr;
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
    qm::TypedDateEdit* DTPStart = nullptr;
    qm::TypedDateEdit* DTPEnd = nullptr;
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

    // Closing by the close box or Esc: rows added or edited since the last load or save bring the
    // question whether to save them (FrmDataClose.cpp).
    void reject() override;
    // What the grid holds now counts as saved.
    void MarkSaved();
    bool HasUnsavedEdits() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSet<QObject*> enterMovesOn_; // inputs where Enter moves on to the next control
    int zfRow_ = 0;               // the record row the void chooser was placed on
    QString RecordDescription(int row) const;
    void BuildControls();
    void BuildDataTab();
    void BuildTaskMakeTab();
    void BuildBatchPrintTab();
    void BuildQueryTab();
    void ConnectControls();
    void SetTabVisible(QWidget* tab, bool visible);
    void UpdateVisibleTabs();
    void GenerateTsk(bool toJzd);
    // An emptied shared table back to its first contents; the file behind the view removed.
    void ResetSharedTable(DataKind kind);
    void DeleteDataFile(const QString& file);
    // True when every amount of the table reads as the page reads it; otherwise the cells are
    // named and the first one made current.
    bool AmountsReadable();
    qm::MainPageIndex ActivePage() const { return Host ? Host->ActivePage() : qm::pgChk; }
    // What the active page's records are (the cheque's without a host).
    const qm::PageRecords& ActiveRecords() const { return Host ? Host->ActiveRecords() : qm::ChequeRecords; }
    void SetupRecordView();
    // A template's record file in the grid (LBNoteListClick, BtnOldLogClick): loaded under the
    // header of the template's kind with the wait cursor, amounts formatted, the template's column
    // switches applied when asked, the caption set to the path, the last row made current.
    void ShowRecordFile(const QString& path, const QString& templateName, bool readColSwitches);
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
    QStringList savedLines_; // MarkSaved
    QString shownFile_, shownCaption_;
};

// The data window, created at start-up after the main window and the template editor.
extern TFrmData* FrmData;
