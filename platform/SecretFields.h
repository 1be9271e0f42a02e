#pragma once
// Fields whose text must never leave the machine in a picture (a cheque's payment password): the
// crash report's screenshot leaves them blank.
#include <QRect>
#include <QStringList>
#include <vector>

class QAbstractItemView;
class QWidget;

namespace qm {

void MarkSecretField(QWidget* field);
bool IsSecretField(const QWidget* field);
// The columns of a grid whose header is one of headers hold secrets (the payment passwords of the
// print records and batch files): the whole column, its header included, is a secret field
// wherever the grid is scrolled to.
void MarkSecretColumns(QAbstractItemView* grid, const QStringList& headers);
bool HasSecretColumns(const QWidget* grid);
// The visible secret fields and secret grid columns inside window (a top-level widget), in its
// coordinates.
std::vector<QRect> SecretFieldRects(const QWidget* window);

} // namespace qm
