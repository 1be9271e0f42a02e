#pragma once
// The program's own data for the report's custom information section. The program sets name/value
// items while it runs; they are kept ready as text, so that a capture in a signal handler can write
// them with system calls alone. At a safe place (an exception caught in an event handler) the
// custom-data handlers are asked too. The report helper reads the lines back from the capture.
#include <string>
#include <vector>

namespace qm::crash {

struct TExceptNotifyParams;

// Sets an item (name and value trimmed; an item of the same name is replaced, an empty value
// removes it). Line breaks and "=" in a name become blanks, line breaks in a value too.
void SetCustomReportData(const std::string& name, const std::string& value);
void ClearCustomReportData();
// The items as "Name=Value" lines, in the order they were first set.
std::vector<std::string> CustomReportData();

constexpr const char* kCustomDataFile = "CustomData.txt";
// Writes the items to folder/CustomData.txt (nothing when there are none); async-signal-safe.
void WriteCustomReportDataFile(const char* folder);
// At a safe place: the items, then the lines the CustomDataRequest handlers add.
void WriteCustomReportDataFile(const char* folder, const TExceptNotifyParams& params);
// The lines of folder/CustomData.txt (at most 64 KB are read; blank lines left out).
std::vector<std::string> ReadCustomReportDataFile(const std::string& folder);

} // namespace qm::crash
