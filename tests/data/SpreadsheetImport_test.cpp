// "数据导入": rows appended to the table, the value-to-text rules, and the failure roads (the private
// copy, the repair through an office suite, the messages) that leave the grid as it was.
#include "data/DataTableModel.h"
#include "data/FrmData.h"
#include "data/SpreadsheetImport.h"
#include "platform/TextFile.h"
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSWorkbookReader.h"
#include "spreadsheet/formats/cfb/CompoundFile.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/HostileWorkbooks.h"
#include "tests/data/ImportFixture.h"
#include "tests/spreadsheet/FormControlsFixture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

// Its own names, apart from those of the files compiled with it in one batch.
namespace spreadsheet_import_test {

using namespace qmtest;

namespace {

QStringList KhdwLines(int n) {
    QStringList lines;
    for (int i = 1; i <= n; ++i) {
        QStringList f;
        for (int c = 1; c < 15; ++c) f << QStringLiteral("\"old%1c%2\"").arg(i).arg(c);
        lines << f.join(',');
    }
    return lines;
}

// An .xls whose compound file holds storages nested depth deep beside its workbook stream.
std::string NestedStoragesXls(int depth) {
    const std::string book = qmtest::hostile::BiffBook({std::string()});
    qm::CompoundFile cf;
    cf.root().createStream("Workbook")->append(book.data(), book.size());
    qm::CompoundEntry* e = &cf.root();
    for (int i = 0; i < depth; ++i) e = e->createStorage("d");
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_TRUE(cf.toBytes(out, &error)) << error;
    return std::string(out.begin(), out.end());
}

class ImportTest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        data.SetTag(dkKhdw);
        data.LoadLines(KhdwLines(2), KhdwHeader, 15);
    }
    QString Save(TXLSWorkbook& book, const QString& name) {
        const QString file = Dir() + name;
        std::string error;
        EXPECT_EQ(qm::xls::SaveXLSXToFile(book, file.toStdString(), {}, &error), 1) << error;
        return file;
    }
    // A stand-in office suite: a shell script given by its text.
    QString FakeSuite(const QString& body) {
        const QString path = Dir() + Q("fake-soffice.sh");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        f.close();
        ::chmod(path.toLocal8Bit().constData(), 0700);
        return path;
    }
    QStringList Snapshot() const {
        QStringList s;
        for (int r = 0; r <= T().LastRow(); ++r) s << T().RowFields(r).join('|');
        return s;
    }
};

} // namespace

TEST_F(ImportTest, RowsAreAppendedWithContinuedNumbers) {
    auto book = RowsWorkbook({{"单位名称", "单位简称", "银行账号"},
                              {" 甲公司 ", "甲", "#6222021234567"},
                              {"乙公司", "", "#1.5"},
                              {"丙公司", "丙", "'0012"}});
    chosen = Save(*book, Q("in.xlsx"));
    data.BtnInput->click();
    ASSERT_EQ(msgs.Texts().last(), qm::kImportDone);
    EXPECT_EQ(msgs.Last().kind, Shown::Information);
    ASSERT_EQ(T().LastRow(), 5);
    EXPECT_EQ(T().Cell(2, 1), Q("old2c1"));
    EXPECT_EQ(T().Cell(3, 0), Q("3"));
    EXPECT_EQ(T().RowFields(3).mid(0, 3), QStringList({Q("甲公司"), Q("甲"), Q("6222021234567")}));
    EXPECT_EQ(T().Cell(5, 0), Q("5"));
    EXPECT_EQ(T().RowFields(4).mid(0, 3), QStringList({Q("乙公司"), Q(""), Q("1.5")}));
    EXPECT_EQ(T().Cell(5, 3), Q("'0012"));
    EXPECT_EQ(T().Cell(5, 14), Q("")); // missing sheet columns give empty cells
    EXPECT_EQ(data.SgData->Row(), 5);
}

// A spreadsheet keeps 15 significant digits of a number: a longer account, bank number or phone
// typed as a number comes back with zeros for its last digits. Such a file imports nothing and names
// each such cell by its sheet row; the same digits as text, or 15 digits, come in as they are.
TEST_F(ImportTest, NumbersPastFifteenDigitsInDigitColumnsAreRefusedByRow) {
    const std::vector<std::string> header = {"单位名称", "单位简称", "银行账号", "开户银行", "行号",   "邮政编码",
                                             "省",       "市县",     "区",       "详细地址", "联系人", "单位电话"};
    const std::vector<std::vector<std::string>> good = {
        header,
        {"甲公司", "甲", "#622202123456789"},                           // 15 digits: exact
        {"乙公司", "#1e16", "6222021234567890123"},                     // the long account as text
        {"丙公司", "丙", "1001", "工行", "102290012345678", "#310000"}, // bank number as text
    };
    std::vector<std::vector<std::string>> bad = good;
    bad.push_back({"丁公司", "丁", "#6222021234567890000"});                                      // sheet row 5
    bad.push_back({"戊公司", "戊", "2001", "", "#1022900123456789"});                             // sheet row 6
    bad.push_back({"己公司", "己", "3001", "", "", "", "", "", "", "", "", "#8657188888888888"}); // row 7

    const QStringList before = Snapshot();
    chosen = Save(*RowsWorkbook(bad), Q("long.xlsx"));
    data.BtnInput->click();
    EXPECT_EQ(Snapshot(), before);
    ASSERT_EQ(msgs.All().size(), 1u) << msgs.Texts().join(Q("|")).toStdString();
    EXPECT_EQ(msgs.Last().kind, Shown::Error);
    const QString text = msgs.Last().text;
    for (const char* named : {"第5行“银行账号”", "第6行“行号”", "第7行“单位电话”"})
        EXPECT_TRUE(text.contains(Q(named))) << named << "\n" << text.toStdString();
    for (const char* kept : {"第2行", "第3行", "第4行"}) EXPECT_FALSE(text.contains(Q(kept))) << kept;

    msgs.Clear();
    chosen = Save(*RowsWorkbook(good), Q("exact.xlsx"));
    data.BtnInput->click();
    ASSERT_EQ(msgs.Texts(), QStringList{qm::kImportDone});
    EXPECT_EQ(T().Cell(3, 3), Q("622202123456789"));
    EXPECT_EQ(T().LastRow(), 5);
    EXPECT_EQ(T().Cell(4, 3), Q("6222021234567890123"));
    EXPECT_EQ(T().Cell(5, 5), Q("102290012345678"));
}

TEST_F(ImportTest, XlsFilesAreReadWithoutTheOfficeSuite) {
    auto book = RowsWorkbook({{"单位名称", "单位简称"}, {"甲公司", "甲"}, {"乙公司", "42"}});
    const QString file = Dir() + Q("in.xls");
    ASSERT_EQ(book->SaveAsFormat(file.toStdString(), xlsFormatBIFF8), xlsOk);
    chosen = file;
    data.BtnInput->click();
    ASSERT_EQ(msgs.Texts().last(), qm::kImportDone);
    ASSERT_EQ(T().LastRow(), 4);
    EXPECT_EQ(T().RowFields(3).mid(0, 2), QStringList({Q("甲公司"), Q("甲")}));
    EXPECT_EQ(T().RowFields(4).mid(0, 2), QStringList({Q("乙公司"), Q("42")}));
}

// What the reader could not take from the file is shown after the rows came in.
TEST_F(ImportTest, WhatTheReaderLostIsShown) {
    auto book = RowsWorkbook({{"单位名称", "单位简称"}, {"甲公司", "甲"}});
    const QString file = Dir() + Q("lossy.xls");
    ASSERT_EQ(book->SaveAsFormat(file.toStdString(), xlsFormatBIFF8), xlsOk);
    // The real reader, reporting two things it had to leave out.
    qm::xls::SetBiffLoader(
        [](TXLSWorkbook& b, const std::string& bytes, const std::string& password, std::string* error, int* format) {
            const int r = qm::xls::LoadBiffWorkbook(b, bytes, password, error, format);
            b.LoadLosses() = {"工作表“Sheet1”的合并区域过多（超过 1048576 个），其余未合并", "第二项"};
            return r;
        });
    chosen = file;
    data.BtnInput->click();
    qm::xls::SetBiffLoader(qm::xls::LoadBiffWorkbook);
    ASSERT_EQ(T().LastRow(), 3);
    EXPECT_EQ(T().RowFields(3).mid(0, 2), QStringList({Q("甲公司"), Q("甲")}));
    EXPECT_EQ(msgs.Last().kind, Shown::Warning);
    EXPECT_EQ(msgs.Texts().last(), Q("数据导入完成，但文件中以下内容未能读入：\r\n工作表“Sheet1”的合并区域过多（超过 "
                                     "1048576 个），其余未合并\r\n第二项\r\n检查无误后请点击保存！"));
}

TEST_F(ImportTest, IntoAnEmptyTableAndHeaderOnly) {
    data.LoadLines({}, KhdwHeader, 15);
    ASSERT_TRUE(T().IsEmpty());
    chosen = Save(*RowsWorkbook({{"单位名称"}}), Q("header.xlsx"));
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportDone);
    EXPECT_EQ(T().LastRow(), 1);
    EXPECT_TRUE(T().IsEmpty());

    chosen = Save(*RowsWorkbook({{"单位名称"}, {"a"}, {"b"}}), Q("two.xlsx"));
    data.BtnInput->click();
    ASSERT_EQ(T().LastRow(), 2);
    EXPECT_EQ((QStringList{T().Cell(1, 0), T().Cell(1, 1), T().Cell(2, 0), T().Cell(2, 1)}),
              QStringList({Q("1"), Q("a"), Q("2"), Q("b")}));
}

TEST_F(ImportTest, UsedRangeBelowAndRightOfA1LosesNothing) {
    data.SetTag(dkMoreInfo); // a table without unit names keeps even its empty rows
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    s->SetCellValue(3, 2, std::string("deep")); // C4: sheet rows 2..4 come in
    chosen = Save(*book, Q("deep.xlsx"));
    data.BtnInput->click();
    ASSERT_EQ(T().LastRow(), 5);
    EXPECT_EQ(T().Cell(5, 3), Q("deep"));
    EXPECT_EQ(T().Cell(3, 3), Q(""));
}

// The counterpart table leaves out rows without a unit name and rows it already holds, and says how
// many (a counterpart repeats another by unit name and account); a records table takes repeated rows
// but says so too.
TEST_F(ImportTest, RowsWithoutANameAndRepeatedRowsAreCounted) {
    std::vector<std::string> old1;
    for (int c = 1; c < 15; ++c) old1.push_back("old1c" + std::to_string(c));
    auto book = RowsWorkbook({{"单位名称", "单位简称"},
                              {"甲公司", "甲"},
                              {"", "无名"},
                              old1, // already in the table
                              {"乙公司"},
                              {"甲公司", "甲"}, // twice in the sheet
                              {"", ""},
                              {"old1c1", "", "old1c3"},    // the same unit and account, fewer columns filled
                              {"甲公司", "甲2", "9001"}}); // the same name under another account is another one
    chosen = Save(*book, Q("dups.xlsx"));
    data.BtnInput->click();
    ASSERT_EQ(msgs.Texts(),
              QStringList({Q("有2行没有单位名称，没有导入。\r\n有3行的单位名称和银行账号与已有的数据相同，没有导入。"),
                           qm::kImportDone}));
    EXPECT_EQ(msgs.All().front().kind, Shown::Warning);
    ASSERT_EQ(T().LastRow(), 5);
    EXPECT_EQ(T().RowFields(3).mid(0, 2), QStringList({Q("甲公司"), Q("甲")}));
    EXPECT_EQ(T().RowFields(4).mid(0, 2), QStringList({Q("乙公司"), Q("")}));
    EXPECT_EQ(T().RowFields(5).mid(0, 3), QStringList({Q("甲公司"), Q("甲2"), Q("9001")}));
    EXPECT_EQ(T().Cell(5, 0), Q("5"));
    EXPECT_EQ(data.SgData->Row(), 5);

    // Nothing left to take: the table stays as it was.
    msgs.Clear();
    const QStringList before = Snapshot();
    chosen = Save(*RowsWorkbook({{"单位名称"}, {"", "简称"}}), Q("none.xlsx"));
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts(), QStringList({Q("有1行没有单位名称，没有导入。"), qm::kImportDone}));
    EXPECT_EQ(Snapshot(), before);

    // Another table takes the repeats and says so.
    msgs.Clear();
    data.SetTag(dkMoreInfo);
    chosen = Save(*RowsWorkbook({{"附加信息"}, {"财务部"}, {"财务部"}}), Q("info.xlsx"));
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts(), QStringList({Q("有1行与已有的数据完全相同，已经导入，请检查。"), qm::kImportDone}));
    EXPECT_EQ(T().LastRow(), 7);
}

TEST_F(ImportTest, ValueToTextRules) {
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    auto& xfs = book->XFs();
    s->SetCellValue(0, 0, 6222021234567.0);
    s->SetCellValue(0, 1, 0.1 + 0.2);
    s->SetCellValue(0, 2, true);
    s->SetCellValue(0, 3, false);
    s->SetCellValue(0, 4, std::string("  text\t"));
    s->SetCellValue(0, 5, 45322.0);
    s->SetCellXF(0, 5, xfs.SetNumFormat(15, "yyyy-mm-dd"));
    s->SetCellValue(0, 6, 45322.5);
    s->SetCellXF(0, 6, xfs.SetNumFormat(15, "yyyy-mm-dd hh:mm"));
    s->SetCellValue(0, 7, -3.0);
    s->SetCellFormula(0, 8, "=1+1");
    const std::vector<QString> want = {
        Q("6222021234567"),       Q("0.3"), Q("TRUE"), Q("FALSE"), Q("text"), Q("2024-01-31"),
        Q("2024-01-31 12:00:00"), Q("-3")};
    for (int c = 0; c < static_cast<int>(want.size()); ++c) EXPECT_EQ(qm::ImportCellText(*s, 0, c), want[c]) << c;

    QString t;
    EXPECT_TRUE(qm::ImportTimeText(*s, 0, 6, t));
    EXPECT_EQ(t, Q("12:00:00"));
}

// Formula cells show their results: errors as the spreadsheet shows them, the result another
// program stored for a formula this one cannot compute, and a mark where there is no result at all.
TEST_F(ImportTest, FormulaResultsErrorsAndUncomputedCells) {
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    auto rels = [](const std::string& type, const std::string& target) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
               "relationships/" +
               type + "\" Target=\"" + target + "\"/></Relationships>";
    };
    const std::map<std::string, std::string> parts = {
        {"_rels/.rels", rels("officeDocument", "xl/workbook.xml")},
        {"xl/workbook.xml",
         "<workbook " + ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", rels("worksheet", "worksheets/sheet1.xml")},
        {"xl/worksheets/sheet1.xml",
         "<worksheet " + ns +
             "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>单位名称</t></is></c></row>"
             "<row r=\"2\"><c r=\"A2\"><f>1/0</f></c><c r=\"B2\" t=\"str\"><f>TRIM(\" 甲 \")</f><v>甲</v></c>"
             "<c r=\"C2\"><f>STDEV(1,2)</f></c><c r=\"D2\" t=\"e\"><f>NA()</f><v>#N/A</v></c>"
             "<c r=\"E2\"><f>LEN(\"ab\")*2</f></c></row></sheetData></worksheet>"}};
    qm::xls::MemorySink sink;
    qm::xls::ZipWriter z(sink);
    for (const auto& [name, bytes] : parts) {
        z.BeginEntry(name);
        z.Write(bytes);
        z.EndEntry();
    }
    z.Finish();
    chosen = Dir() + Q("formulas.xlsx");
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sink.Bytes.data(), static_cast<qint64>(sink.Bytes.size()));
    f.close();
    data.BtnInput->click();
    ASSERT_EQ(msgs.Texts().last(), qm::kImportDone);
    EXPECT_EQ(T().RowFields(3).mid(0, 5),
              QStringList({Q("#DIV/0!"), Q("甲"), qm::kImportUncomputed, Q("#N/A"), Q("4")}));
}

// A running total far deeper than the evaluator nests, without results in the file, comes in
// computed; a criterion of many "*" is matched without backtracking over each of them.
TEST_F(ImportTest, DeepFormulaChainsAndWildcardCriteriaComeInComputed) {
    const int rows = 3000;
    const std::string bytes = qmtest::hostile::FormulaChain(rows);
    chosen = Dir() + Q("chain.xlsx");
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    f.close();
    data.BtnInput->click();
    ASSERT_EQ(msgs.Texts().last(), qm::kImportDone);
    ASSERT_EQ(T().LastRow(), 2 + rows + 1);
    EXPECT_EQ(T().RowFields(3).mid(0, 2), QStringList({Q("3001"), Q("0")}));
    EXPECT_EQ(T().RowFields(4).mid(0, 2), QStringList({Q("3000"), Q("40")}));
    for (int r = 3; r <= T().LastRow(); ++r) ASSERT_EQ(T().Cell(r, 1), QString::number(rows + 4 - r)) << r;
}

// Formulas another program wrote with array constants, intersections, unions and a left-out
// argument show the results their file carries, as do formulas naming what the
// workbook lacks (kept as their results); a formula typed here that this program cannot compute,
// saved as .xls (BIFF8 and BIFF5), shows the uncomputed mark rather than a blank or a made-up 0.
TEST_F(ImportTest, FormulaSyntaxResultsAndUncomputedXlsFormulas) {
    const QStringList column = {Q("110"), Q("32"), Q("110"), Q("64"),     Q("0"),    Q("#NAME?"),
                                Q("10"),  Q("c"),  Q("12"),  Q("#NAME?"), Q("4.25"), Q("66")};
    data.SetTag(dkMoreInfo); // a table that takes rows without a first field
    for (const char* name : {"lo_syntax.xlsx", "lo_syntax.xls"}) {
        const int first = T().LastRow() + 1;
        chosen = QString::fromStdString((qmtest::DataFile("foreign") / name).string());
        msgs.AnswerYes(); // the sheet has a column more than the table: taken all the same
        data.BtnInput->click();
        // The .xlsx formulas kept as their results are named.
        if (std::string(name).ends_with(".xlsx"))
            EXPECT_EQ(msgs.Texts().last(), Q("数据导入完成，但文件中以下内容未能读入：\r\n工作表“数据”中 2 "
                                             "个公式未读入，只保留了计算结果（第一个在 F7：=nosuchname+1）\r\n"
                                             "检查无误后请点击保存！"));
        else EXPECT_EQ(msgs.Texts().last(), qm::kImportDone);
        ASSERT_EQ(T().LastRow(), first + 11) << name;
        QStringList got;
        for (int r = first; r <= first + 11; ++r) got << T().Cell(r, 6);
        // The .xls holds the unknown name and sheet as text constants, which would compute as
        // #VALUE!: its results are the file's, as the .xlsx twin's.
        EXPECT_EQ(got, column) << name;
    }
    auto book = RowsWorkbook({{"单位名称", "值"}, {"甲", "#2"}, {"乙", "#3"}});
    auto s = book->GetWorksheets().RawItem(1);
    ASSERT_EQ(s->SetCellFormula(1, 2, "=INDEX(B2:B3;2)"), 1);
    ASSERT_EQ(s->SetCellFormula(2, 2, "=B2*2"), 1);
    for (int format : {xlsFormatBIFF8, xlsFormatBIFF5}) {
        const int first = T().LastRow() + 1;
        chosen = Dir() + Q("uncomputed%1.xls").arg(format);
        ASSERT_EQ(book->SaveAsFormat(chosen.toStdString(), format), xlsOk);
        data.BtnInput->click();
        ASSERT_EQ(msgs.Texts().last(), qm::kImportDone);
        EXPECT_EQ(T().Cell(first, 3), qm::kImportUncomputed) << format;
        EXPECT_EQ(T().Cell(first + 1, 3), Q("4")) << format;
    }
}

// .xls formulas deeper than a formula may nest, each with the result its file carries: sums of
// 200, 300 and 1,000 terms, 8,000 parentheses, 4,000 unary minus. The shallow one is computed; the
// deep ones come in as their results, and the formulas left out are named.
TEST_F(ImportTest, DeepXlsFormulasKeepTheirResultsAndAreNamed) {
    using qmtest::hostile::Le;
    const auto one = std::string("\x1E", 1) + Le(1, 2);
    const auto sum = [&](int terms) {
        std::string t = one;
        for (int i = 1; i < terms; ++i) t += one + std::string("\x03", 1);
        return t;
    };
    const auto wrapped = [&](int times, char ptg) { return one + std::string(static_cast<size_t>(times), ptg); };
    const struct {
        std::string tokens;
        double cached;
    } cells[] = {
        {sum(200), 200}, {sum(300), 300}, {sum(1000), 1000}, {wrapped(8000, '\x15'), 1}, {wrapped(4000, '\x13'), 1}};
    std::string sheet;
    qmtest::hostile::Record(sheet, 0x0204,
                            Le(0, 2) + Le(0, 2) + Le(15, 2) + Le(4, 2) + std::string("\x00", 1) + "head");
    for (uint32_t c = 0; c < std::size(cells); ++c) {
        uint64_t bits = 0;
        std::memcpy(&bits, &cells[c].cached, 8);
        qmtest::hostile::Record(sheet, 0x0006,
                                Le(1, 2) + Le(c, 2) + Le(15, 2) + Le(uint32_t(bits), 4) + Le(uint32_t(bits >> 32), 4) +
                                    Le(0, 2) + Le(0, 4) + Le(static_cast<uint32_t>(cells[c].tokens.size()), 2) +
                                    cells[c].tokens);
    }
    const std::string bytes = qmtest::hostile::BiffBook({sheet});
    data.SetTag(dkMoreInfo);
    const int first = T().LastRow() + 1;
    chosen = Dir() + Q("deep.xls");
    WriteBytes(Q("deep.xls"), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    data.BtnInput->click();
    ASSERT_EQ(T().LastRow(), first);
    EXPECT_EQ(T().RowFields(first).mid(0, 5), QStringList({Q("200"), Q("300"), Q("1000"), Q("1"), Q("1")}));
    EXPECT_EQ(msgs.Last().kind, Shown::Warning);
    EXPECT_TRUE(msgs.Texts().last().contains(Q("工作表“S1”中 4 个公式未读入，只保留了计算结果（第一个在 B2）")))
        << msgs.Texts().last().toStdString();
}

// A formula's result its file carries is what comes in, in either format, even where this program
// would compute another (the file's program saw other sources, or computes otherwise): a number, a
// text. A formula without a result in its file is computed here.
TEST_F(ImportTest, FormulasComeInAsTheResultsTheirFileCarries) {
    using qmtest::hostile::Le;
    const std::string xlsx = qmtest::hostile::Package(
        "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>head</t></is></c></row><row r=\"2\">"
        "<c r=\"A2\"><v>1</v></c><c r=\"B2\"><f>A2+1</f><v>5</v></c>"
        "<c r=\"C2\" t=\"str\"><f>$A$2</f><v>cached</v></c><c r=\"D2\"><f>A2+1</f></c></row></sheetData>");
    std::string sheet;
    qmtest::hostile::Record(sheet, 0x0204,
                            Le(0, 2) + Le(0, 2) + Le(15, 2) + Le(4, 2) + std::string("\x00", 1) + "head");
    qmtest::hostile::Record(sheet, 0x0203, Le(1, 2) + Le(0, 2) + Le(15, 2) + Le(0, 4) + Le(0x3FF00000, 4)); // 1
    const std::string a2 = std::string("\x24", 1) + Le(1, 2) + Le(0, 2);                                    // $A$2
    const std::string plusOne = a2 + std::string("\x1E", 1) + Le(1, 2) + std::string("\x03", 1);
    const auto formula = [&](uint32_t column, const std::string& result, const std::string& tokens) {
        qmtest::hostile::Record(sheet, 0x0006,
                                Le(1, 2) + Le(column, 2) + Le(15, 2) + result + Le(0, 2) + Le(0, 4) +
                                    Le(static_cast<uint32_t>(tokens.size()), 2) + tokens);
    };
    formula(1, Le(0, 4) + Le(0x40140000, 4), plusOne);    // 5
    formula(2, std::string(6, '\0') + Le(0xFFFF, 2), a2); // a text, in the STRING record after it
    qmtest::hostile::Record(sheet, 0x0207, Le(6, 2) + std::string("\x00", 1) + "cached");
    formula(3, std::string(6, '\0') + Le(0xFFFF, 2), plusOne);
    qmtest::hostile::Record(sheet, 0x0207, Le(1, 2) + std::string("\x00", 1) + "9"); // a number's text
    const std::string xls = qmtest::hostile::BiffBook({sheet});
    data.SetTag(dkMoreInfo);
    for (const auto& [name, bytes, last] : {std::tuple{"cached.xlsx", xlsx, "2"}, std::tuple{"cached.xls", xls, "9"}}) {
        SCOPED_TRACE(name);
        const int first = T().LastRow() + 1;
        chosen = Dir() + Q(name);
        WriteBytes(Q(name), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        data.BtnInput->click();
        ASSERT_EQ(T().LastRow(), first);
        EXPECT_EQ(T().RowFields(first).mid(0, 4), QStringList({Q("1"), Q("5"), Q("cached"), Q(last)}));
    }
}

// A package that asks for its formulas to be computed again on opening: the results it carries
// may be placeholders (another program's zeros), so those computed here come in; a result this
// program can't compute (an array formula's) is still the file's. The same package without the
// mark keeps its own.
TEST_F(ImportTest, ResultsOfAFileMarkedToBeRecomputedAreComputedHere) {
    const auto book = [](bool marked) {
        return qmtest::hostile::StreamedXlsx(
            [](const auto& put) {
                put("<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>head</t></is></c></row>"
                    "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><f>A2+1</f><v>0</v></c>"
                    "<c r=\"C2\" t=\"str\"><f>$A$2&amp;\"x\"</f><v></v></c>"
                    "<c r=\"D2\"><f t=\"array\" ref=\"D2\">SUM(A2:A2*3)</f><v>3</v></c></row></sheetData>");
            },
            {}, marked ? "<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/>" : "<calcPr calcId=\"191029\"/>");
    };
    data.SetTag(dkMoreInfo);
    for (const auto& [name, marked, fields] :
         {std::tuple{"recompute.xlsx", true, QStringList({Q("1"), Q("2"), Q("1x"), Q("3")})},
          std::tuple{"kept.xlsx", false, QStringList({Q("1"), Q("0"), Q(""), Q("3")})}}) {
        SCOPED_TRACE(name);
        const std::string bytes = book(marked);
        const int first = T().LastRow() + 1;
        chosen = Dir() + Q(name);
        WriteBytes(Q(name), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        data.BtnInput->click();
        ASSERT_EQ(T().LastRow(), first);
        EXPECT_EQ(T().RowFields(first).mid(0, 4), fields);
    }
}

// A shared string whose two-byte character a CONTINUE record parts, the next record's flag
// switching to one-byte characters: the character and the text after it read as written, and so
// does the next string; the parting is named.
TEST_F(ImportTest, ASharedStringPartedInsideACharacterReadsAsWritten) {
    using qmtest::hostile::Le;
    // "中A" (中 = U+4E2D): its low byte ends the SST record, its high byte follows the CONTINUE's flag.
    const std::string sst = Le(2, 4) + Le(2, 4) + Le(2, 2) + "\x01" + std::string("\x2D", 1);
    const std::string more = std::string("\x00", 1) + "\x4E" + "A" + Le(2, 2) + std::string("\x00", 1) + "Zy";
    std::string globals;
    qmtest::hostile::Record(globals, 0x00FC, sst);
    qmtest::hostile::Record(globals, 0x003C, more);
    std::string sheet;
    for (uint32_t c = 0; c < 2; ++c) {
        qmtest::hostile::Record(sheet, 0x00FD, Le(0, 2) + Le(c, 2) + Le(15, 2) + Le(1, 4)); // a header cell
        qmtest::hostile::Record(sheet, 0x00FD, Le(1, 2) + Le(c, 2) + Le(15, 2) + Le(c, 4));
    }
    const std::string bytes = qmtest::hostile::BiffBook({sheet}, globals);
    data.SetTag(dkMoreInfo);
    const int first = T().LastRow() + 1;
    chosen = Dir() + Q("parted.xls");
    WriteBytes(Q("parted.xls"), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    data.BtnInput->click();
    // Other readers drop the parted byte: the joined reading is named for the clerk to check.
    ASSERT_TRUE(msgs.Texts().last().contains(Q("拆在两个记录之间"))) << msgs.Texts().last().toStdString();
    ASSERT_EQ(T().LastRow(), first);
    EXPECT_EQ(T().RowFields(first).mid(0, 2), QStringList({Q("中A"), Q("Zy")}));
}

// A sound ZIP64 package and a file past a reader's limit reach the clerk as what they are: a
// format not supported, a file too large; never "not an Excel file" or "damaged".
TEST_F(ImportTest, Zip64AndFilesPastTheLimitsSayWhatTheyAre) {
    using qmtest::hostile::Part;
    const std::string plain =
        qmtest::hostile::Xlsx(Part{"", "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"});
    ASSERT_EQ(qm::xls::ZipReader(plain).Count(), 4u);
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"zip64.xlsx", qmtest::hostile::AsZip64(plain, 4), "不支持读取 ZIP64"},
        {"part.xlsx", qmtest::hostile::LargePartXlsx((uint64_t(1) << 30) + 4096), "过大"},
        {"storages.xls", NestedStoragesXls(qm::CompoundFile::kMaxDepth + 1), "存储嵌套超过"},
    };
    const QStringList before = Snapshot();
    for (const QString& suite : {Dir() + Q("no-such-suite"), FakeSuite(Q("exit 1"))}) {
        qm::SetImportOfficeProgram(suite, 20000);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            chosen = Dir() + Q(c.name);
            WriteBytes(Q(c.name), QByteArray(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())));
            msgs.Clear();
            data.BtnInput->click();
            ASSERT_FALSE(msgs.Empty());
            const QString said = msgs.Texts().last();
            EXPECT_TRUE(said.contains(Q(c.says))) << said.toStdString();
            EXPECT_FALSE(said.contains(Q("损坏"))) << said.toStdString();
            EXPECT_NE(said, qm::kImportNotExcel);
            EXPECT_EQ(msgs.Last().kind, Shown::Warning);
            EXPECT_EQ(Snapshot(), before);
        }
    }
}

// Small files whose data grows by thousands once computed or repeated: a 30,000-character text
// that thousands of formulas repeat (=$A$1, no results in the file), or one shared string that
// thousands of cells name, in either format. The import pays the rows and the results from an
// allowance scaled to the file: each is refused as too large, naming what, after a few hundred
// cells (the import kept every copy, gigabytes), and the grid stays as it was.
TEST_F(ImportTest, TextsRepeatedByReferenceAreRefusedWithinTheFilesAllowance) {
    const size_t rows = 1000;
    const std::string ref = qmtest::hostile::TextRepeatedByFormulasXlsx(30000, rows);
    const std::string sst = qmtest::hostile::SharedStringRepeatedXlsx(30000, rows);
    const std::string sstXls = qmtest::hostile::SharedStringRepeatedXls(30000, rows);
    const struct {
        const char* name;
        const std::string& bytes;
    } cases[] = {{"ref.xlsx", ref}, {"sst.xlsx", sst}, {"sst.xls", sstXls}};
    const QStringList before = Snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chosen = Dir() + Q(c.name);
        WriteBytes(Q(c.name), QByteArray(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())));
        msgs.Clear();
        data.BtnInput->click();
        ASSERT_FALSE(msgs.Empty());
        const QString said = msgs.Texts().last();
        EXPECT_EQ(msgs.Last().kind, Shown::Warning);
        EXPECT_TRUE(said.contains(Q("文件过大"))) << said.toStdString();
        EXPECT_TRUE(said.contains(chosen)) << said.toStdString();
        EXPECT_TRUE(said.contains(Q("导入的表格数据")) || said.contains(Q("公式计算结果"))) << said.toStdString();
        EXPECT_EQ(Snapshot(), before);
    }
}

// The progress shown while the rows are made can cancel the import: no row is taken, nothing said.
// The .xls twin: thousands of =$A$1 after a 30,000-character shared string, each carrying a text
// result. The results the file carries come in; none is computed again (that would be the long text).
TEST_F(ImportTest, XlsFormulasRepeatingALongTextComeInAsTheTextsTheyCarry) {
    const std::string bytes = qmtest::hostile::TextCarriedByFormulasXls(30000, 300, "cached");
    data.SetTag(dkMoreInfo);
    const int first = T().LastRow() + 1;
    chosen = Dir() + Q("carried.xls");
    WriteBytes(Q("carried.xls"), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    data.BtnInput->click();
    ASSERT_EQ(msgs.Texts().last(), qm::kImportDone);
    ASSERT_GE(T().LastRow(), first);
    for (int r = first; r <= T().LastRow(); ++r)
        ASSERT_EQ(T().RowFields(r).mid(0, 10), QStringList(10, Q("cached"))) << r;
}

TEST_F(ImportTest, CancellingTheProgressTakesNoRow) {
    auto book = RowsWorkbook({{"单位名称", "单位简称"}, {"甲", "1"}, {"乙", "2"}});
    chosen = Save(*book, Q("two.xlsx"));
    const QStringList before = Snapshot();
    QTimer::singleShot(0, &data, [this] {
        auto* progress = data.findChild<QProgressDialog*>();
        ASSERT_NE(progress, nullptr);
        progress->cancel();
    });
    data.BtnInput->click();
    EXPECT_TRUE(msgs.Empty()) << msgs.Texts().join(Q("|")).toStdString();
    EXPECT_EQ(Snapshot(), before);
    // Not cancelled, the same file comes in.
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportDone);
    EXPECT_EQ(T().LastRow(), 4);
}

TEST_F(ImportTest, PrintTimeColumnKeepsBadTextsAndWarnsOnce) {
    data.SetTag(dkPrintRecords);
    data.LoadLines({}, Q("序号,模版名称,打印时间,金额"), 4);
    auto book = RowsWorkbook({{"模版名称", "打印时间", "金额"},
                              {"a", "9:05:07", "#12.5"},
                              {"b", "2024-01-31 13:14:15", "#1"},
                              {"c", "later", "#2"},
                              {"d", "soon", "#3"}});
    book->GetWorksheets().RawItem(1)->SetCellValue(5, 0, std::string("e"));
    book->GetWorksheets().RawItem(1)->SetCellValue(5, 1, 0.75);
    chosen = Save(*book, Q("rec.xlsx"));
    data.BtnInput->click();
    ASSERT_EQ(T().LastRow(), 5);
    EXPECT_EQ(T().Cell(1, 2), Q("09:05:07"));
    EXPECT_EQ(T().Cell(2, 2), Q("13:14:15"));
    EXPECT_EQ(T().Cell(3, 2), Q("later"));
    EXPECT_EQ(T().Cell(5, 2), Q("18:00:00"));
    const QStringList texts = msgs.Texts();
    ASSERT_GE(texts.size(), 2);
    EXPECT_TRUE(texts[texts.size() - 2].contains(Q("2个值不是有效的时间")));
    EXPECT_EQ(texts.last(), qm::kImportDone);
}

// A file the reader refuses as too large is not "repaired" or called incompatible: the reader's own
// reason, naming the file, is what the user reads.
TEST_F(ImportTest, ATooLargeFileShowsTheReadersReason) {
    const QStringList before = Snapshot();
    const QString ran = Dir() + Q("suite-ran");
    qm::SetImportOfficeProgram(FakeSuite(Q("touch '") + ran + Q("'")), 20000);
    for (const char* name : {"sheets.xlsx", "sheets.xls"}) {
        SCOPED_TRACE(name);
        chosen = Dir() + Q(name);
        QFile f(chosen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string bytes = qmtest::hostile::Workbook(name);
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        f.close();
        data.BtnInput->click();
        EXPECT_EQ(msgs.Last().kind, Shown::Warning);
        EXPECT_TRUE(msgs.Texts().last().contains(chosen)) << msgs.Texts().last().toStdString();
        EXPECT_TRUE(msgs.Texts().last().contains(Q("工作表过多"))) << msgs.Texts().last().toStdString();
        EXPECT_FALSE(QFile::exists(ran));
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(ImportTest, GarbageWithoutAnOfficeSuiteLeavesTheGridAsItWas) {
    const QStringList before = Snapshot();
    chosen = Dir() + Q("garbage.xlsx");
    WriteBytes(Q("garbage.xlsx"), QByteArray("this is no spreadsheet"));
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportNoOfficeSuite);
    EXPECT_EQ(msgs.Last().kind, Shown::Warning);
    EXPECT_EQ(Snapshot(), before);

    // A damaged .xls without an office suite to repair it: the same plain warning.
    ASSERT_TRUE(qm::xls::HasBiffLoader());
    WriteBytes(Q("old.xls"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest", 13));
    chosen = Dir() + Q("old.xls");
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportNoOfficeSuite);
    EXPECT_EQ(Snapshot(), before);
    // Cancelled: nothing at all.
    msgs.Clear();
    chosen.clear();
    data.BtnInput->click();
    EXPECT_TRUE(msgs.Empty());
}

TEST_F(ImportTest, RepairThroughTheOfficeSuite) {
    const QStringList before = Snapshot();
    WriteBytes(Q("garbage.xlsx"), QByteArray("this is no spreadsheet"));
    chosen = Dir() + Q("garbage.xlsx");
    // A suite that converts nothing: "非Excel文件。", grid unchanged.
    qm::SetImportOfficeProgram(FakeSuite(Q("exit 0")), 20000);
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportNotExcel);
    EXPECT_EQ(msgs.Last().kind, Shown::Error);
    EXPECT_EQ(Snapshot(), before);

    // A suite that converts: the arguments name the output folder and the copy; the result is read.
    const QString good = Save(*RowsWorkbook({{"单位名称"}, {"修复后"}}), Q("good.xlsx"));
    qm::SetImportOfficeProgram(
        FakeSuite(
            Q("out=\"\"; prev=\"\"; fmt=\"\"\n"
              "for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=\"$a\"; [ \"$prev\" = --convert-to ] && fmt=\"$a\"; "
              "prev=\"$a\"; last=\"$a\"; done\n"
              "case \"$*\" in *--headless*) ;; *) exit 1;; esac\n"
              "readlink /proc/self/ns/net > '") +
            Dir() + Q("suite-net'\nid -u > '") + Dir() + Q("suite-uid'\ntail -n +3 /proc/net/dev | cut -d: -f1 > '") +
            Dir() +
            Q("suite-links'\n"
              "[ -f \"$last\" ] || exit 2\n"
              "b=$(basename \"$last\"); cp '") +
            good + Q("' \"$out/${b%.*}.$fmt\"")),
        20000);
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportDone);
    ASSERT_EQ(T().LastRow(), 3);
    EXPECT_EQ(T().Cell(3, 1), Q("修复后"));
    // The suite ran without network: a namespace of its own that has nothing but a loopback.
    const std::string ours = std::filesystem::read_symlink("/proc/self/ns/net").string();
    ASSERT_EQ(ours.rfind("net:[", 0), 0u) << ours;
    EXPECT_EQ(Bytes(Q("suite-net")).rfind("net:[", 0), 0u);
    EXPECT_NE(Bytes(Q("suite-net")), ours + "\n");
    EXPECT_EQ(QString::fromStdString(Bytes(Q("suite-links"))).simplified().toStdString(), "lo");
    EXPECT_EQ(Bytes(Q("suite-uid")), std::to_string(::getuid()) + "\n"); // itself, not the overflow user

    // A suite that hangs is stopped at the time limit, with the helper it started.
    qm::SetImportOfficeProgram(FakeSuite(Q("sleep 30 &\necho $! > '") + Dir() + Q("helper.pid'\nwait")), 500);
    const QStringList after = Snapshot();
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportNotExcel);
    EXPECT_EQ(Snapshot(), after);
    QFile pidFile(Dir() + Q("helper.pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const int helper = QString::fromLatin1(pidFile.readAll()).trimmed().toInt();
    ASSERT_GT(helper, 0);
    for (int i = 0; i < 100 && QFile::exists(QStringLiteral("/proc/%1/stat").arg(helper)); ++i) QThread::msleep(20);
    bool alive = false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(helper));
    if (stat.open(QIODevice::ReadOnly)) alive = !stat.readAll().contains(") Z "); // a zombie is gone
    EXPECT_FALSE(alive);
}

// The repair shows its progress while the suite works; a cancel ends the suite with the helpers it
// started and takes no row, without a message. Not cancelled, the same road goes on to its end.
TEST_F(ImportTest, CancellingTheRepairEndsTheSuiteAndTakesNoRow) {
    WriteBytes(Q("garbage.xlsx"), QByteArray("this is no spreadsheet"));
    chosen = Dir() + Q("garbage.xlsx");
    const QString pids = Dir() + Q("suite.pids");
    qm::SetImportOfficeProgram(FakeSuite(Q("sleep 60 &\necho $$ $! > '") + pids + Q("'\nwait")), 60000);
    const QStringList before = Snapshot();
    bool sawProgress = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &data, [&] {
        auto* progress = data.findChild<QProgressDialog*>();
        if (sawProgress || !progress || !QFile::exists(pids) || QFile(pids).size() == 0) return;
        sawProgress = true;
        EXPECT_TRUE(progress->isVisible()) << "shown before the suite started, not after a wait";
        EXPECT_TRUE(progress->labelText().contains(Q("办公软件"))) << progress->labelText().toStdString();
        progress->cancel();
    });
    poll.start(20);
    data.BtnInput->click();
    poll.stop();
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(msgs.Empty()) << msgs.Texts().join(Q("|")).toStdString();
    EXPECT_EQ(Snapshot(), before);
    QFile pidFile(pids);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const QStringList started = QString::fromLatin1(pidFile.readAll()).simplified().split(QLatin1Char(' '));
    ASSERT_EQ(started.size(), 2);
    for (const QString& pid : started) {
        SCOPED_TRACE(pid.toStdString());
        const QString statPath = QStringLiteral("/proc/%1/stat").arg(pid);
        const auto alive = [&] {
            QFile stat(statPath);
            return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z "); // a zombie is gone
        };
        for (int i = 0; i < 500 && alive(); ++i) QThread::msleep(20);
        EXPECT_FALSE(alive());
    }

    // A suite that does its work ends the same road with the rows.
    const QString good = Save(*RowsWorkbook({{"单位名称"}, {"修复后"}}), Q("good.xlsx"));
    qm::SetImportOfficeProgram(FakeSuite(Q("out=\"\"; prev=\"\"\n"
                                           "for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=\"$a\"; "
                                           "prev=\"$a\"; done\ncp '") +
                                         good + Q("' \"$out/garbage.xlsx\"")),
                               20000);
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportDone);
    EXPECT_EQ(T().Cell(T().LastRow(), 1), Q("修复后"));
}

// The suite's private profile says its installed version has started before (else every repair
// pays its first-start self-tests): the version its installation names beside the program, only
// when it is a plain version; no installation beside the program, no such setting.
TEST_F(ImportTest, TheRepairsProfileNamesTheInstalledVersion) {
    WriteBytes(Q("garbage.xlsx"), QByteArray("this is no spreadsheet"));
    chosen = Dir() + Q("garbage.xlsx");
    // As the installation names it: declared with an empty default, then given.
    const QByteArray declared = "<prop oor:name=\"ooSetupVersion\" oor:type=\"xs:string\"><value/></prop>"
                                "<prop oor:name=\"ooSetupLastVersion\" oor:type=\"xs:string\"/>"
                                "<prop oor:name=\"ooName\"><value>Suite</value></prop>";
    const QByteArray given = "<prop oor:name=\"ooSetupVersion\">\n        <value>";
    const struct {
        const char* name;
        QByteArray xcd; // empty: no installation files beside the program
        const char* seen;
    } cases[] = {
        {"installed", "<x>" + declared + given + "24.2</value>\n      </prop></x>", "<value>24.2</value>"},
        {"overridden", "<x>" + declared + given + "7.3</value></prop>" + given + "7.4</value></prop></x>",
         "<value>7.4</value>"},
        {"odd", "<x>" + declared + given + "7.4\"/><item a=\"</value></prop></x>", "none"},
        {"declared", "<x>" + declared + "</x>", "none"},
        {"bare", "", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = Dir() + Q(c.name);
        ASSERT_TRUE(QDir().mkpath(root + Q("/program")));
        if (!c.xcd.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(root + Q("/share/registry")));
            WriteBytes(Q(c.name) + Q("/share/registry/main.xcd"), c.xcd);
        }
        const QString seen = Dir() + Q(c.name) + Q("-seen.xcu");
        WriteBytes(Q(c.name) + Q("/program/soffice"),
                   (Q("#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in -env:UserInstallation=file://*) "
                      "p=\"${a#-env:UserInstallation=file://}\";; esac; done\n"
                      "cp \"$p/user/registrymodifications.xcu\" '") +
                    seen + Q("' 2>/dev/null || echo none > '") + seen + Q("'\nexit 0\n"))
                       .toUtf8());
        ::chmod((root + Q("/program/soffice")).toLocal8Bit().constData(), 0700);
        qm::SetImportOfficeProgram(root + Q("/program/soffice"), 20000);
        data.BtnInput->click();
        EXPECT_EQ(msgs.Texts().last(), qm::kImportNotExcel);
        const std::string profile = Bytes(Q(c.name) + Q("-seen.xcu"));
        if (std::string(c.seen) == "none") {
            EXPECT_EQ(profile, "none\n");
        } else {
            EXPECT_NE(profile.find("<item oor:path=\"/org.openoffice.Setup/Product\"><prop "
                                   "oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\">" +
                                   std::string(c.seen) + "</prop></item>"),
                      std::string::npos)
                << profile;
            EXPECT_EQ(profile.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items ", 0), 0u) << profile;
        }
    }
}

// Where the machine forbids the namespaces that cut the suite off from the network, the repair is
// refused with its reason and the suite never starts: no conversion with network. Run in a user
// namespace that allows no further ones (the test program starts itself there), unless this machine
// allows none already.
TEST_F(ImportTest, NoRepairWhereTheSuiteCannotBeCutOffFromTheNetwork) {
    const bool inside = qEnvironmentVariableIsSet("QM_TEST_NO_USER_NAMESPACES");
    if (!inside && QProcess::execute(Q("unshare"), {Q("-Un"), Q("true")}) == 0) {
        QProcess self;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(Q("QM_TEST_NO_USER_NAMESPACES"), Q("1"));
        self.setProcessEnvironment(env);
        self.setProcessChannelMode(QProcess::MergedChannels);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        self.start(Q("unshare"),
                   {Q("-r"), Q("sh"), Q("-c"), Q("echo 0 > /proc/sys/user/max_user_namespaces && exec \"$0\" \"$@\""),
                    QCoreApplication::applicationFilePath(),
                    Q("--gtest_filter=") + Q(info->test_suite_name()) + Q(".") + Q(info->name())});
        ASSERT_TRUE(self.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(self.readAll());
        EXPECT_EQ(self.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(Q("[  PASSED  ] 1 test"))) << out.toStdString();
        return;
    }
    const QStringList before = Snapshot();
    const QString ran = Dir() + Q("suite-ran");
    qm::SetImportOfficeProgram(FakeSuite(Q("touch '") + ran + Q("'")), 20000);
    WriteBytes(Q("garbage.xlsx"), QByteArray("this is no spreadsheet"));
    chosen = Dir() + Q("garbage.xlsx");
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportNoIsolation);
    EXPECT_EQ(msgs.Last().kind, Shown::Warning);
    EXPECT_FALSE(QFile::exists(ran));
    EXPECT_EQ(Snapshot(), before);
}

namespace {

QString Crypt(const char* name) { return QString::fromStdString((qmtest::DataFile("xlscrypt") / name).string()); }

// A stand-in suite that leaves a mark when it is started; a protected file must never reach it.
class ProtectedImportTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        mark = Dir() + Q("suite-ran");
        qm::SetImportOfficeProgram(FakeSuite(Q("touch '") + mark + Q("'")), 20000);
    }
    // plain.xls's second row, as the grid shows it after the two old rows.
    void ExpectPlainRows() {
        ASSERT_EQ(T().LastRow(), 2 + 119);
        EXPECT_EQ(T().RowFields(3).mid(0, 3), QStringList({Q("行1 文本"), Q("1.5"), Q("text-0007")}));
        EXPECT_EQ(T().Cell(121, 0), Q("121"));
    }
    QString mark;
};

} // namespace

TEST_F(ProtectedImportTest, RightPasswordImportsTheRows) {
    for (const char* file : {"lo_rc4.xls", "cryptoapi128.xls", "xor.xls"}) {
        SCOPED_TRACE(file);
        data.LoadLines(KhdwLines(2), KhdwHeader, 15);
        msgs.Clear();
        msgs.AnswerInput(Q("secret"));
        chosen = Crypt(file);
        data.BtnInput->click();
        ASSERT_EQ(msgs.All().size(), 2u);
        const Shown& asked = msgs.All()[0];
        EXPECT_EQ(asked.kind, Shown::Input);
        EXPECT_EQ(asked.caption, qm::kMsgCaption);
        EXPECT_EQ(asked.text, qm::kImportPasswordPrompt);
        EXPECT_TRUE(asked.masked);
        EXPECT_EQ(msgs.Last().text, qm::kImportDone);
        ExpectPlainRows();
    }
    // The default password opens its file without a prompt.
    data.LoadLines(KhdwLines(2), KhdwHeader, 15);
    msgs.Clear();
    chosen = Crypt("lo_default.xls");
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts(), QStringList{qm::kImportDone});
    ExpectPlainRows();
    EXPECT_EQ(msgs.Unscripted(), 0);
    EXPECT_FALSE(QFile::exists(mark));
}

TEST_F(ProtectedImportTest, WrongPasswordsAreSaidAndAskedAgain) {
    msgs.AnswerInput(Q("Secret"));
    msgs.AnswerInput(QString());
    msgs.AnswerInput(QString(300, QLatin1Char('x')));
    msgs.AnswerInput(Q("secret"));
    chosen = Crypt("lo_rc4.xls");
    data.BtnInput->click();
    const QStringList tooLong = {qm::kImportPasswordPrompt, Q("密码过长，请重新输入。")};
    ASSERT_EQ(msgs.Texts(), QStringList({qm::kImportPasswordPrompt, qm::kImportWrongPassword, qm::kImportPasswordPrompt,
                                         qm::kImportWrongPassword}) +
                                tooLong + QStringList({qm::kImportPasswordPrompt, qm::kImportDone}));
    EXPECT_EQ(msgs.All()[1].kind, Shown::Warning);
    ExpectPlainRows();
    EXPECT_FALSE(QFile::exists(mark));
}

TEST_F(ProtectedImportTest, CancelLeavesTheGridAlone) {
    const QStringList before = Snapshot();
    for (const char* file : {"xor.xls", "cryptoapi40.xls"}) {
        SCOPED_TRACE(file);
        msgs.Clear();
        msgs.AnswerInput(Q("nope"));
        msgs.CancelInput();
        chosen = Crypt(file);
        data.BtnInput->click();
        EXPECT_EQ(msgs.Texts(),
                  QStringList({qm::kImportPasswordPrompt, qm::kImportWrongPassword, qm::kImportPasswordPrompt}));
        EXPECT_EQ(Snapshot(), before);
    }
    EXPECT_FALSE(QFile::exists(mark));
}

// The real modal dialog, answered by a timer: a masked field under the program's caption.
TEST_F(ProtectedImportTest, TheDialogTakesThePassword) {
    auto scripted = qm::SetMessageHandler(nullptr);
    QStringList seen;
    bool masked = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        seen << dialog->windowTitle();
        if (auto* edit = dialog->findChild<QLineEdit*>()) {
            masked = edit->echoMode() == QLineEdit::Password;
            edit->setText(seen.size() == 1 ? Q("wrong") : Q("secret"));
        }
        dialog->accept();
    });
    poll.start();
    chosen = Crypt("lo_rc4.xls");
    data.BtnInput->click();
    poll.stop();
    qm::SetMessageHandler(std::move(scripted));
    // The prompt, "密码不正确", the prompt again, the closing message.
    EXPECT_EQ(seen, QStringList(4, qm::kMsgCaption));
    EXPECT_TRUE(masked);
    ExpectPlainRows();
}

TEST_F(ProtectedImportTest, UnknownEncryptionIsSaidWithoutAPrompt) {
    QFile in(Crypt("lo_rc4.xls"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    // FILEPASS, RC4, version 1.1: an unknown major version makes an unknown method.
    const qsizetype at = bytes.indexOf(QByteArray("\x2F\x00\x36\x00\x01\x00\x01\x00", 8));
    ASSERT_GT(at, 0);
    bytes[at + 6] = 7;
    WriteBytes(Q("odd.xls"), bytes);
    const QStringList before = Snapshot();
    chosen = Dir() + Q("odd.xls");
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts(), QStringList{Q("此文件的加密方式不受支持，无法打开。")});
    EXPECT_EQ(msgs.Last().kind, Shown::Warning);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(QFile::exists(mark));
}

// The charts an .xlsx holds come in with it; only one the workbook cannot hold is named.
TEST_F(ImportTest, ChartsOfAnXlsxComeInAndAnUnreadOneIsNamed) {
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, (qmtest::DataFile("charts/lo_charts.xls")).string(), &error), 1)
        << error;
    chosen = Save(*book, Q("charts.xlsx"));
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportDone);
    EXPECT_EQ(T().RowFields(3).mid(0, 3), QStringList({Q("一月"), Q("10"), Q("7")}));

    // The same file with its first chart's type changed to another.
    std::string bytes;
    {
        QFile f(chosen);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll().toStdString();
    }
    const auto retyped = [&](const char* type) {
        const qm::xls::ZipReader in(bytes);
        qm::xls::MemorySink sink;
        qm::xls::ZipWriter out(sink);
        for (size_t i = 0; i < in.Count(); ++i) {
            const std::string name = in.Entry(i).Name;
            if (name.back() == '/') continue;
            std::string text = in.Read(i);
            if (name == "xl/charts/chart1.xml")
                for (const std::string tag : {"<c:barChart>", "</c:barChart>"}) {
                    const size_t at = text.find(tag);
                    EXPECT_NE(at, std::string::npos) << tag;
                    if (at != std::string::npos)
                        text.replace(at, tag.size(), (tag[1] == '/' ? "</c:" : "<c:") + std::string(type) + ">");
                }
            out.BeginEntry(name);
            out.Write(text);
            out.EndEntry();
        }
        out.Finish();
        chosen = Dir() + Q(type) + Q(".xlsx");
        QFile f(chosen);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(sink.Bytes));
    };
    // Columns in 3-D come in as well.
    retyped("bar3DChart");
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportDone);
    // A flat surface comes in; a 3-D surface without its series axis cannot be held.
    retyped("surfaceChart");
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportDone);
    retyped("surface3DChart");
    data.BtnInput->click();
    EXPECT_EQ(msgs.Last().kind, Shown::Warning);
    EXPECT_EQ(msgs.Texts().last(), Q("数据导入完成，但文件中以下内容未能读入：\r\n工作表“数据”中的图表未读入\r\n"
                                     "检查无误后请点击保存！"));
}

// A sheet with form controls beside its rows: the rows come in and nothing is said to be left out.
TEST_F(ImportTest, FormControlsOfAnXlsxAreNotNamedAsLeftOut) {
    using namespace qmtest::controls;
    auto book = RowsWorkbook({{"单位名称", "单位简称"}, {"甲公司", "甲"}});
    IXLSWorksheet& s = *book->GetWorksheets().RawItem(1);
    AddControl(s, 11, Obj(11, 1, {SubBytes(0x0014, {12, 0, 5, 0, 0, 0, 0, 0, 0x24, 2, 0, 3, 0xC0, 0})}), u"已核对");
    AddControl(s, 20, Obj(20, 2, {Sub(0x0013, {0, 0, 0, 0x0100, 0, 0, 8, 0})}));
    chosen = Save(*book, Q("controls.xlsx"));
    data.BtnInput->click();
    EXPECT_EQ(msgs.Last().kind, Shown::Information);
    EXPECT_EQ(msgs.Texts().last(), qm::kImportDone);
    EXPECT_EQ(T().RowFields(3).mid(0, 2), QStringList({Q("甲公司"), Q("甲")}));
}

// LibreOffice's workbooks of both date systems: the import shows each date as its day and each
// formula's result as computed in the file's system (a number typed in a formula is that system's
// serial), numbers as the spreadsheet shows them.
TEST_F(ImportTest, DatesOfEitherSystemComeInAsTheirDays) {
    for (const char* name : {"lo_dates_1900.xls", "lo_dates_1904.xls", "lo_dates_1904.xlsx"}) {
        const bool d1904 = std::strstr(name, "1904") != nullptr;
        const QString file = QString::fromStdString((qmtest::DataFile("foreign") / name).string());
        const qm::ImportOpenResult r = qm::OpenWorkbookForImport(file);
        ASSERT_TRUE(r.Book) << name;
        const IXLSWorksheet& s = *r.Book->GetWorksheets().GetItem(1);
        EXPECT_EQ(qm::ImportCellText(s, 0, 0), Q("2024-01-01 12:00:00")) << name;
        EXPECT_EQ(qm::ImportCellText(s, 1, 0), Q("1999-12-31")) << name;
        EXPECT_EQ(qm::ImportCellText(s, 0, 1), d1904 ? Q("1904") : Q("1899")) << name; // YEAR(0)
        EXPECT_EQ(qm::ImportCellText(s, 4, 1), d1904 ? Q("2024-01-01") : Q("2019-12-31")) << name;
        EXPECT_EQ(qm::ImportCellText(s, 7, 1), Q("2024-01-02 12:00:00")) << name;
        EXPECT_EQ(qm::ImportCellText(s, 14, 1), Q("2011-05-15")) << name;
        EXPECT_EQ(qm::ImportCellText(s, 22, 1), Q("233.1")) << name;
    }
    chosen = QString::fromStdString((qmtest::DataFile("foreign/lo_dates_1904.xls")).string());
    data.BtnInput->click();
    ASSERT_EQ(msgs.Texts().last(), qm::kImportDone);
    EXPECT_EQ(T().RowFields(3).mid(0, 2), QStringList({Q("1999-12-31"), Q("1")}));
    // The second "abc" row repeats the first one's unit name and (empty) account: left out.
    EXPECT_EQ(T().RowFields(8).mid(0, 2), QStringList({Q("-0.25"), Q("2024-01-02 12:00:00")}));
}

// A text file that holds no table (a NUL, which no text holds, or nothing but blanks and tabs) is
// named and takes no row, whatever its name; a CSV of more fields than any text table may make is
// refused as too large before a cell is made; over-deep XML is too large, not damaged.
TEST_F(ImportTest, TextFilesThatHoldNoTableAreNamed) {
    std::string late; // a tab-separated text under an .xls name, its NUL past the bytes that tell its kind
    for (int i = 0; i < 1000; ++i) late += "a\tb\r\n";
    late += std::string("c\0d\r\n", 5);
    std::string wide;
    for (int i = 0; i < 30; ++i) wide += i > 0 ? ",a" : "a";
    wide += "\r\n";
    std::string wideFile;
    for (qsizetype i = 0; i < qm::kMaxTextItems / 30 + 1000; ++i) wideFile += wide;
    std::string deep = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>";
    for (int i = 0; i < 300; ++i) deep += "<r>";
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"nul.csv", std::string(4000, '\0'), "第1行含有空字节"},
        {"nul-row.csv", std::string("单位名称,简称\r\n甲,") + '\0' + "\r\n", "第2行含有空字节"},
        {"late-nul.xls", late, "第1001行含有空字节"},
        {"tabs.csv", std::string(4000, '\t'), "没有任何数据"},
        {"blanks.csv", " \t \r\n\t\x01\r\n", "没有任何数据"},
        {"wide.csv", wideFile, "过大"},
        {"deep.xlsx", qmtest::hostile::Xlsx(qmtest::hostile::Part{"", deep}), "过大"},
    };
    qm::SetImportOfficeProgram(Dir() + Q("no-such-suite"), 20000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = T().LastRow();
        chosen = Dir() + Q(c.name);
        WriteBytes(Q(c.name), QByteArray(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())));
        msgs.Clear();
        data.BtnInput->click();
        EXPECT_EQ(T().LastRow(), before);
        ASSERT_FALSE(msgs.All().empty());
        const QString said = msgs.Last().text;
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << said.toStdString();
        EXPECT_FALSE(said.contains(Q("损坏"))) << said.toStdString();
        EXPECT_NE(said, qm::kImportDone);
    }
}

} // namespace spreadsheet_import_test
