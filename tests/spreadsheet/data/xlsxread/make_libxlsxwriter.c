/* libxlsxwriter.xlsx: the usual layout (relative targets, shared strings) with merged cells, a
 * hyperlink, defined names, freeze panes, number formats, a hidden and an active sheet.
 * Build: cc make_libxlsxwriter.c -lxlsxwriter -o make && ./make */
#include "xlsxwriter.h"

int main(void) {
    lxw_workbook* wb = workbook_new("libxlsxwriter.xlsx");
    lxw_worksheet* data = workbook_add_worksheet(wb, "Data");
    lxw_worksheet* hidden = workbook_add_worksheet(wb, "Hidden");
    lxw_worksheet* third = workbook_add_worksheet(wb, "Third");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_write_string(data, 0, 0, "票据", NULL);
    worksheet_write_number(data, 0, 1, 12.5, money);
    worksheet_write_formula(data, 1, 1, "=B1*2", NULL);
    worksheet_write_number(data, 1, 2, 45322, date);
    worksheet_merge_range(data, 3, 0, 3, 2, "merged", NULL);
    worksheet_write_url(data, 2, 0, "http://example.com/", NULL);
    worksheet_set_row(data, 9, 30, NULL);
    worksheet_freeze_panes(data, 1, 0);
    workbook_define_name(wb, "Rate", "=Data!$B$1");
    worksheet_write_string(hidden, 0, 0, "h", NULL);
    worksheet_hide(hidden);
    worksheet_write_string(third, 0, 0, "t", NULL);
    worksheet_activate(third);
    return workbook_close(wb);
}
