#pragma once
// Sections added to a finished bug report after its general sections (the user's reproduce text,
// the program's own data), numbered on from them, in every kept copy of the report text.
#include <string>
#include <vector>

namespace qm::crash {

class ReportSectionWriter {
public:
    // The copies must stay alive while sections are inserted.
    explicit ReportSectionWriter(std::vector<std::string*> texts);
    // The number after the last general section.
    int NextSection() const { return next_; }
    // Nothing for an empty text.
    void InsertReportSection(int sectionNo, const std::string& title, const std::string& text);
    // One item per Name=Value line (name and value trimmed); nothing for no items.
    void InsertReportListSection(int sectionNo, const std::string& title, const std::vector<std::string>& items);

private:
    void Insert(const std::string& section);
    std::vector<std::string*> texts_;
    std::vector<size_t> points_;
    int next_ = 1;
};

// Where the general sections of a report end (after their last item line), and the number of the
// last one (0 when there is none).
size_t GeneralSectionsEnd(const std::string& report, int* lastSection);

} // namespace qm::crash
