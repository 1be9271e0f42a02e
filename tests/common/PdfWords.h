#pragma once
// Word boxes of a PDF as pdftotext -bbox reads them, and the place a field printer aimed a word at.
// pdftotext boxes a word from the font's line ascent; the template position is the top of the em box
// (the character cell the forms were measured with), so EmBoxTop moves the box top down by the
// difference between the two ascents, scaled by the word's size.
#include "print/FontMap.h"
#include "print/QtCanvas.h"
#include "tests/common/Outside.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QString>
#include <cmath>
#include <vector>

namespace qmtest {

struct PdfWord {
    double xMin, yMin, xMax, yMax; // points from the paper's top-left corner
    QString text;
};

// The words of every page of pdf; html is where pdftotext writes its box list. Empty when
// pdftotext fails or finds nothing.
inline std::vector<PdfWord> PdfWords(const QString& pdf, const QString& html) {
    if (!Run({"pdftotext", "-bbox", pdf.toStdString(), html.toStdString()}, 60).ok()) return {};
    QFile f(html);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString s = QString::fromUtf8(f.readAll());
    static const QRegularExpression re(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    std::vector<PdfWord> words;
    for (auto it = re.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble(), m.captured(5)});
    }
    return words;
}

inline double PtToTenthMM(double pt) { return pt / 72.0 * 254.0; }

// The em-box top of a word drawn in the template font face, from its pdftotext box (all in points).
inline double EmBoxTop(const PdfWord& w, const QString& face) {
    QFont f(qm::SubstituteFontFamily(face));
    f.setPixelSize(1000);
    const QFontMetricsF m(f);
    int cellAscent = 0, cellDescent = 0;
    qm::QtCanvas::CellMetrics(f, cellAscent, cellDescent);
    if (cellAscent <= 0) return w.yMin;
    const double lineAscent = m.ascent() / 1000, lineDescent = m.descent() / 1000;
    const double em = (w.yMax - w.yMin) / (lineAscent + lineDescent);
    return w.yMin + (lineAscent - cellAscent / 1000.0) * em;
}

// Whether a word starts with first. Some ideographs come back from a PDF as their radical code
// points, so both sides are compared in NFKC.
inline bool StartsWithWord(const PdfWord& w, const QString& first) {
    return w.text.normalized(QString::NormalizationForm_KC).startsWith(first.normalized(QString::NormalizationForm_KC));
}

// The word starting with first whose left edge and em-box top lie nearest to (left, top), 0.1 mm;
// nullptr when no word starts so.
inline const PdfWord* NearestWord(const std::vector<PdfWord>& words, const QString& first, const QString& face,
                                  double left, double top) {
    const PdfWord* found = nullptr;
    double best = 1e300;
    for (const PdfWord& w : words) {
        if (!StartsWithWord(w, first)) continue;
        const double d = std::hypot(PtToTenthMM(w.xMin) - left, PtToTenthMM(EmBoxTop(w, face)) - top);
        if (d < best) best = d, found = &w;
    }
    return found;
}

} // namespace qmtest
