// bench_xls_save_once FILE: builds the 100,000 x 10 mixed sheet and saves it once as .xls, in a
// process of its own (timed and its peak memory taken by bench/xls_save_vs_xlwt.sh).
#include "xls_save_work.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const int rc = qmbench::BuildMixed()->SaveAs(argv[1]);
    if (rc != 1) std::fprintf(stderr, "save failed: %d\n", rc);
    return rc == 1 ? 0 : 1;
}
