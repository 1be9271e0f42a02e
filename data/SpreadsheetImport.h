#pragma once
// "数据导入" of the data window: the first sheet of a workbook appended to the shown table. A file
// the spreadsheet library cannot read is copied into a private temporary folder and, when an
// office suite is installed, converted by it and read again, the suite cut off from the network
// (a file refused here may come from anyone, and its links must not reach out). A password-protected .xls asks for
// its password instead and never goes to the office suite.
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;
class TXLSWorkbook;
class IXLSWorksheet;

namespace qm {

class DataGridModel;

// The file-open prompt: false when cancelled. Tests replace it; nullptr restores the dialog.
using ImportOpenDialog = std::function<bool(QWidget* parent, QString& file)>;
void SetImportOpenDialog(ImportOpenDialog dialog);

// The office suite's program ("soffice" on PATH by default) and its time limit; tests set them.
void SetImportOfficeProgram(const QString& program, int timeoutMs);

// The messages of the import.
inline const QString kImportNoOfficeSuite =
    QStringLiteral("Excel文件格式不兼容，电脑未安装WPS或MS EXCEL软件，所以打印软件无法自动修复。");
// The machine forbids running the office suite without network, so the repair is not tried.
inline const QString kImportNoIsolation =
    QStringLiteral("Excel文件格式不兼容，需要办公软件修复；但本机无法让办公软件在断网状态下运行，"
                   "为防止文件中的链接借修复访问网络，未修复此文件。请在Excel或WPS中另存为.xlsx后再导入。");
inline const QString kImportNotExcel = QStringLiteral("非Excel文件。");
inline const QString kImportDone = QStringLiteral("数据导入完成，检查无误后请点击保存！");
inline const QString kImportPasswordPrompt = QStringLiteral("此文件设有打开密码，请输入密码：");
inline const QString kImportWrongPassword = QStringLiteral("密码不正确，请重新输入。");
// The grid text of a formula cell whose value neither this program nor its file gives.
inline const QString kImportUncomputed = QStringLiteral("#公式未计算");

// The outcome of opening a file for import.
struct ImportOpenResult {
    std::shared_ptr<TXLSWorkbook> Book; // set when the file (or its repaired copy) was read
    QString Message;                    // what to show when Book is null
    bool Warning = false;               // the message is a warning (else an error)
    bool Cancelled = false;             // the password prompt or the repair was cancelled: nothing to show
    bool TextFile = false;              // read here from a text file, every cell a text cell
};
// Opens the file; on failure a private copy, then the repair through the office suite. A protected
// .xls asks for its password (again after a wrong one) until it opens or the prompt is cancelled.
// The repair shows its progress over parent and can be cancelled (the suite is ended).
ImportOpenResult OpenWorkbookForImport(const QString& file, QWidget* parent = nullptr);

// The grid text of a sheet cell (0-based): strings trimmed, numbers as the spreadsheet shows them
// (15 significant digits, in their shortest text: 0.1+0.2 is "0.3"), dates
// "yyyy-mm-dd" (with " hh:nn:ss" when there is a time), booleans "TRUE"/"FALSE", errors as their
// literal ("#DIV/0!"); a formula gives its result by the same rules (computed, or the one its file
// carried), and one without any result kImportUncomputed.
QString ImportCellText(const IXLSWorksheet& sheet, int row, int col);
// A value of the "打印时间" column as "hh:nn:ss"; false when it is no time.
bool ImportTimeText(const IXLSWorksheet& sheet, int row, int col, QString& out);

// Which sheet rows an import leaves out. A counterpart table takes no row without a unit name (its
// first field) and no row that repeats one it already holds or one taken before it; other tables
// take every row and only count the repeats.
struct ImportRowRules {
    bool RequireFirstField = false;
    bool DropDuplicates = false;
    // The fields (0 = the first after the row number) that make a row a repeat of another; empty:
    // all of them. The counterparts: unit name and account, however many other columns are filled.
    QList<int> KeyFields;
    // The size of the file the sheet was read from: the rows taken, and the results formulas
    // compute for them, are paid from one allowance scaled to it, as the read was.
    qint64 FileBytes = 0;
    // The sheet was read here from a text file (CSV, an HTML table, separated text): a digit string
    // kept a string the spreadsheet way (="0012", '6222) comes in as its digits.
    bool TextFile = false;
    // Told every so many rows of the rows done and the rows in all; false cancels the import.
    std::function<bool(int done, int total)> Progress;
};
struct ImportRowCounts {
    int BadTimes = 0;   // "打印时间" values that are no time (kept as they were)
    int NoFirst = 0;    // rows left out for want of the first field
    int Duplicates = 0; // rows equal to an earlier one in their key fields (left out when the rules say)
    // Numbers past 15 significant digits in a column of digit strings (accounts, bank numbers,
    // phones ...): the spreadsheet kept only 15 of their digits, so the import takes no row at all.
    // Each "第n行“列名”：shown text".
    QStringList LostDigits;
    // Numbers in a password column whose format does not show leading zeros: what the password was
    // can't be told, so the import takes no row at all. Each "第n行“列名”：shown text".
    QStringList LostZeros;
    // Numbers of other digit-string columns that may have lost their leading zeros (a postcode under
    // 6 digits, a telephone that would start with 0, one shorter than most of its column), unless
    // the cell's format shows the zeros: imported and named for the clerk to check. Each
    // "第n行“列名”：shown text（why）".
    QStringList ZerosToCheck;
    // Texts of the amount column that are no amount (ReadAmountText): the import takes no row at
    // all. Each "第n行“金额”：why".
    QStringList BadAmounts;
    // Why no row was taken when the rows would keep more than the allowance ("文件过大…").
    QString TooLarge;
    bool Cancelled = false; // the progress said stop: no row taken
};

// Whether a column holds digit strings that must come in digit for digit (by its header).
bool IsDigitStringColumn(const QString& header);

// Appends sheet rows 2..n (n = the used range's last row) to the table of the model, numbered;
// an empty table's first row is reused. Returns the last grid row written (0 when none);
// badTimes counts "打印时间" values that are no time (kept as they were). Rows past the allowance
// or a cancel take no row at all (counts say which). The rows are made first, without touching
// the model (another thread may make them: see MakeSheetRows), then put in one step.
int AppendSheetRows(DataGridModel& model, const IXLSWorksheet& sheet, int* badTimes = nullptr);
int AppendSheetRows(DataGridModel& model, const IXLSWorksheet& sheet, const ImportRowRules& rules,
                    ImportRowCounts& counts);
// The rows AppendSheetRows would put, made without touching the model: from the table's headers
// (row 0, with the row-number column) and the keys of its rows (rules' key fields), safe to run
// off the window's thread while the model is left alone.
struct ImportTableShape {
    QStringList Headers;    // the table's row 0: "序号" and the column headings
    QSet<QStringList> Keys; // the key fields of the rows already in the table
};
ImportTableShape ShapeForImport(const DataGridModel& model, const ImportRowRules& rules);
QList<QStringList> MakeSheetRows(const IXLSWorksheet& sheet, const ImportTableShape& shape, const ImportRowRules& rules,
                                 ImportRowCounts& counts);
// MakeSheetRows on a thread of its own while the window shows its progress ("正在导入数据…") with a
// cancel button; the window's thread keeps its events. A cancel takes no row (counts.Cancelled).
QList<QStringList> MakeSheetRowsShown(QWidget* parent, const IXLSWorksheet& sheet, const ImportTableShape& shape,
                                      ImportRowRules rules, ImportRowCounts& counts);
// Puts rows made by MakeSheetRows after the table's rows; the last grid row written (0 when none).
int PutSheetRows(DataGridModel& model, const QList<QStringList>& rows);

// How the sheet's first row differs from the table's column headings (Headers: "序号" first, not in
// the file): a heading moved, added or missing, so the columns would come in shifted or some left
// out. Empty when each heading of the file stands over its own column (a file may stop before the
// table's last columns), or when the row names none of the table's headings at all.
QString ImportHeaderDifference(const IXLSWorksheet& sheet, const QStringList& headers);

// What the import says about the rows it left out or found repeated; empty when there is nothing.
QString ImportRowsNote(const ImportRowRules& rules, const ImportRowCounts& counts);

} // namespace qm
