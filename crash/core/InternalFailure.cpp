/*
 * Turns an exception caught inside the component into a report. ReportInternalFailure reads the
 * exception being handled and returns early for the ones named as routine. Otherwise it prints a
 * line on standard error and assembles the dump from BuildInternalFailureDump and
 * CurrentStackDump. It writes that dump to the program's file name with a .log extension, once
 * CheckFilePath accepts that path. InstallInternalFailureReporter registers it through
 * SetInternalErrorProc, which is how the failure path reaches it.
 */
#include "crash/core/InternalFailure.h"

#include "crash/core/ClassInfo.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/Symbols.h"
#include "platform/core/SafeFile.h"

#include <cstdio>
#include <ctime>
#include <execinfo.h>

namespace qm::crash {

std::string BuildInternalFailureDump(const std::string& section, const std::string& address,
                                     const std::string& lastException, const std::string& stackDump) {
    std::string t;
    // Each caption is ten characters plus ": ", and each line ends in CR LF, so the values line up
    // in one column.
    auto line = [&](const char* caption, const std::string& v) { t += std::string(caption) + v + "\r\n"; };
    line("Version   : ", kComponentVersionText);
    line("Date      : ", DateTimeToRFC822(std::time(nullptr)));
    line("OS        : ", GetOSName());
    line("RAD       : ", std::string("g++ ") + __VERSION__);
    line("Dump      : ", stackDump);
    line("Section   : ", section);
    line("LastExcept: ", lastException);
    line("Address   : ", address);
    return t;
}

// Walks at most 64 frames from backtrace, starting at index skip, so the default of 1 leaves this
// function's own frame out. Each line gives the module file, the absolute address and its offset
// from e.ModuleHandle: 0x401234 with a handle of 0x400000 prints [0000000000001234].
std::string CurrentStackDump(int skip) {
    void* frames[64];
    int n = backtrace(frames, 64);
    std::string out;
    for (int i = skip; i < n; ++i) {
        uint64_t a = reinterpret_cast<uint64_t>(frames[i]);
        TrivaneStackEntry e;
        GetLocationInfo(a, e);
        char head[160];
        std::snprintf(head, sizeof head, "%s $%016llX - [%016llX]", ExtractFileName(e.ModuleFileName).c_str(),
                      static_cast<unsigned long long>(a), static_cast<unsigned long long>(a - e.ModuleHandle));
        out += "\r\n  ";
        out += head;
        // Unit, class, procedure and line are appended only when GetLocationInfo resolved the
        // frame to Kind 2 or above.
        if (e.Kind >= 2)
            out += " - " + e.UnitName + " - " + e.ClassName + " - " + e.ProcedureName + " - " +
                   std::to_string(e.LineNumber) + "[" + std::to_string(e.LineOffset) + "]";
    }
    return out;
}

std::string ReportInternalFailure(const std::string& section) {
    std::exception_ptr e = std::current_exception();
    std::string cls = ClassNameOf(e), message;
    // Aborts and the delivery's socket errors are part of normal work.
    if (IsInstanceOfAny(e, {"qm::crash::Abort", "qm::crash::ESocketError"})) return {};
    try {
        // Rethrowing is the only way to reach what() through an exception_ptr; an exception not
        // derived from std::exception leaves the message empty.
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& x) {
        message = x.what();
    } catch (...) {}
    std::string address;
    size_t at = section.find("(Address: ");
    // The ten characters skipped are "(Address: " itself: a section "Send (Address: 0x1F)" yields
    // "0x1F".
    if (at != std::string::npos) address = section.substr(at + 10, section.find(')', at) - at - 10);
    std::fprintf(stderr, "[ERROR] - Section: %s - Address: %s - Message: \"%s\"\n", section.c_str(), address.c_str(),
                 message.c_str());
    std::string dump =
        BuildInternalFailureDump(section, address, cls + (message.empty() ? "" : ": " + message), CurrentStackDump(2));
    std::string file = ChangeFileExt(GetApplicationFileName(), ".log");
    // An empty result tells the caller that no dump file was written.
    if (!CheckFilePath(file, false, false)) return {};
    if (!WriteFileSafely(file, dump)) return {};
    return file;
}

void InstallInternalFailureReporter() {
    SetInternalErrorProc([](const std::string& section) { ReportInternalFailure(section); });
}

} // namespace qm::crash
