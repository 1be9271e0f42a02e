/* libxlsxwriter_tables.xlsx: ordinary tables of the library: one by its defaults, one with a totals
 * row (functions, a label, a calculated column) and a style, one without header row or filter.
 * Build: cc make_libxlsxwriter_tables.c -lxlsxwriter -o make && ./make */
#include "xlsxwriter.h"

int main(void) {
    lxw_workbook* wb = workbook_new("libxlsxwriter_tables.xlsx");
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
    for (int r = 1; r < 4; ++r)
        for (int c = 0; c < 2; ++c) worksheet_write_number(ws, r, c, r * 10 + c, NULL);
    worksheet_add_table(ws, 0, 0, 3, 1, NULL);

    lxw_table_column name = {.header = "名称", .total_string = "合计"};
    lxw_table_column qty = {.header = "数量", .total_function = LXW_TABLE_FUNCTION_SUM};
    lxw_table_column price = {.header = "单价", .total_function = LXW_TABLE_FUNCTION_AVERAGE};
    lxw_table_column amount = {.header = "金额", .formula = "=[@数量]*[@单价]",
                               .total_function = LXW_TABLE_FUNCTION_MAX};
    lxw_table_column* columns[] = {&name, &qty, &price, &amount, NULL};
    lxw_table_options totals = {.name = "销售表", .total_row = LXW_TRUE, .first_column = LXW_TRUE,
                                .last_column = LXW_TRUE, .banded_columns = LXW_TRUE,
                                .style_type = LXW_TABLE_STYLE_TYPE_LIGHT, .style_type_number = 11,
                                .columns = columns};
    const char* names[] = {"甲", "乙", "丙"};
    for (int r = 0; r < 3; ++r) {
        worksheet_write_string(ws, 6 + r, 3, names[r], NULL);
        worksheet_write_number(ws, 6 + r, 4, r + 1, NULL);
        worksheet_write_number(ws, 6 + r, 5, 2.5 * (r + 1), NULL);
    }
    worksheet_add_table(ws, 5, 3, 9, 6, &totals);

    lxw_table_options bare = {.no_header_row = LXW_TRUE, .no_autofilter = LXW_TRUE, .no_banded_rows = LXW_TRUE};
    for (int r = 12; r < 15; ++r) worksheet_write_number(ws, r, 0, r, NULL);
    worksheet_add_table(ws, 12, 0, 14, 0, &bare);
    return workbook_close(wb);
}
