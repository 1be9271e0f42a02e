/*
 * Implements the spreadsheet library's text-measuring interface with Qt font metrics on a 1×1
 * image set to 96 DPI, so results do not depend on the screen. Each FontSpec becomes a pixel-sized
 * QFont, and its QFontMetrics is built once and cached by name, size and weight. MeasureLine,
 * MeasureWrapped and Metrics all read through that cache. EnsureSpreadsheetTextMeasurer installs
 * one instance unless a measurer is already set.
 */
#include "data/QtTextMeasurer.h"

#include "print/FontMap.h"

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>

#include <climits>
#include <cmath>

namespace qm {

QtTextMeasurer::QtTextMeasurer() : device_(1, 1, QImage::Format_RGB32) {
    // 96 DPI: 3780 dots per metre.
    device_.setDotsPerMeterX(3780);
    device_.setDotsPerMeterY(3780);
}

QFont QtTextMeasurer::fontOf(const qm::xls::FontSpec& f) const {
    QFont font(SubstituteFontFamily(QString::fromStdString(f.Name)));
    // The em height in whole pixels, as the spreadsheet programs measured it.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.Points * 96.0 / 72))));
    font.setBold(f.Bold);
    return font;
}

const QFontMetrics& QtTextMeasurer::metricsOf(const qm::xls::FontSpec& f) {
    // The NUL separator keeps the name and the size apart in the cache key.
    const QString key = QString::fromStdString(f.Name) + QChar(0) + QString::number(f.Points) + (f.Bold ? u'b' : u'r');
    auto it = metrics_.find(key);
    if (it == metrics_.end()) it = metrics_.insert(key, QFontMetrics(fontOf(f), &device_));
    return *it;
}

qm::xls::TextExtent QtTextMeasurer::MeasureLine(const qm::xls::FontSpec& font, std::string_view utf8) {
    const QFontMetrics& fm = metricsOf(font);
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return {fm.horizontalAdvance(text), fm.height()};
}

qm::xls::TextExtent QtTextMeasurer::MeasureWrapped(const qm::xls::FontSpec& font, std::string_view utf8, int width) {
    const QFontMetrics& fm = metricsOf(font);
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // The height is effectively unbounded, so wrapping is limited only by the width, which is at
    // least 1 px.
    const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, width), INT_MAX / 2), Qt::TextWordWrap, text);
    return {r.width(), r.height()};
}

qm::xls::FontLineMetrics QtTextMeasurer::Metrics(const qm::xls::FontSpec& font) {
    const QFontMetrics& fm = metricsOf(font);
    // The third value is the line height minus the em size, i.e. the room a line takes beyond the
    // font's pixel size.
    return {fm.height(), fm.descent(), fm.height() - fontOf(font).pixelSize()};
}

void EnsureSpreadsheetTextMeasurer() {
    // Leaves any measurer already installed in place.
    if (!qm::xls::GetTextMeasurer()) qm::xls::SetTextMeasurer(std::make_shared<QtTextMeasurer>());
}

} // namespace qm
