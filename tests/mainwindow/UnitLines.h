#pragma once
// Lines of the counterpart-unit table for the main-window suites.
#include "print/ShareU.h"
#include "tests/common/QText.h"

#include <QStringList>

namespace qmtest {

// Every field quoted, joined by ",".
inline QString Line(const QStringList& fields) {
    QStringList q;
    for (const QString& f : fields) q.append(QuoteField(f));
    return q.join(QLatin1Char(','));
}

} // namespace qmtest
