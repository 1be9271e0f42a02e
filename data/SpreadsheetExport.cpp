/*
 * Exports a row range of the data window's grid to a new .xls or .xlsx workbook. BtnToExcelClick
 * asks for the rows, runs the save dialog (which SetExportSaveDialog can replace) and settles file
 * and format with ExportTargetFor. It refuses an .xls export above kXlsMaxRows, then builds the
 * workbook with BuildExportWorkbook and saves it with SaveExportWorkbook, reporting the losses or
 * the error. The builder sorts columns by header name: amounts and counts become numbers when
 * their text parses, and the other values are written as apostrophe-led text. Focus returns to the
 * grid on every exit.
 */
#include "data/SpreadsheetExport.h"

#include "data/DataTableModel.h"
#include "data/FrmData.h"
#include "data/QtTextMeasurer.h"
#include "data/SpreadsheetImport.h"
#include "platform/Messages.h"
#include "spreadsheet/Spreadsheet.h"
#include "spreadsheet/model/XLSFontViews.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

const QString kFilterXls = QStringLiteral("Microsoft Excel 工作簿 (*.xls)");
const QString kFilterXlsx = QStringLiteral("Microsoft Excel 工作簿 (*.xlsx)");

ExportSaveDialog& Dialog() {
    // One override for the whole process, empty until set, so the file dialog runs by default.
    static ExportSaveDialog d;
    return d;
}

bool RunSaveDialog(QWidget* parent, const QString& proposed, QString& file, int& filter) {
    if (Dialog()) return Dialog()(parent, proposed, file, filter);
    QString selected = kFilterXls;
    file = QFileDialog::getSaveFileName(parent, QString(), proposed, kFilterXls + QStringLiteral(";;") + kFilterXlsx,
                                        &selected);
    if (file.isEmpty()) return false;
    // Any other filter text, including the preselected .xls one, maps to 1.
    filter = selected == kFilterXlsx ? 2 : 1;
    return true;
}

// Blanks are U+0001..U+0020; the ideographic space is text.
QString TrimBlanks(const QString& s) {
    // " 12\t" becomes "12"; U+0000 and the ideographic space U+3000 stay.
    int b = 0, e = static_cast<int>(s.size());
    while (b < e && s[b].unicode() >= 1 && s[b].unicode() <= 0x20) ++b;
    while (e > b && s[e - 1].unicode() >= 1 && s[e - 1].unicode() <= 0x20) --e;
    return s.mid(b, e - b);
}

// Columns whose values are numbers a spreadsheet adds up: amounts (money, two decimals) and counts.
bool IsAmountHeader(const QString& h) {
    for (const char* k : {"金额", "资费", "运费", "加急费", "保价费", "费用总计"})
        if (h == QString::fromUtf8(k)) return true;
    return false;
}
bool IsCountHeader(const QString& h) {
    for (const char* k : {"票据张数", "数量", "重量"})
        if (h == QString::fromUtf8(k)) return true;
    return false;
}

// A cell text as the number it shows ("1,234.50" -> 1234.5); false when it is no plain number.
bool PlainNumber(const QString& text, bool commas, double& out) {
    QString t = text;
    if (commas) t.remove(QLatin1Char(','));
    // Accepts "12", "-12.", ".5" and "-0.50"; rejects "+1", "1e3", "1 000" and the empty text.
    // Commas are removed anywhere before the match, so "1,2,3" reads as 123.
    static const QRegularExpression plain(QStringLiteral("^-?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!plain.match(t).hasMatch()) return false;
    bool ok = false;
    out = t.toDouble(&ok);
    // A value a double cannot hold is rejected and the cell stays text.
    return ok && std::isfinite(out);
}

} // namespace

void SetExportSaveDialog(ExportSaveDialog dialog) { Dialog() = std::move(dialog); }

QList<int> ExportTextColumns(DataKind kind) {
    if (kind == dkKhdw || kind == dkBatchData) return {3};
    // Print records and the summary share these fixed columns; the other kinds get only what the
    // headers add.
    if (kind == dkPrintRecords || kind == dkSummary) return {13, 16, 18, 19};
    return {};
}

QString ProposedExportName(DataKind kind, const QString& caption, const QString& templateName, const QDate& today) {
    const QString date = today.toString(QStringLiteral("yyyy-MM-dd"));
    switch (kind) {
    case dkKhdw:
    case dkUsage:
    case dkMoreInfo: return caption + date;
    case dkPrintRecords: return templateName + QStringLiteral("打印记录") + date;
    case dkBatchData: return QStringLiteral("批量打印数据");
    case dkSummary: return QStringLiteral("打印记录汇总数据");
    default: return {};
    }
}

std::shared_ptr<TXLSWorkbook> BuildExportWorkbook(const DataTable& table, DataKind kind, int start, int end) {
    auto book = TXLSWorkbook::Create();
    auto sheet = book->GetWorksheets().Add();
    const int cols = table.ColCount();
    // Accounts, bill numbers, phones ... stay text digit for digit; amounts and counts go out as
    // numbers, so that a sum over the sheet adds them.
    enum class As { Text, Amount, Count };
    // Sized at least 1 so an empty table indexes safely; column 0 ("序号") stays Text and is never
    // written.
    std::vector<As> as(std::max(cols, 1), As::Text);
    QList<int> textColumns = ExportTextColumns(kind);
    for (int c = 1; c < cols; ++c) {
        const QString h = table.Cell(0, c);
        // Digit-string columns found by header join the kind's fixed list without duplicates.
        if (IsDigitStringColumn(h) && !textColumns.contains(c)) textColumns.append(c);
        as[c] = IsAmountHeader(h) ? As::Amount : IsCountHeader(h) ? As::Count : As::Text;
    }
    auto column = [&](int c) { return sheet->GetCells()->GetColumnsView()->GetColumnByIndex(c)->GetEntireColumn(); };
    for (int c : textColumns)
        if (c < cols) column(c)->SetNumberFormat("@");
    for (int c = 1; c < cols; ++c)
        if (as[c] == As::Amount) column(c)->SetNumberFormat("#,##0.00");
    // Every value is text: the leading apostrophe keeps a text such as "=1+2" from being read as
    // a formula (the model stores the rest as the text).
    const auto put = [&](int row, int col, const QString& text) {
        // An empty cell stays blank rather than holding a lone apostrophe.
        if (text.isEmpty()) return;
        std::string value(1, '\'');
        value += text.toStdString();
        sheet->SetCellValue(row, col, value);
    };
    // Grid row 0 is the header; each grid column c lands in sheet column c-1 because "序号" is
    // dropped.
    for (int c = 1; c < cols; ++c) put(0, c - 1, table.Cell(0, c));
    // With start 5 and end 7, grid rows 5..7 fill sheet rows 1..3.
    for (int i = 1; i <= end - start + 1; ++i)
        for (int c = 1; c < cols; ++c) {
            const QString text = TrimBlanks(table.Cell(start + i - 1, c));
            double number = 0;
            // Only amounts strip commas: a count of "1,200" stays text, while an amount of
            // "1,200.5" becomes 1200.5 and shows as "1,200.50".
            if (as[c] != As::Text && PlainNumber(text, as[c] == As::Amount, number))
                sheet->SetCellValue(i, c - 1, number);
            else put(i, c - 1, text);
        }
    sheet->GetCells()->GetFont()->SetSize(11);
    // Set up before AutoFit sizes the columns.
    EnsureSpreadsheetTextMeasurer();
    qm::xls::AutoFit(*sheet->GetCells(), true);
    sheet->SetPanes(1, 0, 1, 0);
    // The selection starts on the first data cell, below the frozen header.
    sheet->GetRangeByRef("A2")->Select();
    return book;
}

bool SaveExportWorkbook(TXLSWorkbook& book, const QString& file, bool xlsx, QString* error,
                        std::vector<std::string>* losses) {
    // The workbook's save is itself atomic (a temporary beside the target, synced and renamed).
    qm::xls::SavedWorkbook saved = qm::xls::SaveWorkbook(book, QFile::encodeName(file).toStdString(), xlsx);
    // Losses are handed back even when the save fails.
    if (losses) *losses = std::move(saved.Losses);
    if (!saved.Ok && error) *error = QString::fromStdString(saved.Error);
    return saved.Ok;
}

ExportTarget ExportTargetFor(const QString& typed, int filter) {
    const QString suffix = QFileInfo(typed).suffix().toLower();
    // The suffix is compared in lower case, so "A.XLSX" is kept as typed and saved as .xlsx.
    if (suffix == QStringLiteral("xls")) return {typed, false};
    if (suffix == QStringLiteral("xlsx")) return {typed, true};
    const bool xlsx = filter == 2;
    // "report" with filter 2 becomes "report.xlsx"; "data.csv" with filter 1 becomes
    // "data.csv.xls".
    return {typed + (xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls")), xlsx};
}

} // namespace qm

void TFrmData::BtnToExcelClick() {
    const qm::DataTable& table = SgData->Table();
    if (table.IsEmpty()) {
        SgData->setFocus();
        return;
    }
    // All rows shown are proposed, whichever row is current (a query leaves the last one current).
    int start = 1, end = table.LastRow();
    if (!AskRowRange(start, end)) {
        SgData->setFocus();
        return;
    }
    const DataKind kind = Tag();
    QString templateName;
    // The selected list item's template is preferred, then the shown one.
    if (LBNoteList && LBNoteList->currentItem()) templateName = LBNoteList->currentItem()->text();
    if (templateName.isEmpty()) templateName = ShownTemplate();
    QString file;
    int filter = 1;
    if (!qm::RunSaveDialog(this, qm::ProposedExportName(kind, ShownFile(), templateName, QDate::currentDate()), file,
                           filter)) {
        SgData->setFocus();
        return;
    }
    const qm::ExportTarget target = qm::ExportTargetFor(file, filter);
    file = target.File;
    const bool xlsx = target.Xlsx;
    // Rows 1..65535 make 65536 sheet rows and pass; 65536 data rows make 65537 and are refused for
    // .xls.
    const int rows = end - start + 2; // with the header
    if (!xlsx && rows > qm::kXlsMaxRows) {
        qm::ShowWarning(QStringLiteral("要导出的数据共%1行（含标题行），超过 .xls 工作表最多%2行的限制。\r\n"
                                       "请分段导出，或选择 .xlsx 格式。")
                            .arg(rows)
                            .arg(qm::kXlsMaxRows));
        SgData->setFocus();
        return;
    }
    auto book = qm::BuildExportWorkbook(table, kind, start, end);
    QString error;
    std::vector<std::string> losses;
    // The workbook is built before the save, so a failed save leaves no file behind.
    if (qm::SaveExportWorkbook(*book, file, xlsx, &error, &losses)) {
        // What the file could not hold is told, not dropped without a word.
        if (losses.empty()) {
            qm::ShowInformation(QStringLiteral("导出完成！"));
        } else {
            QString text = QStringLiteral("导出完成，但以下内容未能保存到文件中：");
            for (const std::string& l : losses) text += QStringLiteral("\r\n") + QString::fromStdString(l);
            qm::ShowWarning(text);
        }
    } else
        qm::ShowError(QStringLiteral("导出失败，无法写入文件：") + file +
                      (error.isEmpty() ? QString() : QStringLiteral("\r\n") + error));
    SgData->setFocus();
}
