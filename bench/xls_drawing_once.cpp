// One open and one save of a workbook, as the program's user does them, in a process of its own:
// the same source builds against older trees of the library too (it uses only the workbook's
// Open and SaveAs), so two builds can be timed on the same files (bench/xls_drawing_vs_before.sh).
//
//   bench_xls_drawing_once IN            opens IN (.xlsx or .xls, by its content)
//   bench_xls_drawing_once IN OUT        opens IN and saves it as OUT (.xlsx or .xls, by its name)
//   bench_xls_drawing_once IN OUT TIMES  does so TIMES times in the one process, each time into a
//                                        new workbook, and gives the least times
//
// Prints "read CPU WALL save CPU WALL" in seconds (save 0 0 without OUT), the shapes it read and
// how many losses the open and the save named (the first few on stderr).
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Clock {
    double Cpu = 0, Wall = 0;
    static Clock Now() {
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        const auto wall = std::chrono::steady_clock::now().time_since_epoch();
        return {double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9, std::chrono::duration<double>(wall).count()};
    }
    Clock Least(const Clock& o) const { return {std::min(Cpu, o.Cpu), std::min(Wall, o.Wall)}; }
};

int ShapeCount(TXLSWorkbook& book) {
    int n = 0;
    IXLSWorkSheets& sheets = book.GetWorksheets();
    for (int i = 1; i <= sheets.GetCount(); ++i)
        if (const TMsoDrawing* d = sheets.RawItem(i)->GetDrawing()) n += d->Shapes().Count();
    return n;
}

void PrintLosses(const char* when, const std::vector<std::string>& losses) {
    for (size_t i = 0; i < losses.size() && i < 3; ++i) std::fprintf(stderr, "%s: %s\n", when, losses[i].c_str());
    if (losses.size() > 3) std::fprintf(stderr, "%s: ... %zu in all\n", when, losses.size());
}

} // namespace

int main(int argc, char** argv) {
    const int times = argc == 4 ? std::atoi(argv[3]) : 1;
    if (argc < 2 || argc > 4 || times < 1) {
        std::fprintf(stderr, "usage: %s IN [OUT [TIMES]]\n", argv[0]);
        return 2;
    }
    const char* out = argc >= 3 ? argv[2] : nullptr;
    Clock read{1e9, 1e9}, save{1e9, 1e9};
    std::shared_ptr<TXLSWorkbook> book;
    for (int i = 0; i < times; ++i) {
        book = TXLSWorkbook::Create();
        const Clock t0 = Clock::Now();
        if (const int rc = book->Open(argv[1]); rc != xlsOk) {
            std::fprintf(stderr, "open failed: %d\n", rc);
            return 1;
        }
        const Clock t1 = Clock::Now();
        Clock t2 = t1;
        if (out) {
            if (const int rc = book->SaveAs(out); rc != xlsOk) {
                std::fprintf(stderr, "save failed: %d %s\n", rc, book->GetLastSaveError().c_str());
                return 1;
            }
            t2 = Clock::Now();
        }
        read = read.Least({t1.Cpu - t0.Cpu, t1.Wall - t0.Wall});
        save = save.Least({t2.Cpu - t1.Cpu, t2.Wall - t1.Wall});
    }
    std::printf("read %.4f %.4f save %.4f %.4f shapes %d losses %zu %zu\n", read.Cpu, read.Wall, save.Cpu, save.Wall,
                ShapeCount(*book), book->GetLoadLosses().size(), out ? book->GetSaveLosses().size() : size_t(0));
    PrintLosses("open", book->GetLoadLosses());
    if (out) PrintLosses("save", book->GetSaveLosses());
    // The teardown is not measured: the process ends as a program would, without freeing the
    // workbook shape by shape.
    std::fflush(nullptr);
    std::_Exit(0);
}
