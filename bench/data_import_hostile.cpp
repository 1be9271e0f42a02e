// The data window's import of workbooks whose data grows by thousands once it is computed or
// repeated (tests/common/HostileWorkbooks.h, ImportWorkbooks), for bench/xls_hostile.sh, which runs
// each in a fresh process under a limited address space and times it.
//
//   bench_data_import_hostile --make DIR     writes the files into DIR, one name a line on stdout
//   bench_data_import_hostile --import FILE  opens FILE and makes the import's rows of its first
//                                            sheet for a counterpart table; prints "imported N",
//                                            "too large" or "refused N" on stderr and exits 0
//                                            either way (a crash or running out of memory does not)
#include "data/SpreadsheetImport.h"
#include "spreadsheet/Spreadsheet.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/HostileWorkbooks.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

int Make(const std::string& dir) {
    for (const auto& [name, bytes] : qmtest::hostile::ImportWorkbooks()) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name.c_str());
            return 1;
        }
        std::printf("%s\n", name.c_str());
    }
    return 0;
}

int Import(const char* file) {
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
