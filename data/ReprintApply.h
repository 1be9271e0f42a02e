#pragma once
// Puts a re-printed record into the main window's page: each field's control is found by its
// object name below Root (the main window names its controls as the record columns name them).
#include "data/RecordViews.h"

#include <functional>

class QWidget;

namespace qm {

// Text fields set the control's text (line edit, combo, plain text, a label's hint; a date picker
// takes a "yyyy-mm-dd" date); SelectItem selects the combo's
// item equal to the value; CheckCaption checks the box of the range whose caption equals the value,
// or clears them all for "" or "不选" (their click handlers run through the clicked signal); ChooseRadio checks the
// group's radio button of that caption (none when it has none) and calls RunHandler. RunHandler is called for
// SelectItem and TextExit fields so that the page runs the control's change or exit handler. Returns the names of
// controls that were not found.
QStringList ApplyReprintForm(QWidget* root, const ReprintRequest& form,
                             const std::function<void(QWidget*, ReprintField::Kind)>& runHandler = {});

} // namespace qm
