#include "spreadsheet/formats/XLSWorkbookOpen.h"

#include "platform/core/SafeFile.h"
#include "spreadsheet/formats/XLSFileRead.h"
#include "spreadsheet/formats/biff/XLSWorkbookReader.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace qm::xls {

const char* const kBiffNotSupportedMessage =
    "暂不支持读取 .xls（Excel 97-2003）格式的文件，请将其另存为 .xlsx 格式后再导入。";

namespace {

BiffLoader& Biff() {
    static BiffLoader loader = LoadBiffWorkbook;
    return loader;
}

// True while the installed loader is the built-in one, which can read a file's bytes in place.
bool& BiffIsBuiltIn() {
    static bool builtIn = true;
    return builtIn;
}

// The .xlsx reader's reasons are internal English texts: the user gets the sentence a damaged
// .xls gives; a reason already in Chinese stays.
int XlsxResult(int r, std::string* error) {
    if (r != xlsOk && error && std::all_of(error->begin(), error->end(), [](unsigned char c) { return c < 0x80; }))
        *error = "文件已损坏，无法读取。";
    return r;
}

std::string CannotOpen(const std::string& fileName, int err) {
    return "无法打开文件 " + fileName + "：" + (err == ENOENT ? std::string("文件不存在") : qm::FileErrorText(err));
}

const char* const kChangedWhileRead = "文件在读取时被其他程序改动，请稍后再试";

// A refusal that is no damage names the file.
int Named(int r, const std::string& fileName, std::string* error) {
    if ((r == xlsFileTooLarge || r == xlsFileChanged) && error) *error = "读取文件 " + fileName + " 出错：" + *error;
    return r;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A file's times come from a clock that moves in ticks of a few milliseconds, so a write in the
// same tick as the look before the read would leave them as they were. A file changed within
// the last moments is therefore read only once it has been still for a while (a file being
// written all along is given up after about a second); then any later write shows in its times.
bool WaitUntilStill(int fd, struct stat& st) {
    constexpr long kStillNs = 30'000'000;
    for (int i = 0; i < 40; ++i) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const long long since = (now.tv_sec - st.st_ctim.tv_sec) * 1'000'000'000LL + (now.tv_nsec - st.st_ctim.tv_nsec);
        if (since >= kStillNs || since < -1'000'000'000LL) return true; // still (or a clock set back)
        const struct timespec pause {
            0, std::max<long>(kStillNs - static_cast<long>(std::max<long long>(since, 0)), 1'000'000)
        };
        ::nanosleep(&pause, nullptr);
        if (::fstat(fd, &st) != 0) return false;
    }
    return false;
}

// The file as it was before the read is the file now: same size and times, and the name still
// leads to it.
bool UnchangedSince(int fd, const std::string& fileName, const struct stat& before) {
    struct stat now {
    }, named{};
    return ::fstat(fd, &now) == 0 && SameFile(before, now) && ::stat(fileName.c_str(), &named) == 0 &&
           SameFile(before, named);
}

struct FdCloser {
    int Fd;
    ~FdCloser() { ::close(Fd); }
};

} // namespace

void SetBiffLoader(BiffLoader loader) {
    using Plain = int (*)(TXLSWorkbook&, const std::string&, const std::string&, std::string*, int*);
    const Plain* plain = loader.target<Plain>();
    BiffIsBuiltIn() = plain && *plain == &LoadBiffWorkbook;
    Biff() = std::move(loader);
}
bool HasBiffLoader() { return static_cast<bool>(Biff()); }

int DetectFileType(const uint8_t* d, size_t size) {
    if (!d || size < 4) return -1;
    if (d[0] == 0xD0 && d[1] == 0xCF && d[2] == 0x11 && d[3] == 0xE0) return 1;
    if (d[0] == 0x50 && d[1] == 0x4B && d[2] == 0x03 && d[3] == 0x04) return 2;
    if (d[0] == 0x09 && (d[1] == 0x08 || d[1] == 0x04 || d[1] == 0x02 || d[1] == 0x00)) return 3;
    const auto starts = [&](const char* s) {
        const size_t n = std::strlen(s);
        if (size < n) return false;
        for (size_t i = 0; i < n; ++i) {
            char c = static_cast<char>(d[i]);
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != s[i]) return false;
        }
        return true;
    };
    if (starts("<htm") || starts("<!doctype html")) return 4;
    if (starts("<xml") || starts("<?xml")) return 5;
    return -1;
}

int LoadWorkbookFromBytes(TXLSWorkbook& book, std::string bytes, std::string* error, const std::string& password,
                          int* fileFormat) {
    if (book.GetWorksheets().GetCount() > 0) {
        if (error) *error = "工作簿中已有工作表，文件只能打开到新的工作簿中";
        return xlsBookNotEmpty;
    }
    switch (DetectFileType(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
    case 2:
        if (fileFormat) *fileFormat = xlsFormatXLSX;
        return XlsxResult(LoadXLSXFromBytes(book, std::move(bytes), error), error);
    case 1:
    case 3:
        if (Biff()) {
            try {
                return Biff()(book, bytes, password, error, fileFormat);
            } catch (const std::exception& e) {
                if (error) *error = e.what();
                return -1;
            }
        }
        if (error) *error = kBiffNotSupportedMessage;
        return xlsBiffNotSupported;
    case 4:
        if (error) *error = "不能读取 HTML 文件";
        return xlsHtmlType;
    case 5:
        if (error) *error = "不能读取 XML 表格文件";
        return xlsXmlType;
    default:
        if (error) *error = "不是能识别的表格文件";
        return xlsUnknownType;
    }
}

namespace {

// An .xls or .xlsx file (type as DetectFileType tells) of size bytes, open as fd.
int LoadRegularFile(TXLSWorkbook& book, int fd, size_t size, int type, const std::string& fileName, std::string* error,
                    const std::string& password, int* fileFormat) {
    if (type == 1 || type == 3) {
        // Parsed where the file lies (mapped), or read once when it cannot be mapped.
        MappedFile mapped;
        if (mapped.Map(fd, size)) {
            int r;
            try {
                r = LoadBiffWorkbookData(
                    book, mapped.Data(), mapped.Size(), password, error, fileFormat, [&mapped] { mapped.Unmap(); },
                    true);
            } catch (const std::exception& e) {
                if (error) *error = e.what();
                r = -1;
            }
            mapped.Unmap();
            return mapped.Cut() ? xlsFileChanged : r;
        }
    }
    // Read once into memory nobody zeroes first, and handed on from there.
    FileBuffer buffer;
    size_t got = 0;
    if (!ReadRegularFile(fd, size, buffer, got)) {
        if (!buffer) {
            if (error) *error = kFileTooLargeMessage;
            return xlsFileTooLarge;
        }
        if (error) *error = "读取文件 " + fileName + " 出错";
        return xlsNoTarget;
    }
    if (got != size) return xlsFileChanged;
    if (type == 2) {
        if (fileFormat) *fileFormat = xlsFormatXLSX;
        return XlsxResult(LoadXLSXFromBuffer(book, std::move(buffer), got, error), error);
    }
    try {
        // The file's bytes go once the reader no longer needs them (at once when the workbook
        // stream was copied out; page by page as it is read where it lies).
        return LoadBiffWorkbookData(
            book, reinterpret_cast<const uint8_t*>(buffer.get()), got, password, error, fileFormat,
            [&buffer] { buffer.reset(); }, true);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return -1;
    }
}

} // namespace

int LoadWorkbookFromFile(TXLSWorkbook& book, const std::string& fileName, std::string* error,
                         const std::string& password, int* fileFormat) {
    if (book.GetWorksheets().GetCount() > 0) return LoadWorkbookFromBytes(book, {}, error);
    if (BiffIsBuiltIn()) {
        // An .xls or .xlsx file goes to its reader straight from the read buffer; anything else below.
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (error) *error = CannotOpen(fileName, errno);
            return xlsNoTarget;
        }
        const FdCloser closer{fd};
        struct stat st {};
        uint8_t head[4] = {};
        const int type = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 4 &&
                                 ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head)
                             ? DetectFileType(head, sizeof head)
                             : -1;
        if (type >= 1 && type <= 3) {
            // Whatever another program changes while the file is read would be read half old,
            // half new: a change seen afterwards makes the read void.
            int r = WaitUntilStill(fd, st)
                        ? LoadRegularFile(book, fd, size_t(st.st_size), type, fileName, error, password, fileFormat)
                        : xlsFileChanged;
            if (r == xlsFileChanged || !UnchangedSince(fd, fileName, st)) {
                if (error) *error = kChangedWhileRead;
                r = xlsFileChanged;
            }
            return Named(r, fileName, error);
        }
    }
    std::ifstream f(fileName, std::ios::binary);
    if (!f) {
        if (error) *error = CannotOpen(fileName, errno);
        return xlsNoTarget;
    }
    // Read in one piece: a character-wise copy costs more than the .xls reader itself.
    std::string bytes;
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    f.seekg(0, std::ios::beg);
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        f.read(bytes.data(), size);
        bytes.resize(static_cast<size_t>(f.gcount()));
    } else {
        bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    if (f.bad()) {
        if (error) *error = "读取文件 " + fileName + " 出错";
        return xlsNoTarget;
    }
    return LoadWorkbookFromBytes(book, std::move(bytes), error, password, fileFormat);
}

int OpenWorkbookFile(TXLSWorkbook& book, const std::string& fileName, int& fileFormat) {
    return LoadWorkbookFromFile(book, fileName, nullptr, {}, &fileFormat);
}

} // namespace qm::xls
