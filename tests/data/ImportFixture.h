#pragma once
// "数据导入" under test: the data window, its file dialog answering with `chosen` (cancelled while
// that is empty), and an office suite for repairs that isn't there, so no test starts a real one
// unless it says so. Workbooks of rows to import are written by our library.
#include "tests/data/DataFixture.h"
#include "tests/data/TestHost.h"

#include "data/DataTableModel.h"
#include "data/FrmData.h"
#include "data/SpreadsheetImport.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <memory>
#include <string>
#include <vector>

namespace qmtest {

class ImportFixture : public DataFixture {
protected:
    void SetUp() override {
        DataFixture::SetUp();
        data.Host = &host;
        qm::SetImportOpenDialog([this](QWidget*, QString& file) {
            file = chosen;
            return !chosen.isEmpty();
        });
        qm::SetImportOfficeProgram(Dir() + Q("no-such-suite"), 20000);
    }
    void TearDown() override {
        qm::SetImportOpenDialog(nullptr);
        qm::SetImportOfficeProgram(QString(), 0);
        DataFixture::TearDown();
    }
    const qm::DataTable& T() const { return data.SgData->Table(); }

    TestHost host;
    TFrmData data;
    QString chosen;
};

// A workbook whose first sheet holds the rows from A1: a text cell as it is, "#n" a number, "#n|fmt" a
// number under a number format.
inline std::shared_ptr<TXLSWorkbook> RowsWorkbook(const std::vector<std::vector<std::string>>& rows) {
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& v = rows[r][c];
            if (v.empty()) continue;
            const int row = int(r), col = int(c);
            if (v[0] != '#') {
                s->SetCellValue(row, col, "'" + v);
                continue;
            }
            const size_t bar = v.find('|');
            s->SetCellValue(row, col, std::stod(v.substr(1, bar == std::string::npos ? bar : bar - 1)));
            if (bar != std::string::npos)
                s->GetRangeByIndex(row + 1, col + 1, row + 1, col + 1)->SetNumberFormat(v.substr(bar + 1));
        }
    return book;
}

} // namespace qmtest
