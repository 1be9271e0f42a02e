#include "data/GridEditDelegate.h"

#include <QKeyEvent>

bool GridEditDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (auto* editor = qobject_cast<QWidget*>(object)) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            }
            return false; // the key goes on to the grid, which moves to the next cell
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
