#pragma once
// What the report tells about the machine and the crashed process, read once by the report helper
// while the process waits. The report's sections read only this and the capture, so a section can
// be shown a machine made up by hand.
#include "crash/core/CallStack.h"
#include "crash/core/Lists.h"
#include "crash/core/Options.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm::crash {

// One IPv4 address of an adapter (host order), in the order the system lists them.
struct NetworkAdapter {
    std::string Name;
    uint32_t Address = 0, Mask = 0;
    uint32_t Gateway = 0; // the adapter's default route, 0 when none
    bool Dhcp = false;    // holds a DHCP lease
};

struct SystemSnapshot {
    std::string ComputerName;
    uint64_t TotalMemory = 0, AvailableMemory = 0; // bytes
    uint64_t TotalDisk = 0, FreeDisk = 0;          // the program's file system, bytes
    int64_t UpTime = 0;                            // seconds
    std::string Processor;
    std::string DisplayMode, DisplayDpi; // read only when the report shows them
    std::string VideoCard;               // read only when the report shows it
    std::string Printer;
    std::string OsName, OsBuild;
    std::string Language; // $LANG
    std::string Codeset;  // the locale's character set
    std::vector<NetworkAdapter> Adapters;
    std::vector<uint32_t> NameServers;          // the machine's, host order
    bool DhcpStateKnown = false;                // some DHCP client keeps its state on this machine
    std::vector<TTrivaneProcessInfo> Processes; // read only when the report lists them
};

struct ThreadSnapshot {
    std::string Name;
    long Nice = 0;
};

struct ModuleFileSnapshot {
    int64_t Size = 0;
    std::optional<std::time_t> Modified; // none when the file is gone
};

struct ProcessSnapshot {
    int Pid = 0; // its memory and modules are still read while it waits, for the stacks
    std::string ExePath, Version;
    std::optional<std::time_t> ExeModified;
    std::string Parameters; // the arguments after the program's name, one blank between
    std::string UserId, UserName;
    uint64_t CapEff = 0;
    std::map<int, ThreadSnapshot> Threads;                 // the captured threads and their creators
    std::map<std::string, ModuleFileSnapshot> ModuleFiles; // by path; read only when the report lists them
    // Its memory for the stacks, the listing and the dump: the waiting process itself; empty when
    // it can't be read (a made-up process, or one that has gone). The stack copies and the
    // unchanged module files are read besides it.
    MemoryReader Memory;
};

struct ReportSnapshot {
    SystemSnapshot System;
    ProcessSnapshot Process;
};

// The machine as the report shows it; what the options leave out of the report is not read.
SystemSnapshot ReadSystemSnapshot(const TTrivaneModuleOptions& options);
// Process pid with the named threads and the files of its modules (none when the report leaves
// them out).
ProcessSnapshot ReadProcessSnapshot(int pid, const std::set<int>& threads, const std::vector<std::string>& moduleFiles);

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
// The first graphics card of the drm class folder: its PCI vendor and device IDs, the driver
// name and, when the driver tells it, the video memory: "8086:46A6 (driver i915 - RAM 256 MB)".
std::string VideoCardText(const std::string& drmRoot = "/sys/class/drm");
// The memory available to programs, from /proc/meminfo's text; fallback when it has none.
uint64_t AvailableMemory(const std::string& meminfo, uint64_t fallback);

} // namespace qm::crash
