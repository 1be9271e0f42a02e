#pragma once
// The main window's side of the data window (TFrmDataHost on TForm1), ready to be taken into
// mainwindow/: the main window creates one and sets FrmData->Host to it. The batch run is handed
// to the print road through StartRun, which the main window sets once its pages drive the
// dispatch.
#include "data/FrmDataHost.h"

#include <functional>

class TForm1;

class TForm1DataHost : public TFrmDataHost {
public:
    explicit TForm1DataHost(TForm1& form) : f_(form) {}

    int ActivePage() const override;
    QString PageTemplateName(int page) const override;
    int JzdType() const override;
    void SharedTableChanged(int kind) override;
    void ClearFindList() override;
    void ListFileSaved(int kind) override;
    QStringList DefaultKhdwLines() const override;
    void SetMainFormFocus() override;
    QStringList LinkedTemplateItems(int page) const override;
    void ShowGeneratedBatch(int page, const QString& templateName, int jzdType) override;
    bool StartBatchRun(const TBatchStartRequest& request) override;
    void ApplyReprint(const qm::TReprintForm& form) override;

    std::function<bool(const TBatchStartRequest&)> StartRun;

private:
    TForm1& f_;
};
