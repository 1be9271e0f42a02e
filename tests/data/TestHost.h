#pragma once
// A main window stand-in for the data window: records what the window hands over.
#include "data/FrmDataHost.h"
#include "data/RecordViews.h"

#include <QStringList>

namespace qmtest {

class TestHost : public FrmDataHost {
public:
    int ActivePage() const override { return page; }
    QString PageTemplateName(int) const override { return templateName; }
    void SharedTableChanged(int kind) override { calls.append(QStringLiteral("shared%1").arg(kind)); }
    void ClearFindList() override { calls.append(QStringLiteral("clearFind")); }
    void ListFileSaved(int kind) override { calls.append(QStringLiteral("list%1").arg(kind)); }
    QStringList DefaultKhdwLines() const override { return {QStringLiteral("\"默认单位\"")}; }
    void SetMainFormFocus() override { calls.append(QStringLiteral("focus")); }
    QStringList LinkedTemplateItems(int) const override { return linked; }
    void ShowGeneratedBatch(int p, const QString& name, int jzdType) override {
        calls.append(QStringLiteral("batch%1:%2:%3").arg(p).arg(name).arg(jzdType));
    }
    bool StartBatchRun(const BatchStartRequest& r) override {
        started.append(r);
        return startResult;
    }
    void ApplyReprint(const qm::ReprintRequest& f) override { reprints.append(f); }

    int page = 0;
    QString templateName;
    QStringList linked;
    bool startResult = true;
    QStringList calls;
    QList<BatchStartRequest> started;
    QList<qm::ReprintRequest> reprints;
};

} // namespace qmtest
