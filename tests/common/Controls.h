#pragma once
// A page's controls reached by their object names in the window's widget tree, as the reprint
// finds them: the pages keep their controls private.
#include <QObject>
#include <QString>

#include <stdexcept>

namespace qmtest {

template <class T>
T* Ctl(const QObject& root, const QString& name) {
    const QList<T*> found = root.findChildren<T*>(name);
    if (found.size() != 1)
        throw std::runtime_error("control " + name.toStdString() + " found " + std::to_string(found.size()) + " times");
    return found.first();
}

template <class T>
T* Ctl(const QObject& root, const char* name) {
    return Ctl<T>(root, QString::fromLatin1(name));
}

// Box Number of a numbered group ("ChbSST", 3 -> "ChbSST3").
template <class T>
T* Ctl(const QObject& root, const char* prefix, qsizetype number) {
    return Ctl<T>(root, QString::fromLatin1(prefix) + QString::number(number));
}

} // namespace qmtest
