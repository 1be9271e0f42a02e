#pragma once
// A CSV file for "数据导入" read by the program itself: every field becomes a text cell, so digit
// strings (accounts, postcodes, passwords) come in digit for digit. A spreadsheet program's
// conversion would turn them into numbers (losing leading zeros and digits past the fifteenth).
#include <QString>

#include <functional>
#include <memory>

class TXLSWorkbook;

namespace qm {

// A file named *.csv.
bool IsCsvFile(const QString& file);

struct CsvWorkbook {
    std::shared_ptr<TXLSWorkbook> Book; // one sheet, every field a text cell; null on failure
    QString Error;                      // why it was not read
};
// Reads the file: UTF-8 (with or without BOM), UTF-16 with BOM, else GBK; fields separated by
// commas, quoted fields with doubled quotes and line breaks inside. Progress(done, total) is called
// now and then with bytes parsed.
CsvWorkbook ReadCsvWorkbook(const QString& file, const std::function<void(qint64, qint64)>& progress = {});

// A text-like spreadsheet under another name (a bank's export saved as .xls): an HTML table, or
// tab- or comma-separated text. Told by the first bytes; an .xls, .xlsx or XML workbook is none.
bool IsTextSpreadsheet(const QByteArray& head);
// Reads such a file as ReadCsvWorkbook does, every cell a text cell: an HTML table's cells (tags
// dropped, <br> a line break, entities decoded, a cell spanning columns followed by empty ones), or
// the text's fields split at tabs when its first line has one, else at commas.
CsvWorkbook ReadTextSpreadsheet(const QString& file);

} // namespace qm
