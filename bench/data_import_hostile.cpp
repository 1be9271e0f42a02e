// The data window's import of workbooks whose data grows by thousands once it is computed or
// repeated (tests/common/HostileWorkbooks.h, ImportWorkbooks), of a million one-step formulas and
// a chart of five million points, and the reads of a one-line 60 MB profile and of a text table
// full of NUL bytes, for bench/xls_hostile.sh, which runs each in a fresh process under a limited
// address space and times it.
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

// Besides the import's workbooks: what the report measured of the rest of the reading.
std::vector<std::pair<std::string, std::string>> Files() {
    auto files = qmtest::hostile::ImportWorkbooks();
    files.emplace_back("formulas-1m-one-step.xlsx", qmtest::hostile::FormulasXlsx(1000000, 3));
    files.emplace_back("chart-5m-points.xlsx", qmtest::hostile::ChartXlsx(1, 5000000));
    files.emplace_back("profile-one-line-60mb.ini", "k=" + std::string(size_t(60) << 20, 'x'));
    files.emplace_back("t_nul.txt", std::string(size_t(20) << 20, '\0'));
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
