#pragma once
// The text layer of the PDFs the built-in PDF printer writes. Qt maps each glyph back to the
// first code point of the font that uses it, so a glyph the CJK fonts share between an ideograph
// and its radical form (角 and U+2EC6, 行 and U+2F8F) reads as the radical when the PDF is copied
// or searched. The repair rewrites those entries of the ToUnicode maps to the character printed.
#include <QByteArray>
#include <QString>

namespace qm {

// The character a shared glyph stands for in our forms (the ideograph for its radical, the
// ideograph for a rare variant, a plain space for a tab); c itself when it shares no glyph.
char16_t TextLayerCharacter(char16_t c);

// Repairs the ToUnicode maps (bfchar and bfrange entries) in pdf; every entry keeps its length, so
// offsets and stream lengths stay valid. Returns the number of code points changed.
int RepairPdfTextLayerBytes(QByteArray& pdf);

// The same on a file, rewritten atomically when anything changed. False (with *error) when the
// file cannot be read or written.
bool RepairPdfTextLayer(const QString& path, QString* error = nullptr);

} // namespace qm
