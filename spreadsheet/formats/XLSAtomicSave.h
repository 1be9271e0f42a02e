// Whole-file saves of the spreadsheet library go through the program's one save layer
// (platform/core/SafeFile.h): a temporary beside the target, synced and renamed over it only when
// complete, so a failed or killed save never leaves half a file or loses the old one.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace qm::xls {

// The sentence a failed save shows: "无法保存文件 <name>：磁盘空间不足" and the like.
std::string SaveFailureText(const std::string& fileName, int err);

// Raised where a writer reports by exception; what() is SaveFailureText's sentence.
class SaveFailure : public std::runtime_error {
public:
    SaveFailure(const std::string& fileName, int err)
        : std::runtime_error(SaveFailureText(fileName, err)), Errno(err) {}
    int Errno;
};

// bytes as fileName. xlsOk, or xlsCannotCreate with the sentence in *error and kept for
// TakeLastSaveFailure (the text exports, whose entry points carry no error text, report so).
int SaveBytesToFile(const std::string& fileName, std::string_view bytes, std::string* error = nullptr);
// Throws SaveFailure instead.
void SaveBytesToFileOrThrow(const std::string& fileName, std::string_view bytes);

// The sentence of the last failed save on this thread, cleared by the call.
std::string TakeLastSaveFailure();

} // namespace qm::xls
