// Workbooks of both date systems that LibreOffice wrote (tests/spreadsheet/data/foreign/lo_dates_*,
// made by scripts/xls_lo_dates.py with its results in lo_dates.tsv): our reader keeps the file's
// own serials, our evaluator computes every formula as LibreOffice did in that system, and the
// HTML export shows the cells through the one number-format renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "spreadsheet/formats/text/XLSNumberText.h"
#include "spreadsheet/formats/text/XLSShownText.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"

namespace {

std::filesystem::path Foreign(const std::string& name) { return qmtest::DataFile("foreign") / name; }

// system, row, formula, kind, value[, our kind, our value, reason]
std::vector<std::vector<std::string>> Table() {
    std::ifstream in(Foreign("lo_dates.tsv"));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
        if (f.size() == 4) f.emplace_back();
        rows.push_back(f);
    }
    return rows;
}

std::string Shown(const XLSVariant& v) {
    if (const double* d = std::get_if<double>(&v)) {
        char b[40];
        std::snprintf(b, sizeof b, "n %.15g", *d);
        return b;
    }
    if (const std::string* s = std::get_if<std::string>(&v)) return "s " + *s;
    if (const bool* b = std::get_if<bool>(&v)) return std::string("b ") + (*b ? "TRUE" : "FALSE");
    if (const XLSError* e = std::get_if<XLSError>(&v)) return std::string("e ") + qm::xls::ErrorLiteral(e->Code);
    return "empty";
}

std::string Want(const std::string& kind, const std::string& value) {
    if (kind != "n") return kind + " " + value;
    char b[40];
    std::snprintf(b, sizeof b, "n %.15g", std::stod(value));
    return b;
}

std::shared_ptr<TXLSWorkbook> Open(const std::string& name) {
    auto book = TXLSWorkbook::Create();
    EXPECT_EQ(book->Open(Foreign(name).string()), xlsOk) << name;
    return book;
}

} // namespace

// Each file's numbers are its own serials: a 1904 date cell reads 43830.5 where the 1900 file
// holds 45292.5, both the date 2024-01-01 12:00; every formula (numbers typed in it taken as
// serials of the file's system) gives LibreOffice's result.
TEST(DateSystems, LibreOfficeFilesComputeAsLibreOfficeDid) {
    const auto rows = Table();
    ASSERT_GE(rows.size(), 40u) << "tests/spreadsheet/data/foreign/lo_dates.tsv missing";
    std::string failures;
    for (const char* system : {"1900", "1904"}) {
        const bool d1904 = std::string(system) == "1904";
        for (const char* ext : {"xls", "xlsx"}) {
            const std::string name = std::string("lo_dates_") + system + "." + ext;
            auto book = Open(name);
            auto s = book->GetWorksheets().GetItem(1);
            ASSERT_TRUE(s) << name;
            EXPECT_EQ(book->GetDate1904(), d1904) << name;
            EXPECT_EQ(s->GetCellValue(0, 0), XLSVariant(d1904 ? 43830.5 : 45292.5)) << name;
            EXPECT_EQ(s->GetRangeByRef("A1")->GetValue(), XLSVariant(XLSDate{45292.5})) << name;
            for (const auto& r : rows) {
                if (r[0] != system) continue;
                const bool ours = r.size() >= 8;
                const std::string want = Want(ours ? r[5] : r[3], ours ? r[6] : r[4]);
                const std::string got = Shown(s->GetCellValue(std::stoi(r[1]), 1));
                if (got != want) failures += name + "\t" + r[2] + "\twant " + want + "\tgot " + got + "\n";
            }
        }
    }
    EXPECT_TRUE(failures.empty()) << failures;
}

// A date value given to a 1904 workbook goes in as that system's serial and formulas over it count
// in that system; switching the system keeps the numbers, so the days move.
TEST(DateSystems, DateValuesAndTypedNumbersFollowTheWorkbooksSystem) {
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    book->SetDate1904(true);
    s->SetCellValue(0, 0, XLSDate{45292.5});
    EXPECT_EQ(s->Cells().FindCell(0, 0)->Number, 43830.5);
    EXPECT_EQ(s->GetCellValue(0, 0), XLSVariant(XLSDate{45292.5}));
    const struct {
        const char* Formula;
        XLSVariant Value;
    } cases[] = {{"=YEAR(A1)", 2024.0},
                 {"=YEAR(0)", 1904.0},
                 {"=DAY(0)", 1.0},
                 {"=WEEKDAY(0)", 6.0},
                 {"=DATE(2024;1;1)", 43830.0},
                 {"=DATE(1903;12;31)", -1.0},
                 {"=TEXT(-1;\"yyyy-mm-dd\")", std::string("1903-12-31")},
                 {"=YEAR(-1)", 1903.0},
                 {"=TEXT(43830;\"yyyy-mm-dd\")", std::string("2024-01-01")},
                 {"=TEXT(A1;\"[$-804]dddd\")", std::string("星期一")}};
    for (const auto& c : cases) {
        ASSERT_EQ(s->SetCellFormula(1, 0, c.Formula), 1) << c.Formula;
        EXPECT_EQ(s->GetCellValue(1, 0), c.Value) << c.Formula;
    }
    book->SetDate1904(false);
    EXPECT_EQ(s->GetCellValue(0, 0), XLSVariant(XLSDate{43830.5}));
    ASSERT_EQ(s->SetCellFormula(1, 0, "=YEAR(A1)"), 1);
    EXPECT_EQ(s->GetCellValue(1, 0), XLSVariant(2019.0));
}

// The HTML export of the LibreOffice file shows what LibreOffice shows for the formatted cells,
// in either date system.
TEST(DateSystems, HtmlExportShowsTheRenderersText) {
    qmtest::TempDir dir;
    for (const char* name : {"lo_dates_1900.xlsx", "lo_dates_1904.xls"}) {
        auto book = Open(name);
        const auto html = dir.path() / (std::string(name) + ".htm");
        ASSERT_EQ(book->SaveAsFormat(html.string(), xlsFormatHTML), xlsOk) << name;
        std::ifstream in(html, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string page = ss.str();
        for (const char* shown :
             {">2024-01-01 12:00<", ">1999年12月31日<", ">5/10<", ">1 75/100<", ">-2 62/100<", ">&lt;abc&gt;<",
              ">文本:abc<", ">-6:00<", ">2024年1月1日 星期一<", ">233.1<", ">2024-01-02 12:00<"})
            EXPECT_NE(page.find(shown), std::string::npos) << name << " " << shown;
    }
}

// The CSV export of the LibreOffice files: dates as the day they are in either system, numbers in
// the shortest text that reads back as the same double.
TEST(DateSystems, CsvExportWritesDaysAndShortestNumbers) {
    qmtest::TempDir dir;
    for (const char* name : {"lo_dates_1900.xls", "lo_dates_1904.xlsx", "lo_dates_1904.xls"}) {
        auto book = Open(name);
        const auto csv = dir.path() / (std::string(name) + ".csv");
        ASSERT_EQ(book->SaveAsFormat(csv.string(), xlsFormatCSV), xlsOk) << name;
        std::ifstream in(csv, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        EXPECT_EQ(text.rfind("\"2024-01-01 12:00:00\",", 0), 0u) << name << "\n" << text;
        EXPECT_NE(text.find("\n233.1,0"), std::string::npos) << name << "\n" << text;
        EXPECT_NE(text.find("\n,233.1"), std::string::npos) << name << "\n" << text;
        EXPECT_NE(text.find("\n1999-12-31,1"), std::string::npos) << name << "\n" << text;
        EXPECT_NE(text.find("\n,2011-05-15"), std::string::npos) << name << "\n" << text;
    }
}

// A computed number is written as the spreadsheet shows it: 33.3*7 is 233.1 (its double prints as
// 233.09999999999997); a whole number (an account number) keeps every digit it has.
TEST(DateSystems, CsvWritesNumbersAsShown) {
    auto b = TXLSWorkbook::Create();
    auto s = b->GetWorksheets().Add();
    ASSERT_EQ(s->SetCellFormula(0, 0, "=33.3*7"), 1);
    s->SetCellValue(0, 1, 0.1 + 0.2);
    s->SetCellValue(0, 2, 123456789.123456);
    s->SetCellValue(0, 3, 1e-300);
    s->SetCellValue(0, 4, 6222021234567891.0);
    qmtest::TempDir dir;
    const auto csv = dir.path() / "t.csv";
    ASSERT_EQ(b->SaveAsFormat(csv.string(), xlsFormatCSV), xlsOk);
    std::ifstream in(csv, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "233.1,0.3,123456789.123456,1e-300,6222021234567891\r\n");
}
