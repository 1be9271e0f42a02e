#pragma once
// The bug-report text (sections, aligned fields, the call-stack table) and the log file that keeps
// several reports, with duplicate counting and an XML copy.
#include "crash/core/Lists.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qm::crash {

class TLogItem {
public:
    explicit TLogItem(int startSection = 0) : Section(startSection) {}
    void AddSection(const std::string& title);
    // Every field is numbered, shown or not, so item numbers never move.
    void AddField(const std::string& caption, const std::string& value, bool show);
    void FormatText(std::string& text) const;

    std::string Text;
    int Section = 0;
    int Item = 0;
};

// CR alone and LF alone become CR LF.
std::string NormalizeLineBreaks(const std::string& s);

struct ThreadCaptionInfo {
    std::string Priority = "Normal";
    std::string ClassName;
    bool Main = false;
};
using ThreadInfoLookup = std::function<ThreadCaptionInfo(uint32_t threadID)>;

// The call-stack section: title, framed table, thread group captions.
std::string BuildCallStackText(const TTrivaneStackList& list, const std::set<int>& rowFilter,
                               const ThreadInfoLookup& threadInfo, const std::vector<std::string>& texts);

class TLogFile {
public:
    // Loads the file when it exists and is the user's own plain file: another account's log (or a
    // FIFO, a device) is neither read nor replaced (Foreign).
    explicit TLogFile(std::string fileName);
    bool Exists() const { return exists_; }
    bool Foreign() const { return foreign_; }
    // Why a foreign log is not used, naming its owner.
    std::string ForeignText() const;
    int Count() const { return static_cast<int>(Reports.size()); }
    void AddReport(const std::string& text, int maxCount);
    // Replaces the file whole (owner-only); on failure the old file stays and LastError() says why.
    bool SaveToFile();
    // errno of the last failed save, 0 after a good one.
    int LastError() const { return lastError_; }
    // Index of the last report whose item has the value, -1 when none.
    int FindReport(const std::string& itemNumber, const std::string& value) const;
    bool GetItemValue(const std::string& itemNumber, int reportIndex, std::string& value) const;
    // A missing item is inserted after the last item of its section, with caption, its ": " lined up.
    bool SetItemValue(const std::string& itemNumber, const std::string& value, int reportIndex,
                      const std::string& caption = "");
    std::string GetText() const;
    // UTF-8 XML copy; characters (not bytes) are escaped where XML needs it.
    bool SaveXMLToFile(const std::string& fileName) const;
    std::string GetXML() const;

    std::string FileName;
    std::vector<std::string> Reports; // report text + three CR LF each

    // Splits a file's text into reports (pieces without a call-stack frame are dropped).
    static std::vector<std::string> SplitReports(std::string text);

private:
    bool exists_ = false;
    bool foreign_ = false;
    unsigned owner_ = 0;
    bool plain_ = true;
    int lastError_ = 0;
};

// Attribute escaping of the XML copy.
std::string XMLEscape(const std::string& utf8);

} // namespace qm::crash
