#pragma once
// Fields whose text must never leave the machine in a picture (a cheque's payment password): the
// crash report's screenshot leaves them blank.
#include <QRect>
#include <vector>

class QWidget;

namespace qm {

void MarkSecretField(QWidget* field);
bool IsSecretField(const QWidget* field);
// The visible secret fields inside window (a top-level widget), in its coordinates.
std::vector<QRect> SecretFieldRects(const QWidget* window);

} // namespace qm
