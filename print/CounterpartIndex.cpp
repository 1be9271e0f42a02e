#include "print/CounterpartIndex.h"

#include "platform/CommaText.h"
#include "print/ShareU.h"

#include <QHash>
#include <QStringList>
#include <map>

namespace qm {
namespace {

struct CounterpartIndex {
    QStringList held;                      // shares KhdwList's storage while nothing changed it
    std::map<int, QHash<QString, int>> by; // item number -> item text -> first line
    QString buffer;                        // reused for splitting lines

    bool Current() const { return held.constData() == KhdwList.constData() && held.size() == KhdwList.size(); }

    // Comma item `item` of the line, as GetCommaItem gives it (empty past the last item).
    QString ItemOf(const QString& line, int item) {
        buffer.resize(line.size());
        std::copy(line.constBegin(), line.constEnd(), buffer.begin());
        QChar* const base = buffer.data();
        int n = 0;
        QString found;
        CommaTextSplitInPlace(base, buffer.size(), [&](qsizetype at, qsizetype size) {
            if (n++ == item && size > 0) found = QString(base + at, size);
        });
        return found;
    }

    QHash<QString, int>& For(int item) {
        if (!Current()) {
            held = KhdwList;
            by.clear();
        }
        auto [it, fresh] = by.try_emplace(item);
        if (fresh) {
            QHash<QString, int>& h = it->second;
            h.reserve(held.size());
            // From the end, so that the first line with a text is the one kept.
            for (qsizetype i = held.size() - 1; i >= 0; --i) h.insert(ItemOf(held.at(i), item), static_cast<int>(i));
        }
        return it->second;
    }
};

CounterpartIndex& Index() {
    static CounterpartIndex index;
    return index;
}

} // namespace

int FindKhdwLine(int item, const QString& value) {
    if (item < 0) { // no line has such an item: every line "has" an empty one
        return value.isEmpty() && !KhdwList.isEmpty() ? 0 : -1;
    }
    return Index().For(item).value(value, -1);
}

void AppendKhdwLine(const QString& line) {
    CounterpartIndex& x = Index();
    const bool current = x.Current();
    x.held = QStringList(); // the table alone owns its storage again, so appending copies nothing
    KhdwList.append(line);
    if (!current) {
        x.by.clear();
        return;
    }
    x.held = KhdwList;
    const int at = static_cast<int>(KhdwList.size() - 1);
    for (auto& [item, h] : x.by) {
        const QString key = x.ItemOf(line, item);
        if (!h.contains(key)) h.insert(key, at);
    }
}

} // namespace qm
