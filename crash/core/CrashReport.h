#pragma once
// The report helper: reads a capture folder, names the addresses, builds the bug report and
// stores it in the log.
#include "crash/core/Capture.h"
#include "crash/core/Options.h"

#include <optional>
#include <set>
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
};

bool LoadCapture(const std::string& folder, CaptureData& data);

// The whole report text for a capture of process pid (alive and waiting while this runs).
std::string BuildBugReport(const CaptureData& data, int pid, const TTrivaneModuleOptions& options,
                           std::string* reportId = nullptr);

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
// The default gateway of an interface in the text of /proc/net/route (host order; 0 when none).
uint32_t DefaultGateway(const std::string& routeTable, const std::string& interfaceName);
// The default destination named in an lpoptions text ("Default name[/instance] ...") or a
// printers.conf text ("<DefaultPrinter name>"); empty when none.
std::string DefaultPrinterIn(const std::string& text);
// The IPv4 name servers of a resolv.conf text, in order (host order).
std::vector<uint32_t> NameServers(const std::string& resolvConf);
// The interfaces holding a DHCP lease in the DHCP clients' state under root ("" for the system):
// dhclient's lease files, NetworkManager's and systemd-networkd's; nullopt when none of those
// folders exists. Small bounded reads only.
std::optional<std::set<std::string>> DhcpLeaseInterfaces(const std::string& root = "");
// One adapter's DHCP column: "ON" or "OFF" padded to 16.
std::string DhcpStateText(bool on);
// The first graphics card of the drm class folder: its PCI vendor and device IDs, the driver
// name and, when the driver tells it, the video memory: "8086:46A6 (driver i915 - RAM 256 MB)".
std::string VideoCardText(const std::string& drmRoot = "/sys/class/drm");
std::string SizeInGb(uint64_t bytes); // "1.5 Gb", "3 Gb", "1.25 Gb"
std::string SizeInMb(uint64_t bytes); // "8192 Mb", rounded
// The memory available to programs, from /proc/meminfo's text; fallback when it has none.
uint64_t AvailableMemory(const std::string& meminfo, uint64_t fallback);

} // namespace qm::crash
