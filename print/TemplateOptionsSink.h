#pragma once
// The main window's controls that the template option loaders fill, one method per control,
// named after it. The main window implements this; tests use a recording fake.
//
// Conventions for the implementer:
//  - Set...Index(i): select item i; an index outside the list leaves it without selection.
//    Where the loader says "then its change handler" (the own-unit lists), the method runs the
//    list's change handler after selecting, as the page's own handler does.
//  - Set...Checked(b): sets the check state the way the page does it by code; the wire, entrust
//    and real-time mark boxes then run their click handler (it keeps a group exclusive).
//  - Nothing here writes an option back to a file: loading values is not a user's change.
#include <QString>
#include <QStringList>

class TTemplateOptionsSink {
public:
    virtual ~TTemplateOptionsSink() = default;

    // ---- template lists (mirrors of the editor's list, and the linked lists) ----
    // Category c's list on the main window (CmbChkList, CmbXjBsList, CmbZzBsList, CmbJzdList,
    // CmbDhList, CmbWtsList, CmbLetterList, CmbEmsList, CmbSSTFKList for c = 0..8): items and
    // selected index copied from the editor's list.
    virtual void SetTemplateListItems(int category, const QStringList& items, int selected) = 0;

    // ---- cheque page ----
    // Label colours by their field's print switch: window-text colour when printed, red otherwise.
    virtual void SetLblChkCprQcPrinted(bool printed) = 0;
    virtual void SetLblChkBankPrinted(bool printed) = 0;
    virtual void SetLblChkZhPrinted(bool printed) = 0;
    virtual void SetLbChkBankIdPrinted(bool printed) = 0;
    // Clear the label's hint and restyle it (TForm1.UpdateLabelBold).
    virtual void ClearLblChkCgSkrHint() = 0;
    virtual void ClearLblChkUsageHint() = 0;
    virtual void SetCmbChkCprmcIndex(int index) = 0; // then its change handler
    virtual void SetRgChkTypeIndex(int index) = 0;
    virtual void SetPageCChkBSIndex(int index) = 0;
    virtual void SetCmbChktoJzdItems(const QStringList& items) = 0;
    virtual void SetCmbChktoJzdIndex(int index) = 0;
    virtual void SetBtnChktoJzdEnabled(bool enabled) = 0;
    virtual void SetChbChkCgPrnChecked(bool checked) = 0;
    virtual void SetEdtChkNoText(const QString& text) = 0;

    // ---- deposit-slip page ----
    virtual void ClearLblJzdUsageHint() = 0;
    virtual void SetChbJzdZLDateDxChecked(bool checked) = 0;
    virtual void SetChbJzdCgDateDxChecked(bool checked) = 0;
    virtual void SetSeJzdCopiesValue(int value) = 0;
    virtual void SetChbJzdPrnCgChecked(bool checked) = 0;
    virtual void SetCmbJzdTypeText(const QString& text) = 0;
    virtual void SetRgJzdTypeIndex(int index) = 0;
    virtual void SetCmbJzdToChkItems(const QStringList& items) = 0;
    virtual void SetCmbJzdToChkIndex(int index) = 0;
    virtual void SetBtnJzdToChkEnabled(bool enabled) = 0;
    virtual void SetEdtJZDNoText(const QString& text) = 0;
    virtual void SetCmbJzdChprQCIndex(int index) = 0; // then its change handler
    virtual void SetCmbJzdCprQCIndex(int index) = 0;  // then its change handler

    // ---- wire-transfer page ----
    virtual void SetChbPtdhDxdateChecked(bool checked) = 0;
    virtual void SetSePtdhCopiesValue(int value) = 0;
    virtual void SetChbPtDhFgPrnYHChecked(bool checked) = 0;
    virtual void SetChbPtdhHhtoFjxxChecked(bool checked) = 0;
    virtual void SetCmbPtdhDefHkfsIndex(int index) = 0;
    virtual void SetChbDHChecked(int number, bool checked) = 0; // ChbDH1 .. ChbDH2
    virtual void SetEdtDHNoText(const QString& text) = 0;
    virtual void SetCmbDhHkrQcIndex(int index) = 0; // then its change handler

    // ---- entrustment page ----
    virtual void SetChbWtsDxdateChecked(bool checked) = 0;
    virtual void SetChbWtsHzlChecked(bool checked) = 0;
    virtual void SetChbWtsFgPrnYhChecked(bool checked) = 0;
    virtual void SetChbWtshhtofjxxChecked(bool checked) = 0;
    virtual void SetCmbWTSYwlxIndex(int index) = 0;
    virtual void SetCmbWtsDefHkfsIndex(int index) = 0;
    virtual void SetChbWTSChecked(int number, bool checked) = 0;   // ChbWTS1 .. ChbWTS5
    virtual void SetChbWTSDHChecked(int number, bool checked) = 0; // ChbWTSDH1 .. ChbWTSDH2
    virtual void SetEdtWTSNoText(const QString& text) = 0;
    virtual void SetCmbWtsLeftQcIndex(int index) = 0; // then its change handler

    // ---- envelope page ----
    virtual void SetChbLetterUseLyChecked(bool checked) = 0;
    virtual void SetMmLetterLyVisible(bool visible) = 0;
    virtual void SetCmbLetterJxrDwIndex(int index) = 0; // then its change handler

    // ---- waybill page ----
    virtual void SetChbEmsFgPrnSjDwAddressChecked(bool checked) = 0;
    virtual void SetChbEmsFgPrnJjDwAddressChecked(bool checked) = 0;
    virtual void SetStEmsDateTypeTag(int tag) = 0;
    // Text of EdtEmsJbrQm and the value it remembers as last saved (its hint).
    virtual void SetEdtEmsJbrQmText(const QString& text) = 0;
    virtual void SetGBoxCaption(int group, const QString& caption) = 0; // GBox1 .. GBox3
    virtual void SetGBoxTag(int group, int tag) = 0;
    virtual void SetChbEmsCaption(int number, const QString& caption) = 0; // ChbEms1 .. ChbEms9
    virtual void SetChbEmsTag(int number, int tag) = 0;
    virtual void SetChbEmsChecked(int number, bool checked) = 0;
    virtual void ShowMarkGroupMode(int group) = 0; // TForm1.ShowMarkGroupMode for GBox<group>
    virtual void SetEdtEmsNoText(const QString& text) = 0;
    virtual void SetCmbEmsJjDwMcIndex(int index) = 0; // then its change handler

    // ---- real-time transfer page ----
    virtual void SetEdtSSTNoText(const QString& text) = 0;
    virtual void SetChbSSTChecked(int number, bool checked) = 0; // ChbSST1 .. ChbSST5
    virtual void SetCmbSSTFKRQCIndex(int index) = 0; // then its change handler

    // The main window's NumberChanged := False.
    virtual void ClearNumberChanged() = 0;

    // ---- what the template editor asks of the main window (no-ops by default) ----
    // Bring the main window to Page (0 cheque .. 6 real-time); for Page 0, EndorsementSubPage
    // (0 cash, 1 transfer) selects the cheque page's endorsement sub-page, -1 leaves it.
    virtual void ShowMainPage(int page, int endorsementSubPage) { (void)page; (void)endorsementSubPage; }
    // TForm1.LoadTabLists for Page: reload that page's lists.
    virtual void LoadTabLists(int page) { (void)page; }
    // TForm1.ShowPrintPreview of the active page / close the preview window when it is open.
    virtual void ShowPrintPreview() {}
    virtual void ClosePrintPreview() {}
};
