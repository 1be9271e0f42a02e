/*
 * Covers TTrivaneModuleOptions: its stream header and string encoding, round trips that leave
 * secrets out, setters that publish changes, text expansion and the default tables, the owner-only
 * secrets file, and the log file path. Strings in the stream are XOR-ed with 0x62, which the
 * secret checks copy to search the raw stream. Passwords and some web settings stay out of
 * SaveToStream and go through SaveSecrets to a SecretStore instead. CountingOptions overrides
 * Publish to count calls, so a test can see when and how often a change is announced.
 */
#include "crash/core/CoreHelpers.h"
#include "crash/core/Options.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using namespace qm::crash;

namespace {
// Builds a string from byte values, so expected stream contents can be written as numbers.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += static_cast<char>(v);
    return s;
}

class CountingOptions : public TTrivaneModuleOptions {
public:
    using TTrivaneModuleOptions::TTrivaneModuleOptions;
    void Publish() override { ++publishes; }
    int publishes = 0;
};
} // namespace

TEST(Options, DefaultStreamHead) {
    TTrivaneModuleOptions o("x");
    std::string s;
    o.SaveToStream(s);
    EXPECT_EQ(s.substr(0, 11), bytes({0x00, 0x01, 0x30, 0x00, 0x01, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00}));
    // The default user e-mail follows, XOR 0x62.
    std::string email = o.data().UserEmail;
    // The e-mail's length is at byte 11 and its first encoded byte at 15, after a four-byte
    // length.
    ASSERT_EQ(static_cast<uint8_t>(s[11]), email.size());
    EXPECT_EQ(static_cast<uint8_t>(s[15]), static_cast<uint8_t>(email[0] ^ 0x62));
}

TEST(Options, StringEncoding) {
    struct Row {
        std::string in, out;
    };
    // "x\r\n" counts 1 byte and "\r\n" counts 0, the same as the empty string, so a final CR LF
    // after a single line is dropped. The two-line row keeps all six bytes, and a lone "\r" is
    // kept.
    for (const Row& r : std::vector<Row>{{"ab", bytes({2, 0, 0, 0, 0x03, 0x00})},
                                         {"x\r\n", bytes({1, 0, 0, 0, 0x1A})},
                                         {"x\r\ny\r\n", bytes({6, 0, 0, 0, 0x1A, 0x6F, 0x68, 0x1B, 0x6F, 0x68})},
                                         {"\r\n", bytes({0, 0, 0, 0})},
                                         {"", bytes({0, 0, 0, 0})},
                                         {"\r", bytes({1, 0, 0, 0, 0x6F})}}) {
        std::string s;
        WriteOptionsString(s, r.in);
        EXPECT_EQ(s, r.out) << r.in;
    }
}

TEST(Options, RoundTripKeepsEveryStreamedFieldAndNoSecret) {
    TTrivaneModuleOptions a("m");
    a.Set(&ModuleOptionsData::SMTPPort, uint16_t(587));
    a.Set(&ModuleOptionsData::SMTPHost, std::string("smtp.example"));
    a.Set(&ModuleOptionsData::SMTPPassword, std::string("hunter2"));
    a.Set(&ModuleOptionsData::ProxyPassword, std::string("proxypw"));
    a.Set(&ModuleOptionsData::WebPassword, std::string("webpw"));
    a.SetWebSetting(1, "tracker-user");
    a.SetWebSetting(2, "tracker-pw");
    a.SetWebSetting(7, "zip");
    a.SetWebSetting(8, "eight");
    a.Set(&ModuleOptionsData::ReportFieldSet, uint64_t(0x123456789ABC));
    a.Set(&ModuleOptionsData::FreezeActivate, true);
    a.SetText(msg::InvalidEmail, "坏邮件地址\r\n"); // UTF-8 bytes pass unchanged; the final CR LF is dropped
    a.AddFilter({1, "std::bad_alloc", "Out of memory", 0, 3, 2, 1});
    a.Set(&ModuleOptionsData::Language, std::string("Chinese"));
    std::string s;
    a.SaveToStream(s);
    // Each secret is encoded the way stream strings are, so finding it would mean it was written.
    for (const char* secret : {"hunter2", "proxypw", "webpw", "tracker-pw", "zip"}) {
        std::string x(secret);
        for (auto& c : x) c = static_cast<char>(c ^ 0x62);
        EXPECT_EQ(s.find(x), std::string::npos) << secret;
    }
    TTrivaneModuleOptions b("m");
    b.LoadFromStream(s);
    ModuleOptionsData want = a.data();
    // SetWebSetting is 1-based while WebSettings is 0-based: settings 2 and 7 are held at 1 and 6
    // and are left out like the passwords.
    want.SMTPPassword = want.ProxyPassword = want.WebPassword = "";
    want.WebSettings[1] = want.WebSettings[6] = "";
    want.WebSettings[7] = ""; // settings 8 to 10 are not stored
    want.Texts[msg::InvalidEmail] = "坏邮件地址";
    EXPECT_TRUE(b.data() == want);
    EXPECT_EQ(b.data().SMTPPort, 587);
    EXPECT_EQ(b.data().WebSettings[0], "tracker-user");
    // A truncated stream is refused and changes nothing.
    TTrivaneModuleOptions c("m");
    // Dropping the last 3 bytes must throw EOptionsError, and c must still equal freshly made
    // options.
    EXPECT_THROW(c.LoadFromStream(std::string_view(s).substr(0, s.size() - 3)), EOptionsError);
    EXPECT_TRUE(c.data() == TTrivaneModuleOptions("m").data());
}

TEST(Options, SettersAssignAndPublish) {
    CountingOptions o("m");
    // 0 is raised to 1, and the stream keeps the 1.
    o.SetMaximumReports(0);
    EXPECT_EQ(o.data().MaximumReports, 1);
    std::string s;
    o.SaveToStream(s);
    TTrivaneModuleOptions back("m");
    back.LoadFromStream(s);
    EXPECT_EQ(back.data().MaximumReports, 1);

    EXPECT_THROW(
        try { o.Assign(nullptr); } catch (const EOptionsError& e) {
            EXPECT_STREQ(e.what(), "Impossible to assign nil as TTrivaneModuleOptions.");
            throw;
        },
        EOptionsError);
    o.publishes = 0;
    // Assigning an object to itself does nothing and publishes nothing.
    o.Assign(&o);
    EXPECT_EQ(o.publishes, 0);
    TTrivaneModuleOptions src("m");
    src.Set(&ModuleOptionsData::WebURL, std::string("https://h/"));
    o.Assign(&src);
    EXPECT_EQ(o.publishes, 1); // once, after the update
    EXPECT_EQ(o.data().WebURL, "https://h/");
    // Between BeginUpdate and EndUpdate, setters do not publish; EndUpdate then publishes once.
    o.BeginUpdate();
    o.SetText(msg::Information, "a");
    o.SetText(msg::Question, "b");
    EXPECT_EQ(o.publishes, 1);
    o.EndUpdate();
    EXPECT_EQ(o.publishes, 2);
}

TEST(Options, LiveCopyPublishesAndReloads) {
    TTrivaneModuleOptionsEx a("m");
    a.Set(&ModuleOptionsData::EmailSubject, std::string("subject"));
    TTrivaneModuleOptionsEx b("m");
    // A value set on one TTrivaneModuleOptionsEx is seen by another of the same name after Reload.
    b.Reload();
    EXPECT_EQ(b.data().EmailSubject, "subject");
}

TEST(Options, ExpandedTextAndTables) {
    setenv("FOO", "bar", 1);
    TTrivaneModuleOptions o("m");
    o.SetText(msg::DlgGeneralCaption, "a %FOO% b %NOPE_QM% c");
    // %NAME% is taken from the environment, and an unknown name becomes empty, leaving two spaces.
    EXPECT_EQ(o.ExpandedText(msg::DlgGeneralCaption), "a bar b  c");
    o.SetText(msg::DlgGeneralCaption, "100% sure, %FOO");
    // A '%' with no closing '%' after a name is left as written.
    EXPECT_EQ(o.ExpandedText(msg::DlgGeneralCaption), "100% sure, %FOO");
    // Report variables are matched without regard to case: "_ExceptMsg" is found by %_EXCEPTMSG%.
    SetReportVariable("_ExceptMsg", "boom");
    o.SetText(msg::DlgGeneralCaption, "%_EXCEPTMSG%!");
    EXPECT_EQ(o.ExpandedText(msg::DlgGeneralCaption), "boom!");
    // Clearing keeps the variable from reaching later tests.
    ClearReportVariables();

    const auto& t = DefaultTexts();
    struct Row {
        int index;
        const char* text;
    };
    for (const Row& r : std::vector<Row>{{0, "Information."},
                                         {3, "Error occurred"},
                                         {5, "General"},
                                         {6, "General Information"},
                                         {8, "Call Stack Information"},
                                         {37, "Application"},
                                         {38, "Start Date"},
                                         {44, "Exception"},
                                         {98, "Main"},
                                         {99, "Exception Thread"},
                                         {102, "ID"},
                                         {105, "Memory Leak"},
                                         {108, "Total size"},
                                         {126, "Handle"},
                                         {131, "Modified"},
                                         {141, "Registers"},
                                         {153, ""},
                                         {156, "The application seems to be frozen."}}) {
        EXPECT_EQ(t[r.index], r.text) << r.index;
    }
    // 172 entries, of which 14 are headings marked by Index -1.
    EXPECT_EQ(TextIndexTable().size(), 172u);
    int headings = 0;
    for (const auto& e : TextIndexTable()) headings += e.Index == -1;
    EXPECT_EQ(headings, 14);
    EXPECT_STREQ(ReportFieldCaptions()[0], "Application|Start Date");
    EXPECT_STREQ(VariableDescriptions()[0], "_BugReport | Full TrivaneLog bug report");
    EXPECT_NE(o.data().HTMLTemplate.find("            <%HTML_TAG%>\r\n"), std::string::npos);
}

TEST(Options, SecretsLiveInAnOwnerOnlyFile) {
    qmtest::TempDir dir;
    std::string file = (dir.path() / "cfg" / "Secrets").string();
    TTrivaneModuleOptions a("m");
    // A value with '=' and a line break checks that the file keeps such text whole.
    a.Set(&ModuleOptionsData::SMTPPassword, std::string("p=w\nline"));
    a.SetWebSetting(7, "zip-pw");
    SecretStore store(file);
    ASSERT_TRUE(a.SaveSecrets(store));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The secrets file is created with mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    SecretStore readBack(file);
    ASSERT_TRUE(readBack.Load());
    TTrivaneModuleOptions b("m");
    b.LoadSecrets(readBack);
    EXPECT_EQ(b.data().SMTPPassword, "p=w\nline");
    EXPECT_EQ(b.data().WebSettings[6], "zip-pw");
    // Secrets never set stay empty after loading.
    EXPECT_EQ(b.data().ProxyPassword, "");
    // A file others can read is not trusted.
    chmod(file.c_str(), 0644);
    SecretStore loose(file);
    // Load fails on the loosened file, and Get then returns empty.
    EXPECT_FALSE(loose.Load());
    EXPECT_EQ(loose.Get("SMTPPassword"), "");
}

TEST(Options, LogFilePath) {
    qmtest::TempDir dir;
    // Both the folder and the ".vshost" ending are taken off the module name, leaving "Kelvanor"
    // as the log's base name.
    TTrivaneModuleOptions o("/opt/app/Kelvanor.vshost");
    o.Set(&ModuleOptionsData::OutputPath, dir.str() + "/logs");
    EXPECT_EQ(ResolveLogFilePath(o), dir.str() + "/logs/Kelvanor.tvf");
    // ResolveLogFilePath creates the output folder if it is missing.
    EXPECT_TRUE(DirectoryExists(dir.str() + "/logs"));
    // Only the name part of the given file is kept, placed under OutputPath.
    EXPECT_EQ(ResolveLogFilePath(o, "x/Other.tvf"), dir.str() + "/logs/Other.tvf");
    o.Set(&ModuleOptionsData::OutputPath, dir.str() + "/one/Named.TVF");
    // An OutputPath that already names a .TVF file is used as it is, upper-case extension
    // included.
    EXPECT_EQ(ResolveLogFilePath(o), dir.str() + "/one/Named.TVF");
    o.Set(&ModuleOptionsData::LogSet, uint8_t(0x30 | kLogComputerNameInFile));
    o.Set(&ModuleOptionsData::OutputPath, dir.str());
    // With kLogComputerNameInFile set, an underscore and the computer name are added before
    // ".tvf".
    EXPECT_EQ(ResolveLogFilePath(o), dir.str() + "/Kelvanor_" + ComputerNameForFile() + ".tvf");
}
