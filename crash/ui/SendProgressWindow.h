#pragma once
// The send-progress window: a status line and a bar that the delivery (on any thread) updates
// through a SendProgressSink; the updates are queued to the window's own thread.
#include "crash/delivery/Email.h"

#include <QDialog>
#include <QString>
#include <memory>

class QLabel;
class QProgressBar;

namespace qm::crash {

class TTrivaneModuleOptions;

class SendProgressWindow : public QDialog {
public:
    // Centred in front of the program, or (not centred) in the bottom-right corner of the work area.
    explicit SendProgressWindow(bool centered, QWidget* parent = nullptr);
    ~SendProgressWindow() override;
    // Safe to call from any thread, also after the window is gone (then nothing happens).
    SendProgressSink Sink();
    QString StatusText() const;
    int Position() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void place();
    struct Guard;
    std::shared_ptr<Guard> guard_;
    bool centered_;
    QLabel* status_;
    QProgressBar* bar_;
};

// Nothing is shown (null) when the options don't ask for the window (attachment bit 0), when
// nothing is to be sent, or when there is no GUI.
std::unique_ptr<SendProgressWindow> ShowSendDialog(const TTrivaneModuleOptions& options, bool centered);

} // namespace qm::crash
