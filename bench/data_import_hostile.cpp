// The data window's import of workbooks whose data grows by thousands once it is computed or
// repeated (tests/common/HostileWorkbooks.h, ImportWorkbooks), of a million one-step formulas, a
// chart of five million points and a million rows under a chart, and the reads of a one-line
// 60 MB profile and of a text table full of NUL bytes, for bench/xls_hostile.sh, which runs each
// in a fresh process under a limited address space and times it.
//
//   bench_data_import_hostile --make DIR     writes the files into DIR, one name a line on stdout
//   bench_data_import_hostile --import FILE  opens FILE and makes the import's rows of its first
//                                            sheet for a counterpart table (a .txt is loaded as the
//                                            data window loads a text table, an .ini read as a
//                                            profile); prints "imported N", "loaded", "too large"
//                                            or "refused" on stderr and exits 0 either way (a crash
//                                            or running out of memory does not)
#include "data/DataTableModel.h"
#include "data/SpreadsheetImport.h"
#include "platform/IniFile.h"
#include "spreadsheet/Spreadsheet.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/HostileWorkbooks.h"

#include "hostile_files.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace h = qmtest::hostile;

// A column A of rows values (every second one repeated) and a formula of column B for each
// ("#" the row), without results, as scripts write them.
std::string FormulaColumn(int rows, const std::string& formula) {
    std::string cells = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>单位名称</t></is></c></row>";
    for (int r = 2; r <= rows + 1; ++r) {
        const std::string n = std::to_string(r);
        std::string f = formula;
        for (size_t at = f.find('#'); at != std::string::npos; at = f.find('#', at + n.size())) f.replace(at, 1, n);
        cells += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + std::to_string(r / 2) + "</v></c><c r=\"B" + n +
                 "\"><f>" + f + "</f></c></row>";
    }
    return h::Package(cells + "</sheetData>");
}

// The workbook part asking for every formula to be computed on opening.
std::string FullCalc(int rows, const std::string& formula) {
    std::string cells = "<sheetData>";
    for (int r = 2; r <= rows + 1; ++r) {
        const std::string n = std::to_string(r);
        std::string f = formula;
        for (size_t at = f.find('#'); at != std::string::npos; at = f.find('#', at + n.size())) f.replace(at, 1, n);
        cells += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + std::to_string(r / 2) + "</v></c><c r=\"B" + n +
                 "\"><f>" + f + "</f><v>1</v></c></row>";
    }
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    return h::Zip(
        {{"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                             "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
         {"xl/workbook.xml", std::string("<workbook ") + h::kNs +
                                 "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                                 "<calcPr fullCalcOnLoad=\"1\"/></workbook>"},
         {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                                            "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml", std::string("<worksheet ") + h::kNs + ">" + cells + "</sheetData></worksheet>"}});
}

// Thirty cells each carrying attributes of names of their own.
std::string CellAttributes(int names) {
    std::string c = "<sheetData><row r=\"1\">";
    for (int cell = 0; cell < 30; ++cell) {
        c += "<c r=\"" + (cell >= 26 ? std::string("A") : std::string()) + char('A' + cell % 26) + "1\"";
        for (int i = 0; i < names; ++i) c += " a" + std::to_string(i) + "=\"1\"";
        c += "><v>1</v></c>";
    }
    return h::Package(c + "</row></sheetData>");
}

// A million account numbers under one number format of 8,000 characters (a digit-string column:
// the import shows each number as its format does).
std::string LongFormatDigits(int rows) {
    std::string cells = "<sheetData>";
    cells.reserve(size_t(rows) * 80);
    for (int r = 2; r <= rows + 1; ++r) {
        const std::string n = std::to_string(r);
        cells += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\" s=\"1\"><v>" +
                 std::to_string(r * 7919LL % 100000000) + "</v></c></row>";
    }
    const std::string format = std::string(7994, '#') + "000000";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    return h::Zip(
        {{"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                             "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
         {"xl/workbook.xml", std::string("<workbook ") + h::kNs +
                                 "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
              "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
              "styles\" Target=\"styles.xml\"/></Relationships>"},
         {"xl/styles.xml", "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"" +
                               format +
                               "\"/></numFmts><fonts count=\"1\"><font/></fonts><fills count=\"1\"><fill/></fills>"
                               "<borders count=\"1\"><border/></borders><cellXfs count=\"2\"><xf/>"
                               "<xf numFmtId=\"164\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>"},
         {"xl/worksheets/sheet1.xml", std::string("<worksheet ") + h::kNs + ">" + cells + "</sheetData></worksheet>"}});
}

// Besides the import's workbooks: what the report measured of the rest of the reading.
std::vector<std::pair<std::string, std::string>> Files() {
    auto files = qmtest::hostile::ImportWorkbooks();
    files.emplace_back("formulas-1m-one-step.xlsx", qmtest::hostile::FormulasXlsx(1000000, 3));
    files.emplace_back("chart-5m-points.xlsx", qmtest::hostile::ChartXlsx(1, 5000000));
    // A genuine table of a sheet's every row with a chart over them, its points cached: more rows
    // than the import's account holds for a table of fifteen columns.
    files.emplace_back("rows-chart-1m.xlsx", qmtest::hostile::RowsChartXlsx(1048575));
    files.emplace_back("profile-one-line-60mb.ini", "k=" + std::string(size_t(60) << 20, 'x'));
    files.emplace_back("t_nul.txt", std::string(size_t(20) << 20, '\0'));
    // Work that grows with nothing the file keeps: formulas over ranges, names passed over,
    // rows below a table.
    files.emplace_back("work-sum-whole-sheet.xlsx",
                       h::Package("<sheetData><row r=\"3\"><c r=\"B3\"><f>SUM(C3:XFD1048576)</f></c></row>"
                                  "<row r=\"1048576\"><c r=\"XFD1048576\"><v>5</v></c></row></sheetData>"));
    files.emplace_back("work-countif-20000.xlsx", FormulaColumn(20000, "COUNTIF($A$2:$A$20001,A#)"));
    files.emplace_back("work-countif-100000.xlsx", FormulaColumn(100000, "COUNTIF($A$2:$A$100001,A#)"));
    files.emplace_back("work-countif-fullcalc.xlsx", FullCalc(20000, "COUNTIF($A$2:$A$20001,A#)"));
    files.emplace_back("work-vlookup-20000.xlsx", FormulaColumn(20000, "VLOOKUP(A#,$A$2:$A$20001,1,FALSE)"));
    files.emplace_back("work-vlookup-sorted-20000.xlsx", FormulaColumn(20000, "VLOOKUP(A#,$A$2:$A$20001,1)"));
    files.emplace_back("digits-long-format-1m.xlsx", LongFormatDigits(1000000));
    files.emplace_back("work-sumproduct-20000.xlsx", FormulaColumn(20000, "SUMPRODUCT(($A$2:$A$20001=A#)*1)"));
    {
        std::string cells = "<sheetData><row r=\"1\"><c r=\"Z1\" t=\"inlineStr\"><is><t>" + std::string(30000, 'z') +
                            "</t></is></c></row>";
        std::string concat = "LEN(CONCATENATE($Z$1";
        for (int i = 1; i < 255; ++i) concat += ",$Z$1";
        concat += "))";
        for (int r = 2; r <= 1001; ++r)
            cells += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><f>" + concat +
                     "</f></c></row>";
        files.emplace_back("work-len-concatenate.xlsx", h::Package(cells + "</sheetData>"));
    }
    files.emplace_back(
        "work-blank-styled-a1048576.xlsx",
        h::Package("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\">"
                   "<v>2</v></c></row><row r=\"1048576\"><c r=\"A1048576\" s=\"0\"/></row></sheetData>"));
    files.emplace_back("work-attributes-30x100000.xlsx", CellAttributes(100000));
    {
        std::vector<h::Part> parts;
        for (int i = 0; i < 65000; ++i) parts.emplace_back("xl/own/p" + std::to_string(i) + ".bin", "");
        const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
        parts.emplace_back("_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                                              "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
        parts.emplace_back("xl/workbook.xml",
                           std::string("<workbook ") + h::kNs +
                               "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
        parts.emplace_back("xl/_rels/workbook.xml.rels",
                           "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                               "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
        parts.emplace_back("xl/worksheets/sheet1.xml",
                           std::string("<worksheet ") + h::kNs + "><sheetData/></worksheet>");
        files.emplace_back("work-unknown-parts-65000.xlsx", h::Zip(parts));
    }
    return files;
}

bool EndsWith(const std::string& s, const char* end) {
    const size_t n = std::strlen(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// A text table as the data window loads it; a profile as the program reads its settings.
int LoadText(const std::string& file) {
    const QString path = QString::fromLocal8Bit(file.c_str());
    if (EndsWith(file, ".ini")) {
        const qm::IniFile ini(path);
        const QString v = ini.ReadString(QStringLiteral("S"), QStringLiteral("k"));
        std::fprintf(stderr, "loaded %lld\n", static_cast<long long>(v.size()));
        return 0;
    }
    qm::DataTable table;
    QString error;
    if (!table.LoadFile(path, QStringLiteral("序号,单位名称,账号,开户银行"), 4, &error)) {
        std::fprintf(stderr, "%s\n%s\n", error.toStdString().c_str(),
                     error.contains(QStringLiteral("过大")) ? "too large" : "refused");
        return 0;
    }
    std::fprintf(stderr, "loaded %d\n", table.LastRow());
    return 0;
}

int Make(const std::string& dir) { return qmbench::WriteNamedFiles(dir, Files()); }

int Import(const char* file) {
    if (EndsWith(file, ".txt") || EndsWith(file, ".ini")) return LoadText(file);
    const qm::xls::OpenedWorkbook opened = qm::xls::OpenWorkbook(file);
    if (!opened.Book) {
        std::fprintf(stderr, "%s\n%s\n", opened.Reason.c_str(),
                     opened.Failure == qm::xls::OpenFailure::TooLarge ? "too large" : "refused");
        return 0;
    }
    // The counterpart table's shape: the row number and fourteen columns.
    qm::ImportTableShape shape;
    shape.Headers << QStringLiteral("序号");
    for (int c = 1; c < 15; ++c) shape.Headers << QStringLiteral("列%1").arg(c);
    // Column B as the table's account numbers: shown as their format shows them.
    if (std::strstr(file, "digits-")) shape.Headers[2] = QStringLiteral("账号");
    qm::ImportRowRules rules;
    rules.RequireFirstField = rules.DropDuplicates = true;
    rules.KeyFields = {0, 2};
    rules.FileBytes = QFileInfo(QString::fromLocal8Bit(file)).size();
    qm::ImportRowCounts counts;
    const IXLSWorksheet* sheet = opened.Book->GetWorksheets().RawItem(1);
    const QList<QStringList> rows = sheet ? qm::MakeSheetRows(*sheet, shape, rules, counts) : QList<QStringList>{};
    if (!counts.TooLarge.isEmpty()) std::fprintf(stderr, "%s\ntoo large\n", counts.TooLarge.toStdString().c_str());
    else std::fprintf(stderr, "imported %lld\n", static_cast<long long>(rows.size()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0) return Make(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--import") == 0) return Import(argv[2]);
    std::fprintf(stderr, "usage: %s --make DIR | --import FILE\n", argv[0]);
    return 2;
}
