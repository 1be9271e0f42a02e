/*
 * Checks printed content against the paper. It reads the current printer's paper size in tenths of
 * a millimetre. It finds the texts a drawing routine places beyond that paper by drawing onto a
 * recording canvas at 254 dpi, where one pixel is 0.1 mm. It asks a yes/no question that lists
 * those texts. It also measures the extent a template's rows reach and picks the A4 feed direction
 * that holds them.
 */
#include "print/PaperFit.h"

#include "platform/Messages.h"
#include "platform/Printers.h"
#include "print/RecordingCanvas.h"
#include "print/TemplateModel.h"

#include <QPageLayout>
#include <QPrinter>

#include <algorithm>

namespace qm {

namespace {
constexpr int kParked = 9900;
// A4 is 210 by 297 mm, written in tenths.
constexpr int kA4Short = 2100;
constexpr int kA4Long = 2970;
} // namespace

QSize CurrentPaperSizeTenthMM() {
    PrinterList& list = PrinterList::Instance();
    const int index = list.PrinterIndex();
    if (index < 0) return {};
    QPrinter printer(QPrinter::HighResolution);
    if (!list.ConfigureQPrinter(index, printer)) return {};
    const QRectF full = printer.pageLayout().fullRect(QPageLayout::Millimeter);
    // Rounded half up to whole tenths: a width of 209.97 mm gives 2100.
    return QSize(static_cast<int>(full.width() * 10 + 0.5), static_cast<int>(full.height() * 10 + 0.5));
}

QStringList TextsOutsidePaper(const std::function<void(Canvas&)>& draw, QSize paper) {
    QStringList outside;
    if (paper.isEmpty()) return outside;
    RecordingCanvas canvas(254, 254);
    draw(canvas);
    for (const RecordedOp& op : canvas.Texts()) {
        if (op.x >= kParked || op.y >= kParked || op.text.trimmed().isEmpty()) continue;
        // Each text is measured in the font it was drawn with. Example: on paper 2100 wide, a text
        // at x 2000 that measures 150 reaches 2150 and is listed.
        canvas.SetFont(op.font);
        const int right = op.x + canvas.TextWidth(op.text);
        const int bottom = op.y + canvas.TextHeight(op.text);
        if (op.x < 0 || op.y < 0 || right > paper.width() || bottom > paper.height()) outside.append(op.text);
    }
    return outside;
}

bool ConfirmTextsOutsidePaper(const QStringList& outside, QSize paper) {
    if (outside.isEmpty()) return true;
    // At most eight texts are named, followed by an ellipsis; sizes are shown in mm with one
    // decimal, so 2100 shows as 210.0.
    QStringList shown = outside.mid(0, 8);
    if (outside.size() > shown.size()) shown.append(QStringLiteral("……"));
    const QString text = QStringLiteral("下列打印内容超出了纸张（宽%1毫米、高%2毫米），打印出来会缺失：\n%3\n\n"
                                        "请在模版设置中检查纸张尺寸和进纸方向。是否仍然打印？")
                             .arg(paper.width() / 10.0, 0, 'f', 1)
                             .arg(paper.height() / 10.0, 0, 'f', 1)
                             .arg(shown.join(QStringLiteral("、")));
    return AskYesNo(text);
}

QSize FieldRowsExtent(const TemplateModel& model) {
    int right = 0, bottom = 0;
    for (const TTemplateFieldRow& row : model.Rows) {
        if (!row.Printed()) continue;
        const int left = row.Int(fcLeft), top = row.Int(fcTop);
        if (left >= kParked || top >= kParked) continue;
        const int size = std::max(1, row.Int(fcFontSize));
        // Points to tenths of a mm, rounded to nearest by adding half of 72: size 12 gives (3048 +
        // 36) / 72 = 42.
        const int em = (size * 254 + 36) / 72; // one em in 0.1 mm
        // A row reaches at least half an em right of its left edge, even with no width or spacing
        // set.
        right = std::max(right, left + std::max({row.Int(fcWidth), row.Int(fcSpacing), em / 2}));
        bottom = std::max(bottom, top + em);
    }
    return QSize(right, bottom);
}

int FeedDirectionForA4(QSize extent) {
    if (extent.width() <= kA4Short && extent.height() <= kA4Long) return 0;
    return 1;
}

} // namespace qm
