#pragma once
// The report helper: reads a capture folder, names the addresses, builds the bug report and
// stores it in the log.
#include "crash/core/Capture.h"
#include "crash/core/Options.h"
#include "crash/core/ReportSnapshot.h"

#include <string>
#include <vector>

namespace qm::crash {

struct CapturedThread {
    ThreadCaptureHeader Header;
    std::vector<uint8_t> Stack;
    std::string Name;
    int CallingTid = 0; // the creating thread, 0 when not known
    uint64_t CallingAddress = 0;
    std::vector<uint8_t> Calling; // the creating thread's stack when this one started
};

struct CaptureData {
    CaptureHeader Header;
    std::vector<CapturedThread> Threads; // the exception's thread first
    std::string Maps;
    int Incomplete = 0; // IncompleteBits: what the capture could not keep
};

bool LoadCapture(const std::string& folder, CaptureData& data);

// Reads the machine and process pid (alive and waiting while this runs) for the report of a
// capture; what the options leave out of the report is not read.
ReportSnapshot TakeReportSnapshot(const CaptureData& data, int pid, const TTrivaneModuleOptions& options);

// The whole report text of a capture.
std::string BuildBugReport(const CaptureData& data, const ReportSnapshot& snapshot,
                           const TTrivaneModuleOptions& options, std::string* reportId = nullptr);

// Stores the report in the log: a report whose ID is already there raises its count (item 2.8)
// instead when duplicate detection is on. False when the log could not be written.
// storedIn: the log file that now holds the report (empty when nothing was written).
bool SaveReportToLog(const std::string& report, const std::string& reportId, const TTrivaneModuleOptions& options,
                     std::string* storedIn = nullptr);
// Replaces a stored report's text by its completed form (the user's additions).
bool ReplaceStoredReport(const std::string& logFile, const std::string& before, const std::string& after);
// The dialog a filter asks for (0 none, 1 the options', 2 message box, 3 classic, 4 detailed) as
// the options number them (0 none, 1 message box, 2 classic, 3 detailed).
uint8_t DialogTypeForFilter(uint8_t filterType, uint8_t optionsType);
// The owner-only secrets file into the options; one that others could read is refused with a
// message on the standard error.
void LoadSecretsForReport(TTrivaneModuleOptions& options, const std::string& fileName = {});

// The privilege lines for a CapEff mask: each capability name padded to 31, " - ON" or " - OFF".
std::string PrivilegesText(uint64_t capEff);
// 192.168.1.5 -> "192.168.001.005".
std::string PaddedIPv4(uint32_t hostOrder);
// One adapter's DHCP column: "ON" or "OFF" padded to 16.
std::string DhcpStateText(bool on);
std::string SizeInGb(uint64_t bytes); // "1.5 Gb", "3 Gb", "1.25 Gb"
std::string SizeInMb(uint64_t bytes); // "8192 Mb", rounded

} // namespace qm::crash
