/* The same sheet as bench_xls_xlsx --once, written by libxlsxwriter: 60,000 rows (or the second
 * argument) x 10 columns, even columns numbers, odd columns the texts "文本{r}-{c}". Built and run
 * by bench/xls_xlsx_vs_libxlsxwriter.sh. */
#include <stdio.h>
#include <stdlib.h>
#include <xlsxwriter.h>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  const int rows = argc == 3 ? atoi(argv[2]) : 60000;
  if (rows <= 0) return 2;
  lxw_workbook* wb = workbook_new(argv[1]);
  lxw_worksheet* ws = workbook_add_worksheet(wb, NULL);
  char text[64];
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 10; ++c) {
      if (c % 2 == 0) {
        worksheet_write_number(ws, r, c, r * 10.0 + c + 0.25, NULL);
      } else {
        snprintf(text, sizeof text, "文本%d-%d", r, c);
        worksheet_write_string(ws, r, c, text, NULL);
      }
    }
  return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}
