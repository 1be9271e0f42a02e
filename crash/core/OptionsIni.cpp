/*
 * Converts a module's crash options to and from an INI text. OptionsToIni walks a static table of
 * fields, each holding a key, a getter and a putter built from templates over member pointers, and
 * writes [Options], then [Texts] and one [FilterN] section per filter, with each value's meaning
 * as a ";" comment line. ApplyOptionsIni parses the text line by line into a working copy of the
 * options and checks every value through the same table. Only when the whole text is valid does it
 * assign the copy and the leak-catcher byte back, so one bad line leaves both unchanged. Password
 * keys are refused in the text and never written.
 */
#include "crash/core/OptionsIni.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <map>
#include <type_traits>
#include <vector>

namespace qm::crash {

namespace {

// Drops spaces, tabs, hyphens and underscores and lowercases the rest, so "Smtp-Host", "SMTP_HOST"
// and "smtphost" all match the same key; section names, keys and table keys are all compared in
// this form.
std::string normalized(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '-' && c != '_')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Backslash-escapes the characters that would break a one-line value, so a newline becomes the two
// characters "\n" and a tab "\t", and trimming on reading cannot eat a tab.
std::string escaped(const std::string& v) {
    std::string out;
    for (char c : v) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    // Reading trims spaces at both ends and strips one outer pair of quotes. A value with an edge
    // space, or one that begins with a quote, is therefore wrapped in quotes: " a" is written as
    // "\" a\"", and "\"x\"" as "\"\"x\"\"", which reads back as "\"x\"".
    const bool quote = !out.empty() && (out.front() == ' ' || out.back() == ' ' || out.front() == '"');
    return quote ? '"' + out + '"' : out;
}

bool unescaped(std::string_view v, std::string& out) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    out.clear();
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\') {
            out += v[i];
            continue;
        }
        if (++i == v.size()) return false;
        switch (v[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: return false;
        }
    }
    return true;
}

// Reads decimal, or hex after "0x" or "0X", and requires every character to be a digit. "0x" alone
// is read as decimal and fails on the "x"; signs are rejected, and overflow fails through
// from_chars. Example: "0x3F" with max 255 gives 63 and true, while "300" with max 255 gives
// false.
bool parseNumber(std::string_view v, uint64_t max, uint64_t& out) {
    int base = 10;
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        v.remove_prefix(2);
        base = 16;
    }
    if (v.empty()) return false;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out, base);
    return ec == std::errc() && p == v.data() + v.size() && out <= max;
}

// Uppercase hex with a "0x" prefix, such as 0x30 giving "0x30"; 24 bytes hold the prefix, 16
// digits and the terminator.
std::string optionsIniHex(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
    return b;
}

// One option: how it is written, how a value is applied (false: not a valid value) and what its
// values mean (a comment in the dump; empty for free text).
struct Field {
    const char* Key;
    // Renders the field's current value as it is written after "=".
    std::string (*Get)(const ModuleOptionsData&);
    // Parses the raw value and stores it through the options' setters, so Changed runs on the
    // object given.
    bool (*Put)(TTrivaneModuleOptions&, std::string_view);
    const char* Meaning = "";
};

// A free-text field, written escaped and quoted when needed.
template <auto Member>
std::string getText(const ModuleOptionsData& d) {
    return escaped(d.*Member);
}

// Stores through Set only after the escapes decode, so a bad escape leaves the field as it was.
template <auto Member>
bool putText(TTrivaneModuleOptions& o, std::string_view v) {
    std::string s;
    if (!unescaped(v, s)) return false;
    o.Set(Member, std::move(s));
    return true;
}

// The plain type of the member the pointer names, such as uint16_t for SMTPPort; bool is told
// apart from the integers through it.
template <auto Member>
using MemberType = std::remove_cvref_t<decltype(std::declval<ModuleOptionsData>().*Member)>;

// A bool is written as 1 or 0 and a signed count in decimal. An unsigned number is written in hex
// when Hex is set (the bit sets), else in decimal.
template <auto Member, bool Hex>
std::string getNumber(const ModuleOptionsData& d) {
    using T = MemberType<Member>;
    if constexpr (std::is_same_v<T, bool>) return d.*Member ? "1" : "0";
    else if constexpr (std::is_signed_v<T>) return std::to_string(static_cast<long long>(d.*Member));
    else return Hex ? optionsIniHex(d.*Member) : std::to_string(static_cast<unsigned long long>(d.*Member));
}

// Max: the highest value (0: the type's); Bits: a set whose only allowed bits these are (0: any).
// A signed number is a count or a time: never below 0.
template <auto Member, uint64_t Max = 0, uint64_t Bits = 0>
bool putNumber(TTrivaneModuleOptions& o, std::string_view v) {
    using T = MemberType<Member>;
    // Signed fields accept decimal only, with no hex and no minus; Max and Bits are not used on
    // this path. The upper bound is the field type's maximum, so "2147483648" for an int32_t
    // fails.
    if constexpr (std::is_signed_v<T>) {
        long long n = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (v.empty() || ec != std::errc() || p != v.data() + v.size() || n < 0 || n > std::numeric_limits<T>::max())
            return false;
        o.Set(Member, static_cast<T>(n));
    } else {
        uint64_t n = 0;
        // The bound is Max when given, 1 for a bool, else the type's maximum: 65535 for SMTPPort.
        // The Bits test then rejects any bit outside the mask; for LogSet's mask 0x3F, "0x40"
        // fails because 0x40 & ~0x3F is not zero.
        const uint64_t max = Max ? Max : std::is_same_v<T, bool> ? 1 : std::numeric_limits<T>::max();
        if (!parseNumber(v, max, n) || (Bits && (n & ~Bits))) return false;
        o.Set(Member, static_cast<T>(n));
    }
    return true;
}

// Index counts from 1 as the keys do, so WebSetting1 reads WebSettings[0].
template <int Index>
std::string getWebSetting(const ModuleOptionsData& d) {
    return escaped(d.WebSettings[Index - 1]);
}

// Goes through SetWebSetting, which takes the same 1-based index.
template <int Index>
bool putWebSetting(TTrivaneModuleOptions& o, std::string_view v) {
    std::string s;
    if (!unescaped(v, s)) return false;
    o.SetWebSetting(Index, std::move(s));
    return true;
}

// A switch whose setter does more than store the value.
template <auto Setter>
bool putSwitch(TTrivaneModuleOptions& o, std::string_view v) {
    // Accepts only 0 or 1, then calls the virtual setter rather than Set, so what SetActive or
    // SetFreezeActivate does beyond storing also happens.
    uint64_t n = 0;
    if (!parseNumber(v, 1, n)) return false;
    (o.*Setter)(n != 0);
    return true;
}

// The number is stored first, then passed through SetMaximumReports so its own rule applies: "0"
// is stored as 0 and then replaced by 1.
bool putMaximumReports(TTrivaneModuleOptions& o, std::string_view v) {
    if (!putNumber<&ModuleOptionsData::MaximumReports>(o, v)) return false;
    o.SetMaximumReports(o.data().MaximumReports);
    return true;
}

// QM_TEXT is free text, and QM_NUMBER a decimal within the type's range. QM_CHOICE adds a highest
// value and a meaning, and QM_SET writes hex and allows only the given bits.
#define QM_TEXT(key, member)                                                                                           \
    Field { key, &getText<&ModuleOptionsData::member>, &putText<&ModuleOptionsData::member> }
#define QM_NUMBER(key, member)                                                                                         \
    Field { key, &getNumber<&ModuleOptionsData::member, false>, &putNumber<&ModuleOptionsData::member> }
#define QM_CHOICE(key, member, max, meaning)                                                                           \
    Field { key, &getNumber<&ModuleOptionsData::member, false>, &putNumber<&ModuleOptionsData::member, max>, meaning }
#define QM_SET(key, member, bits, meaning)                                                                             \
    Field {                                                                                                            \
        key, &getNumber<&ModuleOptionsData::member, true>, &putNumber<&ModuleOptionsData::member, 0, bits>, meaning    \
    }

// In the order of the options table. Passwords (SMTP, web, proxy, tracker, zip) are left out.
const std::vector<Field>& fields() {
    // Built once; its order is the dump order, and lookups scan it by normalized key.
    // FreezeTimeout's limit keeps seconds times 1000 inside 32 bits: 4294967 × 1000 = 4294967000,
    // which is at most 4294967295.
    static const std::vector<Field> f = {
        QM_TEXT("UserEmail", UserEmail),
        QM_TEXT("SMTPHost", SMTPHost),
        QM_TEXT("SMTPUser", SMTPUser),
        QM_NUMBER("SMTPPort", SMTPPort),
        QM_TEXT("WebURL", WebURL),
        QM_TEXT("WebUser", WebUser),
        QM_CHOICE("WebPort", WebPort, 0xFFFF, "0 the port in WebURL (another port must be the one WebURL names)"),
        Field{"WebSetting1", &getWebSetting<1>, &putWebSetting<1>, "the tracker's user name"},
        Field{"WebSetting3", &getWebSetting<3>, &putWebSetting<3>, "the tracker's project or product"},
        Field{"WebSetting4", &getWebSetting<4>, &putWebSetting<4>, "the tracker's category or component"},
        Field{"WebSetting5", &getWebSetting<5>, &putWebSetting<5>, "the tracker's assigned-to field"},
        Field{"WebSetting6", &getWebSetting<6>, &putWebSetting<6>, "the tracker's trial ID field"},
        QM_NUMBER("GeneralSet", GeneralSet),
        QM_CHOICE("TerminateType", TerminateType, 2, "the terminate button: 0 none, 1 terminate, 2 restart"),
        Field{"FreezeSwitch", &getNumber<&ModuleOptionsData::FreezeActivate, false>,
              &putSwitch<&TTrivaneModuleOptions::SetFreezeActivate>, "the frozen-program watchdog: 0 off, 1 on"},
        // The watchdog counts milliseconds in 32 bits.
        QM_CHOICE("FreezeTimeout", FreezeTimeout, 4294967,
                  "seconds without an answer before it counts as frozen (0 never: no freeze is reported)"),
        Field{"ReportFieldSet", &getNumber<&ModuleOptionsData::ReportFieldSet, true>,
              &putNumber<&ModuleOptionsData::ReportFieldSet, 0xFFFFFFFFFFFFull>,
              "48 bits: bit N writes the report's general item N"},
        QM_CHOICE("DialogType", DialogType, 3,
                  "0 none (sent without asking when a send mode is set), 1 message box, 2 classic send dialog, 3 "
                  "detailed dialog"),
        QM_TEXT("Language", Language),
        QM_NUMBER("FirstFlagByte", FirstFlagByte),
        QM_CHOICE("FiltersSwitch", FiltersSwitch, 1, "the [FilterN] sections: 0 ignored, 1 applied"),
        QM_CHOICE("ReportInEmailBody", ReportInEmailBody, 1, "0 attached, 1 the report in the e-mail's body too"),
        QM_CHOICE("SaveLogSwitch", SaveLogSwitch, 1, "each report saved in the log file: 0 no, 1 yes"),
        QM_SET("LogSet", LogSet, 0x3F,
               "0x01 look for the same report in the log, 0x02 ask how to reproduce, 0x04 delete a log of another "
               "version, 0x08 the computer name in the log's name, 0x10 modules and processes lists, 0x20 "
               "instruction listing and CPU"),
        QM_SET("AttachmentSet", AttachmentSet, 0x3FF,
               "0x001 show the send dialogs and ask before sending, 0x002 the result box, 0x004 the whole log, 0x008 "
               "the report as .xml, 0x010 the screenshot, 0x020 the active window only, 0x040 the last HTML page, "
               "0x080 send in a thread, 0x100 the time in attachment names, 0x200 the computer name in them"),
        QM_CHOICE("InitialPage", InitialPage, 5,
                  "the detailed dialog's first page: 0 general, 1 call stack, 2 modules, 3 processes, 4 assembler, 5 "
                  "CPU"),
        Field{"MaximumReports", &getNumber<&ModuleOptionsData::MaximumReports, false>, &putMaximumReports,
              "most reports kept in the log (0 keeps 1)"},
        Field{"TerminateOfferCount", &getNumber<&ModuleOptionsData::TerminateOfferCount, false>,
              &putNumber<&ModuleOptionsData::TerminateOfferCount>,
              "the terminate or restart button is offered once a run has had more reports than this (0: from the "
              "first)"},
        QM_TEXT("OutputPath", OutputPath),
        QM_TEXT("EmailAddresses", EmailAddresses),
        QM_TEXT("EmailSubject", EmailSubject),
        QM_TEXT("EmailMessage", EmailMessage),
        QM_CHOICE("EmailSendMode", EmailSendMode, 3, "0 none, 1 the mail client, 2 SMTP client, 3 SMTP server"),
        QM_CHOICE("WebSendMode", WebSendMode, 6,
                  "0 none, 1 HTTP, 2 HTTPS, 3 FTP, 4 Bugzilla, 5 FogBugz, 6 Mantis (the trackers at WebURL)"),
        QM_TEXT("FileListSetting", FileListSetting),
        QM_SET("ExceptionDialogOptions", ExceptionDialogOptions, 0x3FF,
               "0x001 send ticked, 0x002 screenshot ticked, 0x004 copy shown, 0x008 details button, 0x010 details "
               "open, 0x020 on top, 0x040 painted caption, 0x080 sending may be unticked, 0x100 the screenshot may "
               "be unticked, 0x200 custom button"),
        Field{"AutoCloseTime", &getNumber<&ModuleOptionsData::AutoCloseTime, false>,
              &putNumber<&ModuleOptionsData::AutoCloseTime>,
              "seconds until the detailed dialog closes itself (0 never)"},
        QM_TEXT("SupportPageAddress", SupportPageAddress),
        QM_TEXT("HTMLTemplate", HTMLTemplate),
        QM_CHOICE("AutomaticAction", AutomaticAction, 2,
                  "after ErrorCountLimit errors within ErrorTimeWindow minutes: 0 nothing, 1 terminate, 2 restart"),
        Field{"ErrorCountLimit", &getNumber<&ModuleOptionsData::ErrorCountLimit, false>,
              &putNumber<&ModuleOptionsData::ErrorCountLimit>},
        Field{"ErrorTimeWindow", &getNumber<&ModuleOptionsData::ErrorTimeWindow, false>,
              &putNumber<&ModuleOptionsData::ErrorTimeWindow>},
        QM_SET("CallStackSet", CallStackSet, 0x0F,
               "0x01 and 0x02 which call-stack rows are shown, 0x04 main and exception threads, 0x08 other threads"),
        QM_SET("BehaviourOptions", BehaviourOptions, 0x1FF,
               "0x001 and 0x002 main and exception thread stacks, 0x004 other threads' stacks, 0x008 the main "
               "module's options, 0x010 copy the report when sending failed, 0x020 keep the unsent zip, 0x040 "
               "handled exceptions of the main thread, 0x080 the caller handles too, 0x100 exceptions an except "
               "block handled"),
        QM_NUMBER("FurtherByte", FurtherByte),
        QM_TEXT("ProxyHost", ProxyHost),
        QM_TEXT("ProxyUser", ProxyUser),
        QM_CHOICE("ProxyPort", ProxyPort, 0xFFFF, "0 no proxy port"),
        Field{"ActiveSwitch", &getNumber<&ModuleOptionsData::Active, false>,
              &putSwitch<&TTrivaneModuleOptions::SetActive>, "crash reporting: 0 off, 1 on"},
    };
    return f;
}

// Keys that hold a secret: refused with a pointer to the secrets file.
const std::vector<std::string>& secretKeys() {
    // Normalized forms, checked after an alias is mapped, so "Web-Password" is refused as well.
    static const std::vector<std::string> k = {"smtppassword", "webpassword", "proxypassword", "websetting2",
                                               "websetting7"};
    return k;
}

// Other spellings of a key: the code's field names.
const std::map<std::string, std::string>& aliases() {
    // Both sides are normalized, and the target is a key of the field table.
    static const std::map<std::string, std::string> a = {{"freezeactivate", "freezeswitch"},
                                                         {"active", "activeswitch"}};
    return a;
}

using FilterPut = bool (*)(TTrivaneExceptionFilter&, std::string_view);

// Writes straight into the filter being built; the default bound of 255 covers the whole byte, and
// the callers pass tighter bounds for the choices.
template <auto Member, uint64_t Max = 255>
bool putFilterByte(TTrivaneExceptionFilter& f, std::string_view v) {
    uint64_t n = 0;
    if (!parseNumber(v, Max, n)) return false;
    f.*Member = static_cast<uint8_t>(n);
    return true;
}

// Decodes straight into the filter's member, so on failure the member holds a partial value; the
// whole apply then fails anyway.
template <auto Member>
bool putFilterText(TTrivaneExceptionFilter& f, std::string_view v) {
    return unescaped(v, f.*Member);
}

// Keys in normalized form; a key not listed here makes the filter section fail.
const std::map<std::string, FilterPut>& filterKeys() {
    static const std::map<std::string, FilterPut> k = {
        {"kind", &putFilterByte<&TTrivaneExceptionFilter::Kind>},
        {"exceptionclassname", &putFilterText<&TTrivaneExceptionFilter::ExceptionClassName>},
        {"exceptionmessage", &putFilterText<&TTrivaneExceptionFilter::ExceptionMessage>},
        {"furtherbyte", &putFilterByte<&TTrivaneExceptionFilter::FurtherByte>},
        {"dialogtype", &putFilterByte<&TTrivaneExceptionFilter::DialogType, 4>},
        {"handlertype", &putFilterByte<&TTrivaneExceptionFilter::HandlerType, 2>},
        {"action", &putFilterByte<&TTrivaneExceptionFilter::Action, 2>},
    };
    return k;
}

// A trailing '\r' is dropped, so CR LF line ends read like LF.
std::string_view optionsIniTrimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The meaning text for a filter key, written as a comment in the dump and added to error messages.
const char* filterMeaning(const std::string& key) {
    if (key == "dialogtype") return "0 none, 1 as the options, 2 message box, 3 classic send dialog, 4 detailed dialog";
    if (key == "handlertype") return "2 the component reports the exception, 0 and 1 the program keeps it";
    if (key == "action") return "after the report: 0 nothing, 1 terminate, 2 restart";
    return "a number 0 to 255";
}

constexpr const char* kLeakCatcherMeaning = "0x01 the leak catcher on, 0x10 overruns and blocks freed twice reported";

// The port written in a URL ("scheme://user@host:port/..."); 0 when it names none.
uint16_t explicitPort(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return 0;
    std::string_view host = url.substr(scheme + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    if (const size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    const size_t colon = host.rfind(':');
    if (colon == std::string_view::npos || host.find(']', colon) != std::string_view::npos) return 0;
    uint64_t port = 0;
    return parseNumber(host.substr(colon + 1), 0xFFFF, port) ? static_cast<uint16_t>(port) : 0;
}

} // namespace

// Every field of the table is written, then LeakCatcher, then all 158 texts as Text0 to Text157,
// even empty ones. Filters are numbered from 1 in list order, so reading the output back gives the
// same list.
std::string OptionsToIni(const TTrivaneModuleOptions& options, uint8_t leakCatcher) {
    const auto& d = options.data();
    std::string out = "; Crash report options. Passwords go into the secrets file, not here.\n[Options]\n";
    for (const Field& f : fields()) {
        if (*f.Meaning) out += std::string("; ") + f.Meaning + "\n";
        out += std::string(f.Key) + "=" + f.Get(d) + "\n";
    }
    out += std::string("; ") + kLeakCatcherMeaning + "\nLeakCatcher=" + optionsIniHex(leakCatcher) + "\n";
    out += "\n[Texts]\n";
    for (int i = 0; i < kTextCount; ++i) out += "Text" + std::to_string(i) + "=" + escaped(d.Texts[i]) + "\n";
    for (size_t i = 0; i < d.ExceptionsFilters.size(); ++i) {
        const auto& f = d.ExceptionsFilters[i];
        out += "\n[Filter" + std::to_string(i + 1) + "]\n";
        out += "Kind=" + std::to_string(f.Kind) + "\n";
        out += "ExceptionClassName=" + escaped(f.ExceptionClassName) + "\n";
        out += "ExceptionMessage=" + escaped(f.ExceptionMessage) + "\n";
        out += "FurtherByte=" + std::to_string(f.FurtherByte) + "\n";
        out += std::string("; ") + filterMeaning("dialogtype") + "\nDialogType=" + std::to_string(f.DialogType) + "\n";
        out +=
            std::string("; ") + filterMeaning("handlertype") + "\nHandlerType=" + std::to_string(f.HandlerType) + "\n";
        out += std::string("; ") + filterMeaning("action") + "\nAction=" + std::to_string(f.Action) + "\n";
    }
    return out;
}

namespace {
// A WebPort other than the port WebURL names: the report would go to the wrong one.
std::string portConflict(const ModuleOptionsData& d) {
    // No conflict when either side is 0 or both agree. WebPort 8080 with a WebURL naming 8443
    // gives the message.
    const uint16_t urlPort = explicitPort(d.WebURL);
    if (d.WebPort == 0 || urlPort == 0 || urlPort == d.WebPort) return {};
    return "WebPort=" + std::to_string(d.WebPort) + " differs from the port of WebURL (" + std::to_string(urlPort) +
           "): the report would go to WebPort; set WebPort=0 to use the URL's port";
}
} // namespace

// Returns false with error as "line N: why" on the first problem; options and leakCatcher are
// changed only on success.
bool ApplyOptionsIni(std::string_view text, TTrivaneModuleOptions& options, uint8_t& leakCatcher, std::string& error) {
    // A separate copy holds every change, so a later bad line cannot leave the options
    // half-applied; its setters call Changed on the copy only.
    TTrivaneModuleOptions work(options.data().ModuleName);
    work.Assign(&options);
    uint8_t leak = leakCatcher;
    // Keyed by section number, so the list comes out in number order whatever order the sections
    // appear in: [Filter3] before [Filter1] still gives 1 then 3, and gaps close up. A repeated
    // [FilterN] adds to the same filter.
    std::map<int, TTrivaneExceptionFilter> filters;
    bool anyFilter = false;
    enum class Section { None, Options, Texts, Filter } section = Section::None;
    int filterNumber = 0;
    int lineNo = 0;
    int portLine = 0, urlLine = 0; // where this INI sets WebPort and WebURL
    // A UTF-8 byte-order mark at the start is skipped.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = optionsIniTrimmed(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        ++lineNo;
        // A ';' or '#' counts as a comment only at the start of a trimmed line; one inside a value
        // is kept as part of it.
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail("a section name needs a closing \"]\"");
            // Normalized, so "[Filter 2]" and "[FILTER_2]" are accepted.
            const std::string name = normalized(line.substr(1, line.size() - 2));
            if (name == "options") section = Section::Options;
            else if (name == "texts") section = Section::Texts;
            else if (name.rfind("filter", 0) == 0) {
                uint64_t n = 0;
                // The part after "filter" must be a number from 1 to 9999: "[Filter0]" and
                // "[Filterx]" fail.
                if (!parseNumber(std::string_view(name).substr(6), 9999, n) || n == 0)
                    return fail("a filter section is named [Filter1], [Filter2] ...");
                section = Section::Filter;
                filterNumber = static_cast<int>(n);
                // Creates the filter with its defaults even when the section has no keys, so an
                // empty [Filter1] still adds a filter.
                filters[filterNumber];
                anyFilter = true;
            } else return fail("unknown section [" + std::string(line.substr(1, line.size() - 2)) + "]");
            continue;
        }
        // Splits at the first '=', so a value may contain '=' itself.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected key=value");
        const std::string_view rawKey = optionsIniTrimmed(line.substr(0, eq));
        std::string key = normalized(rawKey);
        const std::string_view value = optionsIniTrimmed(line.substr(eq + 1));
        const std::string shown(rawKey);
        switch (section) {
        case Section::None: return fail("\"" + shown + "\" stands before any section");
        case Section::Options: {
            // Mapped before the secret and table checks, so "FreezeActivate" is handled as
            // FreezeSwitch.
            if (auto a = aliases().find(key); a != aliases().end()) key = a->second;
            if (std::find(secretKeys().begin(), secretKeys().end(), key) != secretKeys().end())
                return fail("\"" + shown + "\" is a password: it belongs in the secrets file " +
                            SecretStore::DefaultFileName() + ", not in the options");
            // LeakCatcher is not in the field table, and only the two leak-catcher bits are
            // allowed in it.
            if (key == "leakcatcher") {
                uint64_t n = 0;
                if (!parseNumber(value, 0xFF, n) || (n & ~uint64_t(kLeakCatcherOn | kLeakCatcherCheckOverruns)))
                    return fail("bad value for LeakCatcher: " + std::string(value) + " (" + kLeakCatcherMeaning + ")");
                leak = static_cast<uint8_t>(n);
                break;
            }
            auto f = std::find_if(fields().begin(), fields().end(),
                                  [&](const Field& x) { return normalized(x.Key) == key; });
            if (f == fields().end()) return fail("unknown option \"" + shown + "\"");
            // The field's putter works on the copy; its false is turned into a message with the
            // value and, when there is one, its meaning.
            if (!f->Put(work, value)) {
                std::string why = "bad value for " + std::string(f->Key) + ": " + std::string(value);
                if (*f->Meaning) why += std::string(" (") + f->Meaning + ")";
                return fail(why);
            }
            // Records where this text sets the two, for the conflict check after the loop.
            if (key == "webport" || key == "weburl") (key == "webport" ? portLine : urlLine) = lineNo;
            break;
        }
        case Section::Texts: {
            uint64_t n = 0;
            std::string s;
            // The number after "text" must be between 0 and 157; "Text158" fails.
            if (key.rfind("text", 0) != 0 || !parseNumber(std::string_view(key).substr(4), kTextCount - 1, n))
                return fail("texts are named Text0 to Text" + std::to_string(kTextCount - 1));
            if (!unescaped(value, s)) return fail("bad escape in " + shown);
            work.SetText(static_cast<int>(n), std::move(s));
            break;
        }
        case Section::Filter: {
            auto f = filterKeys().find(key);
            if (f == filterKeys().end()) return fail("unknown filter key \"" + shown + "\"");
            // operator[] reaches the filter that the current section header created.
            if (!f->second(filters[filterNumber], value))
                return fail("bad value for " + shown + ": " + std::string(value) + " (" + filterMeaning(key) + ")");
            break;
        }
        }
    }
    // Checked once after all lines, so the order of WebPort and WebURL does not matter. The copy
    // also holds values this text did not set; when neither line is in the text, the reported line
    // is 0.
    if (const std::string conflict = portConflict(work.data()); !conflict.empty()) {
        lineNo = std::max(portLine, urlLine); // the line that set the second of the two
        return fail(conflict);
    }
    // Without any filter section the existing filters stay; with one or more, the parsed list
    // replaces them all.
    if (anyFilter) {
        std::vector<TTrivaneExceptionFilter> list;
        for (auto& [n, f] : filters) list.push_back(std::move(f));
        work.SetFilters(std::move(list));
    }
    // All lines passed, so the copy replaces the options through Assign and the leak byte is
    // handed back.
    options.Assign(&work);
    leakCatcher = leak;
    return true;
}

} // namespace qm::crash
