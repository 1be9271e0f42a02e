#pragma once
// What the data window needs of the main window. The main window implements it and sets
// TFrmData::Host; without a host the window works on its own (tests, and before start-up ends):
// the main window's parts of a step are then left out.
#include "data/MainPages.h"
#include "data/RecordViews.h"
#include "data/SharedTables.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A batch run handed to the main window's print road.
struct BatchStartRequest {
    qm::MainPageIndex Page = qm::pgChk; // the main window's active page
    QString FileName;                   // the batch file (the data window's caption)
    QList<QStringList> Rows;            // every data row of the grid, columns 1..
    int StartNo = 1, EndNo = 1;         // 1-based rows of the run
    bool AutoContinue = false;          // ChbAutoContinue
};

class FrmDataHost {
public:
    virtual ~FrmDataHost() = default;

    // PcMain's active page, what its records are (its page kind's), and the template chosen on a
    // page (TForm1.GetTemplateName).
    virtual qm::MainPageIndex ActivePage() const { return qm::pgChk; }
    virtual const qm::PageRecords& ActiveRecords() const { return qm::ChequeRecords; }
    virtual QString PageTemplateName(qm::MainPageIndex /*page*/) const { return {}; }
    // The deposit-slip page's type (RgJzdType): payment or receipt slip.
    virtual qm::TemplateType JzdType() const { return qm::TemplateType::PaymentSlip; }

    // A shared table (counterpart units, purposes, extra information) was saved or reset:
    // TForm1.ResetTabListsExcept(-1), LbFindData cleared, the active page's lists of that table
    // reloaded at once.
    virtual void SharedTableChanged(DataKind /*kind*/) {}
    // A table file was deleted: the find list LbFindData is cleared.
    virtual void ClearFindList() {}
    // A list or record file (print records, batch data, letter items or messages) was saved: on
    // the waybill page CmbEmsWP and CmbEmsLY reload on their next entry (Tag -1).
    virtual void ListFileSaved(DataKind /*kind*/) {}
    // The built-in counterpart lines taken when the counterpart table is reset.
    virtual QStringList DefaultKhdwLines() const { return {}; }
    // TFrmData.SetMainFormFocus: the active page's first input gets the focus.
    virtual void SetMainFormFocus() {}

    // Items of the linked template combo of a page: the cheque's CmbChktoJzd, the slip's CmbJzdToChk.
    virtual QStringList LinkedTemplateItems(qm::MainPageIndex /*page*/) const { return {}; }
    // After generating batch data, once the data window has closed: page switched
    // (changing/change events fired), its template combo set to the template (change event
    // fired) and BtnLookTsk clicked. The data window's modal loop is still ending when this is
    // called, so the new showing is queued (QTimer::singleShot(0, ...)). JzdType is the
    // deposit-slip type whose layout the rows were written in (a payment slip's right party), none
    // for other pages.
    virtual void ShowGeneratedBatch(qm::MainPageIndex /*page*/, const QString& /*templateName*/,
                                    std::optional<qm::TemplateType> /*jzdType*/) {}
    // Starts the batch run on the active page: batch spin edit (1..Count, read-only for one row),
    // the first row loaded, the batch button "结束批打(&E)", the table buttons disabled, the run
    // started in the print road (PrintedTskRows cleared, CurrentTskFileName set). False when the
    // road refused it.
    virtual bool StartBatchRun(const BatchStartRequest& /*request*/) { return false; }
    // A record copied into the page for printing again.
    virtual void ApplyReprint(const qm::ReprintRequest& /*form*/) {}
};
