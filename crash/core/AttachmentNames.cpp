#include "crash/core/AttachmentNames.h"

#include "crash/core/CoreHelpers.h"
#include "crash/core/Options.h"
#include "platform/core/SafeFile.h"

#include <cstdio>
#include <fstream>

namespace qm::crash {

namespace {
uint16_t attachmentSet(const AttachmentContext& c) { return c.Options ? c.Options->data().AttachmentSet : 0; }
std::string inTemp(const AttachmentContext& c, const std::string& name) {
    return IncludeTrailingBackslash(c.TempFolder) + name;
}
std::string insertBeforeExt(const std::string& name, const std::string& insert) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + insert;
    return name.substr(0, dot) + insert + name.substr(dot);
}
} // namespace

std::string AddAttachmentNameSuffixes(const AttachmentContext& c, const std::string& fileName) {
    std::string name = ExtractFileName(fileName);
    if (attachmentSet(c) & kAttachComputerInNames) name = insertBeforeExt(name, "__" + c.ComputerName);
    if (attachmentSet(c) & kAttachTimeInNames) {
        std::tm lt{};
        localtime_r(&c.ExceptionTime, &lt);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &lt);
        name = insertBeforeExt(name, std::string("__") + stamp);
    }
    return name;
}

std::string GetScreenshotFileName(const AttachmentContext& c) {
    return (attachmentSet(c) & kAttachScreenshot) ? inTemp(c, "Screenshot.png") : std::string();
}

std::string GetTakenScreenshotFileName(const AttachmentContext& c) {
    return c.ScreenshotTaken ? GetScreenshotFileName(c) : std::string();
}

std::string GetTempLogFileName(const AttachmentContext& c) {
    return inTemp(c, ExtractFileName(ExpandVariables(c.LogFileName)));
}

std::string GetBugReportZipFileName(const AttachmentContext& c) { return inTemp(c, "BugReport.zip"); }

std::string GetReportDataFileName(const AttachmentContext& c) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X%016llX.bin", static_cast<unsigned>(c.ProcessID),
                  static_cast<unsigned long long>(c.ModuleHandle));
    return inTemp(c, buf);
}

std::string GetLastHTMLPageFileName(const AttachmentContext& c) {
    return (attachmentSet(c) & kAttachLastHtmlPage) ? inTemp(c, "LastHTMLPage.html") : std::string();
}

std::string GetLastHTMLPageAttachment(const AttachmentContext& c) {
    return c.HTMLPageCaptured ? GetLastHTMLPageFileName(c) : std::string();
}

std::string GetXMLLogFileName(const AttachmentContext& c) {
    if (!(attachmentSet(c) & kAttachXmlReport)) return {};
    return inTemp(c, ChangeFileExt(ExtractFileName(ExpandVariables(c.LogFileName)), ".xml"));
}

bool SaveLastHTMLPage(const AttachmentContext& c, const std::string& text) {
    std::string f = GetLastHTMLPageAttachment(c);
    if (f.empty()) return false;
    return WriteFileSafely(f, text);
}

void AppendLinesFromFile(const std::string& fileName, std::vector<std::string>& list) {
    std::ifstream in(fileName, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        list.push_back(line);
    }
}

void BuildAttachedFilesList(const AttachmentContext& c, bool forEmail, std::vector<std::string>& list) {
    list.clear();
    if (c.Options) SplitByCharSet(c.Options->data().FileListSetting, list, ";", false, false);
    bool inBody = c.Options && c.Options->data().ReportInEmailBody != 0;
    if (!(forEmail && inBody)) list.push_back(GetTempLogFileName(c));
    for (const std::string& f : {GetTakenScreenshotFileName(c), GetLastHTMLPageAttachment(c), GetXMLLogFileName(c)})
        if (!f.empty()) list.push_back(f);
    for (auto& f : list) f = ExpandVariables(f);
}

} // namespace qm::crash
