// The template editor's first size and its question on closing with unsaved changes.
#include "platform/Messages.h"
#include "print/FormSet.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

TemplateModel TFormSet::ModelAsSaved() const {
    TemplateModel m = model_;
    if (PreviewHoldsOffsets) {
        m.Print.OffsetX = HeldOffsetX;
        m.Print.OffsetY = HeldOffsetY;
    }
    return m;
}

void TFormSet::done(int result) {
    const QString name = list_.SelectedName();
    if (isVisible() && !name.isEmpty() && guard_.Changed(ModelAsSaved())) {
        if (qm::AskYesNo(QStringLiteral("票据模版“%1”的设置已经修改，是否保存？").arg(name))) {
            if (!SaveTemplate(name, false)) return; // the editor stays open with the changes
        } else {
            LoadTemplate(name); // printing goes on with what is saved
        }
    }
    QDialog::done(result);
}

void TFormSet::FitToColumns() {
    if (fitted_) return;
    fitted_ = true;
    // The settings columns as narrow as their texts allow, wide enough for the in-place editors.
    const int editorWidth = QFontMetrics(SGset->font()).horizontalAdvance(QStringLiteral("-9999")) + 32;
    for (int c = fcPrint; c <= fcAutoShrink; ++c) {
        SGset->resizeColumnToContents(c);
        SGset->setColumnWidth(c, std::clamp(SGset->columnWidth(c), editorWidth, 3 * editorWidth));
    }
    // The in-place editor follows its cell; one left from before a reload of the grid goes.
    if (const int row = CurrentGridRow()) SGsetSelectCell(row, CurrentGridCol());
    else CmbSelect->hide();
    int needed =
        SGset->verticalHeader()->width() + 2 * SGset->frameWidth() + SGset->verticalScrollBar()->sizeHint().width() + 2;
    for (int c = 0; c < SGset->model()->columnCount(); ++c) needed += SGset->columnWidth(c);
    const int missing = needed - SGset->width();
    if (missing <= 0) return;
    int width = this->width() + missing;
    if (QScreen* s = screen()) width = std::min(width, s->availableGeometry().width());
    resize(width, height());
}
