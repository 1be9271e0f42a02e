#pragma once
// The dialogs' data read back from a finished report text: the report helper runs in a process of
// its own and has the text, not the lists it was made from. The framed tables give the rows of the
// list pages (every row of a table has the caption row's layout, so a "|" inside a cell is read
// right); the sections between them give the text pages.
#include "crash/ui/CrashDialogs.h"

#include <string>

namespace qm::crash {

class TTrivaneModuleOptions;

// Titles and captions are the options' texts the report was built with. Missing sections leave
// their part of the data empty.
CrashDialogData DialogDataFromReport(const std::string& report, const TTrivaneModuleOptions& options);

// The message the dialogs show for the report's exception message: the component's own texts
// (a signal, an access violation ...) in Chinese when the options' language is Chinese; the report
// keeps them as they are. Other messages (the program's own) are shown unchanged.
std::string MessageForUser(const std::string& message, const TTrivaneModuleOptions& options);

// What the dialogs show for the report's own words, which the report file keeps as they are: with
// Chinese texts, the headings, list columns, thread captions and CPU labels that the options leave
// at their built-in English (the stored reports read the same for every deployment), a process's
// priority, and the label lines of the CPU and assembler pages, in Chinese. Anything else (a
// deployer's own text) is shown unchanged.
std::string ShownText(const TTrivaneModuleOptions& options, int index);
std::string ShownThreadCaption(const std::string& caption, const TTrivaneModuleOptions& options);
std::string ShownPriority(const std::string& priority, const TTrivaneModuleOptions& options);
std::string ShownPageText(const std::string& text, const TTrivaneModuleOptions& options);

} // namespace qm::crash
