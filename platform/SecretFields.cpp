/*
 * Marks secret widgets and secret grid columns with dynamic properties, then collects their
 * on-screen rectangles in a window's coordinates. SecretFieldRects walks every descendant visible
 * to the window, adding each marked widget's rectangle and, for table views, the columns whose
 * header text is in the marked list. Nothing is cached, so marks count from the next collection.
 */
#include "platform/SecretFields.h"

#include <QAbstractItemView>
#include <QTableView>
#include <QWidget>

namespace qm {

namespace {
constexpr const char* kSecretProperty = "qmSecretField";
constexpr const char* kSecretColumnsProperty = "qmSecretColumns";

// The grid's secret columns where they show, in the grid's coordinates: the header's height and
// the rows' below it, cut to the part of the grid the rows scroll in.
void AddSecretColumns(const QAbstractItemView* view, std::vector<QRect>& rects) {
    const auto* table = qobject_cast<const QTableView*>(view);
    const QStringList headers = view->property(kSecretColumnsProperty).toStringList();
    if (!table || headers.isEmpty() || !view->model()) return;
    const QWidget* rows = view->viewport();
    // The viewport's rectangle in the view's coordinates, so columns are clipped to where rows
    // scroll and not over the vertical header or scroll bar.
    const QRect shown(rows->mapTo(view, QPoint(0, 0)), rows->size());
    for (int col = 0; col < view->model()->columnCount(); ++col) {
        // Header text is trimmed and must equal a listed header exactly.
        if (table->isColumnHidden(col) ||
            !headers.contains(view->model()->headerData(col, Qt::Horizontal).toString().trimmed()))
            continue;
        // Starts at y 0 with the view's full height, so the header is covered too.
        const QRect column(shown.left() + table->columnViewportPosition(col), 0, table->columnWidth(col),
                           view->height());
        // A column scrolled partly off is cut. For example, a viewport at x 30 with width 200 and
        // a column at -50 with width 60 give x 30 to 40. A column fully off gives an empty
        // rectangle, which is dropped.
        const QRect visible = column & QRect(shown.left(), 0, shown.width(), view->height());
        if (!visible.isEmpty()) rects.push_back(visible);
    }
}
} // namespace

void MarkSecretField(QWidget* field) {
    if (field) field->setProperty(kSecretProperty, true);
}

bool IsSecretField(const QWidget* field) { return field && field->property(kSecretProperty).toBool(); }

void MarkSecretColumns(QAbstractItemView* grid, const QStringList& headers) {
    if (grid) grid->setProperty(kSecretColumnsProperty, headers);
}

bool HasSecretColumns(const QWidget* grid) { return grid && grid->property(kSecretColumnsProperty).isValid(); }

std::vector<QRect> SecretFieldRects(const QWidget* window) {
    std::vector<QRect> rects;
    if (!window) return rects;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) continue;
        if (IsSecretField(w)) rects.emplace_back(w->mapTo(window, QPoint(0, 0)), w->size());
        if (const auto* view = qobject_cast<const QAbstractItemView*>(w)) {
            std::vector<QRect> columns;
            AddSecretColumns(view, columns);
            // Column rectangles are in the view's coordinates and are shifted by the view's offset
            // inside the window.
            for (const QRect& r : columns) rects.push_back(r.translated(w->mapTo(window, QPoint(0, 0))));
        }
    }
    return rects;
}

} // namespace qm
