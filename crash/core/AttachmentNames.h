#pragma once
// Names of the files that travel with a report, all inside the private temporary folder.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace qm::crash {

class TTrivaneModuleOptions;

struct AttachmentContext {
    const TTrivaneModuleOptions* Options = nullptr;
    std::string TempFolder;   // GetTempFolder() unless a test sets it
    std::string ComputerName; // as ComputerNameForFile gives it
    std::time_t ExceptionTime = 0;
    bool ScreenshotTaken = false;
    bool HTMLPageCaptured = false;
    int ProcessID = 0;
    uint64_t ModuleHandle = 0; // base address of the main module
    std::string LogFileName;   // the options' log file name (variables are expanded here)
};

std::string AddAttachmentNameSuffixes(const AttachmentContext& c, const std::string& fileName);
std::string GetScreenshotFileName(const AttachmentContext& c);
std::string GetTakenScreenshotFileName(const AttachmentContext& c);
std::string GetTempLogFileName(const AttachmentContext& c);
std::string GetBugReportZipFileName(const AttachmentContext& c);
std::string GetReportDataFileName(const AttachmentContext& c);
std::string GetLastHTMLPageFileName(const AttachmentContext& c);
std::string GetLastHTMLPageAttachment(const AttachmentContext& c);
std::string GetXMLLogFileName(const AttachmentContext& c);
bool SaveLastHTMLPage(const AttachmentContext& c, const std::string& text);
void AppendLinesFromFile(const std::string& fileName, std::vector<std::string>& list);
void BuildAttachedFilesList(const AttachmentContext& c, bool forEmail, std::vector<std::string>& list);

} // namespace qm::crash
