#pragma once
// Text measuring for the spreadsheet auto-fit on Qt's font metrics, at a fixed 96 DPI so that the
// widths do not depend on the screen (and work on the offscreen platform). Needs a QGuiApplication.
#include "spreadsheet/Spreadsheet.h"

#include <QFontMetrics>
#include <QHash>
#include <QImage>

class QFont;

namespace qm {

class QtTextMeasurer : public qm::xls::ITextMeasurer {
public:
    QtTextMeasurer();
    int LogPixelsY() override { return 96; }
    qm::xls::TextExtent MeasureLine(const qm::xls::FontSpec& font, std::string_view utf8) override;
    qm::xls::TextExtent MeasureWrapped(const qm::xls::FontSpec& font, std::string_view utf8, int width) override;
    qm::xls::FontLineMetrics Metrics(const qm::xls::FontSpec& font) override;

private:
    QFont fontOf(const qm::xls::FontSpec& f) const;
    // Metrics per font, made once: a fitting run measures every cell with a handful of fonts.
    const QFontMetrics& metricsOf(const qm::xls::FontSpec& f);
    QImage device_;
    QHash<QString, QFontMetrics> metrics_;
};

// Installs the Qt measurer for the spreadsheet library unless one is installed already.
void EnsureSpreadsheetTextMeasurer();

} // namespace qm
