#pragma once
// Collects the Qt warnings issued while an instance lives (the previous handler comes back after).
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qmtest {

class QtWarnings {
public:
    QtWarnings() {
        All().clear();
        previous_ = qInstallMessageHandler(&QtWarnings::Handle);
    }
    ~QtWarnings() { qInstallMessageHandler(previous_); }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;
    static QStringList& All() {
        static QStringList all;
        return all;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg || type == QtCriticalMsg) All().append(text);
    }
    QtMessageHandler previous_ = nullptr;
};

} // namespace qmtest
