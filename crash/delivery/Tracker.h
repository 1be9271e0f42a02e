#pragma once
// Bug-tracker clients (Mantis, Bugzilla, FogBugz) driving the trackers' own HTML forms.
#include "crash/delivery/HttpConnection.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::crash {

enum class TrackerKind { Bugzilla = 4, FogBugz = 5, Mantis = 6 };

struct TrackerReport {
    std::string Version, ExceptionClass, ReportID, Message;
    // name=value lines; the last four are FogBugzTrialID, TV_OSType, TV_OSBuild, TV_ReproduceText.
    std::vector<std::string> ExtraFields;
    std::string File;
    std::string AssignedTo, Category, Project;
    std::string User, Password;
    std::string Proxy, URL;
};

using ConnectionFactory =
    std::function<std::unique_ptr<THTTPConnectionBase>(const std::string& url, const std::string& proxy)>;

std::string TrackerTitle(const std::string& version, const std::string& exceptionClass, const std::string& id);
std::string TrackerSearchText(const std::string& exceptionClass, const std::string& id);
// The title with its counter raised by one; false (and title unchanged) at 9999.
bool RaiseTitleCounter(std::string& title);

// 0 sent, 1 the earlier report is closed, 2 unknown error, 3 login, 4 project, 5 search,
// 6 new report, 7 update failed. The last response is left in response.
int SendTrackerReport(TrackerKind kind, const TrackerReport& r, THTTPResponse& response,
                      const ConnectionFactory& factory = {});

} // namespace qm::crash
