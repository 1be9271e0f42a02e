#include "platform/SecretFields.h"

#include <QWidget>

namespace qm {

namespace {
constexpr const char* kSecretProperty = "qmSecretField";
}

void MarkSecretField(QWidget* field) {
    if (field) field->setProperty(kSecretProperty, true);
}

bool IsSecretField(const QWidget* field) { return field && field->property(kSecretProperty).toBool(); }

std::vector<QRect> SecretFieldRects(const QWidget* window) {
    std::vector<QRect> rects;
    if (!window) return rects;
    for (const QWidget* w : window->findChildren<QWidget*>())
        if (IsSecretField(w) && w->isVisibleTo(window)) rects.emplace_back(w->mapTo(window, QPoint(0, 0)), w->size());
    return rects;
}

} // namespace qm
