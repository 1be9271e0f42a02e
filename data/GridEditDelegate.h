#pragma once
// The cell editors of the data grids. Enter commits the cell and closes its editor at once; the
// stock delegate queues that, and by the time the queued call runs the grid's own Enter handling
// (which moves to the next cell) has closed the editor already, so Qt warns about an editor that
// does not belong to the view.
#include <QStyledItemDelegate>

class GridEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};
