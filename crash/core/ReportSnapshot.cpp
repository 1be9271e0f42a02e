/*
 * Collects the facts a crash report prints about the machine and about one process, mostly from
 * /proc, /sys, /etc and the C library. ReadSystemSnapshot fills a SystemSnapshot through the local
 * readers, and asks for the costlier parts (display, video card, process list) only when the
 * options' ReportFieldSet or LogSet call for them. ReadProcessSnapshot does the same for a pid,
 * its threads and its module files. The text parsers take file contents and the folder scanners
 * take a root, so both can run on prepared input. Missing or unreadable sources here give empty or
 * zero values rather than errors.
 */
#include "crash/core/ReportSnapshot.h"

#include "crash/core/Catcher.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/Process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <langinfo.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace qm::crash {

// Supplies the optional DisplayInfo callback used by ReadSystemSnapshot.
const ReportServices& CurrentReportServices();

namespace {

// At most limit bytes: the sources are system files, never waited on.
std::string readSystemFile(const std::string& path, size_t limit = 65536) {
    std::string out;
    // O_NONBLOCK keeps a FIFO or device from stalling the report, and a read error simply ends the
    // text.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return out;
    char buf[4096];
    ssize_t n;
    while (out.size() < limit && (n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}

std::string reportSnapshotTrimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a);
}

// Meant for one-value sysfs files; everything read comes back trimmed, not just the first line.
std::string firstLine(const std::string& path) { return reportSnapshotTrimmed(readSystemFile(path, 256)); }

// At most limit names of a folder (no recursion).
std::vector<std::string> folderNames(const std::string& folder, size_t limit = 256) {
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            // Hidden names are skipped along with . and .., and the order is readdir's.
            if (e->d_name[0] == '.') continue;
            out.push_back(e->d_name);
            if (out.size() >= limit) break;
        }
        closedir(d);
    }
    return out;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every interface "X"; line of a dhclient lease file.
void leaseInterfaces(const std::string& text, std::set<std::string>& out) {
    static const std::string key = "interface \"";
    // The search resumes one byte after each match. Names that are empty, or 64 bytes or longer,
    // are ignored.
    for (size_t p = text.find(key); p != std::string::npos; p = text.find(key, p + 1)) {
        size_t b = p + key.size(), e = text.find('"', b);
        if (e != std::string::npos && e > b && e - b < 64) out.insert(text.substr(b, e - b));
    }
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::optional<std::time_t> modifiedTime(const std::string& file, int64_t* size = nullptr) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) return std::nullopt;
    // size is written only when stat succeeds.
    if (size) *size = st.st_size;
    return st.st_mtime;
}

std::string cpuModelName() {
    std::string info = readSystemFile("/proc/cpuinfo", SIZE_MAX);
    size_t p = info.find("model name");
    if (p == std::string::npos) return {};
    // Only the first model name entry counts, so a many-core machine reports one name. A line with
    // no colon gives an empty name.
    size_t c = info.find(':', p), e = info.find('\n', p);
    return c != std::string::npos && c < e ? reportSnapshotTrimmed(info.substr(c + 1, e - c - 1)) : std::string();
}

// The print system's default: the user's choice first, then the machine's; files only.
std::string defaultPrinterName() {
    std::string printer;
    for (const char* var : {"PRINTER", "LPDEST"})
        if (const char* v = getenv(var); printer.empty() && v && *v) printer = v;
    if (const char* home = getenv("HOME"); printer.empty() && home)
        printer = DefaultPrinterIn(readSystemFile(std::string(home) + "/.cups/lpoptions"));
    for (const char* f : {"/etc/cups/lpoptions", "/etc/cups/printers.conf"})
        if (printer.empty()) printer = DefaultPrinterIn(readSystemFile(f));
    return printer;
}

void readNetwork(SystemSnapshot& s) {
    // When no known lease folder exists, DHCP use is unknown and every adapter reports Dhcp as
    // false.
    const auto leases = DhcpLeaseInterfaces();
    s.DhcpStateKnown = leases.has_value();
    const std::string routes = readSystemFile("/proc/net/route");
    s.NameServers = NameServers(readSystemFile("/etc/resolv.conf"));
    ifaddrs* ifs = nullptr;
    // If the interface list cannot be read, the name servers and DHCP state are still kept, but
    // there are no adapters.
    if (getifaddrs(&ifs) != 0) return;
    for (ifaddrs* i = ifs; i; i = i->ifa_next) {
        // Only IPv4 addresses count; an interface with two IPv4 addresses yields two adapters.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        NetworkAdapter a;
        a.Name = i->ifa_name ? i->ifa_name : "";
        // Addresses, masks and gateways are all stored in host order.
        a.Address = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        a.Mask = i->ifa_netmask ? ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr) : 0;
        a.Gateway = DefaultGateway(routes, a.Name);
        a.Dhcp = leases && i->ifa_name && leases->count(i->ifa_name);
        s.Adapters.push_back(std::move(a));
    }
    freeifaddrs(ifs);
}

void readMemoryAndDisk(SystemSnapshot& s) {
    struct sysinfo si {};
    // The struct starts zeroed, so a failing sysinfo leaves zeros.
    sysinfo(&si);
    s.TotalMemory = static_cast<uint64_t>(si.totalram) * si.mem_unit;
    // MemAvailable is used when present; otherwise free plus buffer memory is the fallback.
    s.AvailableMemory = AvailableMemory(readSystemFile("/proc/meminfo"),
                                        static_cast<uint64_t>(si.freeram + si.bufferram) * si.mem_unit);
    s.UpTime = si.uptime;
    struct statvfs vfs {};
    // Disk figures are for the file system holding the program's folder. f_bavail counts the
    // blocks free to unprivileged users.
    statvfs(ExtractFolder(GetApplicationFileName()).c_str(), &vfs);
    s.TotalDisk = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    s.FreeDisk = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

} // namespace

SystemSnapshot ReadSystemSnapshot(const TTrivaneModuleOptions& options) {
    const auto& d = options.data();
    // on(n) tests bit n of ReportFieldSet.
    auto on = [&d](int bit) { return ((d.ReportFieldSet >> bit) & 1) != 0; };
    SystemSnapshot s;
    s.ComputerName = ComputerName();
    readMemoryAndDisk(s);
    s.Processor = cpuModelName();
    // Asking the screen costs the helper a connection to the display: only when shown.
    if (const auto& info = CurrentReportServices().DisplayInfo;
        info && (on(field::ComputerDisplayMode) || on(field::ComputerDisplayDpi)))
        info(options, s.DisplayMode, s.DisplayDpi);
    // The video card is looked up only when its field is shown.
    if (on(field::ComputerVideoCard)) s.VideoCard = VideoCardText();
    s.Printer = defaultPrinterName();
    s.OsName = GetOSName();
    s.OsBuild = GetOSBuildNumber();
    if (const char* lang = getenv("LANG")) s.Language = lang;
    // Reflects the LC_CTYPE locale the process has set at this moment.
    s.Codeset = nl_langinfo(CODESET);
    readNetwork(s);
    // The process list is copied in only when modules and processes are logged.
    if (d.LogSet & kLogModulesAndProcesses) {
        TTrivaneProcessesList list;
        BuildProcessesList(list);
        for (const auto& p : list) s.Processes.push_back(*p);
    }
    return s;
}

ProcessSnapshot ReadProcessSnapshot(int pid, const std::set<int>& threads,
                                    const std::vector<std::string>& moduleFiles) {
    ProcessSnapshot p;
    p.Pid = pid;
    // A pid of 0 or below gets no memory reader. The executable path and version below are always
    // this program's own.
    if (pid > 0) p.Memory = ProcessMemoryReader(pid);
    p.ExePath = GetApplicationFileName();
    p.Version = GetApplicationVersion();
    p.ExeModified = modifiedTime(p.ExePath);
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string cmdline = readSystemFile(proc + "/cmdline", SIZE_MAX);
    // argv[0] is dropped: only the text after the first NUL is joined as parameters.
    if (size_t z = cmdline.find('\0'); z != std::string::npos) p.Parameters = JoinArguments(cmdline.substr(z + 1));
    // The user is the one running this code, whatever pid is. The name is the GECOS field up to
    // its first comma.
    if (struct passwd* pw = getpwuid(getuid())) {
        p.UserId = pw->pw_name ? pw->pw_name : "";
        p.UserName = pw->pw_gecos ? pw->pw_gecos : "";
        p.UserName = p.UserName.substr(0, p.UserName.find(','));
    }
    const std::string status = readSystemFile(proc + "/status");
    if (size_t at = status.find("CapEff:"); at != std::string::npos)
        p.CapEff = std::strtoull(status.c_str() + at + 7, nullptr, 16);
    for (int tid : threads) {
        // Each listed thread gets an entry even when its files cannot be read.
        ThreadSnapshot& t = p.Threads[tid];
        const std::string task = proc + "/task/" + std::to_string(tid);
        t.Name = reportSnapshotTrimmed(readSystemFile(task + "/comm"));
        // The nice value is field 19; the name before it may hold blanks and parentheses.
        const std::string stat = readSystemFile(task + "/stat");
        // The +2 check keeps substr inside the text when ")" is the last character.
        if (size_t close = stat.rfind(')'); close != std::string::npos && close + 2 <= stat.size()) {
            std::istringstream in(stat.substr(close + 2));
            std::string field;
            // Words are counted from field 3 (state), so the loop stops on field 19.
            for (int i = 3; i <= 19 && in >> field; ++i)
                if (i == 19) t.Nice = std::atol(field.c_str());
        }
    }
    for (const auto& file : moduleFiles) {
        ModuleFileSnapshot& m = p.ModuleFiles[file];
        // A file that cannot be stat'ed keeps an entry with no time and its default size.
        m.Modified = modifiedTime(file, &m.Size);
    }
    return p;
}

// root is put before every path, so a prepared tree can stand in for /. The result is nullopt only
// when none of the lease folders exist; folders that exist but hold no leases give an empty set.
std::optional<std::set<std::string>> DhcpLeaseInterfaces(const std::string& root) {
    std::set<std::string> found;
    bool any = false;
    // dhclient: one or more lease files naming their interface inside.
    for (const char* folder : {"/var/lib/dhcp", "/var/lib/dhclient"}) {
        const std::string f = root + folder;
        if (!isFolder(f)) continue;
        any = true;
        // Any file with .lease anywhere in its name is read.
        for (const auto& name : folderNames(f))
            if (name.find(".lease") != std::string::npos) leaseInterfaces(readSystemFile(f + "/" + name), found);
    }
    // NetworkManager: "internal-<uuid>-<interface>.lease" (its own client) or dhclient's
    // "dhclient-<uuid>-<interface>.lease"; IPv6 leases end in ".lease6" and are not counted.
    const std::string nm = root + "/var/lib/NetworkManager";
    if (isFolder(nm)) {
        any = true;
        for (const auto& name : folderNames(nm)) {
            if (!endsWith(name, ".lease")) continue;
            std::string rest;
            for (const char* prefix : {"internal-", "dhclient-"})
                if (name.rfind(prefix, 0) == 0) rest = name.substr(std::strlen(prefix));
            // rest must be a 36-character UUID, a dash and an interface name before ".lease". For
            // internal- plus a UUID plus -eth0.lease, rest is 47 characters and substr(37, 4)
            // gives eth0.
            if (rest.size() > 37 + 6 && rest[36] == '-') found.insert(rest.substr(37, rest.size() - 37 - 6));
            // dhclient files are also read for their interface lines.
            if (name.rfind("dhclient", 0) == 0) leaseInterfaces(readSystemFile(nm + "/" + name), found);
        }
    }
    // systemd-networkd: a file per interface index.
    const std::string networkd = root + "/run/systemd/netif/leases";
    if (isFolder(networkd)) {
        any = true;
        for (const auto& name : folderNames(networkd)) {
            char ifname[IF_NAMESIZE] = {};
            // Non-numeric names parse to 0 and are skipped, as are indexes that no longer name an
            // interface.
            unsigned index = static_cast<unsigned>(std::strtoul(name.c_str(), nullptr, 10));
            if (index && if_indextoname(index, ifname)) found.insert(ifname);
        }
    }
    if (!any) return std::nullopt;
    return found;
}

std::string VideoCardText(const std::string& drmRoot) {
    std::vector<std::string> cards;
    for (const auto& name : folderNames(drmRoot))
        if (name.rfind("card", 0) == 0 && name.find('-') == std::string::npos) cards.push_back(name);
    // Sorted by name; the first card in that order with both IDs is the one reported.
    std::sort(cards.begin(), cards.end());
    for (const auto& card : cards) {
        const std::string device = drmRoot + "/" + card + "/device";
        std::string vendor = firstLine(device + "/vendor"), id = firstLine(device + "/device");
        if (vendor.empty() || id.empty()) continue;
        // Drops a 0x prefix and upper-cases, so 0x10de becomes 10DE.
        auto hex = [](std::string v) {
            if (v.rfind("0x", 0) == 0) v = v.substr(2);
            for (auto& c : v) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            return v;
        };
        char link[512] = {};
        ssize_t n = readlink((device + "/driver").c_str(), link, sizeof link - 1);
        std::string driver = n > 0 ? ExtractFileName(std::string(link, static_cast<size_t>(n))) : std::string();
        if (!driver.empty()) {
            // The module version is looked up two folders above drmRoot.
            std::string version = firstLine(drmRoot + "/../../module/" + driver + "/version");
            if (!version.empty()) driver += " " + version;
        }
        const uint64_t vram = std::strtoull(firstLine(device + "/mem_info_vram_total").c_str(), nullptr, 10);
        std::string text = hex(vendor) + ":" + hex(id) + " (driver " + driver;
        // VRAM is in bytes and is shown only from 1 MB up: 8589934592 bytes give RAM 8192 MB.
        if (vram >> 20) text += " - RAM " + std::to_string(vram >> 20) + " MB";
        return text + ")";
    }
    return "";
}

uint32_t DefaultGateway(const std::string& routeTable, const std::string& interfaceName) {
    std::istringstream in(routeTable);
    std::string line;
    std::getline(in, line); // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway;
        // The first route of this interface whose destination is 0, the default route, gives the
        // gateway. On a little-endian host the field 0101A8C0 becomes 0xC0A80101, which is
        // 192.168.1.1.
        if (!(fields >> iface >> destination >> gateway) || iface != interfaceName) continue;
        if (std::strtoul(destination.c_str(), nullptr, 16) != 0) continue;
        // The table holds the address in network order, printed as a host-order number.
        return ntohl(static_cast<uint32_t>(std::strtoul(gateway.c_str(), nullptr, 16)));
    }
    // 0 when the interface has no default route.
    return 0;
}

std::vector<uint32_t> NameServers(const std::string& resolvConf) {
    std::vector<uint32_t> out;
    std::istringstream in(resolvConf);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, value;
        // Only nameserver lines with an IPv4 address count; IPv6 servers fail inet_pton and are
        // skipped.
        if (!(fields >> key >> value) || key != "nameserver") continue;
        in_addr a{};
        if (inet_pton(AF_INET, value.c_str(), &a) == 1) out.push_back(ntohl(a.s_addr));
    }
    return out;
}

std::string DefaultPrinterIn(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, name;
        if (!(fields >> key >> name)) continue;
        // The lpoptions form "Default office/duplex" and the printers.conf form "<DefaultPrinter
        // office>" both give office; the first such line wins.
        if (key == "Default") return name.substr(0, name.find('/'));
        if (key == "<DefaultPrinter" && name.size() > 1 && name.back() == '>') return name.substr(0, name.size() - 1);
    }
    return "";
}

uint64_t AvailableMemory(const std::string& meminfo, uint64_t fallback) {
    const size_t p = meminfo.find("MemAvailable:");
    if (p == std::string::npos) return fallback;
    // The value is in kB: "MemAvailable:   2048 kB" gives 2097152 bytes.
    return std::strtoull(meminfo.c_str() + p + 13, nullptr, 10) * 1024;
}

} // namespace qm::crash
