// Whole-file saves of the spreadsheet library go through a temporary file beside the target that
// is renamed over it only when complete: a failed save never leaves half a file or loses the old one.
#pragma once

#include <functional>
#include <string>

namespace qm::xls {

// write(tempPath) creates the file and returns 1 (xlsOk); only then is the temporary renamed over
// fileName (keeping an existing file's permissions), else it is removed. Returns write's result,
// or xlsCannotCreate (-2) when the temporary or the rename fails; error receives the reason.
int SaveFileAtomically(const std::string& fileName, const std::function<int(const std::string&)>& write,
                       std::string* error = nullptr);

} // namespace qm::xls
