/* libxlsxwriter_drawing.xlsx: an ordinary drawing of the library: a picture by its defaults, one moved,
 * scaled and not moving with the cells, and a column chart.
 * Build: cc make_libxlsxwriter_drawing.c -lxlsxwriter -o make && ./make */
#include "xlsxwriter.h"

static const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x03, 0x08, 0x02, 0x00, 0x00, 0x00, 0x3b, 0x96, 0x39, 0x91, 0x00, 0x00, 0x00, 0x10, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x47, 0x0c, 0x38, 0x39, 0x00, 0xf5, 0x31, 0x0b, 0xf5,
    0x35, 0x7b, 0xfb, 0x82, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

int main(void) {
    lxw_workbook* wb = workbook_new("libxlsxwriter_drawing.xlsx");
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
    for (int i = 0; i < 4; ++i) worksheet_write_number(ws, i, 0, i + 1, NULL);
    worksheet_insert_image_buffer(ws, 1, 2, kPng, sizeof kPng);
    lxw_image_options moved = {
        .x_offset = 10, .y_offset = 5, .x_scale = 8, .y_scale = 6, .object_position = LXW_OBJECT_DONT_MOVE_DONT_SIZE};
    worksheet_insert_image_buffer_opt(ws, 6, 2, kPng, sizeof kPng, &moved);
    lxw_chart* chart = workbook_add_chart(wb, LXW_CHART_COLUMN);
    chart_add_series(chart, NULL, "=Sheet1!$A$1:$A$4");
    worksheet_insert_chart(ws, 10, 2, chart);
    return workbook_close(wb);
}
