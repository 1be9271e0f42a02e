/* libxlsxwriter_report.xlsx: the library's typical report: a merged title, a frozen header row, bordered
 * cells with number formats, a filter, a list validation, a note, print settings
 * (landscape, fit to one page wide, repeated header row, header and footer) and a second sheet frozen
 * at a column.
 * Build: cc make_libxlsxwriter_report.c -lxlsxwriter -o make && ./make */
#include "xlsxwriter.h"

int main(void) {
    lxw_workbook* wb = workbook_new("libxlsxwriter_report.xlsx");
    lxw_worksheet* ws = workbook_add_worksheet(wb, "报表");
    lxw_format* title = workbook_add_format(wb);
    format_set_bold(title);
    format_set_font_size(title, 16);
    format_set_align(title, LXW_ALIGN_CENTER);
    format_set_align(title, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format* head = workbook_add_format(wb);
    format_set_bold(head);
    format_set_border(head, LXW_BORDER_THIN);
    format_set_bg_color(head, 0xD9E1F2);
    lxw_format* cell = workbook_add_format(wb);
    format_set_border(cell, LXW_BORDER_THIN);
    lxw_format* money = workbook_add_format(wb);
    format_set_border(money, LXW_BORDER_THIN);
    format_set_num_format(money, "#,##0.00");
    lxw_format* date = workbook_add_format(wb);
    format_set_border(date, LXW_BORDER_THIN);
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_merge_range(ws, 0, 0, 0, 3, "收支明细", title);
    const char* heads[] = {"日期", "摘要", "类别", "金额"};
    for (int c = 0; c < 4; ++c) worksheet_write_string(ws, 1, c, heads[c], head);
    for (int r = 2; r < 12; ++r) {
        worksheet_write_number(ws, r, 0, 46000 + r, date);
        worksheet_write_string(ws, r, 1, "办公用品", cell);
        worksheet_write_string(ws, r, 2, r % 2 ? "收入" : "支出", cell);
        worksheet_write_number(ws, r, 3, r * 125.5, money);
    }
    worksheet_write_formula(ws, 12, 3, "=SUM(D3:D12)", money);
    worksheet_set_column(ws, 0, 0, 12, NULL);
    worksheet_set_column(ws, 1, 1, 20, NULL);
    worksheet_freeze_panes(ws, 2, 0);
    worksheet_autofilter(ws, 1, 0, 11, 3);
    char* kinds[] = {"收入", "支出", NULL};
    lxw_data_validation list = {.validate = LXW_VALIDATION_TYPE_LIST, .value_list = kinds};
    worksheet_data_validation_range(ws, 2, 2, 11, 2, &list);
    worksheet_write_comment(ws, 12, 3, "本月合计");
    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, 9);
    worksheet_fit_to_pages(ws, 1, 0);
    worksheet_repeat_rows(ws, 1, 1);
    worksheet_set_header(ws, "&C收支明细");
    worksheet_set_footer(ws, "&C第 &P 页");
    lxw_worksheet* side = workbook_add_worksheet(wb, "汇总");
    worksheet_write_string(side, 0, 0, "项目", head);
    worksheet_write_string(side, 0, 1, "金额", head);
    worksheet_write_string(side, 1, 0, "收入", cell);
    worksheet_write_formula(side, 1, 1, "=SUMIF(报表!C3:C12,\"收入\",报表!D3:D12)", money);
    worksheet_freeze_panes(side, 1, 1);
    return workbook_close(wb);
}
