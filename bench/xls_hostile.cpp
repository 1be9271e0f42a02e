// Hostile workbooks for bench/xls_hostile.sh, which opens each in a fresh process under a limited
// address space and times it (a sanitizer build can neither hold the limit nor be timed).
//
//   bench_xls_hostile --make DIR     writes the files into DIR, one name a line on stdout
//   bench_xls_hostile --make-large DIR  writes DIR/large.xls, a genuine large file; prints its cells
//   bench_xls_hostile --open FILE    opens FILE once and reads its first sheet's values; prints
//                                    "loaded", "too large" or "refused N" on stderr
//                                    and exits 0 either way (a crash or running out of memory
//                                    does not)
//   bench_xls_hostile --open-uncapped FILE  the same without the account's ceilings (for the
//                                    genuine large file: what a cell costs, past what is allowed)
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/HostileWorkbooks.h"

#include "hostile_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

int Make(const std::string& dir) {
    auto files = qmtest::hostile::Workbooks();
    files.emplace_back("many-cells.xlsx", qmtest::hostile::ManyCellsXlsx());
    for (auto& f : qmtest::hostile::FormulaWorkbooks()) files.push_back(std::move(f));
    // One flooded file for each kind a reader keeps (a name already made is not made again).
    for (const auto& k : qmtest::hostile::KindFiles())
        if (std::none_of(files.begin(), files.end(), [&](const auto& f) { return f.first == k.Name; }))
            files.emplace_back(k.Name, k.Make());
    return qmbench::WriteNamedFiles(dir, files);
}

int MakeLarge(const std::string& dir) {
    const std::string bytes = qmtest::hostile::BlankMergeXls();
    std::ofstream out(dir + "/large.xls", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return 1;
    std::printf("%llu\n", static_cast<unsigned long long>(qmtest::hostile::kBlankMergeCells));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0) return Make(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--make-large") == 0) return MakeLarge(argv[2]);
    const bool uncapped = argc == 3 && std::strcmp(argv[1], "--open-uncapped") == 0;
    if (uncapped) {
        qm::xls::XLSReadAccount::Ceiling() = UINT64_MAX;
        qm::xls::XLSReadAccount::WorkCeiling() = UINT64_MAX;
    }
    if (argc == 3 && (uncapped || std::strcmp(argv[1], "--open") == 0)) {
        auto book = TXLSWorkbook::Create();
        std::string error;
        const int r = qm::xls::LoadWorkbookFromFile(*book, argv[2], &error);
        // The reason a user reads goes to stderr before the outcome line.
        if (r != xlsOk && !error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
        if (r == xlsOk) {
            // Every value of the first sheet, as the data window's import reads them: a formula's
            // is computed then.
            if (IXLSWorksheet* s = book->GetWorksheets().RawItem(1))
                s->Cells().ForEach([&](TXLSCellRef& c) { (void)s->GetCellValue(c.Row, c.Column); });
            std::fprintf(stderr, "loaded\n");
        } else if (r == qm::xls::xlsFileTooLarge) {
            std::fprintf(stderr, "too large\n");
        } else {
            std::fprintf(stderr, "refused %d\n", r);
        }
        return 0;
    }
    std::fprintf(stderr, "usage: %s --make DIR | --open FILE\n", argv[0]);
    return 2;
}
