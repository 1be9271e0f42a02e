/*
 * A test double for the data window's host that implements FrmDataHost and records what the window
 * hands over. Queries return the public fields a test sets beforehand. Notifications append a
 * short tag to calls, so a test can check their order. Batch starts and reprints are stored whole
 * in started and reprints.
 */
#pragma once
// A main window stand-in for the data window: records what the window hands over.
#include "data/FrmDataHost.h"
#include "data/RecordViews.h"

#include <QStringList>

namespace qmtest {

// The records of each page as the main window's pages declare them.
inline const qm::PageRecords& RecordsOf(qm::MainPageIndex page) {
    // Indexed directly by the page value, so the order of these seven entries must follow
    // MainPageIndex numbering.
    static const qm::PageRecords* const records[] = {
        &qm::ChequeRecords, &qm::DepositSlipRecords, &qm::WireRecords,    &qm::EntrustmentRecords,
        &qm::LetterRecords, &qm::WaybillRecords,     &qm::RealTimeRecords};
    return *records[page];
}

class TestHost : public FrmDataHost {
public:
    qm::MainPageIndex ActivePage() const override { return page; }
    const qm::PageRecords& ActiveRecords() const override { return RecordsOf(page); }
    QString PageTemplateName(qm::MainPageIndex) const override { return templateName; }
    // The kind's numeric value joins the tag, so kind 2 gives "shared2".
    void SharedTableChanged(DataKind kind) override { calls.append(QStringLiteral("shared%1").arg(kind)); }
    void ClearFindList() override { calls.append(QStringLiteral("clearFind")); }
    void ListFileSaved(DataKind kind) override { calls.append(QStringLiteral("list%1").arg(kind)); }
    QStringList DefaultKhdwLines() const override { return {QStringLiteral("\"默认单位\"")}; }
    void SetMainFormFocus() override { calls.append(QStringLiteral("focus")); }
    QStringList LinkedTemplateItems(qm::MainPageIndex) const override { return linked; }
    void ShowGeneratedBatch(qm::MainPageIndex p, const QString& name,
                            std::optional<qm::TemplateType> jzdType) override {
        // A missing template type is written as -1, so page 1 with name "A" and no type gives
        // "batch1:A:-1".
        calls.append(QStringLiteral("batch%1:%2:%3").arg(p).arg(name).arg(jzdType ? qm::StoredCode(*jzdType) : -1));
    }
    // The request is kept even when startResult is false.
    bool StartBatchRun(const BatchStartRequest& r) override {
        started.append(r);
        return startResult;
    }
    void ApplyReprint(const qm::ReprintRequest& f) override { reprints.append(f); }

    qm::MainPageIndex page = qm::pgChk;
    QString templateName;
    QStringList linked;
    bool startResult = true;
    QStringList calls;
    QList<BatchStartRequest> started;
    QList<qm::ReprintRequest> reprints;
};

} // namespace qmtest
