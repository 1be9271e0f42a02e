// The data window's export read by outside programs: python3-openpyxl reads the .xlsx and
// python3-xlrd the .xls: "Sheet1", 4 rows of 14 text cells, "@" on column C, the header frozen.
#include "../DataFixture.h"
#include "../TestHost.h"
#include "data/FrmData.h"
#include "data/SpreadsheetExport.h"
#include "tests/common/Outside.h"

#include <QPushButton>

using namespace qmtest;

namespace {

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
            for (int c = 1; c < 15; ++c) f << QStringLiteral("\"r%1c%2\"").arg(i).arg(c);
            f[2] = QStringLiteral("\"622202123456789%1\"").arg(i);
            if (i == 4) f[1] = QStringLiteral("\"=1+2\"");
            lines << f.join(',');
        }
        data.LoadLines(lines, KhdwHeader, 15);
    }
    void TearDown() override {
        qm::SetExportSaveDialog(nullptr);
        DataFixture::TearDown();
    }
    QString Export(const QString& name, int filter) {
        const QString file = Dir() + name;
        qm::SetExportSaveDialog([=](QWidget*, const QString&, QString& f, int& fi) {
            f = file;
            fi = filter;
            return true;
        });
        data.SgData->SetCurrent(3, 1);
        msgs.AnswerInput(Q("3"));
        msgs.AnswerInput(Q("5"));
        data.BtnToExcel->click();
        EXPECT_EQ(msgs.Texts().last(), Q("导出完成！"));
        return file;
    }
    std::string Python(const std::string& script, const QString& file) {
        const RunResult r = RunPython(script, {file.toStdString()});
        EXPECT_TRUE(r.ok()) << r.describe();
        return r.output;
    }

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
    EXPECT_EQ(out, "Sheet1 4 14 True\nTrue True True\n@ 220\n1 1 1\n");
}
