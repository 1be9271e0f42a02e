#pragma once
// The crash component's INI access, through the program's own profile files (the same rules as
// the rest of the program). Text is UTF-8 on this side.
#include <string>

namespace qm::crash {

// A file name without a folder lies in the per-user library folder; the path passes
// CheckFilePath first (the program's folder is the fallback).
std::string ReadIniString(const std::string& fileName, const std::string& section, const std::string& key,
                          const std::string& def);
bool WriteIniString(const std::string& fileName, const std::string& section, const std::string& key,
                    const std::string& value);

} // namespace qm::crash
