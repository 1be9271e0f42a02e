/*
 * Parses the text of a crash report back into dialog data: the general text, the exception
 * message, call-stack, module and process rows, and the assembler and CPU text. The same code
 * gives Chinese wording for dialog texts, priorities, thread captions, page labels and signal
 * messages when the options' language is Chinese. Parsing works line by line. A title is a
 * "Title:" line with a dash line under it, and a table's header bars set its cell boundaries. Each
 * search starts after the previous title found. Texts whose expanded form differs from the
 * default, and anything unrecognised, pass through unchanged.
 */
#include "crash/ui/ReportDialogData.h"

#include "crash/core/Options.h"
#include "crash/core/Process.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace qm::crash {

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    // The "<=" yields a final empty line after a trailing newline, and one empty line for empty
    // text: "a\r\nb\n" gives "a", "b", "".
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        start = end + 1;
    }
    return out;
}

std::string JoinLines(const std::vector<std::string>& lines, size_t from, size_t to) {
    std::string out;
    // Lines from..to-1 are joined with CRLF. Removing trailing CRLFs then drops trailing empty
    // lines, so "x", "", "" gives "x".
    for (size_t i = from; i < to && i < lines.size(); ++i) out += (i > from ? "\r\n" : "") + lines[i];
    while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.resize(out.size() - 2);
    return out;
}

bool AllOf(const std::string& s, size_t from, size_t to, char c) {
    for (size_t i = from; i < to; ++i)
        if (s[i] != c) return false;
    // An empty range counts as all of c, which is why IsDashLine also requires a non-empty line.
    return true;
}

bool IsDashLine(const std::string& s) { return !s.empty() && AllOf(s, 0, s.size(), '-'); }

// The line holding "title:" with a dash line below it, at or after from; npos when none.
size_t FindTitle(const std::vector<std::string>& lines, size_t from, const std::string& title) {
    // The bound leaves room for the dash line under the candidate title.
    for (size_t i = from; i + 1 < lines.size(); ++i)
        if (lines[i] == title + ":" && IsDashLine(lines[i + 1])) return i;
    return std::string::npos;
}

// A framed table below its title: cell rows (their cells) and caption rows (one text, cells empty).
struct TableRow {
    bool IsCaption = false;
    std::string Caption;
    std::vector<std::string> Cells;
};

std::vector<TableRow> ReadTable(const std::vector<std::string>& lines, size_t title) {
    std::vector<TableRow> rows;
    // The layout is: title, dash line, header at title + 2, then a line at title + 3 that is
    // skipped unread. Data rows start at title + 4.
    if (title == std::string::npos || title + 3 >= lines.size()) return rows;
    const std::string& head = lines[title + 2];
    if (head.size() < 2 || head.front() != '|' || head.back() != '|') return rows;
    std::vector<size_t> bars;
    // The header's '|' positions set the columns: "| A | B |" gives bars 0, 4 and 8, so two cells.
    for (size_t i = 0; i < head.size(); ++i)
        if (head[i] == '|') bars.push_back(i);
    for (size_t i = title + 4; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.size() < 2 || l.front() != '|') break;                     // the closing dash line or the end
        if (l.back() == '|' && AllOf(l, 1, l.size() - 1, '-')) continue; // a line between groups
        // A row counts as cells only when it has the header's length and a '|' at every bar.
        // Otherwise the whole line is one caption, such as a thread or leak header.
        bool cells = l.size() == head.size();
        for (size_t b : bars) cells = cells && l[b] == '|';
        TableRow r;
        if (cells) {
            for (size_t b = 0; b + 1 < bars.size(); ++b)
                r.Cells.push_back(Trimmed(l.substr(bars[b] + 1, bars[b + 1] - bars[b] - 1)));
        } else {
            r.IsCaption = true;
            // The caption drops the leading '|' and a trailing '|' if present, then is trimmed.
            r.Caption = Trimmed(l.substr(1, l.back() == '|' ? l.size() - 2 : l.size() - 1));
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// A missing cell reads as empty, so short rows cannot index past their cells.
std::string Cell(const TableRow& r, size_t i) { return i < r.Cells.size() ? r.Cells[i] : std::string(); }

// At least 8 hexadecimal digits, as the list pages show addresses.
std::string ShortHex(std::string s) {
    size_t zeros = 0;
    while (zeros < s.size() && s.size() - zeros > 8 && s[zeros] == '0') ++zeros;
    return s.substr(zeros);
}

std::string ReportDialogDataBaseName(const std::string& path) {
    size_t s = path.find_last_of('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

std::string KBytes(const std::string& number) {
    // Text not starting with a digit, such as empty or "?", is shown as is. Otherwise the leading
    // digits are parsed and formatted as kilobytes.
    if (number.empty() || !std::isdigit(static_cast<unsigned char>(number[0]))) return number;
    return FormatKBytes(std::strtoull(number.c_str(), nullptr, 10));
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The block colour: the exception's thread and leaks dark red, running threads navy, others grey.
int BlockData(const std::string& caption, const TTrivaneModuleOptions& options) {
    // The exception test runs first, so a caption starting with "*" gets 3 even if it names a
    // running thread. A leak caption may carry a leading "+".
    if (StartsWith(caption, "*") || StartsWith(caption, options.ExpandedText(msg::ThreadException) + ":") ||
        StartsWith(caption, options.ExpandedText(msg::LeakCaption)) ||
        StartsWith(caption, "+" + options.ExpandedText(msg::LeakCaption)))
        return 3;
    if (StartsWith(caption, options.ExpandedText(msg::ThreadRunning) + ":")) return 1;
    return 2;
}

// The value of the field captioned caption in the section titled section, continuation lines
// joined with line breaks.
std::string FieldValue(const std::vector<std::string>& lines, size_t to, const std::string& section,
                       const std::string& caption) {
    bool inSection = false;
    for (size_t i = 0; i < to; ++i) {
        const std::string& l = lines[i];
        // Any unindented line ending in ':' starts a new section. Only fields under the one
        // matching section are considered.
        if (!l.empty() && l[0] != ' ' && l.back() == ':') {
            inSection = l == section + ":";
            continue;
        }
        // Field lines start with two spaces and a digit. The name runs from the first space after
        // column 2 up to ": ", and is compared trimmed with caption.
        if (!inSection || l.size() < 4 || l[0] != ' ' || l[1] != ' ' || !std::isdigit(static_cast<unsigned char>(l[2])))
            continue;
        size_t name = l.find(' ', 2);
        size_t colon = l.find(": ", name == std::string::npos ? 0 : name);
        if (name == std::string::npos || colon == std::string::npos || Trimmed(l.substr(name, colon - name)) != caption)
            continue;
        std::string value = Trimmed(l.substr(colon + 2));
        for (size_t j = i + 1; j < to; ++j) {
            const std::string& c = lines[j];
            // A continuation line must be blank through the colon's column; a shorter or non-blank
            // line ends the value. Parts are joined with "\n", not CRLF.
            if (c.size() <= colon || !AllOf(c, 0, colon + 1, ' ')) break;
            value += "\n" + Trimmed(c);
        }
        return value;
    }
    return {};
}

} // namespace

CrashDialogData DialogDataFromReport(const std::string& report, const TTrivaneModuleOptions& options) {
    CrashDialogData data;
    auto T = [&](int i) { return options.ExpandedText(i); };
    const std::vector<std::string> lines = SplitLines(report);
    const size_t stack = FindTitle(lines, 0, T(msg::DlgCallStackHeader));
    // The general text is everything above the call-stack title, or the whole report when there is
    // none.
    const size_t generalEnd = stack == std::string::npos ? lines.size() : stack;
    data.GeneralText = JoinLines(lines, 0, generalEnd);
    // The field search stops at generalEnd, so table lines are never read as fields.
    data.ExceptionMessage = FieldValue(lines, generalEnd, T(msg::ExcHeader), T(msg::ExcMessage));
    // Without a call-stack title no later section is looked for.
    if (stack == std::string::npos) return data;

    for (const TableRow& r : ReadTable(lines, stack)) {
        CrashStackRow row;
        if (r.IsCaption) {
            row.IsBlock = true;
            row.Caption = r.Caption;
            row.Data = BlockData(r.Caption, options);
        } else {
            row.Texts = {ShortHex(Cell(r, 0)), ReportDialogDataBaseName(Cell(r, 1)),
                         Cell(r, 2),           Cell(r, 3),
                         Cell(r, 4),           Cell(r, 5)};
        }
        data.CallStack.push_back(std::move(row));
    }
    // ReadTable returns nothing for npos, so a missing section just leaves its list empty.
    const size_t modules = FindTitle(lines, stack + 1, T(msg::DlgModulesHeader));
    for (const TableRow& r : ReadTable(lines, modules)) {
        if (r.IsCaption) continue;
        CrashModuleRow m;
        m.Handle = ShortHex(Cell(r, 0));
        m.Name = Cell(r, 1);
        m.Description = Cell(r, 2);
        m.Version = Cell(r, 3);
        m.Size = KBytes(Cell(r, 4));
        m.Modified = Cell(r, 5);
        m.Path = Cell(r, 6);
        m.Image = m.Name.find(".so") != std::string::npos ? 0 : 2;
        data.Modules.push_back(std::move(m));
    }
    const size_t processes =
        FindTitle(lines, modules == std::string::npos ? stack + 1 : modules + 1, T(msg::DlgProcessesHeader));
    for (const TableRow& r : ReadTable(lines, processes)) {
        if (r.IsCaption) continue;
        CrashProcessRow p;
        p.ID = Cell(r, 0);
        p.Name = Cell(r, 1);
        p.Description = Cell(r, 2);
        p.Version = Cell(r, 3);
        p.Memory = KBytes(Cell(r, 4));
        p.Priority = Cell(r, 5);
        p.Threads = Cell(r, 6);
        p.Path = Cell(r, 7);
        data.Processes.push_back(std::move(p));
    }
    size_t after =
        std::max({stack, modules == std::string::npos ? 0 : modules, processes == std::string::npos ? 0 : processes}) +
        1;
    size_t listing = std::string::npos, cpu = std::string::npos;
    for (size_t i = after; i < lines.size(); ++i) {
        // An assembler title is taken only before the registers title. The assembler text runs up
        // to the registers title or the report's end.
        if (listing == std::string::npos && cpu == std::string::npos && lines[i] == T(msg::DlgAssemblerHeader) + ":")
            listing = i;
        if (cpu == std::string::npos && lines[i] == T(msg::CpuRegisters) + ":") cpu = i;
    }
    if (listing != std::string::npos)
        data.AssemblerText = JoinLines(lines, listing, cpu == std::string::npos ? lines.size() : cpu);
    if (cpu != std::string::npos) data.CPUText = JoinLines(lines, cpu, lines.size());
    return data;
}

namespace {

bool chineseTexts(const TTrivaneModuleOptions& options) {
    // Case-insensitive, so "chinese" also selects the Chinese texts.
    return QString::fromStdString(options.data().Language).compare(QStringLiteral("Chinese"), Qt::CaseInsensitive) == 0;
}

// The Chinese words of the texts the report shares with the dialogs.
const char* chineseWord(int index) {
    // Indexes without a case give nullptr, and ShownText then keeps the expanded text.
    switch (index) {
    case msg::DlgModulesHeader: return "模块信息";
    case msg::DlgProcessesHeader: return "进程信息";
    case msg::DlgAssemblerHeader: return "汇编信息";
    case msg::StackAddress: return "地址";
    case msg::StackModule: return "模块";
    case msg::StackUnit: return "单元";
    case msg::StackClass: return "类";
    case msg::StackProcedure: return "过程/方法";
    case msg::StackLine: return "行号";
    case msg::ThreadMain: return "主线程";
    case msg::ThreadException: return "异常线程";
    case msg::ThreadRunning: return "运行中的线程";
    case msg::ThreadCalling: return "创建者线程";
    case msg::ThreadId: return "线程 ID";
    case msg::ThreadPriority: return "线程优先级";
    case msg::ThreadClass: return "线程类";
    case msg::LeakCaption: return "内存泄漏";
    case msg::ModuleHandle: return "句柄";
    case msg::ModuleName:
    case msg::ProcessName: return "名称";
    case msg::ModuleDescription:
    case msg::ProcessDescription: return "描述";
    case msg::ModuleVersion:
    case msg::ProcessVersion: return "版本";
    case msg::ModuleSize: return "大小";
    case msg::ModuleLastModified: return "修改时间";
    case msg::ModulePath:
    case msg::ProcessPath: return "路径";
    case msg::ProcessId: return "ID";
    case msg::ProcessMemory: return "内存";
    case msg::ProcessPriority: return "优先级";
    case msg::ProcessThreads: return "线程数";
    case msg::CpuRegisters: return "寄存器";
    case msg::CpuStack: return "栈";
    case msg::CpuMemoryDump: return "内存转储";
    default: return nullptr;
    }
}

// The words of a thread caption ("*Exception Thread: ID=7; Priority=Normal; Class=; [Main]"), as
// the report's call-stack table writes them.
struct CaptionWord {
    const char* English;
    const char* Chinese;
};
const CaptionWord kCaptionWords[] = {
    {"Exception Thread", "异常线程"},
    {"Running Thread", "运行中的线程"},
    {"Calling Thread", "创建者线程"},
    {"Priority", "优先级"},
    {"Class", "类"},
    {"Main", "主线程"},
};

// Both the spaced and the hyphenated spellings are listed so either form matches.
const CaptionWord kPriorities[] = {
    {"Time Critical", "实时关键"},
    {"Highest", "最高"},
    {"Above Normal", "高于正常"},
    {"Above-Normal", "高于正常"},
    {"Normal", "正常"},
    {"Below Normal", "低于正常"},
    {"Below-Normal", "低于正常"},
    {"Lowest", "最低"},
    {"Idle", "空闲"},
    {"Low", "低"},
    {"High", "高"},
    {"Real-Time", "实时"},
};

} // namespace

std::string ShownText(const TTrivaneModuleOptions& options, int index) {
    const std::string text = options.ExpandedText(index);
    // Out-of-range indexes and non-Chinese languages get the expanded text unchanged.
    if (!chineseTexts(options) || index < 0 || index >= kTextCount) return text;
    const char* chinese = chineseWord(index);
    // The Chinese word replaces the text only while it still equals its default, so a text the
    // user has customised is kept.
    return chinese && text == DefaultTexts()[static_cast<size_t>(index)] ? chinese : text;
}

std::string ShownPriority(const std::string& priority, const TTrivaneModuleOptions& options) {
    if (!chineseTexts(options)) return priority;
    // Matching is exact and case-sensitive; an unlisted priority comes back unchanged.
    for (const CaptionWord& w : kPriorities)
        if (priority == w.English) return w.Chinese;
    return priority;
}

std::string ShownThreadCaption(const std::string& caption, const TTrivaneModuleOptions& options) {
    if (!chineseTexts(options)) return caption;
    // "<kind>: ID=<n>; Priority=<p>; Class=<c>; [Main] (name)": the thread's own name stays.
    static const QRegularExpression re(QStringLiteral(
        R"(^(\*?)(Exception Thread|Running Thread|Calling Thread): ID=(\d+); Priority=([^;]*)(; Class=([^;]*?))?(; \[Main\])?( \(.*\))?$)"));
    const QRegularExpressionMatch m = re.match(QString::fromStdString(caption));
    // Captions that do not fit the pattern, such as leak captions, are returned as given.
    if (!m.hasMatch()) return caption;
    auto word = [](const QString& english) {
        for (const CaptionWord& w : kCaptionWords)
            if (english == QLatin1String(w.English)) return QString::fromUtf8(w.Chinese);
        return english;
    };
    // The '*' marker, the ID, the class value and a trailing parenthesised name are copied. The
    // kind, priority and Main mark are replaced, and the separators become full-width colon and
    // semicolon.
    QString out = m.captured(1) + word(m.captured(2)) + QStringLiteral("：ID=") + m.captured(3) +
                  QStringLiteral("；优先级=") +
                  QString::fromStdString(ShownPriority(m.captured(4).toStdString(), options));
    if (m.capturedLength(5) > 0) out += QStringLiteral("；类=") + m.captured(6);
    if (m.capturedLength(7) > 0) out += QStringLiteral("；[主线程]");
    out += m.captured(8);
    return out.toStdString();
}

std::string ShownPageText(const std::string& text, const TTrivaneModuleOptions& options) {
    if (!chineseTexts(options)) return text;
    std::string out;
    size_t start = 0;
    // Lines are split on CRLF and rejoined with CRLF, so the line breaks survive; a trailing CRLF
    // is kept.
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        const size_t stop = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, stop - start);
        // A label line ("Registers:", "Assembler Information:") of the page; the ASCII colon keeps
        // the line a title for the page's colouring.
        for (int index : {int(msg::CpuRegisters), int(msg::DlgAssemblerHeader)})
            if (line == options.ExpandedText(index) + ":") line = ShownText(options, index) + ":";
        // "Stack:" and "Memory Dump:" head two columns, the second at column 37.
        const std::string stack = options.ExpandedText(msg::CpuStack) + ":",
                          dump = options.ExpandedText(msg::CpuMemoryDump) + ":";
        // This matches only a line that is "Stack:", spaces, then "Memory Dump:" and nothing else.
        if (line.rfind(stack, 0) == 0 && line.size() > stack.size() && line.substr(line.size() - dump.size()) == dump &&
            line.find_first_not_of(' ', stack.size()) == line.size() - dump.size()) {
            const std::string left = ShownText(options, msg::CpuStack) + ":";
            // A Chinese character takes two columns of the fixed font.
            const int width = QString::fromStdString(left).size() * 2 - 1;
            line = left + std::string(static_cast<size_t>(std::max(1, 37 - width)), ' ') +
                   ShownText(options, msg::CpuMemoryDump) + ":";
        }
        out += line;
        if (end == std::string::npos) break;
        out += "\r\n";
        start = end + 2;
    }
    return out;
}

std::string MessageForUser(const std::string& message, const TTrivaneModuleOptions& options) {
    if (QString::fromStdString(options.data().Language).compare(QStringLiteral("Chinese"), Qt::CaseInsensitive) != 0)
        return message;
    struct Rule {
        const char* Pattern;
        const char* Chinese;
    };
    // The texts the report writes for a signal (see the exception section), with a full stop.
    static const Rule rules[] = {
        {R"(^Signal (\d+) \((SIG\w+|SIG\?)\) sent by process (\d+) \(user (\d+)\)\.$)",
         "进程 $3（用户 $4）向程序发送了信号 $1（$2）。"},
        {R"(^Access violation at address ([0-9A-F]+) in module '([^']*)'\. Write of address ([0-9A-F]+)\.$)",
         "模块“$2”中地址 $1 处的指令写入地址 $3 时发生访问冲突。"},
        {R"(^Access violation at address ([0-9A-F]+) in module '([^']*)'\. Read of address ([0-9A-F]+)\.$)",
         "模块“$2”中地址 $1 处的指令读取地址 $3 时发生访问冲突。"},
        {R"(^Stack overflow\.$)", "栈溢出。"},
        {R"(^Abnormal program termination \(SIGABRT\)\.$)", "程序异常终止（SIGABRT）。"},
        {R"(^Illegal instruction \(SIGILL\)\.$)", "非法指令（SIGILL）。"},
        {R"(^Arithmetic error \(SIGFPE\)\.$)", "算术运算错误（SIGFPE）。"},
        {R"(^Trace or breakpoint trap \(SIGTRAP\)\.$)", "跟踪或断点陷阱（SIGTRAP）。"},
        {R"(^External exception \(signal (\d+)\)\.$)", "外部异常（信号 $1）。"},
        {R"(^Unknown error message\.$)", "未知错误信息。"},
    };
    const QString text = QString::fromStdString(message);
    // The rules are tried in order and the first full match wins. A message matching none comes
    // back unchanged.
    for (const Rule& r : rules) {
        const QRegularExpression re(QString::fromUtf8(r.Pattern));
        const QRegularExpressionMatch m = re.match(text);
        if (!m.hasMatch()) continue;
        QString out = QString::fromUtf8(r.Chinese);
        // "Signal 11 (SIGSEGV) sent by process 1234 (user 1000)." sets $1=11, $2=SIGSEGV, $3=1234
        // and $4=1000. Replacing from the highest group down keeps "$1" from matching the start of
        // a longer placeholder.
        for (int i = re.captureCount(); i >= 1; --i) out.replace(QStringLiteral("$%1").arg(i), m.captured(i));
        return out.toStdString();
    }
    return message;
}

} // namespace qm::crash
