/*
 * Builds crash reports as CRLF text, keeps them in a log file and turns them back into values and
 * XML. TLogItem collects "section.item caption: value" lines under titles, and FormatText drops
 * empty sections and lines up the colons. BuildCallStackText draws the framed call-stack table.
 * TLogFile reads the owner's log and splits it into reports at four CRLFs, trims their number,
 * saves atomically, and reads or writes single items by number. GetXML parses the formatted text
 * back by its shape: titles, item lines, the framed call-stack rows, then the module, process,
 * listing and register sections.
 */
#include "crash/core/LogFile.h"

#include "crash/core/CoreHelpers.h"
#include "platform/core/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::crash {

namespace {

const char* const kCRLF = "\r\n";
// AddReport stores each report with three CRLFs and GetText adds a fourth, so reports in the file
// are separated by exactly this.
const std::string kSeparator = "\r\n\r\n\r\n\r\n";

// Only CRLF splits. An empty string gives one empty line, and a trailing CRLF gives a trailing
// empty line: "a\r\nb\r\n" gives {"a", "b", ""}.
std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (true) {
        size_t e = s.find("\r\n", pos);
        if (e == std::string::npos) {
            lines.push_back(s.substr(pos));
            break;
        }
        lines.push_back(s.substr(pos, e - pos));
        pos = e + 2;
    }
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) s += kCRLF;
        s += lines[i];
    }
    return s;
}

// The first colon must be the last character: "Modules:" is a title, but "a:b:" and "Time: 12:00"
// are not.
bool isTitle(const std::string& l) { return !l.empty() && l.find(':') == l.size() - 1; }

std::string logFileTrim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

std::string padTo(const std::string& s, size_t width) {
    // Pads but never truncates.
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string logFileHex16(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "%016llX", static_cast<unsigned long long>(v));
    return b;
}

std::string text(const std::vector<std::string>& texts, int i, const char* fallback) {
    // An option text by index; the fallback is used when the index is past the end or the text is
    // empty.
    return i < static_cast<int>(texts.size()) && !texts[static_cast<size_t>(i)].empty() ? texts[static_cast<size_t>(i)]
                                                                                        : fallback;
}

} // namespace

// Each lone CR, lone LF or CRLF becomes one CRLF: "a\rb\n\r\nc" becomes "a\r\nb\r\n\r\nc".
std::string NormalizeLineBreaks(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r') {
            out += kCRLF;
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += kCRLF;
        } else {
            out += c;
        }
    }
    return out;
}

void TLogItem::AddSection(const std::string& title) {
    ++Section;
    Item = 0;
    if (!Text.empty()) Text += "\r\n\r\n";
    // The single "-" under the title is a placeholder that FormatText widens to the section's
    // longest line. Sections are separated by one blank line.
    Text += title + ":\r\n-";
}

void TLogItem::AddField(const std::string& caption, const std::string& value, bool show) {
    // The number is counted even for hidden fields, so the numbers of shown fields do not depend
    // on which fields are shown: with 3.2 hidden, the lines read 3.1 and 3.3.
    ++Item;
    if (!show) return;
    std::string prefix = "  " + std::to_string(Section) + "." + std::to_string(Item) + " " + caption + ": ";
    // Whatever a field holds, nothing in it acts on the log's reader (a terminal, a viewer).
    std::string v = NormalizeLineBreaks(CleanOutsideText(value, true));
    if (v.find("\r\n") == std::string::npos) {
        Text += kCRLF + prefix + v;
        return;
    }
    size_t p;
    while ((p = v.find(": ")) != std::string::npos) v[p + 1] = '_';
    auto lines = splitLines(v);
    for (size_t i = 0; i < lines.size(); ++i) {
        // A blank continuation line would end the section in FormatText and in findItem, so it is
        // stored as "." and indented by one space.
        if (logFileTrim(lines[i]).empty()) lines[i] = ".";
        if (i) lines[i] = " " + lines[i];
    }
    Text += kCRLF + prefix + joinLines(lines);
}

void TLogItem::FormatText(std::string& out) const {
    auto lines = splitLines(Text);
    // Sections whose items are all hidden disappear.
    for (size_t i = 0; i < lines.size();) {
        if (!isTitle(lines[i])) {
            ++i;
            continue;
        }
        if (i + 2 >= lines.size() || lines[i + 2].empty()) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i),
                        lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), i + 3)));
        } else {
            i += 3;
        }
    }
    // Inserts spaces before each item's ": " so all items of a section line up with the farthest
    // one. For example, "  1.1 Date: x" and "  1.2 Application: y" both get their colon at column
    // 17.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!isTitle(lines[i])) continue;
        size_t end = i + 2;
        while (end < lines.size() && !lines[end].empty()) ++end;
        size_t colon = 0;
        for (size_t j = i + 2; j < end; ++j)
            if (size_t p = lines[j].find(": "); p != std::string::npos) colon = std::max(colon, p);
        for (size_t j = i + 2; j < end; ++j) {
            size_t p = lines[j].find(": ");
            if (p != std::string::npos) lines[j].insert(p, colon - p, ' ');
            else if (colon + 1 > 0) lines[j].insert(0, colon + 1, ' '); // continuation: text under the values
        }
        size_t longest = 1;
        for (size_t j = i + 2; j < end; ++j) longest = std::max(longest, lines[j].size());
        // The dash line becomes as long as the section's longest line, with at least one dash.
        if (i + 1 < lines.size()) lines[i + 1] = std::string(longest, '-');
    }
    out = joinLines(lines);
}

// Keeps the entries whose Kind is below 8 and in rowFilter, in list order. The column captions are
// texts 92 to 97.
std::string BuildCallStackText(const TTrivaneStackList& list, const std::set<int>& rowFilter,
                               const ThreadInfoLookup& threadInfo, const std::vector<std::string>& texts) {
    std::vector<const TrivaneStackEntry*> rows;
    for (const auto& e : list)
        if (e->Kind < 8 && rowFilter.count(e->Kind)) rows.push_back(e.get());
    const char* fallbacks[6] = {"Address", "Module", "Unit", "Class", "Procedure/Method", "Line"};
    std::vector<std::string> captions;
    for (int i = 0; i < 6; ++i) captions.push_back(text(texts, 92 + i, fallbacks[i]));
    auto values = [](const TrivaneStackEntry& e) {
        std::vector<std::string> v{
            logFileHex16(e.Address), e.ModuleFileName, e.UnitName, e.ClassName, e.ProcedureName, ""};
        if (e.LineNumber) v[5] = std::to_string(e.LineNumber) + "[" + std::to_string(e.LineOffset) + "]";
        return v;
    };
    std::vector<size_t> width(6);
    for (int i = 0; i < 6; ++i) width[static_cast<size_t>(i)] = captions[static_cast<size_t>(i)].size();
    // The address column is always at least 16 wide, the width of logFileHex16's output.
    width[0] = std::max<size_t>(width[0], 16);
    for (auto* r : rows) {
        auto v = values(*r);
        for (size_t i = 0; i < 6; ++i) width[i] = std::max(width[i], v[i].size());
    }
    // Six columns need seven bars, so the width is 7 plus the column widths.
    size_t total = 7;
    for (auto w : width) total += w;
    const std::string dash(total, '-');
    const std::string inner = "|" + std::string(total - 2, '-') + "|";
    auto row = [&](const std::vector<std::string>& v) {
        std::string s = "|";
        for (size_t i = 0; i < 6; ++i) s += padTo(v[i], width[i]) + "|";
        return s + kCRLF;
    };
    std::string out = text(texts, 8, "Call Stack Information") + ":\r\n" + dash + kCRLF + row(captions) + dash + kCRLF;
    const TrivaneStackEntry* prev = nullptr;
    for (auto* r : rows) {
        // A caption row starts a new block when the thread id or kind changes from the previous
        // row, and also before every row whose ExceptionThread is 1.
        if (!prev || prev->ThreadID != r->ThreadID || prev->ThreadKind != r->ThreadKind || r->ExceptionThread == 1) {
            if (prev) {
                out += inner + kCRLF;
                // Before the block of a thread whose kind is not 0, the inner separator is drawn
                // twice.
                if (r->ThreadKind != 0) out += inner + kCRLF;
            }
            ThreadCaptionInfo info = threadInfo ? threadInfo(r->ThreadID) : ThreadCaptionInfo{};
            std::string cap;
            if (r->ThreadKind == 0) cap = text(texts, 101, "Calling Thread");
            else if (r->ThreadKind == 2) cap = text(texts, 100, "Running Thread");
            else cap = (r->ExceptionThread ? "*" : "") + text(texts, 99, "Exception Thread");
            cap += ": " + text(texts, 102, "ID") + "=" + std::to_string(r->ThreadID) + "; " +
                   text(texts, 103, "Priority") + "=" + info.Priority;
            if (!info.ClassName.empty() || r->ExceptionThread)
                cap += "; " + text(texts, 104, "Class") + "=" + info.ClassName;
            if (info.Main) cap += "; [" + text(texts, 98, "Main") + "]";
            if (!r->ThreadName.empty()) cap += " (" + r->ThreadName + ")";
            // The caption is padded to span all columns between the outer bars, so tableCells
            // reads it as one cell.
            out += "|" + padTo(cap, total - 2) + "|" + kCRLF + inner + kCRLF;
        }
        out += row(values(*r));
        prev = r;
    }
    out += dash + kCRLF + kCRLF;
    return out;
}

std::vector<std::string> TLogFile::SplitReports(std::string all) {
    // A separator is appended when the text is at least as long as one and does not already end
    // with it, so the last report is cut off too. A shorter text, such as an empty file, gives no
    // reports.
    if (all.size() >= kSeparator.size() &&
        all.compare(all.size() - kSeparator.size(), kSeparator.size(), kSeparator) != 0)
        all += kSeparator;
    all = NormalizeLineBreaks(all);
    std::vector<std::string> reports;
    size_t start = 0;
    while (start < all.size()) {
        size_t p = all.find(kSeparator, start);
        if (p == std::string::npos) break;
        // The three CRLFs give each piece the same ending that AddReport gives.
        std::string piece = all.substr(start, p - start) + "\r\n\r\n\r\n";
        // Only pieces with a dash line directly above a framed row are kept, so text without a
        // call-stack table is dropped.
        if (piece.find("-\r\n|") != std::string::npos) reports.push_back(piece);
        start = p + kSeparator.size();
    }
    return reports;
}

TLogFile::TLogFile(std::string fileName) : FileName(std::move(fileName)) {
    // A link at the log's name is not the log: it is never followed, and a save replaces it.
    // Non-blocking: a FIFO at the name must not hold the report.
    const int fd = FileName.empty() ? -1 : ::open(FileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // A missing file or empty name leaves no reports and exists_ false. A file that does open sets
    // exists_, even when it turns out to be foreign.
    if (fd < 0) return;
    exists_ = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        // Another account's reports are not the clerk's to keep, nor is its file to be replaced.
        foreign_ = true;
        // The owner and whether the file is regular are kept for ForeignText. A foreign file's
        // reports are never read, and SaveToFile refuses it.
        owner_ = st.st_uid;
        plain_ = S_ISREG(st.st_mode);
        ::close(fd);
        return;
    }
    std::string text;
    char buf[1 << 16];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        // Interrupted reads are retried; any other error keeps whatever was read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    Reports = SplitReports(std::move(text));
}

void TLogFile::AddReport(const std::string& report, int maxCount) {
    if (maxCount != -1) {
        // When maxCount is not -1, the newest maxCount - 1 reports are kept so the count is
        // maxCount after the add: 5 reports with maxCount 3 leave 3. A maxCount of 0 leaves only
        // the new report.
        size_t keep = maxCount > 0 ? static_cast<size_t>(maxCount - 1) : 0;
        if (Reports.size() > keep) Reports.erase(Reports.begin(), Reports.end() - static_cast<std::ptrdiff_t>(keep));
    }
    Reports.push_back(report + "\r\n\r\n\r\n");
}

std::string TLogFile::GetText() const {
    std::string s;
    // Each report already ends with three CRLFs, so this CRLF completes the four-CRLF separator.
    for (const auto& r : Reports) s += r + kCRLF;
    return s;
}

std::string TLogFile::ForeignText() const {
    if (!foreign_) return {};
    if (!plain_) return "这个名字不是普通文件，程序不使用它";
    std::string name = std::to_string(owner_);
    passwd pw{};
    passwd* found = nullptr;
    char buffer[4096];
    // Falls back to the numeric uid when the account has no name entry.
    if (::getpwuid_r(owner_, &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_name) name = found->pw_name;
    return "这个文件属于另一个用户（" + name + "），程序不使用它";
}

bool TLogFile::SaveToFile() {
    if (foreign_) {
        // Fails like a denied open without touching the other account's file.
        lastError_ = EACCES;
        return false;
    }
    std::string s = GetText();
    // The text always ends with four CRLFs here. When the two bytes before them are also a CRLF,
    // one CRLF is dropped: a report stored as "A" plus five CRLFs is written with four.
    if (s.size() >= 10 && s.compare(s.size() - 10, 2, kCRLF) == 0) s.erase(s.size() - 2);
    // A crash or a power cut during the save must not leave half a log; the reports hold
    // private data, so only the owner reads them.
    if (!WriteFileSafely(FileName, s, &lastError_, 0600)) return false;
    exists_ = true;
    return true;
}

namespace {

// Position of the item's value in report: [begin, end).
bool findItem(const std::string& report, const std::string& number, size_t& begin, size_t& end) {
    // The leading CRLF means only lines after the first can match, and the trailing space keeps
    // "1.1" from matching "1.10". The first match in the report wins.
    size_t p = report.find("\r\n  " + number + " ");
    if (p == std::string::npos) return false;
    size_t lineEnd = report.find("\r\n", p + 2);
    size_t colon = report.find(": ", p + 2);
    // The ": " must lie on the item's own line, or the item counts as missing.
    if (colon == std::string::npos || (lineEnd != std::string::npos && colon > lineEnd)) return false;
    begin = colon + 2;
    end = lineEnd == std::string::npos ? report.size() : lineEnd;
    // The value continues through the following lines that start with three spaces, which are the
    // continuation lines FormatText indented.
    while (end < report.size() && report.compare(end, 5, "\r\n   ") == 0) {
        size_t next = report.find("\r\n", end + 2);
        end = next == std::string::npos ? report.size() : next;
    }
    return true;
}

} // namespace

bool TLogFile::GetItemValue(const std::string& number, int index, std::string& value) const {
    if (index < 0 || index >= Count()) return false;
    const std::string& r = Reports[static_cast<size_t>(index)];
    size_t b, e;
    if (!findItem(r, number, b, e)) return false;
    // Undoes AddField's encoding: continuation lines are trimmed, "." becomes an empty line, and
    // ":_" becomes ": ". The value's first line keeps its spaces.
    auto lines = splitLines(r.substr(b, e - b));
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) {
            lines[i] = logFileTrim(lines[i]);
            if (lines[i] == ".") lines[i].clear();
        }
        size_t p;
        while ((p = lines[i].find(":_")) != std::string::npos) lines[i][p + 1] = ' ';
    }
    value = joinLines(lines);
    return true;
}

int TLogFile::FindReport(const std::string& number, const std::string& value) const {
    // Searches newest first, because AddReport appends; returns the latest report whose item
    // equals value, or -1.
    for (int i = Count() - 1; i >= 0; --i) {
        std::string v;
        if (GetItemValue(number, i, v) && v == value) return i;
    }
    return -1;
}

bool TLogFile::SetItemValue(const std::string& number, const std::string& value, int index,
                            const std::string& caption) {
    if (index < 0 || index >= Count()) return false;
    std::string& r = Reports[static_cast<size_t>(index)];
    TLogItem item;
    // Encodes the value the way AddField does. The caption "x" has no ": ", so the first ": " ends
    // the prefix.
    item.AddField("x", value, true);
    std::string stored = item.Text.substr(item.Text.find(": ") + 2);
    size_t b, e;
    if (findItem(r, number, b, e)) {
        // An existing item keeps its number and caption; only its value is replaced.
        r.replace(b, e - b, stored);
        return true;
    }
    // Missing: after the last item of the same section, padded to that item's ": ".
    const size_t dot = number.find('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string section = number.substr(0, dot);
    size_t lastBegin = 0, lastEnd = std::string::npos;
    // The last of items 1 to 19 found in the section gives both the insertion point and the colon
    // column. When the number has no dot, starts with one, or none of those items exists, nothing
    // is added.
    for (int i = 1; i <= 19; ++i)
        if (findItem(r, section + "." + std::to_string(i), b, e)) {
            lastBegin = b;
            lastEnd = e;
        }
    if (lastEnd == std::string::npos) return false;
    const size_t lineStart = r.rfind("\r\n", lastBegin) + 2;
    // lastBegin points just past that item's ": ", so this is the colon's column on its line. For
    // example, a colon at column 16 pads "  2.4 Note" with six spaces.
    const size_t colonColumn = lastBegin - 2 - lineStart;
    std::string line = "  " + number + " " + caption;
    if (line.size() < colonColumn) line.append(colonColumn - line.size(), ' ');
    r.insert(lastEnd, "\r\n" + line + ": " + stored);
    return true;
}

std::string XMLEscape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        // Every control byte, DEL and the five XML specials become three-digit decimal references,
        // e.g. '<' becomes "&#060;" and a tab "&#009;".
        if (c < 32 || c == '"' || c == '&' || c == '\'' || c == '<' || c == '>' || c == 127) {
            char b[8];
            std::snprintf(b, sizeof b, "&#%03u;", static_cast<unsigned>(c));
            out += b;
        } else {
            out += static_cast<char>(c); // UTF-8 sequences stay whole
        }
    }
    return out;
}

namespace {

// "6.0.24" against major.minor.
bool versionAtLeast(const std::string& version, int major, int minor) {
    int a = 0, b = 0;
    // A missing minor counts as 0, and a version not starting with a number is never at least: "6"
    // and "6.0.24" meet 6.0.
    if (std::sscanf(version.c_str(), "%d.%d", &a, &b) < 1) return false;
    return a > major || (a == major && b >= minor);
}

std::vector<std::string> tableCells(const std::string& l) {
    std::vector<std::string> cells;
    // Cells lie between '|' bars after the first character; text after the last bar is ignored: "|
    // a | b |" gives {"a", "b"}.
    size_t p = 1;
    while (p < l.size()) {
        size_t q = l.find('|', p);
        if (q == std::string::npos) break;
        cells.push_back(logFileTrim(l.substr(p, q - p)));
        p = q + 1;
    }
    return cells;
}

std::string attributes(const std::vector<std::string>& names, const std::vector<std::string>& values) {
    std::string a;
    for (size_t i = 0; i < names.size(); ++i)
        a += " " + names[i] + "=\"" + XMLEscape(i < values.size() ? values[i] : std::string()) + "\"";
    return a;
}

// The rows of a framed table (its caption row left out) as elements named tag.
std::string tableXML(const std::vector<std::string>& body, const std::string& tag,
                     const std::vector<std::string>& names) {
    std::string x;
    bool caption = true;
    for (const auto& l : body) {
        // Skips lines that are not framed rows and the "|---|" separators inside the frame.
        if (l.size() < 2 || l[0] != '|' || l[1] == '-') continue;
        if (caption) {
            caption = false;
            continue;
        }
        x += "      <" + tag + attributes(names, tableCells(l)) + "/>\r\n";
    }
    return x;
}

bool isRegisterLine(const std::string& l) {
    // Two "NAM: value" pairs three spaces apart, with names of three characters and values of 8 to
    // 16 hex digits or '?': "RAX: 0000000000000001   RBX: 00000000000000FF".
    static const std::regex re("^[A-Z][A-Z0-9 ]{2}: [0-9A-F?]{8,16}   [A-Z][A-Z0-9 ]{2}: [0-9A-F?]{8,16}$");
    return std::regex_match(l, re);
}

// Modules, processes, the instruction listing and the registers, found by their shape (the titles
// are the options' texts and may be translated): the two framed tables come first, then the
// listing, then the section that holds the register lines.
std::string tailXML(const std::vector<std::string>& lines, size_t from, bool version6) {
    struct Section {
        std::vector<std::string> Body;
    };
    std::vector<Section> sections;
    for (size_t i = from; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        // A section starts at a title followed by a dash line. Lines before the first section and
        // blank lines are dropped.
        if (isTitle(l) && i + 1 < lines.size() && !lines[i + 1].empty() && lines[i + 1][0] == '-') {
            sections.push_back({});
            ++i; // the dash line
            continue;
        }
        if (!sections.empty() && !l.empty()) sections.back().Body.push_back(l);
    }
    std::string modules, processes, assembler, cpu;
    size_t tables = 0;
    for (const auto& sec : sections) {
        const bool framed = std::any_of(sec.Body.begin(), sec.Body.end(),
                                        [](const std::string& l) { return !l.empty() && l[0] == '|'; });
        const bool registers = std::any_of(sec.Body.begin(), sec.Body.end(), isRegisterLine);
        // An empty section still takes a table's place, so a report without processes keeps the
        // later sections in their roles.
        if (tables < 2 && (framed || sec.Body.empty())) {
            if (tables++ == 0)
                modules = tableXML(sec.Body, "Module",
                                   {"Handle", "Name", "Description", "Version", "Size", "Modified", "Path"});
            else
                processes = tableXML(sec.Body, "Process",
                                     {"ID", "Name", "Description", "Version", "Memory", "Priority", "Threads", "Path"});
        } else if (registers) {
            std::string regs, stack, dump;
            bool dumpLines = false;
            for (const auto& l : sec.Body) {
                if (isRegisterLine(l)) {
                    // One pair starts at column 0, the other after the first three-space gap. The
                    // name is the first three characters trimmed, and the value runs to the next
                    // space.
                    for (size_t at : {size_t{0}, l.find("   ") + 3}) {
                        std::string name = logFileTrim(l.substr(at, 3));
                        size_t colon = l.find(": ", at);
                        size_t end = l.find(' ', colon + 2);
                        regs += " " + name + "=\"" +
                                XMLEscape(l.substr(colon + 2, end == std::string::npos ? end : end - colon - 2)) + "\"";
                    }
                } else if (!dumpLines && l[0] == '-') {
                    dumpLines = true; // the dashes under the stack and dump captions
                } else if (dumpLines) {
                    // "ADDR: VALUE   ADDR: B0 B1 ... B15  chars"
                    size_t c1 = l.find(": "), gap = l.find("   ", c1), c2 = l.find(": ", gap);
                    if (c1 == std::string::npos || gap == std::string::npos || c2 == std::string::npos) continue;
                    stack += "        <Line" +
                             attributes({"Address", "Value"},
                                        {l.substr(0, c1), logFileTrim(l.substr(c1 + 2, gap - c1 - 2))}) +
                             "/>\r\n";
                    std::string rest = l.substr(c2 + 2);
                    // The byte field is sixteen "XX " groups wide, and the characters start one
                    // column after it.
                    const size_t bytesWidth = 16 * 3;
                    std::string bytes = logFileTrim(rest.substr(0, std::min(bytesWidth, rest.size())));
                    std::string chars = rest.size() > bytesWidth + 1 ? rest.substr(bytesWidth + 1) : std::string();
                    dump += "        <Line" +
                            attributes({"Address", "Bytes", "Chars"},
                                       {logFileTrim(l.substr(gap + 3, c2 - gap - 3)), bytes, chars}) +
                            "/>\r\n";
                }
            }
            cpu = "      <Registers" + regs + "/>\r\n" +
                  (stack.empty() ? "      <Stack/>\r\n" : "      <Stack>\r\n" + stack + "      </Stack>\r\n") +
                  (dump.empty() ? "      <MemoryDump/>\r\n"
                                : "      <MemoryDump>\r\n" + dump + "      </MemoryDump>\r\n");
        } else {
            for (const auto& l : sec.Body) {
                // Without ';' the whole line is code and the comment is empty. The address is the
                // code's first word, and the command is the rest.
                size_t semi = l.find(';');
                std::string code = logFileTrim(l.substr(0, semi));
                std::string comment = semi == std::string::npos ? std::string() : logFileTrim(l.substr(semi + 1));
                std::string address, command;
                if (!code.empty()) {
                    size_t sp = code.find(' ');
                    address = code.substr(0, sp);
                    command = sp == std::string::npos ? std::string() : logFileTrim(code.substr(sp));
                }
                assembler += "      <Line" +
                             attributes({"Address", "Command", "Comment"}, {address, command, comment}) + "/>\r\n";
            }
        }
    }
    auto element = [](const std::string& name, const std::string& children) {
        // An element with no children is written self-closing.
        return children.empty() ? "    <" + name + "/>\r\n"
                                : "    <" + name + ">\r\n" + children + "    </" + name + ">\r\n";
    };
    std::string x = element("Modules", modules);
    if (version6) x += element("Processes", processes) + element("Assembler", assembler) + element("CPU", cpu);
    return x;
}

} // namespace

std::string TLogFile::GetXML() const {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Doc>\r\n";
    for (int ri = 0; ri < Count(); ++ri) {
        const std::string& r = Reports[static_cast<size_t>(ri)];
        auto lines = splitLines(r);
        // The version is everything after the first line's first space.
        std::string version = lines.empty() ? "" : lines[0];
        if (size_t sp = version.find(' '); sp != std::string::npos) version = version.substr(sp + 1);
        x += "  <Log Version=\"" + XMLEscape(version) + "\">\r\n    <General>\r\n";
        bool inGroup = false;
        int section = 0;
        size_t i = 1;
        for (; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            // The general part ends at the English call-stack title or at a dash line directly
            // above a framed row, so translated titles are also found by their shape.
            if (l.rfind("Call Stack Information:", 0) == 0 ||
                (l.rfind("-", 0) == 0 && i + 1 < lines.size() && lines[i + 1].rfind("|", 0) == 0))
                break;
            if (isTitle(l)) {
                if (inGroup) x += "      </Group>\r\n";
                ++section;
                x += "      <Group ID=\"" + std::to_string(section) + "\" Label=\"" +
                     XMLEscape(l.substr(0, l.size() - 1)) + "\">\r\n";
                inGroup = true;
            } else if (l.rfind("  ", 0) == 0 && l.size() > 3 && l[2] != ' ') {
                std::string body = l.substr(2);
                size_t sp = body.find(' ');
                size_t colon = body.find(": ");
                if (sp == std::string::npos || colon == std::string::npos) continue;
                std::string number = body.substr(0, sp);
                // The ID is the part after the dot: "3.12" gives "12".
                std::string id = number.substr(number.find('.') + 1);
                std::string label = logFileTrim(body.substr(sp + 1, colon - sp - 1));
                std::string value;
                // An empty name opens nothing, so the temporary holds only this report and
                // GetItemValue decodes the item's value from it.
                TLogFile tmp("");
                tmp.Reports = {r};
                tmp.GetItemValue(number, 0, value);
                x += "        <Line ID=\"" + id + "\" Label=\"" + XMLEscape(label) + "\" Value=\"" + XMLEscape(value) +
                     "\"/>\r\n";
            }
        }
        if (inGroup) x += "      </Group>\r\n";
        x += "    </General>\r\n    <CallStack>\r\n";
        bool inThread = false;
        std::string threadTag;
        // Continues from the line that ended the general part and stops at the first blank line.
        // tailXML then starts from that line.
        for (; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            if (l.empty()) break;
            if (l.size() < 2 || l[0] != '|' || l[1] == '-') continue;
            std::vector<std::string> cells;
            size_t p = 1;
            while (p < l.size()) {
                size_t q = l.find('|', p);
                if (q == std::string::npos) break;
                cells.push_back(logFileTrim(l.substr(p, q - p)));
                p = q + 1;
            }
            // A one-cell row is a thread caption, because BuildCallStackText pads the caption
            // across all columns.
            if (cells.size() == 1) { // thread caption
                if (inThread) x += "      </" + threadTag + ">\r\n";
                const std::string& c = cells[0];
                threadTag = c.find("Calling") != std::string::npos   ? "CallingThread"
                            : c.find("Running") != std::string::npos ? "RunningThread"
                                                                     : "ExceptionThread";
                // The text after "key=" up to the next ';', trimmed; empty when the key is
                // missing: "ID=1234; Priority=0" gives "1234" for ID.
                auto field = [&](const std::string& key) {
                    size_t k = c.find(key + "=");
                    if (k == std::string::npos) return std::string();
                    size_t e = c.find(';', k);
                    return logFileTrim(c.substr(k + key.size() + 1,
                                                e == std::string::npos ? std::string::npos : e - k - key.size() - 1));
                };
                x += "      <" + threadTag + " ID=\"" + XMLEscape(field("ID")) + "\" Priority=\"" +
                     XMLEscape(field("Priority")) + "\" Class=\"" + XMLEscape(field("Class")) + "\" MainThread=\"" +
                     (c.find("[Main]") != std::string::npos ? "True" : "False") + "\">\r\n";
                inThread = true;
            } else if (cells.size() == 6 && cells[0] != "Address") {
                std::string number = cells[5], offset;
                if (size_t b = number.find('['); b != std::string::npos) {
                    // A line cell "42[7]" gives Number 42 and Offset 7; an empty cell leaves both
                    // empty.
                    offset = number.substr(b + 1, number.size() - b - 2);
                    number.resize(b);
                }
                x += "        <Line Address=\"" + cells[0] + "\" Module=\"" + XMLEscape(cells[1]) + "\" Unit=\"" +
                     XMLEscape(cells[2]) + "\" Class=\"" + XMLEscape(cells[3]) + "\" Procedure=\"" +
                     XMLEscape(cells[4]) + "\" Number=\"" + number + "\" Offset=\"" + offset + "\"/>\r\n";
            }
        }
        if (inThread) x += "      </" + threadTag + ">\r\n";
        x += "    </CallStack>\r\n";
        // Processes, the listing and the CPU section are written only for version 6.0 and later.
        x += tailXML(lines, i, versionAtLeast(version, 6, 0));
        x += "  </Log>\r\n";
    }
    x += "</Doc>\r\n";
    return x;
}

bool TLogFile::SaveXMLToFile(const std::string& fileName) const { return WriteFileSafely(fileName, GetXML()); }

} // namespace qm::crash
