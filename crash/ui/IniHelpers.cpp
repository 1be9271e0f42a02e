/*
 * Reads and writes one INI value per call through IniFile after turning the given file name into a
 * full path. Each call opens its own IniFile, so nothing is shared between calls.
 */
#include "crash/ui/IniHelpers.h"

#include "crash/core/CoreHelpers.h"
#include "platform/IniFile.h"

namespace qm::crash {

namespace {
std::string resolve(const std::string& fileName, bool readOnly) {
    std::string f = ExpandVariables(fileName);
    // The library folder is created with mode 0700 before a bare name is put into it.
    if (f.find('/') == std::string::npos) {
        ForceFolders(GetUserLibraryFolder(), 0700);
        f = IncludeTrailingBackslash(GetUserLibraryFolder()) + f;
    }
    // CheckFilePath may rewrite the copy; when it fails, the unchecked path is used instead.
    std::string checked = f;
    if (CheckFilePath(checked, true, readOnly)) return checked;
    return f;
}
// The length is passed explicitly, so the whole std::string is converted from UTF-8.
QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
} // namespace

std::string ReadIniString(const std::string& fileName, const std::string& section, const std::string& key,
                          const std::string& def) {
    IniFile ini(q(resolve(fileName, true)));
    return ini.ReadString(q(section), q(key), q(def)).toStdString();
}

bool WriteIniString(const std::string& fileName, const std::string& section, const std::string& key,
                    const std::string& value) {
    IniFile ini(q(resolve(fileName, false)));
    return ini.WriteString(q(section), q(key), q(value));
}

} // namespace qm::crash
