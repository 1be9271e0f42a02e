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

std::string normalized(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '-' && c != '_')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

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

std::string hex(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
    return b;
}

// One option: how it is written and how a value is applied (false: not a valid value).
struct Field {
    const char* Key;
    std::string (*Get)(const ModuleOptionsData&);
    bool (*Put)(TTrivaneModuleOptions&, std::string_view);
};

template <auto Member>
std::string getText(const ModuleOptionsData& d) {
    return escaped(d.*Member);
}

template <auto Member>
bool putText(TTrivaneModuleOptions& o, std::string_view v) {
    std::string s;
    if (!unescaped(v, s)) return false;
    o.Set(Member, std::move(s));
    return true;
}

template <auto Member>
using MemberType = std::remove_cvref_t<decltype(std::declval<ModuleOptionsData>().*Member)>;

template <auto Member, bool Hex>
std::string getNumber(const ModuleOptionsData& d) {
    using T = MemberType<Member>;
    if constexpr (std::is_same_v<T, bool>) return d.*Member ? "1" : "0";
    else if constexpr (std::is_signed_v<T>) return std::to_string(static_cast<long long>(d.*Member));
    else return Hex ? hex(d.*Member) : std::to_string(static_cast<unsigned long long>(d.*Member));
}

template <auto Member, uint64_t Max = 0>
bool putNumber(TTrivaneModuleOptions& o, std::string_view v) {
    using T = MemberType<Member>;
    if constexpr (std::is_signed_v<T>) {
        long long n = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (v.empty() || ec != std::errc() || p != v.data() + v.size() || n < std::numeric_limits<T>::min() ||
            n > std::numeric_limits<T>::max())
            return false;
        o.Set(Member, static_cast<T>(n));
    } else {
        uint64_t n = 0;
        const uint64_t max = Max ? Max : std::is_same_v<T, bool> ? 1 : std::numeric_limits<T>::max();
        if (!parseNumber(v, max, n)) return false;
        o.Set(Member, static_cast<T>(n));
    }
    return true;
}

template <int Index>
std::string getWebSetting(const ModuleOptionsData& d) {
    return escaped(d.WebSettings[Index - 1]);
}

template <int Index>
bool putWebSetting(TTrivaneModuleOptions& o, std::string_view v) {
    std::string s;
    if (!unescaped(v, s)) return false;
    o.SetWebSetting(Index, std::move(s));
    return true;
}

#define QM_TEXT(key, member)                                                                                           \
    Field { key, &getText<&ModuleOptionsData::member>, &putText<&ModuleOptionsData::member> }
#define QM_NUMBER(key, member)                                                                                         \
    Field { key, &getNumber<&ModuleOptionsData::member, false>, &putNumber<&ModuleOptionsData::member> }
#define QM_SET(key, member)                                                                                            \
    Field { key, &getNumber<&ModuleOptionsData::member, true>, &putNumber<&ModuleOptionsData::member> }

// In the order of the options table. Passwords (SMTP, web, proxy, tracker, zip) are left out.
const std::vector<Field>& fields() {
    static const std::vector<Field> f = {
        QM_TEXT("UserEmail", UserEmail),
        QM_TEXT("SMTPHost", SMTPHost),
        QM_TEXT("SMTPUser", SMTPUser),
        QM_NUMBER("SMTPPort", SMTPPort),
        QM_TEXT("WebURL", WebURL),
        QM_TEXT("WebUser", WebUser),
        QM_NUMBER("WebPort", WebPort),
        Field{"WebSetting1", &getWebSetting<1>, &putWebSetting<1>},
        Field{"WebSetting3", &getWebSetting<3>, &putWebSetting<3>},
        Field{"WebSetting4", &getWebSetting<4>, &putWebSetting<4>},
        Field{"WebSetting5", &getWebSetting<5>, &putWebSetting<5>},
        Field{"WebSetting6", &getWebSetting<6>, &putWebSetting<6>},
        QM_SET("GeneralSet", GeneralSet),
        QM_NUMBER("TerminateType", TerminateType),
        Field{"FreezeSwitch", &getNumber<&ModuleOptionsData::FreezeActivate, false>,
              [](TTrivaneModuleOptions& o, std::string_view v) {
                  uint64_t n = 0;
                  if (!parseNumber(v, 1, n)) return false;
                  o.SetFreezeActivate(n != 0);
                  return true;
              }},
        QM_NUMBER("FreezeTimeout", FreezeTimeout),
        Field{"ReportFieldSet", &getNumber<&ModuleOptionsData::ReportFieldSet, true>,
              &putNumber<&ModuleOptionsData::ReportFieldSet, 0xFFFFFFFFFFFFull>},
        QM_NUMBER("DialogType", DialogType),
        QM_TEXT("Language", Language),
        QM_NUMBER("FirstFlagByte", FirstFlagByte),
        QM_NUMBER("FiltersSwitch", FiltersSwitch),
        QM_NUMBER("ReportInEmailBody", ReportInEmailBody),
        QM_NUMBER("SaveLogSwitch", SaveLogSwitch),
        QM_SET("LogSet", LogSet),
        QM_SET("AttachmentSet", AttachmentSet),
        QM_NUMBER("InitialPage", InitialPage),
        Field{"MaximumReports", &getNumber<&ModuleOptionsData::MaximumReports, false>,
              [](TTrivaneModuleOptions& o, std::string_view v) {
                  if (!putNumber<&ModuleOptionsData::MaximumReports>(o, v)) return false;
                  o.SetMaximumReports(o.data().MaximumReports);
                  return true;
              }},
        QM_NUMBER("TerminateOfferCount", TerminateOfferCount),
        QM_TEXT("OutputPath", OutputPath),
        QM_TEXT("EmailAddresses", EmailAddresses),
        QM_TEXT("EmailSubject", EmailSubject),
        QM_TEXT("EmailMessage", EmailMessage),
        QM_NUMBER("EmailSendMode", EmailSendMode),
        QM_NUMBER("WebSendMode", WebSendMode),
        QM_TEXT("FileListSetting", FileListSetting),
        QM_SET("ExceptionDialogOptions", ExceptionDialogOptions),
        QM_NUMBER("AutoCloseTime", AutoCloseTime),
        QM_TEXT("SupportPageAddress", SupportPageAddress),
        QM_TEXT("HTMLTemplate", HTMLTemplate),
        QM_NUMBER("AutomaticAction", AutomaticAction),
        QM_NUMBER("ErrorCountLimit", ErrorCountLimit),
        QM_NUMBER("ErrorTimeWindow", ErrorTimeWindow),
        QM_SET("CallStackSet", CallStackSet),
        QM_SET("BehaviourOptions", BehaviourOptions),
        QM_NUMBER("FurtherByte", FurtherByte),
        QM_TEXT("ProxyHost", ProxyHost),
        QM_TEXT("ProxyUser", ProxyUser),
        QM_NUMBER("ProxyPort", ProxyPort),
        Field{"ActiveSwitch", &getNumber<&ModuleOptionsData::Active, false>,
              [](TTrivaneModuleOptions& o, std::string_view v) {
                  uint64_t n = 0;
                  if (!parseNumber(v, 1, n)) return false;
                  o.SetActive(n != 0);
                  return true;
              }},
    };
    return f;
}

// Keys that hold a secret: refused with a pointer to the secrets file.
const std::vector<std::string>& secretKeys() {
    static const std::vector<std::string> k = {"smtppassword", "webpassword", "proxypassword", "websetting2",
                                               "websetting7"};
    return k;
}

// Other spellings of a key: the code's field names.
const std::map<std::string, std::string>& aliases() {
    static const std::map<std::string, std::string> a = {{"freezeactivate", "freezeswitch"},
                                                         {"active", "activeswitch"}};
    return a;
}

using FilterPut = bool (*)(TTrivaneExceptionFilter&, std::string_view);

template <auto Member>
bool putFilterByte(TTrivaneExceptionFilter& f, std::string_view v) {
    uint64_t n = 0;
    if (!parseNumber(v, 255, n)) return false;
    f.*Member = static_cast<uint8_t>(n);
    return true;
}

template <auto Member>
bool putFilterText(TTrivaneExceptionFilter& f, std::string_view v) {
    return unescaped(v, f.*Member);
}

const std::map<std::string, FilterPut>& filterKeys() {
    static const std::map<std::string, FilterPut> k = {
        {"kind", &putFilterByte<&TTrivaneExceptionFilter::Kind>},
        {"exceptionclassname", &putFilterText<&TTrivaneExceptionFilter::ExceptionClassName>},
        {"exceptionmessage", &putFilterText<&TTrivaneExceptionFilter::ExceptionMessage>},
        {"furtherbyte", &putFilterByte<&TTrivaneExceptionFilter::FurtherByte>},
        {"dialogtype", &putFilterByte<&TTrivaneExceptionFilter::DialogType>},
        {"handlertype", &putFilterByte<&TTrivaneExceptionFilter::HandlerType>},
        {"action", &putFilterByte<&TTrivaneExceptionFilter::Action>},
    };
    return k;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

} // namespace

std::string OptionsToIni(const TTrivaneModuleOptions& options, uint8_t leakCatcher) {
    const auto& d = options.data();
    std::string out = "; Crash report options. Passwords go into the secrets file, not here.\n[Options]\n";
    for (const Field& f : fields()) out += std::string(f.Key) + "=" + f.Get(d) + "\n";
    out +=
        "; 0x01 the leak catcher on, 0x10 overruns and blocks freed twice reported\nLeakCatcher=" + hex(leakCatcher) +
        "\n";
    out += "\n[Texts]\n";
    for (int i = 0; i < kTextCount; ++i) out += "Text" + std::to_string(i) + "=" + escaped(d.Texts[i]) + "\n";
    for (size_t i = 0; i < d.ExceptionsFilters.size(); ++i) {
        const auto& f = d.ExceptionsFilters[i];
        out += "\n[Filter" + std::to_string(i + 1) + "]\n";
        out += "Kind=" + std::to_string(f.Kind) + "\n";
        out += "ExceptionClassName=" + escaped(f.ExceptionClassName) + "\n";
        out += "ExceptionMessage=" + escaped(f.ExceptionMessage) + "\n";
        out += "FurtherByte=" + std::to_string(f.FurtherByte) + "\n";
        out += "DialogType=" + std::to_string(f.DialogType) + "\n";
        out += "HandlerType=" + std::to_string(f.HandlerType) + "\n";
        out += "Action=" + std::to_string(f.Action) + "\n";
    }
    return out;
}

bool ApplyOptionsIni(std::string_view text, TTrivaneModuleOptions& options, uint8_t& leakCatcher, std::string& error) {
    TTrivaneModuleOptions work(options.data().ModuleName);
    work.Assign(&options);
    uint8_t leak = leakCatcher;
    std::map<int, TTrivaneExceptionFilter> filters;
    bool anyFilter = false;
    enum class Section { None, Options, Texts, Filter } section = Section::None;
    int filterNumber = 0;
    int lineNo = 0;
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = trimmed(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        ++lineNo;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail("a section name needs a closing \"]\"");
            const std::string name = normalized(line.substr(1, line.size() - 2));
            if (name == "options") section = Section::Options;
            else if (name == "texts") section = Section::Texts;
            else if (name.rfind("filter", 0) == 0) {
                uint64_t n = 0;
                if (!parseNumber(std::string_view(name).substr(6), 9999, n) || n == 0)
                    return fail("a filter section is named [Filter1], [Filter2] ...");
                section = Section::Filter;
                filterNumber = static_cast<int>(n);
                filters[filterNumber];
                anyFilter = true;
            } else return fail("unknown section [" + std::string(line.substr(1, line.size() - 2)) + "]");
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected key=value");
        const std::string_view rawKey = trimmed(line.substr(0, eq));
        std::string key = normalized(rawKey);
        const std::string_view value = trimmed(line.substr(eq + 1));
        const std::string shown(rawKey);
        switch (section) {
        case Section::None: return fail("\"" + shown + "\" stands before any section");
        case Section::Options: {
            if (auto a = aliases().find(key); a != aliases().end()) key = a->second;
            if (std::find(secretKeys().begin(), secretKeys().end(), key) != secretKeys().end())
                return fail("\"" + shown + "\" is a password: it belongs in the secrets file " +
                            SecretStore::DefaultFileName() + ", not in the options");
            if (key == "leakcatcher") {
                uint64_t n = 0;
                if (!parseNumber(value, 255, n)) return fail("bad value for LeakCatcher: " + std::string(value));
                leak = static_cast<uint8_t>(n);
                break;
            }
            auto f = std::find_if(fields().begin(), fields().end(),
                                  [&](const Field& x) { return normalized(x.Key) == key; });
            if (f == fields().end()) return fail("unknown option \"" + shown + "\"");
            if (!f->Put(work, value)) return fail("bad value for " + std::string(f->Key) + ": " + std::string(value));
            break;
        }
        case Section::Texts: {
            uint64_t n = 0;
            std::string s;
            if (key.rfind("text", 0) != 0 || !parseNumber(std::string_view(key).substr(4), kTextCount - 1, n))
                return fail("texts are named Text0 to Text" + std::to_string(kTextCount - 1));
            if (!unescaped(value, s)) return fail("bad escape in " + shown);
            work.SetText(static_cast<int>(n), std::move(s));
            break;
        }
        case Section::Filter: {
            auto f = filterKeys().find(key);
            if (f == filterKeys().end()) return fail("unknown filter key \"" + shown + "\"");
            if (!f->second(filters[filterNumber], value)) return fail("bad value for " + shown);
            break;
        }
        }
    }
    if (anyFilter) {
        std::vector<TTrivaneExceptionFilter> list;
        for (auto& [n, f] : filters) list.push_back(std::move(f));
        work.SetFilters(std::move(list));
    }
    options.Assign(&work);
    leakCatcher = leak;
    return true;
}

} // namespace qm::crash
