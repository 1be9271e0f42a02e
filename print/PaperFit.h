#pragma once
// Whether a form fits its paper: what the drawing would put beyond the paper's edge (where the
// printer silently drops it), and the feed direction that lets a built-in table fit A4.
#include <QSize>
#include <QStringList>
#include <functional>

class TemplateModel;
namespace qm {
class Canvas;

// The paper the current printer is set up with (after orientation), in 0.1 mm; empty when there
// is no printer.
QSize CurrentPaperSizeTenthMM();

// The texts that draw (called with a canvas of 254 dpi, one pixel per 0.1 mm, no physical
// offset) puts wholly or partly outside a paper of that size. Text parked at 9900 or beyond (how
// a table keeps a field off every paper) is left out.
QStringList TextsOutsidePaper(const std::function<void(Canvas&)>& draw, QSize paperTenthMM);

// Asks before a form with texts outside the paper is printed; true to go on (nothing outside,
// or the user says so).
bool ConfirmTextsOutsidePaper(const QStringList& outside, QSize paperTenthMM);

// The right and bottom edge, in 0.1 mm, that the template's printed, not parked rows reach
// (position plus width, or plus one box where the row has boxes).
QSize FieldRowsExtent(const TemplateModel& model);

// Feed direction (0 portrait, 1 landscape) for a template on A4 whose rows reach extent: portrait
// while it holds them, else landscape.
int FeedDirectionForA4(QSize extentTenthMM);

} // namespace qm
