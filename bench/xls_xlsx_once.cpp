// bench_xls_xlsx_once FILE [ROWS]: builds the sheet of 60,000 rows (or ROWS) x 10 columns and
// saves it once as .xlsx, in a process of its own (timed against libxlsxwriter and openpyxl by
// bench/xls_xlsx_vs_libxlsxwriter.sh).
#include "xls_xlsx_work.h"

#include "spreadsheet/formats/ooxml/XLSXWriter.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FILE [ROWS]\n", argv[0]);
        return 2;
    }
    const int rows = argc == 3 ? std::atoi(argv[2]) : qmbench::kXlsxRows;
    if (rows <= 0) return 2;
    auto book = qmbench::BuildTextsAndNumbers(rows);
    std::string error;
    if (qm::xls::SaveXLSXToFile(*book, argv[1], {}, &error) != 1) {
        std::fprintf(stderr, "save failed: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
