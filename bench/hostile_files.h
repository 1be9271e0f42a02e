// Writing the hostile files of bench_xls_hostile and bench_data_import_hostile (--make DIR) for the
// scripts that open each in a fresh process.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace qmbench {

// Writes each file into dir and prints its name, one a line; 1 (said on stderr) at the first one
// that can't be written.
inline int WriteNamedFiles(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, bytes] : files) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name.c_str());
            return 1;
        }
        std::printf("%s\n", name.c_str());
    }
    return 0;
}

} // namespace qmbench
