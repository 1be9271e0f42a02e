/*
 * Builds the detailed dialog's list rows straight from collected stack entries, module records and
 * process records, turning every field into display text. Addresses and handles get at least eight
 * uppercase hex digits, paths are cut to their part after the last '/' for the name column and
 * sizes go through FormatKBytes. The functions keep no state and can be called in any order.
 */
#include "crash/ui/DialogRows.h"

#include "crash/core/Lists.h"
#include "crash/core/Process.h"

#include <cstdio>
#include <ctime>

namespace qm::crash {

namespace {
std::string Hex(uint64_t v) {
    char b[32];
    // The "%08llX" format pads to eight digits but never cuts, so 0x1A2B gives "00001A2B" and a
    // 64-bit value keeps all 16 digits; 32 bytes hold that.
    std::snprintf(b, sizeof b, "%08llX", static_cast<unsigned long long>(v));
    return b;
}
std::string BaseName(const std::string& path) {
    // "/usr/lib/libc.so.6" gives "libc.so.6"; a path with no '/' comes back whole.
    size_t s = path.find_last_of('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}
} // namespace

CrashStackRow StackFrameRow(const TrivaneStackEntry& e) {
    CrashStackRow r;
    // These are the same six columns, in the same order, that DialogDataFromReport fills from a
    // report's call-stack table.
    r.Texts = {Hex(e.Address),
               BaseName(e.ModuleFileName),
               e.UnitName,
               e.ClassName,
               e.ProcedureName,
               e.LineNumber == 0 ? std::string()
                                 : std::to_string(e.LineNumber) + "[" + std::to_string(e.LineOffset) + "]"};
    r.Image = 3;
    return r;
}

CrashStackRow StackBlockRow(const std::string& caption, int data) {
    CrashStackRow r;
    r.IsBlock = true;
    r.Caption = caption;
    r.Data = data;
    return r;
}

CrashModuleRow ModuleRow(const TTrivaneModuleInfo& m) {
    CrashModuleRow r;
    r.Handle = Hex(m.Handle);
    r.Name = BaseName(m.FileName);
    r.Description = m.Description;
    r.Version = m.Version;
    // The size is End minus Handle; when End is not above Handle it is zero rather than an
    // unsigned wrap-around.
    r.Size = FormatKBytes(m.End > m.Handle ? m.End - m.Handle : 0);
    // A FileDate of zero or less leaves Modified empty; other values are shown in the local time
    // zone.
    if (m.FileDate > 0) {
        std::time_t t = static_cast<std::time_t>(m.FileDate);
        std::tm tm{};
        localtime_r(&t, &tm);
        r.Modified = DateTimeToReportStr(tm);
    }
    r.Path = ExtractFolder(m.FileName);
    // Any name holding ".so" anywhere, such as "libfoo.so.1", takes image 0; DialogDataFromReport
    // uses the same test.
    bool library = r.Name.find(".so") != std::string::npos;
    r.Image = library ? 0 : 2;
    return r;
}

CrashProcessRow ProcessRow(const TTrivaneProcessInfo& p) {
    CrashProcessRow r;
    r.ID = std::to_string(p.ProcessID);
    r.Name = BaseName(p.FileName);
    r.Description = p.Description;
    r.Version = p.Version;
    r.Memory = FormatKBytes(p.MemoryUsage);
    r.Priority = PriorityClassToStr(p.PriorityClass);
    r.Threads = NumberOrUnknown(p.ThreadCount);
    r.Path = ExtractFolder(p.FileName);
    return r;
}

} // namespace qm::crash
