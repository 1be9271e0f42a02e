#include "spreadsheet/formats/XLSAtomicSave.h"

#include "platform/core/SafeFile.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <utility>

namespace qm::xls {

namespace {
thread_local std::string lastFailure;
}

std::string SaveFailureText(const std::string& fileName, int err) {
    return "无法保存文件 " + fileName + "：" + qm::FileErrorText(err);
}

int SaveBytesToFile(const std::string& fileName, std::string_view bytes, std::string* error) {
    int err = 0;
    if (qm::WriteFileSafely(fileName, bytes, &err)) return xlsOk;
    lastFailure = SaveFailureText(fileName, err);
    if (error) *error = lastFailure;
    return xlsCannotCreate;
}

void SaveBytesToFileOrThrow(const std::string& fileName, std::string_view bytes) {
    int err = 0;
    if (qm::WriteFileSafely(fileName, bytes, &err)) return;
    SaveFailure failure(fileName, err);
    lastFailure = failure.what();
    throw failure;
}

std::string TakeLastSaveFailure() { return std::exchange(lastFailure, std::string()); }

} // namespace qm::xls
