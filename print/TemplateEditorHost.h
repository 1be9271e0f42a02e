#pragma once
// What the template editor and its template list ask of the main window. The main window
// implements it; tests use a recording fake. Loading values into the page is never a user's
// change: nothing here writes an option back to a file.
#include "print/ShareU.h"
#include "print/TemplateOptions.h"

#include <QString>
#include <QStringList>

namespace qm {

class TemplateEditorHost {
public:
    virtual ~TemplateEditorHost() = default;

    // Category c's template list on the main window (CmbChkList, CmbXjBsList, CmbZzBsList,
    // CmbJzdList, CmbDhList, CmbWtsList, CmbLetterList, CmbEmsList, CmbSSTFKList for c = 0..8):
    // items and selected index copied from the editor's list.
    virtual void SetTemplateListItems(BillCategory category, const QStringList& items, int selected) = 0;
    // The options of the template just loaded, put into its page; then NumberChanged := False.
    virtual void ApplyTemplateOptions(const TemplateOptions& options) = 0;
    // The cheque page's field labels after the editor closes (printed, or shown red).
    virtual void ShowChequeFieldsPrinted(bool payerName, bool bankName, bool account) {
        (void)payerName, (void)bankName, (void)account;
    }
    // Bring the main window to the page of template category Category; an endorsement category
    // (cash, transfer) also selects the cheque page's endorsement sub-page.
    virtual void ShowCategoryPage(BillCategory category) { (void)category; }
    // TForm1.LoadTabLists for the page of Category: reload that page's lists.
    virtual void LoadCategoryLists(BillCategory category) { (void)category; }
    // TForm1.ShowPrintPreview of the active page / close the preview window when it is open.
    virtual void ShowPrintPreview() {}
    virtual void ClosePrintPreview() {}
};

} // namespace qm
