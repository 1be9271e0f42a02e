#include "spreadsheet/formats/XLSAtomicSave.h"

#include "spreadsheet/model/XLSWorkbook.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::xls {

int SaveFileAtomically(const std::string& fileName, const std::function<int(const std::string&)>& write,
                       std::string* error) {
    namespace fs = std::filesystem;
    const fs::path target(fileName);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string name(1, '.');
    name += target.filename().string();
    name += ".XXXXXX";
    std::string tmpl = (dir / name).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        if (error) *error = "Can't create " + fileName + ": " + std::strerror(errno);
        return xlsCannotCreate;
    }
    ::close(fd);
    int r;
    try {
        r = write(tmpl);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        r = xlsCannotCreate;
    }
    if (r != xlsOk) {
        std::error_code ec;
        fs::remove(tmpl, ec);
        return r;
    }
    // mkstemp makes the file private; a saved workbook gets the usual permissions.
    std::error_code ec;
    if (!fs::exists(target)) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        fs::permissions(tmpl, static_cast<fs::perms>(0666 & ~mask), ec);
    } else {
        fs::permissions(tmpl, fs::status(target).permissions(), ec);
    }
    if (::rename(tmpl.c_str(), fileName.c_str()) != 0) {
        if (error) *error = "Can't replace " + fileName + ": " + std::strerror(errno);
        fs::remove(tmpl, ec);
        return xlsCannotCreate;
    }
    return xlsOk;
}

} // namespace qm::xls
