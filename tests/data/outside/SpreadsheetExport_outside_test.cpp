// The data window's export read by outside programs: python3-openpyxl reads the .xlsx and
// python3-xlrd the .xls: "Sheet1", 4 rows of 14 text cells, "@" on column C, the header frozen.
#include "data/FrmData.h"
#include "data/RecordViews.h"
#include "data/SpreadsheetExport.h"
#include "tests/common/Outside.h"
#include "tests/data/DataFixture.h"
#include "tests/data/TestHost.h"

#include <QPushButton>

using namespace qmtest;

namespace {

// Data window in the unit-information view over six rows of 14 quoted cells, hosted by a TestHost.
// Export drives the real export button with the save dialog and both row prompts answered in
// advance. Python hands the written file to an outside reader and returns what it printed.
class ExportOutside : public DataFixture {
protected:
    void SetUp() override {
        DataFixture::SetUp();
        data.Host = &host;
        data.SetTag(dkKhdw);
        data.setWindowTitle(Q("单位信息"));
        QStringList lines;
        for (int i = 1; i <= 6; ++i) {
            QStringList f;
            // Cells read "r<row>c<column>", so a misplaced cell shows in the reader's output;
            // column C, and column B of row 4, are overwritten below.
            for (int c = 1; c < 15; ++c) f << QStringLiteral("\"r%1c%2\"").arg(i).arg(c);
            // Column C carries a 16-digit account ending in the row number, e.g. row 3 gives
            // "6222021234567893", which the readers find in C2 because the export starts at row 3.
            f[2] = QStringLiteral("\"622202123456789%1\"").arg(i);
            // Row 4 gets text that looks like a formula; the readers must see it in B3 as the
            // string "=1+2", with every cell typed as text.
            if (i == 4) f[1] = QStringLiteral("\"=1+2\"");
            lines << f.join(',');
        }
        data.LoadLines(lines, KhdwHeader, 15);
    }
    void TearDown() override {
        // The dialog hook set through qm::SetExportSaveDialog outlives the fixture unless it is
        // cleared here, so a later export would save without asking.
        qm::SetExportSaveDialog(nullptr);
        DataFixture::TearDown();
    }
    QString Export(const QString& name, int filter) {
        const QString file = Dir() + name;
        // Stands in for the save dialog: it names the file and the filter (1 writes .xls, 2 .xlsx
        // in these tests) and returns true as if the user accepted.
        qm::SetExportSaveDialog([=](QWidget*, const QString&, QString& f, int& fi) {
            f = file;
            fi = filter;
            return true;
        });
        data.SgData->SetCurrent(3, 1);
        // Answers queued for the two prompts the click raises, first row 3, then row 5. The sheet
        // gets the header and data rows 3 to 5, so 4 rows.
        msgs.AnswerInput(Q("3"));
        msgs.AnswerInput(Q("5"));
        data.BtnToExcel->click();
        // The last message must be the completion notice; an error shown during the export would
        // be the last text instead.
        EXPECT_EQ(msgs.Texts().last(), Q("导出完成！"));
        return file;
    }
    std::string Python(const std::string& script, const QString& file) {
        const RunResult r = RunPython(script, {file.toStdString()});
        // A failed run is recorded but its output is still returned, so the comparison that
        // follows shows what was printed.
        EXPECT_TRUE(r.ok()) << r.describe();
        return r.output;
    }

    // Declared before data, so that with members destroyed in reverse order the window goes before
    // the host it points to.
    TestHost host;
    TFrmData data;
};

} // namespace

TEST_F(ExportOutside, XlsxReadByOpenpyxl) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl);
    const QString file = Export(Q("out.xlsx"), 2);
    const std::string out = Python(R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
types = set(c.data_type for row in ws.iter_rows() for c in row)
print(ws.title, ws.max_row, ws.max_column, sorted(types))
print(ws["A1"].value == "单位名称", ws["B3"].value == "=1+2", ws["C2"].value == "6222021234567893")
print(ws["C2"].number_format, ws["B2"].number_format, ws["B2"].font.sz)
print(ws.freeze_panes, ws.sheet_view.pane.ySplit, ws.sheet_view.pane.state, ws.sheet_view.selection[0].activeCell)
print(ws.column_dimensions["C"].width > ws.column_dimensions["E"].width)
)PY",
                                   file);
    // Only string cells ('s'). C2 is formatted "@" while B2 stays General in 11-point type. The
    // pane is frozen below the header with A2 active, and column C is wider than E.
    EXPECT_EQ(out, "Sheet1 4 14 ['s']\nTrue True True\n@ General 11.0\nA2 1.0 frozen A2\nTrue\n");
}

TEST_F(ExportOutside, XlsReadByXlrd) {
    QM_NEED_READERS(qmtest::Reader::Xlrd);
    const QString file = Export(Q("out.xls"), 1);
    const std::string out = Python(R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
types = set(s.cell_type(r, c) for r in range(s.nrows) for c in range(s.ncols))
print(s.name, s.nrows, s.ncols, types == {xlrd.XL_CELL_TEXT})
print(s.cell_value(0, 0) == "单位名称", s.cell_value(2, 1) == "=1+2", s.cell_value(1, 2) == "6222021234567893")
fmt = lambda r, c: b.format_map[b.xf_list[s.cell_xf_index(r, c)].format_key].format_str
print(fmt(1, 2), b.font_list[b.xf_list[s.cell_xf_index(1, 1)].font_index].height)
print(s.panes_are_frozen, s.horz_split_pos, s.horz_split_first_visible)
)PY",
                                   file);
    // Font height 220 is in twentieths of a point, the same 11 points; split position 1 and first
    // visible row 1 mean the header row alone is frozen.
    EXPECT_EQ(out, "Sheet1 4 14 True\nTrue True True\n@ 220\n1 1 1\n");
}

namespace {

// The summary after a query: the last row current. Its export proposes every row shown; amounts go
// out as numbers a sum adds up, bill numbers and accounts as the texts they are.
class SummaryExport : public ExportOutside {
protected:
    void SetUp() override {
        ExportOutside::SetUp();
        data.SetTag(dkSummary);
        QStringList lines;
        // Amounts carry thousands separators yet must arrive as numbers: 1234.50 + 0.01 +
        // 20000000.00 sums to 20001234.51 in both readers.
        const char* const amounts[] = {"1,234.50", "0.01", "20,000,000.00"};
        for (int i = 0; i < 3; ++i) {
            QStringList f(20, Q("\"\""));
            f[0] = Q("\"2026-12-15\"");
            // Bill numbers "00000010" to "00000012" must keep their leading zeros, so they have to
            // stay text.
            f[7] = QStringLiteral("\"0000001%1\"").arg(i);
            f[8] = QStringLiteral("\"%1\"").arg(QString::fromUtf8(amounts[i]));
            f[12] = Q("\"6222021234567890123\"");
            f[14] = Q("\"甲公司\"");
            lines << f.join(',');
        }
        data.LoadLines(lines, qm::RecordHeaderBill, 21);
        // Row 3, the last of the three, is current; ExportAll checks that the prompts still
        // propose rows 1 to 3.
        data.SgData->SetCurrent(3, 1);
    }
    QString ExportAll(const QString& name, int filter) {
        const QString file = Dir() + name;
        qm::SetExportSaveDialog([=](QWidget*, const QString&, QString& f, int& fi) {
            f = file;
            fi = filter;
            return true;
        });
        // The answers match the presets, so the sheet holds the header and all three rows.
        msgs.AnswerInput(Q("1"));
        msgs.AnswerInput(Q("3"));
        data.BtnToExcel->click();
        EXPECT_EQ(msgs.Texts().last(), Q("导出完成！"));
        EXPECT_EQ(msgs.All()[0].preset, Q("1")); // every row shown is proposed, not the current one
        EXPECT_EQ(msgs.All()[1].preset, Q("3"));
        return file;
    }
};

} // namespace

TEST_F(SummaryExport, XlsxAmountsAreNumbersAndAccountsText) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl);
    const QString file = ExportAll(Q("sum.xlsx"), 2);
    const std::string out = Python(R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(ws.max_row, [ws.cell(r, 9).data_type for r in range(2, 5)], round(sum(ws.cell(r, 9).value for r in range(2, 5)), 2))
print(ws["I2"].number_format, ws["H2"].data_type, ws["H2"].value, ws["M2"].data_type, ws["M2"].value)
)PY",
                                   file);
    // Amounts are numbers formatted "#,##0.00"; bill number and account are strings as written.
    EXPECT_EQ(out, "4 ['n', 'n', 'n'] 20001234.51\n#,##0.00 s 00000010 s 6222021234567890123\n");
}

TEST_F(SummaryExport, XlsAmountsAreNumbersAndAccountsText) {
    QM_NEED_READERS(qmtest::Reader::Xlrd);
    const QString file = ExportAll(Q("sum.xls"), 1);
    const std::string out = Python(R"PY(
import sys, xlrd
ws = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(ws.nrows, [ws.cell_type(r, 8) for r in range(1, 4)], round(sum(ws.cell_value(r, 8) for r in range(1, 4)), 2))
print(ws.cell_type(1, 7), ws.cell_value(1, 7), ws.cell_type(1, 12), ws.cell_value(1, 12))
)PY",
                                   file);
    EXPECT_EQ(out, "4 [2, 2, 2] 20001234.51\n1 00000010 1 6222021234567890123\n");
}

// A deposit-slip batch: the count of bills goes out as a number beside the amount, the account and
// the password as texts formatted "@".
TEST_F(ExportOutside, BatchCountsAreNumbersAndDigitStringsText) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl);
    data.SetTag(dkBatchData);
    // One batch row under a ten-name header. The exported row has nine cells: amount and bill
    // count as numbers, empty use and extra-info cells left empty, the password kept as text
    // "012345".
    data.LoadLines(
        {Q("\"收款单位\",\"6222021234567890123\",\"工行\",\"1,234.50\",\"转账支票\",\"3\",\"\",\"\",\"012345\"")},
        Q("序号,收款人名称,收款人账号,收款人银行,金额,票据种类,票据张数,用途,附加信息,密码"), 10);
    const QString file = Dir() + Q("slip.xlsx");
    qm::SetExportSaveDialog([=](QWidget*, const QString&, QString& f, int& fi) {
        f = file;
        fi = 2;
        return true;
    });
    // From row 1 to row 1: the only row.
    msgs.AnswerInput(Q("1"));
    msgs.AnswerInput(Q("1"));
    data.BtnToExcel->click();
    ASSERT_EQ(msgs.Texts().last(), Q("导出完成！"));
    const std::string out = Python(R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print([(c.data_type, c.value) for c in ws[2]])
print(ws["B2"].number_format, ws["I2"].number_format)
)PY",
                                   file);
    EXPECT_EQ(out, "[('s', '收款单位'), ('s', '6222021234567890123'), ('s', '工行'), ('n', 1234.5), ('s', '转账支票'), "
                   "('n', 3), ('n', None), ('n', None), ('s', '012345')]\n@ @\n");
}
