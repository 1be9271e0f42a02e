// A child process cut off from the network: a process group of its own (so that ending it ends
// every helper it started) and a user and a network namespace of its own, where only a loopback
// that is down exists. A file handed in from outside and opened by such a child can neither tell
// its sender it was opened nor reach into the office network.
#pragma once

#include <QByteArray>

class QProcess;

namespace qm {

class NetworklessChild {
public:
    NetworklessChild();
    ~NetworklessChild();
    NetworklessChild(const NetworklessChild&) = delete;
    NetworklessChild& operator=(const NetworklessChild&) = delete;

    // False when the child could not be set up: it must not be started.
    bool Ready() const { return FRefused != nullptr; }
    // Sets the process up to start so (before QProcess::start; the object outlives the process).
    // A child the system refuses the namespaces ends at once, before it runs the program.
    void Prepare(QProcess& p);
    // The system's errno for the namespaces the child was refused; 0 when it was not.
    int Refused() const { return FRefused ? *FRefused : 0; }
    // Ends the child and every process of its group.
    static void EndGroup(QProcess& p);

private:
    volatile int* FRefused = nullptr; // a page shared with the child
    QByteArray FUidMap, FGidMap;
};

} // namespace qm
