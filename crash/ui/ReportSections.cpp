/*
 * Finds where a report's general sections end and inserts new sections there in every kept copy of
 * the report text. GeneralSectionsEnd walks the CRLF-separated lines, tracking the last item line
 * and its section number. The writer records one insertion point per copy in its constructor, then
 * each insert lands at that point and moves it past the new text, so sections appear in call
 * order. The next section number comes from the first copy and only grows.
 */
#include "crash/ui/ReportSections.h"

#include "crash/core/LogFile.h"

#include <cctype>
#include <cstdlib>

namespace qm::crash {

namespace {

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// "  N.M " at the start of a line: a section's item.
int itemSection(const std::string& line) {
    // Needs two spaces, a digit and a dot somewhere in the line; atoi then reads the leading
    // digits, so "  12.3 Name" gives 12.
    if (line.size() < 5 || line[0] != ' ' || line[1] != ' ' || !std::isdigit(static_cast<unsigned char>(line[2])))
        return 0;
    size_t dot = line.find('.');
    if (dot == std::string::npos) return 0;
    return std::atoi(line.c_str() + 2);
}

} // namespace

size_t GeneralSectionsEnd(const std::string& report, int* lastSection) {
    // Lines with their end offsets (before the line break).
    size_t pos = report.find("\r\n");
    // With no item lines the end stays at the first line break, or at the text's end when there is
    // none.
    size_t end = pos == std::string::npos ? report.size() : pos;
    int last = 0;
    bool inItems = false;
    while (pos != std::string::npos) {
        size_t start = pos + 2;
        size_t next = report.find("\r\n", start);
        size_t stop = next == std::string::npos ? report.size() : next;
        const std::string line = report.substr(start, stop - start);
        if (int n = itemSection(line)) {
            last = n;
            end = stop;
            inItems = true;
        } else if (inItems && !line.empty() && line[0] == ' ') {
            end = stop; // a continuation of a field's value
        } else if (!line.empty() && line[0] == '|') {
            break; // a framed table: the call stack and what follows
        } else {
            inItems = false;
            if (!line.empty() && line[0] != '-' && line.back() == ':') {
                // A title: the general sections go on only when the line after its dashes is an item.
                size_t dashEnd = next == std::string::npos ? std::string::npos : report.find("\r\n", next + 2);
                if (dashEnd == std::string::npos || itemSection(report.substr(dashEnd + 2, 8)) == 0) break;
            }
        }
        pos = next;
    }
    if (lastSection) *lastSection = last;
    return end;
}

ReportSectionWriter::ReportSectionWriter(std::vector<std::string*> texts) : texts_(std::move(texts)) {
    int last = 0;
    for (size_t i = 0; i < texts_.size(); ++i) {
        int n = 0;
        points_.push_back(GeneralSectionsEnd(*texts_[i], &n));
        // Numbering follows the first copy only; other copies just supply their own offsets.
        if (i == 0) last = n;
    }
    next_ = last + 1;
}

void ReportSectionWriter::Insert(const std::string& section) {
    const std::string piece = "\r\n\r\n" + section;
    for (size_t i = 0; i < texts_.size(); ++i) {
        texts_[i]->insert(points_[i], piece);
        // Moving the point past the inserted piece keeps later sections after earlier ones.
        points_[i] += piece.size();
    }
}

void ReportSectionWriter::InsertReportSection(int sectionNo, const std::string& title, const std::string& text) {
    if (text.empty()) return;
    TLogItem item(sectionNo - 1);
    item.AddSection(title);
    item.AddField(title, text, true);
    std::string out;
    item.FormatText(out);
    Insert(out);
    // A lower section number never lowers next_.
    if (sectionNo >= next_) next_ = sectionNo + 1;
}

void ReportSectionWriter::InsertReportListSection(int sectionNo, const std::string& title,
                                                  const std::vector<std::string>& items) {
    if (items.empty()) return;
    TLogItem item(sectionNo - 1);
    item.AddSection(title);
    for (const std::string& line : items) {
        size_t eq = line.find('=');
        // A line without '=' becomes a field named by the whole trimmed line with an empty value.
        item.AddField(trimmed(line.substr(0, eq)), eq == std::string::npos ? "" : trimmed(line.substr(eq + 1)), true);
    }
    std::string out;
    item.FormatText(out);
    Insert(out);
    if (sectionNo >= next_) next_ = sectionNo + 1;
}

} // namespace qm::crash
