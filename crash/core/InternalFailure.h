#pragma once
// The component's report of its own failures: a line on standard error and a dump file beside
// the program (or in the per-user folder when the program's folder is not writable). Nothing is
// sent anywhere: mailing system data to the component's maker would disclose it to a third party.
#include <string>

namespace qm::crash {

// Dump text: "Version   : ", "Date      : ", "OS        : ", "RAD       : ", "Dump      : ",
// "Section   : ", "LastExcept: ", "Address   : ", one per line, CR LF.
std::string BuildInternalFailureDump(const std::string& section, const std::string& address,
                                     const std::string& lastException, const std::string& stackDump);
// Call-stack dump of the calling thread, one frame per line.
std::string CurrentStackDump(int skip = 1);
// Reports the exception being handled (call inside a catch block); returns the dump file's path,
// or "" when the exception is one that is ignored or the file could not be written.
std::string ReportInternalFailure(const std::string& section);
// Installs ReportInternalFailure as the procedure of CallWithInternalErrorReport.
void InstallInternalFailureReporter();

} // namespace qm::crash
