#include "print/QtCanvas.h"

#include "print/FontMap.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QRawFont>
#include <algorithm>
#include <cmath>

namespace qm {

QtCanvas::QtCanvas(QPainter& painter, int dpiX, int dpiY) : painter_(painter) {
    QPaintDevice* dev = painter.device();
    if (dev) {
        dpiX_ = dev->logicalDpiX();
        dpiY_ = dev->logicalDpiY();
        if (dev->devType() == QInternal::Printer) {
            auto* printer = static_cast<QPrinter*>(dev);
            if (!printer->fullPage()) {
                const QRectF page = printer->pageRect(QPrinter::DevicePixel);
                offX_ = static_cast<int>(std::lround(page.left()));
                offY_ = static_cast<int>(std::lround(page.top()));
            }
        }
    }
    if (dpiX > 0) dpiX_ = dpiX;
    if (dpiY > 0) dpiY_ = dpiY;
}

QtCanvas::~QtCanvas() = default;

bool QtCanvas::FontAvailable(const QString& name) const {
    const auto it = available_.constFind(name);
    if (it != available_.constEnd()) return it.value();
    const bool installed = FontFamilyInstalled(name);
    available_.insert(name, installed);
    return installed;
}

QFont QtCanvas::CurrentQFont() { return Current().qfont; }

namespace {
bool SameFace(const CanvasFont& a, const CanvasFont& b) {
    return a.Size == b.Size && a.Style == b.Style && a.Name == b.Name;
}
} // namespace

const QtCanvas::Face& QtCanvas::Current() {
    const CanvasFont& f = Font();
    if (current_ && SameFace(current_->font, f)) return *current_;
    for (const auto& face : faces_)
        if (SameFace(face->font, f)) return *(current_ = face.get());
    if (faces_.size() >= 64) { // a canvas that goes through very many faces keeps the latest
        faces_.clear();
        current_ = nullptr;
    }
    auto face = std::make_unique<Face>();
    face->font = f;
    {
        QFont q(SubstituteFontFamily(f.Name));
        q.setPixelSize(std::max(1, FontPixelHeight()));
        q.setBold(f.Style & fsBold);
        q.setItalic(f.Style & fsItalic);
        q.setUnderline(f.Style & fsUnderline);
        q.setKerning(false);
        // Forms print Chinese and Latin only, which need no shaping. Shaped, the CJK faces swap their
        // digits for tabular forms no code point maps to, and the PDF printer's text layer then
        // loses every digit ("DH0001" reads "DH"); unshaped glyphs are the ones the cmap names.
        q.setStyleStrategy(QFont::StyleStrategy(q.styleStrategy() | QFont::PreferNoShaping));
        face->qfont = q;
        face->metrics = std::make_unique<QFontMetrics>(face->qfont, painter_.device());
        const QString key = q.key();
        const auto cell = cells_.constFind(key);
        if (cell != cells_.constEnd()) {
            face->cellAscent = cell->first;
            face->cellDescent = cell->second;
        } else {
            CellMetrics(face->qfont, face->cellAscent, face->cellDescent);
            cells_.insert(key, {face->cellAscent, face->cellDescent});
        }
        if (face->cellAscent <= 0) {
            face->cellAscent = face->metrics->ascent();
            face->cellDescent = face->metrics->descent();
        }
    }
    faces_.push_back(std::move(face));
    return *(current_ = faces_.back().get());
}

int QtCanvas::TextWidth(const QString& text) { return Metrics().horizontalAdvance(text); }

int QtCanvas::TextHeight(const QString&) {
    const Face& face = Current();
    return face.cellAscent + face.cellDescent;
}

// The character cell the forms were laid out with is the em box of the Chinese faces: its top lies
// at the typographic ascender (0.88 em for the CJK faces we map to), not at the taller line ascent
// Qt reports (1.16 em), which would set every field about 0.3 em too low on paper.
void QtCanvas::CellMetrics(const QFont& font, int& ascent, int& descent) {
    ascent = descent = 0;
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid() || raw.unitsPerEm() <= 0) return;
    const QByteArray os2 = raw.fontTable("OS/2");
    if (os2.size() < 72) return;
    auto s16 = [&](int at) {
        return static_cast<int16_t>((static_cast<uint8_t>(os2[at]) << 8) | static_cast<uint8_t>(os2[at + 1]));
    };
    const int typoAscender = s16(68), typoDescender = s16(70);
    if (typoAscender <= 0 || typoDescender > 0) return;
    const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    ascent = static_cast<int>(std::lround(px * typoAscender / raw.unitsPerEm()));
    descent = static_cast<int>(std::lround(px * -typoDescender / raw.unitsPerEm()));
}

void QtCanvas::DrawTextAt(int x, int y, const QString& text, const QRect* clip) {
    const Face& face = Current();
    const int ascent = face.cellAscent;
    painter_.save();
    painter_.setFont(face.qfont);
    const unsigned c = Font().Color;
    painter_.setPen(QPen(QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF)));
    if (clip) painter_.setClipRect(*clip, Qt::IntersectClip);
    painter_.drawText(x, y + ascent, text);
    painter_.restore();
}

void QtCanvas::DrawLine(int x1, int y1, int x2, int y2) {
    painter_.save();
    const unsigned c = PenColor();
    QPen pen(QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
    pen.setWidth(std::max(1, PenWidth()));
    painter_.setPen(pen);
    painter_.drawLine(x1, y1, x2, y2);
    painter_.restore();
}

} // namespace qm
